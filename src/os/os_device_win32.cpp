// Win32 form of the OS devices: BlockFile handles (CreateFileW with both
// share modes, FILE_FLAG_NO_BUFFERING when uncached) plus the device-control
// calls a raw disk or volume needs: its logical sector size, extended DASD
// I/O, and the lock and dismount on the handle that then writes.
#ifdef _WIN32

#include <windows.h>
#include <winioctl.h>

#include <memory>

#include "os/block_device.h"
#include "os/os_device.h"
#include "os/os_error.h"
#include "os/raw_device.h"
#include "os/volume_lock.h"

namespace velmora {

static_assert(FSCTL_ALLOW_EXTENDED_DASD_IO == 0x90083);
static_assert(IOCTL_STORAGE_QUERY_PROPERTY == 0x2D1400);
static_assert(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX == 0x700A0);

namespace {

constexpr std::uint32_t FILE_SECTOR = 512;

bool control(HANDLE h, DWORD code, void* in, DWORD in_size, void* out, DWORD out_size) {
    DWORD returned = 0;
    return DeviceIoControl(h, code, in, in_size, out, out_size, &returned, nullptr) != 0;
}

bool is_power_of_two_sector(DWORD size) {
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The logical sector size: the storage stack's access-alignment answer, the
// drive geometry when the stack does not give it, 512 for a plain file (which
// answers neither).
std::uint32_t logical_sector_size(HANDLE h) {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageAccessAlignmentProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR alignment{};
    if (control(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &alignment,
                sizeof alignment) &&
        alignment.Size >= offsetof(STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR, BytesPerPhysicalSector) &&
        is_power_of_two_sector(alignment.BytesPerLogicalSector))
        return alignment.BytesPerLogicalSector;
    DISK_GEOMETRY_EX geometry{};
    if (control(h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry) &&
        is_power_of_two_sector(geometry.Geometry.BytesPerSector))
        return geometry.Geometry.BytesPerSector;
    return FILE_SECTOR;
}

// "\\.\…" and "\\?\GLOBALROOT\…" name devices; anything else is a file.
bool is_device_path(const std::string& path) {
    return path.rfind("\\\\.\\", 0) == 0 || path.rfind("\\\\?\\GLOBALROOT\\", 0) == 0;
}

HANDLE handle_of(BlockFile& file) {
    return static_cast<HANDLE>(file.native_handle());
}

// Lifts the file system's bound on the handle's reads and writes; the device
// driver still refuses anything past the partition's end.
void allow_extended_dasd(BlockFile& file, const std::string& what) {
    if (control(handle_of(file), FSCTL_ALLOW_EXTENDED_DASD_IO, nullptr, 0, nullptr, 0)) return;
    const DWORD err = GetLastError();
    file.close();
    throw OsError::from_win32(err, "Kann den ganzen Bereich von " + what + " nicht freigeben");
}

}  // namespace

DevicePtr open_block_device(const std::string& path, DeviceOptions options) {
    BlockFile file = open_block_file(path, options);
    const std::uint32_t sector =
        options.sector_size ? options.sector_size : logical_sector_size(handle_of(file));
    return std::make_unique<BlockDevice>(std::move(file), sector, options.uncached,
                                         is_device_path(path));
}

DevicePtr open_volume_device(const std::string& path, DeviceOptions options) {
    BlockFile file = open_block_file(path, options);
    allow_extended_dasd(file, path);
    // A shadow-copy device may answer neither query (it would read as 512);
    // the caller then knows its disk's.
    const std::uint32_t sector =
        options.sector_size ? options.sector_size : logical_sector_size(handle_of(file));
    return std::make_unique<BlockDevice>(std::move(file), sector, options.uncached,
                                         is_device_path(path));
}

DevicePtr open_locked_volume_device(const std::string& path, const std::string& letter,
                                    bool uncached) {
    // Every error is a plain OS error (never "access denied"): the job shows
    // its own message.
    if (path.empty()) throw OsError(ERROR_INVALID_NAME, lock_open_message(letter), false);
    BlockFile file;
    try {
        file = BlockFile::open(path, BlockFile::Access::read_write, uncached);
    } catch (const OsError& e) {
        throw OsError(e.code(), lock_open_message(letter), false);
    }
    allow_extended_dasd(file, letter + ":");
    const HANDLE h = handle_of(file);
    // A lock refused at first (open files on the volume) is asked for again
    // after the dismount; a failed dismount is fatal, and so is a lock still
    // refused: without it any process may mount the volume again and write
    // into the sectors being overwritten.
    const VolumeLockResult r = lock_and_dismount_handle(h);
    if (!r.dismounted) {
        file.close();
        throw OsError(r.error, lock_dismount_message(letter), false);
    }
    if (!r.locked) {
        file.close();
        throw OsError(ERROR_SHARING_VIOLATION, volume_busy_message(letter), false);
    }
    const bool locked = r.locked;
    const std::uint32_t sector = logical_sector_size(h);
    return std::make_unique<BlockDevice>(
        std::move(file), sector, uncached, is_device_path(path), [locked](BlockFile& f) {
            // Closing the handle ends the lock as well; the unlock makes it explicit.
            if (locked) control(handle_of(f), FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0);
        });
}

}  // namespace velmora

#endif
