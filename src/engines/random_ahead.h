// RandomAhead: worker threads that draw the OS random bytes of the next chunks
// of a random pass while the current chunk is written, so the pass runs at the
// speed of the disk rather than of one generator. Every chunk gets its own
// fresh bytes, exactly as many as it needs; chunks come out strictly in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engines/aligned_buffer.h"

namespace velmora {

class RandomAhead {
  public:
    // Chunk k covers [k * block, min((k + 1) * block, total)). Several threads
    // share the work in slices of at most SLICE bytes, so even one big chunk
    // is drawn in parallel.
    static constexpr std::size_t SLICE = 1u << 20;

    RandomAhead(std::uint64_t total, std::uint64_t block, unsigned threads, std::size_t slots);
    ~RandomAhead();  // stops and joins every worker
    RandomAhead(const RandomAhead&) = delete;
    RandomAhead& operator=(const RandomAhead&) = delete;

    // Waits for the random bytes of the next chunk (its full size); rethrows a
    // failure of the random source. Valid until release().
    const std::byte* next();
    void release();

    // Worker threads a random pass uses on this machine.
    static unsigned default_threads();

  private:
    struct Slot {
        AlignedBuffer buf;
        std::uint64_t seq = UINT64_MAX;  // chunk held, UINT64_MAX before the first
        std::size_t slices = 0;          // slices of that chunk
        std::size_t done = 0;            // slices filled so far
        std::exception_ptr error;
    };

    std::size_t chunk_size(std::uint64_t seq) const;
    std::size_t slice_count(std::uint64_t seq) const;
    void worker_loop();

    const std::uint64_t total_;
    const std::uint64_t block_;
    const std::uint64_t chunks_;
    std::vector<Slot> slots_;

    std::mutex mu_;
    std::condition_variable ready_cv_;
    std::condition_variable space_cv_;
    std::uint64_t claim_seq_ = 0;  // next chunk to hand out to a worker
    std::size_t claim_slice_ = 0;  // next slice of that chunk
    std::uint64_t released_ = 0;   // chunks handed back by the consumer
    bool stop_ = false;

    std::vector<std::thread> workers_;  // last: start after everything above exists
};

}  // namespace velmora
