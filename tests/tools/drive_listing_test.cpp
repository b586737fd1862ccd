// The listing of "velmora-cli list" over a simulated machine.
#include "tools/drive_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/sim/simulated_system.h"
#include "platform/test_util.h"

namespace velmora {
namespace {

constexpr std::uint64_t kUnit = 64 * 1024;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::vector<std::string> list(const std::vector<std::string>& lines, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind(name + "\t", 0) == 0) out.push_back(l.substr(name.size() + 1));
    return out;
}

TEST(DriveListing, DemoMachine) {
    test::TempDir dir;
    create_demo_machine(dir.path(), kUnit);
    SimulatedSystem sys(dir.path());
    const auto lines = lines_of(list_drives(sys));

    EXPECT_EQ(list(lines, "clone-sources-disk").size(), 4u);
    const auto targets = list(lines, "clone-targets-disk");
    ASSERT_EQ(targets.size(), 3u);  // the boot disk is no target
    EXPECT_EQ(targets[0], "Disk 1 — Backup (0.0 GB, SATA)\t" + sys.disk_device_path(1) + "\t" +
                              std::to_string(72 * kUnit));
    EXPECT_EQ(list(lines, "clone-sources-partition").size(), 4u);
    const auto vol_targets = list(lines, "clone-targets-partition");
    // nor is the system volume, nor D: beside it on the system disk
    ASSERT_EQ(vol_targets.size(), 2u);
    EXPECT_EQ(vol_targets[0].substr(0, vol_targets[0].find('\t')), "E:  Sicherung  (0.0 GB)");
    EXPECT_EQ(list(lines, "wipe-targets"), targets);
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"boot-disk 0", "media 0 SSD", "media 1 HDD",
                                              "media 2 Unspecified", "media 3 SSD"}));
}

// The boot-disk query fails, but the system volume's own disk is known: the
// console offers what the window offers (every other disk), not nothing.
TEST(DriveListing, TargetsComeFromTheSystemsProtectionAsInTheWindow) {
    test::TempDir dir;
    create_demo_machine(dir.path(), kUnit);
    SimMachine m = load_machine(dir.path());
    m.boot_disk = -1;
    save_machine(dir.path(), m);
    SimulatedSystem sys(dir.path());
    ASSERT_EQ(sys.get_boot_disk_number(), -1);
    const auto lines = lines_of(list_drives(sys));
    const auto targets = list(lines, "wipe-targets");
    ASSERT_EQ(targets.size(), 3u);
    for (const std::string& t : targets) EXPECT_EQ(t.rfind("Disk 0", 0), std::string::npos) << t;
    EXPECT_EQ(list(lines, "clone-targets-disk"), targets);
}

TEST(DriveListing, OddTextsStayOnOneLineOfFourFields) {
    test::TempDir dir;
    SimMachine m;
    SimDisk d{
        0, "Platte\tmit\nUmbruch \\", "SATA", "HDD", "MBR", 32 * kUnit, false, {}, "", 512, "", {},
        {}};
    d.partitions = {{"G", kUnit, 8 * kUnit, "a\tb", "NTFS", "Fixed", true, 0}};
    m.disks = {d};
    build_machine(dir.path(), m);
    SimulatedSystem sys(dir.path());
    const auto lines = lines_of(list_drives(sys));
    const auto disks = list(lines, "clone-sources-disk");
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].substr(0, disks[0].find('\t')),
              "Disk 0 — Platte\\tmit\\nUmbruch \\ (0.0 GB, SATA)");
    const auto vols = list(lines, "clone-sources-partition");
    ASSERT_EQ(vols.size(), 1u);
    EXPECT_EQ(std::count(vols[0].begin(), vols[0].end(), '\t'), 2);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "boot-disk -1"), lines.end());
}

// A name could drive the terminal that shows the list (ESC starts a control
// sequence, BEL rings): every control character, also the C1 ones of UTF-8
// (U+009B opens a sequence too), comes out escaped; other text stays.
TEST(DriveListing, ControlCharactersInNamesAreEscaped) {
    test::TempDir dir;
    SimMachine m;
    SimDisk d;
    d.bus_type = "SATA";
    d.size = 32 * kUnit;
    d.friendly_name = std::string(
                          "A\x1b[2J\x07"
                          "B") +
                      '\x7f' + '\x01' + "\xc2\x9b\xc3\xa4";
    m.disks = {d};
    build_machine(dir.path(), m);
    SimulatedSystem sys(dir.path());
    const std::string text = list_drives(sys);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\t' || c == '\n' || (u >= 0x20 && u != 0x7f)) << int(u);
    }
    const auto disks = list(lines_of(text), "clone-sources-disk");
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].substr(0, disks[0].find('\t')),
              "Disk 0 — A\\x1b[2J\\x07B\\x7f\\x01\\u009b\xc3\xa4 (0.0 GB, SATA)");
}

// A disk without a name reports none, as Windows does: it is listed as "?"
// and confirmed by "?", not by the bare "Disk 1 —".
TEST(DriveListing, ADiskWithoutANameIsShownAsAQuestionMark) {
    test::TempDir dir;
    SimMachine m;
    m.boot_disk = 0;
    SimDisk boot;
    boot.friendly_name = "System";
    boot.size = 32 * kUnit;
    SimDisk nameless;
    nameless.number = 1;
    nameless.bus_type = "USB";
    nameless.size = 32 * kUnit;
    m.disks = {boot, nameless};
    build_machine(dir.path(), m);
    SimulatedSystem sys(dir.path());
    const auto targets = list(lines_of(list_drives(sys)), "wipe-targets");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].substr(0, targets[0].find('\t')), "Disk 1 — ? (0.0 GB, USB)");
}

}  // namespace
}  // namespace velmora
