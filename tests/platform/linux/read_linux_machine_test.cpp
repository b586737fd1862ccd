// The reader of the real machine, pointed at a fake tree and a recording
// runner: which programs it starts and how, and that every failure gives the
// closed, empty model instead of an exception.
#include "platform/linux/read_linux_machine.h"

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "fake_tree.h"
#include "inventory/fake_runner.h"
#include "platform/test_util.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Runs read_linux_machine against a temporary folder that stands for sysfs, the mount table and
// the swap table, with a runner that answers for lsblk and blkid. Each test builds its own
// FakeMachineTree, may change src, and passes it on with a FakeRunner whose calls can be checked
// afterwards. The lsblk reply, the sysfs files and the mount table describe the same two disks and
// must agree on names and device numbers, 254:0 for vda, 8:16 for sdb and 8:17 for sdb1. A null in
// the reply marks a fact that blkid is asked for.
constexpr const char* kMachineReply = R"({"blockdevices": [
  {"kname": "vda", "path": "/dev/vda", "type": "disk", "maj:min": "254:0", "pttype": null},
  {"kname": "sdb", "path": "/dev/sdb", "type": "disk", "maj:min": "8:16", "pttype": "gpt",
   "children": [{"kname": "sdb1", "path": "/dev/sdb1", "type": "part", "pkname": "sdb",
                 "maj:min": "8:17", "fstype": null, "partuuid": null}]}]})";

// vda holds /, sdb1 is mounted at "/media/usb stick".
struct FakeMachineTree {
    FakeMachineTree() {
        const fs::path root = tmp.path();
        test::put_file(root / "sys/block/vda/dev", "254:0\n");
        test::put_file(root / "sys/block/vda/size", "2097152\n");
        test::put_file(root / "sys/block/sdb/dev", "8:16\n");
        // The size file counts 512-byte units whatever the sector size is, so this disk has
        // 4194304 * 512 bytes, 2 GiB, although its logical blocks are 4096 bytes.
        test::put_file(root / "sys/block/sdb/size", "4194304\n");
        test::put_file(root / "sys/block/sdb/queue/logical_block_size", "4096\n");
        test::put_file(root / "sys/block/sdb/sdb1/partition", "1\n");
        test::put_file(root / "sys/block/sdb/sdb1/dev", "8:17\n");
        test::put_file(root / "sys/block/sdb/sdb1/start", "2048\n");
        test::put_file(root / "mountinfo",
                       "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                       "40 28 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n");
        test::put_file(root / "swaps", "Filename\tType\tSize\tUsed\tPriority\n");
        src.sys_root = root / "sys";
        src.mountinfo = root / "mountinfo";
        src.swaps = root / "swaps";
        src.by_id = root / "by-id";
        src.dev_root = root / "dev";  // no nodes: the host's own devices are never opened
        src.lsblk = "/usr/bin/lsblk";
        src.blkid = "/usr/sbin/blkid";
        // No value means no restriction: both disks are listed. A test that wants a shorter list
        // sets a device path here before reading.
        src.devices = std::nullopt;
    }
    // The paths in src lead into this folder, so the fixture has to stay alive until the read is
    // done.
    test::TempDir tmp;
    LinuxMachineSources src;
};

TEST(ReadLinuxMachine, RunsLsblkThenBlkidForWhatIsMissing) {
    FakeMachineTree t;
    test::FakeRunner runner([](const test::RunCall& call) {
        if (call.program == "/usr/bin/lsblk") return ProcessResult{0, kMachineReply, ""};
        // blkid gets the device as its last argument, so that argument tells which probe is being
        // answered.
        if (call.args.back() == "/dev/vda") return ProcessResult{0, "ID_PART_TABLE_TYPE=dos\n", ""};
        return ProcessResult{2, "", ""};  // sdb1: nothing found
    });
    const LinuxMachine m = read_linux_machine(runner, t.src);

    // One lsblk call, then one blkid call for each device with a gap: vda has no table type and
    // sdb1 no file system type. sdb already has "gpt" and is not probed.
    ASSERT_EQ(runner.calls.size(), 3u);
    EXPECT_EQ(runner.calls[0].args,
              (std::vector<std::string>{"--json", "--bytes", "--output-all"}));
    // Only that there is a time limit is checked, not how long it is.
    EXPECT_GT(runner.calls[0].limit.count(), 0);
    EXPECT_EQ(runner.calls[1].program, "/usr/sbin/blkid");
    EXPECT_EQ(runner.calls[1].args, (std::vector<std::string>{"-p", "-o", "udev", "/dev/vda"}));
    EXPECT_EQ(runner.calls[2].args.back(), "/dev/sdb1");

    EXPECT_TRUE(m.protection.known);
    // The mount table has / on 254:0, which is vda, so that disk is protected. The stick's mount
    // makes sdb busy but does not protect it.
    EXPECT_EQ(m.protection.disks, std::set<std::string>{"vda"});
    ASSERT_EQ(m.drives.size(), 2u);
    // lsblk names vda first, yet sdb comes first in the model, so the indexes here do not follow
    // the reply.
    EXPECT_EQ(m.drives[0].name, "sdb");
    EXPECT_EQ(m.drives[0].sector_size, 4096u);
    // The product is 2^31, which still fits the 32-bit unsigned arithmetic used here.
    EXPECT_EQ(m.drives[0].size, 4194304u * 512);
    EXPECT_EQ(m.drives[0].busy, "sdb wird verwendet: /media/usb stick ist eingehängt");
    EXPECT_EQ(m.drives[1].name, "vda");
    EXPECT_EQ(m.drives[1].table_type, "dos");
    EXPECT_TRUE(m.drives[1].is_protected);
}

TEST(ReadLinuxMachine, TheVariableRestrictsTheList) {
    FakeMachineTree t;
    t.src.devices = "/dev/sdb";
    test::FakeRunner runner([](const test::RunCall& call) {
        return call.program == "/usr/bin/lsblk" ? ProcessResult{0, kMachineReply, ""}
                                                : ProcessResult{2, "", ""};
    });
    const LinuxMachine m = read_linux_machine(runner, t.src);
    ASSERT_EQ(m.drives.size(), 1u);
    EXPECT_EQ(m.drives[0].name, "sdb");
    // The restriction shortens the list of drives only. Protection is still worked out for the
    // whole machine, so vda stays covered although it is not listed.
    EXPECT_TRUE(m.protection.covers("vda"));
    EXPECT_EQ(runner.calls.size(), 2u);  // vda was not probed
}

TEST(ReadLinuxMachine, FailuresGiveTheClosedEmptyModel) {
    const struct {
        const char* what;
        test::FakeRunner::Reply reply;
        bool no_lsblk = false;
    } cases[] = {
        {"lsblk fails",
         [](const test::RunCall&) {
             // The output is a complete, valid reply, so the exit code alone has to make the read
             // fail.
             return ProcessResult{1, kMachineReply, "boom"};
         }},
        {"lsblk says nonsense",
         [](const test::RunCall&) {
             return ProcessResult{0, "{", ""};
         }},
        {"lsblk runs too long",
         [](const test::RunCall&) -> ProcessResult { throw ProcessTimeout("lsblk"); }},
        {"lsblk not installed",
         [](const test::RunCall&) {
             // This runner would answer well. The case fails only because the path of lsblk is
             // cleared below, which is how a program that was not found is passed on.
             return ProcessResult{0, kMachineReply, ""};
         },
         true},
    };
    for (const auto& c : cases) {
        FakeMachineTree t;
        if (c.no_lsblk) t.src.lsblk.clear();
        test::FakeRunner runner(c.reply);
        const LinuxMachine m = read_linux_machine(runner, t.src);
        EXPECT_TRUE(m.drives.empty()) << c.what;
        // An empty drive list is not enough: known must be false too, so that an unread machine
        // can be told from one with nothing to protect.
        EXPECT_FALSE(m.protection.known) << c.what;
    }
}

// A blkid that does not answer costs only its own device's facts.
TEST(ReadLinuxMachine, AHangingProbeLeavesTheRest) {
    FakeMachineTree t;
    // The return type is written out because the braced results below give the compiler nothing to
    // deduce it from.
    test::FakeRunner runner([](const test::RunCall& call) -> ProcessResult {
        if (call.program == "/usr/bin/lsblk") return {0, kMachineReply, ""};
        if (call.args.back() == "/dev/vda") throw ProcessTimeout("blkid");
        return {0, "ID_FS_TYPE=vfat\nID_FS_LABEL_ENC=USB\\x20STICK\n", ""};
    });
    const LinuxMachine m = read_linux_machine(runner, t.src);
    ASSERT_EQ(m.drives.size(), 2u);
    // The label arrives in udev's encoded form, where \x20 stands for a blank, and must be
    // decoded.
    EXPECT_EQ(m.drives[0].partitions.at(0).label, "USB STICK");
    // lsblk gave null and the probe timed out, so the table type stays empty, but vda is still
    // listed.
    EXPECT_EQ(m.drives[1].table_type, "");
}

// It runs as root: a stand-in first on PATH is never taken.
TEST(ReadLinuxMachine, TakesProgramsFromTheSystemFoldersOnly) {
    test::TempDir tmp;
    test::write_program(tmp.file("velmora-tool"), "exit 0\n");
    // Set up before the lookup, so that a search through PATH would find the program just written.
    test::PathFirst first(tmp.path());
    EXPECT_EQ(LinuxMachineSources::linux_system_program("velmora-tool"), "");
    const std::string sh = LinuxMachineSources::linux_system_program("sh");
    // Either folder is accepted, as the place of sh differs between systems.
    EXPECT_TRUE(sh == "/usr/bin/sh" || sh == "/bin/sh") << sh;
}

}  // namespace
}  // namespace velmora
