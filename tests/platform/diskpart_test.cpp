// diskpart runs: the script file's content, its removal in every case, and
// the result, through a recording runner and through a stand-in program.
#include "platform/diskpart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/os_error.h"
#include "test_util.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::FakeRunner;
using test::RunCall;

// Reads the script file while diskpart "runs", as diskpart would.
struct SeenScript {
    std::string path;
    std::string content;
};

FakeRunner recording(SeenScript& seen, ProcessResult reply) {
    return FakeRunner([&seen, reply](const RunCall& c) {
        EXPECT_EQ(c.program, "diskpart");
        EXPECT_EQ(c.args.size(), 2u);
        EXPECT_EQ(c.args.at(0), "/s");
        EXPECT_EQ(c.limit, 60s);
        seen.path = c.args.at(1);
        seen.content = test::read_file(seen.path);
        return reply;
    });
}

TEST(Diskpart, OfflineScriptClearsReadOnlyAfterTheOffline) {
    SeenScript seen;
    FakeRunner runner = recording(seen, {0, "ok\n", "noise"});
    const DiskpartResult r = disk_offline(runner, 2);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "ok\n");
    const std::string eol = DISKPART_EOL;
    EXPECT_EQ(seen.content, "select disk 2" + eol + "offline disk" + eol +
                                "attributes disk clear readonly" + eol);
    EXPECT_EQ(std::filesystem::path(seen.path).extension(), ".txt");
    EXPECT_FALSE(std::filesystem::exists(seen.path));
    // A disk offline already only loses its read-only flag: diskpart would
    // refuse "offline disk" and stop there.
    disk_offline(runner, 3, true);
    EXPECT_EQ(seen.content, "select disk 3" + eol + "attributes disk clear readonly" + eol);
}

// "online disk" fails on a read-only disk, and diskpart stops there.
TEST(Diskpart, OnlineScriptClearsReadOnlyFirst) {
    SeenScript seen;
    FakeRunner runner = recording(seen, {0, "", ""});
    disk_online(runner, 11);
    const std::string eol = DISKPART_EOL;
    EXPECT_EQ(seen.content, "select disk 11" + eol + "attributes disk clear readonly" + eol +
                                "online disk" + eol);
    EXPECT_FALSE(std::filesystem::exists(seen.path));
}

TEST(Diskpart, NonZeroExitGivesFalseWithTheWholeOutput) {
    SeenScript seen;
    // ASCII: on Windows the output is read in the OEM code page.
    const std::string out = "\nDisk 2 ist jetzt der gewaehlte Datentraeger.\n\nFehler: X\n";
    FakeRunner runner = recording(seen, {1, out, "stderr is dropped"});
    const DiskpartResult r = disk_offline(runner, 2);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, out);
    EXPECT_FALSE(std::filesystem::exists(seen.path));
}

TEST(Diskpart, ErrorsPassThroughAfterTheFileIsGone) {
    for (int kind = 0; kind < 2; ++kind) {
        std::string path;
        FakeRunner runner([&](const RunCall& c) -> ProcessResult {
            path = c.args.at(1);
            EXPECT_TRUE(std::filesystem::exists(path));
            if (kind == 0) throw OsError(2, "Konnte diskpart nicht starten", false);
            throw ProcessTimeout("diskpart: Zeitlimit");
        });
        if (kind == 0)
            EXPECT_THROW(disk_offline(runner, 1), OsError);
        else
            EXPECT_THROW(disk_online(runner, 1), ProcessTimeout);
        EXPECT_FALSE(path.empty());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(Diskpart, NegativeDiskNumberStartsNothing) {
    FakeRunner runner;
    const DiskpartResult r = disk_offline(runner, -1);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.out.find("-1"), std::string::npos);
    EXPECT_FALSE(disk_online(runner, -7).ok);
    EXPECT_TRUE(runner.calls.empty());
}

TEST(Diskpart, EachRunHasItsOwnFile) {
    std::vector<std::string> paths;
    FakeRunner runner([&](const RunCall& c) {
        paths.push_back(c.args.at(1));
        return ProcessResult{0, "", ""};
    });
    diskpart_run(runner, {"list disk"});
    diskpart_run(runner, {"list disk"});
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_NE(paths[0], paths[1]);
}

}  // namespace
}  // namespace velmora
