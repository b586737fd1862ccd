// CloneEngine told to copy only some byte ranges (the used clusters): only
// those are read, written, hashed and counted; the bytes between them are
// left alone or discarded; rescue, substitutes and cancel still hold.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/memory_device.h"
#include "engines/clone_engine.h"
#include "engines/engine_files.h"
#include "engines/recorder.h"
#include "engines/verifier.h"

namespace velmora {
namespace {

using test::Bytes;
using test::pattern;
using test::Recorder;

using test::KiB;

bool inside(const std::vector<ByteRange>& ranges, std::uint64_t at) {
    return std::any_of(ranges.begin(), ranges.end(), [at](const ByteRange& r) {
        return r.offset <= at && at < r.offset + r.length;
    });
}

// Unsorted, overlapping, touching, empty and past-the-end ranges, read with
// one thread and with the reader ahead, small chunks so every range spans
// several, one range running through a substitute's border.
TEST(CloneExtents, CopiesExactlyTheRangesAndLeavesTheRestAlone) {
    const std::vector<ByteRange> given = {{40 * KiB, 6 * KiB}, {0, 3 * KiB},  {2 * KiB, 2 * KiB},
                                          {4 * KiB, 1 * KiB},  {10 * KiB, 0}, {14 * KiB, 6 * KiB},
                                          {60 * KiB, 20 * KiB}};
    const std::vector<ByteRange> merged = {
        {0, 5 * KiB}, {14 * KiB, 6 * KiB}, {40 * KiB, 6 * KiB}, {60 * KiB, 4 * KiB}};
    for (const bool uncached : {false, true}) {
        SCOPED_TRACE(uncached ? "read ahead" : "one thread");
        const Bytes src = pattern(64 * KiB, 1);
        const Bytes sub = pattern(8 * KiB, 2);  // stands for [16 KiB, 24 KiB)
        test::MemoryDevice src_dev(src);
        test::MemoryDevice sub_dev(sub);
        test::MemoryDevice dst(Bytes(64 * KiB, 0xEE));
        dst.set_uncached(uncached);
        // Any read of a left-out byte would fail the copy.
        src_dev.fail_reads(5 * KiB, 9 * KiB);
        src_dev.fail_reads(20 * KiB, 20 * KiB);
        CloneEngine engine(src_dev, dst, 64 * KiB, {{16 * KiB, 8 * KiB, &sub_dev}}, 2 * KiB);
        engine.copy_only(given);
        engine.record_hashes = true;
        EXPECT_EQ(engine.extents(), merged);
        EXPECT_EQ(engine.planned(), 21 * KiB);
        Recorder rec;
        ASSERT_TRUE(engine.run(rec.clone_progress(), rec.log()));
        EXPECT_EQ(engine.copied(), 21 * KiB);
        EXPECT_TRUE(engine.bad_map().empty());
        for (std::uint64_t at = 0; at < 64 * KiB; ++at) {
            const std::uint8_t want = !inside(merged, at)               ? 0xEE
                                      : at >= 16 * KiB && at < 24 * KiB ? sub[at - 16 * KiB]
                                                                        : src[at];
            ASSERT_EQ(dst.bytes()[at], want) << "byte " << at;
        }
        ASSERT_FALSE(rec.clone_calls.empty());
        EXPECT_EQ(rec.clone_calls.back().done, 21 * KiB);
        EXPECT_EQ(rec.clone_calls.back().total, 21 * KiB);
        // The hashes cover the ranges and nothing else, chunk by chunk.
        std::uint64_t covered = 0;
        for (const ChunkHash& c : engine.hashes.chunks()) {
            EXPECT_TRUE(inside(merged, c.offset) && inside(merged, c.offset + c.size - 1));
            EXPECT_LE(c.size, 2 * KiB);
            covered += c.size;
        }
        EXPECT_EQ(covered, 21 * KiB);
        EXPECT_EQ(rec.logs.back().rfind("✅ Klon fertig", 0), 0u);
    }
}

// The check reads back exactly what was copied: a changed byte between the
// ranges is none of its business, one inside them fails it.
TEST(CloneExtents, VerificationComparesOnlyTheCopiedRanges) {
    const Bytes src = pattern(32 * KiB, 3);
    test::MemoryDevice src_dev(src);
    test::MemoryDevice dst(Bytes(32 * KiB, 0));
    dst.set_uncached(true);
    CloneEngine engine(src_dev, dst, 32 * KiB, {}, 4 * KiB);
    engine.copy_only({{4 * KiB, 4 * KiB}, {20 * KiB, 8 * KiB}});
    engine.record_hashes = true;
    ASSERT_TRUE(engine.run({}, {}));
    std::atomic<bool> cancel{false};
    dst.bytes()[10 * KiB] ^= 0xFF;  // between the ranges
    const int reads_before = dst.reads;
    VerifyResult ok = Verifier(dst, engine.hashes).run(cancel, {});
    EXPECT_EQ(ok.state, VerifyResult::State::passed);
    EXPECT_EQ(ok.bytes_checked, 12 * KiB);
    EXPECT_EQ(dst.reads - reads_before, 3);  // one per chunk, none between
    dst.bytes()[21 * KiB] ^= 0xFF;
    VerifyResult bad = Verifier(dst, engine.hashes).run(cancel, {});
    EXPECT_EQ(bad.state, VerifyResult::State::failed);
    EXPECT_EQ(bad.first_bad_offset, 20 * KiB);
}

// A bad sector in a copied range is reported as ever; one in a left-out
// range is never touched, so it costs no retry and shows in no map.
TEST(CloneExtents, RescueSeesOnlyTheCopiedRanges) {
    const Bytes src = pattern(64 * KiB, 4);
    test::MemoryDevice src_dev(src);
    test::MemoryDevice dst(Bytes(64 * KiB, 0xEE));
    src_dev.fail_reads(9 * KiB, 512);   // used
    src_dev.fail_reads(30 * KiB, 512);  // free
    CloneEngine engine(src_dev, dst, 64 * KiB, {}, 4 * KiB);
    engine.copy_only({{8 * KiB, 8 * KiB}, {40 * KiB, 8 * KiB}});
    ASSERT_TRUE(engine.run({}, {}));
    ASSERT_EQ(engine.bad_map().ranges().size(), 1u);
    EXPECT_EQ(engine.bad_map().ranges()[0].offset, 9 * KiB);
    EXPECT_EQ(engine.bad_map().ranges()[0].length, 512u);
    EXPECT_EQ(dst.bytes()[9 * KiB], 0);
    EXPECT_EQ(dst.bytes()[30 * KiB], 0xEE);
    EXPECT_EQ(engine.copied(), 16 * KiB);
}

// After a complete copy the gaps (also in front of the first range and behind
// the last) are discarded where the target can; otherwise one line says so.
// A cancelled copy discards nothing.
TEST(CloneExtents, LeftOutBytesAreDiscardedOnlyAfterACompleteCopy) {
    const Bytes src = pattern(32 * KiB, 5);
    const std::vector<ByteRange> ranges = {{4 * KiB, 4 * KiB}, {16 * KiB, 4 * KiB}};
    {
        test::MemoryDevice src_dev(src);
        test::MemoryDevice dst(Bytes(32 * KiB, 0xEE));
        dst.discard_supported = true;
        CloneEngine engine(src_dev, dst, 32 * KiB, {}, 4 * KiB);
        engine.copy_only(ranges);
        Recorder rec;
        ASSERT_TRUE(engine.run({}, rec.log()));
        using D = std::pair<std::uint64_t, std::uint64_t>;
        EXPECT_EQ(dst.discards,
                  (std::vector<D>{{0, 4 * KiB}, {8 * KiB, 8 * KiB}, {20 * KiB, 12 * KiB}}));
        EXPECT_EQ(dst.bytes()[4 * KiB], src[4 * KiB]);
        EXPECT_TRUE(std::any_of(rec.logs.begin(), rec.logs.end(), [](const std::string& l) {
            return l.rfind("🧹 Freier Platz auf dem Ziel verworfen", 0) == 0;
        }));
    }
    {
        test::MemoryDevice src_dev(src);
        test::MemoryDevice dst(Bytes(32 * KiB, 0xEE));
        CloneEngine engine(src_dev, dst, 32 * KiB, {}, 4 * KiB);
        engine.copy_only(ranges);
        Recorder rec;
        ASSERT_TRUE(engine.run({}, rec.log()));
        EXPECT_EQ(dst.bytes()[0], 0xEE);
        EXPECT_TRUE(std::any_of(rec.logs.begin(), rec.logs.end(), [](const std::string& l) {
            return l.find("kein Verwerfen") != std::string::npos;
        }));
    }
    {
        test::MemoryDevice src_dev(src);
        test::MemoryDevice dst(Bytes(32 * KiB, 0xEE));
        dst.discard_supported = true;
        CloneEngine engine(src_dev, dst, 32 * KiB, {}, 4 * KiB);
        engine.copy_only(ranges);
        Recorder rec;
        rec.after_progress = [&] { engine.cancel = true; };
        EXPECT_FALSE(engine.run(rec.clone_progress(), rec.log()));
        EXPECT_EQ(engine.copied(), 4 * KiB);
        EXPECT_TRUE(dst.discards.empty());
    }
}

}  // namespace
}  // namespace velmora
