// The one seam between the program and the operating system. Jobs and the App
// reach disks, volumes, shadow copies and diskpart only through this
// interface, so the same code runs on Windows, on a simulated machine of image
// files, and against fault-injecting fakes in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "inventory/disk_source.h"
#include "inventory/disk_state.h"
#include "inventory/protected_disks.h"
#include "inventory/records.h"
#include "os/device.h"
#include "os/drive_claim.h"
#include "os/log_callback.h"
#include "os/volume_bitmap.h"
#include "platform/keep_awake.h"

namespace velmora {

// A shadow copy: both members present on success. On failure no device; the
// ID is still there when the snapshot was made but cannot be read, and must
// be deleted like any other.
struct ShadowCopy {
    std::optional<std::string> id;
    std::optional<std::string> device;
};

// Result of one diskpart run: ok is true exactly when its exit code was 0.
struct DiskpartResult {
    bool ok = false;
    std::string out;
};

// What a volume holds that starting Windows from it needs.
struct StartFiles {
    bool windows = false;       // \Windows\System32\config\SYSTEM: a Windows installation
    bool uefi_manager = false;  // \EFI\Microsoft\Boot\bootmgfw.efi: its UEFI boot manager
    bool bios_manager = false;  // \bootmgr: its BIOS boot manager
};

// The firmware a copy's boot files are rebuilt for (bcdboot's /f).
enum class StartFirmware { uefi, bios };

// Result of one tool run (bcdboot, the registry edit): ok when it did what
// was asked; out is its text, for the log.
struct ToolResult {
    bool ok = false;
    std::string out;
};

// How a platform keeps everybody else off a disk while a job writes it.
enum class TargetClaim {
    offline_step,    // Windows: diskpart takes the disk offline, and online again after
    exclusive_open,  // Linux: the job's own exclusive handle (O_EXCL) is the claim
};

// Where the default drive claims of a POSIX System lie: the machine's folder
// for lock files, which every user may write and every boot empties.
inline constexpr const char* DEFAULT_CLAIM_FOLDER = "/run/lock";

// One piece of a volume on a disk: bytes [offset, offset + length) of disk `disk`.
struct VolumeExtent {
    std::int64_t disk = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

class System;

// The disks each listed volume lies on, by volume key, as System::volume_disks
// tells them; volumes it cannot answer for are left out. Never throws.
std::map<std::string, std::set<std::int64_t>> query_volume_disks(
    System& sys, const std::vector<VolumeRecord>& volumes);

class System {
  public:
    virtual ~System() = default;

    // The operating system's name in texts ("die Windows-Systemplatte").
    virtual std::string os_name() const { return "Windows"; }
    // How a disk and a volume are named in log lines: "Disk 3" and "E:" on
    // Windows, the kernel names ("sdb", "sdb2") on Linux.
    virtual std::string disk_label(std::int64_t number);
    virtual std::string volume_label(const std::string& key);
    virtual TargetClaim target_claim() const { return TargetClaim::offline_step; }
    // After a whole disk was rewritten (a clone's partition table, a wipe's
    // zeros): tells the OS what the disk holds now, so its partitions appear
    // or go without a reboot. One log line per problem; never throws. By
    // default nothing: Windows learns it when the disk comes online.
    virtual void partition_table_changed(std::int64_t number, const LogCallback& log);

    // Inventory queries. They never throw; failures give the empty result.
    virtual int get_boot_disk_number() = 0;                 // −1 when unknown
    virtual nlohmann::json query_disks() = 0;               // {"disks": [...]} or {}
    virtual std::vector<VolumeRecord> query_volumes() = 0;  // lettered Fixed/Removable volumes
    virtual std::map<int, std::string> query_disk_media_types() = 0;
    virtual std::set<std::string> live_volume_letters() = 0;
    virtual std::vector<PartitionRecord> query_disk_partitions(std::int64_t disk_number) = 0;

    // Shadow copies. create logs its one warning line through `log` on failure.
    virtual ShadowCopy create_vss_shadow(const std::string& letter, const LogCallback& log) = 0;
    virtual void delete_vss_shadow(const std::optional<std::string>& id) = 0;  // never throws

    // diskpart. Throws OsError when diskpart cannot be started, ProcessTimeout
    // when it runs past its limit.
    virtual DiskpartResult disk_offline(std::int64_t number) = 0;
    virtual DiskpartResult disk_online(std::int64_t number) = 0;
    // True when disk `number` holds removable media (a USB stick), on which
    // Windows refuses "offline disk"; nothing when it cannot be asked.
    // Never throws. By default nothing.
    virtual std::optional<bool> removable_media(std::int64_t number);
    // The disk as the storage service sees it now (Get-Disk): offline and
    // why, read-only, its ID; nothing when it is not there or cannot be
    // asked. Never throws. By default nothing.
    virtual std::optional<DiskState> query_disk_state(std::int64_t number);

    // A Windows copy's start, rebuilt after the copy got new IDs (its boot
    // configuration and its drive-letter table name the old ones). Whether
    // this System can do it at all; by default not (no bcdboot).
    virtual bool can_rebuild_windows_start();
    // What volume `letter` holds that starting Windows needs; nothing when it
    // cannot be looked at. Never throws. By default nothing.
    virtual std::optional<StartFiles> volume_start_files(const std::string& letter);
    // Gives the partition at byte `offset` of disk `number` a drive letter for
    // the time of the rebuild (an EFI system partition has none) and returns
    // it; nothing when it cannot. remove_temporary_letter takes it away
    // again; false when it could not. Never throw. By default nothing, and
    // nothing to remove.
    virtual std::optional<std::string> assign_temporary_letter(std::int64_t number,
                                                               std::uint64_t offset);
    virtual bool remove_temporary_letter(std::int64_t number, std::uint64_t offset,
                                         const std::string& letter);
    // bcdboot {windows}:\Windows /s {boot}: /f UEFI|BIOS: the boot files of
    // the Windows on volume `windows_letter` written afresh onto volume
    // `boot_letter`, naming the partitions as they are now. Never throws.
    virtual ToolResult rebuild_boot_files(const std::string& windows_letter,
                                          const std::string& boot_letter, StartFirmware firmware);
    // Points "\DosDevices\C:" in the MountedDevices of the registry on volume
    // `windows_letter` at `value` (its SYSTEM hive loaded, the value written,
    // the hive unloaded again in every case). Never throws.
    virtual ToolResult set_system_drive_value(const std::string& windows_letter,
                                              const std::vector<std::uint8_t>& value);

    // Raw devices; each knows its own length (Device::size()).
    // Open devices for the engines; every handle a job reads or writes comes
    // from here. Each throws OsError when the device cannot be opened.
    // Disk "\\.\PhysicalDrive{num}": the whole disk.
    virtual DevicePtr open_disk(std::int64_t number, DeviceOptions options) = 0;
    // Volume "\\.\{letter}:", extended DASD I/O allowed on the handle, so
    // it reads its whole partition, not only what its file system covers.
    virtual DevicePtr open_volume(const std::string& letter, DeviceOptions options) = 0;
    // A shadow-copy device as create_vss_shadow named it; read-only, with
    // extended DASD I/O allowed. It answers no sector-size query of its own:
    // `options.sector_size` (its volume's disk's) is what it reports, 512
    // without it.
    virtual DevicePtr open_snapshot(const std::string& device, DeviceOptions options) = 0;
    // Locks and dismounts volume `letter` and returns the very handle that
    // holds the lock, read-write, extended DASD I/O allowed: a locked
    // volume can be written only through it. Closing it unlocks. With
    // `options.uncached` the handle bypasses every OS cache, so the job can
    // read back through it what the medium holds (`write` is ignored: the
    // lock's handle is always read-write).
    virtual DevicePtr lock_volume_device(const std::string& letter,
                                         DeviceOptions options = DeviceOptions{true, false}) = 0;

    // The cluster bitmap the file system driver reports for the volume `dev`
    // is open on (a volume or shadow copy this System opened), for a clone
    // that copies only what is in use. Nothing where no driver answers (a
    // disk handle, an unmounted or foreign file system, Linux, whose own
    // readers of the metadata are used instead). Never throws. By default
    // nothing.
    virtual std::optional<VolumeBitmap> volume_bitmap(Device& dev);

    // Device paths the engines open: "\\.\PhysicalDrive{num}" and "\\.\{letter}:" on Windows.
    virtual std::string disk_device_path(std::int64_t number) = 0;
    virtual std::string volume_device_path(const std::string& letter) = 0;

    // The value of SystemDrive, "C:" when it is not set.
    virtual std::string system_drive() = 0;

    // Keeps the computer from sleeping until the token is destroyed; `why` is
    // shown where the system lists such requests. Never throws.
    virtual std::unique_ptr<KeepAwake> keep_awake(const std::string& why) = 0;
    // System protection. Every disk that holds the running Windows or its
    // boot files, from every source this System has, and whether any source
    // named the Windows disk. known false means closed: no disk may be
    // written. Asked afresh on each call; never throws. By default the
    // boot-disk number alone.
    virtual ProtectedDisks protected_disks();
    // The disks volume `letter`'s extents lie on
    // (IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS); nothing when they cannot be
    // asked. Never throws. By default nothing.
    virtual std::optional<std::set<std::int64_t>> volume_disks(const std::string& letter);
    // Where volume `letter` lies, extent by extent (the same query), so its
    // raw sectors can be read from its disk; nothing when it cannot be
    // asked. Never throws. By default nothing.
    virtual std::optional<std::vector<VolumeExtent>> volume_extents(const std::string& letter);
    // The system volume's letter (one upper-case letter, no colon), or
    // nothing when it cannot be told: then no volume may be written. By
    // default the letter of system_drive() when it holds exactly one.
    virtual std::optional<std::string> system_volume_letter();

    // Shadow copies a previous run made and could not delete (its journal),
    // deleted now, with one log line each. Called once at start-up; never
    // throws. By default there is no journal and nothing to do.
    virtual void delete_leftover_snapshots(const LogCallback& log);

    // Claims `drive` (a disk by its number, a volume by its letter and, where
    // the listing gave it, its volume GUID) for one job, machine-wide: while
    // the claim lives no other Velmora job, in this process or another, gets
    // a claim on the same drive. A job takes the claims of its source and its
    // target before it writes anything and holds them to the end of its
    // clean-up. Nothing when another job holds the drive; throws OsError when
    // no claim can be made at all. By default, on Windows a named kernel
    // object in the Global namespace per name, elsewhere lock files in
    // DEFAULT_CLAIM_FOLDER.
    virtual std::unique_ptr<DriveClaim> claim_drive(const DiskSource& drive);

    // Drives attached or removed, as far as this System itself notices them
    // (the simulated machine's hot-plug; on Windows the window hears them as
    // WM_DEVICECHANGE, see drive_change_messages.h). `listener` is called (on
    // whatever thread noticed the change) after every change, until it is
    // replaced; an empty function removes it. The listener must not call
    // back into this setter.
    void set_device_change_listener(std::function<void()> listener);

  protected:
    // Calls the listener, if any. Implementations call it after a change.
    void notify_device_change();

    // The names a claim on `drive` takes, all of them: "disk-{n}" for a disk;
    // "vol-{X}" for a volume, and "volume-{guid}" beside it when the drive's
    // identity holds its volume GUID path (a letter may move, the GUID
    // does not). Empty for a drive with neither number nor letter.
    static std::vector<std::string> claim_names(const DiskSource& drive);
    // claim_drive with lock files in `folder` (claim_lock_file): for a
    // System whose claims are files, e.g. under /run/lock.
    static std::unique_ptr<DriveClaim> claim_drive_in(const std::string& folder,
                                                      const DiskSource& drive);

  private:
    std::mutex listener_mu_;
    std::function<void()> listener_;
};

}  // namespace velmora
