// The helper thread of HashAside and its hand-over of one chunk at a time.
#include "engines/hash_aside.h"

namespace velmora {

HashAside::HashAside() : helper_([this] { helper_loop(); }) {}

HashAside::~HashAside() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    helper_.join();
}

void HashAside::start(const void* data, std::size_t size) {
    {
        std::lock_guard lock(mu_);
        data_ = data;
        size_ = size;
        pending_ = true;
    }
    cv_.notify_all();
}

Hash128 HashAside::finish() {
    std::unique_lock lock(mu_);
    // pending_ starts out false, so without a prior start() this returns at once with whatever
    // hash_ holds.
    cv_.wait(lock, [&] { return !pending_; });
    return hash_;
}

void HashAside::helper_loop() {
    std::unique_lock lock(mu_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || pending_; });
        // Tested before pending_: on destruction a chunk not yet begun is dropped, while one being
        // hashed is completed first.
        if (stop_) return;
        const void* data = data_;
        const std::size_t size = size_;
        // Hashing runs unlocked, so start() returns without waiting for it.
        lock.unlock();
        const Hash128 h = hash_bytes(data, size);
        lock.lock();
        hash_ = h;
        // Cleared under the same lock that stores hash_, so finish() cannot wake to the previous
        // chunk's hash.
        pending_ = false;
        cv_.notify_all();
    }
}

}  // namespace velmora
