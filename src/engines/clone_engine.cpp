// The chunked 1:1 copy with substitute ranges. The writer is the thread that
// calls run(); on unbuffered devices a ReadAhead thread reads the next chunk
// meanwhile. Reads go through a RescueReader, which costs the healthy path
// nothing and turns a failing sector into zeros and an entry in the bad map.
#include "engines/clone_engine.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engines/aligned_buffer.h"
#include "engines/gb_text.h"
#include "engines/hash_aside.h"
#include "engines/read_ahead.h"
#include "os/trim_ranges.h"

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

// Gaps per discard request of the engine.
constexpr std::size_t DISCARD_BATCH = 1024;

// A warning: it goes into the report's list of problems.
const char* const CANCELLED_LINE =
    "⚠ Abgebrochen. Ziel enthält jetzt eine UNVOLLSTÄNDIGE Kopie und sollte nicht verwendet "
    "werden, bevor der Klon wiederholt wurde.";

bool overlaps(const BadRange& r, std::uint64_t off, std::uint64_t size) {
    return r.offset < off + size && off < r.end();
}

}  // namespace

CloneEngine::CloneEngine(Device& source_, Device& target_, std::uint64_t total_,
                         std::vector<ReplaceRange> replace_ranges_, std::uint64_t block_)
    : source(source_),
      target(target_),
      total(total_),
      replace_ranges(sorted_by_start(std::move(replace_ranges_))),
      block(checked_block(block_)) {
    copy_only({{0, total}});
    sparse_ = false;
}

void CloneEngine::copy_only(std::vector<ByteRange> extents) {
    std::sort(extents.begin(), extents.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
    extents_.clear();
    starts_.clear();
    planned_ = 0;
    for (ByteRange r : extents) {
        if (r.offset >= total || r.length == 0) continue;
        r.length = std::min(r.length, total - r.offset);
        if (!extents_.empty() && r.offset <= extents_.back().offset + extents_.back().length) {
            ByteRange& last = extents_.back();
            const std::uint64_t end = std::max(last.offset + last.length, r.offset + r.length);
            planned_ += end - (last.offset + last.length);
            last.length = end - last.offset;
            continue;
        }
        starts_.push_back(planned_);
        extents_.push_back(r);
        planned_ += r.length;
    }
    sparse_ = true;
}

CloneEngine::Place CloneEngine::place_of(std::uint64_t n) const {
    // The last extent that begins at or before the n-th byte.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), n);
    const auto i = static_cast<std::size_t>(it - starts_.begin()) - 1;
    const ByteRange& r = extents_[i];
    const std::uint64_t into = n - starts_[i];
    return Place{r.offset + into, r.length - into};
}

CloneEngine::~CloneEngine() = default;

const BadMap& CloneEngine::bad_map() const {
    static const BadMap none;
    return rescue_ ? rescue_->bad_map() : none;
}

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

bool CloneEngine::run(const CloneProgressCallback& progress_cb, const LogCallback& log_cb) {
    using clock = std::chrono::steady_clock;
    const clock::time_point t0 = clock::now();
    std::uint64_t off = 0;  // bytes of the copy done
    copied_ = 0;
    written_end_ = 0;
    hashes.clear();
    split_.clear();
    // The map counts in the source's sectors, also for bytes from a substitute.
    const std::uint32_t map_sector = source.sector_size() > 0 ? source.sector_size() : 512;
    rescue_ = std::make_unique<RescueReader>(map_sector, rescue_options);

    // Only the reader thread touches rescue_ until the reader is joined.
    // `done` counts the bytes of the copy; the chunk never leaves its extent.
    auto read_chunk = [this](std::uint64_t done, std::byte* buf) -> std::size_t {
        const Place place = place_of(done);
        const std::uint64_t at = place.at;
        const ChunkPlan plan = plan_chunk(at);
        const auto want = static_cast<std::size_t>(std::min(plan.want, place.left));
        std::size_t n = 0;
        if (plan.range) {
            if (!plan.range->device) throw std::invalid_argument("Ersatzbereich ohne Gerät");
            n = rescue_->read(*plan.range->device, at - plan.range->start, at, buf, want);
        } else {
            n = rescue_->read(source, at, buf, want);
        }
        if (record_hashes && n > 0) split_chunk(at, buf, n);
        return n;
    };
    {
        // Unbuffered, the devices move the bytes and reading ahead on a second
        // thread keeps both busy. Through the page cache every read and write
        // is a memory copy by the CPU: a second thread adds no bandwidth and
        // makes the writer fetch each chunk from the reader core's cache
        // (measured: 0.63x dd), so there one thread reads and writes, like dd.
        const bool unbuffered = target.uncached();
        std::optional<ReadAhead> ahead;
        std::optional<HashAside> aside;  // hashes a chunk while it is written
        AlignedBuffer own;
        Hash128 hash;
        if (planned_ > 0) {
            const auto buf_size = static_cast<std::size_t>(std::min(block, planned_));
            if (unbuffered && record_hashes) aside.emplace();
            if (unbuffered)
                ahead.emplace(planned_, buf_size, READ_AHEAD_SLOTS, read_chunk);
            else
                own = AlignedBuffer(buf_size);
        }
        // Leaving this block, also by an exception, joins the reader.
        while (off < planned_) {
            if (cancel.load()) {
                if (log_cb) log_cb(CANCELLED_LINE);
                return false;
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
            const std::uint64_t at = place_of(off).at;
            if (aside) aside->start(chunk.data, chunk.size);
            target.write_all_at(at, chunk.data, chunk.size);
            if (aside) hash = aside->finish();
            if (record_hashes) record_hash(at, chunk.size, hash);
            off += chunk.size;
            copied_ = off;
            written_end_ = at + chunk.size;
            if (ahead) ahead->release();
            const double elapsed =
                std::max(std::chrono::duration<double>(clock::now() - t0).count(), 0.001);
            if (progress_cb) progress_cb(off, planned_, static_cast<double>(off) / elapsed);
        }
    }

    if (!rescue_->deferred().empty() && !retry_pass(log_cb)) return false;

    // Nothing counts as copied while the OS still holds it: a full or failing
    // device shows only here.
    target.flush();
    if (off == planned_ && sparse_) discard_left_out(log_cb);
    if (off == planned_ && log_cb) {
        log_cb("✅ Klon fertig (" + gb_two_decimals(off) + " GB kopiert).");
        const std::string bad = bad_map_summary_line(rescue_->bad_map());
        if (!bad.empty()) log_cb(bad);
    }
    return true;
}

bool CloneEngine::read_source(std::uint64_t off, std::byte* data, std::size_t size) {
    const ChunkPlan plan = plan_chunk(off);
    Device& dev = plan.range ? *plan.range->device : source;
    const std::uint64_t at = plan.range ? off - plan.range->start : off;
    for (std::size_t got = 0; got < size;) {
        const std::size_t n = dev.read_at(at + got, data + got, size - got);
        if (n == 0) return false;
        got += n;
    }
    return true;
}

void CloneEngine::split_chunk(std::uint64_t off, const std::byte* data, std::size_t size) {
    const std::vector<BadRange>& bad = rescue_->bad_map().ranges();
    const std::uint64_t end = off + size;
    // The first range that ends after `off`; the map is sorted and merged.
    auto it = std::upper_bound(bad.begin(), bad.end(), off,
                               [](std::uint64_t at, const BadRange& r) { return at < r.end(); });
    if (it == bad.end() || it->offset >= end) return;
    std::vector<ChunkHash> parts;
    const auto part = [&](std::uint64_t from, std::uint64_t to) {
        parts.push_back({from, to - from,
                         hash_bytes(data + (from - off), static_cast<std::size_t>(to - from))});
    };
    std::uint64_t at = off;
    for (; it != bad.end() && it->offset < end; ++it) {
        const std::uint64_t b0 = std::max(it->offset, off);
        const std::uint64_t b1 = std::min(it->end(), end);
        if (at < b0) part(at, b0);
        part(b0, b1);  // left out by the read-back while it stays unreadable
        at = b1;
    }
    if (at < end) part(at, end);
    std::lock_guard lock(split_mu_);
    split_[off] = std::move(parts);
}

void CloneEngine::record_hash(std::uint64_t off, std::uint64_t size, const Hash128& hash) {
    std::vector<ChunkHash> parts;
    {
        std::lock_guard lock(split_mu_);
        const auto it = split_.find(off);
        if (it != split_.end()) {
            parts = std::move(it->second);
            split_.erase(it);
        }
    }
    if (parts.empty()) return hashes.add_after(off, size, hash);
    for (const ChunkHash& p : parts) hashes.add_after(p.offset, p.size, p.hash);
}

// The second chance for the areas the first pass jumped over: whatever reads
// now is written to the target in the place of its zeros. False when `cancel`
// ended it.
bool CloneEngine::retry_pass(const LogCallback& log_cb) {
    if (cancel.load()) {
        if (log_cb) log_cb(CANCELLED_LINE);
        return false;
    }
    if (log_cb)
        log_cb("🔁 Lese " + std::to_string(rescue_->deferred().size()) +
               " übersprungene(n) Bereich(e) der Quelle erneut …");
    std::vector<BadRange> recovered;
    const std::uint64_t written_end = written_end_;
    const std::uint64_t got = rescue_->retry_deferred(
        [&](std::uint64_t at, const std::byte* data, std::size_t size) {
            // Only where the copy wrote its zeros: a chunk past a short end
            // was never written.
            if (at >= written_end) return;
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, written_end - at));
            target.write_all_at(at, data, n);
            recovered.push_back({at, n});
        },
        &cancel);
    if (cancel.load()) {
        if (log_cb) log_cb(CANCELLED_LINE);
        return false;
    }
    if (log_cb) log_cb("🔁 Erneut gelesen: " + std::to_string(got) + " Bytes zurückgewonnen.");
    if (record_hashes && !recovered.empty()) rehash(recovered);
    return true;
}

// The target's bytes between the extents hold whatever was there before; on
// an SSD they are handed back, so they cost no wear and read as free.
void CloneEngine::discard_left_out(const LogCallback& log_cb) {
    std::uint64_t at = 0;
    std::uint64_t discarded = 0;
    std::vector<ByteRange> gaps;
    for (const ByteRange& r : extents_) {
        if (r.offset > at) gaps.push_back({at, r.offset - at});
        at = r.offset + r.length;
    }
    if (at < total) gaps.push_back({at, total - at});
    // In batches, so a cancel is heard between them.
    for (const std::vector<ByteRange>& batch : in_batches(gaps, DISCARD_BATCH)) {
        if (cancel.load()) break;
        try {
            if (!target.discard_ranges(batch)) {
                if (log_cb && discarded == 0)
                    log_cb(
                        "Ziel ist keine SSD oder kennt kein Verwerfen (TRIM): sein freier "
                        "Platz bleibt, wie er war.");
                return;
            }
        } catch (const std::exception& e) {
            if (log_cb)
                log_cb(std::string("Verwerfen (TRIM) auf dem Ziel abgebrochen: ") + e.what());
            return;
        }
        for (const ByteRange& g : batch) discarded += g.length;
    }
    if (log_cb && discarded > 0)
        log_cb("🧹 Freier Platz auf dem Ziel verworfen (TRIM): " + gb_two_decimals(discarded) +
               " GB.");
}

// The chunks the retry pass wrote into no longer hold what their hash was
// taken of; they are hashed again as they now stand in the target (through
// the same handle the writes went through, so before the flush these are the
// bytes written).
void CloneEngine::rehash(const std::vector<BadRange>& changed) {
    ChunkHashes updated;
    AlignedBuffer buf;
    for (const ChunkHash& c : hashes.chunks()) {
        const bool touched = std::any_of(changed.begin(), changed.end(), [&](const BadRange& r) {
            return overlaps(r, c.offset, c.size);
        });
        if (!touched) {
            updated.add_after(c.offset, c.size, c.hash);
            continue;
        }
        const auto size = static_cast<std::size_t>(c.size);
        if (buf.size() < size) buf = AlignedBuffer(size);
        std::size_t done = 0;
        while (done < size) {
            const std::size_t n = target.read_at(c.offset + done, buf.data() + done, size - done);
            if (n == 0) throw std::runtime_error(target.path() + ": Ziel endet beim Nachlesen");
            done += n;
        }
        updated.add_after(c.offset, c.size, hash_bytes(buf.data(), size));
    }
    hashes = std::move(updated);
}

}  // namespace velmora
