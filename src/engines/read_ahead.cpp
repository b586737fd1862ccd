// The reader thread of a copy and its hand-over of filled buffers.
#include "engines/read_ahead.h"

#include <utility>

namespace velmora {

// At least two slots, because with one the reader could not fill a buffer while the caller still
// holds the other chunk.
ReadAhead::ReadAhead(std::uint64_t total, std::size_t buffer_size, std::size_t slots,
                     ReadChunk read)
    : total_(total), read_(std::move(read)), slots_(slots < 2 ? 2 : slots) {
    for (Slot& s : slots_) s.buf = AlignedBuffer(buffer_size);
    reader_ = std::thread([this] { reader_loop(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    space_cv_.notify_all();
    // A read in progress is not interrupted; stop_ is seen only before the next chunk.
    reader_.join();
}

void ReadAhead::reader_loop() {
    std::uint64_t offset = 0;
    for (;;) {
        std::uint64_t seq;
        {
            std::unique_lock lock(mu_);
            // With 3 slots and nothing released, the reader waits once produced_ is 3; one
            // release() lets chunk 3 go into slot 0.
            space_cv_.wait(lock, [&] { return stop_ || produced_ < released_ + slots_.size(); });
            if (stop_) return;
            seq = produced_;
        }
        // This slot is ours alone until produced_ is advanced below.
        Slot& s = slots_[seq % slots_.size()];
        s.offset = offset;
        s.size = 0;
        s.error = nullptr;
        try {
            s.size = read_(offset, s.buf.data());
        } catch (...) {
            s.error = std::current_exception();
        }
        // Advances by the bytes actually read, so after a short read the next chunk continues
        // exactly where this one ended.
        offset += s.size;
        const bool last = s.error || s.size == 0 || offset >= total_;
        {
            std::lock_guard lock(mu_);
            // A failed or empty read counts as produced too, which is how next() comes to see it.
            ++produced_;
            finished_ = last;
        }
        ready_cv_.notify_one();
        if (last) return;
    }
}

ReadAhead::Chunk ReadAhead::next() {
    std::unique_lock lock(mu_);
    ready_cv_.wait(lock, [&] { return produced_ > released_ || finished_; });
    if (produced_ == released_) return Chunk{};  // asked beyond the last chunk
    Slot& s = slots_[released_ % slots_.size()];
    // The slot is read unlocked: the reader cannot refill it until released_ moves on. Until then,
    // repeated calls return the same chunk or rethrow the same error.
    lock.unlock();
    if (s.error) std::rethrow_exception(s.error);
    return Chunk{s.offset, s.buf.data(), s.size};
}

void ReadAhead::release() {
    {
        std::lock_guard lock(mu_);
        if (released_ < produced_) ++released_;
    }
    space_cv_.notify_one();
}

}  // namespace velmora
