// velmora-cli: the argument table, the window's target lists and checks as
// the command line applies them, and the built command run against simulated
// machines — clones and wipes that land byte for byte, refusals that write
// nothing, and an interrupt that cancels with the clean-up done.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "common/pdf_text.h"
#include "common/temp_dir.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/simulated_system.h"
#include "tools/cli_options.h"
#include "tools/cli_reporter.h"
#include "tools/cli_selection.h"

#ifndef _WIN32
#include "cli_process.h"
#endif
#include "json_line.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The parsing, selection and reporter tests call their functions directly inside the test process.
// The command tests start the built binary through run_cli or CliProcess and judge it by its exit
// status, the JSON line on stdout, the text on stderr and the disk images left in the machine
// folder. Every command test works on its fixture's machine folder, so the disks have to be
// prepared, and expected contents read, before the command starts. UNIT is 65536 bytes; it scales
// the demo machine of the selection tests and the small system disk of the interrupt test.
constexpr std::uint64_t UNIT = 64 * 1024;  // demo machine disks of 40..72 × 64 KiB

// ------------------------------------------------------------ arguments

TEST(CliOptions, AcceptsTheThreeJobVerbsWithTheirOptions) {
    // parse_cli takes the words after the program name, with the verb first. c is assigned whole
    // on each later call, so a default checked further down, such as an empty simulated, cannot be
    // left over from this one.
    CliCommand c = parse_cli({"clone", "--source", "disk:1", "--target", "disk:3", "--confirm",
                              "Kestrel SA2", "--simulated", "/m"});
    EXPECT_EQ(c.verb, "clone");
    EXPECT_EQ(c.source->number, 1);
    EXPECT_EQ(c.target->number, 3);
    EXPECT_EQ(*c.confirm, "Kestrel SA2");
    EXPECT_EQ(*c.simulated, "/m");
    EXPECT_FALSE(c.new_ids);
    c = parse_cli(
        {"clone", "--new-ids", "--source", "disk:1", "--target", "disk:3", "--confirm", "K"});
    EXPECT_TRUE(c.new_ids);  // a switch: the next word is the next option
    EXPECT_EQ(c.source->number, 1);

    // The options come in another order than above, with --source last, so parsing must not depend
    // on position. The target is written in lower case with a colon and the source as a bare
    // capital; both must end up as a plain upper-case letter.
    c = parse_cli({"clone", "--target", "vol:e:", "--confirm", "E:  X", "--source", "vol:F"});
    EXPECT_EQ(c.target->kind, DriveSpec::Kind::volume);
    EXPECT_EQ(c.target->letter, "E");  // "vol:e:" names volume E
    EXPECT_FALSE(c.simulated);

    EXPECT_TRUE(c.verify);  // read back unless switched off
    c = parse_cli(
        {"clone", "--no-verify", "--source", "vol:F", "--target", "vol:E", "--confirm", "x"});
    EXPECT_FALSE(c.verify);
    EXPECT_EQ(c.source->letter, "F");
    // For clone, --verify is a switch without a value, while wipe's --verify takes a word. If
    // clone read a word here too, it would swallow --confirm and the call would be refused.
    EXPECT_TRUE(
        parse_cli({"clone", "--source", "vol:F", "--target", "vol:E", "--verify", "--confirm", "x"})
            .verify);

    // No --verify is given, so this pins the default for wipe: a read-back of the last pass. The
    // loop below then names each of the three words explicitly, including the one that equals the
    // default.
    c = parse_cli({"wipe", "--target", "disk:2", "--method", "paranoid", "--confirm", "S"});
    EXPECT_EQ(c.method, "paranoid");
    EXPECT_EQ(c.wipe_verify, VerifyPasses::last);
    for (const auto& [word, passes] : {std::pair{"all", VerifyPasses::all},
                                       {"none", VerifyPasses::none},
                                       {"last", VerifyPasses::last}})
        EXPECT_EQ(parse_cli({"wipe", "--target", "disk:2", "--method", "dod", "--verify", word,
                             "--confirm", "S"})
                      .wipe_verify,
                  passes);
    EXPECT_EQ(parse_cli({"sim-create", "/tmp/x"}).dir, "/tmp/x");
    EXPECT_EQ(parse_cli({"list"}).verb, "list");
}

TEST(CliOptions, LinuxDrivesByKernelName) {
    // In rows with ok set to false, kind and device are fillers that are not compared. For volume
    // rows, device holds what is expected in DriveSpec::letter, which carries the partition's
    // kernel name here instead of a drive letter.
    const struct {
        const char* text;
        bool ok;
        DriveSpec::Kind kind;
        const char* device;  // disk: kernel name; volume: its key
    } cases[] = {
        {"disk:sdb", true, DriveSpec::Kind::disk, "sdb"},
        {"disk:/dev/nvme0n1", true, DriveSpec::Kind::disk, "nvme0n1"},
        {"vol:sdb2", true, DriveSpec::Kind::volume, "sdb2"},
        {"vol:/dev/mmcblk0p1", true, DriveSpec::Kind::volume, "mmcblk0p1"},
        {"disk:/dev/../sda", false, DriveSpec::Kind::disk, ""},
        {"disk:/dev/sdb/", false, DriveSpec::Kind::disk, ""},
        {"disk:SDB", false, DriveSpec::Kind::disk, ""},
        {"disk:sd b", false, DriveSpec::Kind::disk, ""},
        {"disk:/tmp/sdb", false, DriveSpec::Kind::disk, ""},
        {"vol:/dev/sdb", false, DriveSpec::Kind::volume, ""},  // a disk, not a partition
        {"vol:cd", false, DriveSpec::Kind::volume, ""},
    };
    for (const auto& c : cases) {
        const std::optional<DriveSpec> spec = parse_drive_spec(c.text);
        // The assertion leaves the test at the first row whose acceptance is wrong. After it an
        // empty spec can only belong to a row that is meant to be refused, so the next line may
        // skip it quietly.
        ASSERT_EQ(spec.has_value(), c.ok) << c.text;
        if (!spec) continue;
        EXPECT_EQ(spec->kind, c.kind) << c.text;
        if (c.kind == DriveSpec::Kind::disk) {
            EXPECT_EQ(spec->device, c.device) << c.text;
            // A disk given by kernel name keeps number at -1, because 0 is a real disk number
            // (disk:0) and could not stand for "no number".
            EXPECT_EQ(spec->number, -1) << c.text;
            // text() gives the short form without the /dev/ prefix: "disk:/dev/nvme0n1" comes back
            // as "disk:nvme0n1".
            EXPECT_EQ(spec->text(), std::string("disk:") + c.device);
        } else {
            EXPECT_EQ(spec->letter, c.device) << c.text;
        }
    }
}

TEST(CliOptions, RefusesEveryMalformedCall) {
    // The loop checks the exception type and not the reason, so a row with two mistakes would
    // still pass if one of the two checks were lost. Keep a new row valid except for the one thing
    // it tests. For example, disk:99999999999 is well-formed digits but lies above 2147483647, the
    // largest 32-bit int, while everything else in that call is in order.
    const std::vector<Args> bad = {
        {},
        {"format"},
        {"clone", "--source", "disk:1", "--target", "disk:3"},                   // no --confirm
        {"clone", "--source", "disk:1", "--target", "vol:E", "--confirm", "x"},  // mixed kinds
        {"clone", "--source", "disk:1", "--target", "disk:-3", "--confirm", "x"},
        {"clone", "--source", "disk:1", "--target", "disk:3x", "--confirm", "x"},
        {"clone", "--source", "disk:1", "--target", "disk:99999999999", "--confirm", "x"},
        {"clone", "--source", "vol:CD", "--target", "vol:E", "--confirm", "x"},
        {"clone", "--source", "vol:1", "--target", "vol:E", "--confirm", "x"},
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm", "x", "--confirm", "y"},
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm"},
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm", "x", "--method", "dod"},
        {"clone", "--source", "vol:F", "--target", "vol:E", "--confirm", "x", "--new-ids"},
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm", "x", "--new-ids",
         "--new-ids"},
        {"wipe", "--target", "disk:2", "--method", "dod", "--confirm", "x", "--new-ids"},
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm", "x", "--used-only",
         "--used-only"},
        {"wipe", "--target", "disk:2", "--method", "dod", "--confirm", "x", "--used-only"},
        {"wipe", "--target", "vol:E", "--method", "dod", "--confirm", "x"},
        {"wipe", "--target", "disk:2", "--method", "gutmann", "--confirm", "x"},
        {"wipe", "--target", "disk:2", "--confirm", "x"},
        {"wipe", "--target", "disk:2", "--method", "dod", "--confirm", "x", "--verify", "first"},
        {"wipe", "--target", "disk:2", "--method", "dod", "--confirm", "x", "--verify"},
        {"wipe", "--target", "disk:2", "--method", "dod", "--confirm", "x", "--no-verify"},
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm", "x", "--verify",
         "--no-verify"},
        {"sim-create"},
        {"sim-create", "a", "b"},
        {"list", "--source", "disk:1"},
    };
    for (const Args& a : bad) {
        // CliUsageError is expected for every row alike, so the joined words are what identifies
        // the failing call in the test output.
        std::string joined;
        for (const auto& s : a) joined += s + " ";
        EXPECT_THROW(parse_cli(a), CliUsageError) << joined;
    }
}

// ------------------------------------------------------------ the window's checks

class CliSelection : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so each one gets its own folder with a
    // fresh demo machine. A test may therefore change the machine, as the wipe test does with the
    // boot disk, without affecting its neighbours.
    void SetUp() override { create_demo_machine(dir.path(), UNIT); }
    test::TempDir dir;
};

// Turns the variant into plain text: "" means the selection was accepted, anything else is the
// refusal's message. This relies on refusals carrying a non-empty message, since an empty one
// would read as acceptance here.
std::string refusal_of(const std::variant<CloneJobInput, CliRefusal>& v) {
    return std::holds_alternative<CliRefusal>(v) ? std::get<CliRefusal>(v).message : "";
}
// The same reading for a wipe. An overload is needed because the two variants are different types,
// although both share CliRefusal.
std::string refusal_of(const std::variant<WipeJobInput, CliRefusal>& v) {
    return std::holds_alternative<CliRefusal>(v) ? std::get<CliRefusal>(v).message : "";
}

TEST_F(CliSelection, CloneChecksRunInTheWindowsOrder) {
    SimulatedSystem sys(dir.path());
    // Both helpers dereference the parsed optional without a check, so they may only be given
    // numbers and letters that parse_drive_spec accepts.
    const auto disk = [](int n) { return *parse_drive_spec("disk:" + std::to_string(n)); };
    const auto vol = [](const char* l) { return *parse_drive_spec(std::string("vol:") + l); };
    struct Case {
        DriveSpec src, dst;
        std::string confirm;
        std::string refusal;  // empty: accepted
    };
    // Rows that break more than one rule pin the order of the checks: disk 9 is missing and "x" is
    // no drive name, yet the message must be about the missing target, so the lookup comes before
    // the name comparison. The blank rows set the limit of the tolerance: "E: Sicherung" passes
    // for "E:  Sicherung" because a run of blanks may shrink, but "E:Sicherung" is refused because
    // it may not vanish. Upper and lower case must match.
    const std::vector<Case> cases = {
        {disk(1), disk(3), "Kestrel SA2 SATA SSD", ""},
        {disk(1), disk(3), "  Kestrel SA2 SATA SSD \t", ""},  // blanks around pass
        {disk(1), disk(3), "kestrel SA2 SATA SSD", "Bitte den Namen der Zielplatte exakt"},
        {disk(1), disk(0), "Kestrel NV1 NVMe SSD", "Sicherheitsstopp: disk:0"},
        {disk(1), disk(1), "Backup", "Quelle und Ziel dürfen nicht gleich sein."},
        {disk(1), disk(2), "Stickwerk USB 3.0", "ist kleiner als die Quelle"},
        {disk(7), disk(3), "Kestrel SA2 SATA SSD", "Quelle disk:7 nicht gefunden."},
        {disk(1), disk(9), "x", "Ziel disk:9 nicht gefunden."},
        {vol("F"), vol("E"), "E:  Sicherung", ""},
        {vol("F"), vol("E"), "E: Sicherung", ""},  // as the window: blank runs count as one
        {vol("F"), vol("E"), "E:Sicherung", "Bitte den Namen der Zielplatte exakt"},
        {disk(1), disk(3), "Kestrel  SA2 SATA   SSD", ""},
        {vol("F"), vol("C"), "C:  System", "Sicherheitsstopp: vol:C"},
        {vol("E"), vol("F"), "F:", "ist kleiner als die Quelle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src.text() + " -> " + c.dst.text() + " '" + c.confirm + "'");
        const auto result = select_clone(sys, c.src, c.dst, c.confirm);
        const std::string refusal = refusal_of(result);
        if (c.refusal.empty()) {
            // This has to be an assertion that ends the test: std::get on the next line throws
            // std::bad_variant_access when the variant holds a refusal.
            ASSERT_EQ(refusal, "");
            const CloneJobInput& in = std::get<CloneJobInput>(result);
            // The kind of the source spec decides the mode, and a volume clone is called
            // "partition" there. The expected device path is asked from the same system object, so
            // the test does not fix how a path is spelled.
            EXPECT_EQ(in.mode, c.src.kind == DriveSpec::Kind::disk ? "disk" : "partition");
            EXPECT_EQ(in.dst.path, c.dst.kind == DriveSpec::Kind::disk
                                       ? sys.disk_device_path(c.dst.number)
                                       : sys.volume_device_path(c.dst.letter));
        } else {
            // Only a fragment of the message is looked for. Where the fragment includes a drive,
            // as in "Sicherheitsstopp: disk:0", the message must also name the right one.
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        }
    }
}

TEST_F(CliSelection, WipeOffersTheWindowsListAndAsksForTheDisksName) {
    SimulatedSystem sys(dir.path());
    const DriveSpec stick = *parse_drive_spec("disk:2");
    EXPECT_EQ(refusal_of(select_wipe(sys, stick, "fast", "Stickwerk USB 3.0")), "");
    // "Stickwerk" is the beginning of the real name, and a beginning is not enough to confirm a
    // wipe.
    EXPECT_NE(refusal_of(select_wipe(sys, stick, "fast", "Stickwerk")).find("exakt"),
              std::string::npos);
    EXPECT_NE(
        refusal_of(select_wipe(sys, *parse_drive_spec("disk:0"), "fast", "Kestrel NV1 NVMe SSD"))
            .find("Sicherheitsstopp"),
        std::string::npos);
    sys.set_boot_disk(2);  // the list follows the boot disk, not a fixed number
    // The identical call was accepted at the top of this test. Nothing but the boot disk has
    // changed, so the refusal must come from that.
    EXPECT_NE(refusal_of(select_wipe(sys, stick, "fast", "Stickwerk USB 3.0")), "");
}

TEST(CliReporter, OutcomeFallsBackOnTheReportsAndWritesTheJsonLine) {
    // The reporter gets this temporary file as its output stream, which keeps its text out of the
    // test's own output. std::tmpfile removes the file when it is closed, so the close has to come
    // after the last call on rep.
    std::FILE* sink = std::tmpfile();
    CliReporter rep(sink, false);
    rep.clone_progress(4096, 8192, 1e6);
    // With no final report from the job, the first argument decides: true gives cancelled, and
    // false gives failed a few lines below. The byte count comes from the last progress report,
    // 4096 of 8192, and the seconds are the value passed in.
    JobOutcome o = rep.outcome(true, 1.5);
    EXPECT_EQ(o.result, JobResult::cancelled);
    EXPECT_EQ(o.bytes, 4096u);
    EXPECT_EQ(outcome_json(o).dump(),
              test::json_line({.result = "cancelled", .bytes = 4096, .seconds = "1.5"}));
    EXPECT_EQ(outcome_exit_status(o), 1);
    EXPECT_EQ(rep.outcome(false, 1.5).result, JobResult::failed);
    // Once success has been reported, the same false argument no longer means failure and the exit
    // status becomes 0.
    rep.clone_succeeded();
    EXPECT_EQ(outcome_exit_status(rep.outcome(false, 2)), 0);

    JobOutcome own;  // the job's own outcome wins over what the reports showed
    own.result = JobResult::failed;
    own.bytes = 7;
    own.seconds = 0.25;
    own.verify = VerifyState::failed;
    own.mismatches = 3;
    rep.job_finished(own);
    // Members not named here keep the defaults of JsonLine. The object stays mutable because two
    // more fields are set on it below.
    test::JsonLine line{
        .result = "failed", .bytes = 7, .seconds = "0.25", .verified = false, .mismatches = 3};
    // The 9 seconds passed in must not show up: the line has to carry 0.25, the value from the
    // job's own outcome.
    EXPECT_EQ(outcome_json(rep.outcome(false, 9)).dump(), test::json_line(line));
    // These changes are made to the local object after job_finished was called, so the check below
    // turns own into JSON directly and does not ask the reporter again.
    own.disk_ids = "new";
    own.online = false;
    line.disk_ids = "new";
    line.online = false;
    EXPECT_EQ(outcome_json(own).dump(), test::json_line(line));
    std::fclose(sink);
}

TEST(CliReporter, UnreadableSectorsGiveExitThreeOnlyWhenTheCloneFinished) {
    JobOutcome o;
    o.result = JobResult::ok;
    o.bytes = 8192;
    o.seconds = 2;
    o.unreadable = {{512, 1024}, {4096, 512}};
    // The total is stored beside the ranges and has to be set by hand here: 1024 + 512 = 1536
    // bytes.
    o.unreadable_bytes = 1536;
    // The expected seconds are given as text because the dumped characters are compared: a whole 2
    // must be printed as "2.0".
    EXPECT_EQ(outcome_json(o).dump(),
              test::json_line({.bytes = 8192,
                               .seconds = "2.0",
                               .unreadable_bytes = 1536,
                               .unreadable_ranges = {{512, 1024}, {4096, 512}}}));
    EXPECT_EQ(outcome_exit_status(o), 3);
    o.result = JobResult::failed;  // a failure stays a failure, bad sectors or not
    EXPECT_EQ(outcome_exit_status(o), 1);
    o.result = JobResult::cancelled;
    EXPECT_EQ(outcome_exit_status(o), 1);
    o.result = JobResult::failed;  // stopped by a check before the first write
    // The flag turns the exit status of a failed job from 1 into 2, the status the command also
    // gives for a refused call. A script can thus tell "nothing was written" from a failure part
    // way through.
    o.refused_before_writing = true;
    EXPECT_EQ(outcome_exit_status(o), 2);
}

// ------------------------------------------------------------ the built command

#ifndef _WIN32

TEST_F(CliCommandRun, SimCreateWritesTheDemoMachineOnceAndListShowsIt) {
    // This test creates the machine through the command itself, whereas most of the others start
    // with demo(). The second sim-create has to find the folder left by this one.
    CliRun r = run_cli({"sim-create", machine}, scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(fs::path(machine) / SIM_MANIFEST));
    r = run_cli({"sim-create", machine}, scratch);  // never over an existing folder's content
    EXPECT_EQ(r.status, 2);
    r = run_cli({"list", "--simulated", machine}, scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    // A list line has a label, a tab and then a drive. Looking for both together makes sure that
    // Disk 3 is offered as a wipe target and is not merely mentioned elsewhere in the output.
    EXPECT_NE(r.out.find("wipe-targets\tDisk 3"), std::string::npos) << r.out;
}

TEST_F(CliCommandRun, DiskCloneCopiesTheSourceImageAndEndsWithTheJsonLine) {
    demo();
    // The source image is read before the command runs. Both disks are later compared with this
    // copy, so damage to the source would show as well as a wrong target.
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

TEST_F(CliCommandRun, DiskCloneWithNewIdsComesOnlineBesideItsSource) {
    demo();
    const std::string source = disk_image(machine, 1);
    const CliRun r = run_cli({"clone", "--source", "disk:1", "--target", "disk:3", "--confirm",
                              "Kestrel SA2 SATA SSD", "--new-ids", "--simulated", machine},
                             scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = last_json(r.out);
    EXPECT_EQ(j["disk_ids"], "new");
    EXPECT_EQ(j["online"], true);
    // The source image was byte for byte equal to the target in the plain clone above; with new
    // identifiers written, the two must differ.
    EXPECT_NE(disk_image(machine, 3), source);
    EXPECT_FALSE(SimulatedSystem(machine).is_offline(3));
    EXPECT_NE(r.err.find("✅ Neue Kennungen geschrieben: Datenträger-GUID "), std::string::npos)
        << r.err;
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
    // The bad ranges belong to the stored machine, which the command loads in its own process.
    // They take effect only because save_machine runs before run_cli.
    SimMachine m = load_machine(machine);
    // 1024 bytes make two sectors and the 512 at the very end make one, so the log must speak of 3
    // sectors and the JSON of 1536 bytes; the 1.5 KB appear in the log as 2 KB. The second range
    // touches the last sector of the disk, an edge a copy loop could cut off.
    m.disks[1].bad_ranges = {{4096, 1024}, {m.disks[1].size - 512, 512}};
    save_machine(machine, m);
    const CliRun r = run_cli({"clone", "--source", "disk:1", "--target", "disk:3", "--confirm",
                              "Kestrel SA2 SATA SSD", "--simulated", machine},
                             scratch);
    EXPECT_EQ(r.status, 3) << r.err;
    const nlohmann::json j = last_json(r.out);
    EXPECT_EQ(j["result"], "ok");
    EXPECT_EQ(j["unreadable_bytes"], 1536);
    // Each range is a pair of byte offset and byte length, in ascending order, and the expected
    // text is built from the disk's real size.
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
    // Everything behind the copied bytes: the part of the target partition that the source does
    // not fill, if it is larger, and the rest of the disk after it. It must be taken before the
    // run so that a write past the source's length can be noticed.
    const std::string before_tail = disk_image(machine, 1).substr(e.offset + f.size);
    const CliRun r = run_cli({"clone", "--source", "vol:F", "--target", "vol:E", "--confirm",
                              "E:  Sicherung", "--simulated", machine},
                             scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(last_json(r.out)["result"], "ok");
    const std::string target = disk_image(machine, 1);
    // The two partitions may start at different offsets on their disks, so each image is cut at
    // its own partition's offset before the comparison.
    EXPECT_EQ(target.substr(e.offset, f.size), disk_image(machine, 2).substr(f.offset, f.size));
    EXPECT_EQ(target.substr(e.offset + f.size), before_tail);
}

TEST_F(CliCommandRun, WipeOverwritesTheWholeDisk) {
    demo();
    // The size is taken from the image beforehand. It then serves as the expected byte count and
    // as the length of the all-zero image that the fast method must leave, so a disk that shrank
    // or grew would fail too.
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
    // GTEST_SKIP returns from the test body, so in a build without the PDF writer nothing below
    // runs, although it is still compiled.
    GTEST_SKIP() << "built without Qt, the command writes the JSON report only";
#endif
    demo();
    // The blank and the umlaut are deliberate test data: the name has to survive the argument
    // list, the file system, the JSON line and the log message unchanged.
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

    // This second run leaves out --report, so the path has to be read back from the JSON line, the
    // only place where the test can learn the generated name.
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
    // The disk is found by its number and not by its position in the vector, because the command
    // addresses it as disk:2. Two ranges with 516 altered bytes lie in one chunk, so the read-back
    // must count 1 mismatch: blocks are counted, not bytes or ranges. The first difference is
    // reported at byte 8192.
    for (SimDisk& d : m.disks)
        if (d.number == 2) d.corrupt_writes = {{8192, 4}, {1 << 20, 512}};  // one chunk
    save_machine(machine, m);
    // No --verify is passed, so the default read-back of the last pass is what has to discover the
    // altered bytes.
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
    // The disk still alters what is written, but without a read-back nothing notices it and the
    // job ends with 0. The JSON then carries null for verified, which keeps "not checked" apart
    // from false, "checked and wrong".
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
    // All four disks and the manifest are recorded, not just the targets, so a refused call that
    // changes any disk or the stored machine state is caught.
    for (int n = 0; n < 4; ++n) before.push_back(disk_image(machine, n));
    const std::string manifest = read_file(fs::path(machine) / SIM_MANIFEST);
    // Each call is copied because the machine arguments are appended to it.
    for (Args a : refused) {
        a.push_back("--simulated");
        a.push_back(machine);
        const CliRun r = run_cli(a, scratch);
        // Index 4 is the target for a clone, but for a wipe it is the method, since a wipe has no
        // --source pair before it.
        EXPECT_EQ(r.status, 2) << a[0] << " " << a[4] << ": " << r.err;
        // A refusal leaves stdout empty, without even a JSON line; the reason goes to stderr.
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
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process. grantpt and unlockpt must both succeed before the other end can be opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // The command gets the slave end as its stderr, while its stdout is still captured for r.out.
    // The test then has to close its own copy of the slave: as long as one descriptor stays open,
    // the read loop below would not see the end of the output and would hang.
    CliProcess p({"wipe", "--target", "disk:2", "--method", "fast", "--confirm",
                  "Stickwerk USB 3.0", "--simulated", machine},
                 scratch, slave);
    ::close(slave);
    // The terminal is drained before p.wait(), because a command that fills the terminal's buffer
    // would block while the test waited for it to exit. After the command has closed its end, read
    // returns 0 or, on Linux, fails with EIO; both end the loop.
    std::string terminal;
    char buf[4096];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
        terminal.append(buf, static_cast<std::size_t>(n));
    ::close(master);
    const CliRun r = p.wait();
    ASSERT_EQ(r.status, 0) << terminal;
    // The carriage return goes back to the start of the line and the escape sequence ESC [ K
    // erases it, so each update replaces the one before. Finding "100 %" behind them shows that
    // the last state was drawn as well.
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
    // 64 units make 4 MiB. The partition starts after one unit and is 62 long, so it ends at unit
    // 63 and leaves one unit free at each end.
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
    // A count below the full 16 GiB shows that the interrupt cut the copy short and did not arrive
    // after its end.
    EXPECT_LT(j["bytes"].get<std::uint64_t>(), 16 * GIB);
    EXPECT_NE(r.err.find("wieder online"), std::string::npos) << r.err;  // the clean-up ran
    // The state is loaded again from the machine folder after the command has exited, so it shows
    // what the command left on disk and not what it held in memory.
    SimulatedSystem after(machine);
    // Once the first chunk landed it carried the source's disk signature, and
    // the copy stays offline; a cancel that came before it wrote nothing.
    EXPECT_EQ(after.is_offline(2), j["bytes"].get<std::uint64_t>() > 0) << r.err;
    EXPECT_TRUE(after.live_snapshots().empty());
    std::error_code ec;
    // The image is emptied only after the last check that needs the machine. The error code is
    // ignored, since a failure to free the space early says nothing about the clone.
    fs::resize_file(fs::path(machine) / sim_disk_file(2), 0, ec);  // give the space back early
}

#endif

}  // namespace
}  // namespace velmora
