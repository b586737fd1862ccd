// Small reads of one partition's metadata served from one larger read: a file
// system library asks for each bitmap block by itself (libext2fs: one per
// block group), and on an unbuffered device each of those is a round trip
// to the medium.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/device.h"

namespace velmora {

class ReadWindow {
  public:
    // The partition [offset, offset + length) of `dev`; reads of less than
    // `window` bytes fetch the aligned window around them.
    ReadWindow(Device& dev, std::uint64_t offset, std::uint64_t length,
               std::size_t window = std::size_t{128} << 10);

    // Exactly `size` bytes at `at` (counted from the partition's start),
    // never reading past the partition. Throws as read_exact does; asking
    // past the partition's end is a std::out_of_range.
    void read(std::uint64_t at, void* buf, std::size_t size);

  private:
    Device& dev_;
    std::uint64_t offset_;
    std::uint64_t length_;
    std::size_t window_;
    std::uint64_t held_at_ = 0;  // partition offset of held_[0]
    std::vector<unsigned char> held_;
};

}  // namespace velmora
