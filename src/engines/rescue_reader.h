// RescueReader: reads the chunks of a clone source so that a read error loses
// only the sectors that really fail. A failing chunk is read again in smaller
// pieces down to single sectors; a long run of bad sectors is jumped over and
// left for a retry pass at the end, so a dying disk gives up what it still can
// quickly before the hard areas get their second chance.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engines/bad_map.h"
#include "os/device.h"

namespace velmora {

struct RescueOptions {
    std::uint32_t retries = 2;     // further tries of a failing sector before it counts as bad
    std::uint32_t skip_after = 8;  // consecutive bad sectors after which the reader jumps ahead
    // The first jump over a bad area; it doubles while the landing sector fails,
    // up to max_skip, so good data jumped over at the far side stays small.
    std::uint64_t first_skip = 64 * 1024;
    std::uint64_t max_skip = 64 * 1024 * 1024;
    // Retry pass: the reads it makes at most over all deferred areas (each try
    // of a sector is one read), and the failing sectors in a row after which
    // it gives up on one edge of an area.
    std::uint64_t retry_read_cap = 4096;
    std::uint32_t edge_fail_limit = 16;
};

// A stretch of the source that the first pass jumped over without trying it;
// it is in the bad map (and zero in the target) until the retry pass reads it.
struct DeferredArea {
    std::uint64_t map_offset = 0;  // where it lies in the source (the bad map's offsets)
    std::uint64_t length = 0;      // > 0
    Device* device = nullptr;      // the device it is read from
    std::uint64_t dev_offset = 0;  // where map_offset lies on that device
};

class RescueReader {
  public:
    // `map_sector_size`: the unit the bad map counts sectors in (the source's).
    explicit RescueReader(std::uint32_t map_sector_size, RescueOptions options = {});

    // Reads [dev_offset, dev_offset + size) of `dev` into `buf`; these bytes
    // stand for the source from `map_offset` on (they differ for a substitute
    // device). Chunks are expected in ascending order. Returns the number of
    // bytes of `buf` that hold the area: `size`, or fewer only where the
    // device turned out to end. When the read succeeds this is exactly one
    // dev.read_at into `buf`. When it fails with a media error
    // (is_media_error), the area is read in smaller pieces; sectors that stay
    // unreadable, and the stretches jumped over, are zero in `buf` and
    // recorded in bad_map() (the jumped ones also in deferred()). A chunk that
    // lies wholly inside a jump is deferred without any read. Every other
    // error is no bad sector and is rethrown.
    std::size_t read(Device& dev, std::uint64_t dev_offset, std::uint64_t map_offset,
                     std::byte* buf, std::size_t size);
    std::size_t read(Device& dev, std::uint64_t offset, std::byte* buf, std::size_t size) {
        return read(dev, offset, offset, buf, size);
    }

    // Called with sectors the retry pass could read: the caller writes them to
    // the target. `data` holds `size` bytes of the source from `map_offset`.
    // What it throws ends the pass and reaches the caller of retry_deferred.
    using RecoveredCallback =
        std::function<void(std::uint64_t map_offset, const std::byte* data, std::size_t size)>;

    // The retry pass: walks every deferred area from both edges inwards, by
    // turns, each failing sector tried 1 + retries times; after a good read an
    // edge takes growing pieces (up to 1 MiB), after a failed piece it goes
    // back to single sectors. Hands every piece it reads to `recovered` and
    // then takes it out of the bad map. An edge is given up after
    // edge_fail_limit bad sectors in a row; once both edges of a stretch gave
    // up, its middle sector is tried, and the halves on either side are
    // worked the same way (from a readable middle outwards), so readable
    // sectors between two bad areas are found too. The whole pass ends after
    // retry_read_cap reads or when `cancel` is set, so its time is bounded by
    // the cap, not by the size of the areas. What it did not read stays in
    // the bad map.
    // Empties deferred(). Returns the bytes recovered.
    std::uint64_t retry_deferred(const RecoveredCallback& recovered,
                                 const std::atomic<bool>* cancel = nullptr);

    const BadMap& bad_map() const { return bad_; }
    const std::vector<DeferredArea>& deferred() const { return deferred_; }
    const RescueOptions& options() const { return options_; }

  private:
    struct Chunk;
    enum class Stop { none, device_end, skip };

    std::size_t rescue(Chunk& c);
    Stop read_pieces(Chunk& c, std::uint64_t from, std::uint64_t to, std::size_t level);
    bool read_sector_with_retries(Device& dev, std::uint64_t at, std::byte* buf, std::size_t len,
                                  std::size_t& got);
    std::uint64_t skip_over(Chunk& c, std::uint64_t from, std::uint64_t probe);
    void mark_bad(Chunk& c, std::uint64_t from, std::uint64_t to);
    void defer(Chunk& c, std::uint64_t from, std::uint64_t to);

    RescueOptions options_;
    BadMap bad_;
    std::vector<DeferredArea> deferred_;

    std::uint32_t bad_run_ = 0;  // bad sectors in a row just before the read position
    // A jump that ran past the end of the last chunk: it goes on in the next
    // chunk if that starts at skip_resume_ on the same device and fails too.
    bool skipping_ = false;
    Device* skip_device_ = nullptr;
    std::uint64_t skip_resume_ = 0;
    std::uint64_t next_probe_ = 0;  // where the jump lands, as a device offset
    std::uint64_t skip_ = 0;        // the length of the current jump
};

}  // namespace velmora
