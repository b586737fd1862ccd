// WipeEngine: overwrites the first `total` bytes of a target once per pass,
// each pass writing zeros, 0xFF bytes or a fresh keystream; syncs once after
// the last pass. Random passes can keep the hashes of their chunks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "engines/chunk_hashes.h"
#include "engines/chunk_size.h"
#include "engines/wipe_methods.h"  // PASS_LABELS
#include "os/device.h"
#include "os/log_callback.h"

namespace velmora {

using WipeProgressCallback =
    std::function<void(std::uint64_t overall_done, std::uint64_t overall_total, double speed,
                       int pass_idx, int n_passes)>;

class WipeEngine {
  public:
    // The engine writes `passes` in order to the open `target` and never
    // opens, closes or owns it. Throws std::invalid_argument for a block of 0 bytes.
    WipeEngine(Device& target, std::uint64_t total, std::vector<PassKind> passes,
               std::uint64_t block = DEFAULT_BLOCK);
    ~WipeEngine();
    WipeEngine(const WipeEngine&) = delete;
    WipeEngine& operator=(const WipeEngine&) = delete;

    // True when every pass was written and the target flushed, false when
    // `cancel` stopped it (unflushed). Throws OsError on any I/O failure. progress_cb and log_cb
    // are called on this thread; either may be empty.
    bool run(const WipeProgressCallback& progress_cb, const LogCallback& log_cb);

    // Pass kind → label of its pass line.
    static constexpr auto PASS_LABELS = velmora::PASS_LABELS;

    Device& target;
    const std::uint64_t total;
    const std::vector<PassKind> passes;
    const std::uint64_t block;

    std::atomic<bool> cancel{false};

    // Which random passes keep the hash of every chunk they wrote, for a
    // read-back check (zero and 0xFF passes need none: their content is known).
    enum class KeepHashes { none, last, all };
    KeepHashes keep_hashes = KeepHashes::none;
    // After run(): one entry per pass, in order; the chunk hashes of a random
    // pass that kept them, empty for every other pass.
    std::vector<ChunkHashes> pass_hashes;

    // Called on this thread after each pass has been written and the target
    // synced (then not again at the end), with the pass (from 1), its kind and
    // its kept hashes (empty if none): the place to read a pass back before
    // the next one overwrites it. Returning false ends the wipe there: run()
    // closes the target and returns false without a further line.
    using AfterPass = std::function<bool(int pass_idx, PassKind kind, const ChunkHashes& hashes)>;
    AfterPass after_pass;
};

}  // namespace velmora
