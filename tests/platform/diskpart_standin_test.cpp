// diskpart through the real process path: a stand-in "diskpart" first on PATH.
#include <gtest/gtest.h>

#include <filesystem>

#include "os/os_error.h"
#include "platform/diskpart.h"
#include "test_util.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Members are built in the order declared, so bin has to stand before path, whose initializer
// reads bin.path(). They go in reverse order, so path ends while the folder still exists.
class DiskpartStandIn : public ::testing::Test {
  protected:
    void install(const std::string& body) { test::write_program(bin.file("diskpart"), body); }
    test::TempDir bin;
    test::PathFirst path{bin.path()};
};

TEST_F(DiskpartStandIn, EchoesTheScriptAndExitCode) {
    // The script is printed back, which makes r.out the file's content, while "oops" on stderr
    // must not show up there. Exit code 9 would mean the first argument was not /s.
    install("[ \"$1\" = /s ] || exit 9\ncat \"$2\"\necho \"$2\" > " + bin.file("seen") +
            "\necho oops >&2\nexit 1\n");
    auto runner = make_os_process_runner();
    const DiskpartResult r = disk_offline(*runner, 4);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "select disk 4\noffline disk\nattributes disk clear readonly\n");
    std::string seen = test::read_file(bin.file("seen"));
    // echo ended the path with a newline. Left on, it would name a file that never existed and the
    // check below would pass for nothing.
    seen.pop_back();
    EXPECT_FALSE(std::filesystem::exists(seen));
}

TEST_F(DiskpartStandIn, TimeOutRaisesAndLeavesNoFile) {
    // exec puts sleep in the shell's own process, so no separate child is left running when that
    // process is ended.
    install("echo \"$2\" > " + bin.file("seen") + "\nexec sleep 30\n");
    auto runner = make_os_process_runner();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(diskpart_run(*runner, {"offline disk"}, 300ms), ProcessTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    std::string seen = test::read_file(bin.file("seen"));
    ASSERT_FALSE(seen.empty());
    seen.pop_back();
    EXPECT_FALSE(std::filesystem::exists(seen));
}

TEST_F(DiskpartStandIn, MissingDiskpartIsAnOsError) {
    // PATH holds only an empty folder: nothing named diskpart anywhere.
    test::TempDir empty;
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", empty.path().c_str(), 1);
    auto runner = make_os_process_runner();
    EXPECT_THROW(disk_online(*runner, 1), OsError);
    ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace velmora
