// LinuxSystem: the System seam on Linux block devices. Drives are known by
// their kernel names; a job claims its target by an exclusive open (nothing
// can mount it meanwhile) instead of an offline step; there are no shadow
// copies, so a source mounted read-write is refused; after a whole disk was
// rewritten the kernel is told its new partitions.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "os/process_runner.h"
#include "platform/linux/linux_drives.h"
#include "platform/linux/read_linux_machine.h"
#include "platform/system.h"

namespace velmora {

// The seam's number of a Linux disk: its device number, major·2²⁰ + minor,
// the same in every process and for as long as the disk stays attached.
std::int64_t linux_disk_number(const DevNumber& dev);

// The model as the seam's records: Get-Disk-like members plus DeviceName,
// InUse and WriteMount, so the lists and checks of every platform read them.
nlohmann::json linux_disks_json(const LinuxMachine& machine);
std::vector<VolumeRecord> linux_volume_records(const LinuxMachine& machine);

class LinuxSystem final : public System {
  public:
    explicit LinuxSystem(std::shared_ptr<ProcessRunner> runner = make_os_process_runner(),
                         LinuxMachineSources sources = {});

    std::string os_name() const override { return "Linux"; }
    std::string disk_label(std::int64_t number) override;
    std::string volume_label(const std::string& key) override { return key; }
    TargetClaim target_claim() const override { return TargetClaim::exclusive_open; }
    void partition_table_changed(std::int64_t number, const LogCallback& log) override;

    int get_boot_disk_number() override;
    nlohmann::json query_disks() override;
    std::vector<VolumeRecord> query_volumes() override;
    std::map<int, std::string> query_disk_media_types() override;
    // Linux has no shadow copies: nothing is "live" in the seam's sense, and a
    // source mounted read-write is refused by the jobs' checks instead.
    std::set<std::string> live_volume_letters() override { return {}; }
    std::vector<PartitionRecord> query_disk_partitions(std::int64_t) override { return {}; }
    ShadowCopy create_vss_shadow(const std::string& key, const LogCallback& log) override;
    void delete_vss_shadow(const std::optional<std::string>&) override {}
    // Never called (target_claim is exclusive_open); they change nothing.
    DiskpartResult disk_offline(std::int64_t) override { return {true, ""}; }
    DiskpartResult disk_online(std::int64_t) override { return {true, ""}; }
    DevicePtr open_disk(std::int64_t number, DeviceOptions options) override;
    DevicePtr open_volume(const std::string& key, DeviceOptions options) override;
    DevicePtr open_snapshot(const std::string& device, DeviceOptions options) override;
    DevicePtr lock_volume_device(const std::string& key,
                                 DeviceOptions options = DeviceOptions{true, false}) override;
    std::string disk_device_path(std::int64_t number) override;
    std::string volume_device_path(const std::string& key) override;
    // The kernel name of the device that holds /, or "" when it cannot be told.
    std::string system_drive() override;
    std::unique_ptr<KeepAwake> keep_awake(const std::string& why) override;
    ProtectedDisks protected_disks() override;
    // The disk a partition lies on; nothing for a name that is no listed partition.
    std::optional<std::set<std::int64_t>> volume_disks(const std::string& key) override;
    std::optional<std::string> system_volume_letter() override;

  private:
    // The machine as read at most kFresh ago: one reload asks several
    // questions in a row, and each would run lsblk and blkid again.
    struct Reading {
        LinuxMachine machine;
        std::string root_device;  // kernel name of the device holding /
    };
    Reading read();
    // The kernel name of the block device with this seam number, from sysfs'
    // device-number links; "" when there is none.
    std::string kernel_name(std::int64_t number) const;
    // "/dev/NAME" of the whole disk with this number inside the restricted
    // view (VELMORA_DEVICES); "" for a partition, an unknown number or one
    // the view hides.
    std::string disk_node(std::int64_t number) const;

    std::shared_ptr<ProcessRunner> runner_;
    LinuxMachineSources sources_;
    std::mutex mu_;
    std::optional<Reading> last_;
    std::chrono::steady_clock::time_point last_time_;
};

}  // namespace velmora
