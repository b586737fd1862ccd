// CloneEngine: the chunk rule, substitute ranges, early ends, cancel, progress
// and the closing of every file on every way out.
#include "engines/clone_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "engines/engine_files.h"
#include "os/os_error.h"
#include "engines/recorder.h"

namespace velmora {
namespace {

using test::Bytes;
using test::pattern;
using test::Recorder;
using test::TempDir;

constexpr std::uint64_t MiB = 1u << 20;
constexpr std::uint64_t KiB = 1u << 10;
const std::string DONE_0 = "✅ Klon fertig (0.00 GB kopiert).";
const std::string CANCEL_LINE =
    "Abgebrochen. Ziel enthaelt jetzt eine UNVOLLSTAENDIGE Kopie und sollte nicht verwendet "
    "werden, bevor der Klon wiederholt wurde.";

Bytes slice(const Bytes& b, std::uint64_t from, std::uint64_t to) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Source, substitute and a target longer than the copy, each with its own pattern.
struct CloneFiles {
    TempDir dir;
    Bytes src, sub, dst_old;
    std::string src_path, sub_path, dst_path;

    CloneFiles(std::uint64_t src_size, std::uint64_t sub_size, std::uint64_t dst_size)
        : src(pattern(src_size, 1)), sub(pattern(sub_size, 2)), dst_old(pattern(dst_size, 3)) {
        src_path = dir.write("Quelle ä.bin", src);
        sub_path = dir.write("Schattenkopie ö.bin", sub);
        dst_path = dir.write("Ziel ü.bin", dst_old);
    }
    Bytes dst() const { return test::read_all(dst_path); }
    void expect_all_closed() const {
        EXPECT_EQ(test::open_files_under(dir.path()), std::vector<std::string>{});
    }
};

TEST(CloneEngine, WorkedExampleChunksComeFromTheRightFileAtTheRightOffsets) {
    CloneFiles f(40 * MiB, 20 * MiB, 41 * MiB);
    CloneEngine engine(f.src_path, f.dst_path, 40 * MiB, {{1 * MiB, 20 * MiB, f.sub_path}});
    Recorder rec;
    EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log()));

    EXPECT_EQ(rec.clone_dones(), (std::vector<std::uint64_t>{1 * MiB, 9 * MiB, 17 * MiB, 21 * MiB,
                                                             29 * MiB, 37 * MiB, 40 * MiB}));
    for (const auto& c : rec.clone_calls) EXPECT_EQ(c.total, 40 * MiB);
    EXPECT_EQ(f.dst(), concat({slice(f.src, 0, 1 * MiB), f.sub, slice(f.src, 21 * MiB, 40 * MiB),
                               slice(f.dst_old, 40 * MiB, 41 * MiB)}));
    EXPECT_EQ(rec.logs, std::vector<std::string>{"✅ Klon fertig (0.04 GB kopiert)."});
    EXPECT_TRUE(rec.all_on_caller);
    f.expect_all_closed();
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
    const std::vector<ReplaceRange> two_desc{{600, 100, "B"}, {100, 200, "A"}};
    const Case cases[] = {
        {"no ranges, whole block", {}, 1000, 256, 0, -1, 256},
        {"no ranges, short last chunk", {}, 1000, 256, 768, -1, 232},
        {"stopped by the next range's start", two_desc, 1000, 256, 0, -1, 100},
        {"inside a range, stopped by its end", two_desc, 1000, 256, 150, 1, 150},
        {"between ranges, stopped by the later one", two_desc, 1000, 256, 300, -1, 256},
        {"between ranges, next start closer", two_desc, 1000, 256, 556, -1, 44},
        {"second range in ascending order", two_desc, 1000, 256, 600, 0, 100},
        {"range reaching beyond total", {{900, 500, "A"}}, 1000, 256, 900, 0, 100},
        {"zero-length range still ends the chunk", {{300, 0, "Z"}}, 1000, 256, 100, -1, 200},
        {"zero-length range contains nothing", {{300, 0, "Z"}}, 1000, 256, 300, -1, 256},
        {"first of two ranges with equal start",
         {{0, 50, "A"}, {0, 90, "B"}},
         1000,
         256,
         10,
         0,
         40},
    };
    for (const Case& c : cases) {
        CloneEngine engine("src", "dst", c.total, c.ranges, c.block);
        const ChunkPlan plan = engine.plan_chunk(c.off);
        EXPECT_EQ(plan.want, c.want) << c.what;
        if (c.range < 0) {
            EXPECT_EQ(plan.range, nullptr) << c.what;
        } else {
            ASSERT_NE(plan.range, nullptr) << c.what;
            EXPECT_EQ(plan.range->path, c.ranges[static_cast<std::size_t>(c.range)].path) << c.what;
        }
    }
}

TEST(CloneEngine, RangesGivenInDescendingOrderAreCopiedInAscendingOrder) {
    TempDir dir;
    const Bytes src = pattern(10 * KiB, 1), a = pattern(2 * KiB, 4), b = pattern(3 * KiB, 5);
    const std::string sp = dir.write("src", src), ap = dir.write("a", a), bp = dir.write("b", b),
                      dp = dir.write("dst", pattern(10 * KiB, 3));
    CloneEngine engine(sp, dp, 10 * KiB, {{6 * KiB, 3 * KiB, bp}, {1 * KiB, 2 * KiB, ap}}, 4 * KiB);
    EXPECT_EQ(engine.replace_ranges.front().path, ap);
    Recorder rec;
    EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log()));
    EXPECT_EQ(rec.clone_dones(),
              (std::vector<std::uint64_t>{1 * KiB, 3 * KiB, 6 * KiB, 9 * KiB, 10 * KiB}));
    EXPECT_EQ(test::read_all(dp), concat({slice(src, 0, 1 * KiB), a, slice(src, 3 * KiB, 6 * KiB),
                                          b, slice(src, 9 * KiB, 10 * KiB)}));
}

TEST(CloneEngine, ZeroLengthRangeSplitsTheChunkButIsNeverOpened) {
    CloneFiles f(10 * KiB, 0, 10 * KiB);
    // A substitute that does not exist: opening it would fail the copy.
    CloneEngine engine(f.src_path, f.dst_path, 10 * KiB, {{5 * KiB, 0, f.dir.file("nie")}},
                       4 * KiB);
    Recorder rec;
    EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log()));
    EXPECT_EQ(rec.clone_dones(), (std::vector<std::uint64_t>{4 * KiB, 5 * KiB, 9 * KiB, 10 * KiB}));
    EXPECT_EQ(f.dst(), f.src);
}

// The copy may end early or short; what lies beyond `total` is never touched.
TEST(CloneEngine, EndsOfTheCopy) {
    struct Case {
        const char* what;
        std::uint64_t src_size, sub_size, total;
        std::vector<ReplaceRange> ranges;  // path "S" stands for the substitute
        std::vector<std::uint64_t> dones;
    };
    const Case cases[] = {
        {"total not a multiple of block",
         12 * KiB,
         0,
         10 * KiB + 5,
         {},
         {4 * KiB, 8 * KiB, 10 * KiB + 5}},
        {"range reaching beyond total",
         12 * KiB,
         8 * KiB,
         10 * KiB,
         {{6 * KiB, 6 * KiB, "S"}},
         {4 * KiB, 6 * KiB, 10 * KiB}},
        {"substitute shorter than its range",
         12 * KiB,
         3 * KiB,
         10 * KiB,
         {{2 * KiB, 6 * KiB, "S"}},
         {2 * KiB, 5 * KiB}},
        {"source shorter than total", 5 * KiB, 0, 10 * KiB, {}, {4 * KiB, 5 * KiB}},
    };
    for (const Case& c : cases) {
        CloneFiles f(c.src_size, c.sub_size, 12 * KiB);
        std::vector<ReplaceRange> ranges = c.ranges;
        for (ReplaceRange& r : ranges) r.path = f.sub_path;
        CloneEngine engine(f.src_path, f.dst_path, c.total, ranges, 4 * KiB);
        Recorder rec;
        EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log())) << c.what;
        EXPECT_EQ(rec.clone_dones(), c.dones) << c.what;
        EXPECT_EQ(rec.logs, std::vector<std::string>{DONE_0}) << c.what;

        // Expected target: the chunks copied, then the old content.
        Bytes expected = f.dst_old;
        for (std::uint64_t at = 0; at < c.dones.back(); ++at) {
            const ReplaceRange* r = engine._range_at(at);
            expected[at] = r ? f.sub[at - r->start] : f.src[at];
        }
        EXPECT_EQ(f.dst(), expected) << c.what;
        f.expect_all_closed();
    }
}

TEST(CloneEngine, TotalZeroOpensBothFilesWritesNothingAndCompletes) {
    CloneFiles f(4 * KiB, 0, 4 * KiB);
    CloneEngine engine(f.src_path, f.dst_path, 0);
    engine.cancel = true;  // only looked at before a chunk, and there is none
    Recorder rec;
    EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log()));
    EXPECT_TRUE(rec.clone_calls.empty());
    EXPECT_EQ(rec.logs, std::vector<std::string>{DONE_0});
    EXPECT_EQ(f.dst(), f.dst_old);

    // Both files are opened even so: a missing target fails the run.
    CloneEngine missing(f.src_path, f.dir.file("fehlt"), 0);
    EXPECT_THROW(missing.run(rec.clone_progress(), rec.log()), OsError);
}

TEST(CloneEngine, CancelBeforeRunWritesNothing) {
    CloneFiles f(8 * KiB, 0, 8 * KiB);
    CloneEngine engine(f.src_path, f.dst_path, 8 * KiB, {}, 4 * KiB);
    engine.cancel = true;
    Recorder rec;
    EXPECT_FALSE(engine.run(rec.clone_progress(), rec.log()));
    EXPECT_TRUE(rec.clone_calls.empty());
    EXPECT_EQ(rec.logs, std::vector<std::string>{CANCEL_LINE});
    EXPECT_EQ(f.dst(), f.dst_old);
    f.expect_all_closed();
}

TEST(CloneEngine, CancelStopsBeforeTheNextChunkAndKeepsTheChunksWritten) {
    CloneFiles f(32 * KiB, 32 * KiB, 32 * KiB);
    CloneEngine engine(f.src_path, f.dst_path, 32 * KiB, {{8 * KiB, 16 * KiB, f.sub_path}},
                       4 * KiB);
    Recorder rec;
    rec.after_progress = [&] {
        if (rec.clone_calls.size() == 3) engine.cancel = true;
    };
    EXPECT_FALSE(engine.run(rec.clone_progress(), rec.log()));
    EXPECT_EQ(rec.clone_dones(), (std::vector<std::uint64_t>{4 * KiB, 8 * KiB, 12 * KiB}));
    EXPECT_EQ(rec.logs, std::vector<std::string>{CANCEL_LINE});
    EXPECT_EQ(f.dst(), concat({slice(f.src, 0, 8 * KiB), slice(f.sub, 0, 4 * KiB),
                               slice(f.dst_old, 12 * KiB, 32 * KiB)}));
    f.expect_all_closed();
}

TEST(CloneEngine, CancelFromAnotherThreadLetsAtMostOneMoreChunkThrough) {
    CloneFiles f(1 * MiB, 0, 1 * MiB);
    CloneEngine engine(f.src_path, f.dst_path, 1 * MiB, {}, 4 * KiB);
    std::atomic<std::size_t> calls{0};
    std::size_t seen_after_set = 0;
    // The cancel button's thread: it sets the flag while the copy runs on.
    std::thread canceller([&] {
        while (calls.load() < 2) std::this_thread::yield();
        engine.cancel = true;
        seen_after_set = calls.load();
    });
    Recorder rec;
    const bool result = engine.run(
        [&](std::uint64_t, std::uint64_t, double) {
            ++calls;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // 256 chunks take a while
        },
        rec.log());
    canceller.join();
    EXPECT_FALSE(result);
    EXPECT_LE(calls.load(), seen_after_set + 1);
    EXPECT_EQ(rec.logs, std::vector<std::string>{CANCEL_LINE});
    const Bytes dst = f.dst();
    const std::uint64_t written = calls.load() * 4 * KiB;
    EXPECT_EQ(dst, concat({slice(f.src, 0, written), slice(f.dst_old, written, 1 * MiB)}));
}

TEST(CloneEngine, ProgressGrowsStrictlyAndReportsTheAverageSpeedSinceTheStart) {
    CloneFiles f(16 * KiB, 0, 16 * KiB);
    CloneEngine engine(f.src_path, f.dst_path, 16 * KiB, {}, 4 * KiB);
    Recorder rec;
    std::vector<double> since_start;
    const auto before = std::chrono::steady_clock::now();
    constexpr double pause = 0.05;
    rec.after_progress = [&] {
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
            EXPECT_LE(c.speed, static_cast<double>(c.done) / pause) << i;
        }
    }
}

TEST(CloneEngine, ReadFailureMidCopyKeepsTheChunksWrittenAndClosesEveryFile) {
    CloneFiles f(16 * KiB, 0, 16 * KiB);
    auto broken = test::ReadFailure::at(f.dir, "kaputt", 4 * KiB);
    CloneEngine engine(f.src_path, f.dst_path, 16 * KiB, {{8 * KiB, 4 * KiB, broken->path()}},
                       4 * KiB);
    Recorder rec;
    try {
        engine.run(rec.clone_progress(), rec.log());
        FAIL() << "the read failure was not raised";
    } catch (const OsError& e) {
        EXPECT_FALSE(e.access_denied());
        EXPECT_NE(std::string(e.what()).find(broken->path()), std::string::npos) << e.what();
    }
    EXPECT_EQ(rec.clone_dones(), (std::vector<std::uint64_t>{4 * KiB, 8 * KiB}));
    EXPECT_TRUE(rec.logs.empty());
    EXPECT_EQ(f.dst(), concat({slice(f.src, 0, 8 * KiB), slice(f.dst_old, 8 * KiB, 16 * KiB)}));
    broken.reset();
    f.expect_all_closed();
}

TEST(CloneEngine, WriteFailureMidCopyKeepsTheChunksWrittenAndClosesEveryFile) {
    CloneFiles f(16 * KiB, 0, 16 * KiB);
    CloneEngine engine(f.src_path, f.dst_path, 16 * KiB, {}, 4 * KiB);
    Recorder rec;
    {
        auto barrier = test::WriteFailure::from(f.dst_path, 8 * KiB);
        if (!barrier) GTEST_SKIP() << "no way to make a plain file's writes fail here";
        EXPECT_THROW(engine.run(rec.clone_progress(), rec.log()), OsError);
    }
    EXPECT_EQ(rec.clone_dones(), (std::vector<std::uint64_t>{4 * KiB, 8 * KiB}));
    EXPECT_EQ(f.dst(), concat({slice(f.src, 0, 8 * KiB), slice(f.dst_old, 8 * KiB, 16 * KiB)}));
    f.expect_all_closed();
}

TEST(CloneEngine, MissingFilesAreRaisedAndNothingIsCreated) {
    CloneFiles f(4 * KiB, 0, 4 * KiB);
    const std::string missing = f.dir.file("fehlt");
    Recorder rec;
    CloneEngine no_src(missing, f.dst_path, 4 * KiB);
    EXPECT_THROW(no_src.run(rec.clone_progress(), rec.log()), OsError);
    CloneEngine no_dst(f.src_path, missing, 4 * KiB);
    EXPECT_THROW(no_dst.run(rec.clone_progress(), rec.log()), OsError);
    EXPECT_FALSE(std::filesystem::exists(test::from_utf8(missing)));
    EXPECT_TRUE(rec.logs.empty());
    f.expect_all_closed();  // the source opened before the missing target is closed again
}

TEST(CloneEngine, ProgressCallbackThatThrowsStillClosesEverything) {
    CloneFiles f(16 * KiB, 16 * KiB, 16 * KiB);
    CloneEngine engine(f.src_path, f.dst_path, 16 * KiB, {{0, 8 * KiB, f.sub_path}}, 4 * KiB);
    Recorder rec;
    rec.after_progress = [] { throw std::runtime_error("Anzeige weg"); };
    EXPECT_THROW(engine.run(rec.clone_progress(), rec.log()), std::runtime_error);
    f.expect_all_closed();
}

TEST(CloneEngine, RejectsABlockOfZeroBytes) {
    EXPECT_THROW(CloneEngine("a", "b", 10, {}, 0), std::invalid_argument);
}

#ifdef __linux__
TEST(CloneEngine, DirectIoCopiesTheSameBytes) {
    CloneFiles f(64 * KiB, 16 * KiB, 64 * KiB);
    CloneEngine engine(f.src_path, f.dst_path, 64 * KiB, {{16 * KiB, 16 * KiB, f.sub_path}},
                       16 * KiB);
    engine.direct_io = true;
    Recorder rec;
    try {
        EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log()));
    } catch (const OsError& e) {
        if (e.code() == EINVAL) GTEST_SKIP() << "no O_DIRECT on this file system";
        throw;
    }
    EXPECT_EQ(f.dst(),
              concat({slice(f.src, 0, 16 * KiB), f.sub, slice(f.src, 32 * KiB, 64 * KiB)}));
}
#endif

#ifdef _WIN32
TEST(CloneEngine, ReadsAWin32DevicePath) {
    CloneFiles f(0, 0, 4 * KiB);
    CloneEngine engine("\\\\.\\NUL", f.dst_path, 4 * KiB);
    Recorder rec;
    EXPECT_TRUE(engine.run(rec.clone_progress(), rec.log()));  // NUL reads as empty
    EXPECT_EQ(rec.logs, std::vector<std::string>{DONE_0});
    EXPECT_EQ(f.dst(), f.dst_old);
}
#endif

}  // namespace
}  // namespace velmora
