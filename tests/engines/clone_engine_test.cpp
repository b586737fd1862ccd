// CloneEngine: the chunk rule, substitute ranges, early ends, cancel, progress
// and the flush of the target before the completion line.
#include "engines/clone_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/memory_device.h"
#include "engines/engine_files.h"
#include "engines/recorder.h"
#include "os/block_device.h"
#include "os/os_error.h"

namespace velmora {
namespace {

using test::Bytes;
using test::pattern;
using test::Recorder;
using test::TempDir;

using test::CLONE_CANCEL_LINE;
using test::KiB;
using test::MiB;

// The completion line for the copies of a few KiB below, whose size rounds to 0.00 GB.
const std::string DONE_0 = "✅ Klon fertig (0.00 GB kopiert).";

// The bytes from `from` up to but not including `to`. Both must lie within `b` and be in order,
// since nothing is checked here.
Bytes slice(const Bytes& b, std::uint64_t from, std::uint64_t to) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Source, substitute and a target longer than the copy, each with its own
// pattern, as open devices.
struct CloneDevices {
    // These must stay declared before the devices: members are initialised in declaration order,
    // and the devices are built from them. dst_old is kept as the reference for target bytes the
    // copy must not touch.
    Bytes src, sub, dst_old;
    test::MemoryDevice src_dev, sub_dev, dst_dev;

    // The three patterns use different seeds, so that a byte taken from the wrong device, or a
    // target byte left unwritten, shows up in the comparison.
    CloneDevices(std::uint64_t src_size, std::uint64_t sub_size, std::uint64_t dst_size)
        : src(pattern(src_size, 1)),
          sub(pattern(sub_size, 2)),
          dst_old(pattern(dst_size, 3)),
          src_dev(src, 512, "Quelle"),
          sub_dev(sub, 512, "Schattenkopie"),
          dst_dev(dst_old, 512, "Ziel") {}
    Bytes dst() { return dst_dev.bytes(); }
    // The engine uses the devices it is given and leaves them open.
    void expect_none_closed() const {
        EXPECT_FALSE(src_dev.closed() || sub_dev.closed() || dst_dev.closed());
    }
};

TEST(CloneEngine, WorkedExampleChunksComeFromTheRightFileAtTheRightOffsets) {
    CloneDevices f(40 * MiB, 20 * MiB, 41 * MiB);
    // Source bytes from 1 MiB up to 21 MiB are to come from the substitute. No block size is
    // given, so the default applies.
    CloneEngine engine(f.src_dev, f.dst_dev, 40 * MiB, {{1 * MiB, 20 * MiB, &f.sub_dev}});
    Recorder rec;
    EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log()));

    // The first chunk stops at 1 MiB, where the range starts. Within the range 8, 8 and 4 MiB
    // follow up to its end at 21 MiB, and then the source goes on with 8, 8 and the last 3 MiB.
    EXPECT_EQ(rec.clone_dones(), (std::vector<std::uint64_t>{1 * MiB, 9 * MiB, 17 * MiB, 21 * MiB,
                                                             29 * MiB, 37 * MiB, 40 * MiB}));
    for (const auto& c : rec.clone_calls) EXPECT_EQ(c.total, 40 * MiB);
    // The substitute is read from its own offset 0, not from the range's place in the source:
    // target byte 1 MiB is byte 0 of `sub`. The last MiB of the target lies beyond the total and
    // keeps its old content.
    EXPECT_EQ(f.dst(), concat({slice(f.src, 0, 1 * MiB), f.sub, slice(f.src, 21 * MiB, 40 * MiB),
                               slice(f.dst_old, 40 * MiB, 41 * MiB)}));
    EXPECT_EQ(rec.logs, std::vector<std::string>{"✅ Klon fertig (0.04 GB kopiert)."});
    EXPECT_TRUE(rec.all_on_caller);
    EXPECT_EQ(f.dst_dev.flushes, 1);
    f.expect_none_closed();
}

// The chunk rule on its own: where each chunk comes from and how long it may be.
TEST(CloneEngine, ChunkRule) {
    struct Case {
        const char* what;
        std::vector<ReplaceRange> ranges;
        std::uint64_t total, block, off;
        int range;  // index into the given ranges, -1 for the source
        std::uint64_t want;
    };
    // Planning reads nothing, so empty devices will do; they only serve to tell the ranges apart
    // by address.
    test::MemoryDevice A({}), B({}), Z({}), src({}), dst({});
    // Given in descending order on purpose. Index 1 in the cases below is thus the range 100-300
    // and index 0 the range 600-700.
    const std::vector<ReplaceRange> two_desc{{600, 100, &B}, {100, 200, &A}};
    // The chunk is cut to the nearest of the block size, the total, the end of the range it lies
    // in, or the next range's start. At 150 the range 100-300 leaves 150 bytes; at 300 the next
    // start is 300 away, so the block of 256 decides; at 556 it is only 44 away. A zero-length
    // range at 300 stops a chunk from 100 after 200 bytes, but no longer affects one that starts
    // at 300. Of two ranges with the same start, the one given first wins: 50 - 10 = 40.
    const Case cases[] = {
        {"no ranges, whole block", {}, 1000, 256, 0, -1, 256},
        {"no ranges, short last chunk", {}, 1000, 256, 768, -1, 232},
        {"stopped by the next range's start", two_desc, 1000, 256, 0, -1, 100},
        {"inside a range, stopped by its end", two_desc, 1000, 256, 150, 1, 150},
        {"between ranges, stopped by the later one", two_desc, 1000, 256, 300, -1, 256},
        {"between ranges, next start closer", two_desc, 1000, 256, 556, -1, 44},
        {"second range in ascending order", two_desc, 1000, 256, 600, 0, 100},
        {"range reaching beyond total", {{900, 500, &A}}, 1000, 256, 900, 0, 100},
        {"zero-length range still ends the chunk", {{300, 0, &Z}}, 1000, 256, 100, -1, 200},
        {"zero-length range contains nothing", {{300, 0, &Z}}, 1000, 256, 300, -1, 256},
        {"first of two ranges with equal start", {{0, 50, &A}, {0, 90, &B}}, 1000, 256, 10, 0, 40},
    };
    for (const Case& c : cases) {
        CloneEngine engine(src, dst, c.total, c.ranges, c.block);
        const ChunkPlan plan = engine.plan_chunk(c.off);
        EXPECT_EQ(plan.want, c.want) << c.what;
        if (c.range < 0) {
            EXPECT_EQ(plan.range, nullptr) << c.what;
        } else {
            // Has to be an ASSERT, as the next check dereferences the pointer.
            ASSERT_NE(plan.range, nullptr) << c.what;
            // Compared by device, not by position, because the engine keeps its ranges sorted
            // while the index counts in the order given.
            EXPECT_EQ(plan.range->device, c.ranges[static_cast<std::size_t>(c.range)].device)
                << c.what;
        }
    }
}

TEST(CloneEngine, RangesGivenInDescendingOrderAreCopiedInAscendingOrder) {
    const Bytes src = pattern(10 * KiB, 1), a = pattern(2 * KiB, 4), b = pattern(3 * KiB, 5);
    test::MemoryDevice sd(src), ad(a), bd(b), dd(pattern(10 * KiB, 3));
    CloneEngine engine(sd, dd, 10 * KiB, {{6 * KiB, 3 * KiB, &bd}, {1 * KiB, 2 * KiB, &ad}},
                       4 * KiB);
    // The constructor has already sorted the ranges: the one at 1 KiB, given second, now comes
    // first.
    EXPECT_EQ(engine.replace_ranges.front().device, &ad);
    Recorder rec;
    EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log()));
    // With blocks of 4 KiB every chunk but the last is cut by a range's start or end: 1 KiB of
    // source, 2 KiB of `a`, 3 KiB of source, 3 KiB of `b`, and then the 1 KiB left before the
    // total.
    EXPECT_EQ(rec.clone_dones(),
              (std::vector<std::uint64_t>{1 * KiB, 3 * KiB, 6 * KiB, 9 * KiB, 10 * KiB}));
    EXPECT_EQ(dd.bytes(), concat({slice(src, 0, 1 * KiB), a, slice(src, 3 * KiB, 6 * KiB), b,
                                  slice(src, 9 * KiB, 10 * KiB)}));
}

TEST(CloneEngine, ZeroLengthRangeSplitsTheChunkButIsNeverRead) {
    CloneDevices f(10 * KiB, 4 * KiB, 10 * KiB);
    CloneEngine engine(f.src_dev, f.dst_dev, 10 * KiB, {{5 * KiB, 0, &f.sub_dev}}, 4 * KiB);
    Recorder rec;
    EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log()));
    // The second chunk stops at 5 KiB, where the empty range starts, and the next one is a full
    // block from there. Chunks are not realigned to multiples of the block.
    EXPECT_EQ(rec.clone_dones(), (std::vector<std::uint64_t>{4 * KiB, 5 * KiB, 9 * KiB, 10 * KiB}));
    EXPECT_EQ(f.dst(), f.src);
    EXPECT_EQ(f.sub_dev.reads, 0);
}

// The copy may end early or short; what lies beyond `total` is never touched.
// A short copy is flushed but not announced as finished: the caller reports it.
TEST(CloneEngine, EndsOfTheCopy) {
    struct Case {
        const char* what;
        std::uint64_t src_size, sub_size, total;
        std::vector<ReplaceRange> ranges;  // a null device stands for the substitute
        std::vector<std::uint64_t> dones;
        bool complete;
    };
    // The substitute of 3 KiB runs out inside its range of 6 KiB: after 2 KiB of source the next
    // chunk asks for 4 KiB and gets 3, so the copy ends at 5 KiB and does not go on with the
    // source. The short source ends the same way, with 1 KiB of its second chunk.
    const Case cases[] = {
        {"total not a multiple of block",
         12 * KiB,
         0,
         10 * KiB + 5,
         {},
         {4 * KiB, 8 * KiB, 10 * KiB + 5},
         true},
        {"range reaching beyond total",
         12 * KiB,
         8 * KiB,
         10 * KiB,
         {{6 * KiB, 6 * KiB, nullptr}},
         {4 * KiB, 6 * KiB, 10 * KiB},
         true},
        {"substitute shorter than its range",
         12 * KiB,
         3 * KiB,
         10 * KiB,
         {{2 * KiB, 6 * KiB, nullptr}},
         {2 * KiB, 5 * KiB},
         false},
        {"source shorter than total", 5 * KiB, 0, 10 * KiB, {}, {4 * KiB, 5 * KiB}, false},
    };
    for (const Case& c : cases) {
        CloneDevices f(c.src_size, c.sub_size, 12 * KiB);
        std::vector<ReplaceRange> ranges = c.ranges;
        // The substitute is built anew for every case, so its address can only be filled in here,
        // on a copy of the case's ranges.
        for (ReplaceRange& r : ranges) r.device = &f.sub_dev;
        CloneEngine engine(f.src_dev, f.dst_dev, c.total, ranges, 4 * KiB);
        Recorder rec;
        // A short copy returns true as well: false means cancelled. The caller tells a short copy
        // by comparing copied() with the total.
        EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log())) << c.what;
        EXPECT_EQ(rec.clone_dones(), c.dones) << c.what;
        EXPECT_EQ(engine.copied(), c.dones.back()) << c.what;
        EXPECT_EQ(rec.logs,
                  c.complete ? std::vector<std::string>{DONE_0} : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(f.dst_dev.flushes, 1) << c.what;

        // Expected target: the chunks copied, then the old content.
        Bytes expected = f.dst_old;
        // Rebuilds the target byte by byte. Inside a range the substitute is indexed from the
        // range's start, so with a range at 6 KiB the target byte 7 KiB is byte 1 KiB of `sub`.
        for (std::uint64_t at = 0; at < c.dones.back(); ++at) {
            const ReplaceRange* r = engine._range_at(at);
            expected[at] = r ? f.sub[at - r->start] : f.src[at];
        }
        EXPECT_EQ(f.dst(), expected) << c.what;
    }
}

TEST(CloneEngine, TotalZeroWritesNothingAndCompletes) {
    CloneDevices f(4 * KiB, 0, 4 * KiB);
    CloneEngine engine(f.src_dev, f.dst_dev, 0);
    engine.cancel = true;  // only looked at before a chunk, and there is none
    Recorder rec;
    // Returns true although the flag is set: with no chunk to copy the run counts as complete and
    // logs its completion line.
    EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log()));
    EXPECT_TRUE(rec.clone_calls.empty());
    EXPECT_EQ(rec.logs, std::vector<std::string>{DONE_0});
    EXPECT_EQ(f.dst(), f.dst_old);
}

TEST(CloneEngine, CancelBeforeRunWritesNothing) {
    CloneDevices f(8 * KiB, 0, 8 * KiB);
    CloneEngine engine(f.src_dev, f.dst_dev, 8 * KiB, {}, 4 * KiB);
    engine.cancel = true;
    Recorder rec;
    EXPECT_FALSE(engine.run(rec.clone_progress(), rec.log()));
    EXPECT_TRUE(rec.clone_calls.empty());
    EXPECT_EQ(rec.logs, std::vector<std::string>{CLONE_CANCEL_LINE});
    EXPECT_EQ(f.dst(), f.dst_old);
    f.expect_none_closed();
}

TEST(CloneEngine, CancelStopsBeforeTheNextChunkAndKeepsTheChunksWritten) {
    CloneDevices f(32 * KiB, 32 * KiB, 32 * KiB);
    CloneEngine engine(f.src_dev, f.dst_dev, 32 * KiB, {{8 * KiB, 16 * KiB, &f.sub_dev}}, 4 * KiB);
    Recorder rec;
    rec.after_progress = [&] {
        // Set from inside the third chunk's callback, so the engine meets the flag when it checks
        // before the fourth chunk.
        if (rec.clone_calls.size() == 3) engine.cancel = true;
    };
    EXPECT_FALSE(engine.run(rec.clone_progress(), rec.log()));
    EXPECT_EQ(rec.clone_dones(), (std::vector<std::uint64_t>{4 * KiB, 8 * KiB, 12 * KiB}));
    EXPECT_EQ(rec.logs, std::vector<std::string>{CLONE_CANCEL_LINE});
    // The first two chunks come from the source and the third from the start of the substitute;
    // from 12 KiB on the target keeps its old content.
    EXPECT_EQ(f.dst(), concat({slice(f.src, 0, 8 * KiB), slice(f.sub, 0, 4 * KiB),
                               slice(f.dst_old, 12 * KiB, 32 * KiB)}));
}

TEST(CloneEngine, CancelFromAnotherThreadLetsAtMostOneMoreChunkThrough) {
    CloneDevices f(1 * MiB, 0, 1 * MiB);
    CloneEngine engine(f.src_dev, f.dst_dev, 1 * MiB, {}, 4 * KiB);
    std::atomic<std::size_t> calls{0};
    // A plain variable will do: the other thread writes it and this one reads it only after
    // join().
    std::size_t seen_after_set = 0;
    // The cancel button's thread: it sets the flag while the copy runs on.
    std::thread canceller([&] {
        while (calls.load() < 2) std::this_thread::yield();
        // The flag must be set before the count is taken. A chunk already past its check may still
        // finish afterwards, which is the one extra call allowed; counting first would let further
        // chunks slip in between.
        engine.cancel = true;
        seen_after_set = calls.load();
    });
    Recorder rec;
    const bool result = engine.run(
        [&](std::uint64_t, std::uint64_t, double) {
            ++calls;
            // At 1 ms or more each, the 256 chunks last at least a quarter of a second, which
            // gives the other thread time to cancel before the copy ends.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // 256 chunks take a while
        },
        rec.log());
    canceller.join();
    EXPECT_FALSE(result);
    EXPECT_LE(calls.load(), seen_after_set + 1);
    EXPECT_EQ(rec.logs, std::vector<std::string>{CLONE_CANCEL_LINE});
    // Each call stands for one full chunk of 4 KiB, so the number of calls tells how far the
    // target was written.
    const std::uint64_t written = calls.load() * 4 * KiB;
    EXPECT_EQ(f.dst(), concat({slice(f.src, 0, written), slice(f.dst_old, written, 1 * MiB)}));
}

TEST(CloneEngine, ProgressGrowsStrictlyAndReportsTheAverageSpeedSinceTheStart) {
    CloneDevices f(16 * KiB, 0, 16 * KiB);
    CloneEngine engine(f.src_dev, f.dst_dev, 16 * KiB, {}, 4 * KiB);
    Recorder rec;
    std::vector<double> since_start;
    const auto before = std::chrono::steady_clock::now();
    constexpr double pause = 0.05;
    rec.after_progress = [&] {
        // Taken before the pause below, so the pause counts from the second entry on. Each entry
        // is also taken after the engine worked out its speed, which makes it an upper bound for
        // the engine's elapsed time.
        since_start.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
        if (rec.clone_calls.size() == 1)
            std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    };
    EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log()));
    ASSERT_EQ(rec.clone_calls.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const test::CloneCall& c = rec.clone_calls[i];
        EXPECT_EQ(c.done, (i + 1) * 4 * KiB);
        EXPECT_EQ(c.total, 16 * KiB);
        // The engine's clock started after `before`, so its elapsed time is
        // shorter; it counts at least 1 ms.
        EXPECT_GE(c.speed, static_cast<double>(c.done) / std::max(since_start[i], 0.001) * 0.999)
            << i;
        // After the pause the average must include it; the last chunk alone
        // took far less.
        if (i > 0) {
            // At the second call 8192 bytes over at least 0.05 s give at most 163840 bytes per
            // second.
            EXPECT_LE(c.speed, static_cast<double>(c.done) / pause) << i;
        }
    }
}

// A failing write or flush of the target is raised; the target keeps the
// chunks written before it, and no completion line is logged. (A failing
// source read is rescued instead: clone_rescue_test.)
TEST(CloneEngine, DeviceFailuresAreRaisedWithoutACompletionLine) {
    struct Case {
        const char* what;
        int fail;  // 1 target write, 2 target flush
        std::vector<std::uint64_t> dones;
        std::uint64_t kept;  // bytes of the target that hold the copy
    };
    // In the first case the chunks at 0 and 4 KiB are written and reported before the third one
    // fails. In the second case every chunk is written and reported, and the error still has to
    // come through, because data that was not flushed does not count as a finished copy.
    const Case cases[] = {
        {"target write fails", 1, {4 * KiB, 8 * KiB}, 8 * KiB},
        {"flush fails", 2, {4 * KiB, 8 * KiB, 12 * KiB, 16 * KiB}, 16 * KiB},
    };
    for (const Case& c : cases) {
        CloneDevices f(16 * KiB, 4 * KiB, 16 * KiB);
        // A target of its own, with the same old content as the fixture's, so that failures can be
        // set on it for each case.
        test::MemoryDevice dst(f.dst_old, 512, "Ziel");
        dst.fail_flush = c.fail == 2;
        // 8 KiB is where the third chunk starts, the one that comes from the substitute.
        if (c.fail == 1) dst.fail_writes(8 * KiB, 1);
        CloneEngine engine(f.src_dev, dst, 16 * KiB, {{8 * KiB, 4 * KiB, &f.sub_dev}}, 4 * KiB);
        Recorder rec;
        EXPECT_THROW(engine.run(rec.clone_progress(), rec.log()), OsError) << c.what;
        EXPECT_EQ(rec.clone_dones(), c.dones) << c.what;
        EXPECT_TRUE(rec.logs.empty()) << c.what;
        Bytes expected = f.dst_old;
        // Only the bytes below `kept` are replaced. With 8 KiB kept they are source bytes alone;
        // the substitute's part, 8 to 12 KiB, counts only in the flush case.
        for (std::uint64_t at = 0; at < c.kept; ++at)
            expected[at] = (at >= 8 * KiB && at < 12 * KiB) ? f.sub[at - 8 * KiB] : f.src[at];
        EXPECT_EQ(dst.bytes(), expected) << c.what;
    }
}

TEST(CloneEngine, ProgressCallbackThatThrowsIsRaisedAfterTheReaderStopped) {
    CloneDevices f(16 * KiB, 16 * KiB, 16 * KiB);
    CloneEngine engine(f.src_dev, f.dst_dev, 16 * KiB, {{0, 8 * KiB, &f.sub_dev}}, 4 * KiB);
    Recorder rec;
    rec.after_progress = [] { throw std::runtime_error("Anzeige weg"); };
    // The callback's own exception type has to reach the caller, not an OsError or a false result.
    EXPECT_THROW(engine.run(rec.clone_progress(), rec.log()), std::runtime_error);
    // The exception leaves run() before the flush at the end of a copy.
    EXPECT_EQ(f.dst_dev.flushes, 0);
}

TEST(CloneEngine, RejectsABlockOfZeroBytes) {
    test::MemoryDevice a({}), b({});
    // Refused on construction, before any run: chunks of zero bytes would not move the copy
    // forward.
    EXPECT_THROW(CloneEngine(a, b, 10, {}, 0), std::invalid_argument);
}

// The engine runs as well on real files opened by path, cached or not.
TEST(CloneEngine, CopiesBetweenFileDevices) {
    TempDir dir;
    const Bytes src = pattern(64 * KiB, 1), sub = pattern(16 * KiB, 2);
    // The names contain umlauts and spaces, so opening by path is tried with more than plain
    // ASCII.
    const std::string sp = dir.write("Quelle ä.bin", src), bp = dir.write("Schatten ö.bin", sub),
                      dp = dir.write("Ziel ü.bin", pattern(64 * KiB, 3));
    for (bool uncached : {false, true}) {
        DevicePtr s, b, d;
        try {
            s = BlockDevice::open(sp, DeviceOptions{false, uncached});
            b = BlockDevice::open(bp, DeviceOptions{false, uncached});
            d = BlockDevice::open(dp, DeviceOptions{true, uncached});
        } catch (const OsError&) {
            // Only the uncached round may be skipped, and the cached one has passed by then. A
            // failed open in the cached round is a real error and is thrown on.
            if (uncached) GTEST_SKIP() << "no uncached I/O on this file system";
            throw;
        }
        // The sizes, the range's start and the block are multiples of 16 KiB, which keeps each
        // transfer on the sector boundaries that uncached I/O commonly requires.
        CloneEngine engine(*s, *d, 64 * KiB, {{16 * KiB, 16 * KiB, b.get()}}, 16 * KiB);
        Recorder rec;
        EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log()));
        // The engine leaves its devices open, so the target is closed here before the file is read
        // back by path.
        d->close();
        EXPECT_EQ(test::read_all(dp),
                  concat({slice(src, 0, 16 * KiB), sub, slice(src, 32 * KiB, 64 * KiB)}));
    }
}

}  // namespace
}  // namespace velmora
