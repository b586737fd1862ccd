// The media faults of a simulated disk: bad ranges fail every read with the
// OS's I/O error, through the disk, its volume and a shadow copy of it; a
// flaky range fails its first read only. The manifest keeps them.
#include <gtest/gtest.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "os/os_error.h"
#include "platform/sim/simulated_system.h"
#include "platform/test_util.h"

namespace velmora {
namespace {

constexpr std::uint64_t KiB = 1024;

SimMachine faulty_machine() {
    SimDisk d;
    d.number = 1;
    d.friendly_name = "Alte Platte";
    d.size = 256 * KiB;
    SimPartition e;
    e.letter = "E";
    e.offset = 64 * KiB;
    e.size = 128 * KiB;
    e.fs_type = "NTFS";
    d.partitions = {e};
    d.bad_ranges = {{96 * KiB, 512}};
    d.flaky_ranges = {{70 * KiB, 512}};
    SimMachine m;
    m.disks = {d};
    return m;
}

// The code the read failed with; 0 when it succeeded.
std::int64_t read_error(Device& dev, std::uint64_t at) {
    std::vector<std::uint8_t> b(4096);
    try {
        dev.read_at(at, b.data(), b.size());
        return 0;
    } catch (const OsError& e) {
        EXPECT_FALSE(e.access_denied());
        EXPECT_NE(std::string(e.what()).find("Lesefehler bei Byte"), std::string::npos);
        return e.code();
    }
}

#ifdef _WIN32
constexpr std::int64_t IO_ERROR = 23;  // ERROR_CRC
#else
constexpr std::int64_t IO_ERROR = EIO;
#endif

TEST(SimMediaFaults, BadRangesFailEveryReadOnEveryHandleOntoThem) {
    test::TempDir dir;
    build_machine(dir.path(), faulty_machine());
    SimulatedSystem sys(dir.path());
    DevicePtr disk = sys.open_disk(1, DeviceOptions{});
    EXPECT_EQ(read_error(*disk, 96 * KiB - 4096 + 512), IO_ERROR);  // touches its first sector
    EXPECT_EQ(read_error(*disk, 96 * KiB), IO_ERROR);
    EXPECT_EQ(read_error(*disk, 96 * KiB), IO_ERROR);  // every time
    EXPECT_EQ(read_error(*disk, 96 * KiB + 512), 0);   // the next sector reads
    DevicePtr vol = sys.open_volume("E", DeviceOptions{});
    EXPECT_EQ(read_error(*vol, 32 * KiB), IO_ERROR);
    const ShadowCopy shadow = sys.create_vss_shadow("E", {});
    ASSERT_TRUE(shadow.device);
    DevicePtr snap = sys.open_snapshot(*shadow.device, DeviceOptions{});
    EXPECT_EQ(read_error(*snap, 32 * KiB), IO_ERROR);
    EXPECT_EQ(read_error(*snap, 0), 0);
}

TEST(SimMediaFaults, AFlakyRangeFailsItsFirstReadOnly) {
    test::TempDir dir;
    build_machine(dir.path(), faulty_machine());
    SimulatedSystem sys(dir.path());
    DevicePtr vol = sys.open_volume("E", DeviceOptions{});
    EXPECT_EQ(read_error(*vol, 4 * KiB), IO_ERROR);  // disk 70 KiB
    EXPECT_EQ(read_error(*vol, 4 * KiB), 0);
    DevicePtr disk = sys.open_disk(1, DeviceOptions{});
    EXPECT_EQ(read_error(*disk, 68 * KiB), 0);  // the same sector, from the disk
}

TEST(SimMediaFaults, TheManifestKeepsTheRangesAndRefusesBadOnes) {
    const SimMachine m = faulty_machine();
    const nlohmann::json j = machine_to_json(m);
    EXPECT_EQ(j["disks"][0]["bad_ranges"], nlohmann::json::parse("[[98304, 512]]"));
    EXPECT_EQ(j["disks"][0]["flaky_ranges"], nlohmann::json::parse("[[71680, 512]]"));
    const SimMachine back = machine_from_json(j);
    EXPECT_EQ(back.disks[0].bad_ranges, m.disks[0].bad_ranges);
    EXPECT_EQ(back.disks[0].flaky_ranges, m.disks[0].flaky_ranges);
    for (const char* wrong :
         {"[[0, 0]]", "[[262144, 512]]", "[[261632, 1024]]", "[[5]]", "[[-1, 512]]", "\"0-512\""}) {
        nlohmann::json bad = j;
        bad["disks"][0]["bad_ranges"] = nlohmann::json::parse(wrong);
        EXPECT_THROW(machine_from_json(bad), std::invalid_argument) << wrong;
    }
}

}  // namespace
}  // namespace velmora
