// Serves metadata reads of a partition from a held window of it.
#include "filesystems/read_window.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "filesystems/used_map.h"

namespace velmora {

ReadWindow::ReadWindow(Device& dev, std::uint64_t offset, std::uint64_t length, std::size_t window)
    : dev_(dev), offset_(offset), length_(length), window_(std::max<std::size_t>(window, 1)) {}

void ReadWindow::read(std::uint64_t at, void* buf, std::size_t size) {
    if (at > length_ || size > length_ - at)
        throw std::out_of_range("Lesen hinter dem Ende der Partition");
    if (at >= held_at_ && at - held_at_ + size <= held_.size()) {
        std::memcpy(buf, held_.data() + (at - held_at_), size);
        return;
    }
    if (size >= window_) {
        read_exact(dev_, offset_ + at, buf, size);
        return;
    }
    // The window around `at`, or from `at` on where the request crosses its end.
    std::uint64_t start = at / window_ * window_;
    if (at + size > start + window_) start = at;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(window_, length_ - start));
    std::vector<unsigned char> data(n);
    try {
        read_exact(dev_, offset_ + start, data.data(), n);
    } catch (const std::exception&) {
        // An unreadable sector beside the asked bytes must not cost the map.
        read_exact(dev_, offset_ + at, buf, size);
        return;
    }
    held_ = std::move(data);
    held_at_ = start;
    std::memcpy(buf, held_.data() + (at - held_at_), size);
}

}  // namespace velmora
