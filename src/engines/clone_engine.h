// CloneEngine: copies the first `total` bytes of a source onto a target in
// chunks of at most `block` bytes, reading the bytes of each ReplaceRange from
// its substitute (a shadow-copy device) instead of the source.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engines/chunk_hashes.h"
#include "engines/chunk_size.h"
#include "os/block_file.h"
#include "os/log_callback.h"

namespace velmora {

// A byte range [start, start + length) of the clone source that is read from
// the file `path` (at offset off - start) instead.
struct ReplaceRange {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::string path;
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
    // Throws std::invalid_argument for a block of 0 bytes, which could never
    // move a byte.
    CloneEngine(std::string src_path, std::string dst_path, std::uint64_t total,
                std::vector<ReplaceRange> replace_ranges = {}, std::uint64_t block = DEFAULT_BLOCK);
    ~CloneEngine();
    CloneEngine(const CloneEngine&) = delete;
    CloneEngine& operator=(const CloneEngine&) = delete;

    // True when the copy ran to its end (or stopped at an empty read), false
    // when `cancel` stopped it. Throws OsError on any I/O failure, after every
    // file is closed. progress_cb and log_cb are called on this thread; either
    // may be empty.
    bool run(const CloneProgressCallback& progress_cb, const LogCallback& log_cb);

    // The first range (in sorted order) that contains `off`, or null.
    const ReplaceRange* _range_at(std::uint64_t off) const;
    // The chunk rule: a chunk lies wholly inside one range or wholly between
    // ranges, and is never longer than `block` or than what is left of `total`.
    ChunkPlan plan_chunk(std::uint64_t off) const;

    const std::string src_path;
    const std::string dst_path;
    const std::uint64_t total;
    const std::vector<ReplaceRange> replace_ranges;  // sorted by start, stable
    const std::uint64_t block;

    // Set from any thread to stop before the next chunk; never cleared here.
    std::atomic<bool> cancel{false};

    // Bypass the OS page cache on source, target and substitutes (the
    // benchmark's --direct). Sizes and offsets must then be sector-aligned.
    bool direct_io = false;

    // Keep the hash of every chunk written, in `hashes`, for a read-back check.
    bool record_hashes = false;
    // After run() with record_hashes: the chunks written, gapless from 0.
    ChunkHashes hashes;

  private:
    // The open substitute for `path`, opened read-only on first use.
    BlockFile& _shadow_file(const std::string& path);

    // Substitutes opened in the current run, one per path. Touched only by
    // the reader thread while it runs, and closed by run() after joining it.
    std::map<std::string, BlockFile> _shadow_handles;
};

}  // namespace velmora
