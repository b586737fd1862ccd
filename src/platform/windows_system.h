// WindowsSystem: the System of a real Windows machine, composed of the
// PowerShell queries, WMI shadow copies, diskpart and the Win32 device calls.
// Its script logic and the POSIX device forms build everywhere, so on Linux the
// same system simply finds no powershell or diskpart and lists nothing (unless
// stand-ins are put on PATH).
#pragma once

#include <memory>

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
    std::uint64_t get_size(const std::string& path) override;
    VolumeHandle lock_and_dismount_volume(const std::string& letter) override;
    void unlock_volume(VolumeHandle handle) override;
    DevicePtr open_disk(std::int64_t number, DeviceOptions options) override;
    DevicePtr open_volume(const std::string& letter, DeviceOptions options) override;
    DevicePtr open_snapshot(const std::string& device, DeviceOptions options) override;
    DevicePtr lock_volume_device(const std::string& letter,
                                 DeviceOptions options = DeviceOptions{true, false}) override;
    std::string disk_device_path(std::int64_t number) override;
    std::string volume_device_path(const std::string& letter) override;
    std::string system_drive() override;
    std::unique_ptr<KeepAwake> keep_awake(const std::string& why) override;

  private:
    std::shared_ptr<ProcessRunner> runner_;
};

}  // namespace velmora
