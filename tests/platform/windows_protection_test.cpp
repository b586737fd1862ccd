// WindowsSystem's protection through the real process path: a stand-in
// powershell first on PATH answers the boot-disk script and Get-Disk as a
// machine in trouble would, and the native extent check is replaced.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/shadow_journal.h"
#include "platform/windows_system.h"
#include "test_util.h"

namespace velmora {
namespace {

// Restores SystemDrive when the test ends.
class SystemDriveGuard {
  public:
    SystemDriveGuard() {
        const char* v = std::getenv("SystemDrive");
        had_ = v != nullptr;
        if (v) old_ = v;
    }
    ~SystemDriveGuard() {
        if (had_)
            ::setenv("SystemDrive", old_.c_str(), 1);
        else
            ::unsetenv("SystemDrive");
    }

  private:
    bool had_ = false;
    std::string old_;
};

// The stand-in: the boot-disk script answers BOOT unless it finds the system
// letter without SystemDrive (as the old script could not); Get-Disk answers DISKS.
std::string standin(const std::string& boot_without_fallback, const std::string& boot_with,
                    const std::string& disks) {
    return "case \"$4\" in\n"
           "  *Get-Partition*-DriveLetter*)\n"
           "    case \"$4\" in *\"GetFolderPath('Windows')\"*) echo '" +
           boot_with +
           "' ;;\n"
           "      *) echo '" +
           boot_without_fallback +
           "' ;; esac ;;\n"
           "  *Get-Disk*) echo '" +
           disks +
           "' ;;\n"
           "esac\n";
}

TEST(WindowsProtection, FailClosedTable) {
    const std::string two_disks_flags_off =
        R"({"disks":[{"Number":0,"IsBoot":false,"IsSystem":false},{"Number":1,"IsBoot":false,"IsSystem":false}]})";
    const struct {
        const char* what;
        std::string script;
        std::optional<std::set<std::int64_t>> native;
        std::set<std::int64_t> numbers;
        bool known;
    } cases[] = {
        {"SystemDrive unset: the script finds the letter itself",
         standin("-1", "0", "{}"),
         std::nullopt,
         {0},
         true},
        {"boot script fails but IsBoot names the disk",
         standin(
             "-1", "-1",
             R"({"disks":[{"Number":0,"IsBoot":false},{"Number":1,"IsBoot":true,"IsSystem":true}]})"),
         std::nullopt,
         {1},
         true},
        {"IsSystem names the EFI disk beside the boot disk",
         standin("0", "0",
                 R"({"disks":[{"Number":0,"IsBoot":true},{"Number":2,"IsSystem":true}]})"),
         std::nullopt,
         {0, 2},
         true},
        {"native extents name a second disk",
         standin("0", "0", two_disks_flags_off),
         std::set<std::int64_t>{0, 3},
         {0, 3},
         true},
        {"everything unknown", standin("-1", "-1", two_disks_flags_off), std::nullopt, {}, false},
        {"nothing answers at all", "exit 1\n", std::nullopt, {}, false},
    };
    SystemDriveGuard guard;
    ::unsetenv("SystemDrive");
    for (const auto& c : cases) {
        test::TempDir bin;
        test::PathFirst path(bin.path());
        test::write_program(bin.file("powershell"), c.script);
        WindowsSystem sys;
        sys.set_native_probe([&] { return c.native; });
        const ProtectedDisks p = sys.protected_disks();
        EXPECT_EQ(p.numbers, c.numbers) << c.what;
        EXPECT_EQ(p.known, c.known) << c.what;
    }
}

TEST(WindowsProtection, SystemLetterWithoutSystemDrive) {
    SystemDriveGuard guard;
    ::unsetenv("SystemDrive");
    WindowsSystem sys;
    EXPECT_FALSE(sys.system_volume_letter());  // no Windows folder here: unknown, not "C"
    ::setenv("SystemDrive", "d:", 1);
    EXPECT_EQ(sys.system_volume_letter(), "D");
    ::setenv("SystemDrive", "nonsense", 1);
    EXPECT_FALSE(sys.system_volume_letter());
    sys.set_system_letter("E:");
    EXPECT_EQ(sys.system_volume_letter(), "E");
}

// The app's validated letter reaches the script; the stand-in answers only
// for it.
TEST(WindowsProtection, GivenSystemLetterIsUsedByTheScript) {
    test::TempDir bin;
    test::PathFirst path(bin.path());
    test::write_program(bin.file("powershell"),
                        "case \"$4\" in *\"sysLetter = 'E'\"*) echo 4 ;; *) echo -1 ;; esac\n");
    WindowsSystem sys;
    sys.set_native_probe([] { return std::nullopt; });
    EXPECT_EQ(sys.get_boot_disk_number(), -1);
    sys.set_system_letter("e");
    EXPECT_EQ(sys.get_boot_disk_number(), 4);
}

constexpr const char* kLeft = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kMade = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";

// A snapshot a crashed run left in the journal is deleted at start-up, with
// a log line; a creation that never got its ID is reported; the journal empties.
TEST(WindowsProtection, LeftoverSnapshotInTheJournalIsDeletedAtStartUp) {
    test::TempDir dir;
    const std::string journal = dir.file("data/schattenkopien.txt");
    const std::string deleted = dir.file("deleted");
    test::write_program(dir.file("powershell"),
                        "case \"$4\" in *Delete*) printf '%s\\n' \"$4\" | grep -o "
                        "\"ID='[^']*'\" >> " +
                            deleted + " ;; esac\n");
    test::PathFirst path(dir.path());
    std::filesystem::create_directories(dir.file("data"));
    test::write_file(journal,
                     std::string("pending 1a2b C\nid 1a2b ") + kLeft + "\npending 3c4d D\n");
    WindowsSystem sys;
    sys.set_shadow_journal_path(journal);
    std::vector<std::string> log;
    sys.delete_leftover_snapshots([&](const std::string& m) { log.push_back(m); });
    EXPECT_EQ(test::read_file(deleted), std::string("ID='") + kLeft + "'\n");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], std::string("🧹 Übrig gebliebene Schattenkopie ") + kLeft +
                          " von C: aus einem früheren Lauf gelöscht.");
    EXPECT_NE(log[1].find("von D: unterbrochen"), std::string::npos);
    EXPECT_TRUE(ShadowJournal(journal).entries().empty());
}

// The create script journals the ID itself, so a PowerShell that dies after
// Create (no reply at all) still leaves an ID the clean-up deletes.
TEST(WindowsProtection, CreateJournalsTheIdBeforeAnythingCanFail) {
    test::TempDir dir;
    const std::string journal = dir.file("schattenkopien.txt");
    // Answers nothing, as a child killed at its time limit would; but first
    // does what the script's journal line does after Create.
    test::write_program(dir.file("powershell"),
                        std::string("tok=$(printf '%s' \"$4\" | grep -o \"'id [0-9a-f]* '\" | "
                                    "tr -d \"'\")\n"
                                    "[ -n \"$tok\" ] && echo \"$tok") +
                            kMade + "\" >> " + journal + "\nexit 1\n");
    test::PathFirst path(dir.path());
    WindowsSystem sys;
    sys.set_shadow_journal_path(journal);
    const ShadowCopy s = sys.create_vss_shadow("C", {});
    EXPECT_EQ(s.id, kMade);  // the caller deletes it in its clean-up
    EXPECT_FALSE(s.device);
    const auto entries = ShadowJournal(journal).entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, kMade);
    EXPECT_EQ(entries[0].letter, "C");
    sys.delete_vss_shadow(s.id);
    EXPECT_TRUE(ShadowJournal(journal).entries().empty());
}

}  // namespace
}  // namespace velmora
