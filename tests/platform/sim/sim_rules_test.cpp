// The storage rules of the simulated machine, one row each: what Windows
// refuses, the machine refuses too; what Windows allows, it allows.
#include <gtest/gtest.h>

#include <functional>

#include "os/os_error.h"
#include "platform/sim/simulated_system.h"
#include "platform/test_util.h"

namespace velmora {
namespace {

using test::kUnit;

// The outcomes a row can have. An OsError becomes denied or invalid by its access_denied(), while
// short_read stands for a call that returned normally but gave fewer bytes than asked for.
enum class Expect { allowed, denied, invalid, short_read };

// One rule: the action to run on a fresh demo machine and the outcome it must have. Rows share no
// state, so an action may lock volumes, take disks offline or change settings without undoing it.
struct RuleRow {
    const char* what;
    // Returns the bytes a read gave (for short_read), or throws.
    std::function<std::size_t(SimulatedSystem&)> io;
    Expect expect;
};

std::vector<std::uint8_t> buf(std::size_t n) {
    return std::vector<std::uint8_t>(n, 0x5A);
}

// The actions hold their devices in local DevicePtr variables, so every handle is released when
// the lambda returns or throws. The handle count checked after each row depends on that.
const RuleRow ROWS[] = {
    {"locked volume: a second open",
     [](SimulatedSystem& s) {
         // The handle has to stay in a variable: closing it unlocks the volume, and the second
         // open would then meet no lock.
         DevicePtr lock = s.lock_volume_device("E");
         s.open_volume("E", DeviceOptions{});
         return std::size_t{0};
     },
     Expect::denied},
    {"locked volume: its own handle writes",
     [](SimulatedSystem& s) {
         DevicePtr lock = s.lock_volume_device("E");
         auto b = buf(4096);
         lock->write_all_at(0, b.data(), b.size());
         return std::size_t{0};
     },
     Expect::allowed},
    // The lock is refused while files are open; the dismount closes them and
    // the lock is granted on the next try.
    {"volume with open files: the lock's handle still writes after a drive listing",
     [](SimulatedSystem& s) {
         s.set_files_open("E", true);
         DevicePtr lock = s.lock_volume_device("E");
         s.query_volumes();
         auto b = buf(4096);
         lock->write_all_at(0, b.data(), b.size());
         return std::size_t{0};
     },
     Expect::allowed},
    {"handle opened before the lock, used after it",
     [](SimulatedSystem& s) {
         DevicePtr early = s.open_volume("E", DeviceOptions{});
         DevicePtr lock = s.lock_volume_device("E");
         auto b = buf(512);
         // Were this read to succeed, the row would end as allowed and fail, whatever byte count
         // came back.
         return early->read_at(0, b.data(), b.size());
     },
     Expect::denied},
    {"mounted volume written through an unlocked volume handle",
     [](SimulatedSystem& s) {
         DevicePtr v = s.open_volume("E", DeviceOptions{true, false});
         auto b = buf(512);
         v->write_all_at(0, b.data(), b.size());
         return std::size_t{0};
     },
     Expect::denied},
    {"mounted volume's sectors written through its disk",
     [](SimulatedSystem& s) {
         DevicePtr d = s.open_disk(1, DeviceOptions{true, false});
         auto b = buf(512);
         // E starts 2 units into disk 1, so this hits the volume's first sector by way of the
         // disk.
         d->write_all_at(2 * kUnit, b.data(), b.size());
         return std::size_t{0};
     },
     Expect::denied},
    {"the same sectors while the volume is locked",
     [](SimulatedSystem& s) {
         DevicePtr lock = s.lock_volume_device("E");
         DevicePtr d = s.open_disk(1, DeviceOptions{true, false});
         auto b = buf(512);
         d->write_all_at(2 * kUnit, b.data(), b.size());
         return std::size_t{0};
     },
     Expect::allowed},
    {"the same sectors while the disk is offline",
     [](SimulatedSystem& s) {
         // The result is not checked here, but if the disk stayed online with E mounted, the write
         // below would be denied and the row would fail.
         s.disk_offline(1);
         DevicePtr d = s.open_disk(1, DeviceOptions{true, false});
         auto b = buf(512);
         d->write_all_at(2 * kUnit, b.data(), b.size());
         return std::size_t{0};
     },
     Expect::allowed},
    {"a disk's sectors outside every volume (its table)",
     [](SimulatedSystem& s) {
         // Disk 3 of the demo machine has no partitions, so no mounted volume can claim the
         // sector, and the write needs neither a lock nor an offline disk.
         DevicePtr d = s.open_disk(3, DeviceOptions{true, false});
         auto b = buf(512);
         d->write_all_at(0, b.data(), b.size());
         return std::size_t{0};
     },
     Expect::allowed},
    {"read not in whole sectors",
     [](SimulatedSystem& s) {
         DevicePtr d = s.open_disk(1, DeviceOptions{});
         auto b = buf(100);
         // The offset is on a sector, so only the length of 100 bytes can be the reason for the
         // refusal.
         return d->read_at(0, b.data(), b.size());
     },
     Expect::invalid},
    {"write at an offset not on a sector",
     [](SimulatedSystem& s) {
         // With the disk offline and a whole sector as length, the offset of 256 is the only thing
         // left to refuse.
         s.disk_offline(3);
         DevicePtr d = s.open_disk(3, DeviceOptions{true, false});
         auto b = buf(512);
         d->write_all_at(256, b.data(), b.size());
         return std::size_t{0};
     },
     Expect::invalid},
    {"snapshot opened for writing",
     [](SimulatedSystem& s) {
         const ShadowCopy c = s.create_vss_shadow("C", {});
         s.open_snapshot(*c.device, DeviceOptions{true, false});
         return std::size_t{0};
     },
     Expect::denied},
    {"volume read past its file system without extended DASD I/O",
     [](SimulatedSystem& s) {
         s.set_extended_dasd(false);
         DevicePtr v = s.open_volume("C", DeviceOptions{});
         auto b = buf(8192);
         // C is 36 units long and its file system ends 4096 bytes earlier. The read starts 8192
         // bytes before the partition's end, so only its first 4096 bytes lie inside the file
         // system.
         return v->read_at(36 * kUnit - 8192, b.data(), b.size());  // the last 8 KiB
     },
     Expect::short_read},
    {"snapshot read past its file system without extended DASD I/O",
     [](SimulatedSystem& s) {
         s.set_extended_dasd(false);
         const ShadowCopy c = s.create_vss_shadow("C", {});
         DevicePtr v = s.open_snapshot(*c.device, DeviceOptions{});
         auto b = buf(8192);
         return v->read_at(36 * kUnit - 8192, b.data(), b.size());
     },
     Expect::short_read},
    {"the same with extended DASD I/O",
     [](SimulatedSystem& s) {
         // Extended DASD I/O is not switched on here, so the row also relies on a new
         // SimulatedSystem having it enabled.
         const ShadowCopy c = s.create_vss_shadow("C", {});
         DevicePtr v = s.open_snapshot(*c.device, DeviceOptions{});
         auto b = buf(8192);
         // An allowed row must return 0, so a full read is mapped to 0 and anything shorter to 1,
         // which the test loop reports as short_read.
         return v->read_at(36 * kUnit - 8192, b.data(), b.size()) == 8192 ? 0 : 1;
     },
     Expect::allowed},
};

TEST(SimRules, WhatWindowsRefusesTheMachineRefuses) {
    for (const RuleRow& row : ROWS) {
        test::TempDir dir;
        create_demo_machine(dir.path(), kUnit);
        SimulatedSystem sys(dir.path());
        Expect got = Expect::allowed;
        std::size_t n = 0;
        try {
            n = row.io(sys);
            // Byte counts matter only to rows expecting short_read or allowed. A row expecting
            // denied or invalid whose action returns normally keeps the initial allowed and fails
            // the comparison.
            if (row.expect == Expect::short_read && n < 8192) got = Expect::short_read;
            if (row.expect == Expect::allowed && n != 0) got = Expect::short_read;
        } catch (const OsError& e) {
            // Every OsError without access_denied() counts as invalid, so such a row does not pin
            // down the error code.
            got = e.access_denied() ? Expect::denied : Expect::invalid;
        }
        EXPECT_EQ(static_cast<int>(got), static_cast<int>(row.expect)) << row.what;
        EXPECT_EQ(sys.open_handles(), 0) << row.what;
    }
}

// Makes disk 3 a byte copy of each source in turn and checks that only one of the two can be
// online, whichever comes first.
TEST(SimRules, OnlineOfACopyCollidesWithItsOnlineSourceLikeDiskpart) {
    test::TempDir dir;
    create_demo_machine(dir.path(), kUnit);
    SimulatedSystem sys(dir.path());
    for (std::int64_t src : {1, 2}) {  // GPT disk GUID, MBR signature
        // In the second pass disk 3 is already offline, so taking an offline disk offline again
        // has to succeed too.
        ASSERT_TRUE(sys.disk_offline(3).ok);
        const std::string image = test::read_file(sys.image_path(src));
        // Zeros fill the image up to disk 3's 72 units, as the file must keep the disk's size.
        // Disk 1 is 72 units itself and gets no padding. A source larger than that would make the
        // unsigned subtraction wrap.
        test::write_file(sys.image_path(3), image + std::string(72 * kUnit - image.size(), '\0'));
        const DiskpartResult r = sys.disk_online(3);
        EXPECT_FALSE(r.ok) << src;
        EXPECT_NE(r.out.find("Datenträger 3 ist jetzt der gewählte Datenträger."),
                  std::string::npos);
        EXPECT_NE(r.out.find("Signatur"), std::string::npos) << r.out;
        EXPECT_TRUE(sys.is_offline(3));
        // With the source offline, the copy may come online.
        ASSERT_TRUE(sys.disk_offline(src).ok);
        EXPECT_TRUE(sys.disk_online(3).ok) << src;
        EXPECT_FALSE(sys.disk_online(src).ok);  // now the source collides
        // These last two steps put the source back online and leave the copy offline, so the next
        // source is tested without a leftover collision.
        ASSERT_TRUE(sys.disk_offline(3).ok);
        EXPECT_TRUE(sys.disk_online(src).ok);
    }
}

TEST(SimRules, FlushIsRecordedPerDisk) {
    test::TempDir dir;
    create_demo_machine(dir.path(), kUnit);
    SimulatedSystem sys(dir.path());
    sys.disk_offline(3);
    DevicePtr d = sys.open_disk(3, DeviceOptions{true, false});
    // Neither going offline nor opening for writing counts as unflushed data; only a write does.
    EXPECT_FALSE(sys.unflushed(3));
    auto b = buf(4096);
    d->write_all_at(0, b.data(), b.size());
    EXPECT_TRUE(sys.unflushed(3));
    d->flush();
    EXPECT_FALSE(sys.unflushed(3));
    // A flush covers only what was written before it, so this write marks the disk again.
    d->write_all_at(4096, b.data(), b.size());
    d->close();  // closing is no flush
    EXPECT_TRUE(sys.unflushed(3));
}

}  // namespace
}  // namespace velmora
