// The description of a simulated machine: its disks, their partitions and the
// volumes on them, kept as "machine.json" beside the image files it describes.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "os/byte_range.h"

namespace velmora {

struct SimPartition {
    std::string letter;        // one upper-case letter, or empty for a partition without one
    std::uint64_t offset = 0;  // byte offset on the disk; a multiple of 512
    std::uint64_t size = 0;    // length in bytes; a multiple of 512
    std::string label;         // volume label, may be empty
    std::string fs_type;       // "NTFS", "FAT32", … ; "RAW" when the volume holds no file system
    std::string drive_type = "Fixed";  // "Fixed" or "Removable", as Get-Volume shows it
    bool mounted = true;               // false: lettered, but not among the live volumes
    // Bytes the file system covers from the partition's start; 0 means the
    // whole partition. Written into the volume header, which is what the
    // machine goes by afterwards (a clone carries it along).
    std::uint64_t fs_size = 0;
    // Windows deletes this volume's shadow copies to reclaim space: a
    // snapshot of it answers its first read, then is gone.
    bool snapshot_vanishes = false;
    // A program keeps files open on this volume and opens them again at once
    // after a dismount: its lock is refused every time.
    bool busy_volume = false;
    // The partition holds a real file system (made by mkfs in a test) and
    // this file in the machine's folder lists its clusters in use, as the
    // file system's own tools told them: the machine answers the volume
    // bitmap query of its volume and snapshots from it. Empty: no answer.
    std::string bitmap_file = {};
    // What starting Windows needs, as its files would tell it (looked at by
    // volume_start_files): `windows`, a Windows installation
    // (\Windows\System32\config\SYSTEM); `boot_manager` "uefi" (an EFI system
    // partition with \EFI\Microsoft\Boot\bootmgfw.efi) or "bios" (\bootmgr;
    // the partition is made the active one), "" none. Kept in the volume
    // header, so a clone carries them along. A disk built with both has a
    // start that names its own partitions.
    bool windows = false;
    std::string boot_manager = {};
    // A BitLocker volume: the raw disk shows its BitLocker boot sector, its
    // volume and shadow copies the decrypted volume (sim_image.h). Set in a
    // manifest, build_machine writes it so; afterwards the image decides.
    bool bitlocker = false;
};

struct SimDisk {
    std::int64_t number = 0;  // unique, >= 0
    std::string friendly_name;
    std::string bus_type;                 // "NVMe", "SATA", "USB", …
    std::string media_type;               // "SSD", "HDD", "Unspecified"
    std::string partition_style = "MBR";  // "MBR" or "GPT"
    std::uint64_t size = 0;               // image length in bytes; a multiple of sector_size
    bool offline = false;
    std::vector<SimPartition> partitions;  // sorted by offset, not overlapping, inside `size`
    std::string image;                     // file name in the folder; empty: "disk{n}.img"
    std::uint32_t sector_size = 512;       // logical sector size: 512 or 4096
    std::string serial;                    // serial number, as the disk query shows it
    // Faults of a lying disk, in disk bytes. Writes into `corrupt_writes`
    // land altered (every byte there with its lowest bit flipped) without
    // an error; every read that touches `slow_ranges` takes a little longer.
    std::vector<ByteRange> corrupt_writes;
    std::vector<ByteRange> slow_ranges;
    // Media faults, as disk offsets inside `size`: every read that touches a
    // bad range fails with the OS's I/O error; the first read that touches a
    // flaky range fails, later ones succeed. They hold for every handle onto
    // these bytes: the disk, its volumes and their shadow copies.
    std::vector<ByteRange> bad_ranges = {};
    std::vector<ByteRange> flaky_ranges = {};
    // Unplugged while in use: once this many bytes were read from it (through
    // any handle), every I/O on it, its volumes and their snapshots fails as
    // on a removed device. 0: never.
    std::uint64_t vanish_after_bytes = 0;
    // The read-only attribute (a SAN policy's, or left by an earlier tool):
    // writes fail and diskpart's "online disk" is refused until
    // "attributes disk clear readonly" ran.
    bool read_only = false;
    // Removable media (a USB stick): diskpart refuses "offline disk" on it,
    // as Windows does.
    bool removable = false;
};

struct SimMachine {
    std::vector<SimDisk> disks;
    std::int64_t boot_disk = -1;              // the disk holding the running system, -1 unknown
    std::optional<std::string> system_drive;  // the SystemDrive value; absent → "C:"
    // Rebuilding a copied Windows' start: no bcdboot on this machine (as on
    // Linux); bcdboot runs and fails; the registry edit of the copy's hive
    // fails (the hive is still unloaded).
    bool bcdboot_missing = false;
    bool bcdboot_fails = false;
    bool registry_fails = false;
};

// JSON form of the description (the manifest). from_json throws
// std::invalid_argument naming the first member that is missing or invalid.
nlohmann::json machine_to_json(const SimMachine& m);
SimMachine machine_from_json(const nlohmann::json& j);

// Checks the invariants stated above; throws std::invalid_argument otherwise.
void validate_machine(const SimMachine& m);

inline constexpr const char* SIM_MANIFEST = "machine.json";

// File names inside the machine folder.
std::string sim_disk_file(std::int64_t number);  // "disk{n}.img"
std::string sim_disk_file(const SimDisk& disk);  // its `image`, or "disk{n}.img"

// Reads / atomically rewrites "{folder}/machine.json". Throw OsError on I/O
// failure and std::invalid_argument on a malformed manifest.
SimMachine load_machine(const std::string& folder);
void save_machine(const std::string& folder, const SimMachine& m);

// Creates the folder and every disk image of `m` (sparse, of the stated
// sizes): each disk gets its partition table (MBR with a disk signature, at
// most four partitions; or GPT), each partition a small volume header naming
// its file system, label and file-system size, and blocks of recognisable,
// not-all-zero content spread over it. Saves the manifest.
void build_machine(const std::string& folder, const SimMachine& m);

}  // namespace velmora
