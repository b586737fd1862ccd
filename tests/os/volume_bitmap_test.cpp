// The loop that puts a volume bitmap together from partial answers (a buffer
// too small, a start rounded down, a volume that changes under it), and the
// sector alignment and batching of discard ranges.
#include <gtest/gtest.h>

#include <algorithm>

#include "os/trim_ranges.h"
#include "os/volume_bitmap.h"

namespace velmora {
namespace {

using Status = BitmapPiece::Status;

// A volume of `clusters` whose cluster n is in use when n % 3 == 0, answering
// from the asked start rounded down to `round`, at most `max_bytes` per answer.
struct FakeVolume {
    std::uint64_t clusters = 0;
    std::uint64_t round = 8;
    std::size_t max_bytes = 1 << 20;
    std::vector<std::uint64_t> asked;

    BitmapPiece operator()(std::uint64_t start) {
        asked.push_back(start);
        BitmapPiece p;
        p.starting_lcn = start / round * round;
        p.bitmap_size = clusters - p.starting_lcn;
        const std::uint64_t need = (p.bitmap_size + 7) / 8;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(need, max_bytes));
        p.bytes.assign(n, 0);
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(n * 8, p.bitmap_size); ++i)
            if ((p.starting_lcn + i) % 3 == 0)
                p.bytes[static_cast<std::size_t>(i / 8)] |=
                    static_cast<unsigned char>(1u << (i % 8));
        p.status = n < need ? Status::more_data : Status::complete;
        return p;
    }
};

TEST(CollectVolumeBitmap, PiecesOfAnySizeGiveTheSameWholeBitmap) {
    const struct {
        std::uint64_t clusters, round;
        std::size_t max_bytes;
        std::size_t calls;
    } cases[] = {
        {1000, 8, 1 << 20, 1},  // one answer
        {1000, 8, 16, 8},       // 125 bytes in pieces of 16
        {1003, 8, 7, 18},       // a last byte only partly clusters
        {4096, 512, 100, 8},    // starts rounded down to 512: pieces overlap
    };
    for (const auto& c : cases) {
        FakeVolume v{c.clusters, c.round, c.max_bytes, {}};
        const std::optional<VolumeBitmap> bm =
            collect_volume_bitmap([&](std::uint64_t s) { return v(s); });
        ASSERT_TRUE(bm) << c.clusters << "/" << c.max_bytes;
        EXPECT_EQ(bm->clusters, c.clusters);
        EXPECT_EQ(v.asked.size(), c.calls) << c.clusters << "/" << c.max_bytes;
        std::uint64_t wrong = 0;
        for (std::uint64_t n = 0; n < c.clusters; ++n) wrong += bm->in_use(n) != (n % 3 == 0);
        EXPECT_EQ(wrong, 0u) << c.clusters << "/" << c.max_bytes;
        for (std::uint64_t s : v.asked) EXPECT_EQ(s % 8, 0u);
        // Bits past the last cluster stay clear.
        if (c.clusters % 8) {
            EXPECT_EQ(bm->bits.back() >> (c.clusters % 8), 0);
        }
    }
}

TEST(CollectVolumeBitmap, AnswersThatCannotBeTrustedGiveNothing) {
    const struct {
        const char* what;
        std::function<BitmapPiece(std::uint64_t, FakeVolume&)> answer;
    } cases[] = {
        {"failed", [](std::uint64_t, FakeVolume&) { return BitmapPiece{}; }},
        {"volume grows between pieces",
         [](std::uint64_t s, FakeVolume& v) {
             BitmapPiece p = v(s);
             v.clusters += 64;
             return p;
         }},
        {"starts past the question",
         [](std::uint64_t s, FakeVolume& v) {
             BitmapPiece p = v(s);
             p.starting_lcn += 8;
             p.bitmap_size -= 8;
             return p;
         }},
        {"more data without any bytes",
         [](std::uint64_t s, FakeVolume& v) {
             BitmapPiece p = v(s);
             p.bytes.clear();
             return p;
         }},
        {"complete but short",
         [](std::uint64_t s, FakeVolume& v) {
             BitmapPiece p = v(s);
             p.status = Status::complete;
             return p;
         }},
    };
    for (const auto& c : cases) {
        FakeVolume v{1000, 8, 16, {}};
        int calls = 0;
        const auto bm = collect_volume_bitmap([&](std::uint64_t s) {
            EXPECT_LT(++calls, 100) << c.what;
            return calls < 100 ? c.answer(s, v) : BitmapPiece{};
        });
        EXPECT_FALSE(bm) << c.what;
    }
}

TEST(TrimRanges, CutInwardToWholeSectorsAndBatched) {
    const std::vector<ByteRange> in = {{0, 4096}, {100, 500}, {100, 1000}, {4095, 8194}, {8192, 0}};
    EXPECT_EQ(whole_sectors_inside(in, 512),
              (std::vector<ByteRange>{{0, 4096}, {512, 512}, {4096, 8192}}));
    EXPECT_EQ(whole_sectors_inside(in, 4096), (std::vector<ByteRange>{{0, 4096}, {4096, 8192}}));

    std::vector<ByteRange> many;
    for (std::uint64_t i = 0; i < 10; ++i) many.push_back({i * 4096, 512});
    const auto batches = in_batches(many, 4);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[2].size(), 2u);
    EXPECT_EQ(batches[1].front(), (ByteRange{4 * 4096, 512}));
    EXPECT_TRUE(in_batches({}, 4).empty());
}

}  // namespace
}  // namespace velmora
