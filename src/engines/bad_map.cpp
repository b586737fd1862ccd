// Keeping the unreadable areas of a clone source merged and sorted.
#include "engines/bad_map.h"

#include <algorithm>
#include <stdexcept>

namespace velmora {

BadMap::BadMap(std::uint32_t sector_size) : sector_size_(sector_size) {
    if (sector_size == 0) throw std::invalid_argument("Sektorgröße 0 ist ungültig");
}

void BadMap::add(std::uint64_t offset, std::uint64_t length) {
    if (length == 0) return;
    const std::uint64_t end = length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
    // First range that ends at or after `offset` (touching ranges merge too).
    auto first = std::lower_bound(ranges_.begin(), ranges_.end(), offset,
                                  [](const BadRange& r, std::uint64_t at) { return r.end() < at; });
    auto last = first;
    BadRange merged{offset, end - offset};
    while (last != ranges_.end() && last->offset <= end) {
        const std::uint64_t lo = std::min(merged.offset, last->offset);
        const std::uint64_t hi = std::max(merged.end(), last->end());
        merged = {lo, hi - lo};
        ++last;
    }
    first = ranges_.erase(first, last);
    ranges_.insert(first, merged);
}

void BadMap::remove(std::uint64_t offset, std::uint64_t length) {
    if (length == 0) return;
    const std::uint64_t end = length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
    std::vector<BadRange> kept;
    kept.reserve(ranges_.size() + 1);
    for (const BadRange& r : ranges_) {
        if (r.end() <= offset || r.offset >= end) {
            kept.push_back(r);
            continue;
        }
        if (r.offset < offset) kept.push_back({r.offset, offset - r.offset});
        if (r.end() > end) kept.push_back({end, r.end() - end});
    }
    ranges_ = std::move(kept);
}

bool BadMap::contains(std::uint64_t offset) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), offset,
                               [](std::uint64_t at, const BadRange& r) { return at < r.offset; });
    return it != ranges_.begin() && offset < std::prev(it)->end();
}

std::uint64_t BadMap::bytes() const {
    std::uint64_t sum = 0;
    for (const BadRange& r : ranges_) sum += r.length;
    return sum;
}

std::uint64_t BadMap::sectors() const {
    // Ranges may share a sector only when one of them ends off the sector grid.
    std::uint64_t count = 0;
    std::uint64_t counted_up_to = 0;  // sectors [0, counted_up_to) are counted
    for (const BadRange& r : ranges_) {
        const std::uint64_t first = std::max(r.offset / sector_size_, counted_up_to);
        const std::uint64_t past = (r.end() - 1) / sector_size_ + 1;
        if (past > first) count += past - first;
        counted_up_to = std::max(counted_up_to, past);
    }
    return count;
}

std::string BadMap::first_ranges_text(std::size_t count) const {
    std::string text;
    const std::size_t shown = std::min(count, ranges_.size());
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += ", ";
        text += "Byte " + std::to_string(ranges_[i].offset) + " (+" +
                std::to_string(ranges_[i].length) + ")";
    }
    if (ranges_.size() > shown)
        text += " und " + std::to_string(ranges_.size() - shown) + " weitere";
    return text;
}

std::string unreadable_size_text(std::uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " Byte" : " Bytes");
    return std::to_string(bytes / 1000 + (bytes % 1000 != 0 ? 1 : 0)) + " KB";
}

std::string bad_map_summary_line(const BadMap& map) {
    if (map.empty()) return {};
    const std::uint64_t sectors = map.sectors();
    const bool one = sectors == 1;
    return "⚠ " + std::to_string(sectors) + (one ? " Sektor (" : " Sektoren (") +
           unreadable_size_text(map.bytes()) + ") " +
           (one ? "war nicht lesbar und wurde" : "waren nicht lesbar und wurden") +
           " im Ziel mit Nullen gefüllt: " + map.first_ranges_text(BAD_RANGES_IN_SUMMARY);
}

}  // namespace velmora
