// The window's drive-change messages under Wine: which WM_DEVICECHANGE
// messages reload the lists, and the disk-interface registration on a real
// window.
// clang-format off
#include <windows.h>
#include <dbt.h>  // needs windows.h first
// clang-format on

#include <gtest/gtest.h>

#include "platform/drive_change_messages.h"

namespace velmora {
namespace {

MSG device_change(WPARAM event, const DEV_BROADCAST_HDR* header) {
    MSG msg{};
    msg.message = WM_DEVICECHANGE;
    msg.wParam = event;
    msg.lParam = reinterpret_cast<LPARAM>(header);
    return msg;
}

TEST(DriveChangeMessages, OnlyDrivesThatCameOrWentCount) {
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof volume;
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    DEV_BROADCAST_DEVICEINTERFACE_W disk{};
    disk.dbcc_size = sizeof disk;
    disk.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    DEV_BROADCAST_HDR port{};
    port.dbch_size = sizeof port;
    port.dbch_devicetype = DBT_DEVTYP_PORT;
    const auto* vol = reinterpret_cast<const DEV_BROADCAST_HDR*>(&volume);
    const auto* dsk = reinterpret_cast<const DEV_BROADCAST_HDR*>(&disk);

    const struct {
        const char* what;
        MSG msg;
        bool counts;
    } cases[] = {
        {"volume arrived", device_change(DBT_DEVICEARRIVAL, vol), true},
        {"volume removed", device_change(DBT_DEVICEREMOVECOMPLETE, vol), true},
        {"disk arrived", device_change(DBT_DEVICEARRIVAL, dsk), true},
        {"disk removed", device_change(DBT_DEVICEREMOVECOMPLETE, dsk), true},
        {"removal only asked for", device_change(DBT_DEVICEQUERYREMOVE, vol), false},
        {"removal cancelled", device_change(DBT_DEVICEQUERYREMOVEFAILED, vol), false},
        {"a serial port", device_change(DBT_DEVICEARRIVAL, &port), false},
        {"arrival without a header", device_change(DBT_DEVICEARRIVAL, nullptr), false},
        {"another message",
         MSG{nullptr, WM_PAINT, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(vol), 0, {0, 0}},
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_drive_change_message(&c.msg), c.counts) << c.what;
    }
    EXPECT_FALSE(is_drive_change_message(nullptr));
}

TEST(DriveChangeMessages, AWindowCanAskForDiskArrivals) {
    // A message-only window: Wine without a display has no desktop for a visible
    // one, and a filter Windows rejects fails here just the same.
    HWND window = CreateWindowExW(0, L"STATIC", L"velmora-test", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    {
        DriveChangeRegistration registration(window);
        EXPECT_TRUE(registration.active());
    }
    EXPECT_FALSE(DriveChangeRegistration(nullptr).active());
    DestroyWindow(window);
}

}  // namespace
}  // namespace velmora
