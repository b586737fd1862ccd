// Reading the block-device folders of sysfs, from any root folder, so tests
// read a fake tree made in a temporary folder.
#include "platform/linux/sysfs_facts.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "inventory/blanks.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// An empty file gives an empty string, while one that cannot be opened gives nothing, so callers
// can tell "no value" from "no file". Only trailing line breaks are removed; blanks stay, and
// read_number() trims them for itself.
std::optional<std::string> read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string s = ss.str();
    // sysfs values end in one line break; a backing file name may hold blanks.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The whole trimmed text has to be one decimal number that fits 64 bits: "512" with a line break
// gives 512, while "-1", "12 kB" or an empty file give nothing.
std::optional<std::uint64_t> read_number(const fs::path& file) {
    const auto text = read_text(file);
    if (!text) return std::nullopt;
    const std::string_view s = trim_view(*text);
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that is not a digit without reporting an error, so
    // the end position is checked too; otherwise "12x" would pass as 12.
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::uint32_t> read_u32(const fs::path& file) {
    const auto v = read_number(file);
    // The range is checked before the cast, which would otherwise turn 4294967296 into 0.
    if (!v || *v > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

std::optional<bool> read_flag(const fs::path& file) {
    const auto v = read_number(file);
    // A number other than 0 or 1 leaves the flag unknown instead of counting as true.
    if (!v || *v > 1) return std::nullopt;
    return *v == 1;
}

std::vector<std::string> entry_names(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms keep a missing folder from throwing: the loop does not start and the
    // list is empty. An error while stepping on ends the loop and keeps the names gathered so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    // The order in which a directory is iterated is unspecified; sorting makes the lists
    // repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

// The members a disk and a partition folder both have.
SysfsBlock read_common(const fs::path& dir, const std::string& name) {
    SysfsBlock b;
    b.name = name;
    if (const auto t = read_text(dir / "dev")) b.dev = parse_dev_number(*t);
    b.size_sectors = read_number(dir / "size");
    b.read_only = read_flag(dir / "ro");
    b.holders = entry_names(dir / "holders");
    return b;
}

}  // namespace

// The pointer leads into the devices map, so it is valid only as long as this object and that
// entry exist.
const SysfsBlock* SysfsFacts::find(const std::string& name) const {
    const auto it = devices.find(name);
    return it == devices.end() ? nullptr : &it->second;
}

const SysfsBlock* SysfsFacts::find(DevNumber dev) const {
    // A linear search in name order. A device whose number could not be read has no dev and so
    // equals no number.
    for (const auto& [name, b] : devices)
        if (b.dev == dev) return &b;
    return nullptr;
}

const SysfsBlock* SysfsFacts::find_dm(const std::string& dm_name) const {
    // Devices without a dm name hold an empty dm_name, so an empty argument would match the first
    // of them.
    if (dm_name.empty()) return nullptr;
    for (const auto& [name, b] : devices)
        if (b.dm_name == dm_name) return &b;
    return nullptr;
}

SysfsFacts read_sysfs_facts(const fs::path& sys_root) {
    SysfsFacts facts;
    try {
        for (const auto& name : entry_names(sys_root / "block")) {
            const fs::path dir = sys_root / "block" / name;
            SysfsBlock disk = read_common(dir, name);
            disk.logical_block_size = read_u32(dir / "queue" / "logical_block_size");
            disk.rotational = read_flag(dir / "queue" / "rotational");
            disk.removable = read_flag(dir / "removable");
            disk.slaves = entry_names(dir / "slaves");
            if (const auto t = read_text(dir / "loop" / "backing_file")) disk.backing_file = *t;
            if (const auto t = read_text(dir / "dm" / "name")) disk.dm_name = *t;
            // Partitions are the sub-folders that have a "partition" file.
            for (const auto& sub : entry_names(dir)) {
                const fs::path pdir = dir / sub;
                const auto number = read_u32(pdir / "partition");
                // Sub-folders such as queue or holders have no "partition" file and are skipped
                // here.
                if (!number) continue;
                SysfsBlock part = read_common(pdir, sub);
                part.disk = name;
                part.partition_number = number;
                part.start_sectors = read_number(pdir / "start");
                // These three values are read from the disk's folder only, so the partition gets
                // copies. The disk must therefore be complete before this loop and may be moved
                // into the map only after it.
                part.logical_block_size = disk.logical_block_size;
                part.rotational = disk.rotational;
                part.removable = disk.removable;
                facts.devices[sub] = std::move(part);
            }
            facts.devices[name] = std::move(disk);
        }
    } catch (...) {
        // A name that cannot be represented, or memory: what was read stays.
    }
    // Partitions are stored before their disk, so after an exception a partition's disk may name a
    // device that is not in the map.
    return facts;
}

}  // namespace velmora
