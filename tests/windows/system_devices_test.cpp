// WindowsSystem's open calls under Wine: every value that would become part of
// a device path is checked before anything is opened, and the lock call keeps
// the job's own message for a letter that cannot name a volume.
#include <gtest/gtest.h>

#include <string>

#include "os/os_error.h"
#include "os/raw_device.h"
#include "platform/windows_system.h"

namespace velmora {
namespace {

TEST(WindowsSystemDevices, ValuesThatCannotNameADeviceAreRefusedUnopened) {
    WindowsSystem sys;
    const DeviceOptions read{false, false};
    EXPECT_THROW(sys.open_disk(-1, read), OsError);
    for (const char* letter : {"", "CD", "1", ":", "C:", "\\", "Ä"}) {
        SCOPED_TRACE(letter);
        EXPECT_THROW(sys.open_volume(letter, read), OsError);
        try {
            sys.lock_volume_device(letter);
            ADD_FAILURE() << "locked '" << letter << "'";
        } catch (const OsError& e) {
            EXPECT_EQ(std::string(e.what()), lock_open_message(letter));
            EXPECT_FALSE(e.access_denied());
        }
    }
    for (const char* device : {R"(\\.\PhysicalDrive0)", R"(C:\Windows\System32)",
                               R"(\\?\GLOBALROOT\Device\HarddiskVolumeShadowCopy1\..\..\X)",
                               R"(\\?\GLOBALROOT\Device\X\\?\C:)"}) {
        SCOPED_TRACE(device);
        EXPECT_THROW(sys.open_snapshot(device, read), OsError);
    }
}

// A well-formed snapshot path that names nothing fails in CreateFileW, as
// an OS error, not as a crash or a device that reads nothing.
TEST(WindowsSystemDevices, MissingSnapshotDeviceFailsToOpen) {
    WindowsSystem sys;
    EXPECT_THROW(sys.open_snapshot(R"(\\?\GLOBALROOT\Device\HarddiskVolumeShadowCopy999)",
                                   DeviceOptions{false, false}),
                 OsError);
    EXPECT_THROW(sys.open_disk(987654, DeviceOptions{false, false}), OsError);
}

}  // namespace
}  // namespace velmora
