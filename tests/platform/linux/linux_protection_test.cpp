// The protected disks of Linux machines as they are set up in practice, the
// closed answer when the disk of / cannot be told, and the busy rules with
// their German reasons.
#include "platform/linux/linux_protection.h"

#include <gtest/gtest.h>

#include <functional>

#include "fake_blocks.h"

namespace velmora {
namespace {

using test::FakeBlocks;

// sda: sda1 /boot/efi, sda2 /.
void plain_install(FakeBlocks& m) {
    // Device numbers follow the kernel's sd scheme: major 8, sixteen minors to a disk. sda is 8:0
    // with sda1 at 8:1, sdb starts at 8:16, sdc at 8:32. Rows that add disks to this machine have
    // to keep the numbers distinct.
    m.disk("sda", {8, 0});
    m.part("sda", "sda1", {8, 1}, 1);
    m.part("sda", "sda2", {8, 2}, 2);
    // / is mounted before /boot/efi although sda1 comes before sda2. SaysWhyADeviceIsBusy relies
    // on this: sda is reported with /boot/efi, so partition order decides there, not mount order.
    m.mount("sda2", "/");
    m.mount("sda1", "/boot/efi", "vfat");
}

// A Debian live stick (sdb): the root image on loop0, its file on the
// stick's file system, / an overlay of it and memory.
void live_stick(FakeBlocks& m) {
    m.disk("sdb", {8, 16});
    m.part("sdb", "sdb1", {8, 17}, 1);
    // The image path lies below /run/live/medium, where sdb1 is mounted. That path is what ties
    // loop0 to the stick, so changing either one breaks the link.
    m.loop("loop0", {7, 0}, "/run/live/medium/live/filesystem.squashfs");
    m.mount("sdb1", "/run/live/medium", "iso9660", true);
    m.mount("loop0", "/run/live/rootfs/filesystem.squashfs", "squashfs", true);
    m.mount_nodev("/run/live/overlay", "tmpfs", "tmpfs");
    // The root has no device of its own, so the disks come from its layers: lowerdir leads to the
    // squashfs mount, that to loop0, its file to /run/live/medium and so to sdb1 and sdb. The
    // upperdir lies on tmpfs and adds no disk. The lowerdir ends in a slash that its mount point
    // lacks, and must still match.
    m.mount_nodev("/", "overlay", "overlay",
                  "rw,lowerdir=/run/live/rootfs/filesystem.squashfs/,"
                  "upperdir=/run/live/overlay/rw,workdir=/run/live/overlay/work");
}

TEST(LinuxProtection, FindsTheSystemDisksOfCommonSetups) {
    const struct {
        const char* what;
        std::function<void(FakeBlocks&)> build;
        // Holds whole disks by kernel name: partitions, dm and md devices are followed down to
        // what they lie on, while a loop device is listed itself. Being a set, it leaves the order
        // of discovery open.
        std::set<std::string> disks;
        // False can come together with a non-empty set: the last two rows still find sda, yet the
        // answer as a whole is closed.
        bool known;
    } cases[] = {
        {"root on sda2", plain_install, {"sda"}, true},
        {"root on LVM on dm-crypt on nvme0n1p3, /boot and the EFI partition beside it",
         [](FakeBlocks& m) {
             m.disk("nvme0n1", {259, 0});
             m.part("nvme0n1", "nvme0n1p1", {259, 1}, 1);
             m.part("nvme0n1", "nvme0n1p2", {259, 2}, 2);
             m.part("nvme0n1", "nvme0n1p3", {259, 3}, 3);
             m.disk("sda", {8, 0});  // a data disk
             // Two levels of stacking to walk down: dm-1 lies on dm-0, dm-0 on nvme0n1p3, and that
             // belongs to nvme0n1. sda takes no part in the chain and must stay out of the result.
             m.stacked("dm-0", {254, 0}, {"nvme0n1p3"}, "nvme0n1p3_crypt");
             m.stacked("dm-1", {254, 1}, {"dm-0"}, "vg-root");
             m.mount("dm-1", "/");
             m.mount("nvme0n1p2", "/boot");
             m.mount("nvme0n1p1", "/boot/efi", "vfat");
         },
         {"nvme0n1"},
         true},
        {"root on md0 mirrored over sda1 and sdb1",
         [](FakeBlocks& m) {
             m.disk("sda", {8, 0});
             m.part("sda", "sda1", {8, 1}, 1);
             m.disk("sdb", {8, 16});
             m.part("sdb", "sdb1", {8, 17}, 1);
             m.stacked("md0", {9, 0}, {"sda1", "sdb1"});
             m.mount("md0", "/");
         },
         {"sda", "sdb"},
         true},
        {"btrfs root: no block device number, the source names it",
         [](FakeBlocks& m) {
             m.disk("sda", {8, 0});
             m.part("sda", "sda2", {8, 2}, 2);
             m.mount_nodev("/", "btrfs", "/dev/sda2");
         },
         {"sda"},
         true},
        {"root by its /dev/mapper name",
         [](FakeBlocks& m) {
             m.disk("sdc", {8, 32});
             m.part("sdc", "sdc1", {8, 33}, 1);
             // The kernel name dm-4 and the mapper name vg-root differ, so the mount source below
             // can be resolved only through the mapper name.
             m.stacked("dm-4", {254, 4}, {"sdc1"}, "vg-root");
             m.mount_nodev("/", "btrfs", "/dev/mapper/vg-root");
         },
         {"sdc"},
         true},
        {"live system: root image on loop0, its file on the stick sdb",
         live_stick,
         {"loop0", "sdb"},
         true},
        {"live system: the image's device known from the file itself, medium not mounted",
         [](FakeBlocks& m) {
             m.disk("sdb", {8, 16});
             m.part("sdb", "sdb1", {8, 17}, 1);
             // By path alone /lost falls under /, which is loop0 itself, and the search would not
             // reach the stick. The number 8:17, that of sdb1, is what leads to sdb.
             m.loop("loop0", {7, 0}, "/lost/filesystem.squashfs").backing_dev = DevNumber{8, 17};
             m.mount("loop0", "/", "squashfs", true);
         },
         {"loop0", "sdb"},
         true},
        {"live system copied to memory: the image's file lies in tmpfs",
         [](FakeBlocks& m) {
             // The stick is still plugged in but nothing refers to it any more, so it must not be
             // listed. loop0 alone is enough for a known answer.
             m.disk("sdb", {8, 16});
             m.loop("loop0", {7, 0}, "/run/live/toram/filesystem.squashfs");
             m.mount_nodev("/run/live/toram", "tmpfs", "tmpfs");
             m.mount("loop0", "/run/live/rootfs", "squashfs", true);
             m.mount_nodev("/", "overlay", "overlay",
                           "lowerdir=/run/live/rootfs,upperdir=/run/live/toram/rw");
         },
         {"loop0"},
         true},
        {"a live medium at a usual mount point, root elsewhere",
         [](FakeBlocks& m) {
             plain_install(m);
             m.disk("sdc", {8, 32});
             m.part("sdc", "sdc1", {8, 33}, 1);
             m.mount("sdc1", "/run/initramfs/live", "iso9660", true);
         },
         {"sda", "sdc"},
         true},
        {"swap on sdc3",
         [](FakeBlocks& m) {
             plain_install(m);
             m.disk("sdc", {8, 32});
             m.part("sdc", "sdc3", {8, 35}, 3);
             m.swap("/dev/sdc3");
         },
         {"sda", "sdc"},
         true},
        {"a swap file on a data disk's file system",
         [](FakeBlocks& m) {
             plain_install(m);
             m.disk("sdd", {8, 48});
             m.part("sdd", "sdd1", {8, 49}, 1);
             m.mount("sdd1", "/data");
             // The path names a file, not a device: it lies below /data, which leads to sdd1 and
             // so to sdd.
             m.swap("/data/swapfile", true);
         },
         {"sda", "sdd"},
         true},
        {"systemd's automount placeholder at /boot/efi is no mount of the disk",
         [](FakeBlocks& m) {
             m.disk("sda", {8, 0});
             m.part("sda", "sda2", {8, 2}, 2);
             m.mount("sda2", "/");
             // The source names no device, yet the answer stays known. Compare the later row where
             // a vfat mount at /boot/efi has an unknown device and closes it.
             m.mount_nodev("/boot/efi", "autofs", "systemd-1");
         },
         {"sda"},
         true},
        {"a loop device whose file lies on itself ends",
         [](FakeBlocks& m) {
             // Following the file leads in a circle: loop1p1 belongs to loop1, whose file lies
             // under /img, which is loop1p1 again. The walk has to stop at a device it has already
             // seen.
             m.loop("loop1", {7, 1}, "/img/disk.img");
             m.part("loop1", "loop1p1", {259, 9}, 1);
             m.mount("loop1p1", "/img");
             m.mount("loop1p1", "/");
         },
         {"loop1"},
         true},
        // Closed: no disk may be a target.
        {"no mount of / at all",
         [](FakeBlocks& m) {
             m.disk("sda", {8, 0});
         },
         {},
         false},
        {"/ on an overlay of memory only",
         [](FakeBlocks& m) {
             m.disk("sda", {8, 0});
             m.mount_nodev("/run/rw", "tmpfs", "tmpfs");
             m.mount_nodev("/", "overlay", "overlay", "lowerdir=/run/rw/lower,upperdir=/run/rw/up");
         },
         {},
         false},
        {"/ on an overlay whose layers lie on / itself (a container)",
         [](FakeBlocks& m) {
             m.disk("sda", {8, 0});
             // With no other mount, each layer path falls under / again, so the search comes back
             // to the overlay it started from without meeting a disk.
             m.mount_nodev("/", "overlay", "overlay",
                           "lowerdir=/var/lib/x/l1:/var/lib/x/l2,upperdir=/var/lib/x/u");
         },
         {},
         false},
        {"/ on a network file system",
         [](FakeBlocks& m) {
             m.disk("sda", {8, 0});
             m.mount_nodev("/", "nfs4", "server:/export/root");
         },
         {},
         false},
        {"/ on a device sysfs does not have",
         [](FakeBlocks& m) {
             m.disk("sda", {8, 0});
             // Written straight into the state because neither 8:99 nor sdq belongs to a device
             // added here, so number and source name both lead nowhere.
             m.state.mounts.push_back({{8, 99}, "/", "/", "ext4", "/dev/sdq", "rw", false});
         },
         {},
         false},
        {"/boot/efi on a device that cannot be told",
         [](FakeBlocks& m) {
             plain_install(m);
             m.state.mounts.push_back({{8, 200}, "/", "/boot/efi", "vfat", "/dev/x", "", false});
         },
         {"sda"},
         false},
        {"a swap area that cannot be told",
         [](FakeBlocks& m) {
             plain_install(m);
             m.swap("/dev/sdx9");
         },
         {"sda"},
         false},
    };
    for (const auto& c : cases) {
        FakeBlocks m;
        c.build(m);
        const LinuxProtection p = linux_protection(m.state);
        EXPECT_EQ(p.disks, c.disks) << c.what;
        EXPECT_EQ(p.known, c.known) << c.what;
    }
}

TEST(LinuxProtection, AllowsOnlyWhenKnownAndNotCovered) {
    const LinuxProtection open{{"sda"}, true};
    EXPECT_FALSE(open.allows("sda"));
    EXPECT_TRUE(open.allows("sdb"));
    // sdb is not in the set, but with known false the set may be incomplete, so absence from it
    // proves nothing.
    const LinuxProtection closed{{"sda"}, false};
    EXPECT_FALSE(closed.allows("sdb"));
}

// sdb: sdb1 free, sdb2 under dm-0 (mounted at /data), sdb3 swap;
// sdd: /home on sdd1 read-write, sdd2 read-only; sde: a file system on
// the whole disk; sdf free.
FakeBlocks busy_machine() {
    FakeBlocks m;
    plain_install(m);
    m.disk("sdb", {8, 16});
    m.part("sdb", "sdb1", {8, 17}, 1);
    m.part("sdb", "sdb2", {8, 18}, 2);
    m.part("sdb", "sdb3", {8, 19}, 3);
    m.stacked("dm-0", {254, 0}, {"sdb2"}, "data");
    m.mount("dm-0", "/data");
    m.swap("/dev/sdb3");
    m.disk("sdd", {8, 48});
    m.part("sdd", "sdd1", {8, 49}, 1);
    m.part("sdd", "sdd2", {8, 50}, 2);
    // sdd2 is mounted first and read-only, sdd1 second and read-write. Both tests expect /home for
    // sdd, so neither mount order nor the read-only mount may decide.
    m.mount("sdd2", "/mnt/alt", "ext4", true);
    m.mount("sdd1", "/home");
    m.disk("sde", {8, 64});
    m.mount("sde", "/mnt/e", "xfs", true);
    m.disk("sdf", {8, 80});
    m.part("sdf", "sdf1", {8, 81}, 1);
    return m;
}

TEST(LinuxProtection, SaysWhyADeviceIsBusy) {
    const FakeBlocks m = busy_machine();
    // For sdb the kind of use outranks partition order: sdb2 is held by dm-0 and comes first, yet
    // the swap on sdb3 is named. The mount of dm-0 at /data is not reported for sdb or sdb2. An
    // empty reason also comes back for sdz, which does not exist, so it does not prove that a
    // device is there.
    const struct {
        const char* device;
        const char* reason;
    } cases[] = {
        // A mount is named first, then swap, then a holder.
        {"sdb", "sdb wird verwendet: sdb3 ist Auslagerungsspeicher (Swap)"},
        {"sdb1", ""},
        {"sdb2", "sdb2 wird verwendet: sdb2 gehört zu dm-0"},
        {"sdb3", "sdb3 wird verwendet: sdb3 ist Auslagerungsspeicher (Swap)"},
        {"sdd", "sdd wird verwendet: /home ist eingehängt"},  // partitions in their order
        {"sdd1", "sdd1 wird verwendet: /home ist eingehängt"},
        {"sde", "sde wird verwendet: /mnt/e ist eingehängt"},
        {"sda", "sda wird verwendet: /boot/efi ist eingehängt"},
        {"sdf", ""},
        {"sdf1", ""},
        {"sdz", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(busy_reason(c.device, m.state), c.reason) << c.device;

    // The same stacking without swap or mounts, so the holder, lowest in rank, becomes the reason
    // for the whole disk.
    FakeBlocks held;
    held.disk("sdb", {8, 16});
    held.part("sdb", "sdb1", {8, 17}, 1);
    held.part("sdb", "sdb2", {8, 18}, 2);
    held.stacked("dm-0", {254, 0}, {"sdb2"});
    EXPECT_EQ(busy_reason("sdb", held.state), "sdb wird verwendet: sdb2 gehört zu dm-0");

    // Held by a program no table shows: only its refused O_EXCL open tells.
    FakeBlocks other;
    other.disk("sdb", {8, 16});
    other.part("sdb", "sdb1", {8, 17}, 1);
    // Only the partition is listed, and the disk has to inherit the reason from it.
    other.state.exclusive_elsewhere = {"sdb1"};
    EXPECT_EQ(busy_reason("sdb", other.state),
              "sdb wird verwendet: sdb1 ist von einem anderen Programm exklusiv geöffnet");
    EXPECT_EQ(busy_reason("sdb1", other.state),
              "sdb1 wird verwendet: sdb1 ist von einem anderen Programm exklusiv geöffnet");
}

TEST(LinuxProtection, NamesTheReadWriteMountOfASource) {
    const FakeBlocks m = busy_machine();
    // Unlike busy_reason, which stops at the holder dm-0 for sdb2, write_mount looks through
    // holders to their mounts and so finds /data. An empty string means no read-write mount was
    // found; the device may still be busy, as sdb3 and sde are.
    const struct {
        const char* device;
        const char* mount;
    } cases[] = {
        {"sdd", "/home"},  // sdd2's read-only mount is fine, sdd1's is not
        {"sdd1", "/home"}, {"sdd2", ""}, {"sde", ""},   // mounted read-only
        {"sdb", "/data"},                               // through the dm device built on sdb2
        {"sdb2", "/data"}, {"sdb1", ""}, {"sdb3", ""},  // swap is not a mount
        {"sdf", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(write_mount(c.device, m.state), c.mount) << c.device;
}

}  // namespace
}  // namespace velmora
