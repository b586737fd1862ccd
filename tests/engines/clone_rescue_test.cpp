// CloneEngine on a failing source: unreadable sectors become zeros and bad-map
// entries, areas jumped over get a retry pass after the copy, and the healthy
// path stays one read per chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/memory_device.h"
#include "engines/clone_engine.h"
#include "engines/engine_files.h"
#include "engines/recorder.h"
#include "os/os_error.h"

namespace velmora {
namespace {

using test::Bytes;
using test::pattern;
using test::Recorder;

using test::CLONE_CANCEL_LINE;
using test::KiB;
using test::MiB;

// The source with zeros where `bad` lies: what the target must hold.
Bytes with_zeros(Bytes b, const std::vector<BadRange>& bad) {
    for (const BadRange& r : bad)
        std::fill(b.begin() + static_cast<std::ptrdiff_t>(r.offset),
                  b.begin() + static_cast<std::ptrdiff_t>(r.end()), 0);
    return b;
}

// Bad sectors at the start, in the middle, at the end and across the border
// of two 4 KiB chunks, read with one thread and with the reader ahead, the
// middle one through a substitute range.
TEST(CloneRescue, BadSectorsAreZerosInTheTargetAndExactlyInTheMap) {
    const std::vector<BadRange> bad = {
        {0, 512}, {20 * KiB + 1024, 1536}, {32 * KiB - 512, 1024}, {64 * KiB - 1024, 1024}};
    for (const bool uncached : {false, true}) {
        SCOPED_TRACE(uncached ? "read ahead" : "one thread");
        const Bytes src = pattern(64 * KiB, 1);
        const Bytes sub = pattern(16 * KiB, 2);  // stands for [16 KiB, 32 KiB)
        test::MemoryDevice src_dev(src, 512, "Quelle");
        test::MemoryDevice sub_dev(sub, 512, "Schattenkopie");
        test::MemoryDevice dst(Bytes(64 * KiB, 0xEE), 512, "Ziel");
        src_dev.set_uncached(uncached);
        for (const BadRange& r : bad) {
            const bool in_sub = r.offset >= 16 * KiB && r.end() <= 32 * KiB;
            // The border range lies half in the substitute, half in the source.
            if (r.offset == 32 * KiB - 512) {
                sub_dev.fail_reads(16 * KiB - 512, 512);
                src_dev.fail_reads(32 * KiB, 512);
            } else if (in_sub) {
                sub_dev.fail_reads(r.offset - 16 * KiB, r.length);
            } else {
                src_dev.fail_reads(r.offset, r.length);
            }
        }
        CloneEngine engine(src_dev, dst, 64 * KiB, {{16 * KiB, 16 * KiB, &sub_dev}}, 4 * KiB);
        Recorder rec;
        ASSERT_TRUE(engine.run(rec.clone_progress(), rec.log()));
        EXPECT_EQ(engine.copied(), 64 * KiB);
        EXPECT_EQ(engine.bad_map().ranges(), bad);
        Bytes expected = src;
        std::copy(sub.begin(), sub.end(), expected.begin() + 16 * KiB);
        EXPECT_EQ(dst.bytes(), with_zeros(expected, bad));
        ASSERT_GE(rec.logs.size(), 2u);
        EXPECT_EQ(rec.logs[rec.logs.size() - 2], "✅ Klon fertig (0.00 GB kopiert).");
        EXPECT_EQ(rec.logs.back(),
                  "⚠ 8 Sektoren (5 KB) waren nicht lesbar und wurden im Ziel mit Nullen "
                  "gefüllt: Byte 0 (+512), Byte 21504 (+1536), Byte 32256 (+1024), Byte 64512 "
                  "(+1024)");
        EXPECT_EQ(dst.flushes, 1);
    }
}

// A device that fails every read touching [bad_from, bad_to) until healed;
// the test heals it once the first pass is through.
class HealingDevice final : public Device {
  public:
    HealingDevice(Bytes bytes, std::uint64_t from, std::uint64_t to)
        : mem_(std::move(bytes)), from_(from), to_(to) {}
    std::size_t read_at(std::uint64_t off, void* buf, std::size_t size) override {
        ++read_calls;
        if (!healed && off < to_ && from_ < off + size)
            throw OsError(EIO, "E/A-Fehler", false, OsErrorSource::posix);
        return mem_.read_at(off, buf, size);
    }
    void write_all_at(std::uint64_t, const void*, std::size_t) override {}
    void flush() override {}
    std::uint64_t size() override { return mem_.size(); }
    std::uint32_t sector_size() const override { return 512; }
    bool uncached() const override { return false; }
    const std::string& path() const override { return mem_.path(); }
    void close() override {}

    bool healed = false;
    int read_calls = 0;

  private:
    test::MemoryDevice mem_;
    std::uint64_t from_, to_;
};

TEST(CloneRescue, FlakySectorsAreRecoveredByTheirRetries) {
    // Each read that touches the range fails four times: the chunk, the
    // piece as large as the chunk, the 4 KiB piece and the sector's first
    // try; its retry reads it.
    const Bytes src = pattern(32 * KiB, 4);
    test::MemoryDevice src_dev(src);
    src_dev.flaky_reads(9 * KiB, 512, 4);
    test::MemoryDevice dst(Bytes(32 * KiB, 0));
    CloneEngine engine(src_dev, dst, 32 * KiB, {}, 16 * KiB);
    engine.record_hashes = true;
    Recorder rec;
    ASSERT_TRUE(engine.run(rec.clone_progress(), rec.log()));
    EXPECT_TRUE(engine.bad_map().empty());
    EXPECT_EQ(dst.bytes(), src);
    EXPECT_EQ(rec.logs, (std::vector<std::string>{"✅ Klon fertig (0.00 GB kopiert)."}));
    EXPECT_EQ(engine.hashes.chunks()[0].hash, hash_bytes(src.data(), 16 * KiB));
}

// An area long enough to be jumped over that reads again after the first
// pass: the retry pass writes it into the target and the chunk hashes follow.
TEST(CloneRescue, TheRetryPassWritesWhatReadsOnTheSecondChanceAndRehashes) {
    const Bytes src = pattern(4 * MiB, 5);
    HealingDevice src_dev(src, 1 * MiB + 4096, 2 * MiB);
    test::MemoryDevice dst(Bytes(4 * MiB, 0xEE));
    CloneEngine engine(src_dev, dst, 4 * MiB, {}, 1 * MiB);
    engine.record_hashes = true;
    Recorder rec;
    rec.after_progress = [&] {
        if (rec.clone_calls.back().done == 4 * MiB) src_dev.healed = true;
    };
    ASSERT_TRUE(engine.run(rec.clone_progress(), rec.log()));
    // The run of sectors tried (and failed) before the jump stays bad; all
    // that was jumped over is back.
    const std::vector<BadRange> bad = {{1 * MiB + 4096, 4096}};
    EXPECT_EQ(engine.bad_map().ranges(), bad);
    const Bytes expected = with_zeros(src, bad);
    EXPECT_EQ(dst.bytes(), expected);
    ASSERT_EQ(engine.hashes.bytes(), 4 * MiB);
    // The chunk that met the bad sectors has an entry per part, so its
    // readable bytes are checked on their own.
    EXPECT_GT(engine.hashes.chunks().size(), 4u);
    for (const ChunkHash& c : engine.hashes.chunks())
        EXPECT_EQ(c.hash, hash_bytes(expected.data() + c.offset, c.size)) << c.offset;
    EXPECT_NE(std::find(rec.logs.begin(), rec.logs.end(),
                        "🔁 Lese 1 übersprungene(n) Bereich(e) der Quelle erneut …"),
              rec.logs.end());
    EXPECT_EQ(rec.logs.back().rfind("⚠ 8 Sektoren (5 KB) waren nicht lesbar", 0), 0u);
}

TEST(CloneRescue, CancelBeforeTheRetryPassEndsLikeACancel) {
    const Bytes src = pattern(4 * MiB, 6);
    HealingDevice src_dev(src, 1 * MiB, 3 * MiB);
    test::MemoryDevice dst(Bytes(4 * MiB, 0));
    CloneEngine engine(src_dev, dst, 4 * MiB, {}, 1 * MiB);
    Recorder rec;
    rec.after_progress = [&] {
        if (rec.clone_calls.back().done == 4 * MiB) engine.cancel = true;
    };
    EXPECT_FALSE(engine.run(rec.clone_progress(), rec.log()));
    EXPECT_EQ(rec.logs, (std::vector<std::string>{CLONE_CANCEL_LINE}));
    EXPECT_EQ(dst.flushes, 0);
    EXPECT_FALSE(engine.bad_map().empty());
}

// 1 GiB of computed bytes without storing them; reads in [bad_from, bad_to)
// fail. The target takes everything and keeps nothing.
class LargeDevice final : public Device {
  public:
    LargeDevice(std::uint64_t size, std::uint64_t bad_from, std::uint64_t bad_to)
        : size_(size), from_(bad_from), to_(bad_to) {}
    std::size_t read_at(std::uint64_t off, void* buf, std::size_t size) override {
        ++read_calls;
        if (off < to_ && from_ < off + size)
            throw OsError(EIO, "E/A-Fehler", false, OsErrorSource::posix);
        if (off >= size_) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - off));
        std::memset(buf, 0x5A, n);
        return n;
    }
    void write_all_at(std::uint64_t, const void*, std::size_t) override {}
    void flush() override {}
    std::uint64_t size() override { return size_; }
    std::uint32_t sector_size() const override { return 512; }
    bool uncached() const override { return false; }
    const std::string& path() const override { return path_; }
    void close() override {}

    std::uint64_t read_calls = 0;

  private:
    std::uint64_t size_, from_, to_;
    std::string path_ = "gross";
};

TEST(CloneRescue, AHugeBadAreaCostsABoundedNumberOfReads) {
    // 896 MiB of bad sectors, 1.8 million of them: the reads stay in the
    // thousands and the map still ends where the area ends.
    const std::uint64_t from = 64 * MiB + 512, to = 960 * MiB;
    LargeDevice src(1024 * MiB, from, to), dst(1024 * MiB, 0, 0);
    CloneEngine engine(src, dst, 1024 * MiB, {}, 4 * MiB);
    Recorder rec;
    ASSERT_TRUE(engine.run(rec.clone_progress(), rec.log()));
    EXPECT_LT(src.read_calls, 8000u);
    const auto& ranges = engine.bad_map().ranges();
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front().offset, from);
    EXPECT_EQ(ranges.back().end(), to);
    EXPECT_EQ(rec.logs.back().rfind("⚠ ", 0), 0u) << rec.logs.back();
}

TEST(CloneRescue, AHealthySourceIsReadOncePerChunk) {
    const Bytes src = pattern(64 * KiB, 7);
    for (const bool uncached : {false, true}) {
        test::MemoryDevice src_dev(src), dst(Bytes(64 * KiB, 0));
        src_dev.set_uncached(uncached);
        CloneEngine engine(src_dev, dst, 64 * KiB, {}, 8 * KiB);
        Recorder rec;
        ASSERT_TRUE(engine.run(rec.clone_progress(), rec.log()));
        EXPECT_EQ(src_dev.read_calls, 8);
        EXPECT_EQ(dst.bytes(), src);
        EXPECT_TRUE(engine.bad_map().empty());
        EXPECT_EQ(rec.logs, (std::vector<std::string>{"✅ Klon fertig (0.00 GB kopiert)."}));
    }
}

}  // namespace
}  // namespace velmora
