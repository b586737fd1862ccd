// CloneEngine: copies the first `total` bytes of a source device onto a target
// device in chunks of at most `block` bytes, reading the bytes of each
// ReplaceRange from its substitute (a shadow-copy device) instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engines/chunk_hashes.h"
#include "engines/chunk_size.h"
#include "engines/rescue_reader.h"
#include "os/byte_range.h"
#include "os/device.h"
#include "os/log_callback.h"

namespace velmora {

// A byte range [start, start + length) of the clone source that is read from
// the open device `device` (at offset off - start) instead. The caller owns
// the device and keeps it open while the engine runs.
struct ReplaceRange {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    Device* device = nullptr;
};

using CloneProgressCallback =
    std::function<void(std::uint64_t done, std::uint64_t total, double speed)>;

// Where the chunk that starts at some offset comes from, and how long it may be.
struct ChunkPlan {
    const ReplaceRange* range = nullptr;  // null: from the source
    std::uint64_t want = 0;               // bytes to ask for, > 0 while off < total
};

class CloneEngine {
  public:
    // The engine uses the open devices it is given and never opens, closes or
    // owns one: the caller closes them after run() (a target volume's lock
    // ends with its handle). Throws std::invalid_argument for a block of 0
    // bytes, which could never move a byte.
    CloneEngine(Device& source, Device& target, std::uint64_t total,
                std::vector<ReplaceRange> replace_ranges = {}, std::uint64_t block = DEFAULT_BLOCK);
    ~CloneEngine();
    CloneEngine(const CloneEngine&) = delete;
    CloneEngine& operator=(const CloneEngine&) = delete;

    // False when `cancel` stopped the copy or its retry pass. Otherwise the
    // target is flushed after its last chunk and run() returns true; copied()
    // tells whether all `total` bytes arrived or a read came back empty first.
    // Only a copy of all `total` bytes logs "✅ Klon fertig …", after the
    // flush, followed by the bad map's "⚠ " summary when sectors stayed
    // unreadable: a short copy is for the caller to report. Unreadable source
    // sectors are no failure: they are zero in the target and listed in
    // bad_map(); after the copy a retry pass comes back for the areas the
    // first pass jumped over. Throws OsError on any other I/O failure (every
    // target write error, an access-denied read).
    // progress_cb and log_cb are called on this thread; either may be empty.
    bool run(const CloneProgressCallback& progress_cb, const LogCallback& log_cb);

    // Bytes written to the target by the last run().
    std::uint64_t copied() const { return copied_; }

    // Copy only these byte ranges of [0, total) instead of all of it (they
    // are sorted, merged and clipped here); set before run(). The chunk rule
    // holds inside each range, progress counts the bytes of the ranges, the
    // hashes cover exactly them, and nothing between them is read. After a
    // complete copy the bytes between them are discarded where the target
    // takes it (an SSD: TRIM), else left as they are.
    void copy_only(std::vector<ByteRange> extents);
    // The bytes run() is to copy: `total`, or what copy_only() left of it.
    std::uint64_t planned() const { return planned_; }
    // Where the copy goes: the ranges of [0, total) it writes, sorted.
    const std::vector<ByteRange>& extents() const { return extents_; }

    // The source areas the last run() could not read (zeros in the target),
    // in source offsets. Stable once run() returned.
    const BadMap& bad_map() const;

    // The first range (in sorted order) that contains `off`, or null.
    const ReplaceRange* _range_at(std::uint64_t off) const;
    // The chunk rule: a chunk lies wholly inside one range or wholly between
    // ranges, and is never longer than `block` or than what is left of `total`.
    ChunkPlan plan_chunk(std::uint64_t off) const;

    // Reads `size` bytes of what the copy wrote at `off` afresh from where
    // they came from (the source, or the range that stood in for it), for a
    // read-back that names the first differing byte. False when the device
    // ends first; throws what the device throws. Only while the devices are
    // open.
    bool read_source(std::uint64_t off, std::byte* data, std::size_t size);

    // Valid while the caller keeps the devices open: a job's engine outlives
    // its devices in the job slot, so nothing may use these after run().
    Device& source;
    Device& target;
    const std::uint64_t total;
    const std::vector<ReplaceRange> replace_ranges;  // sorted by start, stable
    const std::uint64_t block;

    // Set from any thread to stop before the next chunk; never cleared here.
    std::atomic<bool> cancel{false};

    // Keep the hash of every chunk written, in `hashes`, for a read-back check.
    bool record_hashes = false;
    // After run() with record_hashes: the chunks written, in order; gapless
    // from 0 unless copy_only() left areas out.
    ChunkHashes hashes;

    // How hard a failing source is read; set before run().
    RescueOptions rescue_options;

  private:
    bool retry_pass(const LogCallback& log_cb);
    void rehash(const std::vector<BadRange>& changed);
    // A chunk just read that holds unreadable sectors gets one hash per
    // readable part (taken of the bytes read, not of a read-back of the
    // target, which would take in what a lying target altered) beside an
    // entry per unreadable part, so the read-back checks every readable
    // byte. Called where the chunk is read (the reader thread).
    void split_chunk(std::uint64_t off, const std::byte* data, std::size_t size);
    // The chunk's hash entries, as split_chunk left them or the one given.
    void record_hash(std::uint64_t off, std::uint64_t size, const Hash128& hash);
    void discard_left_out(const LogCallback& log_cb);
    // Where the copy's `n`-th byte lies on the source, and how many bytes of
    // its range follow from there.
    struct Place {
        std::uint64_t at = 0;
        std::uint64_t left = 0;
    };
    Place place_of(std::uint64_t n) const;

    std::vector<ByteRange> extents_;
    std::vector<std::uint64_t> starts_;  // the copy's byte count where each extent begins
    std::uint64_t planned_ = 0;
    bool sparse_ = false;
    std::uint64_t copied_ = 0;
    std::uint64_t written_end_ = 0;  // the end of the last chunk written, on the target
    std::unique_ptr<RescueReader> rescue_;
    std::mutex split_mu_;
    std::map<std::uint64_t, std::vector<ChunkHash>> split_;  // by chunk offset
};

}  // namespace velmora
