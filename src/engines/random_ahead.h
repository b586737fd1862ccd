// RandomAhead: one generator thread that makes the random data of a wipe
// pass's next chunks while the current chunk is written. The data is a
// keystream under a key drawn for this pass alone, so every chunk of every
// pass is new; chunks come out strictly in order and, on request, with the
// XXH3-128 hash of their bytes, made while they are still in the cache.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engines/aligned_buffer.h"
#include "engines/chunk_hashes.h"
#include "engines/keystream.h"

namespace velmora {

class RandomAhead {
  public:
    // Chunk k covers [k * block, min((k + 1) * block, total)). Raises OsError
    // when no key can be drawn.
    RandomAhead(std::uint64_t total, std::uint64_t block, std::size_t slots, bool hash);
    ~RandomAhead();  // stops and joins the generator
    RandomAhead(const RandomAhead&) = delete;
    RandomAhead& operator=(const RandomAhead&) = delete;

    struct Chunk {
        const std::byte* data = nullptr;  // null beyond the last chunk
        Hash128 hash;                     // of the chunk's bytes, when hashing
    };

    // Waits for the next chunk (its full size); rethrows a failure of the
    // generator. Valid until release().
    Chunk next();
    void release();

  private:
    struct Slot {
        AlignedBuffer buf;
        Hash128 hash;
        std::exception_ptr error;
    };

    std::size_t chunk_size(std::uint64_t seq) const;
    void generator_loop();

    const std::uint64_t total_;
    const std::uint64_t block_;
    const std::uint64_t chunks_;
    const bool hash_;
    const Keystream stream_;  // this pass's key; gone with the pass
    std::vector<Slot> slots_;

    std::mutex mu_;
    std::condition_variable ready_cv_;
    std::condition_variable space_cv_;
    std::uint64_t produced_ = 0;  // chunks made so far
    std::uint64_t released_ = 0;  // chunks handed back by the writer
    bool stop_ = false;

    std::thread generator_;  // last: starts after everything above exists
};

}  // namespace velmora
