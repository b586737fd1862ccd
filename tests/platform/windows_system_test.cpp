// WindowsSystem on this machine: with no powershell or diskpart it lists
// nothing; with stand-ins first on PATH the real process path answers.
#include "platform/windows_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "inventory/run_ps.h"
#include "os/os_error.h"
#include "test_util.h"

namespace velmora {
namespace {

// Only an empty folder on PATH: no program can be found.
class NoPrograms : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* p = std::getenv("PATH");
        // A PATH that was not set is kept as empty text, so TearDown then sets it empty and does
        // not remove it.
        saved_ = p ? p : "";
        ::setenv("PATH", empty_.path().c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", saved_.c_str(), 1); }
    // A fixture member outlives TearDown, so the folder exists for as long as PATH points to it.
    test::TempDir empty_;
    std::string saved_;
};

TEST_F(NoPrograms, EveryQueryGivesItsEmptyResult) {
    WindowsSystem sys;
    // With no powershell to start, -1 stands for an unknown boot disk, since 0 is a real disk
    // number.
    EXPECT_EQ(sys.get_boot_disk_number(), -1);
    EXPECT_TRUE(sys.query_disks().empty());
    EXPECT_TRUE(sys.query_volumes().empty());
    EXPECT_TRUE(sys.query_disk_media_types().empty());
    EXPECT_TRUE(sys.live_volume_letters().empty());
    EXPECT_TRUE(sys.query_disk_partitions(0).empty());
    std::vector<std::string> log;
    // "c:" goes in, and the log line below names the drive as C:, so the letter is normalised
    // before it is used in the message.
    const ShadowCopy s =
        sys.create_vss_shadow("c:", [&](const std::string& m) { log.push_back(m); });
    EXPECT_FALSE(s.device);
    // Exactly one line: the failure is logged once and the caller gets a result without a device,
    // not an exception.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
              "⚠ Schattenkopie für C: fehlgeschlagen — kopiere direkt, Konsistenz bei aktiv "
              "beschriebenem Laufwerk nicht garantiert.");
    EXPECT_NO_THROW(sys.delete_vss_shadow(std::string("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}")));
}

// Unlike the queries above, a change to a disk must not fail silently: the caller would go on as
// if the disk were offline or online.
TEST_F(NoPrograms, DiskpartThatCannotStartIsAnOsError) {
    WindowsSystem sys;
    EXPECT_THROW(sys.disk_offline(1), OsError);
    EXPECT_THROW(sys.disk_online(1), OsError);
}

TEST_F(NoPrograms, DevicesUseTheWindowsPathForms) {
    WindowsSystem sys;
    EXPECT_EQ(sys.disk_device_path(3), "\\\\.\\PhysicalDrive3");
    EXPECT_EQ(sys.volume_device_path("E"), "\\\\.\\E:");
    // No such device can be opened here. Asking for its size gives 0, while locking throws,
    // because a caller must not continue without the lock.
    EXPECT_EQ(sys.get_size(sys.disk_device_path(0)), 0u);
    EXPECT_THROW(sys.lock_volume_device("E"), OsError);
}

TEST(WindowsSystem, SystemDriveFromTheEnvironment) {
    const char* p = std::getenv("SystemDrive");
    // Copied at once, since the setenv and unsetenv calls below may invalidate the pointer from
    // getenv.
    const std::string saved = p ? p : "";
    ::unsetenv("SystemDrive");
    // A new object for each check, so nothing one of them may have kept can answer for the next.
    // Without the variable the drive is C:.
    EXPECT_EQ(WindowsSystem().system_drive(), "C:");
    ::setenv("SystemDrive", "D:", 1);
    EXPECT_EQ(WindowsSystem().system_drive(), "D:");
    // An absent variable is removed again, not left behind as empty text.
    if (p)
        ::setenv("SystemDrive", saved.c_str(), 1);
    else
        ::unsetenv("SystemDrive");
}

// A stand-in powershell that answers by what the script asks for.
class StandIns : public ::testing::Test {
  protected:
    void SetUp() override {
        // The shell takes the first pattern that matches, so the order of the branches counts.
        // Other arguments than the expected three exit with 9 before any reply. The stderr flood
        // comes after the reply and before the exit: a parent that read stdout to its end first
        // would block forever, with the child stuck on a full stderr pipe.
        test::write_program(bin.file("powershell"), R"(
[ "$1 $2 $3" = "-NoProfile -NonInteractive -Command" ] || exit 9
case "$4" in
  *Win32_ShadowCopy*Create*) printf '%s\n' '{"ok":true,"id":"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}","device":"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy3"}' ;;
  *Get-Disk*) echo '{"disks":[{"Number":0,"FriendlyName":"Sicherung Ü","Size":1000,"BusType":"NVMe"}]}' ;;
  *Get-Volume*) printf '[{"DriveLetter":"C"},{"DriveLetter":"D"},{"DriveLetter":null}]' ;;
  *SystemDrive*) echo 2 ;;
esac
# A chatty child: far more on stderr than a pipe holds, while stdout waits.
head -c 3000000 /dev/zero | tr '\0' n >&2
)");
        // Prints the file named by the second argument, so the script handed to diskpart comes
        // back as its output.
        test::write_program(bin.file("diskpart"), "cat \"$2\"; exit 0\n");
    }
    // Declared before path, whose initialiser needs the folder. Destruction runs in reverse, so
    // PATH is restored before the folder goes.
    test::TempDir bin;
    test::PathFirst path{bin.path()};
};

TEST_F(StandIns, QueriesAndScriptsGoThroughTheRealProcessPath) {
    WindowsSystem sys;
    EXPECT_EQ(sys.get_boot_disk_number(), 2);
    const auto disks = sys.query_disks();
    ASSERT_TRUE(disks.contains("disks"));
    EXPECT_EQ(disks["disks"][0]["FriendlyName"], "Sicherung Ü");
    // Three volumes are listed, but the one with a null letter is dropped.
    EXPECT_EQ(sys.live_volume_letters(), (std::set<std::string>{"C", "D"}));
    const ShadowCopy s = sys.create_vss_shadow("c", {});
    EXPECT_EQ(s.id, "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    EXPECT_EQ(s.device, "\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy3");
    const DiskpartResult r = sys.disk_online(5);
    EXPECT_TRUE(r.ok);
    // The echoed script shows the order: select the disk, clear its read-only attribute, then
    // bring it online.
    EXPECT_EQ(r.out, "select disk 5\nattributes disk clear readonly\nonline disk\n");
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A powershell that hangs: the query gives nothing once its limit passes, and
// the hanging child (and what it started) is gone.
TEST(HangingPowershell, QueryGivesNothingAndNoChildOutlivesTheLimit) {
    test::TempDir bin;
    test::PathFirst path(bin.path());
    const std::string pids = bin.file("pids");
    // The script writes its own process ID and that of its background sleep, prints half a JSON
    // object, then waits. Left alone it would last 30 seconds.
    test::write_program(bin.file("powershell"),
                        "sleep 30 &\necho $$ $! > " + pids + "\necho '{\"half\":' \nwait\n");
    auto runner = make_os_process_runner();
    const auto t0 = std::chrono::steady_clock::now();
    // The half-written reply must not count as an answer.
    EXPECT_FALSE(run_ps(*runner, "Get-Volume", std::chrono::seconds(1)));
    // The 1-second limit plus room for a slow machine, still far below the 30 seconds of the
    // sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6));
    std::istringstream in(test::read_file(pids));
    int shell = 0, helper = 0;
    in >> shell >> helper;
    // Without this check a missing pids file would leave 0, which has no /proc entry and would
    // pass as gone.
    ASSERT_GT(helper, 0);
    auto running = [](int pid) {  // a zombie waiting for its parent counts as gone
        const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
        // The state letter stands two places after the last ")", searched from the end because a
        // process name may contain one. In "812 (sleep) S 1" the bracket is at 10 and the S at 12.
        // A vanished process reads as empty text and counts as not running.
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    // Waits at most 100 times 10 ms, about one second, and leaves as soon as the helper is gone.
    for (int i = 0; i < 100 && running(helper); ++i)  // SIGKILL lands asynchronously
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(running(shell));
    EXPECT_FALSE(running(helper));
}

}  // namespace
}  // namespace velmora
