// The generator threads of a random pass and their in-order hand-over of
// filled chunks.
#include "engines/random_ahead.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "engines/keystream.h"
#include "os/background_thread.h"

namespace velmora {

namespace {

// Keystream is made and hashed in pieces small enough to stay in the core's
// cache in between, so hashing costs no second trip through memory.
constexpr std::size_t PIECE = 256 * 1024;

}  // namespace

RandomAhead::RandomAhead(std::uint64_t total, std::uint64_t block, std::size_t slots, bool hash,
                         std::vector<Fill> fills)
    : total_(total),
      block_(block),
      chunks_(block == 0 ? 0 : total / block + (total % block != 0)),
      hash_(hash),
      fills_(std::move(fills)),
      slots_(std::max(slots, fills_.size() + 1)) {
    if (fills_.empty())
        throw std::invalid_argument("RandomAhead braucht mindestens einen Erzeuger");
    const std::size_t buf_size = static_cast<std::size_t>(std::min(block, total));
    for (Slot& s : slots_) s.buf = AlignedBuffer(buf_size);
    generators_.reserve(fills_.size());
    try {
        for (const Fill& fill : fills_)
            generators_.emplace_back([this, &fill] { generator_loop(fill); });
    } catch (...) {
        stop_and_join();  // the threads already started
        throw;
    }
}

RandomAhead::~RandomAhead() {
    stop_and_join();
}

void RandomAhead::stop_and_join() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    space_cv_.notify_all();
    for (std::thread& t : generators_)
        if (t.joinable()) t.join();
}

std::vector<RandomAhead::Fill> RandomAhead::keystream_fills(std::size_t threads) {
    std::vector<Fill> fills;
    auto first = std::make_shared<const Keystream>();
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
        // Each thread has its own handle on the one key.
        std::shared_ptr<const Keystream> ks = i == 0 ? first : first->twin();
        fills.emplace_back([ks](std::uint64_t pos, std::byte* out, std::size_t size) {
            ks->fill_at(pos, out, size);
        });
    }
    return fills;
}

std::size_t RandomAhead::generators_here() {
    return std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}

std::size_t RandomAhead::chunk_size(std::uint64_t seq) const {
    return static_cast<std::size_t>(std::min(block_, total_ - seq * block_));
}

void RandomAhead::generator_loop(const Fill& fill) {
    // With two generators and the writer on two cores, a generator woken by a
    // release would otherwise take the core from the writer before it has
    // started its next write.
    mark_thread_background();
    StreamHash hasher;
    for (;;) {
        std::uint64_t seq = 0;
        {
            std::unique_lock lock(mu_);
            space_cv_.wait(lock, [&] {
                return stop_ || failed_ || claimed_ >= chunks_ ||
                       claimed_ < released_ + slots_.size();
            });
            if (stop_ || failed_ || claimed_ >= chunks_) return;
            seq = claimed_++;
        }
        // This slot is this generator's alone until it marks it full: the
        // chunk before it in the slot has been released, and the one after
        // cannot be taken on before this one is released.
        Slot& s = slots_[seq % slots_.size()];
        s.error = nullptr;
        try {
            const std::size_t size = chunk_size(seq);
            // Chunks are the stream at the pass's offsets, so no two share bytes.
            const std::uint64_t pos = seq * block_;
            hasher.reset();
            for (std::size_t at = 0; at < size; at += PIECE) {
                const std::size_t n = std::min(PIECE, size - at);
                fill(pos + at, s.buf.data() + at, n);
                if (hash_) hasher.update(s.buf.data() + at, n);
            }
            if (hash_) s.hash = hasher.digest();
        } catch (...) {
            s.error = std::current_exception();
        }
        const bool failed = s.error != nullptr;
        {
            std::lock_guard lock(mu_);
            s.full = true;
            if (failed) failed_ = true;
        }
        ready_cv_.notify_one();  // only the writer waits there
        if (failed) {
            space_cv_.notify_all();  // the other generators stop taking chunks on
            return;
        }
    }
}

RandomAhead::Chunk RandomAhead::next() {
    std::unique_lock lock(mu_);
    if (released_ >= chunks_) return Chunk{};  // asked beyond the last chunk
    Slot& s = slots_[released_ % slots_.size()];
    // Chunks before a failed one were taken on before it, so they all come.
    ready_cv_.wait(lock, [&] { return s.full; });
    lock.unlock();
    if (s.error) std::rethrow_exception(s.error);
    return Chunk{s.buf.data(), s.hash};
}

void RandomAhead::release() {
    {
        std::lock_guard lock(mu_);
        if (released_ >= chunks_) return;
        Slot& s = slots_[released_ % slots_.size()];
        if (!s.full || s.error) return;  // a failed chunk stays: next() raises again
        s.full = false;
        ++released_;
    }
    space_cv_.notify_all();
}

}  // namespace velmora
