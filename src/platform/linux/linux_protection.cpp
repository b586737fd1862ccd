// Following the system's file systems down to the disks under them, and the
// rules that make a device busy.
#include "platform/linux/linux_protection.h"

#include <algorithm>

namespace velmora {

namespace {

// Deeper than any real stack; ends loops in a damaged or contrived table.
constexpr int kMaxDepth = 16;

bool is_memory_fs(const std::string& fstype) {
    return fstype == "tmpfs" || fstype == "ramfs" || fstype == "rootfs";
}

// The topmost mount at exactly `point`; systemd's automount placeholders
// (autofs) are not the file system itself and do not count.
const MountEntry* mount_at(const std::string& point, const std::vector<MountEntry>& mounts) {
    const MountEntry* top = nullptr;
    for (const auto& m : mounts)
        if (m.mount_point == point && m.fstype != "autofs") top = &m;
    return top;
}

// The folders an overlay is made of: "lowerdir=a:b,upperdir=c,workdir=d".
std::vector<std::string> overlay_layers(const std::string& options) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= options.size()) {
        const auto comma = options.find(',', pos);
        const std::string opt = options.substr(pos, comma - pos);
        for (const std::string key : {"lowerdir=", "upperdir="}) {
            if (!opt.starts_with(key)) continue;
            std::string dirs = opt.substr(key.size());
            std::size_t s = 0;
            while (s <= dirs.size()) {
                const auto colon = dirs.find(':', s);
                std::string d = dirs.substr(s, colon - s);
                while (d.size() > 1 && d.back() == '/') d.pop_back();
                if (!d.empty()) out.push_back(d);
                if (colon == std::string::npos) break;
                s = colon + 1;
            }
        }
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

class DiskWalk {
  public:
    explicit DiskWalk(const BlockState& state) : state_(state) {}

    // Adds the whole disks under device `name`. False when it is not known.
    bool device(const std::string& name, int depth) {
        const SysfsBlock* b = state_.sysfs.find(name);
        if (!b || depth > kMaxDepth) return false;
        if (!seen_.insert(name).second) return true;
        if (b->is_partition()) return device(b->disk, depth + 1);
        bool ok = true;
        if (b->slaves.empty()) disks.insert(name);
        for (const auto& s : b->slaves) ok = device(s, depth + 1) && ok;
        if (!b->backing_file.empty()) ok = backing(*b, depth) && ok;
        return ok;
    }

    // Adds the disks under a mounted file system. False when they cannot be told.
    bool mount(const MountEntry& m, int depth) {
        if (depth > kMaxDepth) return false;
        if (m.fstype == "overlay") {
            const auto layers = overlay_layers(m.super_options);
            bool ok = !layers.empty();
            for (const auto& dir : layers) {
                const MountEntry* holder = mount_holding(dir, state_.mounts);
                ok = holder && holder != &m &&
                     (is_memory_fs(holder->fstype) || mount(*holder, depth + 1)) && ok;
            }
            return ok;
        }
        const std::string name = mount_device(m, state_.sysfs);
        return !name.empty() && device(name, depth + 1);
    }

    std::set<std::string> disks;

  private:
    // A loop device's file lies on a file system; its disk holds the data.
    bool backing(const SysfsBlock& loop, int depth) {
        if (loop.backing_dev) {
            if (const auto* b = state_.sysfs.find(*loop.backing_dev))
                return device(b->name, depth + 1);
        }
        const MountEntry* m = mount_holding(loop.backing_file, state_.mounts);
        if (!m) return false;
        // A file in memory (a live system copied to RAM) has no disk under it.
        if (is_memory_fs(m->fstype)) return true;
        return mount(*m, depth + 1);
    }

    const BlockState& state_;
    std::set<std::string> seen_;
};

// The device and, for a disk, its partitions, in that order.
std::vector<const SysfsBlock*> device_and_partitions(const std::string& name,
                                                     const SysfsFacts& sysfs) {
    std::vector<const SysfsBlock*> out;
    const SysfsBlock* self = sysfs.find(name);
    if (!self) return out;
    out.push_back(self);
    if (self->is_partition()) return out;
    std::vector<const SysfsBlock*> parts;
    for (const auto& [n, b] : sysfs.devices)
        if (b.disk == name) parts.push_back(&b);
    std::sort(parts.begin(), parts.end(), [](const SysfsBlock* a, const SysfsBlock* b) {
        return a->partition_number.value_or(0) < b->partition_number.value_or(0);
    });
    out.insert(out.end(), parts.begin(), parts.end());
    return out;
}

std::string rw_mount_above(const std::string& name, const BlockState& state, int depth,
                           std::set<std::string>& seen) {
    if (depth > kMaxDepth || !seen.insert(name).second) return {};
    for (const auto& m : state.mounts)
        if (!m.read_only && mount_device(m, state.sysfs) == name) return m.mount_point;
    if (const auto* b = state.sysfs.find(name))
        for (const auto& h : b->holders)
            if (auto p = rw_mount_above(h, state, depth + 1, seen); !p.empty()) return p;
    return {};
}

}  // namespace

LinuxProtection linux_protection(const BlockState& state) {
    LinuxProtection out;
    DiskWalk walk(state);
    const MountEntry* root = mount_at("/", state.mounts);
    bool known = root && walk.mount(*root, 0) && !walk.disks.empty();
    // Every other source must be told too, or the answer is closed: a swap
    // or /boot on a disk we cannot name might be the one offered as target.
    for (const char* point : {"/boot", "/boot/efi"})
        if (const MountEntry* m = mount_at(point, state.mounts); m && !is_memory_fs(m->fstype))
            known = walk.mount(*m, 0) && known;
    for (const auto& swap : state.swaps) {
        const std::string dev = swap_device(swap, state);
        known = !dev.empty() && walk.device(dev, 0) && known;
    }
    for (const char* point : kLiveMediumMounts)
        if (const MountEntry* m = mount_at(point, state.mounts); m && !is_memory_fs(m->fstype))
            known = walk.mount(*m, 0) && known;
    out.disks = std::move(walk.disks);
    out.known = known;
    return out;
}

std::string busy_reason(const std::string& name, const BlockState& state) {
    const auto devices = device_and_partitions(name, state.sysfs);
    const std::string head = name + " wird verwendet: ";
    for (const auto* d : devices)
        for (const auto& m : state.mounts)
            if (mount_device(m, state.sysfs) == d->name)
                return head + m.mount_point + " ist eingehängt";
    for (const auto* d : devices)
        for (const auto& s : state.swaps)
            if (swap_device(s, state) == d->name && !s.is_file)
                return head + d->name + " ist Auslagerungsspeicher (Swap)";
    for (const auto* d : devices)
        if (!d->holders.empty()) return head + d->name + " gehört zu " + d->holders.front();
    for (const auto* d : devices)
        if (state.exclusive_elsewhere.count(d->name))
            return head + d->name + " ist von einem anderen Programm exklusiv geöffnet";
    return {};
}

std::string write_mount(const std::string& name, const BlockState& state) {
    std::set<std::string> seen;
    for (const auto* d : device_and_partitions(name, state.sysfs))
        if (auto p = rw_mount_above(d->name, state, 0, seen); !p.empty()) return p;
    return {};
}

}  // namespace velmora
