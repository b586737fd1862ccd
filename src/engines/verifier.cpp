// The read-back check. A ReadAhead thread reads chunk n+1 (with the sector
// alignment an uncached device needs) while this thread checks chunk n.
#include "engines/verifier.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engines/aligned_buffer.h"
#include "engines/read_ahead.h"

namespace velmora {

namespace {

// Runs in the initializer list of both constructors, so a device read through the OS cache is
// refused before the chunk layout is worked out.
Device& uncached_device(Device& device) {
    if (!device.uncached())
        throw std::invalid_argument(
            "Prüfung nicht möglich: " + device.path() +
            " wird über den Zwischenspeicher des Systems gelesen. Was von dort kommt, beweist "
            "nicht, was auf dem Datenträger steht.");
    return device;
}

// Has to run before chunks_ is set, because that divides by block_; the header declares block_
// first, so the order holds.
std::uint64_t checked_block(std::uint64_t block) {
    if (block == 0) throw std::invalid_argument("Blockgröße 0 ist ungültig");
    return block;
}

// All read buffers have one size, so the largest entry decides it. An empty list gives 0, which
// the constructor raises to 1.
std::uint64_t largest_chunk(const ChunkHashes& hashes) {
    std::uint64_t largest = 0;
    for (const ChunkHash& c : hashes.chunks()) largest = std::max(largest, c.size);
    return largest;
}

// Clamps instead of wrapping: offset 4096 with length UINT64_MAX ends at UINT64_MAX, not at 4095,
// which would make the range look empty.
std::uint64_t range_end(const ByteRange& r) {
    return r.length > UINT64_MAX - r.offset ? UINT64_MAX : r.offset + r.length;
}

// Two buffers: one being read, one being checked.
constexpr std::size_t READ_AHEAD_SLOTS = 2;

}  // namespace

// `expected` is moved from first, so the later initializers read the member expected_. This relies
// on expected_ being declared before total_, block_ and chunks_.
Verifier::Verifier(Device& device, ChunkHashes expected)
    : device_(uncached_device(device)),
      against_hashes_(true),
      expected_(std::move(expected)),
      total_(expected_.covered()),
      block_(std::max<std::uint64_t>(largest_chunk(expected_), 1)),
      chunks_(expected_.chunks().size()) {}

// The chunk count rounds up without a sum that could overflow: total 10 with block 4 gives 2 + 1 =
// 3 chunks.
Verifier::Verifier(Device& device, std::uint64_t total, std::uint8_t fill, std::uint64_t block)
    : device_(uncached_device(device)),
      against_hashes_(false),
      total_(total),
      fill_(fill),
      block_(checked_block(block)),
      chunks_(total / block_ + (total % block_ != 0)) {}

// `index` must be below chunks_, or total_ - off would wrap. With total 10 and block 4, index 2
// gives offset 8 and the short size 2. Both threads call this; it only reads const members.
Verifier::Planned Verifier::planned(std::uint64_t index) const {
    if (against_hashes_) {
        const ChunkHash& c = expected_.chunks()[static_cast<std::size_t>(index)];
        return Planned{c.offset, c.size};
    }
    const std::uint64_t off = index * block_;
    return Planned{off, std::min(block_, total_ - off)};
}

// Ranges are half-open, so a skipped range that ends exactly where the chunk starts does not touch
// it. The reader thread calls this too, so `skip` must not change while run is working.
bool Verifier::touches_skip(std::uint64_t off, std::uint64_t size) const {
    for (const ByteRange& r : skip)
        if (r.length > 0 && r.offset < off + size && off < range_end(r)) return true;
    return false;
}

void Verifier::compare_fill(std::uint64_t off, const std::byte* data, std::uint64_t size,
                            VerifyResult& result) const {
    // The parts of the chunk outside every skipped range, in order.
    std::vector<ByteRange> parts{{off, size}};
    // Each skipped range cuts the parts left by the ones before: chunk [0, 100) with [20, 30) and
    // [50, 60) skipped leaves [0, 20), [30, 50) and [60, 100). Overlapping or repeated ranges do
    // no harm, since bytes already cut out are no longer in any part.
    for (const ByteRange& r : skip) {
        std::vector<ByteRange> rest;
        for (const ByteRange& p : parts) {
            const std::uint64_t p_end = p.offset + p.length;
            const std::uint64_t s0 = std::max(p.offset, r.offset);
            const std::uint64_t s1 = std::min(p_end, range_end(r));
            if (r.length == 0 || s0 >= s1) {
                rest.push_back(p);
                continue;
            }
            if (p.offset < s0) rest.push_back({p.offset, s0 - p.offset});
            if (s1 < p_end) rest.push_back({s1, p_end - s1});
        }
        parts = std::move(rest);
    }
    std::sort(parts.begin(), parts.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });

    const auto want = static_cast<std::byte>(fill_);
    bool bad = false;
    for (const ByteRange& p : parts) {
        const std::byte* begin = data + (p.offset - off);
        const std::byte* end = begin + p.length;
        result.bytes_checked += p.length;
        // The parts ascend, so the first mismatch is the lowest in this chunk; later parts only
        // add to bytes_checked.
        if (bad) continue;
        const std::byte* wrong =
            std::find_if(begin, end, [want](std::byte b) { return b != want; });
        if (wrong != end) {
            bad = true;
            const std::uint64_t at = off + static_cast<std::uint64_t>(wrong - data);
            result.first_bad_offset = std::min(result.first_bad_offset, at);
        }
    }
    // Counts chunks, not bytes or parts: several wrong parts still add one.
    if (bad) ++result.mismatched_chunks;
}

std::uint64_t Verifier::first_differing_byte(std::uint64_t off, const std::byte* data,
                                             std::uint64_t size) const {
    if (!reference) return off;
    try {
        // Aligned: the source is read past the OS cache.
        AlignedBuffer want(static_cast<std::size_t>(size));
        if (!reference(off, want.data(), static_cast<std::size_t>(size))) return off;
        const std::byte* begin = want.data();
        const std::byte* end = begin + size;
        // If the reference equals what was read back, no byte differs here and the chunk's start
        // is returned below.
        const std::byte* at = std::mismatch(begin, end, data).first;
        if (at != end) return off + static_cast<std::uint64_t>(at - begin);
    } catch (...) {
        // What was written cannot be read again: the chunk's start stands.
    }
    return off;
}

VerifyResult Verifier::run(const std::atomic<bool>& cancel,
                           const VerifyProgressCallback& progress_cb) {
    using clock = std::chrono::steady_clock;
    const clock::time_point t0 = clock::now();
    VerifyResult result;
    // With nothing to check the state stays passed, and no reader is started.
    if (chunks_ == 0) return result;

    const std::uint64_t sector = std::max<std::uint32_t>(device_.sector_size(), 1);
    auto aligned_start = [sector](std::uint64_t off) { return off / sector * sector; };
    // A chunk plus the sector before its start and after its end.
    const auto buf_size = static_cast<std::size_t>(block_ + 2 * sector);

    // Moves on by one per call, skipped chunks included, so it stays in step with `i` in the loop
    // below only while chunks are read once each and in order.
    std::uint64_t read_index = 0;  // touched by the reader thread only
    auto read_chunk = [&](std::uint64_t at, std::byte* buf) -> std::size_t {
        const Planned p = planned(read_index++);
        (void)at;  // counts the bytes of the chunks before, not where this one lies
        // A chunk left out against hashes need not be read; against a fill
        // byte the rest of the chunk still counts.
        const bool skipped = against_hashes_ && touches_skip(p.offset, p.size);
        // The buffer of a skipped chunk is left unfilled. The checking loop makes the same
        // touches_skip test and must not look at it.
        if (!skipped) {
            // Widens the read to whole sectors. With 512-byte sectors, a chunk at 1000 of 3000
            // bytes is read from 512 to 4096, 3584 bytes, of which the first 3488 are needed.
            const std::uint64_t a0 = aligned_start(p.offset);
            const std::uint64_t end = p.offset + p.size;
            const std::uint64_t a1 = (end + sector - 1) / sector * sector;
            const auto need = static_cast<std::size_t>(end - a0);
            std::size_t got = 0;
            // Stops at `need`, not at a1: the padding after the chunk may be missing if the device
            // ends there.
            while (got < need) {
                const std::size_t n =
                    device_.read_at(a0 + got, buf + got, static_cast<std::size_t>(a1 - a0) - got);
                if (n == 0)
                    throw std::runtime_error(device_.path() + " endet bei Byte " +
                                             std::to_string(a0 + got) + ", vor Byte " +
                                             std::to_string(end));
                got += n;
            }
        }
        // The chunk's own size, without the sector padding, because total_ counts chunk bytes
        // only.
        return static_cast<std::size_t>(p.size);
    };

    // Declared after everything read_chunk captures by reference, so it is destroyed before them
    // on every return.
    std::optional<ReadAhead> ahead;
    ahead.emplace(total_, buf_size, READ_AHEAD_SLOTS, read_chunk);
    std::uint64_t done = 0;
    for (std::uint64_t i = 0; i < chunks_; ++i) {
        if (cancel.load()) {
            result.state = VerifyResult::State::cancelled;
            return result;
        }
        const Planned p = planned(i);
        ReadAhead::Chunk chunk;
        try {
            chunk = ahead->next();
        } catch (const std::exception& e) {
            result.read_error = e.what();
            // An earlier mismatch keeps its lower offset; the failed chunk is not counted as
            // mismatched.
            result.first_bad_offset = std::min(result.first_bad_offset, p.offset);
            result.state = VerifyResult::State::failed;
            return result;
        }
        // Steps over the padding before the chunk: 1000 - 512 = 488 bytes in the example above.
        const std::byte* data = chunk.data + (p.offset - aligned_start(p.offset));
        if (against_hashes_) {
            if (!touches_skip(p.offset, p.size)) {
                result.bytes_checked += p.size;
                if (hash_bytes(data, static_cast<std::size_t>(p.size)) !=
                    expected_.chunks()[static_cast<std::size_t>(i)].hash) {
                    ++result.mismatched_chunks;
                    // The reference is read again only if this chunk could lower first_bad_offset;
                    // later mismatches are just counted.
                    if (p.offset < result.first_bad_offset)
                        result.first_bad_offset = first_differing_byte(p.offset, data, p.size);
                }
            }
        } else {
            compare_fill(p.offset, data, p.size, result);
        }
        // Only after the last use of `data`, since the slot can then be filled with another chunk.
        ahead->release();
        const double elapsed =
            std::max(std::chrono::duration<double>(clock::now() - t0).count(), 0.001);
        // Skipped chunks count here too, so progress keeps moving while bytes_checked stands
        // still.
        done += p.size;
        if (progress_cb) progress_cb(done, total_, static_cast<double>(done) / elapsed);
    }
    // A mismatch does not end the loop, so the count covers all chunks when the run gets this far.
    if (result.mismatched_chunks > 0) result.state = VerifyResult::State::failed;
    return result;
}

}  // namespace velmora
