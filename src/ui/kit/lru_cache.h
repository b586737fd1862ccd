// A cache bounded by the total cost of its entries, dropping the least recently used first.
#pragma once

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace velmora::kit {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
  public:
    explicit LruCache(std::size_t max_cost) : max_cost_(max_cost) {}

    // The value under `key`, marked as most recently used; nullptr on a miss.
    const Value* get(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) {
            ++misses_;
            return nullptr;
        }
        ++hits_;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->value;
    }

    // Stores `value`, replacing an entry with the same key, then drops the least recently used
    // entries until the total cost fits (the newest entry always stays).
    const Value& put(const Key& key, Value value, std::size_t cost) {
        if (auto it = index_.find(key); it != index_.end()) {
            cost_ -= it->second->cost;
            order_.erase(it->second);
            index_.erase(it);
        }
        order_.push_front(Entry{key, std::move(value), cost});
        index_.emplace(key, order_.begin());
        cost_ += cost;
        trim();
        return order_.front().value;
    }

    void set_max_cost(std::size_t max_cost) {
        max_cost_ = max_cost;
        trim();
    }

    bool contains(const Key& key) const { return index_.count(key) != 0; }
    std::size_t size() const { return order_.size(); }
    std::size_t cost() const { return cost_; }
    std::size_t max_cost() const { return max_cost_; }
    std::size_t hits() const { return hits_; }
    std::size_t misses() const { return misses_; }
    void clear() {
        order_.clear();
        index_.clear();
        cost_ = 0;
    }

  private:
    void trim() {
        while (cost_ > max_cost_ && order_.size() > 1) {
            const Entry& last = order_.back();
            cost_ -= last.cost;
            index_.erase(last.key);
            order_.pop_back();
        }
    }

    struct Entry {
        Key key;
        Value value;
        std::size_t cost;
    };
    std::size_t max_cost_;
    std::size_t cost_ = 0;
    std::size_t hits_ = 0;
    std::size_t misses_ = 0;
    std::list<Entry> order_;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};

}  // namespace velmora::kit
