// The check whether a clone copies a BitLocker volume decrypted: the raw
// disk's first sector of the partition against what the copy reads.
#include "jobs/unencrypted_copies.h"

#include <algorithm>

#include "engines/aligned_buffer.h"
#include "filesystems/bitlocker_sector.h"
#include "inventory/source_lists.h"
#include "jobs/job_support.h"

namespace velmora {

namespace {

// Whether the sector at `offset` of `dev` is a BitLocker boot sector;
// nothing when it cannot be read. One whole sector into an aligned buffer,
// as raw and uncached handles require.
std::optional<bool> bitlocker_at(Device& dev, std::uint64_t offset) {
    try {
        const std::size_t sector = std::max<std::uint32_t>(dev.sector_size(), 512);
        if (offset % sector != 0) return std::nullopt;
        AlignedBuffer buf(sector);
        if (dev.read_at(offset, buf.data(), sector) != sector) return std::nullopt;
        return is_bitlocker_boot_sector(reinterpret_cast<const unsigned char*>(buf.data()), sector);
    } catch (...) {
        return std::nullopt;
    }
}

// The volume's own first extent holds its first sector; the extents come
// in the volume's order.
std::optional<VolumeExtent> first_extent(System& sys, const std::string& letter) {
    const std::optional<std::vector<VolumeExtent>> extents = sys.volume_extents(letter);
    if (!extents || extents->empty()) return std::nullopt;
    return extents->front();
}

// One volume as the clone will read it: through its volume device (its
// shadow copy shows the same).
bool volume_read_decrypted(System& sys, const std::string& letter) {
    try {
        DevicePtr volume = sys.open_volume(letter, UNCACHED_READ);
        const bool decrypted = volume_copied_decrypted(sys, letter, *volume);
        volume->close();
        return decrypted;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool volume_copied_decrypted(System& sys, const std::string& letter, Device& view) {
    try {
        const std::optional<VolumeExtent> e = first_extent(sys, letter);
        if (!e) return false;
        DevicePtr disk = sys.open_disk(e->disk, UNCACHED_READ);
        const bool decrypted = copied_decrypted(*disk, e->offset, view, 0);
        disk->close();
        return decrypted;
    } catch (...) {
        return false;
    }
}

bool copied_decrypted(Device& raw, std::uint64_t raw_offset, Device& view,
                      std::uint64_t view_offset) {
    const std::optional<bool> encrypted = bitlocker_at(raw, raw_offset);
    if (!encrypted || !*encrypted) return false;
    const std::optional<bool> seen = bitlocker_at(view, view_offset);
    return seen && !*seen;
}

std::string unencrypted_copy_text(const std::string& letter) {
    return "Die Kopie von " + letter + ": ist unverschlüsselt.";
}

std::string unencrypted_copies_text(const std::vector<std::string>& letters) {
    if (letters.empty()) return "";
    if (letters.size() == 1) return unencrypted_copy_text(letters[0]);
    std::string names;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (i > 0) names += i + 1 == letters.size() ? " und " : ", ";
        names += letters[i] + ":";
    }
    return "Die Kopien von " + names + " sind unverschlüsselt.";
}

void report_unencrypted_copies(const std::vector<std::string>& letters, JobOutcome& outcome,
                               const LogCallback& log) {
    for (const std::string& l : letters) {
        outcome.unencrypted_copies.push_back(l + ":");
        if (log) log("⚠ " + unencrypted_copy_text(l));
    }
}

std::vector<std::string> volumes_read_through_windows(
    const DiskSource& src, bool whole_disk, const std::vector<VolumeRecord>& volumes,
    const std::map<std::string, std::set<std::int64_t>>& volume_disks) {
    std::vector<std::string> out;
    if (!whole_disk) {
        if (const std::optional<std::string> letter = checked_letter(src)) out.push_back(*letter);
        return out;
    }
    const std::optional<std::int64_t> number = checked_disk_number(src);
    if (!number) return out;
    for (const VolumeRecord& v : volumes) {
        const std::string key = volume_key(v);
        const auto on = volume_disks.find(key);
        if (!key.empty() && on != volume_disks.end() && on->second.count(*number) > 0)
            out.push_back(key);
    }
    return out;
}

std::vector<std::string> predict_unencrypted_copies(System& sys,
                                                    const std::vector<std::string>& volumes) {
    std::vector<std::string> out;
    for (const std::string& letter : volumes)
        if (volume_read_decrypted(sys, letter)) out.push_back(letter);
    return out;
}

}  // namespace velmora
