// What velmora-cli holds to whatever comes from outside its job: outputs
// that close, an interrupt before the copy, a --report path that names a
// file that is no report, a report that cannot be saved.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <chrono>
#include <thread>

#include "cli_process.h"

namespace velmora {
namespace {

class CliGuard : public CliCommandRun {};

// `velmora-cli … 2>&1 | head`: the reader goes away mid-job. The job runs
// on to its end and its clean-up; nothing kills it.
TEST_F(CliGuard, ClosedOutputsNeverEndAJob) {
    demo();
    int err_pipe[2], out_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    ASSERT_EQ(pipe(out_pipe), 0);
    ::close(err_pipe[0]);  // every write now meets a pipe without a reader
    ::close(out_pipe[0]);
    CliProcess p({"clone", "--source", "disk:1", "--target", "disk:3", "--confirm",
                  "Kestrel SA2 SATA SSD", "--new-ids", "--simulated", machine},
                 scratch, err_pipe[1], out_pipe[1]);
    ::close(err_pipe[1]);
    ::close(out_pipe[1]);
    const CliRun r = p.wait();
    EXPECT_EQ(r.status, 0);
    SimulatedSystem after(machine);
    EXPECT_FALSE(after.is_offline(3));  // the clean-up brought the copy online
    EXPECT_TRUE(after.live_snapshots().empty());
    EXPECT_TRUE(fs::exists(scratch / "reports"));  // and the report was saved
}

// Ctrl-C while the shadow copies are made: the job stops before its first
// write, so the target keeps its table and comes back online untouched.
TEST_F(CliGuard, InterruptBeforeTheCopyWritesNothing) {
    constexpr std::uint64_t MIB = 1ull << 20;
    SimMachine m;
    m.boot_disk = 0;
    SimDisk sys_disk{
        0, "Systemplatte", "NVMe", "SSD", "MBR", 64 * CLI_UNIT, false, {}, "", 512, "", {}, {}};
    sys_disk.partitions = {{"C", CLI_UNIT, 62 * CLI_UNIT, "System", "NTFS", "Fixed", true, 0}};
    // A large mounted volume: its shadow copy takes a while to make.
    SimDisk source{1, "Quelle", "SATA", "HDD", "MBR", 272 * MIB, false, {}, "", 512, "", {}, {}};
    source.partitions = {{"D", MIB, 256 * MIB, "Daten", "NTFS", "Fixed", true, 0}};
    SimDisk target{2, "Leer", "SATA", "HDD", "MBR", 272 * MIB, false, {}, "", 512, "", {}, {}};
    target.partitions = {{"E", MIB, 16 * MIB, "Alt", "NTFS", "Fixed", true, 0}};
    m.disks = {sys_disk, source, target};
    build_machine(machine, m);
    const std::string head = read_file(fs::path(machine) / sim_disk_file(2)).substr(0, 2 * MIB);

    CliProcess p({"clone", "--source", "disk:1", "--target", "disk:2", "--confirm", "Leer",
                  "--simulated", machine},
                 scratch);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (p.err_so_far().find("Erstelle Schattenkopie") == std::string::npos &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(p.pid(), SIGINT);
    const CliRun r = p.wait();
    EXPECT_EQ(r.status, 1) << r.err;
    const nlohmann::json j = last_json(r.out);
    EXPECT_EQ(j["result"], "cancelled") << r.err;
    EXPECT_EQ(j["bytes"], 0);
    EXPECT_TRUE(read_file(fs::path(machine) / sim_disk_file(2)).substr(0, 2 * MIB) == head);
    SimulatedSystem after(machine);
    EXPECT_FALSE(after.is_offline(2)) << r.err;
    EXPECT_TRUE(after.live_snapshots().empty());
    std::error_code ec;
    fs::remove_all(fs::path(machine) / "shadow", ec);
}

// --report may replace an earlier report, never any other file: not a disk
// image, not the manifest (the JSON beside "machine.pdf"), not a folder.
TEST_F(CliGuard, ReportReplacesOnlyAnEarlierReport) {
    demo();
    const Args wipe = {"wipe",      "--target",          "disk:2",      "--method", "fast",
                       "--confirm", "Stickwerk USB 3.0", "--simulated", machine};
    const auto with_report = [&](const std::string& path) {
        Args a = wipe;
        a.insert(a.end(), {"--report", path});
        return a;
    };
    const fs::path m = machine;
    fs::create_directory(scratch / "ordner.pdf");
    const std::vector<std::string> refused = {
        (m / "disk1.img").string(),
        (m / "machine.pdf").string(),
        (m / "machine.json").string(),
        (scratch / "ordner.pdf").string(),
    };
    const std::string image = read_file(m / "disk1.img");
    const std::string manifest = read_file(m / SIM_MANIFEST);
    const std::string stick = read_file(m / "disk2.img");
    for (const std::string& path : refused) {
        const CliRun r = run_cli(with_report(path), scratch);
        EXPECT_EQ(r.status, 2) << path << ": " << r.err;
        EXPECT_EQ(r.out, "") << path;
        EXPECT_NE(r.err.find("kein früherer Bericht"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(read_file(m / "disk1.img") == image);
    EXPECT_TRUE(read_file(m / SIM_MANIFEST) == manifest);
    EXPECT_TRUE(read_file(m / "disk2.img") == stick);  // refused before the job began

    // A fresh name, and then that same report again: both written.
    const std::string own = (scratch / "Bericht.pdf").string();
    for (int run = 0; run < 2; ++run) {
        const CliRun r = run_cli(with_report(own), scratch);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(last_json(r.out)["report"].is_null()) << r.err;
    }
}

// A report that cannot be saved: the job's outcome stands, the JSON line
// names no report, and stderr says where and why.
TEST_F(CliGuard, AReportThatCannotBeSavedSaysWhy) {
    demo();
    std::ofstream(scratch / "reports") << "kein Ordner";  // the reports folder is a file
    const CliRun r = run_cli({"wipe", "--target", "disk:2", "--method", "fast", "--confirm",
                              "Stickwerk USB 3.0", "--simulated", machine},
                             scratch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(last_json(r.out)["report"].is_null());
    const std::size_t at = r.err.find("⚠ Bericht konnte nicht in " +
                                      (scratch / "reports").string() + " gespeichert werden: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string why = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_GT(why.size(), std::string("⚠ Bericht konnte nicht in ").size() +
                              (scratch / "reports").string().size() + 22)
        << why;
}

}  // namespace
}  // namespace velmora
#endif
