// Raw device calls in their POSIX form, on files standing in for devices.
#include "os/raw_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "inventory/source_lists.h"
#include "os/os_error.h"
#include "platform/test_util.h"

namespace velmora {
namespace {

// The directory iterator holds a descriptor of its own while it lists, so the result is one too
// high. It is so in each call, which keeps a before-and-after comparison exact.
int open_fds() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

TEST(RawDevice, PathForms) {
    EXPECT_EQ(windows_disk_path(2), "\\\\.\\PhysicalDrive2");
    EXPECT_EQ(windows_volume_path("E"), "\\\\.\\E:");
}

TEST(RawDevice, SizeOfFilesAndOfWhatCannotBeMeasured) {
    test::TempDir dir;
    const std::string f = dir.file("disk.img");
    test::write_file(f, std::string(12345, 'x'));
    // Counted after the file is written, so only the calls under test can change the number.
    const int fds = open_fds();
    EXPECT_EQ(get_size(f), 12345u);
    EXPECT_EQ(get_size(dir.file("missing")), 0u);
    EXPECT_EQ(get_size(""), 0u);
    EXPECT_EQ(get_size(dir.path()), 0u);   // a folder is no device
    EXPECT_EQ(get_size("/dev/null"), 0u);  // a character device has no length
    // On POSIX this is just a relative file name with backslashes in it, so it measures 0 like the
    // missing file.
    EXPECT_EQ(get_size("\\\\.\\PhysicalDrive0"), 0u);
    EXPECT_EQ(open_fds(), fds);  // nothing left open
}

TEST(RawDevice, LockKeepsAnOpenReadWriteHandleUntilUnlock) {
    test::TempDir dir;
    const std::string f = dir.file("vol.img");
    test::write_file(f, "abc");
    const int fds = open_fds();
    // The first argument is what gets opened; the letter serves the error text.
    const VolumeHandle h = lock_and_dismount_path(f, "E");
    ASSERT_GE(h.raw, 0);
    // Writing one byte at offset 0 turns "abc" into "zbc", which the last check reads back. It
    // also proves that opening did not truncate the file.
    EXPECT_EQ(::write(static_cast<int>(h.raw), "z", 1), 1);  // opened for writing
    // The lock is held: a second exclusive lock is refused.
    const int other = ::open(f.c_str(), O_RDONLY);
    // flock ties a lock to the open file description, so a second open conflicts even within one
    // process. LOCK_NB makes the call fail instead of waiting forever.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    unlock_volume(h);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    EXPECT_EQ(open_fds(), fds);
    EXPECT_EQ(test::read_file(f), "zbc");
}

TEST(RawDevice, RefusedLockIsIgnored) {
    test::TempDir dir;
    const std::string f = dir.file("vol.img");
    test::write_file(f, "abc");
    const int holder = ::open(f.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The holder above keeps its exclusive lock, so this call cannot get one. It must neither
    // block nor throw, but return an open handle.
    const VolumeHandle h = lock_and_dismount_path(f, "E");
    EXPECT_GE(h.raw, 0);
    unlock_volume(h);
    ::close(holder);
}

TEST(RawDevice, OpenFailureMessageNamesTheLetterAsPassed) {
    test::TempDir dir;
    const int fds = open_fds();
    try {
        lock_and_dismount_path(dir.file("missing"), "e");
        FAIL();
    } catch (const OsError& e) {
        EXPECT_STREQ(e.what(),
                     "Konnte Volume e: nicht oeffnen (Adminrechte? Laufwerk in Benutzung?)");
        EXPECT_FALSE(e.access_denied());  // shown by its own message, not as "Zugriff verweigert"
    }
    EXPECT_EQ(open_fds(), fds);
}

TEST(RawDevice, LetterThatIsNoDriveLetterOpensNothing) {
    for (const char* bad : {"", "..", "E:", "/tmp/x", "EF"}) {
        try {
            lock_and_dismount_volume(bad);
            // FAIL records the failure and returns from the test; it does not throw an OsError, so
            // the handler below cannot swallow it.
            FAIL() << bad;
        } catch (const OsError& e) {
            EXPECT_EQ(std::string(e.what()), lock_open_message(bad));
        }
    }
}

TEST(RawDevice, DismountMessage) {
    EXPECT_EQ(lock_dismount_message("F"),
              "Konnte Volume F: nicht aushaengen (evtl. noch in Benutzung).");
}

TEST(RawDevice, UnlockOfAStrangeHandleRaisesNothing) {
    EXPECT_NO_THROW(unlock_volume(VolumeHandle{}));
    // A number far above the descriptors in use makes the system calls fail with EBADF, which must
    // not reach the caller.
    EXPECT_NO_THROW(unlock_volume(VolumeHandle{987654}));
    // A handle whose lock was never granted is still closed.
    test::TempDir dir;
    test::write_file(dir.file("f"), "x");
    const int fd = ::open(dir.file("f").c_str(), O_RDWR);
    unlock_volume(VolumeHandle{fd});
    // F_GETFD fails on a closed descriptor, so -1 shows that the close took place.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

}  // namespace
}  // namespace velmora
