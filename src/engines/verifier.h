// Verifier: reads a written device back, past every OS cache, in the chunks it
// was written in, and compares each chunk with its recorded hash or with the
// fill byte of a zero or 0xFF pass. Reading the next chunk overlaps checking
// the current one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engines/chunk_hashes.h"
#include "os/byte_range.h"
#include "os/device.h"

namespace velmora {

struct VerifyResult {
    enum class State { passed, failed, cancelled };
    static constexpr std::uint64_t NO_OFFSET = UINT64_MAX;

    State state = State::passed;
    // Chunks whose bytes differ from what was written.
    std::uint64_t mismatched_chunks = 0;
    // The first offset known to be wrong: the first differing byte (against
    // hashes only with a `reference`, else the start of the first differing
    // chunk), or the chunk whose read failed. NO_OFFSET when none.
    std::uint64_t first_bad_offset = NO_OFFSET;
    // The read failure that ended the check; empty when none.
    std::string read_error;
    // Bytes read back and compared (skipped ranges not counted).
    std::uint64_t bytes_checked = 0;
};

using VerifyProgressCallback =
    std::function<void(std::uint64_t done, std::uint64_t total, double speed)>;

class Verifier {
  public:
    // Checks the chunks in `expected` against their hashes; gaps between
    // them are not read.
    Verifier(Device& device, ChunkHashes expected);
    // Checks that every byte of [0, total) is `fill`, in chunks of `block`.
    Verifier(Device& device, std::uint64_t total, std::uint8_t fill, std::uint64_t block);
    // Both throw std::invalid_argument when the device is read through the OS
    // cache (a cached read-back would show what was written, not what the
    // medium holds), or for a block of 0 bytes.

    // Ranges not to compare, e.g. areas the clone source could not give.
    // Against hashes an entry that touches one is left out whole (its hash
    // covers the skipped bytes too) and not read (the clone engine gives the
    // readable parts of such a chunk entries of their own, so they are
    // checked); against a fill byte only the skipped bytes are left out.
    std::vector<ByteRange> skip;

    // Against hashes: reads `size` bytes of what was written at `offset`
    // afresh from where they came from (the clone's source), so that
    // first_bad_offset names the first differing byte, not only its chunk.
    // False when it cannot; the chunk's start stands then.
    std::function<bool(std::uint64_t offset, std::byte* data, std::size_t size)> reference;

    // Reads [0, total) back. `cancel` is tested before every chunk;
    // progress_cb (may be empty) is called after every chunk on this thread,
    // with the bytes done so far and the average speed since the start. A
    // read failure ends the check as failed; it is not thrown.
    VerifyResult run(const std::atomic<bool>& cancel, const VerifyProgressCallback& progress_cb);

    std::uint64_t total() const { return total_; }

  private:
    struct Planned {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };
    Planned planned(std::uint64_t index) const;
    bool touches_skip(std::uint64_t off, std::uint64_t size) const;
    // The first byte of chunk [off, off + size) at `data` that differs from
    // `reference`; `off` when there is none to ask or it tells nothing.
    std::uint64_t first_differing_byte(std::uint64_t off, const std::byte* data,
                                       std::uint64_t size) const;
    // Counts the chunk [off, off + size) at `data` as checked or mismatched.
    void compare_fill(std::uint64_t off, const std::byte* data, std::uint64_t size,
                      VerifyResult& result) const;

    Device& device_;
    const bool against_hashes_;
    const ChunkHashes expected_;
    const std::uint64_t total_;
    const std::uint8_t fill_ = 0;
    const std::uint64_t block_;
    const std::uint64_t chunks_;
};

}  // namespace velmora
