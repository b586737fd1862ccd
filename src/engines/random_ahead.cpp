// The generator thread of a random pass and its hand-over of filled chunks.
#include "engines/random_ahead.h"

#include <algorithm>

namespace velmora {

namespace {

// Keystream is made and hashed in pieces small enough to stay in the core's
// cache in between, so hashing costs no second trip through memory.
constexpr std::size_t PIECE = 256 * 1024;

}  // namespace

RandomAhead::RandomAhead(std::uint64_t total, std::uint64_t block, std::size_t slots, bool hash)
    : total_(total),
      block_(block),
      chunks_(block == 0 ? 0 : total / block + (total % block != 0)),
      hash_(hash),
      slots_(slots < 2 ? 2 : slots) {
    const std::size_t buf_size = static_cast<std::size_t>(std::min(block, total));
    for (Slot& s : slots_) s.buf = AlignedBuffer(buf_size);
    generator_ = std::thread([this] { generator_loop(); });
}

RandomAhead::~RandomAhead() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    space_cv_.notify_all();
    generator_.join();
}

std::size_t RandomAhead::chunk_size(std::uint64_t seq) const {
    return static_cast<std::size_t>(std::min(block_, total_ - seq * block_));
}

void RandomAhead::generator_loop() {
    StreamHash hasher;
    for (std::uint64_t seq = 0; seq < chunks_; ++seq) {
        {
            std::unique_lock lock(mu_);
            space_cv_.wait(lock, [&] { return stop_ || seq < released_ + slots_.size(); });
            if (stop_) return;
        }
        // This slot is the generator's alone until produced_ moves past it.
        Slot& s = slots_[seq % slots_.size()];
        s.error = nullptr;
        try {
            const std::size_t size = chunk_size(seq);
            // Stream positions follow the pass's offsets, so no two chunks share bytes.
            const std::uint64_t pos = seq * block_;
            hasher.reset();
            for (std::size_t at = 0; at < size; at += PIECE) {
                const std::size_t n = std::min(PIECE, size - at);
                stream_.fill_at(pos + at, s.buf.data() + at, n);
                if (hash_) hasher.update(s.buf.data() + at, n);
            }
            if (hash_) s.hash = hasher.digest();
        } catch (...) {
            s.error = std::current_exception();
        }
        {
            std::lock_guard lock(mu_);
            ++produced_;
        }
        ready_cv_.notify_one();
        if (s.error) return;
    }
}

RandomAhead::Chunk RandomAhead::next() {
    std::unique_lock lock(mu_);
    if (released_ >= chunks_) return Chunk{};  // asked beyond the last chunk
    ready_cv_.wait(lock, [&] { return produced_ > released_; });
    Slot& s = slots_[released_ % slots_.size()];
    lock.unlock();
    if (s.error) std::rethrow_exception(s.error);
    return Chunk{s.buf.data(), s.hash};
}

void RandomAhead::release() {
    {
        std::lock_guard lock(mu_);
        if (released_ < chunks_) ++released_;
    }
    space_cv_.notify_one();
}

}  // namespace velmora
