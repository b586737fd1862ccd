// SimulatedSystem: a machine made of image files in one folder, standing in
// for real disks and volumes. It serves the demo program, the end-to-end tests
// and the jobs' fault-injection tests, and never opens a path outside its folder.
//
// The disk image is the one truth: a volume handle is a window onto its
// partition's bytes in the disk image, and a shadow copy is a frozen copy of
// the volume's whole partition extent ("shadow/{pid}-{n}.img"). An offline disk's
// volumes are not listed; disk_online re-reads the partition table and the
// volume headers from the image, so a disk clone or a wipe shows up as the
// partitions the image now holds.
//
// It refuses what Windows refuses (docs/simulated-machine.md lists the rules):
// a locked volume only through the handle that locked it; volume and snapshot
// handles only within the file system's extent unless extended DASD I/O was
// allowed; no writes through a disk handle into a mounted volume; I/O only in
// whole logical sectors; a disk whose ID equals an online disk's stays
// offline. It records whether each disk was flushed after its last write.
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

#include "platform/sim/sim_device.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_machine.h"
#include "platform/system.h"

namespace velmora {

// Writes a believable demo machine into `folder` (created if missing) and
// returns its description: disk 0 an NVMe SSD and the boot disk (GPT) with an
// EFI partition, the system volume C: "System" (its file system ending a few
// sectors before its partition), D: "Daten" and a recovery partition; disk 1
// a SATA HDD "Backup" (GPT) with E: "Sicherung", disk 2 a USB stick (MBR)
// with F: (FAT32, no label), disk 3 an empty SATA SSD. Disk sizes are 40..72
// × `unit` bytes: 160..288 MiB by default, sparse; tests pass a smaller unit
// (a multiple of 4096).
SimMachine create_demo_machine(const std::string& folder, std::uint64_t unit = 4 << 20);
// The disk the demo plugs in and pulls out on request: disk 4, an empty USB
// SSD "Portable SSD" of 48 × `unit` bytes, with its serial number.
SimDisk demo_plug_disk(std::uint64_t unit = 4 << 20);
inline constexpr const char* DEMO_PLUG_SERIAL = "PSSD-4711";

// A partition's "bitmap_file" (docs/simulated-machine.md): a line
// "clusters N" with the volume's cluster count, then one line per cluster
// in use, "A", or per run, "A-B" (LCNs as the bitmap query counts them);
// "#" starts a comment. Nothing when the text is malformed.
std::optional<VolumeBitmap> parse_sim_bitmap(const std::string& text);

class SimulatedSystem final : public System, private SimDeviceHost {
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
    std::optional<DiskState> query_disk_state(std::int64_t number) override;
    // The disk's `removable` flag.
    std::optional<bool> removable_media(std::int64_t number) override;
    DevicePtr open_disk(std::int64_t number, DeviceOptions options) override;
    DevicePtr open_volume(const std::string& letter, DeviceOptions options) override;
    DevicePtr open_snapshot(const std::string& device, DeviceOptions options) override;
    DevicePtr lock_volume_device(const std::string& letter,
                                 DeviceOptions options = DeviceOptions{true, false}) override;
    // From the partition's "bitmap_file", for its volume and snapshot
    // handles while its file system is mounted (not through the handle that
    // locked it); nothing for a disk handle or a partition without one.
    std::optional<VolumeBitmap> volume_bitmap(Device& dev) override;
    std::string disk_device_path(std::int64_t number) override;
    std::string volume_device_path(const std::string& letter) override;
    std::string system_drive() override;
    // Counted (see keep_awake_taken); also holds the real request of this
    // computer, so a demo job keeps it awake too.
    std::unique_ptr<KeepAwake> keep_awake(const std::string& why) override;
    // Lock files in the machine's folder ("velmora-disk-3.lock", …): every
    // SimulatedSystem on the folder, in any process, sees the others' claims.
    std::unique_ptr<DriveClaim> claim_drive(const DiskSource& drive) override;
    // A copied Windows' start (sim_start.cpp), as the manifest's `windows`
    // and `boot_manager` and the machine's bcdboot switches say.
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

    // System protection and hot-plug (sim_hotplug.cpp). The protected disks
    // are the boot disk; unknown while the boot disk is unknown or
    // set_protection_unknown(true). The system letter is the SystemDrive
    // letter, nothing while protection is unknown.
    ProtectedDisks protected_disks() override;
    std::optional<std::string> system_volume_letter() override;
    // The disk of the volume's partition.
    std::optional<std::set<std::int64_t>> volume_disks(const std::string& letter) override;
    // Its partition's extent (the same fault point as volume_disks).
    std::optional<std::vector<VolumeExtent>> volume_extents(const std::string& letter) override;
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
    // Files held open on volume `letter` (by another program): its lock is
    // refused until a dismount has closed them.
    void set_files_open(const std::string& letter, bool open);
    bool is_offline(std::int64_t number) const;
    std::set<std::string> locked_volumes() const;              // letters
    std::vector<std::string> live_snapshots() const;           // IDs, in the order made
    std::string snapshot_device(const std::string& id) const;  // "" when unknown
    // True when disk `number` was written and not flushed since.
    bool unflushed(std::int64_t number) const;
    // Open handles, for tests that check that a job closed everything.
    int open_handles() const;
    // Off: volume and snapshot handles come without extended DASD I/O, as
    // from a System that forgot to allow it.
    void set_extended_dasd(bool on);
    // Off: every handle comes through the OS cache whatever was asked, as
    // from a System that ignores the request to bypass it.
    void set_honour_uncached(bool on);
    // Every device opened so far, in order, with what the handle really is.
    struct OpenRecord {
        std::string path;
        bool write = false;
        bool uncached = false;
    };
    std::vector<OpenRecord> opens() const;
    // Runs diskpart `commands` (as diskpart_run would) on disk `number`,
    // e.g. an older command order.
    DiskpartResult diskpart(std::int64_t number, const std::vector<std::string>& commands);
    // The next partition queries of disk `number` answer `records` instead.
    void set_partition_reply(std::int64_t number, std::vector<PartitionRecord> records);
    // The disk image's path.
    std::string image_path(std::int64_t number) const;
    // Hives of copies loaded and not unloaded yet (their paths); letters lent
    // and not taken back; whether disk `number` would start its Windows by
    // itself (sim_start.h).
    std::set<std::string> loaded_hives() const;
    std::set<std::string> temporary_letters() const;
    bool starts_alone(std::int64_t number) const;
    int keep_awake_taken() const;     // tokens handed out so far
    int keep_awake_released() const;  // of those, destroyed so far

  private:
    struct Snapshot {
        std::string id, device, letter;
        std::int64_t disk = -1;
        std::uint64_t size = 0;
        std::uint32_t sector = 512;
        std::uint64_t disk_offset = 0;  // the partition's offset on its disk
        bool vanishes = false;          // Windows deletes it after its first read
        bool answered = false;          // it answered a read
    };

    // SimDeviceHost: the rules.
    std::size_t sim_check_read(const SimHandle& h, std::uint64_t offset, std::size_t size) override;
    void sim_check_write(const SimHandle& h, std::uint64_t offset, std::size_t size) override;
    void sim_wrote(const SimHandle& h) override;
    void sim_alter_write(const SimHandle& h, std::uint64_t offset, std::byte* data,
                         std::size_t size) override;
    bool sim_corrupts(const SimHandle& h, std::uint64_t offset, std::size_t size) override;
    // The disk's faults of one kind that touch [offset, offset + size) of the
    // handle, as ranges of the handle (with mu_ held).
    std::vector<ByteRange> faults_in(const SimHandle& h,
                                     const std::vector<ByteRange> SimDisk::*list,
                                     std::uint64_t offset, std::size_t size);
    std::uint64_t sim_size(const SimHandle& h) override;
    void sim_flush(const SimHandle& h) override;
    void sim_flushed(const SimHandle& h) override;
    void sim_closed(const SimHandle& h) override;
    void sim_update_properties(const SimHandle& h) override;

    DevicePtr make_device(SimHandle h, const std::string& file);
    // A handle onto volume `p` of disk `d` (mu_ held), as both volume opens make it.
    SimHandle volume_handle(const SimDisk& d, const SimPartition& p, DeviceOptions options,
                            const std::string& path) const;
    std::uint64_t length_of(const SimHandle& h) const;  // with mu_ held
    std::uint64_t header_fs_size(const std::string& file, std::uint64_t at,
                                 std::uint64_t length) const;
    SimDisk* find_disk(std::int64_t number);
    SimPartition* find_volume(const std::string& letter, SimDisk** disk = nullptr);
    void rescan_disk(SimDisk& disk);
    DiskpartResult diskpart_on(SimOp op, std::int64_t number,
                               const std::function<DiskpartResult(SimDisk&)>& act);
    void save();
    DiskpartResult run_diskpart(SimDisk& d, const std::vector<std::string>& commands);
    // Throws the OS's read error when [at, at + size) on `disk` meets a bad
    // range or a flaky range not failed yet (with mu_ held).
    void check_media(const SimHandle& h, std::uint64_t offset, std::size_t size);
    // Removed devices (sim_removal.cpp), with mu_ held: throws the error of a
    // device that is gone when the handle's disk was unplugged or its
    // snapshot deleted; count_read counts the bytes read from a disk.
    void check_present(const SimHandle& h);
    void count_read(const SimHandle& h, std::size_t n);

    const std::string folder_;
    SimFaults faults_;
    mutable std::mutex mu_;
    SimMachine m_;
    std::map<std::string, std::intptr_t> locks_;      // letter → the handle holding its lock
    std::set<std::string> files_open_;                // letters with files held open
    std::map<std::int64_t, bool> dirty_;              // disk → written since its last flush
    std::set<std::intptr_t> open_;                    // handles not yet closed
    std::map<std::intptr_t, std::uint64_t> lengths_;  // handle → length a get_size fault set
    std::intptr_t next_handle_ = 100;
    std::vector<Snapshot> snapshots_;
    std::uint64_t next_snapshot_ = 1;
    bool extended_dasd_ = true;
    std::map<std::int64_t, std::vector<PartitionRecord>> partition_replies_;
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
    // disk → indexes of its flaky ranges that failed their read already
    std::map<std::int64_t, std::set<std::size_t>> flaky_failed_;
    std::map<std::int64_t, std::uint64_t> read_bytes_;  // disk → bytes read from it
    bool honour_uncached_ = true;
    std::set<std::string> loaded_hives_;
    std::set<std::string> temporary_letters_;
    std::vector<OpenRecord> opens_;
};

}  // namespace velmora
