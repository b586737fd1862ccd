// The simulated machine's description and image files.
#include "platform/sim/sim_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/sim/sim_image.h"
#include "platform/sim/simulated_system.h"
#include "platform/test_util.h"

namespace velmora {
namespace {

using test::kUnit;

SimMachine small_machine() {
    SimMachine m;
    m.boot_disk = 0;
    SimDisk d;
    d.number = 0;
    d.friendly_name = "Platte";
    d.bus_type = "SATA";
    d.media_type = "HDD";
    d.size = 64 * kUnit;
    SimPartition c;
    c.letter = "C";
    c.offset = kUnit;
    c.size = 20 * kUnit;
    c.label = "System";
    c.fs_type = "NTFS";
    c.fs_size = 20 * kUnit - 4096;
    SimPartition efi;
    efi.offset = 21 * kUnit;
    efi.size = kUnit;
    efi.fs_type = "EFI";
    efi.mounted = false;
    d.partitions = {c, efi};
    m.disks = {d};
    return m;
}

TEST(SimMachine, JsonRoundTrip) {
    SimMachine m = small_machine();
    m.system_drive = "D:";
    m.disks[0].offline = true;
    m.disks[0].partitions[0].bitmap_file = "belegung.txt";
    const SimMachine back = machine_from_json(machine_to_json(m));
    EXPECT_EQ(machine_to_json(back), machine_to_json(m));
    EXPECT_EQ(back.system_drive, "D:");
    EXPECT_EQ(back.disks[0].partitions[0].bitmap_file, "belegung.txt");
    EXPECT_FALSE(machine_from_json(machine_to_json(small_machine())).system_drive);
}

TEST(SimMachine, DiskFaultRangesRoundTripAndMalformedOnesAreRefused) {
    SimMachine m = small_machine();
    m.disks[0].corrupt_writes = {{4096, 3}, {10, 1}};
    m.disks[0].slow_ranges = {{0, 512}};
    const SimMachine back = machine_from_json(machine_to_json(m));
    EXPECT_EQ(back.disks[0].corrupt_writes, m.disks[0].corrupt_writes);
    EXPECT_EQ(back.disks[0].slow_ranges, m.disks[0].slow_ranges);
    for (const char* bad : {R"("x")", R"([[1]])", R"([[1, 0]])", R"([[-1, 4]])",
                            R"([[18446744073709551615, 2]])", R"([["1", 2]])"}) {
        nlohmann::json j = machine_to_json(small_machine());
        j["disks"][0]["corrupt_writes"] = nlohmann::json::parse(bad);
        EXPECT_THROW(machine_from_json(j), std::invalid_argument) << bad;
    }
}

TEST(SimMachine, InvalidDescriptionsAreRefused) {
    using Edit = void (*)(SimMachine&);
    const Edit edits[] = {
        [](SimMachine& m) { m.disks[0].number = -1; },
        [](SimMachine& m) { m.disks.push_back(m.disks[0]); },        // number twice
        [](SimMachine& m) { m.disks[0].size = 1000; },               // not a multiple of 512
        [](SimMachine& m) { m.disks[0].partitions[0].offset = 0; },  // over the table
        [](SimMachine& m) { m.disks[0].partitions[1].offset = 20 * kUnit; },  // overlap
        [](SimMachine& m) { m.disks[0].partitions[1].size = 64 * kUnit; },    // past the end
        [](SimMachine& m) { m.disks[0].partitions[0].letter = "c"; },
        [](SimMachine& m) { m.disks[0].partitions[0].letter = "C:"; },
        [](SimMachine& m) { m.disks[0].partitions[0].letter = "../x"; },
        [](SimMachine& m) { m.disks[0].partitions[1].letter = "C"; },  // letter twice
        [](SimMachine& m) { m.disks[0].sector_size = 1024; },
        [](SimMachine& m) {  // not in whole 4096-byte sectors
            m.disks[0].sector_size = 4096;
            m.disks[0].partitions[1].size = kUnit + 512;
        },
        [](SimMachine& m) { m.disks[0].partitions[0].fs_size = 21 * kUnit; },  // past its partition
        [](SimMachine& m) { m.disks[0].partition_style = "APM"; },
        [](SimMachine& m) { m.disks[0].image = "../disk0.img"; },  // outside the folder
        [](SimMachine& m) { m.disks[0].image = "machine.json"; },
        // The manifest's own temporary file, which every save rewrites.
        [](SimMachine& m) { m.disks[0].image = "machine.json.neu"; },
        // A NUL ends the name the OS sees: this would be disk1.img.
        [](SimMachine& m) { m.disks[0].image = std::string("disk1.img\0x", 11); },
        [](SimMachine& m) { m.disks[0].image = "disk\x01.img"; },
        // Files the program itself writes into the folder, and Windows' device names.
        [](SimMachine& m) { m.disks[0].image = "Velmora-Lesefehler-2026-12-21_01-02-03.txt"; },
        [](SimMachine& m) { m.disks[0].image = "velmora-disk-1.lock"; },
        [](SimMachine& m) { m.disks[0].image = "NUL.img"; },
        [](SimMachine& m) { m.disks[0].image = "com1"; },
        // A partition's bitmap file obeys the same rules.
        [](SimMachine& m) { m.disks[0].partitions[0].bitmap_file = "../belegung.txt"; },
        [](SimMachine& m) { m.disks[0].partitions[0].bitmap_file = "machine.json"; },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        SimMachine m = small_machine();
        edits[i](m);
        EXPECT_THROW(validate_machine(m), std::invalid_argument) << "edit " << i;
    }
    EXPECT_NO_THROW(validate_machine(small_machine()));
}

TEST(SimMachine, MalformedManifestIsAnError) {
    test::TempDir dir;
    test::write_file(dir.file("machine.json"), "{\"disks\": [{\"number\": \"x\"}]}");
    EXPECT_THROW(load_machine(dir.path()), std::invalid_argument);
    test::write_file(dir.file("machine.json"), "{\"disks\": [");
    EXPECT_THROW(load_machine(dir.path()), std::invalid_argument);
    test::TempDir empty;
    EXPECT_THROW(SimulatedSystem{empty.path()}, std::exception);
}

// A manifest's numbers are read as they stand: a negative size or a
// fractional disk number is no size or number, not one after a cast.
TEST(SimMachine, NumbersThatAreNotWholeOrNotPositiveAreRefused) {
    const std::pair<const char*, nlohmann::json> cases[] = {
        {"number", 0.5},       {"number", 1e300},      {"size", -33554432}, {"size", 4.5e6},
        {"sector_size", -512}, {"sector_size", 512.0}, {"boot_disk", 0.5},  {"boot_disk", "0"},
    };
    for (const auto& [key, value] : cases) {
        nlohmann::json j = machine_to_json(small_machine());
        if (std::string(key) == "boot_disk")
            j[key] = value;
        else
            j["disks"][0][key] = value;
        EXPECT_THROW(machine_from_json(j), std::invalid_argument) << key << " " << value;
    }
    for (const char* key : {"offset", "size", "fs_size"}) {
        nlohmann::json j = machine_to_json(small_machine());
        j["disks"][0]["partitions"][0][key] = -static_cast<std::int64_t>(kUnit);
        EXPECT_THROW(machine_from_json(j), std::invalid_argument) << key;
    }
}

// Two disks of one file would be written through each other; a FIFO would
// hang the job, a directory or a short file is no disk of that size.
TEST(SimMachine, ImagesThatAreNotRegularFilesOfTheirOwnAreRefused) {
    namespace fs = std::filesystem;
    using Arrange = void (*)(const test::TempDir&);
    struct Case {
        const char* what;
        const char* image;  // disk 1's image name
        Arrange arrange;    // run once the manifest names it
    };
    const Case cases[] = {
        {"hard link to another disk", "hard.img",
         [](const test::TempDir& d) {
             fs::create_hard_link(d.file("disk0.img"), d.file("hard.img"));
         }},
        {"hard link to the manifest", "manifest.img",
         [](const test::TempDir& d) {
             fs::create_hard_link(d.file("machine.json"), d.file("manifest.img"));
         }},
        {"directory", "dir.img",
         [](const test::TempDir& d) { fs::create_directory(d.file("dir.img")); }},
#ifndef _WIN32  // Wine makes neither links of this kind nor FIFOs
        {"symbolic link to another disk", "link.img",
         [](const test::TempDir& d) {
             fs::create_symlink(d.file("disk0.img"), d.file("link.img"));
         }},
        {"FIFO", "fifo.img",
         [](const test::TempDir& d) { ASSERT_EQ(::mkfifo(d.file("fifo.img").c_str(), 0600), 0); }},
#endif
        {"shorter than its size", "disk1.img",
         [](const test::TempDir& d) { fs::resize_file(d.file("disk1.img"), 32 * kUnit - 512); }},
        {"missing", "disk1.img", [](const test::TempDir& d) { fs::remove(d.file("disk1.img")); }},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        SimMachine m = small_machine();
        SimDisk second = m.disks[0];
        second.number = 1;
        second.size = 32 * kUnit;
        second.partitions.clear();
        m.disks.push_back(second);
        build_machine(dir.path(), m);
        m.disks[1].image = c.image;
        save_machine(dir.path(), m);
        c.arrange(dir);
        EXPECT_THROW(SimulatedSystem{dir.path()}, std::invalid_argument) << c.what;
    }
    test::TempDir fine;
    build_machine(fine.path(), small_machine());
    EXPECT_NO_THROW(SimulatedSystem{fine.path()});
}

// Copying or destroying a value this deep would recurse until the stack ends.
TEST(SimMachine, DeeplyNestedManifestIsRefused) {
    test::TempDir dir;
    test::write_file(dir.file("machine.json"),
                     "{\"disks\":" + std::string(200000, '[') + std::string(200000, ']') + "}");
    try {
        load_machine(dir.path());
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("zu tief verschachtelt"), std::string::npos)
            << e.what();
    }
}

TEST(SimMachine, ImagesHoldTableHeadersAndContent) {
    test::TempDir dir;
    SimMachine m = small_machine();
    m.disks[0].image = "Platte Null.img";
    m.disks[0].serial = "S-0";
    build_machine(dir.path(), m);
    const std::string disk = dir.file("Platte Null.img");
    EXPECT_EQ(file_size_or_zero(disk), 64 * kUnit);
    EXPECT_EQ(file_size_or_zero(dir.file("volC.img")), 0u);  // a volume is no file of its own

    const auto entries = parse_mbr(read_bytes(disk, 0, 512));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].offset, kUnit);
    EXPECT_EQ(entries[0].size, 20 * kUnit);
    EXPECT_EQ(entries[1].type, MBR_TYPE_EFI);
    EXPECT_NE(read_bytes(disk, 440, 4), std::vector<std::uint8_t>(4, 0));  // a disk signature

    const auto h = parse_volume_header(read_bytes(disk, kUnit, 512));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->label, "System");
    EXPECT_EQ(h->fs_type, "NTFS");
    EXPECT_EQ(h->fs_size, 20 * kUnit - 4096);

    // Content spreads over the partition up to its end, past its file system.
    const std::string v = test::read_file(disk).substr(kUnit, 20 * kUnit);
    EXPECT_NE(v.substr(4096, 4096).find_first_not_of('\0'), std::string::npos);
    EXPECT_NE(v.substr(v.size() - 4096).find_first_not_of('\0'), std::string::npos);
    const SimMachine back = load_machine(dir.path());
    EXPECT_EQ(back.disks[0].partitions[0].label, "System");
    EXPECT_EQ(back.disks[0].image, "Platte Null.img");
    EXPECT_EQ(back.disks[0].serial, "S-0");
    EXPECT_EQ(back.disks[0].sector_size, 512u);
}

TEST(SimMachine, FourKSectorDiskCountsItsTableInFourKSectors) {
    test::TempDir dir;
    SimMachine m = small_machine();
    m.disks[0].sector_size = 4096;
    build_machine(dir.path(), m);
    const auto entries = parse_mbr(read_bytes(dir.file("disk0.img"), 0, 4096), 4096);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].offset, kUnit);
    EXPECT_EQ(entries[1].size, kUnit);
    // Read with 512-byte sectors the same table points elsewhere.
    EXPECT_EQ(parse_mbr(read_bytes(dir.file("disk0.img"), 0, 512))[0].offset, kUnit / 8);
}

TEST(SimMachine, DemoMachine) {
    test::TempDir dir;
    const SimMachine m = create_demo_machine(dir.path(), kUnit);
    ASSERT_EQ(m.disks.size(), 4u);
    EXPECT_EQ(m.boot_disk, 0);
    EXPECT_EQ(m.disks[0].bus_type, "NVMe");
    EXPECT_EQ(m.disks[0].media_type, "SSD");
    EXPECT_EQ(m.disks[1].friendly_name, "Backup");
    EXPECT_EQ(m.disks[2].bus_type, "USB");
    EXPECT_TRUE(m.disks[3].partitions.empty());
    for (const auto& d : m.disks)
        EXPECT_EQ(file_size_or_zero(dir.file(sim_disk_file(d.number))), d.size);
    // C:'s file system ends a few sectors before its partition does.
    const SimPartition& c = m.disks[0].partitions[1];
    EXPECT_EQ(c.letter, "C");
    EXPECT_LT(c.fs_size, c.size);
    EXPECT_GE(c.fs_size, c.size - 64 * 512);
    // A disk clone of the system disk fits onto the spare disk.
    EXPECT_LE(m.disks[0].size, m.disks[3].size);
    EXPECT_THROW(create_demo_machine(dir.path(), 1000), std::invalid_argument);
}

}  // namespace
}  // namespace velmora
