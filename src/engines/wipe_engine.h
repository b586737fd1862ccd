// WipeEngine: overwrites the first `total` bytes of a target once per pass,
// each pass writing zeros, 0xFF bytes or fresh OS random bytes; syncs once
// after the last pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engines/clone_engine.h"  // LogCallback, DEFAULT_BLOCK

namespace velmora {

using WipeProgressCallback =
    std::function<void(std::uint64_t overall_done, std::uint64_t overall_total, double speed,
                       int pass_idx, int n_passes)>;

class WipeEngine {
public:
    // `passes` holds pass kinds: "zero", "one", "random".
    WipeEngine(std::string dst_path, std::uint64_t total, std::vector<std::string> passes,
               std::uint64_t block = DEFAULT_BLOCK);
    ~WipeEngine();
    WipeEngine(const WipeEngine&) = delete;
    WipeEngine& operator=(const WipeEngine&) = delete;

    // True when every pass was written and the target synced, false when
    // `cancel` stopped it. Throws OsError on any I/O failure.
    bool run(const WipeProgressCallback& progress_cb, const LogCallback& log_cb);

    const std::string dst_path;
    const std::uint64_t total;
    const std::vector<std::string> passes;
    const std::uint64_t block;

    std::atomic<bool> cancel{false};
};

}  // namespace velmora
