// WindowsSystem: the System of a real Windows machine, composed of the
// PowerShell queries, WMI shadow copies, diskpart and the Win32 device calls.
// Its script logic and the POSIX device forms build everywhere, so on Linux the
// same system simply finds no powershell or diskpart and lists nothing (unless
// stand-ins are put on PATH).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "os/process_runner.h"
#include "platform/system.h"

namespace velmora {

class WindowsSystem final : public System {
  public:
    // `runner` defaults to the real runner of this platform.
    explicit WindowsSystem(std::shared_ptr<ProcessRunner> runner = make_os_process_runner());

    int get_boot_disk_number() override;
    nlohmann::json query_disks() override;
    std::vector<VolumeRecord> query_volumes() override;
    std::map<int, std::string> query_disk_media_types() override;
    std::set<std::string> live_volume_letters() override;
    std::vector<PartitionRecord> query_disk_partitions(std::int64_t disk_number) override;
    ShadowCopy create_vss_shadow(const std::string& letter, const LogCallback& log) override;
    void delete_vss_shadow(const std::optional<std::string>& id) override;
    DiskpartResult disk_offline(std::int64_t number) override;
    DiskpartResult disk_online(std::int64_t number) override;
    std::optional<DiskState> query_disk_state(std::int64_t number) override;
    // IOCTL_STORAGE_QUERY_PROPERTY (StorageDeviceProperty) on the disk.
    std::optional<bool> removable_media(std::int64_t number) override;
    DevicePtr open_disk(std::int64_t number, DeviceOptions options) override;
    DevicePtr open_volume(const std::string& letter, DeviceOptions options) override;
    DevicePtr open_snapshot(const std::string& device, DeviceOptions options) override;
    DevicePtr lock_volume_device(const std::string& letter,
                                 DeviceOptions options = DeviceOptions{true, false}) override;
    // FSCTL_GET_VOLUME_BITMAP on the volume or shadow-copy handle itself.
    std::optional<VolumeBitmap> volume_bitmap(Device& dev) override;
    std::string disk_device_path(std::int64_t number) override;
    std::string volume_device_path(const std::string& letter) override;
    std::string system_drive() override;
    std::unique_ptr<KeepAwake> keep_awake(const std::string& why) override;

    // System protection (windows_protection.cpp). protected_disks: the union
    // of the boot-disk script, Get-Disk's IsBoot/IsSystem flags and the disk
    // extents of the Windows folder's volume. system_volume_letter: the
    // validated letter given by set_system_letter, else SystemDrive, else the
    // Windows folder's drive.
    ProtectedDisks protected_disks() override;
    std::optional<std::string> system_volume_letter() override;
    std::optional<std::set<std::int64_t>> volume_disks(const std::string& letter) override;
    std::optional<std::vector<VolumeExtent>> volume_extents(const std::string& letter) override;
    void delete_leftover_snapshots(const LogCallback& log) override;

    // A copied Windows' start (windows_start.cpp): bcdboot, reg and the
    // letter cmdlets; the files looked at through Win32.
    bool can_rebuild_windows_start() override;
    std::optional<StartFiles> volume_start_files(const std::string& letter) override;
    std::optional<std::string> assign_temporary_letter(std::int64_t number,
                                                       std::uint64_t offset) override;
    bool remove_temporary_letter(std::int64_t number, std::uint64_t offset,
                                 const std::string& letter) override;
    ToolResult rebuild_boot_files(const std::string& windows_letter, const std::string& boot_letter,
                                  StartFirmware firmware) override;
    ToolResult set_system_drive_value(const std::string& windows_letter,
                                      const std::vector<std::uint8_t>& value) override;

    // The app's already validated system letter (one letter); the boot-disk
    // script then uses it instead of finding its own.
    void set_system_letter(const std::string& letter);
    // The native check, replaceable for tests: the disks under the Windows
    // folder's volume, or nothing when it cannot run.
    using NativeProbe = std::function<std::optional<std::set<std::int64_t>>()>;
    void set_native_probe(NativeProbe probe);
    // The shadow-copy journal file (default_shadow_journal_path() unless set;
    // "" turns the journal off).
    void set_shadow_journal_path(const std::string& path);

  private:
    ShadowCopy journalled_create(const std::string& letter, const LogCallback& log);
    void journalled_delete(const std::optional<std::string>& id);

    std::shared_ptr<ProcessRunner> runner_;
    std::optional<std::string> system_letter_;
    NativeProbe native_probe_;
    std::string journal_path_;
};

// The disks holding the volume of the Windows folder: GetSystemWindowsDirectoryW,
// GetVolumePathNameW, then IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS on \\.\X:,
// every extent. Nothing when any step fails or off Windows.
std::optional<std::set<std::int64_t>> native_system_disks();

// The disks under volume device `device` ("\\.\X:"): every disk of its
// extents; nothing when the query fails or off Windows.
std::optional<std::set<std::int64_t>> volume_extent_disks(const std::string& device);
// The same extents with their disk offsets and lengths, in the order Windows gives them.
std::optional<std::vector<VolumeExtent>> volume_extent_list(const std::string& device);

// STORAGE_DEVICE_DESCRIPTOR.RemovableMedia of disk device `device`
// ("\\.\PhysicalDrive3"); nothing when the query fails or off Windows.
std::optional<bool> removable_media_at(const std::string& device);

// The drive letter of the Windows folder (GetSystemWindowsDirectoryW); nothing
// when it cannot be read or off Windows.
std::optional<std::string> windows_folder_letter();

}  // namespace velmora
