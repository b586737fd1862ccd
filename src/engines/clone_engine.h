// CloneEngine: copies the first `total` bytes of a source onto a target in
// chunks of at most `block` bytes, reading the bytes of each ReplaceRange from
// its substitute (a shadow-copy device) instead of the source.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

// A byte range [start, start + length) of the clone source that is read from
// the file `path` (at offset off - start) instead.
struct ReplaceRange {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::string path;
};

using LogCallback = std::function<void(const std::string& msg)>;
using CloneProgressCallback =
    std::function<void(std::uint64_t done, std::uint64_t total, double speed)>;

inline constexpr std::uint64_t DEFAULT_BLOCK = 8388608;  // 8 MiB

class CloneEngine {
public:
    CloneEngine(std::string src_path, std::string dst_path, std::uint64_t total,
                std::vector<ReplaceRange> replace_ranges = {},
                std::uint64_t block = DEFAULT_BLOCK);
    ~CloneEngine();
    CloneEngine(const CloneEngine&) = delete;
    CloneEngine& operator=(const CloneEngine&) = delete;

    // True when the copy ran to its end (or stopped at an empty read), false
    // when `cancel` stopped it. Throws OsError on any I/O failure.
    bool run(const CloneProgressCallback& progress_cb, const LogCallback& log_cb);

    const std::string src_path;
    const std::string dst_path;
    const std::uint64_t total;
    const std::vector<ReplaceRange> replace_ranges;  // sorted by start
    const std::uint64_t block;

    // Set from any thread to stop before the next chunk; never cleared here.
    std::atomic<bool> cancel{false};
};

}  // namespace velmora
