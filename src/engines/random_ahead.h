// RandomAhead: the generator threads that make the random data of a wipe
// pass's next chunks while the current chunk is written. The data is a
// keystream under a key drawn for this pass alone, so every chunk of every
// pass is new; chunks come out strictly in order and, on request, with the
// XXH3-128 hash of their bytes, made while they are still in the cache.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engines/aligned_buffer.h"
#include "engines/chunk_hashes.h"

namespace velmora {

class RandomAhead {
  public:
    // Writes the `size` bytes of the pass that start at pass offset `pos`;
    // the same offset always yields the same bytes.
    using Fill = std::function<void(std::uint64_t pos, std::byte* out, std::size_t size)>;

    // Chunk k covers [k * block, min((k + 1) * block, total)) and holds the
    // bytes at those offsets. One generator thread per fill, each calling only
    // its own; a chunk is made whole by one of them. There are at least one
    // more slots than fills (the writer holds one).
    RandomAhead(std::uint64_t total, std::uint64_t block, std::size_t slots, bool hash,
                std::vector<Fill> fills);
    ~RandomAhead();  // stops and joins the generators
    RandomAhead(const RandomAhead&) = delete;
    RandomAhead& operator=(const RandomAhead&) = delete;

    // `threads` fills over one fresh keystream, its key drawn for this call
    // alone. Raises OsError when no key can be drawn.
    static std::vector<Fill> keystream_fills(std::size_t threads);
    // Generator threads worth running here: one alone cannot keep up with a
    // fast disk, so two where the machine has two hardware threads or more.
    static std::size_t generators_here();

    struct Chunk {
        const std::byte* data = nullptr;  // null beyond the last chunk
        Hash128 hash;                     // of the chunk's bytes, when hashing
    };

    // Waits for the next chunk (its full size); rethrows a failure of the
    // generator that made it, again on every call. Valid until release().
    Chunk next();
    void release();

  private:
    struct Slot {
        AlignedBuffer buf;
        Hash128 hash;
        std::exception_ptr error;
        bool full = false;  // made and not yet released; guarded by mu_
    };

    std::size_t chunk_size(std::uint64_t seq) const;
    void generator_loop(const Fill& fill);
    void stop_and_join();

    const std::uint64_t total_;
    const std::uint64_t block_;
    const std::uint64_t chunks_;
    const bool hash_;
    const std::vector<Fill> fills_;  // this pass's key; gone with the pass
    std::vector<Slot> slots_;

    std::mutex mu_;
    std::condition_variable ready_cv_;
    std::condition_variable space_cv_;
    std::uint64_t claimed_ = 0;   // chunks a generator has taken on
    std::uint64_t released_ = 0;  // chunks handed back by the writer
    bool failed_ = false;         // a generator failed: no more chunks are taken on
    bool stop_ = false;

    std::vector<std::thread> generators_;  // last: start after everything above exists
};

}  // namespace velmora
