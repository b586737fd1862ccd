// The reader against a real kernel block device: a 4096-byte-sector loop
// device with a GPT partition and an ext4 file system, found by lsblk, sysfs
// and blkid as they are on this machine, then mounted to be seen in use.
// Needs root and loop support: skipped with the reason elsewhere, failed
// under CI=true, where both must be there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/temp_dir.h"
#include "os/process_runner.h"
#include "platform/linux/read_linux_machine.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

#define SKIP_OR_FAIL(why)                                      \
    do {                                                       \
        if (in_ci()) FAIL() << (why);                          \
        GTEST_SKIP() << (why) << " (under CI=true a failure)"; \
    } while (0)

ProcessResult run(ProcessRunner& runner, const std::string& program,
                  const std::vector<std::string>& args) {
    const std::string path = LinuxMachineSources::linux_system_program(program);
    if (path.empty()) return {127, "", program + " fehlt"};
    try {
        return runner.run(path, args, std::chrono::seconds(30));
    } catch (const std::exception& e) {
        return {126, "", e.what()};
    }
}

// Detaches the loop device and unmounts what the test mounted, also when an
// assertion ends the test early.
struct Attached {
    explicit Attached(ProcessRunner& r) : runner(r) {}
    ~Attached() {
        if (!mount_point.empty()) run(runner, "umount", {mount_point});
        if (!device.empty()) run(runner, "losetup", {"-d", device});
    }
    ProcessRunner& runner;
    std::string device;
    std::string mount_point;
};

const LinuxDrive* only_drive(const LinuxMachine& m) {
    return m.drives.size() == 1 ? &m.drives[0] : nullptr;
}

TEST(RealLoopDevice, IsFoundWithItsSizeSectorsAndPartition) {
    if (::geteuid() != 0) SKIP_OR_FAIL("braucht Root-Rechte für losetup");
    if (!fs::exists("/dev/loop-control")) SKIP_OR_FAIL("keine Loop-Geräte (/dev/loop-control)");
    const auto runner = make_os_process_runner();
    test::TempDir tmp;
    const std::string image = tmp.file("disk 4k.img");
    { std::ofstream(image, std::ios::binary); }
    fs::resize_file(image, 64u << 20);

    Attached loop(*runner);
    const auto attach =
        run(*runner, "losetup", {"--find", "--show", "--sector-size", "4096", image});
    if (attach.exit_code != 0) SKIP_OR_FAIL("losetup: " + attach.err);
    loop.device = attach.out.substr(0, attach.out.find('\n'));
    ASSERT_EQ(run(*runner, "sgdisk", {"-n1:0:+20M", "-t1:8300", loop.device}).exit_code, 0);
    // The kernel may lack partition parsers: add the partition as partx does.
    run(*runner, "partx", {"-a", loop.device});
    const std::string part = loop.device + "p1";
    ASSERT_TRUE(fs::exists(part)) << part;
    ASSERT_EQ(run(*runner, "mkfs.ext4", {"-q", part}).exit_code, 0);

    LinuxMachineSources src;
    src.devices = loop.device;
    const LinuxMachine m = read_linux_machine(*runner, src);
    const LinuxDrive* d = only_drive(m);
    ASSERT_TRUE(d) << m.drives.size() << " Laufwerke";
    EXPECT_EQ(d->path, loop.device);
    EXPECT_TRUE(d->is_loop);
    EXPECT_EQ(d->size, 64u << 20);
    EXPECT_EQ(d->sector_size, 4096u);
    EXPECT_EQ(d->bus, "Loop");
    EXPECT_EQ(d->friendly_name, "Loop disk 4k.img");
    EXPECT_EQ(d->table_type, "gpt");
    EXPECT_FALSE(d->table_id.empty());
    EXPECT_FALSE(d->is_protected);
    EXPECT_EQ(d->busy, "");
    ASSERT_EQ(d->partitions.size(), 1u);
    const LinuxPartition& p = d->partitions[0];
    EXPECT_EQ(p.path, part);
    EXPECT_EQ(p.number, 1u);
    EXPECT_EQ(p.offset, 1u << 20);  // sgdisk's first aligned sector
    EXPECT_EQ(p.size, 20u << 20);
    EXPECT_EQ(p.fstype, "ext4");
    EXPECT_FALSE(p.partuuid.empty());

    const std::string mnt = tmp.file("mnt");
    fs::create_directory(mnt);
    const auto mounted = run(*runner, "mount", {"-t", "ext4", part, mnt});
    if (mounted.exit_code != 0) SKIP_OR_FAIL("ext4 nicht einhängbar: " + mounted.err);
    loop.mount_point = mnt;
    const LinuxMachine busy = read_linux_machine(*runner, src);
    d = only_drive(busy);
    ASSERT_TRUE(d);
    const std::string name = fs::path(loop.device).filename().string();
    EXPECT_EQ(d->busy, name + " wird verwendet: " + mnt + " ist eingehängt");
    EXPECT_EQ(d->write_mount, mnt);
    ASSERT_EQ(d->partitions.size(), 1u);
    EXPECT_EQ(d->partitions[0].mount_points, std::vector<std::string>{mnt});
}

}  // namespace
}  // namespace velmora
