// The bytes of the simulated machine's image files: an MBR partition table at
// the start of each disk, a small header at the start of each volume naming
// its file system and label, recognisable content, and range copies that keep
// sparse files sparse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct MbrEntry {
    std::uint64_t offset = 0;  // bytes
    std::uint64_t size = 0;    // bytes
    std::uint8_t type = 0;     // partition type byte (0x07 NTFS, 0x0C FAT32, 0xEF EFI, …)
    bool active = false;       // boot indicator 0x80: the partition a BIOS starts from
};

struct VolumeHeader {
    std::string fs_type;        // at most 15 bytes
    std::string label;          // at most 63 bytes (UTF-8)
    std::uint64_t fs_size = 0;  // bytes the file system covers; 0: unknown (the whole partition)
    // What starting Windows needs, as the volume's files would tell it:
    bool windows = false;           // a Windows installation (its SYSTEM hive)
    std::string boot_manager = {};  // "uefi" or "bios": its boot manager; "" none (at most 7 bytes)
    // The Windows partition the boot configuration on this volume names
    // (sim_partition_name); "" none. At most 95 bytes.
    std::string boot_ref = {};
    // The MountedDevices value of "\DosDevices\C:" in this Windows' registry,
    // in hex; "" none. At most 63 bytes.
    std::string system_drive = {};
};

inline constexpr std::uint8_t MBR_TYPE_EFI = 0xEF;
std::uint8_t mbr_type_for(const std::string& fs_type);

// UTF-8 path → filesystem path, on every platform.
std::string join_path(const std::string& folder, const std::string& name);

// Creates (or truncates) `path` as a sparse file of `size` bytes. Throws OsError.
void create_sparse_file(const std::string& path, std::uint64_t size);
std::uint64_t file_size_or_zero(const std::string& path);

// Positioned reads and writes of whole buffers. Throw OsError.
std::vector<std::uint8_t> read_bytes(const std::string& path, std::uint64_t offset,
                                     std::size_t length);
void write_bytes(const std::string& path, std::uint64_t offset,
                 const std::vector<std::uint8_t>& bytes);

// Copies `length` bytes; chunks that already agree are not written, so holes
// of a sparse target stay holes. Throws OsError.
void copy_range(const std::string& src, std::uint64_t src_off, const std::string& dst,
                std::uint64_t dst_off, std::uint64_t length);

// The first sector (`sector_size` bytes) of a disk with up to four primary
// partitions and the given disk signature; LBAs count `sector_size` sectors.
std::vector<std::uint8_t> mbr_sector(const std::vector<MbrEntry>& entries,
                                     std::uint32_t signature = 0, std::uint32_t sector_size = 512);
// The entries of a valid MBR (signature 55 AA), empty otherwise.
std::vector<MbrEntry> parse_mbr(const std::vector<std::uint8_t>& sector,
                                std::uint32_t sector_size = 512);

// The 512-byte first sector of a volume.
std::vector<std::uint8_t> volume_header_sector(const VolumeHeader& h);
std::optional<VolumeHeader> parse_volume_header(const std::vector<std::uint8_t>& sector);

// BitLocker. The image holds what the raw disk shows: a BitLocker partition's
// first sector is its BitLocker boot sector ("-FVE-FS-" at byte 3). What
// Windows shows through the volume and its shadow copies (the decrypted
// view) is the volume's own first sector, which the machine keeps right
// behind it, at byte BITLOCKER_PLAIN_AT of the partition; every other byte
// reads the same in both views.
inline constexpr std::uint64_t BITLOCKER_PLAIN_AT = 512;
// True when the partition at `offset` of `image` starts with a BitLocker boot sector.
bool image_is_bitlocker(const std::string& image, std::uint64_t offset);
// The partition's first 512 bytes as its volume shows them (decrypted).
std::vector<std::uint8_t> plain_first_sector(const std::string& image, std::uint64_t offset);
// Turns the plain volume at `offset` of `image` into a BitLocker one: its
// first sector moves to BITLOCKER_PLAIN_AT, the BitLocker boot sector takes its place.
void make_bitlocker_volume(const std::string& image, std::uint64_t offset);

// Writes a volume's recognisable content into `path` at `offset` (its start):
// the header, and a 4 KiB block of seeded pseudo-random bytes every MiB and at
// the end, so a copy that misses or shifts any part shows in a comparison.
void write_volume_content(const std::string& path, std::uint64_t offset, std::uint64_t size,
                          const VolumeHeader& header, std::uint32_t seed);

}  // namespace velmora
