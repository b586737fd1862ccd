// The chunked 1:1 copy with substitute ranges. The writer is the thread that
// calls run(); on unbuffered devices a ReadAhead thread reads the next chunk
// meanwhile.
#include "engines/clone_engine.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engines/aligned_buffer.h"
#include "engines/gb_text.h"
#include "engines/hash_aside.h"
#include "engines/read_ahead.h"

namespace velmora {

namespace {

std::vector<ReplaceRange> sorted_by_start(std::vector<ReplaceRange> ranges) {
    std::stable_sort(
        ranges.begin(), ranges.end(),
        [](const ReplaceRange& a, const ReplaceRange& b) { return a.start < b.start; });
    return ranges;
}

// start + length without wrapping past the largest offset.
std::uint64_t range_end(const ReplaceRange& r) {
    return r.length > UINT64_MAX - r.start ? UINT64_MAX : r.start + r.length;
}

std::uint64_t checked_block(std::uint64_t block) {
    if (block == 0) throw std::invalid_argument("Blockgröße 0 ist ungültig");
    return block;
}

// Two buffers: the reader fills one while the writer empties the other. A third
// buys nothing on a steady device and costs cache when the data is in memory.
constexpr std::size_t READ_AHEAD_SLOTS = 2;

}  // namespace

CloneEngine::CloneEngine(std::string src_path_, std::string dst_path_, std::uint64_t total_,
                         std::vector<ReplaceRange> replace_ranges_, std::uint64_t block_)
    : src_path(std::move(src_path_)),
      dst_path(std::move(dst_path_)),
      total(total_),
      replace_ranges(sorted_by_start(std::move(replace_ranges_))),
      block(checked_block(block_)) {}

CloneEngine::~CloneEngine() = default;

const ReplaceRange* CloneEngine::_range_at(std::uint64_t off) const {
    for (const ReplaceRange& r : replace_ranges)
        if (r.start <= off && off < range_end(r)) return &r;
    return nullptr;
}

ChunkPlan CloneEngine::plan_chunk(std::uint64_t off) const {
    ChunkPlan plan;
    plan.want = std::min(block, total - std::min(off, total));
    if (const ReplaceRange* r = _range_at(off)) {
        plan.range = r;
        plan.want = std::min(plan.want, range_end(*r) - off);
        return plan;
    }
    // Sorted by start, so the first start beyond off is the smallest one.
    for (const ReplaceRange& r : replace_ranges) {
        if (r.start > off) {
            plan.want = std::min(plan.want, r.start - off);
            break;
        }
    }
    return plan;
}

BlockFile& CloneEngine::_shadow_file(const std::string& path) {
    auto it = _shadow_handles.find(path);
    if (it == _shadow_handles.end())
        it =
            _shadow_handles.emplace(path, BlockFile::open(path, BlockFile::Access::read, direct_io))
                .first;
    return it->second;
}

bool CloneEngine::run(const CloneProgressCallback& progress_cb, const LogCallback& log_cb) {
    using clock = std::chrono::steady_clock;
    const clock::time_point t0 = clock::now();
    std::uint64_t off = 0;

    // If the target cannot be opened, the source closes as `src` goes out of scope.
    BlockFile src = BlockFile::open(src_path, BlockFile::Access::read, direct_io);
    BlockFile dst = BlockFile::open(dst_path, BlockFile::Access::read_write, direct_io);

    std::exception_ptr failure;
    bool cancelled = false;
    hashes.clear();
    try {
        auto read_chunk = [this, &src](std::uint64_t at, std::byte* buf) -> std::size_t {
            const ChunkPlan plan = plan_chunk(at);
            const auto want = static_cast<std::size_t>(plan.want);
            if (plan.range)
                return _shadow_file(plan.range->path).read_at(at - plan.range->start, buf, want);
            return src.read_at(at, buf, want);
        };
        // Unbuffered, the devices move the bytes and reading ahead on a second
        // thread keeps both busy. Through the page cache every read and write
        // is a memory copy by the CPU: a second thread adds no bandwidth and
        // makes the writer fetch each chunk from the reader core's cache
        // (measured: 0.63x dd), so there one thread reads and writes, like dd.
        std::optional<ReadAhead> ahead;
        std::optional<HashAside> aside;  // hashes a chunk while it is written
        AlignedBuffer own;
        Hash128 hash;
        if (total > 0) {
            const auto buf_size = static_cast<std::size_t>(std::min(block, total));
            if (direct_io && record_hashes) aside.emplace();
            if (direct_io)
                ahead.emplace(total, buf_size, READ_AHEAD_SLOTS, read_chunk);
            else
                own = AlignedBuffer(buf_size);
        }
        while (off < total) {
            if (cancel.load()) {
                cancelled = true;
                if (log_cb)
                    log_cb(
                        "Abgebrochen. Ziel enthaelt jetzt eine UNVOLLSTAENDIGE Kopie und sollte "
                        "nicht verwendet werden, bevor der Klon wiederholt wurde.");
                break;
            }
            ReadAhead::Chunk chunk;
            if (ahead) {
                chunk = ahead->next();
            } else {
                chunk.offset = off;
                chunk.data = own.data();
                chunk.size = read_chunk(off, own.data());
                // Hashed while the bytes are still in this core's cache.
                if (record_hashes) hash = hash_bytes(chunk.data, chunk.size);
            }
            if (chunk.size == 0) break;  // the source ended early
            if (aside) aside->start(chunk.data, chunk.size);
            dst.write_all_at(off, chunk.data, chunk.size);
            if (aside) hash = aside->finish();
            if (record_hashes) hashes.add(off, chunk.size, hash);
            off += chunk.size;
            if (ahead) ahead->release();
            const double elapsed =
                std::max(std::chrono::duration<double>(clock::now() - t0).count(), 0.001);
            if (progress_cb) progress_cb(off, total, static_cast<double>(off) / elapsed);
        }
        // Leaving this block joins the reader before any file is closed.
    } catch (...) {
        failure = std::current_exception();
    }

    // Close the target and the source, then the substitutes, on every way out.
    std::exception_ptr close_failure;
    for (BlockFile* f : {&dst, &src}) {
        try {
            f->close();
        } catch (...) {
            if (!close_failure) close_failure = std::current_exception();
        }
    }
    for (auto& [path, file] : _shadow_handles) {
        try {
            file.close();
        } catch (...) {
            // A read-only substitute has nothing left to lose.
        }
    }
    _shadow_handles.clear();

    if (failure) std::rethrow_exception(failure);
    if (cancelled) return false;
    // A target that fails to close may not hold what was written.
    if (close_failure) std::rethrow_exception(close_failure);

    if (log_cb) log_cb("✅ Klon fertig (" + gb_two_decimals(off) + " GB kopiert).");
    return true;
}

}  // namespace velmora
