// The read window under the file system libraries: small neighbouring reads
// cost one device read, every byte is the device's, nothing outside the
// partition is read, and an unreadable sector beside the asked bytes does
// not fail the read.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/memory_device.h"
#include "filesystems/read_window.h"

namespace velmora {
namespace {

constexpr std::size_t KiB = 1024;

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

// A partition at 64 KiB of a 1 MiB device, 512 KiB long, in 128 KiB windows.
struct Fixture {
    test::MemoryDevice dev{counting_bytes(1024 * KiB)};
    ReadWindow window{dev, 64 * KiB, 512 * KiB, 128 * KiB};

    std::vector<std::uint8_t> read(std::uint64_t at, std::size_t size) {
        std::vector<std::uint8_t> out(size);
        window.read(at, out.data(), size);
        return out;
    }
    std::vector<std::uint8_t> truth(std::uint64_t at, std::size_t size) {
        const auto from = dev.bytes().begin() + static_cast<std::ptrdiff_t>(64 * KiB + at);
        return {from, from + static_cast<std::ptrdiff_t>(size)};
    }
};

TEST(ReadWindow, NeighbouringBlocksCostOneDeviceRead) {
    Fixture f;
    for (std::uint64_t at = 8 * KiB; at < 72 * KiB; at += 4 * KiB)
        ASSERT_EQ(f.read(at, 4 * KiB), f.truth(at, 4 * KiB)) << at;
    EXPECT_EQ(f.dev.reads, 1);
}

TEST(ReadWindow, EdgesReadTheRightBytesAndStayInsideThePartition) {
    Fixture f;
    // Nothing before or behind the partition may be read.
    f.dev.fail_reads(0, 64 * KiB);
    f.dev.fail_reads(576 * KiB, 448 * KiB);
    struct Case {
        std::uint64_t at;
        std::size_t size;
    };
    for (const Case& c : {Case{0, 1 * KiB}, Case{126 * KiB, 4 * KiB},  // across a window's end
                          Case{508 * KiB, 4 * KiB},                    // the partition's last block
                          Case{511 * KiB + 100, 924}, Case{100 * KiB, 200 * KiB}})
        EXPECT_EQ(f.read(c.at, c.size), f.truth(c.at, c.size)) << c.at << "+" << c.size;
    std::vector<std::uint8_t> past(4 * KiB);
    EXPECT_THROW(f.window.read(510 * KiB, past.data(), past.size()), std::out_of_range);
}

TEST(ReadWindow, AnUnreadableSectorBesideTheAskedBytesIsNoFailure) {
    Fixture f;
    f.dev.fail_reads(64 * KiB + 100 * KiB, 512);
    EXPECT_EQ(f.read(8 * KiB, 4 * KiB), f.truth(8 * KiB, 4 * KiB));
    std::vector<std::uint8_t> bad(4 * KiB);
    EXPECT_ANY_THROW(f.window.read(98 * KiB, bad.data(), bad.size()));
}

}  // namespace
}  // namespace velmora
