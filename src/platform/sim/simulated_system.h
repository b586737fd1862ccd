// SimulatedSystem: a machine made of image files in one folder, standing in
// for real disks and volumes. It serves the demo program, the end-to-end tests
// and the jobs' fault-injection tests, and never opens a path outside its folder.
//
// Consistency model. Every disk is one image file ("disk{n}.img") that holds
// its partitions' bytes at their offsets behind an MBR partition table; every
// lettered partition also has its own volume file ("vol{L}.img") that the
// engines read and write as the volume device. The two copies agree except
// while a job owns them:
//   * a locked volume is written through its volume file; unlock_volume
//     copies it back into its disk's range (and re-reads its label);
//   * an offline disk is written through its disk image; disk_online (after
//     offline) re-reads the partition table and the volume headers from the
//     image and derives every volume file again, so a disk clone or a wipe
//     shows up as the partitions the image now holds;
//   * create_vss_shadow copies a mounted volume's current bytes into a frozen
//     snapshot file ("shadow/{n}.img"), which is its device path;
//     delete_vss_shadow removes it.
// Volumes of an offline disk are not listed. Layout changes are saved to the
// manifest, so a demo machine keeps its state from one start to the next.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_machine.h"
#include "platform/system.h"

namespace velmora {

// Writes a believable demo machine into `folder` (created if missing) and
// returns its description: disk 0 an NVMe SSD and the boot disk with the
// system volume C: "System" and D: "Daten" (plus an unlettered EFI partition),
// disk 1 a SATA HDD "Backup" with E: "Sicherung", disk 2 a USB stick with F:
// (FAT32, no label), disk 3 an empty SATA SSD. Disk sizes are 40..72 × `unit`
// bytes: 160..288 MiB by default, sparse; tests pass a smaller unit (a
// multiple of 4096).
SimMachine create_demo_machine(const std::string& folder, std::uint64_t unit = 4 << 20);

class SimulatedSystem final : public System {
  public:
    // Opens the machine in `folder` (its manifest must exist). Throws OsError or
    // std::invalid_argument when it cannot be read.
    explicit SimulatedSystem(std::string folder);

    // System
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
    std::string disk_device_path(std::int64_t number) override;
    std::string volume_device_path(const std::string& letter) override;
    std::string system_drive() override;
    // Counted (see keep_awake_taken); also holds the real request of this
    // computer, so a demo job keeps it awake too.
    std::unique_ptr<KeepAwake> keep_awake(const std::string& why) override;

    // System protection and hot-plug (sim_hotplug.cpp). The protected disks
    // are the boot disk; unknown while the boot disk is unknown or
    // set_protection_unknown(true). The system letter is the SystemDrive
    // letter, nothing while protection is unknown.
    ProtectedDisks protected_disks() override;
    std::optional<std::string> system_volume_letter() override;
    void set_protection_unknown(bool unknown);
    // Drives come and go while the program runs; each call raises the
    // device-change event. plug_disk adds a disk without partitions (its
    // number must be free) with its serial number and creates its blank image; unplug_disk removes
    // one (its image stays in the folder, it just is not listed);
    // renumber_disk gives a disk another free number, as Windows does after
    // a replug. Throw std::invalid_argument for a number in use or unknown.
    void plug_disk(SimDisk disk, const std::string& serial);
    void unplug_disk(std::int64_t number);
    void renumber_disk(std::int64_t from, std::int64_t to);

    // Test controls.
    SimFaults& faults() { return faults_; }
    const std::string& folder() const { return folder_; }
    SimMachine machine() const;  // a copy of the current description
    void set_boot_disk(std::int64_t number);
    void set_mounted(const std::string& letter, bool mounted);
    bool is_offline(std::int64_t number) const;
    std::set<std::string> locked_volumes() const;              // letters
    std::vector<std::string> live_snapshots() const;           // IDs, in the order made
    std::string snapshot_device(const std::string& id) const;  // "" when unknown
    int keep_awake_taken() const;                              // tokens handed out so far
    int keep_awake_released() const;                           // of those, destroyed so far

  private:
    SimDisk* find_disk(std::int64_t number);
    SimPartition* find_volume(const std::string& letter, SimDisk** disk = nullptr);
    void rescan_disk(SimDisk& disk);
    DiskpartResult diskpart_on(SimOp op, std::int64_t number,
                               const std::function<DiskpartResult(SimDisk&)>& act);
    void save();

    const std::string folder_;
    SimFaults faults_;
    mutable std::mutex mu_;
    SimMachine m_;
    std::map<std::intptr_t, std::string> locks_;  // handle → letter
    std::intptr_t next_handle_ = 100;
    std::vector<std::pair<std::string, std::string>> snapshots_;  // id, device path
    std::uint64_t next_snapshot_ = 1;
    bool protection_unknown_ = false;
    // Serial numbers that differ from "SIM{number}": plugged and renumbered disks.
    std::map<std::int64_t, std::string> serials_;

  public:
    // The identity this machine reports: a disk's serial number, and a
    // volume's GUID path made of its disk's serial and its offset.
    std::string disk_serial(std::int64_t number) const;
    std::string volume_guid_path(std::int64_t disk_number, std::uint64_t offset) const;

  private:
    std::string serial_locked(std::int64_t number) const;
    // Shared with the tokens, which may outlive this object.
    struct AwakeCount {
        std::atomic<int> taken{0};
        std::atomic<int> released{0};
    };
    std::shared_ptr<AwakeCount> awake_ = std::make_shared<AwakeCount>();
};

}  // namespace velmora
