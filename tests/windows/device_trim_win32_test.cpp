// Windows trim under Wine, against a stand-in for DeviceIoControl (Wine's
// devices report no trim): asked only after the device says trim is
// enabled, the ranges in DEVICE_MANAGE_DATA_SET_ATTRIBUTES requests of a
// bounded count, a stack that refuses the first request left alone, and a
// later failure raised.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>

#include "os/device_trim.h"
#include "os/os_error.h"

namespace velmora {
namespace {

// Plays the device in these tests: it answers the property query from its two flags and decodes
// each trim request back into byte ranges, so a test can compare what was sent. Tests pass it
// through std::ref so that the recorded requests end up in their own object, not in a copy.
struct TrimStandIn {
    // The batch test fills this and trim_enabled by position, so their order matters.
    bool property_answers = true;
    bool trim_enabled = true;
    // Indexes start at 0, so -1 matches no request and every trim succeeds.
    int fail_request = -1;  // index of the trim request that fails
    unsigned long fail_error = ERROR_IO_DEVICE;
    std::vector<std::vector<ByteRange>> requests = {};

    bool operator()(unsigned long code, const void* in, unsigned long in_size, void* out,
                    unsigned long out_size, unsigned long* returned, unsigned long* error) {
        if (code == IOCTL_STORAGE_QUERY_PROPERTY) {
            STORAGE_PROPERTY_QUERY q{};
            std::memcpy(&q, in, sizeof q);
            if (!property_answers || q.PropertyId != StorageDeviceTrimProperty ||
                out_size < sizeof(DEVICE_TRIM_DESCRIPTOR)) {
                *error = ERROR_INVALID_FUNCTION;
                return false;
            }
            DEVICE_TRIM_DESCRIPTOR d{};
            d.Version = d.Size = sizeof d;
            d.TrimEnabled = trim_enabled;
            std::memcpy(out, &d, sizeof d);
            *returned = sizeof d;
            return true;
        }
        EXPECT_EQ(code, IOCTL_STORAGE_MANAGE_DATA_SET_ATTRIBUTES);
        DEVICE_MANAGE_DATA_SET_ATTRIBUTES head{};
        std::memcpy(&head, in, sizeof head);
        EXPECT_EQ(head.Size, sizeof head);
        EXPECT_EQ(head.Action, static_cast<DWORD>(DeviceDsmAction_Trim));
        // The ranges are read as an array of structs, so their offset must be a multiple of the
        // struct's alignment.
        EXPECT_EQ(head.DataSetRangesOffset % alignof(DEVICE_DATA_SET_RANGE), 0u);
        // The ranges must end exactly where the input buffer ends.
        EXPECT_EQ(head.DataSetRangesOffset + head.DataSetRangesLength, in_size);
        std::vector<ByteRange> got;
        for (DWORD at = 0; at < head.DataSetRangesLength; at += sizeof(DEVICE_DATA_SET_RANGE)) {
            DEVICE_DATA_SET_RANGE r{};
            std::memcpy(&r, static_cast<const unsigned char*>(in) + head.DataSetRangesOffset + at,
                        sizeof r);
            got.push_back({static_cast<std::uint64_t>(r.StartingOffset), r.LengthInBytes});
        }
        // Taken before the push, so the first request is 0; a request that then fails is still
        // recorded.
        const int index = static_cast<int>(requests.size());
        requests.push_back(got);
        if (index == fail_request) {
            *error = fail_error;
            return false;
        }
        return true;
    }
};

// Range i starts at i MiB and is 64 KiB long, so no two touch, and ranges(4) equals the first four
// of ranges(10).
std::vector<ByteRange> ranges(std::size_t n) {
    std::vector<ByteRange> out;
    for (std::uint64_t i = 0; i < n; ++i) out.push_back({i * 1048576, 65536});
    return out;
}

TEST(DeviceTrimWin32, RangesGoInBatchesOnlyToADeviceWithTrimEnabled) {
    TrimStandIn on;
    // Ten ranges at four per request go out as 4, 4 and 2.
    EXPECT_TRUE(trim_device_ranges(std::ref(on), ranges(10), "\\\\.\\PhysicalDrive3", 4));
    ASSERT_EQ(on.requests.size(), 3u);
    EXPECT_EQ(on.requests[0], (std::vector<ByteRange>{ranges(4)}));
    EXPECT_EQ(on.requests[2].size(), 2u);
    EXPECT_EQ(on.requests[2].back(), (ByteRange{9 * 1048576, 65536}));

    // The first device answers that trim is off; the second fails the query, although its
    // trim_enabled is true.
    for (TrimStandIn off : {TrimStandIn{true, false}, TrimStandIn{false, true}}) {
        EXPECT_FALSE(trim_device_ranges(std::ref(off), ranges(3), "d"));
        EXPECT_TRUE(off.requests.empty()) << "nothing is sent to a device without trim";
    }
}

TEST(DeviceTrimWin32, ARefusedFirstRequestIsNoTrimALaterFailureAnError) {
    TrimStandIn refused;
    refused.fail_request = 0;
    refused.fail_error = ERROR_INVALID_PARAMETER;
    EXPECT_FALSE(trim_device_ranges(std::ref(refused), ranges(3), "d"));

    TrimStandIn broken;
    // Three ranges at two per request make two requests; the first is accepted, the second fails
    // with the default ERROR_IO_DEVICE.
    broken.fail_request = 1;
    EXPECT_THROW(trim_device_ranges(std::ref(broken), ranges(3), "d", 2), OsError);

    TrimStandIn failing;
    failing.fail_request = 0;  // an I/O error is no refusal
    EXPECT_THROW(trim_device_ranges(std::ref(failing), ranges(3), "d"), OsError);
}

}  // namespace
}  // namespace velmora
