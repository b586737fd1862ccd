// WindowsSystem: each System call passed to the PowerShell queries, the shadow
// copies, diskpart or the raw Win32 devices, with the paths checked first.
#include "platform/windows_system.h"

#include <cerrno>
#include <cstdlib>

#include "inventory/disk_state.h"
#include "inventory/queries.h"
#include "inventory/source_lists.h"
#include "os/block_device.h"
#include "os/os_device.h"
#include "os/os_error.h"
#include "os/raw_device.h"
#include "os/script_values.h"
#include "platform/diskpart.h"
#include "platform/shadow_copy.h"
#include "platform/shadow_journal.h"

namespace velmora {

WindowsSystem::WindowsSystem(std::shared_ptr<ProcessRunner> runner)
    : runner_(std::move(runner)),
      native_probe_(native_system_disks),
      journal_path_(default_shadow_journal_path()) {}

int WindowsSystem::get_boot_disk_number() {
    return velmora::get_boot_disk_number(*runner_, system_letter_);
}
nlohmann::json WindowsSystem::query_disks() {
    return velmora::query_disks(*runner_);
}
std::vector<VolumeRecord> WindowsSystem::query_volumes() {
    return velmora::query_volumes(*runner_);
}
std::map<int, std::string> WindowsSystem::query_disk_media_types() {
    return velmora::query_disk_media_types(*runner_);
}
std::set<std::string> WindowsSystem::live_volume_letters() {
    return velmora::live_volume_letters(*runner_);
}
std::vector<PartitionRecord> WindowsSystem::query_disk_partitions(std::int64_t disk_number) {
    return velmora::query_disk_partitions(*runner_, disk_number);
}

ShadowCopy WindowsSystem::create_vss_shadow(const std::string& letter, const LogCallback& log) {
    return journalled_create(letter, log);
}
void WindowsSystem::delete_vss_shadow(const std::optional<std::string>& id) {
    journalled_delete(id);
}

DiskpartResult WindowsSystem::disk_offline(std::int64_t number) {
    const std::optional<DiskState> state = velmora::query_disk_state(*runner_, number);
    return velmora::disk_offline(*runner_, number, state && state->offline);
}
DiskpartResult WindowsSystem::disk_online(std::int64_t number) {
    return velmora::disk_online(*runner_, number);
}

std::optional<DiskState> WindowsSystem::query_disk_state(std::int64_t number) {
    return velmora::query_disk_state(*runner_, number);
}

namespace {

// Every value that becomes part of a device path is checked first, so no
// reply or argument can make the program open a different device.
OsError bad_device(const std::string& what) {
#ifdef _WIN32
    constexpr std::int64_t invalid = 123;  // ERROR_INVALID_NAME
#else
    constexpr std::int64_t invalid = EINVAL;
#endif
    return OsError(invalid, "Ungültiges Gerät " + what + " — nicht geöffnet.", false);
}

}  // namespace

DevicePtr WindowsSystem::open_disk(std::int64_t number, DeviceOptions options) {
    if (!is_disk_number(number)) throw bad_device("Disk " + std::to_string(number));
    return open_block_device(windows_disk_path(number), options);
}
DevicePtr WindowsSystem::open_volume(const std::string& letter, DeviceOptions options) {
    if (!is_drive_letter(letter)) throw bad_device("Laufwerk '" + letter + "'");
    return open_volume_device(windows_volume_path(letter), options);
}
DevicePtr WindowsSystem::open_snapshot(const std::string& device, DeviceOptions options) {
    if (!is_snapshot_device_path(device)) throw bad_device("Schattenkopie '" + device + "'");
    options.write = false;  // a shadow copy is read, never written
    return open_volume_device(device, options);
}
DevicePtr WindowsSystem::lock_volume_device(const std::string& letter, DeviceOptions options) {
    // Fails like a volume that cannot be opened, with the job's own message.
    if (!is_drive_letter(letter))
        throw OsError(bad_device(letter).code(), lock_open_message(letter), false);
    return open_locked_volume_device(windows_volume_path(letter), letter, options.uncached);
}

std::optional<VolumeBitmap> WindowsSystem::volume_bitmap(Device& dev) {
    // Only the handles this System opened are BlockDevices; a disk handle
    // has no file system and its query fails, which is the same nothing.
    auto* block = dynamic_cast<BlockDevice*>(&dev);
    if (!block) return std::nullopt;
    try {
        return read_volume_bitmap(block->file());
    } catch (...) {
        return std::nullopt;
    }
}

std::string WindowsSystem::disk_device_path(std::int64_t number) {
    return windows_disk_path(number);
}
std::string WindowsSystem::volume_device_path(const std::string& letter) {
    return windows_volume_path(letter);
}

std::string WindowsSystem::system_drive() {
    const char* v = std::getenv("SystemDrive");
    return v ? std::string(v) : std::string("C:");
}

std::unique_ptr<KeepAwake> WindowsSystem::keep_awake(const std::string& why) {
    return keep_system_awake(why);
}

}  // namespace velmora
