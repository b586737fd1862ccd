// The OS devices with files standing in for disks and volumes: positioned
// I/O, flush, size, the sector-size fall-back, the refusal of misaligned
// uncached I/O, images opened by path, the snapshot path check, and (on
// Windows, under Wine) that a volume call the file refuses is reported and
// leaves no handle open.
#include "os/os_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "engines/engine_files.h"
#include "os/block_device.h"
#include "os/os_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace velmora {
namespace {

using test::Bytes;
using test::TempDir;

// A buffer at a 4096-byte boundary, as the engines' buffers are.
struct Aligned {
    explicit Aligned(std::size_t n) : size(n) {
        raw = static_cast<unsigned char*>(std::malloc(n + 4096));
        data = raw + (4096 - reinterpret_cast<std::uintptr_t>(raw) % 4096) % 4096;
    }
    ~Aligned() { std::free(raw); }
    unsigned char* raw;
    unsigned char* data;
    std::size_t size;
};

TEST(OsDevice, FileAsDeviceReadsWritesFlushesAndReportsSizeAndSector) {
    TempDir dir;
    const std::string path = dir.write("disk.img", test::pattern(64 * 1024, 1));
    DevicePtr dev = open_block_device(path, DeviceOptions{true, false});
    EXPECT_EQ(dev->size(), 64u * 1024);
    EXPECT_EQ(dev->sector_size(), 512u);  // a plain file answers no sector query
    EXPECT_FALSE(dev->uncached());
    EXPECT_EQ(dev->path(), path);

    const Bytes patch = test::pattern(1000, 2);
    dev->write_all_at(7000, patch.data(), patch.size());
    dev->flush();
    Bytes buf(4096);
    EXPECT_EQ(dev->read_at(7000, buf.data(), 1000), 1000u);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 1000), patch);
    EXPECT_EQ(dev->read_at(63 * 1024, buf.data(), 4096), 1024u);  // short at the end
    EXPECT_EQ(dev->read_at(64 * 1024, buf.data(), 4096), 0u);
    dev->close();
    dev->close();  // a second close does nothing

    Bytes expected = test::pattern(64 * 1024, 1);
    std::copy(patch.begin(), patch.end(), expected.begin() + 7000);
    EXPECT_EQ(test::read_all(path), expected);
}

TEST(OsDevice, ReadOnlyDeviceRefusesWritesAndMissingDeviceFailsToOpen) {
    TempDir dir;
    const std::string path = dir.write("disk.img", test::pattern(4096, 3));
    DevicePtr dev = open_block_device(path, DeviceOptions{false, false});
    const Bytes patch(512, 0xAB);
    EXPECT_THROW(dev->write_all_at(0, patch.data(), patch.size()), OsError);
    dev->close();
    EXPECT_EQ(test::read_all(path), test::pattern(4096, 3));
    EXPECT_THROW(open_block_device(dir.file("missing.img"), DeviceOptions{}), OsError);
}

TEST(OsDevice, UncachedDeviceRefusesMisalignedOffsetsAndBouncesMisalignedBuffers) {
    TempDir dir;
    const std::string path = dir.write("disk.img", test::pattern(64 * 1024, 4));
    DevicePtr dev;
    try {
        dev = open_block_device(path, DeviceOptions{true, true});
    } catch (const OsError& e) {
        GTEST_SKIP() << "no uncached I/O on this file system: " << e.what();
    }
    EXPECT_TRUE(dev->uncached());
    Aligned buf(8192);
    EXPECT_EQ(dev->read_at(4096, buf.data, 4096), 4096u);  // aligned: fine
    const Bytes content = test::pattern(64 * 1024, 4);
    EXPECT_EQ(Bytes(buf.data, buf.data + 4096),
              Bytes(content.begin() + 4096, content.begin() + 8192));

    struct Case {
        const char* name;
        std::uint64_t offset;
        std::size_t size;
        std::size_t buffer_shift;
    };
    const Case cases[] = {
        {"offset", 100, 512, 0},
        {"length", 0, 700, 0},
        {"offset, buffer off the grid too", 100, 512, 8},
    };
    const Bytes before = test::read_all(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            dev->read_at(c.offset, buf.data + c.buffer_shift, c.size);
            ADD_FAILURE() << "misaligned read accepted";
        } catch (const OsError& e) {
            EXPECT_NE(std::string(e.what()).find("ausgerichtet"), std::string::npos) << e.what();
            EXPECT_FALSE(e.access_denied());
        }
        EXPECT_THROW(dev->write_all_at(c.offset, buf.data + c.buffer_shift, c.size), OsError);
    }
    EXPECT_EQ(test::read_all(path), before);  // no refused write reached the file

    // A sector from a plain vector (the partition-table code): read and
    // written through an aligned copy, with the right bytes.
    std::vector<std::uint8_t> sector(513);
    std::uint8_t* odd = sector.data() + 1;
    ASSERT_NE(reinterpret_cast<std::uintptr_t>(odd) % 512, 0u);
    EXPECT_EQ(dev->read_at(512, odd, 512), 512u);
    EXPECT_EQ(Bytes(odd, odd + 512), Bytes(content.begin() + 512, content.begin() + 1024));
    std::fill(odd, odd + 512, std::uint8_t{0xA5});
    dev->write_all_at(1024, odd, 512);
    dev->close();
    const Bytes after = test::read_all(path);
    EXPECT_EQ(Bytes(after.begin() + 1024, after.begin() + 1536), Bytes(512, 0xA5));
}

// An image opened by path keeps the sector size its caller gives (a simulated
// 4 KiB disk), yet as a cached file it takes transfers at any offset; once
// closed, every call is refused instead of reaching a stale handle.
TEST(OsDevice, ImageOpenedByPathKeepsItsSectorSizeAndRefusesUseAfterClose) {
    TempDir dir;
    const std::string path = dir.write("4k.img", test::pattern(16 * 1024, 8));
    DevicePtr dev = BlockDevice::open(path, DeviceOptions{true, false}, 4096);
    EXPECT_EQ(dev->sector_size(), 4096u);
    EXPECT_EQ(dev->path(), path);
    const Bytes patch = test::pattern(100, 9);
    dev->write_all_at(4097, patch.data(), patch.size());
    Bytes buf(100);
    EXPECT_EQ(dev->read_at(4097, buf.data(), buf.size()), 100u);
    EXPECT_EQ(buf, patch);
    dev->close();

    const std::function<void()> calls[] = {
        [&] { dev->read_at(0, buf.data(), 1); },
        [&] { dev->write_all_at(0, buf.data(), 1); },
        [&] { dev->flush(); },
        [&] { dev->size(); },
    };
    for (const auto& call : calls) EXPECT_THROW(call(), OsError);
    dev->close();  // a second close does nothing
    EXPECT_EQ(dev->path(), path);
}

TEST(OsDevice, SnapshotDevicePathsAreCheckedBeforeTheyAreOpened) {
    struct Case {
        const char* path;
        bool ok;
    };
    const Case cases[] = {
        {R"(\\?\GLOBALROOT\Device\HarddiskVolumeShadowCopy12)", true},
        {R"(\\?\GLOBALROOT\Device\)", false},
        {R"(\\?\GLOBALROOT\Device\HarddiskVolumeShadowCopy1\..\Harddisk0)", false},
        {R"(\\?\GLOBALROOT\Device\HarddiskVolumeShadowCopy1/x)", false},
        {R"(\\?\GLOBALROOT\Device\X\\?\C:)", false},
        {"\\\\?\\GLOBALROOT\\Device\\Shadow\n1", false},
        {R"(\\.\PhysicalDrive0)", false},
        {R"(\\?\globalroot\device\HarddiskVolumeShadowCopy1)", false},
        {R"(C:\Windows)", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_snapshot_device_path(c.path), c.ok) << c.path;
}

#ifndef _WIN32

TEST(OsDevice, LockedVolumeFileHoldsItsLockUntilClosed) {
    TempDir dir;
    const std::string path = dir.write("vol.img", test::pattern(8192, 5));
    auto try_lock = [&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool got = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return got;
    };
    DevicePtr dev = open_locked_volume_device(path, "E");
    EXPECT_FALSE(try_lock());  // the returned device is the one holding the lock
    const Bytes patch(512, 0x5A);
    dev->write_all_at(512, patch.data(), patch.size());
    dev->close();
    EXPECT_TRUE(try_lock());

    try {
        open_locked_volume_device(dir.file("none.img"), "E");
        ADD_FAILURE() << "opened a missing volume";
    } catch (const OsError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Konnte Volume E: nicht oeffnen (Adminrechte? Laufwerk in Benutzung?)");
        EXPECT_FALSE(e.access_denied());
    }
}

#else

// True when nothing in this process holds `path` open any more: only then
// can it be opened with no sharing at all.
bool not_held_open(const std::string& path) {
    const std::filesystem::path p = test::from_utf8(path);
    HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// A file is no volume: it has no file system to lift the DASD bound of, so
// the call fails (on Windows and in Wine alike). The failure must surface as
// an error with no handle left open, never as a device that silently reads
// only part of a partition.
TEST(OsDeviceWin32, VolumeOpenReportsARefusedDasdCallAndClosesTheHandle) {
    TempDir dir;
    const std::string path = dir.write("vol.img", test::pattern(8192, 6));
    try {
        DevicePtr dev = open_volume_device(path, DeviceOptions{false, false});
        ADD_FAILURE() << "a file accepted FSCTL_ALLOW_EXTENDED_DASD_IO";
    } catch (const OsError& e) {
        EXPECT_NE(std::string(e.what()).find("nicht freigeben"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(not_held_open(path));
}

TEST(OsDeviceWin32, LockedVolumeOpenFailsWithoutDasdAndLeavesNothingOpen) {
    TempDir dir;
    const std::string path = dir.write("vol.img", test::pattern(8192, 7));
    EXPECT_THROW(open_locked_volume_device(path, "E"), OsError);
    EXPECT_TRUE(not_held_open(path));
    EXPECT_EQ(test::read_all(path), test::pattern(8192, 7));
    try {
        open_locked_volume_device(dir.file("none.img"), "E");
        ADD_FAILURE() << "opened a missing volume";
    } catch (const OsError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Konnte Volume E: nicht oeffnen (Adminrechte? Laufwerk in Benutzung?)");
        EXPECT_FALSE(e.access_denied());
    }
}

#endif

}  // namespace
}  // namespace velmora
