// Writing and reading the simulated machine's image files: MBR tables, volume
// headers, recognisable content, and sparse-preserving range copies.
#include "platform/sim/sim_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "filesystems/bitlocker_sector.h"
#include "os/os_error.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// The char8_t view makes fs::path decode the name as UTF-8 on every platform instead of using the
// narrow system encoding.
fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Stream failures carry no dependable error code, so they are all reported as EIO with the path
// and a short reason.
[[noreturn]] void io_fail(const std::string& path, const char* what) {
    throw OsError(EIO, "Simuliertes Laufwerk " + path + ": " + what, false);
}

void put_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Starts at the highest byte and shifts down to the lowest, independent of the host's byte order:
// 00 08 00 00 gives 2048.
std::uint32_t get_le32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

constexpr char kVolumeMagic[8] = {'V', 'E', 'L', 'M', 'V', 'O', 'L', '1'};
// Offsets within the 512-byte header sector: the size field lands at 88, the flags at 96, and the
// last text field ends at 265, well before the 55 AA at 510. Changing a width moves every later
// field, and images already written no longer parse correctly.
constexpr std::size_t kFsField = 16, kLabelField = 64, kSizeField = 8 + kFsField + kLabelField;
// After the size: a flags byte, then the start fields.
constexpr std::size_t kFlags = kSizeField + 8, kManager = kFlags + 1, kManagerField = 8,
                      kRef = kManager + kManagerField, kRefField = 96, kDrive = kRef + kRefField,
                      kDriveField = 64;

void put_le64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t get_le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

// The comparison is case-sensitive, and whatever is not listed, "RAW" or an empty name included,
// gets 0x83.
std::uint8_t mbr_type_for(const std::string& fs_type) {
    if (fs_type == "NTFS" || fs_type == "exFAT") return 0x07;
    if (fs_type == "FAT32") return 0x0C;
    if (fs_type == "EFI") return MBR_TYPE_EFI;
    return 0x83;
}

// An absolute name would replace the folder instead of being appended, so names from a manifest
// must have been checked beforehand.
std::string join_path(const std::string& folder, const std::string& name) {
    const fs::path p = to_path(folder) / to_path(name);
    const auto u8 = p.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

// The stream only creates or empties the file and is closed at the end of its block; resize_file
// then sets the length without writing data. The new range reads as zeros, whatever the file held
// before.
void create_sparse_file(const std::string& path, std::uint64_t size) {
    {
        std::ofstream f(to_path(path), std::ios::binary | std::ios::trunc);
        if (!f) io_fail(path, "nicht anlegbar");
    }
    std::error_code ec;
    fs::resize_file(to_path(path), size, ec);
    if (ec) throw OsError(ec.value(), "Simuliertes Laufwerk " + path + ": " + ec.message(), false);
}

// Zero also stands for a missing path, something other than a regular file, or a failed query, so
// it does not prove that an empty file exists.
std::uint64_t file_size_or_zero(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(to_path(path), ec)) return 0;
    const auto n = fs::file_size(to_path(path), ec);
    return ec ? 0 : static_cast<std::uint64_t>(n);
}

std::vector<std::uint8_t> read_bytes(const std::string& path, std::uint64_t offset,
                                     std::size_t length) {
    std::ifstream f(to_path(path), std::ios::binary);
    if (!f) io_fail(path, "nicht lesbar");
    std::vector<std::uint8_t> buf(length);
    f.seekg(static_cast<std::streamoff>(offset));
    f.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(length));
    // A short read is an error rather than a shorter buffer, so callers can rely on getting
    // exactly the requested length.
    if (static_cast<std::size_t>(f.gcount()) != length) io_fail(path, "zu kurz");
    return buf;
}

void write_bytes(const std::string& path, std::uint64_t offset,
                 const std::vector<std::uint8_t>& bytes) {
    // Opening with in and out keeps the existing content and fails when the file is missing; out
    // alone would truncate the image.
    std::fstream f(to_path(path), std::ios::binary | std::ios::in | std::ios::out);
    if (!f) io_fail(path, "nicht beschreibbar");
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    // Flushed before the check, because a full disk may show only when the buffer is written out.
    f.flush();
    if (!f) io_fail(path, "Schreibfehler");
}

// Works in chunks of 1 MiB, so 2.5 MiB take two full chunks and a half one. The target must
// already exist. An error partway leaves the earlier chunks copied.
void copy_range(const std::string& src, std::uint64_t src_off, const std::string& dst,
                std::uint64_t dst_off, std::uint64_t length) {
    std::ifstream in(to_path(src), std::ios::binary);
    std::fstream out(to_path(dst), std::ios::binary | std::ios::in | std::ios::out);
    if (!in) io_fail(src, "nicht lesbar");
    if (!out) io_fail(dst, "nicht beschreibbar");
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> a(kChunk), b(kChunk);
    for (std::uint64_t done = 0; done < length;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - done));
        in.seekg(static_cast<std::streamoff>(src_off + done));
        in.read(a.data(), static_cast<std::streamsize>(n));
        if (static_cast<std::size_t>(in.gcount()) != n) io_fail(src, "zu kurz");
        out.seekg(static_cast<std::streamoff>(dst_off + done));
        out.read(b.data(), static_cast<std::streamsize>(n));
        // A target that ends inside the chunk counts as different and is written. Zeros over a
        // hole compare equal and leave the hole alone.
        const bool same =
            static_cast<std::size_t>(out.gcount()) == n && std::memcmp(a.data(), b.data(), n) == 0;
        // Reading past the target's end sets eof and fail bits, and with them set the write below
        // would not happen.
        out.clear();
        if (!same) {
            out.seekp(static_cast<std::streamoff>(dst_off + done));
            out.write(a.data(), static_cast<std::streamsize>(n));
            if (!out) io_fail(dst, "Schreibfehler");
        }
        done += n;
    }
    out.flush();
    if (!out) io_fail(dst, "Schreibfehler");
}

// Entries past the fourth are dropped. The cylinder/head/sector fields stay zero; only the LBA
// fields are filled. The sector must have at least 512 bytes, and with 4096 the 55 AA mark still
// sits at byte 510.
std::vector<std::uint8_t> mbr_sector(const std::vector<MbrEntry>& entries, std::uint32_t signature,
                                     std::uint32_t sector_size) {
    std::vector<std::uint8_t> s(sector_size, 0);
    const char sig[] = "VELMORA SIMULATED DISK";
    std::memcpy(s.data() + 3, sig, sizeof sig - 1);
    put_le32(s.data() + 440, signature);
    for (std::size_t i = 0; i < entries.size() && i < 4; ++i) {
        std::uint8_t* e = s.data() + 446 + 16 * i;
        e[0] = entries[i].active ? 0x80 : 0x00;
        e[4] = entries[i].type;
        // Offsets are stored in sectors: 1048576 bytes become LBA 2048 at 512 bytes per sector.
        // The cast to 32 bits relies on validate_machine's limit for MBR disks.
        put_le32(e + 8, static_cast<std::uint32_t>(entries[i].offset / sector_size));
        put_le32(e + 12, static_cast<std::uint32_t>(entries[i].size / sector_size));
    }
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

std::vector<MbrEntry> parse_mbr(const std::vector<std::uint8_t>& sector,
                                std::uint32_t sector_size) {
    std::vector<MbrEntry> out;
    if (sector.size() < 512 || sector[510] != 0x55 || sector[511] != 0xAA) return out;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* e = sector.data() + 446 + 16 * i;
        // Held in 64 bits so that multiplying by the sector size cannot wrap for large sector
        // numbers.
        const std::uint64_t start = get_le32(e + 8), count = get_le32(e + 12);
        if (e[4] == 0 || count == 0) continue;
        out.push_back(MbrEntry{start * sector_size, count * sector_size, e[4], e[0] == 0x80});
    }
    // Sorted by position on the disk, so an index in the result need not be the slot in the table.
    std::sort(out.begin(), out.end(),
              [](const MbrEntry& a, const MbrEntry& b) { return a.offset < b.offset; });
    return out;
}

// Each text is cut to one byte less than its field. The zero-filled sector thus leaves a
// terminating NUL, which parse_volume_header looks for.
std::vector<std::uint8_t> volume_header_sector(const VolumeHeader& h) {
    std::vector<std::uint8_t> s(512, 0);
    std::memcpy(s.data(), kVolumeMagic, sizeof kVolumeMagic);
    std::memcpy(s.data() + 8, h.fs_type.data(), std::min(h.fs_type.size(), kFsField - 1));
    std::memcpy(s.data() + 8 + kFsField, h.label.data(), std::min(h.label.size(), kLabelField - 1));
    put_le64(s.data() + kSizeField, h.fs_size);
    s[kFlags] = h.windows ? 1 : 0;
    auto text = [&](std::size_t at, std::size_t len, const std::string& v) {
        std::memcpy(s.data() + at, v.data(), std::min(v.size(), len - 1));
    };
    text(kManager, kManagerField, h.boot_manager);
    text(kRef, kRefField, h.boot_ref);
    text(kDrive, kDriveField, h.system_drive);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

std::optional<VolumeHeader> parse_volume_header(const std::vector<std::uint8_t>& sector) {
    // The size check comes first, as the fields are read at fixed offsets below. A sector with
    // another magic is no error, just no header.
    if (sector.size() < 512 || std::memcmp(sector.data(), kVolumeMagic, sizeof kVolumeMagic) != 0)
        return std::nullopt;
    auto field = [&](std::size_t at, std::size_t len) {
        const char* p = reinterpret_cast<const char*>(sector.data() + at);
        // Bounded by the field width, so a field without a NUL cannot run into the next one.
        return std::string(p, strnlen(p, len - 1));
    };
    VolumeHeader h;
    h.fs_type = field(8, kFsField);
    h.label = field(8 + kFsField, kLabelField);
    h.fs_size = get_le64(sector.data() + kSizeField);
    h.windows = (sector[kFlags] & 1) != 0;
    h.boot_manager = field(kManager, kManagerField);
    h.boot_ref = field(kRef, kRefField);
    h.system_drive = field(kDrive, kDriveField);
    return h;
}

bool image_is_bitlocker(const std::string& image, std::uint64_t offset) {
    const std::vector<std::uint8_t> s = read_bytes(image, offset, 512);
    return is_bitlocker_boot_sector(s.data(), s.size());
}

std::vector<std::uint8_t> plain_first_sector(const std::string& image, std::uint64_t offset) {
    if (image_is_bitlocker(image, offset))
        return read_bytes(image, offset + BITLOCKER_PLAIN_AT, 512);
    return read_bytes(image, offset, 512);
}

// The plain sector has to be saved before the new one overwrites it. Bytes 512 to 1023 are free
// for it, since write_volume_content puts its first random block at 4096. The volume must still be
// plain: a second call would save the BitLocker sector over the real header.
void make_bitlocker_volume(const std::string& image, std::uint64_t offset) {
    write_bytes(image, offset + BITLOCKER_PLAIN_AT, read_bytes(image, offset, 512));
    std::vector<std::uint8_t> s(512, 0);
    const char head[] = "\xEB\x58\x90-FVE-FS-";  // jump, then the signature
    std::memcpy(s.data(), head, sizeof head - 1);
    s[510] = 0x55;
    s[511] = 0xAA;
    write_bytes(image, offset, s);
}

void write_volume_content(const std::string& path, std::uint64_t offset, std::uint64_t size,
                          const VolumeHeader& header, std::uint32_t seed) {
    write_bytes(path, offset, volume_header_sector(header));
    constexpr std::uint64_t kStep = 1 << 20, kBlock = 4096;
    // The lowest bit is forced on because xorshift never leaves the state zero.
    std::uint32_t x = (seed * 2654435761u) | 1u;
    auto block = [&] {
        std::vector<std::uint8_t> b(kBlock);
        for (auto& c : b) {  // xorshift: cheap, deterministic, never all zeros
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<std::uint8_t>(x);
        }
        return b;
    };
    // The generator's state runs on from block to block, so the blocks differ. A 3 MiB volume gets
    // them at 4096, 1052672 and 2101248, plus the one at its end, 3141632.
    for (std::uint64_t at = kBlock; at + kBlock <= size; at += kStep)
        write_bytes(path, offset + at, block());
    // Below 8192 bytes the last block would reach into the first 4 KiB, where the header lies.
    if (size >= 2 * kBlock) write_bytes(path, offset + size - kBlock, block());
}

}  // namespace velmora
