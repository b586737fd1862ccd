// WipeEngine and the method table: pass contents, progress sequence, cancel,
// fresh random bytes per chunk, and failures.
#include "engines/wipe_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "common/memory_device.h"
#include "engines/engine_files.h"
#include "engines/gb_text.h"
#include "engines/recorder.h"
#include "os/block_device.h"
#include "os/block_file.h"
#include "os/os_error.h"

namespace velmora {
namespace {

using test::Bytes;
using test::Recorder;
using test::TempDir;

using test::KiB;
const std::string WIPE_CANCEL_LINE =
    "Abgebrochen. Die bereits überschriebenen Bereiche sind trotzdem unwiederbringlich "
    "überschrieben — das macht ein Abbruch NICHT rückgängig.";

const std::vector<PassKind> DOD{PassKind::zero, PassKind::one, PassKind::random};

// Reads back, after each progress call, the chunk just written.
struct ChunkTap {
    // Needs the same total as the engine it watches, as target offsets are worked out from it.
    ChunkTap(std::string p, std::uint64_t t) : path(std::move(p)), total(t) {}
    std::string path;
    std::uint64_t total;
    std::vector<Bytes> chunks;
    // Runs in step with chunks: entry i is the pass, counted from 1, that wrote chunk i.
    std::vector<int> pass_of_chunk;
    // The running count of the previous call. It is not reset between passes, because the engine's
    // count goes on across them.
    std::uint64_t last_done = 0;

    // Must be called once for each progress call and in order: a missed call would merge two
    // chunks into one read.
    void operator()(const test::WipeCall& c) {
        // Takes off the passes already finished to turn the running count into a place on the
        // target. With a total of 12388, a count of 16484 in pass 2 gives 4096 as the chunk's end;
        // its size is 16484 - 12388 = 4096, so the read starts at 0.
        const std::uint64_t end = c.done - static_cast<std::uint64_t>(c.pass_idx - 1) * total;
        Bytes b(c.done - last_done);
        last_done = c.done;
        // Opened anew by path for each chunk, apart from the engine's handle, and it must happen
        // within the progress call: the next pass overwrites the same place.
        BlockFile f = BlockFile::open(path, BlockFile::Access::read);
        EXPECT_EQ(f.read_at(end - b.size(), b.data(), b.size()), b.size());
        chunks.push_back(std::move(b));
        pass_of_chunk.push_back(c.pass_idx);
    }
};

// The target as the engine gets it: an open read-write device.
DevicePtr rw(const std::string& path) {
    // Callers keep the returned pointer for as long as the engine, which is handed only the device
    // behind it.
    return BlockDevice::open(path, DeviceOptions{true, false});
}

// True for an empty buffer as well, so a caller that must rule out missing data has to check the
// size itself.
bool all_bytes(const Bytes& b, unsigned char v) {
    return std::all_of(b.begin(), b.end(), [v](unsigned char x) { return x == v; });
}

TEST(WipeMethods, TableOfMethodsAndPassLabels) {
    const auto& m = WIPE_METHOD_LABELS();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].key, "fast");
    EXPECT_EQ(m[0].label, "Schnell (1 Durchgang)");
    EXPECT_EQ(m[0].passes, std::vector<PassKind>{PassKind::zero});
    EXPECT_EQ(m[1].key, "dod");
    EXPECT_EQ(m[1].label, "DoD 5220.22-M (3 Durchgänge)");
    EXPECT_EQ(m[1].passes, DOD);
    EXPECT_EQ(m[2].key, "paranoid");
    EXPECT_EQ(m[2].label, "Paranoid (7 Durchgänge)");
    EXPECT_EQ(m[2].passes, std::vector<PassKind>(7, PassKind::random));
    EXPECT_EQ(DEFAULT_WIPE_METHOD, "dod");
    // Compares addresses: the lookup returns a pointer to the entry in the table. Keys are matched
    // with their case, and an unknown one gives nullptr.
    EXPECT_EQ(find_wipe_method("dod"), &m[1]);
    EXPECT_EQ(find_wipe_method("DoD"), nullptr);

    // The words are those of the reports and JSON lines; the labels those of the pass lines.
    const struct {
        PassKind kind;
        const char* name;
        const char* label;
        const char* pattern;
    } kinds[] = {{PassKind::zero, "zero", "0x00 überschreiben", "0x00"},
                 {PassKind::one, "one", "0xFF überschreiben", "0xFF"},
                 {PassKind::random, "random", "Zufallsdaten überschreiben", "Zufallsdaten"}};
    // Ties the engine's label list to the table above, so a pass kind added to that list without a
    // row here makes the test fail.
    ASSERT_EQ(WipeEngine::PASS_LABELS.size(), std::size(kinds));
    for (const auto& k : kinds) {
        EXPECT_EQ(pass_kind_name(k.kind), k.name);
        EXPECT_EQ(pass_label(k.kind), k.label);
        EXPECT_EQ(pass_info(k.kind).pattern, k.pattern);
        // The name has to lead back to the same kind. The two lookups after the loop show that
        // neither a longer word nor another case is accepted; both give nullopt.
        EXPECT_EQ(find_pass_kind(k.name), k.kind);
    }
    EXPECT_EQ(find_pass_kind("ones"), std::nullopt);
    EXPECT_EQ(find_pass_kind("Zero"), std::nullopt);
}

TEST(WipeEngine, GigabyteTextHasTwoDecimalsAndAPoint) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // A gigabyte is 10^9 bytes here, and the value is rounded, not cut: 999'999'999 becomes 1.00
    // and 12'345'678'901 becomes 12.35. Large values get no thousands separator.
    for (Case c : {Case{0, "0.00"}, Case{1'500'000'000, "1.50"}, Case{999'999'999, "1.00"},
                   Case{12'345'678'901, "12.35"}, Case{2'000'398'934'016, "2000.40"}})
        EXPECT_EQ(gb_two_decimals(c.bytes), c.text) << c.bytes;
}

TEST(WipeEngine, ProgressOfThreePassesOver100BytesInBlocksOf40) {
    TempDir dir;
    const std::string path = dir.write("disk", test::pattern(100, 1));
    auto dev = rw(path);
    WipeEngine engine(*dev, 100, DOD, 40);
    Recorder rec;
    EXPECT_TRUE(engine.run(rec.wipe_progress(), rec.log()));

    std::vector<std::uint64_t> done;
    std::vector<int> pass;
    for (const test::WipeCall& c : rec.wipe_calls) {
        done.push_back(c.done);
        pass.push_back(c.pass_idx);
        // The total is that of the whole wipe, 3 passes of 100 bytes, and is the same in each
        // call.
        EXPECT_EQ(c.total, 300u);
        EXPECT_EQ(c.n_passes, 3);
        // Must hold for the very first call too, when 40 bytes have been written and hardly any
        // time has gone by.
        EXPECT_GT(c.speed, 0.0);
    }
    // The block size starts afresh in each pass: 40, 40 and a rest of 20. The count itself goes
    // on, so pass 2 reports 140, 180 and 200.
    EXPECT_EQ(done, (std::vector<std::uint64_t>{40, 80, 100, 140, 180, 200, 240, 280, 300}));
    EXPECT_EQ(pass, (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 3, 3}));
    // The size in the last line is that of one pass, not the sum of all three; 100 bytes round to
    // 0.00 GB.
    EXPECT_EQ(rec.logs, (std::vector<std::string>{
                            "Durchgang 1/3: 0x00 überschreiben …",
                            "Durchgang 2/3: 0xFF überschreiben …",
                            "Durchgang 3/3: Zufallsdaten überschreiben …",
                            "✅ Sicheres Löschen abgeschlossen (3 Durchgänge à 0.00 GB).",
                        }));
}

TEST(WipeEngine, DodWritesZerosThenOnesThenRandomAndLeavesTheRestAlone) {
    TempDir dir;
    // 12388 bytes make four chunks in each pass, the last of 100 bytes. The file is 500 bytes
    // longer than the wiped range, to show that the engine stops at its total and not at the end
    // of the device.
    const std::uint64_t total = 3 * 4 * KiB + 100;
    const Bytes old = test::pattern(total + 500, 1);
    const std::string path = dir.write("disk", old);
    auto dev = rw(path);
    WipeEngine engine(*dev, total, DOD, 4 * KiB);
    Recorder rec;
    ChunkTap tap(path, total);
    // Relies on the recorder storing a call before it runs this hook, so that back() is the chunk
    // just reported.
    rec.after_progress = [&] { tap(rec.wipe_calls.back()); };
    EXPECT_TRUE(engine.run(rec.wipe_progress(), rec.log()));

    ASSERT_EQ(tap.chunks.size(), 12u);
    Bytes last_pass;
    for (std::size_t i = 0; i < tap.chunks.size(); ++i) {
        const Bytes& c = tap.chunks[i];
        // Every fourth chunk is the 100-byte tail of its pass; three passes of four chunks make
        // the twelve asserted above.
        EXPECT_EQ(c.size(), i % 4 == 3 ? 100u : 4 * KiB) << i;
        switch (tap.pass_of_chunk[i]) {
            case 1:
                EXPECT_TRUE(all_bytes(c, 0x00)) << i;
                break;
            case 2:
                EXPECT_TRUE(all_bytes(c, 0xFF)) << i;
                break;
            default:
                // Even for the 100-byte tail, random data that is all 0x00 or all 0xFF is too
                // unlikely to make this test fail by chance.
                EXPECT_FALSE(all_bytes(c, 0x00) || all_bytes(c, 0xFF)) << i;
                last_pass.insert(last_pass.end(), c.begin(), c.end());
        }
    }
    const Bytes now = test::read_all(path);
    // The chunks of pass 3, joined in order, must be what the target holds in the end: nothing was
    // written after they were reported. The next check covers the 500 bytes behind the range.
    EXPECT_EQ(Bytes(now.begin(), now.begin() + total), last_pass);
    EXPECT_EQ(Bytes(now.begin() + total, now.end()), Bytes(old.begin() + total, old.end()));
}

// Every random chunk must be new: within a pass, across the passes (each has
// its own key) and while the ring of buffers is reused.
TEST(WipeEngine, RandomChunksAreNeverReused) {
    struct Case {
        std::uint64_t total, block;
        int passes;
    };
    // Many small chunks over seven passes, then chunks of 2.5, 2.5 and 1 MiB in each of two
    // passes, then a short run of ten chunks per pass. All sizes are multiples of 4 KiB, so the
    // pages below come out whole.
    for (Case c :
         {Case{64 * KiB, 4 * KiB, 7}, Case{6u << 20, 5u << 19, 2}, Case{40 * KiB, 4 * KiB, 2}}) {
        TempDir dir;
        // Starts as zeros, so pages the engine failed to write would read back equal to each other
        // and be noticed as duplicates.
        const std::string path = dir.write("disk", Bytes(c.total, 0));
        auto dev = rw(path);
        WipeEngine engine(
            *dev, c.total,
            std::vector<PassKind>(static_cast<std::size_t>(c.passes), PassKind::random), c.block);
        Recorder rec;
        ChunkTap tap(path, c.total);
        rec.after_progress = [&] { tap(rec.wipe_calls.back()); };
        EXPECT_TRUE(engine.run(rec.wipe_progress(), rec.log()));

        // Compare 4 KiB pages: two equal pages of random data mean reuse
        // (or a page left unfilled).
        std::set<Bytes> pages;
        // Counts the pages cut, while the set keeps only distinct ones; the two numbers differ as
        // soon as one page appears twice. The first case gives 7 * 64 / 4 = 112 pages.
        std::size_t count = 0;
        for (const Bytes& chunk : tap.chunks)
            for (std::size_t at = 0; at < chunk.size(); at += 4 * KiB, ++count)
                pages.emplace(chunk.begin() + static_cast<std::ptrdiff_t>(at),
                              chunk.begin() + static_cast<std::ptrdiff_t>(
                                                  std::min(at + 4 * KiB, chunk.size())));
        EXPECT_TRUE(rec.all_on_caller);
        EXPECT_EQ(count, static_cast<std::uint64_t>(c.passes) * c.total / (4 * KiB)) << c.block;
        EXPECT_EQ(pages.size(), count) << c.block;
    }
}

TEST(WipeEngine, TwoRunsWriteDifferentRandomData) {
    TempDir dir;
    const std::string path = dir.write("disk", Bytes(64 * KiB, 0));
    Bytes first;
    for (int run = 0; run < 2; ++run) {
        // A new device handle and a new engine for each run, with the same settings, so equal
        // output would mean that the random data does not depend on the run.
        auto dev = rw(path);
        WipeEngine engine(*dev, 64 * KiB, {PassKind::random}, 16 * KiB);
        EXPECT_TRUE(engine.run({}, {}));
        // Saved for the first run only; after the loop the file itself holds the second run's
        // bytes.
        if (run == 0) first = test::read_all(path);
    }
    EXPECT_NE(test::read_all(path), first);
}

// The kept hashes are those of the bytes on the target, chunk by chunk; only
// random passes keep any, and "last" keeps only the last pass's.
TEST(WipeEngine, RandomPassesKeepTheHashesOfWhatTheyWrote) {
    struct Case {
        std::vector<PassKind> passes;
        WipeEngine::KeepHashes keep;
        std::vector<bool> kept;  // per pass
    };
    const std::vector<PassKind> two_random{PassKind::random, PassKind::random};
    // In the three-pass list only the last pass is random, so "last" and "all" give the same
    // result there. Two random passes are needed to tell them apart: "last" drops the first pass's
    // hashes and "all" keeps both.
    for (const Case& c : {Case{DOD, WipeEngine::KeepHashes::last, {false, false, true}},
                          Case{DOD, WipeEngine::KeepHashes::all, {false, false, true}},
                          Case{two_random, WipeEngine::KeepHashes::last, {false, true}},
                          Case{two_random, WipeEngine::KeepHashes::all, {true, true}},
                          Case{two_random, WipeEngine::KeepHashes::none, {false, false}}}) {
        TempDir dir;
        const std::uint64_t total = 10 * KiB + 300;
        const std::string path = dir.write("disk", Bytes(total, 0));
        auto dev = rw(path);
        WipeEngine engine(*dev, total, c.passes, 4 * KiB);
        engine.keep_hashes = c.keep;
        std::vector<Bytes> after_pass;
        Recorder rec;
        rec.after_progress = [&] {
            // The running count is a multiple of the total only at the end of a pass, here at
            // 10540 and 21080. The copy has to be taken then, since the next pass overwrites the
            // bytes its hashes belong to.
            if (rec.wipe_calls.back().done % total == 0) after_pass.push_back(test::read_all(path));
        };
        EXPECT_TRUE(engine.run(rec.wipe_progress(), rec.log()));
        // There is one entry for each pass, even for those that keep nothing; their entry is
        // empty, so the index stays the pass number minus one.
        ASSERT_EQ(engine.pass_hashes.size(), c.passes.size());
        ASSERT_EQ(after_pass.size(), c.passes.size());
        for (std::size_t p = 0; p < c.passes.size(); ++p) {
            const ChunkHashes& h = engine.pass_hashes[p];
            if (!c.kept[p]) {
                EXPECT_TRUE(h.empty()) << p;
                continue;
            }
            // 10540 bytes in blocks of 4096 give chunks of 4096, 4096 and 2348 bytes.
            ASSERT_EQ(h.chunks().size(), 3u) << p;
            EXPECT_EQ(h.bytes(), total);
            for (const ChunkHash& ch : h.chunks())
                EXPECT_EQ(ch.hash, hash_bytes(after_pass[p].data() + ch.offset, ch.size))
                    << p << " " << ch.offset;
        }
    }
}

// The hook after each pass finds that pass synced on the target, so a
// read-back can check it before the next pass overwrites it; false stops.
TEST(WipeEngine, AfterPassSeesEachPassOnTheTargetAndCanStopTheWipe) {
    // Passes are numbered from 1, so 0 never matches and the wipe runs through; 2 makes the hook
    // return false after the 0xFF pass.
    for (int stop_at : {0, 2}) {
        TempDir dir;
        const std::uint64_t total = 9 * KiB;
        const std::string path = dir.write("disk", test::pattern(total, 1));
        auto dev = rw(path);
        WipeEngine engine(*dev, total, DOD, 4 * KiB);
        // Asks for the hashes of each random pass, so the hook has something to compare; the fixed
        // passes still hand over an empty set.
        engine.keep_hashes = WipeEngine::KeepHashes::all;
        std::vector<PassKind> kinds;
        engine.after_pass = [&](int pass_idx, PassKind kind, const ChunkHashes& h) {
            kinds.push_back(kind);
            const Bytes now = test::read_all(path);
            if (kind == PassKind::random) {
                EXPECT_EQ(h.bytes(), total);
                for (const ChunkHash& c : h.chunks())
                    EXPECT_EQ(c.hash, hash_bytes(now.data() + c.offset, c.size));
            } else {
                EXPECT_TRUE(all_bytes(now, kind == PassKind::one ? 0xFF : 0x00)) << pass_idx;
                EXPECT_TRUE(h.empty());
            }
            return pass_idx != stop_at;
        };
        Recorder rec;
        const bool done = engine.run(rec.wipe_progress(), rec.log());
        if (stop_at == 0) {
            EXPECT_TRUE(done);
            EXPECT_EQ(kinds, DOD);
            // rfind with position 0 returns 0 only if the text begins with the mark, so this is a
            // starts-with test.
            EXPECT_EQ(rec.logs.back().rfind("✅", 0), 0u);
        } else {
            EXPECT_FALSE(done);
            EXPECT_EQ(kinds, (std::vector<PassKind>{PassKind::zero, PassKind::one}));
            // A stop by the hook adds neither the cancel line nor the completion line, and pass 3
            // is not announced. The target still holds the whole of pass 2.
            EXPECT_EQ(rec.logs.back(), "Durchgang 2/3: 0xFF überschreiben …");
            EXPECT_TRUE(all_bytes(test::read_all(path), 0xFF));
        }
        EXPECT_FALSE(dev->size() == 0);  // the engine leaves the target open for its caller
    }
}

TEST(WipeEngine, TotalZeroLogsEveryPassSyncsAndCompletesWithoutLookingAtCancel) {
    TempDir dir;
    const std::string path = dir.write("disk", test::pattern(100, 1));
    auto dev = rw(path);
    WipeEngine engine(*dev, 0, DOD);
    // The flag is tested before a chunk, and with a total of 0 there is none, so run() still
    // returns true. Three pass lines and the completion line are logged, and the file keeps its
    // old bytes.
    engine.cancel = true;
    Recorder rec;
    EXPECT_TRUE(engine.run(rec.wipe_progress(), rec.log()));
    EXPECT_TRUE(rec.wipe_calls.empty());
    EXPECT_EQ(rec.logs.size(), 4u);
    EXPECT_EQ(rec.logs.back(), "✅ Sicheres Löschen abgeschlossen (3 Durchgänge à 0.00 GB).");
    EXPECT_EQ(test::read_all(path), test::pattern(100, 1));
}

TEST(WipeEngine, CancelBeforeRunLogsThePassLineAndWritesNothing) {
    TempDir dir;
    const std::string path = dir.write("disk", test::pattern(100, 1));
    auto dev = rw(path);
    WipeEngine engine(*dev, 100, DOD, 40);
    // Set before run(), which must not clear it at the start. The pass line comes before the first
    // test of the flag, so it is logged although nothing is written.
    engine.cancel = true;
    Recorder rec;
    EXPECT_FALSE(engine.run(rec.wipe_progress(), rec.log()));
    EXPECT_TRUE(rec.wipe_calls.empty());
    EXPECT_EQ(rec.logs,
              (std::vector<std::string>{"Durchgang 1/3: 0x00 überschreiben …", WIPE_CANCEL_LINE}));
    EXPECT_EQ(test::read_all(path), test::pattern(100, 1));
}

TEST(WipeEngine, CancelDuringPassTwoLeavesPassOneCompleteAndPassTwoPartial) {
    TempDir dir;
    const std::string path = dir.write("disk", test::pattern(16 * KiB, 1));
    auto dev = rw(path);
    WipeEngine engine(*dev, 16 * KiB, DOD, 4 * KiB);
    Recorder rec;
    rec.after_progress = [&] {
        // 24 KiB is the 16 KiB of pass 1 plus two chunks of pass 2. The flag is seen before the
        // next chunk, which leaves 4 + 2 = 6 progress calls.
        if (rec.wipe_calls.back().pass_idx == 2 && rec.wipe_calls.back().done == 24 * KiB)
            engine.cancel = true;
    };
    EXPECT_FALSE(engine.run(rec.wipe_progress(), rec.log()));
    EXPECT_EQ(rec.wipe_calls.size(), 6u);
    EXPECT_EQ(rec.logs.back(), WIPE_CANCEL_LINE);
    EXPECT_EQ(rec.logs.size(), 3u);  // pass 1, pass 2, cancel
    // Pass 2 got through the first 8 KiB, and behind them the zeros of pass 1 remain.
    Bytes expected(16 * KiB, 0x00);
    std::fill(expected.begin(), expected.begin() + 8 * KiB, 0xFF);
    EXPECT_EQ(test::read_all(path), expected);
}

TEST(WipeEngine, FastMethodCompletionLineNamesOnePass) {
    TempDir dir;
    const std::string path = dir.write("disk", Bytes(12'000'000, 7));
    auto dev = rw(path);
    // No block size is given, so the default applies: 8'388'608 bytes and then 3'611'392. The
    // lookup may be dereferenced because "fast" is a key of the table; an unknown key would give
    // nullptr.
    WipeEngine engine(*dev, 12'000'000, find_wipe_method("fast")->passes);
    Recorder rec;
    EXPECT_TRUE(engine.run(rec.wipe_progress(), rec.log()));
    EXPECT_EQ(rec.logs, (std::vector<std::string>{
                            "Durchgang 1/1: 0x00 überschreiben …",
                            "✅ Sicheres Löschen abgeschlossen (1 Durchgang à 0.01 GB).",
                        }));
    EXPECT_EQ(rec.wipe_calls.size(), 2u);  // 8 MiB, then the rest
    EXPECT_TRUE(all_bytes(test::read_all(path), 0x00));
}

TEST(WipeEngine, MissingTargetIsNeitherOpenedNorCreated) {
    TempDir dir;
    // Opening must throw and must not create the file as a side effect, which would turn a
    // mistyped path into a wipe of a new, empty file.
    EXPECT_THROW(rw(dir.file("fehlt")), OsError);
    EXPECT_FALSE(std::filesystem::exists(test::from_utf8(dir.file("fehlt"))));
}

TEST(WipeEngine, WriteFailureKeepsWhatWasWritten) {
    TempDir dir;
    const std::string path = dir.write("disk", test::pattern(16 * KiB, 1));
    auto dev = rw(path);
    WipeEngine engine(*dev, 16 * KiB, DOD, 4 * KiB);
    Recorder rec;
    {
        // Writes fail from 8 KiB on, so the third chunk of pass 1 is the first to be hit. The
        // inner block ends the barrier's life before the file is read back.
        auto barrier = test::WriteFailure::from(path, 8 * KiB);
        if (!barrier) GTEST_SKIP() << "no way to make a plain file's writes fail here";
        EXPECT_THROW(engine.run(rec.wipe_progress(), rec.log()), OsError);
    }
    // Progress is reported after a successful write, so the failed chunk has no call. The error
    // leaves run() as an exception, with no cancel or completion line in the log.
    EXPECT_EQ(rec.wipe_calls.size(), 2u);
    EXPECT_EQ(rec.logs, std::vector<std::string>{"Durchgang 1/3: 0x00 überschreiben …"});
    const Bytes now = test::read_all(path);
    const Bytes old = test::pattern(16 * KiB, 1);
    EXPECT_TRUE(all_bytes(Bytes(now.begin(), now.begin() + 8 * KiB), 0x00));
    EXPECT_EQ(Bytes(now.begin() + 8 * KiB, now.end()), Bytes(old.begin() + 8 * KiB, old.end()));
}

// The flush comes once, after the last pass, and never after a cancel or a
// failed write: a wipe that reports success has its bytes on the medium.
TEST(WipeEngine, FlushesOnceAfterTheLastPassOnly) {
    struct Case {
        const char* what;
        bool cancel_in_pass_2, fail_write;
        int flushes;
    };
    // The cancel comes with the first chunk of pass 2, and the write error hits the last chunk of
    // pass 1, at 12 KiB. Neither run finishes its passes, so neither may flush.
    for (Case c : {Case{"completed", false, false, 1}, Case{"cancelled", true, false, 0},
                   Case{"write failed", false, true, 0}}) {
        test::MemoryDevice dev(Bytes(16 * KiB, 1));
        if (c.fail_write) dev.fail_writes(12 * KiB, 1);
        WipeEngine engine(dev, 16 * KiB, DOD, 4 * KiB);
        Recorder rec;
        rec.after_progress = [&] {
            if (c.cancel_in_pass_2 && rec.wipe_calls.back().pass_idx == 2) engine.cancel = true;
        };
        try {
            engine.run(rec.wipe_progress(), rec.log());
        } catch (const OsError&) {
        }
        EXPECT_EQ(dev.flushes, c.flushes) << c.what;
        // A count of 1 would not show when the flush came. The device must be left without
        // unflushed writes after the complete run, and with some after the other two.
        EXPECT_EQ(dev.dirty, c.flushes == 0) << c.what;
        EXPECT_FALSE(dev.closed()) << c.what;  // the caller owns the handle
    }
}

TEST(WipeEngine, RejectsABlockOfZeroBytes) {
    test::MemoryDevice dev(Bytes(10));
    // With a block of 0 a pass could never move forward, so the constructor refuses it before
    // anything is written.
    EXPECT_THROW(WipeEngine(dev, 10, {PassKind::zero}, 0), std::invalid_argument);
}

}  // namespace
}  // namespace velmora
