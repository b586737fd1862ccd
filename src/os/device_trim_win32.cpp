// The trim requests of BlockFile::discard on Windows, and DeviceIoControl as
// an IoControl.
#include <windows.h>
#include <winioctl.h>

#include <cstring>

#include "os/device_trim.h"
#include "os/os_error.h"
#include "os/trim_ranges.h"

namespace velmora {

IoControl device_io_control(void* handle) {
    return [handle](unsigned long code, const void* in, unsigned long in_size, void* out,
                    unsigned long out_size, unsigned long* returned, unsigned long* error) {
        DWORD ret = 0;
        const BOOL ok = DeviceIoControl(static_cast<HANDLE>(handle), code, const_cast<void*>(in),
                                        in_size, out, out_size, &ret, nullptr);
        *returned = ret;
        *error = ok ? 0 : GetLastError();
        return ok != FALSE;
    };
}

namespace {

// Whether the device (a disk, or a volume, which passes the query to its
// disk) has trim enabled; any failure of the query is a no.
bool trim_enabled(const IoControl& ioctl) {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceTrimProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_TRIM_DESCRIPTOR trim{};
    unsigned long got = 0;
    unsigned long error = 0;
    if (!ioctl(IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &trim, sizeof trim, &got,
               &error))
        return false;
    return got >= offsetof(DEVICE_TRIM_DESCRIPTOR, TrimEnabled) + sizeof trim.TrimEnabled &&
           trim.TrimEnabled;
}

// Errors of a stack that takes no trim request from this caller (the
// documentation reserves the trim action for drivers, and some stacks hold
// to it): nothing was discarded.
bool refuses_trim(unsigned long err) {
    return err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED ||
           err == ERROR_INVALID_PARAMETER || err == ERROR_ACCESS_DENIED;
}

// The ranges follow the header at the next 8-byte boundary.
constexpr std::size_t RANGES_AT =
    (sizeof(DEVICE_MANAGE_DATA_SET_ATTRIBUTES) + alignof(DEVICE_DATA_SET_RANGE) - 1) /
    alignof(DEVICE_DATA_SET_RANGE) * alignof(DEVICE_DATA_SET_RANGE);

std::vector<unsigned char> trim_request(const std::vector<ByteRange>& batch) {
    const std::size_t list_bytes = batch.size() * sizeof(DEVICE_DATA_SET_RANGE);
    std::vector<unsigned char> in(RANGES_AT + list_bytes);
    DEVICE_MANAGE_DATA_SET_ATTRIBUTES head{};
    head.Size = sizeof head;
    head.Action = DeviceDsmAction_Trim;
    head.DataSetRangesOffset = static_cast<DWORD>(RANGES_AT);
    head.DataSetRangesLength = static_cast<DWORD>(list_bytes);
    std::memcpy(in.data(), &head, sizeof head);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        DEVICE_DATA_SET_RANGE r{};
        r.StartingOffset = static_cast<LONGLONG>(batch[i].offset);
        r.LengthInBytes = batch[i].length;
        std::memcpy(in.data() + RANGES_AT + i * sizeof r, &r, sizeof r);
    }
    return in;
}

}  // namespace

bool trim_device_ranges(const IoControl& ioctl, const std::vector<ByteRange>& ranges,
                        const std::string& path, std::size_t per_request) {
    if (ranges.empty()) return true;
    if (!trim_enabled(ioctl)) return false;
    bool first = true;
    for (const std::vector<ByteRange>& batch : in_batches(ranges, per_request)) {
        const std::vector<unsigned char> in = trim_request(batch);
        unsigned long got = 0;
        unsigned long error = 0;
        if (!ioctl(IOCTL_STORAGE_MANAGE_DATA_SET_ATTRIBUTES, in.data(),
                   static_cast<unsigned long>(in.size()), nullptr, 0, &got, &error)) {
            if (first && refuses_trim(error)) return false;
            throw OsError::from_win32(error, "Verwerfen (TRIM) auf " + path + " bei Byte " +
                                                 std::to_string(batch.front().offset) +
                                                 " fehlgeschlagen");
        }
        first = false;
    }
    return true;
}

}  // namespace velmora
