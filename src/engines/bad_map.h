// BadMap: the areas of a clone source that could not be read, as sorted,
// merged byte ranges; the target holds zeros there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// An unreadable byte range [offset, offset + length); length > 0.
struct BadRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t end() const { return offset + length; }
    bool operator==(const BadRange&) const = default;
};

class BadMap {
  public:
    // `sector_size` (> 0) is the unit that sectors() counts in.
    explicit BadMap(std::uint32_t sector_size = 512);

    // Adds [offset, offset + length); overlapping and touching ranges merge.
    void add(std::uint64_t offset, std::uint64_t length);
    // Takes [offset, offset + length) out again (a sector read later after all).
    void remove(std::uint64_t offset, std::uint64_t length);

    // Sorted by offset, pairwise disjoint and never touching, none empty.
    const std::vector<BadRange>& ranges() const { return ranges_; }
    bool empty() const { return ranges_.empty(); }
    bool contains(std::uint64_t offset) const;

    std::uint32_t sector_size() const { return sector_size_; }
    // Unreadable bytes in all.
    std::uint64_t bytes() const;
    // Sectors that hold at least one unreadable byte.
    std::uint64_t sectors() const;

    // The first `count` ranges as "Byte {offset} (+{length})", joined by ", ",
    // with " und {k} weitere" when more follow; "" for an empty map.
    std::string first_ranges_text(std::size_t count) const;

  private:
    std::uint32_t sector_size_;
    std::vector<BadRange> ranges_;
};

// How many ranges the summary line lists before "und k weitere".
inline constexpr std::size_t BAD_RANGES_IN_SUMMARY = 5;

// The size of unreadable areas as the texts give it: below 1 KB in bytes
// ("512 Bytes", "1 Byte"), else in KB of 1000 bytes, rounded up, so a few
// bytes never show as 0 and 512 bytes never as 1 KB.
std::string unreadable_size_text(std::uint64_t bytes);

// The closing warning of a clone that met unreadable sectors: "⚠ {n} Sektoren
// ({size}) waren nicht lesbar und wurden im Ziel mit Nullen gefüllt: {ranges}"
// (singular: "1 Sektor … war … wurde"; size as unreadable_size_text);
// "" for an empty map.
std::string bad_map_summary_line(const BadMap& map);

}  // namespace velmora
