// The multi-pass overwrite. Zero and 0xFF passes write one prepared block;
// random passes get their chunks from RandomAhead's generator threads.
#include "engines/wipe_engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engines/aligned_buffer.h"
#include "engines/gb_text.h"
#include "engines/random_ahead.h"

namespace velmora {

namespace {

std::uint64_t checked_block(std::uint64_t block) {
    if (block == 0) throw std::invalid_argument("Blockgröße 0 ist ungültig");
    return block;
}

// Chunk buffers of a random pass besides one per generator thread: the one
// the writer holds and one that absorbs the generators' jitter.
constexpr std::size_t EXTRA_SLOTS = 2;

}  // namespace

WipeEngine::WipeEngine(Device& target_, std::uint64_t total_, std::vector<PassKind> passes_,
                       std::uint64_t block_)
    : target(target_), total(total_), passes(std::move(passes_)), block(checked_block(block_)) {}

WipeEngine::~WipeEngine() = default;

bool WipeEngine::run(const WipeProgressCallback& progress_cb, const LogCallback& log_cb) {
    using clock = std::chrono::steady_clock;
    const int n_passes = static_cast<int>(passes.size());
    const std::uint64_t overall_total = total * passes.size();

    const auto buf_size = static_cast<std::size_t>(std::min(block, total));
    AlignedBuffer pattern;  // the zero or 0xFF block, allocated on first use
    pass_hashes.assign(passes.size(), ChunkHashes{});

    for (int pass_idx = 1; pass_idx <= n_passes; ++pass_idx) {
        const PassKindInfo& kind = pass_info(passes[static_cast<std::size_t>(pass_idx - 1)]);
        if (log_cb)
            log_cb("Durchgang " + std::to_string(pass_idx) + "/" + std::to_string(n_passes) + ": " +
                   std::string(kind.label) + " …");

        const bool random = !kind.fill;
        bool keeping = false;
        ChunkHashes& hashes = pass_hashes[static_cast<std::size_t>(pass_idx - 1)];
        std::optional<RandomAhead> ahead;
        if (random) {
            const bool keep = keep_hashes == KeepHashes::all ||
                              (keep_hashes == KeepHashes::last && pass_idx == n_passes);
            if (total > 0) {
                const std::size_t generators = RandomAhead::generators_here();
                ahead.emplace(total, block, generators + EXTRA_SLOTS, keep,
                              RandomAhead::keystream_fills(generators));
            }
            keeping = keep;
        } else {
            if (pattern.size() != buf_size) pattern = AlignedBuffer(buf_size);
            if (buf_size > 0) std::memset(pattern.data(), *kind.fill, buf_size);
        }

        std::uint64_t off = 0;
        const clock::time_point t0 = clock::now();
        while (off < total) {
            if (cancel.load()) {
                if (log_cb)
                    log_cb(
                        "Abgebrochen. Die bereits überschriebenen Bereiche sind trotzdem "
                        "unwiederbringlich überschrieben — das macht ein Abbruch NICHT "
                        "rückgängig.");
                return false;  // the workers are joined as `ahead` goes
            }
            const auto want = static_cast<std::size_t>(std::min(block, total - off));
            const std::byte* data = pattern.data();
            if (random) {
                const RandomAhead::Chunk chunk = ahead->next();
                data = chunk.data;
                if (keeping) hashes.add(off, want, chunk.hash);
            }
            target.write_all_at(off, data, want);
            off += want;
            if (random) ahead->release();
            const double elapsed =
                std::max(std::chrono::duration<double>(clock::now() - t0).count(), 0.001);
            const std::uint64_t overall_done =
                static_cast<std::uint64_t>(pass_idx - 1) * total + off;
            if (progress_cb)
                progress_cb(overall_done, overall_total, static_cast<double>(off) / elapsed,
                            pass_idx, n_passes);
        }
        if (after_pass) {
            // A read-back check must find the pass on the medium, not in a cache.
            target.flush();
            if (!after_pass(pass_idx, kind.kind, hashes)) return false;
        }
    }

    // Once, after the last pass: nothing may stay in the OS's caches (with
    // after_pass that happened before it was called).
    if (!after_pass) target.flush();
    if (log_cb)
        log_cb("✅ Sicheres Löschen abgeschlossen (" + std::to_string(n_passes) +
               (n_passes == 1 ? " Durchgang à " : " Durchgänge à ") + gb_two_decimals(total) +
               " GB).");
    return true;
}

}  // namespace velmora
