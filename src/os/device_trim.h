// Windows trim of a device's ranges: IOCTL_STORAGE_QUERY_PROPERTY
// (StorageDeviceTrimProperty) first, then IOCTL_STORAGE_MANAGE_DATA_SET_ATTRIBUTES
// with DeviceDsmAction_Trim, one request per batch of ranges.
#pragma once

#ifdef _WIN32
#include <cstddef>
#include <string>
#include <vector>

#include "os/byte_range.h"
#include "os/io_control.h"

namespace velmora {

// Ranges per trim request: 64 KiB of DEVICE_DATA_SET_RANGE entries.
inline constexpr std::size_t TRIM_RANGES_PER_REQUEST = 4096;

// Trims `ranges` (already sector-aligned) through `ioctl`. False, with
// nothing sent, when the device does not report trim enabled; false too when
// the stack refuses the first request as one it does not take. Throws
// OsError naming `path` when a later request fails.
bool trim_device_ranges(const IoControl& ioctl, const std::vector<ByteRange>& ranges,
                        const std::string& path, std::size_t per_request = TRIM_RANGES_PER_REQUEST);

}  // namespace velmora
#endif
