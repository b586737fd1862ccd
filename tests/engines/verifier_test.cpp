// Verifier: read-back against recorded hashes and against a fill byte, on an
// in-memory device: what it catches, what it skips, how it fails, cancel, and
// that it refuses a read-back through the OS cache.
#include "engines/verifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "common/memory_device.h"
#include "engines/clone_engine.h"
#include "engines/engine_files.h"
#include "engines/recorder.h"

namespace velmora {
namespace {

using test::Bytes;
using test::MemoryDevice;

using test::KiB;

// A memory device that, like an uncached Windows or O_DIRECT handle, refuses
// reads whose offset or length is not a whole number of sectors.
class SectorDevice final : public Device {
  public:
    // The default of 512 bytes can be raised, as the fill-byte test does with 4096. Marking the
    // inner device uncached keeps it in agreement with this class's own uncached(), which answers
    // true by itself.
    explicit SectorDevice(Bytes bytes, std::uint32_t sector = 512)
        : mem_(std::move(bytes), sector) {
        mem_.set_uncached(true);
    }
    std::size_t read_at(std::uint64_t offset, void* buf, std::size_t size) override {
        // Offset and length are tested separately, since either one alone can break the rule. A
        // plain read of 3000 bytes at offset 3000 fails here, because 3000 % 512 is 440, so a
        // verifier with such chunks has to widen its reads to sector borders.
        if (offset % sector_size() != 0 || size % sector_size() != 0)
            throw std::runtime_error("unaligned read");
        return mem_.read_at(offset, buf, size);
    }
    void write_all_at(std::uint64_t offset, const void* buf, std::size_t size) override {
        mem_.write_all_at(offset, buf, size);
    }
    void flush() override {}
    std::uint64_t size() override { return mem_.size(); }
    std::uint32_t sector_size() const override { return mem_.sector_size(); }
    bool uncached() const override { return true; }
    const std::string& path() const override { return mem_.path(); }
    void close() override { mem_.close(); }
    // Gives a test the raw contents past the sector check, so it can change single bytes or resize
    // the device after construction.
    Bytes& bytes() { return mem_.bytes(); }

  private:
    MemoryDevice mem_;
};

// Cuts the data into chunks from offset 0 and lets the last one be short: 30123 bytes in blocks of
// 3000 give eleven chunks, the last with 123 bytes at offset 30000. Empty data gives no chunk. The
// block must be above zero, or the loop would not advance.
ChunkHashes hashes_of(const Bytes& data, std::uint64_t block) {
    ChunkHashes h;
    for (std::uint64_t at = 0; at < data.size(); at += block)
        h.add_bytes(at, data.data() + at, std::min<std::size_t>(block, data.size() - at));
    return h;
}

MemoryDevice uncached_copy(const Bytes& data) {
    MemoryDevice dev(data);
    dev.set_uncached(true);
    return dev;
}

// The flag is never set here, so a run ends by itself. The recorder's callback is wrapped
// explicitly because the other arm is a plain nullptr and both need one common type.
VerifyResult check(Verifier& v, test::Recorder* rec = nullptr) {
    std::atomic<bool> cancel{false};
    return v.run(cancel, rec ? VerifyProgressCallback(rec->clone_progress()) : nullptr);
}

TEST(Verifier, RefusesAReadBackThroughTheOsCache) {
    MemoryDevice cached(Bytes(4096, 0));
    // Caught by hand rather than with EXPECT_THROW because the message is checked too. FAIL()
    // returns from the test, so the second constructor is then not tried.
    try {
        Verifier v(cached, 4096, 0x00, 1024);
        FAIL() << "a cached device was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("Zwischenspeicher"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Verifier(cached, hashes_of(Bytes(4096, 0), 1024)), std::invalid_argument);
}

// Healthy and altered targets, against hashes, in chunks that are not whole
// sectors, on a device that takes only whole-sector reads.
TEST(Verifier, AgainstHashesCountsTheChunksThatDifferAndNamesTheFirst) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> altered;  // byte offsets changed after writing
        std::uint64_t mismatches, first_bad;
    };
    // A block of 3000 is no multiple of the 512-byte sector, and the total is 30123 bytes: ten
    // full chunks and a tail of 123.
    const std::uint64_t block = 3000, total = 10 * block + 123;
    // The expected offset is the start of the damaged chunk, not the altered byte, since a hash
    // cannot tell where in its chunk a change lies. Bytes 3000 and 5999 share one chunk and count
    // once; 27005 and 9000 give two mismatches, with 9000 first whatever the order of the changes.
    for (const Case& c :
         {Case{"healthy", {}, 0, VerifyResult::NO_OFFSET},
          Case{"one byte", {2 * block + 7}, 1, 2 * block},
          Case{"two chunks, the later altered first", {9 * block + 5, 3 * block}, 2, 3 * block},
          Case{"two bytes in one chunk", {block, 2 * block - 1}, 1, block},
          Case{"last byte of the short tail", {total - 1}, 1, 10 * block}}) {
        const Bytes written = test::pattern(total, 4);
        SectorDevice dev(written);
        // 30123 % 4096 is 1451, so the device grows to 32768 bytes. Without this, a sector-wide
        // read of the tail would run past the end. The added bytes belong to no hash and must not
        // show up in bytes_checked.
        dev.bytes().resize(total + 4096 - total % 4096);  // the device ends on a sector
        // XOR with a nonzero value changes the byte whatever it held, which overwriting with a
        // constant would not guarantee.
        for (std::uint64_t at : c.altered) dev.bytes()[at] ^= 0x40;
        Verifier v(dev, hashes_of(written, block));
        test::Recorder rec;
        const VerifyResult r = check(v, &rec);
        EXPECT_EQ(r.state, c.mismatches ? VerifyResult::State::failed : VerifyResult::State::passed)
            << c.what;
        EXPECT_EQ(r.mismatched_chunks, c.mismatches) << c.what;
        EXPECT_EQ(r.first_bad_offset, c.first_bad) << c.what;
        // An empty read_error tells a mismatch from a failed read, as both end in State::failed.
        // The full byte count below shows that the check goes on after a mismatch.
        EXPECT_EQ(r.read_error, "") << c.what;
        EXPECT_EQ(r.bytes_checked, total) << c.what;
        ASSERT_EQ(rec.clone_calls.size(), 11u) << c.what;
        // Progress counts the bytes of the chunk, 3000, and not those of the wider read around it.
        EXPECT_EQ(rec.clone_calls.front().done, block);
        EXPECT_EQ(rec.clone_calls.back().done, total);
        EXPECT_EQ(rec.clone_calls.back().total, total);
        EXPECT_TRUE(rec.all_on_caller);
    }
}

TEST(Verifier, AgainstAFillByteNamesTheFirstWrongByte) {
    struct Case {
        std::uint8_t fill;
        std::vector<std::uint64_t> altered;
        std::uint64_t mismatches, first_bad;
    };
    // Unlike with hashes, the exact byte is known. Bytes 4113 and 4099 both lie in the first 6
    // KiB, so they make one mismatch, named at 4099 although it is listed second. Bytes 0 and
    // 20479 lie at opposite ends and make two.
    for (const Case& c :
         {Case{0x00, {}, 0, VerifyResult::NO_OFFSET}, Case{0xFF, {}, 0, VerifyResult::NO_OFFSET},
          Case{0x00, {4 * KiB + 17, 4 * KiB + 3}, 1, 4 * KiB + 3},
          Case{0xFF, {0, 20 * KiB - 1}, 2, 0}}) {
        Bytes data(20 * KiB, c.fill);
        // 0x5A differs from both fill values in the table, so an altered byte is wrong in either
        // case.
        for (std::uint64_t at : c.altered) data[at] = 0x5A;
        SectorDevice dev(data, 4096);
        Verifier v(dev, 20 * KiB, c.fill, 6 * KiB);
        const VerifyResult r = check(v);
        EXPECT_EQ(r.mismatched_chunks, c.mismatches) << int(c.fill);
        EXPECT_EQ(r.first_bad_offset, c.first_bad) << int(c.fill);
        EXPECT_EQ(r.state == VerifyResult::State::passed, c.mismatches == 0);
    }
}

TEST(Verifier, SkippedRangesAreNotCompared) {
    // Against a fill byte only the skipped bytes are left out.
    Bytes zeros(16 * KiB, 0);
    zeros[5000] = 1;   // skipped
    zeros[12000] = 1;  // same chunk as a skipped range, but outside it
    MemoryDevice dev = uncached_copy(zeros);
    Verifier fill(dev, zeros.size(), 0x00, 8 * KiB);
    // Each pair is an offset and a length: 4096 to 6143 covers the byte at 5000, while 11000 to
    // 11499 ends before 12000. So one wrong byte is excused and the other still counts, and 16384
    // - 2048 - 500 = 13836 bytes are compared.
    fill.skip = {{4096, 2048}, {11000, 500}};
    VerifyResult r = check(fill);
    EXPECT_EQ(r.mismatched_chunks, 1u);
    EXPECT_EQ(r.first_bad_offset, 12000u);
    EXPECT_EQ(r.bytes_checked, 16 * KiB - 2048 - 500);

    // Against hashes a chunk that touches a skipped range is left out and not
    // even read, so an unreadable area there does no harm.
    const Bytes written = test::pattern(16 * KiB, 9);
    MemoryDevice back = uncached_copy(written);
    // The chunk from 4 to 8 KiB gets both an altered byte and a read failure. Skipping a single
    // byte at 6 KiB must take out the whole chunk, because its hash cannot be checked in part; 12
    // of the 16 KiB remain.
    back.bytes()[4 * KiB + 1] ^= 1;
    back.fail_reads(5 * KiB, 10);
    Verifier hashes(back, hashes_of(written, 4 * KiB));
    hashes.skip = {{6 * KiB, 1}};
    r = check(hashes);
    EXPECT_EQ(r.state, VerifyResult::State::passed) << r.read_error;
    EXPECT_EQ(r.bytes_checked, 12 * KiB);
}

TEST(Verifier, AReadErrorOrAShortDeviceFailsTheCheck) {
    const Bytes written = test::pattern(32 * KiB, 5);
    {
        MemoryDevice dev = uncached_copy(written);
        // The failing place at 20 KiB lies in the third chunk, 16 to 24 KiB, and the result names
        // the start of that chunk.
        dev.fail_reads(20 * KiB, 1);
        Verifier v(dev, hashes_of(written, 8 * KiB));
        const VerifyResult r = check(v);
        EXPECT_EQ(r.state, VerifyResult::State::failed);
        EXPECT_EQ(r.first_bad_offset, 16 * KiB);
        EXPECT_NE(r.read_error.find("E/A-Fehler"), std::string::npos) << r.read_error;
    }
    {
        // The device stops at 30720 bytes, inside the last chunk of 24 to 32 KiB. The result names
        // the chunk's start, while the message names the byte where the device really ends.
        MemoryDevice dev = uncached_copy(Bytes(written.begin(), written.begin() + 30 * KiB));
        Verifier v(dev, hashes_of(written, 8 * KiB));
        const VerifyResult r = check(v);
        EXPECT_EQ(r.state, VerifyResult::State::failed);
        EXPECT_EQ(r.first_bad_offset, 24 * KiB);
        EXPECT_NE(r.read_error.find("endet bei Byte 30720"), std::string::npos) << r.read_error;
    }
}

TEST(Verifier, CancelIsTestedBeforeEveryChunk) {
    MemoryDevice dev = uncached_copy(Bytes(40 * KiB, 0xFF));
    // With 0 the flag is set before the run, so no chunk is checked. With 2 the second progress
    // call sets it, and the run must stop before the third chunk with 8 of 40 KiB checked.
    for (std::size_t stop_after : {0u, 2u}) {
        Verifier v(dev, 40 * KiB, 0xFF, 4 * KiB);
        std::atomic<bool> cancel{stop_after == 0};
        std::size_t calls = 0;
        const VerifyResult r = v.run(cancel, [&](std::uint64_t, std::uint64_t, double) {
            // The count is raised before the comparison, so with stop_after at 0 this could never
            // be true; that case relies on the flag's starting value alone.
            if (++calls == stop_after) cancel = true;
        });
        EXPECT_EQ(r.state, VerifyResult::State::cancelled);
        EXPECT_EQ(calls, stop_after);
        EXPECT_EQ(r.bytes_checked, stop_after * 4 * KiB);
    }
}

TEST(Verifier, NothingToCheckPasses) {
    MemoryDevice dev = uncached_copy({});
    Verifier v(dev, ChunkHashes{});
    EXPECT_EQ(check(v).state, VerifyResult::State::passed);
}

// The clone's recorded hashes check its own target, chunk rule included (a
// substitute range splits chunks), and catch a target altered afterwards.
TEST(Verifier, ChecksACloneAgainstTheHashesItRecorded) {
    const Bytes src = test::pattern(100 * KiB, 1), sub = test::pattern(30 * KiB, 2);
    MemoryDevice src_dev(src), sub_dev(sub), dst_dev(Bytes(100 * KiB, 0));
    CloneEngine engine(src_dev, dst_dev, 100 * KiB, {{10 * KiB, 30 * KiB, &sub_dev}}, 16 * KiB);
    // Must be set before run(), since the hashes are taken while the clone is made.
    engine.record_hashes = true;
    ASSERT_TRUE(engine.run({}, {}));

    std::vector<std::uint64_t> ends;
    for (const ChunkHash& c : engine.hashes.chunks()) ends.push_back(c.offset + c.size);
    // The substitute covers 10 to 40 KiB, so the source chunk before it is cut at 10. The
    // substitute then gives 16 and 14 KiB, and the source goes on from 40 in steps of 16 with a
    // last chunk of 12.
    EXPECT_EQ(ends, (std::vector<std::uint64_t>{10 * KiB, 26 * KiB, 40 * KiB, 56 * KiB, 72 * KiB,
                                                88 * KiB, 100 * KiB}));

    MemoryDevice back = uncached_copy(dst_dev.bytes());
    Verifier healthy(back, engine.hashes);
    EXPECT_EQ(check(healthy).state, VerifyResult::State::passed);

    back.bytes()[30 * KiB] ^= 0x80;  // inside the substitute's second chunk
    Verifier altered(back, engine.hashes);
    const VerifyResult r = check(altered);
    EXPECT_EQ(r.mismatched_chunks, 1u);
    EXPECT_EQ(r.first_bad_offset, 26 * KiB);
}

}  // namespace
}  // namespace velmora
