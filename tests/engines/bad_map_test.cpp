// BadMap: merging and splitting of unreadable ranges, the sector count and the
// summary line of a clone that met unreadable sectors.
#include "engines/bad_map.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace velmora {
namespace {

using Op = std::pair<char, BadRange>;  // '+' add, '-' remove

// Replays each case's operations on a fresh map and compares the resulting ranges exactly. Two
// touching ranges left unmerged would fail even though they cover the same bytes.
TEST(BadMap, AddAndRemoveKeepRangesSortedMergedAndDisjoint) {
    struct Case {
        const char* what;
        std::vector<Op> ops;
        std::vector<BadRange> want;
    };
    // Ranges are offset and length, not offset and end. In "one bridges three" the last add covers
    // 256 to 2304 and touches 0-512, 1024-1536 and 2048-2560, which gives one range 0-2560. In
    // "remove splits" taking 1024-1536 out of 0-4096 leaves 1536-4096, written as {1536, 2560}.
    const Case cases[] = {
        {"empty add is nothing", {{'+', {100, 0}}}, {}},
        {"out of order", {{'+', {4096, 512}}, {'+', {0, 512}}}, {{0, 512}, {4096, 512}}},
        {"touching merge", {{'+', {0, 512}}, {'+', {512, 512}}}, {{0, 1024}}},
        {"overlap merges", {{'+', {0, 1024}}, {'+', {512, 1024}}}, {{0, 1536}}},
        {"one bridges three",
         {{'+', {0, 512}}, {'+', {1024, 512}}, {'+', {2048, 512}}, {'+', {256, 2048}}},
         {{0, 2560}}},
        {"inside is nothing new", {{'+', {0, 4096}}, {'+', {512, 512}}}, {{0, 4096}}},
        {"remove splits", {{'+', {0, 4096}}, {'-', {1024, 512}}}, {{0, 1024}, {1536, 2560}}},
        {"remove edges", {{'+', {0, 4096}}, {'-', {0, 512}}, {'-', {3584, 512}}}, {{512, 3072}}},
        {"remove across two",
         {{'+', {0, 1024}}, {'+', {2048, 1024}}, {'-', {512, 2048}}},
         {{0, 512}, {2560, 512}}},
        {"remove all", {{'+', {512, 512}}, {'-', {0, 4096}}}, {}},
        {"remove elsewhere", {{'+', {512, 512}}, {'-', {4096, 512}}}, {{512, 512}}},
    };
    for (const Case& c : cases) {
        BadMap map;
        for (const auto& [op, r] : c.ops) {
            if (op == '+')
                map.add(r.offset, r.length);
            else
                map.remove(r.offset, r.length);
        }
        EXPECT_EQ(map.ranges(), c.want) << c.what;
    }
}

TEST(BadMap, CountsBytesAndEverySectorTouchedOnce) {
    BadMap map(4096);
    EXPECT_EQ(map.sectors(), 0u);
    map.add(8192, 8192);  // sectors 2, 3
    map.add(20000, 100);  // inside sector 4
    map.add(20480, 10);   // sector 5
    map.add(24575, 2);    // ends of sectors 5 and 6: 5 is counted once
    // The four ranges do not overlap, so the byte count is their plain sum, 8304, while the sector
    // count goes by whole sectors touched: 2, 3, 4, 5 and 6.
    EXPECT_EQ(map.bytes(), 8192u + 100 + 10 + 2);
    EXPECT_EQ(map.sectors(), 5u);
    EXPECT_TRUE(map.contains(8192));
    // Ranges are half open: 8192 + 8192 ends at 16384, so 16383 is the last bad byte. contains()
    // goes by bytes, not sectors: 16384 lies in sector 4, which is counted, but the bad bytes
    // there start at 20000.
    EXPECT_TRUE(map.contains(16383));
    EXPECT_FALSE(map.contains(16384));
    EXPECT_FALSE(map.contains(0));
}

TEST(BadMap, SummaryLineNamesSectorsKilobytesAndTheFirstRanges) {
    // Below 1 KB the size is in bytes ("1 KB" for 512 bytes would double it).
    for (const auto& [bytes, text] : {std::pair<std::uint64_t, const char*>{1, "1 Byte"},
                                      {999, "999 Bytes"},
                                      {1000, "1 KB"},
                                      {1001, "2 KB"},
                                      {5120, "6 KB"}})
        EXPECT_EQ(unreadable_size_text(bytes), text) << bytes;
    BadMap map;
    // An empty map gives an empty line, not a line about zero sectors.
    EXPECT_EQ(bad_map_summary_line(map), "");
    map.add(1048576, 512);
    EXPECT_EQ(bad_map_summary_line(map),
              "⚠ 1 Sektor (512 Bytes) war nicht lesbar und wurde im Ziel mit Nullen gefüllt: "
              "Byte 1048576 (+512)");
    // With the default sector size each 4096 bytes count as 8 sectors, so the total is 1 + 6 * 8 =
    // 49. The bytes are 512 + 24576 = 25088, rounded up to 26 KB of 1000 bytes.
    for (std::uint64_t i = 1; i <= 6; ++i) map.add(i * 16777216, 4096);  // 8 sectors each
    // Seven ranges are in the map; the first five are named in order of offset and the other two
    // only counted.
    EXPECT_EQ(bad_map_summary_line(map),
              "⚠ 49 Sektoren (26 KB) waren nicht lesbar und wurden im Ziel mit Nullen gefüllt: "
              "Byte 1048576 (+512), Byte 16777216 (+4096), Byte 33554432 (+4096), "
              "Byte 50331648 (+4096), Byte 67108864 (+4096) und 2 weitere");
}

}  // namespace
}  // namespace velmora
