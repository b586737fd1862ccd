// Tying mounts and swap areas to the block devices under them.
#include "platform/linux/block_state.h"

namespace velmora {

namespace {

// "/dev/sdb1" → the device; "/dev/mapper/NAME" → the dm device of that name.
const SysfsBlock* device_by_path(const std::string& path, const SysfsFacts& sysfs) {
    static constexpr std::string_view kMapper = "/dev/mapper/";
    static constexpr std::string_view kDev = "/dev/";
    if (path.starts_with(kMapper)) return sysfs.find_dm(path.substr(kMapper.size()));
    if (path.starts_with(kDev)) {
        const std::string rest = path.substr(kDev.size());
        // Only names directly under /dev are kernel names; a link such as "/dev/disk/by-id/x"
        // gives nullptr instead of a wrong lookup.
        if (rest.find('/') != std::string::npos) return nullptr;
        return sysfs.find(rest);
    }
    return nullptr;
}

// The character behind the prefix must be a slash or the end, so "/mnt/a" holds "/mnt/a/x" but not
// "/mnt/ab". "/" needs its own case because it already ends in the slash that the last test looks
// for.
bool is_folder_prefix(const std::string& prefix, const std::string& path) {
    if (prefix == "/") return path.starts_with('/');
    if (!path.starts_with(prefix)) return false;
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

}  // namespace

std::string mount_device(const MountEntry& mount, const SysfsFacts& sysfs) {
    // Major 0 is what Linux gives file systems without a block device number of their own, so the
    // lookup is skipped. A number that sysfs does not know also falls through to the source.
    if (mount.dev.major != 0)
        if (const auto* b = sysfs.find(mount.dev)) return b->name;
    if (const auto* b = device_by_path(mount.source, sysfs)) return b->name;
    return {};
}

std::string swap_device(const SwapEntry& swap, const BlockState& state) {
    if (swap.dev)
        if (const auto* b = state.sysfs.find(*swap.dev)) return b->name;
    // A swap area that is no file must be a device itself, so its path is the last clue. A swap
    // file is traced through the mount that holds it.
    if (!swap.is_file) {
        const auto* b = device_by_path(swap.path, state.sysfs);
        return b ? b->name : std::string();
    }
    const auto* m = mount_holding(swap.path, state.mounts);
    return m ? mount_device(*m, state.sysfs) : std::string();
}

const MountEntry* mount_holding(const std::string& path, const std::vector<MountEntry>& mounts) {
    const MountEntry* best = nullptr;
    for (const auto& m : mounts) {
        if (!is_folder_prefix(m.mount_point, path)) continue;
        // With >= the later of two mounts on the same point wins, since it hides the earlier one.
        // The result points into `mounts` and is valid only as long as that vector is unchanged.
        if (!best || m.mount_point.size() >= best->mount_point.size()) best = &m;
    }
    return best;
}

std::vector<std::string> mount_points_of(const std::string& name, const BlockState& state) {
    std::vector<std::string> out;
    for (const auto& m : state.mounts) {
        if (mount_device(m, state.sysfs) != name) continue;
        bool have = false;
        // Two mounts of the device on the same point are listed once, at the place of the first.
        for (const auto& p : out) have = have || p == m.mount_point;
        if (!have) out.push_back(m.mount_point);
    }
    return out;
}

}  // namespace velmora
