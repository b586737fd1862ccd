// Source lists, display texts, short and confirmation names, and the target
// exclusion of the system disk and the system volume.
#include "inventory/source_lists.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "inventory/drive_names.h"

namespace velmora {
namespace {

// Builds a record from the members that shape the display text. The serial number, unique ID and
// boot flags stay unset, so tests that need them add them afterwards.
DiskRecord disk(std::optional<std::int64_t> number, std::optional<std::string> name,
                std::optional<std::uint64_t> size, std::optional<std::string> bus) {
    DiskRecord d;
    d.Number = number;
    d.FriendlyName = std::move(name);
    d.Size = size;
    d.BusType = std::move(bus);
    return d;
}

// Path is left unset here; the identity test fills it in itself.
VolumeRecord volume(std::optional<std::string> letter, std::optional<std::string> label,
                    std::optional<std::string> fs, std::optional<std::uint64_t> size) {
    VolumeRecord v;
    v.DriveLetter = std::move(letter);
    v.FileSystemLabel = std::move(label);
    v.FileSystemType = std::move(fs);
    v.Size = size;
    return v;
}

// The common machine has disks 0 to 2, volumes C to E and boot disk 0. Its protected_disks is left
// at the default, so disk 0 is kept out of the targets through boot_disk alone. It is returned by
// value, so a test may change its copy freely.
InventorySnapshot machine() {
    InventorySnapshot s;
    s.disks = {disk(0, "Samsung SSD 980", 1'000'204'886'016, "NVMe"),
               disk(1, "Backup", 500'107'862'016, "SATA"),
               disk(2, "Backup (alt)", 1'000'000'000'000, "USB")};
    s.volumes = {volume("C", "System", "NTFS", 999'000'000'000),
                 volume("D", "Sicherung Ü", "NTFS", 500'000'000'000),
                 volume("E", "Daten", "NTFS", 256'060'514'304)};
    s.boot_disk = 0;
    return s;
}

// Goes through disk_sources, so the tests see texts and paths as the real list builds them. The
// record needs a number: without one it is skipped, and at(0) throws on the empty list.
DiskSource one_disk(DiskRecord d) {
    InventorySnapshot s;
    s.disks = {std::move(d)};
    return disk_sources(s).at(0);
}

// The same for a volume, whose record must have a letter to be listed.
DiskSource one_volume(VolumeRecord v) {
    InventorySnapshot s;
    s.volumes = {std::move(v)};
    return volume_sources(s).at(0);
}

std::vector<std::string> displays(const std::vector<DiskSource>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.display);
    return out;
}

TEST(DisplayNames, WorkedExamples) {
    // Sizes use decimal units: 500107862016 bytes show as 500.1 GB, and 10^12 bytes switch to 1.00
    // TB with two decimals. A volume with an empty or missing label shows its file system instead,
    // and a disk with a missing name shows a question mark, but an empty disk name stays empty.
    const struct {
        DiskSource source;
        const char* display;
        const char* short_text;
        const char* confirm;
    } cases[] = {
        {one_disk(disk(1, "Backup", 500'107'862'016, "SATA")), "Disk 1 — Backup (500.1 GB, SATA)",
         "Disk 1 — Backup", "Backup"},
        {one_disk(disk(2, "Backup (alt)", 1'000'000'000'000, "USB")),
         "Disk 2 — Backup (alt) (1.00 TB, USB)", "Disk 2 — Backup", "Backup (alt)"},
        {one_volume(volume("E", "Daten", "NTFS", 256'060'514'304)), "E:  Daten  (256.1 GB)",
         "E:  Daten ", "E:  Daten"},
        {one_volume(volume("F", "", "NTFS", 32'000'000'000)), "F:  NTFS  (32.0 GB)", "F:  NTFS ",
         "F:  NTFS"},
        {one_volume(volume("F", std::nullopt, "NTFS", 32'000'000'000)), "F:  NTFS  (32.0 GB)",
         "F:  NTFS ", "F:  NTFS"},
        {one_volume(volume("F", "", std::nullopt, 32'000'000'000)), "F:    (32.0 GB)",
         "F:   ", "F:"},
        {one_disk(disk(3, std::nullopt, std::nullopt, std::nullopt)), "Disk 3 — ? (0 GB, )",
         "Disk 3 — ?", "?"},
        // Empty name: the fallback is the short name without its trailing blank,
        // so the trimmed typed text can match it.
        {one_disk(disk(3, "", 0, "SATA")), "Disk 3 —  (0 GB, SATA)", "Disk 3 — ", "Disk 3 —"},
        // Firmware names padded with blanks are confirmed without them.
        {one_disk(disk(4, " WDC WD10 ", 0, "SATA")), "Disk 4 —  WDC WD10  (0 GB, SATA)",
         "Disk 4 —  WDC WD10 ", "WDC WD10"},
        {one_disk(disk(5, "   ", 0, "SATA")), "Disk 5 —     (0 GB, SATA)", "Disk 5 —    ",
         "Disk 5 —"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.source.display, c.display);
        // The short name ends before the first blank followed by a parenthesis. "Backup (alt)"
        // therefore loses its own suffix too, and a volume keeps one of the two blanks that stand
        // before its size.
        EXPECT_EQ(short_name(c.source.display), c.short_text) << c.display;
        // A disk is confirmed by its trimmed name, with "(alt)" kept. A volume is confirmed by its
        // trimmed short name, so "E:  Daten " becomes "E:  Daten" and keeps the two blanks inside.
        EXPECT_EQ(confirm_name(c.source), c.confirm) << c.display;
        // The wipe name is compared for disks only, where it must agree with the general
        // confirmation name.
        if (c.source.kind == DriveKind::disk) {
            EXPECT_EQ(confirm_wipe_name(c.source), c.confirm);
        }
    }
    // Without a size in parentheses the whole text is kept. In the next example the first
    // parenthesis has no blank before it, so the cut falls at the second one.
    EXPECT_EQ(short_name("no parenthesis"), "no parenthesis");
    EXPECT_EQ(short_name("a(b) (c)"), "a(b)");
}

TEST(DiskSources, FieldsPathsAndExtra) {
    const auto list = disk_sources(machine());
    ASSERT_EQ(list.size(), 3u);
    // Without the C++ escapes the path reads \\.\PhysicalDrive1, the Windows name for the raw
    // disk.
    EXPECT_EQ(list[1].path, "\\\\.\\PhysicalDrive1");
    EXPECT_EQ(list[1].size, 500'107'862'016u);
    EXPECT_EQ(list[1].kind, DriveKind::disk);
    // A disk entry carries a number and a name, a volume entry a letter. Asking for the one that
    // does not apply gives an empty optional.
    EXPECT_EQ(list[1].number(), 1);
    EXPECT_EQ(list[1].name(), "Backup");
    EXPECT_FALSE(list[1].letter());

    const auto vols = volume_sources(machine());
    ASSERT_EQ(vols.size(), 3u);
    EXPECT_EQ(vols[1].display, "D:  Sicherung Ü  (500.0 GB)");
    EXPECT_EQ(vols[1].path, "\\\\.\\D:");
    EXPECT_EQ(vols[1].kind, DriveKind::partition);
    EXPECT_EQ(vols[1].letter(), "D");
    EXPECT_FALSE(vols[1].number());

    // A simulated machine passes its own device paths.
    const auto sim = disk_sources(
        machine(), false, [](std::int64_t n) { return "/sim/disk" + std::to_string(n) + ".img"; });
    // The path function gets the record's disk number; in this fixture numbers and list positions
    // happen to agree.
    EXPECT_EQ(sim[2].path, "/sim/disk2.img");
    const auto simv = volume_sources(machine(), false,
                                     "C:", [](const std::string& l) { return "/sim/vol-" + l; });
    // The function gets the bare letter C without a colon, although the system drive is passed as
    // "C:".
    EXPECT_EQ(simv[0].path, "/sim/vol-C");
}

TEST(DiskSources, BootDiskExclusion) {
    InventorySnapshot s = machine();
    // The true argument asks for the target list. The remaining disks keep their order and display
    // texts.
    EXPECT_EQ(displays(disk_sources(s, true)),
              (std::vector<std::string>{"Disk 1 — Backup (500.1 GB, SATA)",
                                        "Disk 2 — Backup (alt) (1.00 TB, USB)"}));
    EXPECT_EQ(disk_sources(s, false).size(), 3u);  // sources keep the system disk

    // With disk 2 as the boot disk, disk 0 becomes a target again: the exclusion follows
    // boot_disk, not a fixed number.
    s.boot_disk = 2;
    EXPECT_EQ(disk_sources(s, true).size(), 2u);
    EXPECT_EQ(disk_sources(s, true).back().number(), 1);
}

// Unknown means closed: with no source naming the system disk, no disk is a
// target; every disk any source names is left out.
TEST(DiskSources, TargetsFollowTheProtectedSetAndFailClosed) {
    // A boot_disk of -1 means unknown. Either a boot disk or a set marked known opens the list,
    // and then the numbers of both are left out: boot disk 0 with set {2} leaves only 1. In the
    // IsSystem row the set names disk 1 but is not known, so disks 0 and 2 are refused as well.
    const struct {
        const char* what;
        int boot_disk;
        std::vector<std::int64_t> protected_numbers;
        bool known;
        std::vector<std::int64_t> targets;
    } cases[] = {
        {"nothing known", -1, {}, false, {}},       {"only an IsSystem disk", -1, {1}, false, {}},
        {"boot disk alone", 0, {}, false, {1, 2}},  {"protected set alone", -1, {0}, true, {1, 2}},
        {"a second disk named", 0, {2}, true, {1}}, {"boot disk and set differ", 1, {0}, true, {2}},
    };
    for (const auto& c : cases) {
        InventorySnapshot s = machine();
        s.boot_disk = c.boot_disk;
        s.protected_disks.numbers = {c.protected_numbers.begin(), c.protected_numbers.end()};
        s.protected_disks.known = c.known;
        std::vector<std::int64_t> got;
        // The dereference relies on disk_sources listing only disks that have a number.
        for (const auto& d : disk_sources(s, true)) got.push_back(*d.number());
        EXPECT_EQ(got, c.targets) << c.what;
        EXPECT_EQ(disk_sources(s, false).size(), 3u) << c.what;  // sources list every disk
    }
}

// The identity is copied from the record along with the display data, so a drive can later be
// recognised by more than its visible name.
TEST(DiskSources, EntriesCarryTheDrivesIdentity) {
    InventorySnapshot s;
    DiskRecord d = disk(4, "Stick", 16'000'000'000, "USB");
    d.SerialNumber = "AA11";
    d.UniqueId = "USBSTOR\\DISK&VEN_X";
    s.disks = {d};
    VolumeRecord v = volume("F", "Daten", "NTFS", 1000);
    // A volume's Path becomes volume_path in its identity, while a disk is identified by its
    // serial number, unique ID, bus and size.
    v.Path = "\\\\?\\Volume{1b2c}\\";
    s.volumes = {v};
    const DriveIdentity di = disk_sources(s)[0].identity;
    EXPECT_EQ(di.serial, "AA11");
    EXPECT_EQ(di.unique_id, "USBSTOR\\DISK&VEN_X");
    EXPECT_EQ(di.bus, "USB");
    EXPECT_EQ(di.size, 16'000'000'000u);
    EXPECT_TRUE(di.usable());
    const DriveIdentity vi = volume_sources(s)[0].identity;
    EXPECT_EQ(vi.volume_path, v.Path);
    EXPECT_EQ(vi.size, 1000u);
}

TEST(ProtectedDisks, UnionOfTheSources) {
    // Sets only the number and the two flags; std::nullopt stands for a flag the reply did not
    // contain.
    auto rec = [](std::int64_t n, std::optional<bool> boot, std::optional<bool> sys) {
        DiskRecord d;
        d.Number = n;
        d.IsBoot = boot;
        d.IsSystem = sys;
        return d;
    };
    // The numbers are merged from the boot disk, the flagged records and the native set: boot 0,
    // an IsSystem disk 1 and native {4} give {0, 1, 4}. The result is known once a boot disk, an
    // IsBoot record or a non-empty native set names a disk. IsSystem alone adds its number without
    // making the set known, and an empty native set counts like an absent one.
    const struct {
        const char* what;
        int boot;
        std::vector<DiskRecord> disks;
        std::optional<std::set<std::int64_t>> native;
        std::set<std::int64_t> numbers;
        bool known;
    } cases[] = {
        {"nothing", -1, {rec(0, false, false)}, std::nullopt, {}, false},
        {"script only", 0, {}, std::nullopt, {0}, true},
        {"IsBoot names it",
         -1,
         {rec(0, false, false), rec(1, true, false)},
         std::nullopt,
         {1},
         true},
        {"IsSystem alone protects but is not the Windows disk",
         -1,
         {rec(2, false, true)},
         std::nullopt,
         {2},
         false},
        {"native names a second disk", 0, {}, std::set<std::int64_t>{0, 3}, {0, 3}, true},
        {"native empty", -1, {}, std::set<std::int64_t>{}, {}, false},
        {"all three", 0, {rec(1, std::nullopt, true)}, std::set<std::int64_t>{4}, {0, 1, 4}, true},
    };
    for (const auto& c : cases) {
        const ProtectedDisks p = union_protected_disks(c.boot, c.disks, c.native);
        EXPECT_EQ(p.numbers, c.numbers) << c.what;
        EXPECT_EQ(p.known, c.known) << c.what;
    }
    // An unknown set refuses a disk it does not even contain. The parentheses around the braced
    // value are needed because the macro would otherwise split its arguments at the comma inside
    // the braces.
    EXPECT_FALSE((ProtectedDisks{{}, false}).allows(5));
    EXPECT_FALSE((ProtectedDisks{{5}, true}).allows(5));
    EXPECT_TRUE((ProtectedDisks{{5}, true}).allows(6));
}

TEST(DiskSources, RecordWithoutNumberIsSkipped) {
    InventorySnapshot s;
    s.disks = {disk(std::nullopt, "Ghost", 1, "USB"), disk(4, "Real", 1, "USB")};
    // A known boot disk is needed here. Without one the target list would be empty anyway, and the
    // test could not show that only the record without a number is dropped.
    s.boot_disk = 0;
    const auto list = disk_sources(s, true);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].number(), 4);
}

TEST(VolumeSources, SystemVolumeExclusion) {
    const InventorySnapshot s = machine();
    // Joins the letters in list order, so a single string comparison checks both which volumes
    // remain and their order. The dereference relies on listed volumes having a letter.
    const auto letters = [](const std::vector<DiskSource>& l) {
        std::string out;
        for (const auto& v : l) out += *v.letter();
        return out;
    };
    // Trailing colons are dropped, so "D", "D:" and even "E::" name a volume. What is left must be
    // a single letter that occurs among the volumes; otherwise the target list stays empty, as for
    // "CD" or Z.
    const struct {
        std::optional<std::string> system_drive;
        const char* targets;
    } cases[] = {
        {std::nullopt, ""},  // the system volume unknown: no volume is a target
        {"C:", "DE"},
        {"D:", "CE"},
        {"D", "CE"},
        {"E::", "CD"},
        {"", ""},
        {"CD", ""},
        {"c:", "DE"},  // letters name the same volume in either
                       // case
        {"Z:", ""},    // a letter no volume has: which one holds the system is unknown
    };
    for (const auto& c : cases) {
        EXPECT_EQ(letters(volume_sources(s, true, c.system_drive)), c.targets)
            << c.system_drive.value_or("<unset>");
        // The source list ignores the system drive, so a value that closes the target list still
        // leaves all three volumes readable as sources.
        EXPECT_EQ(letters(volume_sources(s, false, c.system_drive)), "CDE");
    }
    // This helper falls back to C when the variable is unset, but the first row above shows that
    // the target list does not rely on that guess and stays empty.
    EXPECT_EQ(system_letter(std::nullopt), "C");
    EXPECT_EQ(system_letter("D:"), "D");
}

TEST(VolumeSources, UnletteredVolumesAreSkipped) {
    InventorySnapshot s;
    // An empty letter is treated like a missing one, since neither gives a device path. G has
    // nothing but its letter and is still listed.
    s.volumes = {volume(std::nullopt, "Recovery", "NTFS", 1), volume("", "x", "NTFS", 1),
                 volume("G", std::nullopt, std::nullopt, std::nullopt)};
    const auto list = volume_sources(s);
    ASSERT_EQ(list.size(), 1u);
    // The four blanks are the two before the label and the two before the size, with nothing
    // between them. The unknown size reads as 0.
    EXPECT_EQ(list[0].display, "G:    (0 GB)");
    EXPECT_EQ(list[0].size, 0u);
}

TEST(Sources, ModeSelectsTheListAndTargetsShareDisplayTexts) {
    const InventorySnapshot s = machine();
    const auto src = sources(s, DriveKind::disk, false);
    const auto dst = sources(s, DriveKind::disk, true);
    EXPECT_EQ(src.size(), 3u);
    EXPECT_EQ(dst.size(), 2u);
    // The target list lacks disk 0, so disk 1 is at index 1 among the sources and at index 0 among
    // the targets. The two lists must be matched with same_drive, not by position.
    EXPECT_TRUE(src[1].same_drive(dst[0]));  // the same disk on both sides
    EXPECT_FALSE(src[1].same_drive(dst[1]));

    // With D: as the system drive, C becomes a permitted target, so the letter C has no special
    // standing once the system drive is given.
    const auto vsrc = sources(s, DriveKind::partition, false, "D:");
    const auto vdst = sources(s, DriveKind::partition, true, "D:");
    EXPECT_EQ(vsrc.size(), 3u);
    ASSERT_EQ(vdst.size(), 2u);
    EXPECT_EQ(vdst[0].letter(), "C");
    EXPECT_EQ(vdst[1].letter(), "E");

    // An empty snapshot gives an empty list for both kinds, with no exception.
    EXPECT_TRUE(sources(InventorySnapshot{}, DriveKind::disk, true).empty());
    EXPECT_TRUE(sources(InventorySnapshot{}, DriveKind::partition, true).empty());
}

TEST(DiskSourceExtra, AccessorsAreTyped) {
    DiskSource d;
    // The two entries have swapped types: the number is stored as text and the name as an integer.
    // The accessors do not convert, so "7" does not become 7 and both come back empty.
    d.extra = {{"number", std::string("7")}, {"name", std::int64_t{3}}};
    EXPECT_FALSE(d.number());
    EXPECT_FALSE(d.name());
    EXPECT_FALSE(d.letter());
    // An odd entry still gets a confirmation name from its display text.
    d.kind = DriveKind::disk;
    // With no readable name, the confirmation name comes from the display text, cut before the
    // blank and the parenthesis.
    d.display = "Disk 7 — X (0 GB, )";
    EXPECT_EQ(confirm_name(d), "Disk 7 — X");
}

// A chosen drive counts as still there only with the same display text, path
// and identity: a drive swapped in under the same number and name is another.
TEST(DiskSources, AChoiceIsListedUnchangedOnlyWhileItIsTheSameDrive) {
    InventorySnapshot before;
    DiskRecord stick = disk(4, "Stick", 16'000'000'000, "USB");
    stick.SerialNumber = "AA11";
    before.disks = {stick};
    const DiskSource chosen = disk_sources(before)[0];

    // Each row changes one member of the stick. Another number or size already shows in the
    // display text, but the swapped serial leaves text and path alike, so only the identity can
    // tell the drives apart.
    const struct {
        const char* what;
        std::function<void(DiskRecord&)> change;
        bool listed;
    } cases[] = {
        {"unchanged", [](DiskRecord&) {}, true},
        {"swapped: other serial, same number and name",
         [](DiskRecord& d) { d.SerialNumber = "BB22"; }, false},
        {"renumbered", [](DiskRecord& d) { d.Number = 5; }, false},
        {"other size", [](DiskRecord& d) { d.Size = 8'000'000'000; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InventorySnapshot after;
        // A fresh copy per case keeps one row's change from reaching the next.
        DiskRecord d = stick;
        c.change(d);
        // The extra disk in front moves the stick to index 1, so the choice has to be searched for
        // in the new list and cannot be found by its old position.
        after.disks = {disk(1, "Backup", 1'000'000'000'000, "SATA"), d};
        EXPECT_EQ(listed_unchanged(chosen, disk_sources(after)), c.listed);
    }
    // When no drives are left, the choice counts as gone.
    EXPECT_FALSE(listed_unchanged(chosen, {}));

    // Without anything to tell drives apart, the display text and path decide.
    DiskSource bare = chosen;
    // Clearing the identity removes the serial AA11 from the choice, so the listed BB22 has
    // nothing to be compared with and the entry counts as unchanged.
    bare.identity = {};
    InventorySnapshot swapped;
    DiskRecord other = stick;
    other.SerialNumber = "BB22";
    swapped.disks = {other};
    EXPECT_TRUE(listed_unchanged(bare, disk_sources(swapped)));
}

}  // namespace
}  // namespace velmora
