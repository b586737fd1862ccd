// Reading a failing source piece by piece, jumping over bad areas, and the
// retry pass that comes back for their edges.
#include "engines/rescue_reader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <stdexcept>

#include "engines/aligned_buffer.h"
#include "os/os_error.h"

namespace velmora {

namespace {

// The piece sizes a failing area is read again in, before single sectors.
constexpr std::uint64_t PIECE_STEPS[] = {64 * 1024, 4 * 1024};
// The largest piece of the retry pass: good data that a long jump passed over
// comes back in few reads.
constexpr std::uint64_t RETRY_PIECE_MAX = 1024 * 1024;

std::uint64_t align_down(std::uint64_t x, std::uint64_t unit) {
    return x - x % unit;
}

// One read_at; false when the medium failed it. Any other error (access
// denied, a device that went away, a shadow copy Windows deleted) would fail
// on every sector alike and is no bad sector: it ends the copy.
bool try_read(Device& dev, std::uint64_t at, std::byte* buf, std::size_t len, std::size_t& got) {
    try {
        got = dev.read_at(at, buf, len);
        return true;
    } catch (const OsError& e) {
        if (!is_media_error(e)) throw;
        return false;
    }
}

// Where a jump of `skip` bytes from `from` lands: a sector boundary after `from`.
std::uint64_t landing(std::uint64_t from, std::uint64_t skip, std::uint32_t sector) {
    const std::uint64_t at = align_down(from + skip, sector);
    return at > from ? at : align_down(from, sector) + sector;
}

}  // namespace

// The chunk being rescued; offsets are device offsets.
struct RescueReader::Chunk {
    Device& dev;
    std::uint64_t start;      // device offset of buf[0]
    std::uint64_t map_start;  // source offset of buf[0]
    std::byte* buf;
    std::uint64_t end;       // start + size
    std::uint64_t data_end;  // end, or where the device turned out to end
    std::uint32_t sector;
    std::uint64_t skip_from = 0;  // where the jump starts, after Stop::skip

    std::byte* at(std::uint64_t off) const { return buf + (off - start); }
    std::uint64_t map(std::uint64_t off) const { return map_start + (off - start); }
};

RescueReader::RescueReader(std::uint32_t map_sector_size, RescueOptions options)
    : options_(options), bad_(map_sector_size) {
    if (options_.first_skip == 0) options_.first_skip = 1;
    options_.max_skip = std::max(options_.max_skip, options_.first_skip);
}

std::size_t RescueReader::read(Device& dev, std::uint64_t dev_offset, std::uint64_t map_offset,
                               std::byte* buf, std::size_t size) {
    if (skipping_ && skip_device_ == &dev && skip_resume_ == dev_offset &&
        next_probe_ >= dev_offset + size && size > 0) {
        // The jump lands beyond this whole chunk: not a single read here.
        Chunk c{dev,
                dev_offset,
                map_offset,
                buf,
                dev_offset + size,
                dev_offset + size,
                dev.sector_size()};
        defer(c, c.start, c.end);
        skip_resume_ = c.end;
        return size;
    }
    try {
        const std::size_t n = dev.read_at(dev_offset, buf, size);
        skipping_ = false;
        bad_run_ = 0;
        return n;
    } catch (const OsError& e) {
        if (!is_media_error(e)) throw;
    }
    if (dev.sector_size() == 0) throw std::invalid_argument(dev.path() + ": Sektorgröße 0");
    Chunk c{
        dev, dev_offset, map_offset, buf, dev_offset + size, dev_offset + size, dev.sector_size()};
    return rescue(c);
}

std::size_t RescueReader::rescue(Chunk& c) {
    std::uint64_t pos = c.start;
    // A jump that ran out of the last chunk goes on here: this chunk failed too.
    const bool jump_goes_on = skipping_ && skip_device_ == &c.dev && skip_resume_ == c.start;
    skipping_ = false;  // skip_over sets it again if the jump leaves this chunk too
    if (jump_goes_on) pos = skip_over(c, pos, std::max(next_probe_, pos));
    while (pos < c.data_end) {
        if (read_pieces(c, pos, c.data_end, 0) != Stop::skip) break;
        skip_ = options_.first_skip;
        pos = skip_over(c, c.skip_from, landing(c.skip_from, skip_, c.sector));
    }
    return static_cast<std::size_t>(c.data_end - c.start);
}

RescueReader::Stop RescueReader::read_pieces(Chunk& c, std::uint64_t from, std::uint64_t to,
                                             std::size_t level) {
    while (level < std::size(PIECE_STEPS) && PIECE_STEPS[level] <= c.sector) ++level;
    const bool single_sectors = level >= std::size(PIECE_STEPS);
    const std::uint64_t step = single_sectors ? c.sector : PIECE_STEPS[level];
    for (std::uint64_t p = from; p < to;) {
        const std::uint64_t q = std::min(align_down(p, step) + step, to);
        const auto len = static_cast<std::size_t>(q - p);
        std::size_t got = 0;
        const bool ok = single_sectors ? read_sector_with_retries(c.dev, p, c.at(p), len, got)
                                       : try_read(c.dev, p, c.at(p), len, got);
        if (ok) {
            bad_run_ = 0;
            if (got < len) {
                c.data_end = p + got;
                return Stop::device_end;
            }
        } else if (single_sectors) {
            mark_bad(c, p, q);
            if (options_.skip_after > 0 && ++bad_run_ >= options_.skip_after) {
                c.skip_from = q;
                return Stop::skip;
            }
        } else {
            const Stop stop = read_pieces(c, p, q, level + 1);
            if (stop != Stop::none) return stop;
        }
        p = q;
    }
    return Stop::none;
}

bool RescueReader::read_sector_with_retries(Device& dev, std::uint64_t at, std::byte* buf,
                                            std::size_t len, std::size_t& got) {
    for (std::uint32_t attempt = 0; attempt <= options_.retries; ++attempt)
        if (try_read(dev, at, buf, len, got)) return true;
    return false;
}

// Jumps from `from` to `probe` and tries the sector there once; while that
// fails the jumps grow. Everything jumped over is deferred. Returns where
// normal reading goes on: after a good landing sector, or the chunk's end.
std::uint64_t RescueReader::skip_over(Chunk& c, std::uint64_t from, std::uint64_t probe) {
    for (;;) {
        if (probe >= c.end) {
            defer(c, from, c.end);
            skipping_ = true;
            skip_device_ = &c.dev;
            skip_resume_ = c.end;
            next_probe_ = probe;
            return c.end;
        }
        const auto len = static_cast<std::size_t>(
            std::min<std::uint64_t>(align_down(probe, c.sector) + c.sector, c.end) - probe);
        std::size_t got = 0;
        if (try_read(c.dev, probe, c.at(probe), len, got)) {
            defer(c, from, probe);
            bad_run_ = 0;
            if (got < len) c.data_end = probe + got;
            return std::min<std::uint64_t>(probe + len, c.data_end);
        }
        skip_ = std::min(skip_ * 2, options_.max_skip);
        probe = landing(probe + len, skip_, c.sector);
    }
}

void RescueReader::mark_bad(Chunk& c, std::uint64_t from, std::uint64_t to) {
    std::memset(c.at(from), 0, static_cast<std::size_t>(to - from));
    bad_.add(c.map(from), to - from);
}

void RescueReader::defer(Chunk& c, std::uint64_t from, std::uint64_t to) {
    if (to <= from) return;
    mark_bad(c, from, to);
    if (!deferred_.empty()) {
        DeferredArea& last = deferred_.back();
        if (last.device == &c.dev && last.dev_offset + last.length == from &&
            last.map_offset + last.length == c.map(from)) {
            last.length += to - from;
            return;
        }
    }
    deferred_.push_back({c.map(from), to - from, &c.dev, from});
}

std::uint64_t RescueReader::retry_deferred(const RecoveredCallback& recovered,
                                           const std::atomic<bool>* cancel) {
    const std::vector<DeferredArea> areas = std::move(deferred_);
    deferred_.clear();
    std::uint64_t reads_left = options_.retry_read_cap;
    std::uint64_t recovered_bytes = 0;

    // One edge of a stretch as the pass walks it inwards.
    struct Edge {
        std::uint64_t sectors = 1;  // the next piece, in sectors
        std::uint32_t fails = 0;    // bad sectors in a row
        bool done = false;
    };
    // A stretch still to work: [lo, hi) of the area's device, walked from
    // both edges. Once both edges gave up, its middle sector is tried: a
    // first pass that jumped from one bad area over good sectors into the
    // next left them inside one deferred area, and the edges, stopped by the
    // bad sectors at both ends, would never reach them. A readable middle
    // opens two stretches walked outwards from it; a bad one, two halves
    // probed the same way, so every sector gets its try while reads last.
    struct Stretch {
        std::uint64_t lo = 0, hi = 0;
        Edge edges[2];  // [0] walks up from lo, [1] down from hi
    };

    for (const DeferredArea& area : areas) {
        Device& dev = *area.device;
        const std::uint32_t ss = dev.sector_size();
        const std::uint64_t max_sectors = std::max<std::uint64_t>(RETRY_PIECE_MAX / ss, 1);
        AlignedBuffer buf(static_cast<std::size_t>(max_sectors * ss));
        // Reads [a, b) with the tries a piece of that size gets; true when
        // it read whole, and then hands it on. `ended`: the device ends in it.
        bool ended = false;
        auto read_piece = [&](std::uint64_t a, std::uint64_t b, std::uint32_t tries) {
            ended = false;
            const auto len = static_cast<std::size_t>(b - a);
            std::size_t got = 0;
            bool ok = false;
            for (std::uint32_t t = 0; t < tries && reads_left > 0 && !ok; ++t) {
                --reads_left;
                ok = try_read(dev, a, buf.data(), len, got);
            }
            if (ok && got < len) ended = true;
            if (!ok || got < len) return false;
            const std::uint64_t map_at = area.map_offset + (a - area.dev_offset);
            if (recovered) recovered(map_at, buf.data(), len);
            bad_.remove(map_at, len);
            recovered_bytes += len;
            return true;
        };

        std::deque<Stretch> work{Stretch{area.dev_offset, area.dev_offset + area.length, {}}};
        while (!work.empty()) {
            Stretch st = work.front();
            work.pop_front();
            int side = 0;
            while (st.lo < st.hi && !(st.edges[0].done && st.edges[1].done)) {
                if (reads_left == 0 || (cancel && cancel->load())) return recovered_bytes;
                if (st.edges[side].done) side ^= 1;
                Edge& e = st.edges[side];
                std::uint64_t a = st.lo;
                std::uint64_t b = st.hi;
                if (side == 0) {
                    b = std::min(align_down(st.lo, ss) + e.sectors * ss, st.hi);
                } else {
                    // Back from the start of the last sector, never below lo.
                    a = std::max(align_down(st.hi - 1, ss), st.lo);
                    const std::uint64_t back = (e.sectors - 1) * ss;
                    a = a - st.lo > back ? a - back : st.lo;
                }
                const std::uint32_t tries = e.sectors == 1 ? options_.retries + 1 : 1;
                if (read_piece(a, b, tries)) {
                    e.fails = 0;
                    e.sectors = std::min(e.sectors * 2, max_sectors);
                    (side == 0 ? st.lo : st.hi) = side == 0 ? b : a;
                } else if (ended) {
                    e.done = true;  // the device ends inside the area: nothing more to read here
                } else if (e.sectors > 1) {
                    e.sectors = 1;  // narrow down to the sector that fails
                } else if (reads_left > 0) {
                    // A sector that failed every try stays bad; step over it.
                    (side == 0 ? st.lo : st.hi) = side == 0 ? b : a;
                    if (++e.fails >= options_.edge_fail_limit) e.done = true;
                }
                side ^= 1;
            }
            if (st.lo >= st.hi) continue;
            if (reads_left == 0 || (cancel && cancel->load())) return recovered_bytes;
            // Both edges gave up: try the middle sector.
            const std::uint64_t mid = std::max(align_down(st.lo + (st.hi - st.lo) / 2, ss), st.lo);
            const std::uint64_t mid_end = std::min(mid + ss, st.hi);
            const bool good = read_piece(mid, mid_end, options_.retries + 1);
            // The sides next to bad sectors start given up; those next to a
            // readable middle walk outwards from it.
            Stretch below{st.lo, mid, {}};
            Stretch above{mid_end, st.hi, {}};
            below.edges[0].done = true;
            below.edges[1].done = !good;
            above.edges[0].done = !good;
            above.edges[1].done = true;
            if (below.lo < below.hi) work.push_back(below);
            // Past the device's end nothing above the middle is there either.
            if (!ended && above.lo < above.hi) work.push_back(above);
        }
    }
    return recovered_bytes;
}

}  // namespace velmora
