// Parallel drawing of a random pass's chunks, handed to the writer in order.
#include "engines/random_ahead.h"

#include <algorithm>

#include "engines/os_random.h"

namespace velmora {

RandomAhead::RandomAhead(std::uint64_t total, std::uint64_t block, unsigned threads,
                         std::size_t slots)
    : total_(total),
      block_(block),
      chunks_(block == 0 ? 0 : total / block + (total % block != 0)),
      slots_(slots < 2 ? 2 : slots) {
    const std::size_t buf_size = static_cast<std::size_t>(std::min(block, total));
    for (Slot& s : slots_) s.buf = AlignedBuffer(buf_size);
    if (threads == 0) threads = 1;
    workers_.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { worker_loop(); });
    } catch (...) {
        // A thread that cannot start must not leave the started ones running.
        {
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        space_cv_.notify_all();
        for (std::thread& t : workers_) t.join();
        throw;
    }
}

RandomAhead::~RandomAhead() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    space_cv_.notify_all();
    for (std::thread& t : workers_) t.join();
}

unsigned RandomAhead::default_threads() {
    // Workers only run while the ring has room, so on a disk slower than the
    // generator they sit idle. Two thirds of the cores: with more, the woken
    // workers keep pushing the writer, the one thread that sets the pace, off
    // its core.
    const unsigned hw = std::thread::hardware_concurrency();
    return std::clamp(hw * 2 / 3, 1u, 12u);
}

std::size_t RandomAhead::chunk_size(std::uint64_t seq) const {
    return static_cast<std::size_t>(std::min(block_, total_ - seq * block_));
}

std::size_t RandomAhead::slice_count(std::uint64_t seq) const {
    const std::size_t size = chunk_size(seq);
    return size / SLICE + (size % SLICE != 0);
}

void RandomAhead::worker_loop() {
    for (;;) {
        std::uint64_t seq;
        std::size_t slice;
        Slot* slot;
        {
            std::unique_lock lock(mu_);
            space_cv_.wait(lock, [&] {
                return stop_ || claim_seq_ >= chunks_ || claim_seq_ < released_ + slots_.size();
            });
            if (stop_ || claim_seq_ >= chunks_) return;
            seq = claim_seq_;
            slice = claim_slice_;
            slot = &slots_[seq % slots_.size()];
            if (slice == 0) {
                // The slot's previous chunk was released, so it can be reset.
                slot->seq = seq;
                slot->slices = slice_count(seq);
                slot->done = 0;
                slot->error = nullptr;
            }
            if (++claim_slice_ == slot->slices) {
                ++claim_seq_;
                claim_slice_ = 0;
            }
        }
        const std::size_t begin = slice * SLICE;
        const std::size_t len = std::min(SLICE, chunk_size(seq) - begin);
        std::exception_ptr error;
        try {
            fill_os_random(slot->buf.data() + begin, len);
        } catch (...) {
            error = std::current_exception();
        }
        bool complete;
        {
            std::lock_guard lock(mu_);
            if (error && !slot->error) slot->error = error;
            complete = ++slot->done == slot->slices;
        }
        if (complete) ready_cv_.notify_one();
    }
}

const std::byte* RandomAhead::next() {
    std::unique_lock lock(mu_);
    if (released_ >= chunks_) return nullptr;  // asked beyond the last chunk
    Slot& s = slots_[released_ % slots_.size()];
    ready_cv_.wait(lock, [&] { return s.seq == released_ && s.done == s.slices; });
    lock.unlock();
    if (s.error) std::rethrow_exception(s.error);
    return s.buf.data();
}

void RandomAhead::release() {
    {
        std::lock_guard lock(mu_);
        if (released_ < chunks_) ++released_;
    }
    space_cv_.notify_all();
}

}  // namespace velmora
