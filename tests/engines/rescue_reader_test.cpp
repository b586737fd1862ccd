// RescueReader on a failing memory device: what reaches the target, how exact
// the bad map is, what the retry pass recovers, and what all that costs in reads.
#include "engines/rescue_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/memory_device.h"
#include "engines/aligned_buffer.h"
#include "engines/engine_files.h"
#include "os/os_error.h"

namespace velmora {
namespace {

using test::Bytes;
using test::MemoryDevice;

using test::KiB;
using test::MiB;

// The copy loop of a clone, cut down to the reading: chunks of `chunk` bytes
// through one reused buffer into `dst`, then the retry pass.
struct Copy {
    MemoryDevice src;
    Bytes dst;
    RescueReader reader;
    std::uint64_t chunk;
    int chunks = 0;

    Copy(std::uint64_t size, std::uint64_t chunk_, std::uint32_t sector = 512,
         RescueOptions options = {})
        : src(test::pattern(size, 7), sector),
          dst(test::pattern(size, 9)),
          reader(sector, options),
          chunk(chunk_) {}

    void first_pass() {
        AlignedBuffer buf(static_cast<std::size_t>(chunk));
        const std::uint64_t total = src.bytes().size();
        for (std::uint64_t off = 0; off < total;) {
            const auto want = static_cast<std::size_t>(std::min(chunk, total - off));
            std::memset(buf.data(), 0xEE, want);  // what a failed read may leave behind
            const std::size_t n = reader.read(src, off, buf.data(), want);
            ++chunks;
            if (n == 0) break;
            std::memcpy(dst.data() + off, buf.data(), n);
            off += n;
        }
    }
    std::uint64_t retry(const std::atomic<bool>* cancel = nullptr) {
        return reader.retry_deferred(
            [this](std::uint64_t at, const std::byte* data, std::size_t size) {
                ASSERT_LE(at + size, dst.size());
                std::memcpy(dst.data() + at, data, size);
            },
            cancel);
    }
    // The source with zeros wherever the bad map says.
    Bytes expected() {
        Bytes want(src.bytes().begin(), src.bytes().end());
        for (const BadRange& r : reader.bad_map().ranges())
            std::fill_n(want.begin() + static_cast<std::ptrdiff_t>(r.offset), r.length, 0);
        return want;
    }
};

// Byte ranges rounded out to whole sectors and merged: what a map exact to
// the sector holds for these faults.
std::vector<BadRange> sector_cover(const std::vector<BadRange>& faults, std::uint32_t sector,
                                   std::uint64_t size) {
    BadMap map(sector);
    for (const BadRange& f : faults) {
        const std::uint64_t lo = f.offset / sector * sector;
        const std::uint64_t hi = std::min((f.end() + sector - 1) / sector * sector, size);
        map.add(lo, hi - lo);
    }
    return map.ranges();
}

TEST(RescueReader, OnlyTheFailingSectorsAreLostAndTheMapIsExact) {
    struct Case {
        const char* what;
        std::uint32_t sector;
        std::vector<BadRange> faults;
    };
    const std::uint64_t size = 6 * MiB;
    const std::uint64_t chunk = 1 * MiB;
    const Case cases[] = {
        {"one sector at the start", 512, {{0, 512}}},
        {"a few bytes inside one sector", 512, {{3 * MiB + 700, 10}}},
        {"three sectors in the middle", 512, {{2 * MiB + 4096, 1536}}},
        {"a run that starts a jump", 512, {{2 * MiB + 8192, 40 * KiB}}},
        {"the last sectors", 512, {{size - 2048, 2048}}},
        {"a large area at the end", 512, {{size - 700 * KiB, 700 * KiB}}},
        {"across a chunk border", 512, {{1 * MiB - 1024, 2048}}},
        {"a large area across a chunk border", 512, {{2 * MiB - 300 * KiB, 900 * KiB}}},
        {"start, middle, end and border together",
         512,
         {{0, 4096}, {1 * MiB - 512, 1024}, {3 * MiB + 12345, 200 * KiB}, {size - 512, 512}}},
        // The first pass jumps from the first area over the gap into the
        // second; the retry pass must find the readable sectors between them.
        {"two areas with a readable 256 KiB gap",
         512,
         {{1 * MiB, 480 * KiB}, {1 * MiB + 736 * KiB, 512 * KiB}}},
        {"a readable 256 KiB gap before a large area",
         512,
         {{1 * MiB, 496 * KiB}, {1 * MiB + 752 * KiB, 2 * MiB}}},
        {"4096-byte sectors",
         4096,
         {{4096, 100}, {2 * MiB - 4096, 8192}, {4 * MiB, 256 * KiB}, {size - 4096, 4096}}},
    };
    for (const Case& c : cases) {
        Copy copy(size, chunk, c.sector);
        for (const BadRange& f : c.faults) copy.src.fail_reads(f.offset, f.length);
        copy.first_pass();
        EXPECT_EQ(copy.chunks, 6) << c.what;
        copy.retry();
        EXPECT_EQ(copy.reader.bad_map().ranges(), sector_cover(c.faults, c.sector, size)) << c.what;
        EXPECT_TRUE(copy.dst == copy.expected()) << c.what;
        EXPECT_TRUE(copy.reader.deferred().empty()) << c.what;
    }
}

TEST(RescueReader, HealthyChunksCostOneReadStraightIntoTheCallersBuffer) {
    Copy copy(4 * MiB + 1000, 1 * MiB);
    copy.first_pass();
    EXPECT_EQ(copy.chunks, 5);
    EXPECT_EQ(copy.src.read_calls, 5);
    EXPECT_TRUE(copy.reader.bad_map().empty());
    EXPECT_EQ(copy.retry(), 0u);
    EXPECT_EQ(copy.src.read_calls, 5);
    EXPECT_TRUE(copy.dst == Bytes(copy.src.bytes().begin(), copy.src.bytes().end()));
}

// A weak sector fails its first few reads. The first pass spends one read on
// the chunk, one on the 64 KiB piece and one on the 4 KiB piece that hold it,
// then 1 + retries on the sector itself.
TEST(RescueReader, WeakSectorIsReadOnARetryOrMarkedBadWhenTheTriesRunOut) {
    struct Case {
        std::uint32_t retries;
        int failures;
        bool recovered;
    };
    const Case cases[] = {{2, 1, true}, {2, 4, true},  {2, 5, true}, {2, 6, false},
                          {0, 3, true}, {0, 4, false}, {5, 8, true}, {5, 9, false}};
    const std::uint64_t weak = 1 * MiB + 70 * KiB + 1024;
    for (const Case& c : cases) {
        RescueOptions options;
        options.retries = c.retries;
        Copy copy(2 * MiB, 1 * MiB, 512, options);
        copy.src.flaky_reads(weak, 512, c.failures);
        copy.first_pass();
        copy.retry();
        const std::string what =
            "retries " + std::to_string(c.retries) + ", failures " + std::to_string(c.failures);
        if (c.recovered)
            EXPECT_TRUE(copy.reader.bad_map().empty()) << what;
        else
            EXPECT_EQ(copy.reader.bad_map().ranges(), (std::vector<BadRange>{{weak, 512}})) << what;
        EXPECT_TRUE(copy.dst == copy.expected()) << what;
    }
}

TEST(RescueReader, RetryPassRecoversWeakSectorsTheFirstPassJumpedOver) {
    // Eight bad sectors start a jump; the weak ones right after them are jumped
    // over untried and only read by the retry pass, on a retry.
    const std::uint64_t bad = 1 * MiB + 128 * KiB;
    Copy copy(2 * MiB, 1 * MiB);
    copy.src.fail_reads(bad, 4096);
    copy.src.flaky_reads(bad + 4096, 2048, 3);
    copy.first_pass();
    EXPECT_TRUE(copy.reader.bad_map().contains(bad + 4096));
    ASSERT_EQ(copy.reader.deferred().size(), 1u);
    EXPECT_EQ(copy.reader.deferred()[0].map_offset, bad + 4096);

    EXPECT_GT(copy.retry(), 2048u);
    EXPECT_EQ(copy.reader.bad_map().ranges(), (std::vector<BadRange>{{bad, 4096}}));
    EXPECT_TRUE(copy.dst == copy.expected());
    EXPECT_TRUE(copy.dst != Bytes(copy.dst.size(), 0));
}

TEST(RescueReader, HugeBadAreaCostsReadsByTheCapNotByItsSize) {
    const std::uint64_t size = 40 * MiB;
    const BadRange fault{4 * MiB, 32 * MiB};  // 65536 sectors
    {
        // 128 of the 160 chunks lie in the area; the growing jumps pass over
        // most of them without a read.
        Copy copy(size, 256 * KiB);
        copy.src.fail_reads(fault.offset, fault.length);
        copy.first_pass();
        EXPECT_EQ(copy.chunks, 160);
        EXPECT_LT(copy.src.read_calls, 80);
        const int first_pass = copy.src.read_calls;
        copy.retry();
        EXPECT_LE(copy.src.read_calls - first_pass,
                  static_cast<int>(copy.reader.options().retry_read_cap));
        EXPECT_EQ(copy.reader.bad_map().ranges(), (std::vector<BadRange>{fault}));
        EXPECT_TRUE(copy.dst == copy.expected());
    }
    {
        // Edges that never give up: only the cap ends the pass. What it could
        // not reach stays in the map, and the target is zero there.
        RescueOptions options;
        options.retry_read_cap = 300;
        options.edge_fail_limit = 1'000'000;
        Copy copy(size, 8 * MiB, 512, options);
        copy.src.fail_reads(fault.offset, fault.length);
        copy.first_pass();
        const int first_pass = copy.src.read_calls;
        copy.retry();
        EXPECT_EQ(copy.src.read_calls - first_pass, 300);
        EXPECT_TRUE(copy.reader.bad_map().contains(fault.offset));
        EXPECT_TRUE(copy.reader.bad_map().contains(fault.end() - 1));
        EXPECT_TRUE(copy.dst == copy.expected());
    }
    {
        Copy copy(size, 8 * MiB);
        copy.src.fail_reads(fault.offset, fault.length);
        copy.first_pass();
        const int first_pass = copy.src.read_calls;
        const std::vector<BadRange> before = copy.reader.bad_map().ranges();
        std::atomic<bool> cancel{true};
        EXPECT_EQ(copy.retry(&cancel), 0u);
        EXPECT_EQ(copy.src.read_calls, first_pass);
        EXPECT_EQ(copy.reader.bad_map().ranges(), before);
        EXPECT_TRUE(copy.reader.deferred().empty());
    }
}

TEST(RescueReader, SubstituteDeviceRecordsSourceOffsets) {
    // A substitute's offset 0 stands for source offset 16 MiB.
    MemoryDevice shadow(test::pattern(2 * MiB, 3));
    shadow.fail_reads(256 * KiB, 64 * KiB);
    RescueReader reader(512);
    AlignedBuffer buf(2 * MiB);
    EXPECT_EQ(reader.read(shadow, 0, 16 * MiB, buf.data(), 2 * MiB), 2 * MiB);
    std::vector<BadRange> handed;
    reader.retry_deferred([&](std::uint64_t at, const std::byte*, std::size_t size) {
        handed.push_back({at, size});
    });
    EXPECT_EQ(reader.bad_map().ranges(), (std::vector<BadRange>{{16 * MiB + 256 * KiB, 64 * KiB}}));
    ASSERT_FALSE(handed.empty());
    for (const BadRange& r : handed) {
        EXPECT_GE(r.offset, 16 * MiB + 256 * KiB + 64 * KiB) << r.offset;
        EXPECT_LE(r.end(), 18 * MiB) << r.offset;
    }
}

TEST(RescueReader, DeviceEndingInsideAFailingChunkEndsTheData) {
    MemoryDevice dev(test::pattern(1 * MiB + 1000, 5));
    dev.fail_reads(1 * MiB, 512);
    RescueReader reader(512);
    AlignedBuffer buf(1 * MiB);
    EXPECT_EQ(reader.read(dev, 1 * MiB, buf.data(), 1 * MiB), 1000u);
    EXPECT_EQ(reader.bad_map().ranges(), (std::vector<BadRange>{{1 * MiB, 512}}));
    EXPECT_EQ(std::memcmp(buf.data() + 512, dev.bytes().data() + 1 * MiB + 512, 488), 0);
}

// Stands for a device that Windows will not let us read (a locked volume),
// or, with another error, one that went away.
class DeniedDevice final : public Device {
  public:
    explicit DeniedDevice(OsError error = OsError(5, "verweigert", true)) : error_(error) {}
    std::size_t read_at(std::uint64_t, void*, std::size_t) override {
        ++reads;
        throw error_;
    }
    void write_all_at(std::uint64_t, const void*, std::size_t) override {}
    void flush() override {}
    std::uint64_t size() override { return 1 * MiB; }
    std::uint32_t sector_size() const override { return 512; }
    bool uncached() const override { return false; }
    const std::string& path() const override { return path_; }
    void close() override {}
    int reads = 0;

  private:
    OsError error_;
    std::string path_ = "denied";
};

TEST(RescueReader, AccessDeniedIsNoBadSector) {
    DeniedDevice dev;
    RescueReader reader(512);
    AlignedBuffer buf(64 * KiB);
    try {
        reader.read(dev, 0, buf.data(), 64 * KiB);
        ADD_FAILURE() << "no error";
    } catch (const OsError& e) {
        EXPECT_TRUE(e.access_denied());
    }
    EXPECT_EQ(dev.reads, 1);
    EXPECT_TRUE(reader.bad_map().empty());
}

// A removed device, a deleted shadow copy or a refused parameter fails every
// sector alike: one read, no bad map, the error itself reaches the caller.
TEST(RescueReader, OnlyMediaErrorsAreReadPieceByPiece) {
    for (const OsError& err :
         {OsError::from_errno(ENODEV, "weg"), OsError::from_errno(ENXIO, "weg"),
          OsError::from_errno(EINVAL, "Parameter"),
          OsError(win32_code::device_not_connected, "weg", false, OsErrorSource::win32),
          OsError(win32_code::not_ready, "nicht bereit", false, OsErrorSource::win32)}) {
        SCOPED_TRACE(err.what());
        DeniedDevice dev(err);
        RescueReader reader(512);
        AlignedBuffer buf(64 * KiB);
        try {
            reader.read(dev, 0, buf.data(), 64 * KiB);
            ADD_FAILURE() << "no error";
        } catch (const OsError& e) {
            EXPECT_EQ(e.code(), err.code());
        }
        EXPECT_EQ(dev.reads, 1);
        EXPECT_TRUE(reader.bad_map().empty());
    }
}

}  // namespace
}  // namespace velmora
