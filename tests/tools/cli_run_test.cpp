// The built velmora-cli run against simulated machines: clones and wipes
// that land byte for byte and end with their JSON line, the reports they
// save, refusals that write nothing, and an interrupt that cancels with the
// clean-up done.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "cli_process.h"
#include "common/pdf_text.h"
#include "common/temp_dir.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/simulated_system.h"

namespace velmora {
namespace {

constexpr std::uint64_t UNIT = CLI_UNIT;

TEST_F(CliCommandRun, SimCreateWritesTheDemoMachineOnceAndListShowsIt) {
    CliRun r = run_cli({"sim-create", machine}, scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(fs::path(machine) / SIM_MANIFEST));
    r = run_cli({"sim-create", machine}, scratch);  // never over an existing folder's content
    EXPECT_EQ(r.status, 2);
    r = run_cli({"list", "--simulated", machine}, scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("wipe-targets\tDisk 3"), std::string::npos) << r.out;
}

TEST_F(CliCommandRun, DiskCloneCopiesTheSourceImageAndEndsWithTheJsonLine) {
    demo();
    const std::string source = disk_image(machine, 1);
    const CliRun r = run_cli({"clone", "--source", "disk:1", "--target", "disk:3", "--confirm",
                              "Kestrel SA2 SATA SSD", "--simulated", machine},
                             scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = last_json(r.out);
    EXPECT_EQ(j["result"], "ok");
    EXPECT_EQ(j["bytes"], source.size());
    EXPECT_GT(j["seconds"].get<double>(), 0.0);
    EXPECT_EQ(j["verified"], true);
    EXPECT_EQ(j["mismatches"], 0);
    EXPECT_EQ(disk_image(machine, 3), source);  // equal sizes: the whole image
    EXPECT_EQ(disk_image(machine, 1), source);
    EXPECT_NE(r.err.find("] "), std::string::npos) << r.err;  // stamped log lines
    EXPECT_EQ(r.err.find('\r'), std::string::npos);           // no progress line without a terminal
    // The copy carries its source's disk signature: it stays offline beside
    // its source, never sent online, and the job says so.
    EXPECT_TRUE(SimulatedSystem(machine).is_offline(3));
    EXPECT_NE(r.err.find("⚠ Die Kopie (Disk 3) bleibt offline, bis die Quelle abgeklemmt ist"),
              std::string::npos);
    EXPECT_EQ(j["disk_ids"], "kept");
    EXPECT_EQ(j["online"], false);
    EXPECT_EQ(j["kept_offline"], true);
}

// E: on disk 1 made a BitLocker volume by hand in the manifest: its live
// volume comes from its shadow copy, decrypted, and both the log and the
// JSON line say so.
TEST_F(CliCommandRun, DiskCloneNamesTheBitLockerVolumeItCopiedUnencrypted) {
    demo();
    SimMachine m = load_machine(machine);
    m.disks[1].partitions.at(0).bitlocker = true;
    save_machine(machine, m);
    const CliRun r = run_cli({"clone", "--source", "disk:1", "--target", "disk:3", "--confirm",
                              "Kestrel SA2 SATA SSD", "--simulated", machine},
                             scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(last_json(r.out)["unencrypted_copies"], nlohmann::json({"E:"}));
    EXPECT_NE(r.err.find("⚠ Die Kopie von E: ist unverschlüsselt."), std::string::npos) << r.err;
}

TEST_F(CliCommandRun, DiskCloneWithNewIdsComesOnlineBesideItsSource) {
    demo();
    const std::string source = disk_image(machine, 1);
    const CliRun r = run_cli({"clone", "--source", "disk:1", "--target", "disk:3", "--confirm",
                              "Kestrel SA2 SATA SSD", "--new-ids", "--simulated", machine},
                             scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = last_json(r.out);
    EXPECT_EQ(j["disk_ids"], "new");
    EXPECT_EQ(j["boot_entries"], "unchanged");  // a data disk: no start to rebuild
    EXPECT_EQ(j["online"], true);
    EXPECT_NE(disk_image(machine, 3), source);
    EXPECT_FALSE(SimulatedSystem(machine).is_offline(3));
    EXPECT_NE(r.err.find("✅ Neue Kennungen geschrieben: Datenträger-GUID "), std::string::npos)
        << r.err;
}

// Windows on the demo's system disk: a copy with new IDs gets its start
// rebuilt; on a machine without bcdboot it is left as it is, and says so.
TEST_F(CliCommandRun, WindowsDiskCloneWithNewIdsRebuildsTheCopysStart) {
    for (const bool bcdboot : {true, false}) {
        SCOPED_TRACE(bcdboot ? "bcdboot" : "no bcdboot");
        SimMachine m = create_demo_machine(machine, CLI_UNIT);
        m.disks[0].partitions[0].boot_manager = "uefi";
        m.disks[0].partitions[1].windows = true;
        m.bcdboot_missing = !bcdboot;
        build_machine(machine, m);
        const CliRun r = run_cli({"clone", "--source", "disk:0", "--target", "disk:3", "--confirm",
                                  "Kestrel SA2 SATA SSD", "--new-ids", "--simulated", machine},
                                 scratch);
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json j = last_json(r.out);
        EXPECT_EQ(j["boot_entries"], bcdboot ? "rewritten" : "unchanged");
        EXPECT_EQ(SimulatedSystem(machine).starts_alone(3), bcdboot);
        const bool said = r.err.find(
                              "⚠ Die Kopie startet nicht von selbst: ihre Startdateien "
                              "verweisen noch auf die alten Kennungen.") != std::string::npos;
        EXPECT_EQ(said, !bcdboot) << r.err;
        EXPECT_EQ(r.err.find("✅ Startdateien der Kopie neu geschrieben") != std::string::npos,
                  bcdboot)
            << r.err;
    }
}

// The demo machine's disks hold no file system a map is read from: with
// --used-only every byte is still copied, and the JSON line says which mode.
TEST_F(CliCommandRun, UsedOnlyCloneOfDisksWithoutKnownFileSystemsCopiesEverything) {
    demo();
    const std::string source = disk_image(machine, 1);
    const CliRun r = run_cli({"clone", "--source", "disk:1", "--target", "disk:3", "--confirm",
                              "Kestrel SA2 SATA SSD", "--used-only", "--simulated", machine},
                             scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = last_json(r.out);
    EXPECT_EQ(j["used_only"], true);
    EXPECT_EQ(j["bytes_skipped"], 0);
    EXPECT_EQ(disk_image(machine, 3), source);
    EXPECT_NE(r.err.find("wird ganz kopiert"), std::string::npos) << r.err;
}

TEST_F(CliCommandRun, CloneWithUnreadableSectorsExitsWithThreeAndListsThem) {
    demo();
    SimMachine m = load_machine(machine);
    m.disks[1].bad_ranges = {{4096, 1024}, {m.disks[1].size - 512, 512}};
    save_machine(machine, m);
    const CliRun r = run_cli({"clone", "--source", "disk:1", "--target", "disk:3", "--confirm",
                              "Kestrel SA2 SATA SSD", "--simulated", machine},
                             scratch);
    EXPECT_EQ(r.status, 3) << r.err;
    const nlohmann::json j = last_json(r.out);
    EXPECT_EQ(j["result"], "ok");
    EXPECT_EQ(j["unreadable_bytes"], 1536);
    EXPECT_EQ(j["unreadable_ranges"],
              nlohmann::json::parse("[[4096, 1024], [" + std::to_string(m.disks[1].size - 512) +
                                    ", 512]]"));
    EXPECT_NE(r.err.find("⚠ 3 Sektoren (2 KB) waren nicht lesbar"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Liste der nicht lesbaren Bereiche gespeichert: " + machine),
              std::string::npos)
        << r.err;
}

TEST_F(CliCommandRun, PartitionCloneWritesTheSourceVolumeIntoTheTargetPartition) {
    demo();
    const SimMachine m = load_machine(machine);
    const SimPartition& f = m.disks[2].partitions[0];
    const SimPartition& e = m.disks[1].partitions[0];
    const std::string before_tail = disk_image(machine, 1).substr(e.offset + f.size);
    const CliRun r = run_cli({"clone", "--source", "vol:F", "--target", "vol:E", "--confirm",
                              "E:  Sicherung", "--simulated", machine},
                             scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(last_json(r.out)["result"], "ok");
    const std::string target = disk_image(machine, 1);
    EXPECT_EQ(target.substr(e.offset, f.size), disk_image(machine, 2).substr(f.offset, f.size));
    EXPECT_EQ(target.substr(e.offset + f.size), before_tail);
}

TEST_F(CliCommandRun, WipeOverwritesTheWholeDisk) {
    demo();
    const std::size_t size = disk_image(machine, 2).size();
    const CliRun r = run_cli({"wipe", "--target", "disk:2", "--method", "fast", "--confirm",
                              "Stickwerk USB 3.0", "--simulated", machine},
                             scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = last_json(r.out);
    EXPECT_EQ(j["result"], "ok");
    EXPECT_EQ(j["bytes"], size);
    EXPECT_EQ(disk_image(machine, 2), std::string(size, '\0'));
}

// --report names the PDF (the JSON goes beside it); without it the report
// lands in the reports folder under a fresh name. Either way the JSON line
// names it, and the PDF holds the facts as text.
TEST_F(CliCommandRun, EveryJobSavesAReportAndPrintsItsPath) {
#ifndef VELMORA_CLI_PDF
    GTEST_SKIP() << "built without Qt, the command writes the JSON report only";
#endif
    demo();
    const std::string named = (scratch / "Prüfbericht Stick.pdf").string();
    CliRun r = run_cli({"wipe", "--target", "disk:2", "--method", "dod", "--confirm",
                        "Stickwerk USB 3.0", "--report", named, "--simulated", machine},
                       scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = last_json(r.out);
    EXPECT_EQ(j["report"], named);
    const std::string json_path = (scratch / "Prüfbericht Stick.json").string();
    ASSERT_TRUE(fs::exists(named));
    ASSERT_TRUE(fs::exists(json_path));
    const nlohmann::json report = nlohmann::json::parse(read_file(json_path));
    EXPECT_EQ(report["job"], "wipe");
    EXPECT_EQ(report["result"], "ok");
    const std::string text = test::pdf_text(named);
    for (const char* fact : {"Löschbericht", "0719SW", "Stickwerk USB 3.0", "USB", "Zufallsdaten"})
        EXPECT_NE(text.find(fact), std::string::npos) << fact << "\n" << text;
    EXPECT_NE(r.err.find("Bericht gespeichert: " + named), std::string::npos) << r.err;

    r = run_cli({"clone", "--source", "disk:1", "--target", "disk:3", "--confirm",
                 "Kestrel SA2 SATA SSD", "--simulated", machine},
                scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    j = last_json(r.out);
    ASSERT_TRUE(j["report"].is_string()) << r.out;
    const fs::path pdf = j["report"].get<std::string>();
    EXPECT_EQ(pdf.parent_path(), scratch / "reports");  // VELMORA_REPORTS_DIR
    EXPECT_EQ(pdf.extension(), ".pdf");
    EXPECT_TRUE(fs::exists(fs::path(pdf).replace_extension(".json")));
    const std::string clone_text = test::pdf_text(pdf.string());
    for (const char* fact : {"Klonbericht", "WX41A7", "KSA2-7781"})
        EXPECT_NE(clone_text.find(fact), std::string::npos) << fact << "\n" << clone_text;
}

TEST_F(CliCommandRun, WipeOfALyingDiskFailsItsReadBackUnlessSwitchedOff) {
    demo();
    SimMachine m = load_machine(machine);
    for (SimDisk& d : m.disks)
        if (d.number == 2) d.corrupt_writes = {{8192, 4}, {1 << 20, 512}};  // one chunk
    save_machine(machine, m);
    const Args call = {"wipe",      "--target",          "disk:2",      "--method", "fast",
                       "--confirm", "Stickwerk USB 3.0", "--simulated", machine};
    CliRun r = run_cli(call, scratch);
    EXPECT_EQ(r.status, 1) << r.err;
    nlohmann::json j = last_json(r.out);
    EXPECT_EQ(j["result"], "failed");
    EXPECT_EQ(j["verified"], false);
    EXPECT_EQ(j["mismatches"], 1);
    EXPECT_NE(r.err.find("❌ Überprüfung fehlgeschlagen: 1 Block weicht ab, erster bei Byte 8192"),
              std::string::npos)
        << r.err;

    Args unchecked = call;
    unchecked.insert(unchecked.end(), {"--verify", "none"});
    r = run_cli(unchecked, scratch);
    EXPECT_EQ(r.status, 0) << r.err;
    j = last_json(r.out);
    EXPECT_EQ(j["result"], "ok");
    EXPECT_TRUE(j["verified"].is_null());
}

TEST_F(CliCommandRun, RefusedCallsExitTwoAndWriteNothing) {
    demo();
    const std::vector<Args> refused = {
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm", "Kestrel"},
        {"clone", "--source", "disk:1", "--target", "disk:0", "--confirm", "Kestrel NV1 NVMe SSD"},
        {"clone", "--source", "vol:F", "--target", "vol:C", "--confirm", "C:  System"},
        {"wipe", "--target", "disk:0", "--method", "fast", "--confirm", "Kestrel NV1 NVMe SSD"},
        {"wipe", "--target", "disk:2", "--method", "fast", "--confirm", "stickwerk usb 3.0"},
        {"wipe", "--target", "disk:2", "--method", "quick", "--confirm", "Stickwerk USB 3.0"},
    };
    std::vector<std::string> before;
    for (int n = 0; n < 4; ++n) before.push_back(disk_image(machine, n));
    const std::string manifest = read_file(fs::path(machine) / SIM_MANIFEST);
    for (Args a : refused) {
        a.push_back("--simulated");
        a.push_back(machine);
        const CliRun r = run_cli(a, scratch);
        EXPECT_EQ(r.status, 2) << a[0] << " " << a[4] << ": " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
    for (std::size_t n = 0; n < 4; ++n)
        EXPECT_EQ(disk_image(machine, static_cast<int>(n)), before[n]) << "disk " << n;
    EXPECT_EQ(read_file(fs::path(machine) / SIM_MANIFEST), manifest);
    EXPECT_EQ(
        run_cli({"clone", "--simulated", (fs::path(tmp.path()) / "none").string()}, scratch).status,
        2);
}

TEST_F(CliCommandRun, ProgressLineIsDrawnOnlyWhenStderrIsATerminal) {
    demo();
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    CliProcess p({"wipe", "--target", "disk:2", "--method", "fast", "--confirm",
                  "Stickwerk USB 3.0", "--simulated", machine},
                 scratch, slave);
    ::close(slave);
    std::string terminal;
    char buf[4096];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
        terminal.append(buf, static_cast<std::size_t>(n));
    ::close(master);
    const CliRun r = p.wait();
    ASSERT_EQ(r.status, 0) << terminal;
    EXPECT_NE(terminal.find("\r\033[K100 %"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("Durchgang 1/1"), std::string::npos) << terminal;
    EXPECT_EQ(last_json(r.out)["result"], "ok");  // stdout stays one clean JSON line
}

// A disk large enough that the copy is still running when the interrupt comes
// (sparse images: little is really written before the cancel).
TEST_F(CliCommandRun, InterruptCancelsTheCloneAndTheCleanUpRuns) {
    constexpr std::uint64_t GIB = 1ull << 30;
    SimMachine m;
    m.boot_disk = 0;
    m.system_drive = "C:";
    SimDisk sys_disk{0, "Systemplatte", "NVMe", "SSD", "MBR", 64 * UNIT, false, {}, "", 512, "", {},
                     {}};
    sys_disk.partitions = {{"C", UNIT, 62 * UNIT, "System", "NTFS", "Fixed", true, 0}};
    // No partitions: nothing to snapshot or to derive volumes from, only raw bytes.
    SimDisk big{1, "Gross", "SATA", "HDD", "MBR", 16 * GIB, false, {}, "", 512, "", {}, {}};
    SimDisk spare{2, "Leer", "SATA", "HDD", "MBR", 16 * GIB, false, {}, "", 512, "", {}, {}};
    m.disks = {sys_disk, big, spare};
    build_machine(machine, m);

    CliProcess p({"clone", "--source", "disk:1", "--target", "disk:2", "--confirm", "Leer",
                  "--simulated", machine},
                 scratch);
    // Interrupt once the target is offline, i.e. the copy is about to start.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (p.err_so_far().find("offline") == std::string::npos &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(p.pid(), SIGINT);
    const CliRun r = p.wait();
    EXPECT_EQ(r.status, 1) << r.err;
    const nlohmann::json j = last_json(r.out);
    EXPECT_EQ(j["result"], "cancelled") << r.err;
    EXPECT_LT(j["bytes"].get<std::uint64_t>(), 16 * GIB);
    EXPECT_NE(r.err.find("wieder online"), std::string::npos) << r.err;  // the clean-up ran
    SimulatedSystem after(machine);
    // Once the first chunk landed it carried the source's disk signature, and
    // the copy stays offline; a cancel that came before it wrote nothing.
    EXPECT_EQ(after.is_offline(2), j["bytes"].get<std::uint64_t>() > 0) << r.err;
    EXPECT_TRUE(after.live_snapshots().empty());
    std::error_code ec;
    fs::resize_file(fs::path(machine) / sim_disk_file(2), 0, ec);  // give the space back early
}

}  // namespace
}  // namespace velmora

#endif
