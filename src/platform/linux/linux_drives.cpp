// Building the drive list from lsblk, sysfs, blkid and the use tables.
#include "platform/linux/linux_drives.h"

#include <algorithm>
#include <cctype>

#include "platform/linux/drive_texts.h"

namespace velmora {

namespace {

// Builds the drives and their partitions from inputs gathered beforehand: lsblk's rows, sysfs, the
// mount and swap tables, blkid's replies and the device filter. devices_to_probe, shown_devices
// and build_linux_machine all choose with drive_shown and partition_shown, so they agree on what a
// run sees. devices_to_probe names the devices whose details lsblk left empty; their replies
// belong in `probes` before the machine is built, and a missing one just leaves fields empty.
// Protection is worked out from the whole state, whatever the filter hides.
bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool all_letters(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 'a' && c <= 'z'; });
}

// sd*, vd*, xvd*, hd*: a prefix and letters; nvme0n1; mmcblk0 (not its boot
// areas mmcblk0boot0 or mmcblk0rpmb).
bool is_disk_name(const std::string& name) {
    // Only letters may follow the prefix, so "sda" passes and the partition "sda1" does not.
    for (const std::string_view p : {"sd", "vd", "xvd", "hd"})
        if (name.starts_with(p) && all_letters(std::string_view(name).substr(p.size())))
            return true;
    if (name.starts_with("nvme")) {
        const std::string_view rest = std::string_view(name).substr(4);
        // The first 'n' behind the prefix divides the two numbers: "nvme0n1" gives "0" and "1". In
        // "nvme0n1p2" the second part is "1p2", not all digits, so a partition is refused.
        const auto n = rest.find('n');
        return n != std::string_view::npos && all_digits(rest.substr(0, n)) &&
               all_digits(rest.substr(n + 1));
    }
    if (name.starts_with("mmcblk")) return all_digits(std::string_view(name).substr(6));
    return false;
}

// "loop9" before "loop10", "sda" before "sdb".
bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // Digit runs are compared as text, so no length can overflow: the shorter run is the
            // smaller number ("9" before "10"), and at equal length text order is number order.
            const auto na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // One name is used up and all before it was equal, so the one with less left comes first:
    // "sda" before "sda1". Equal names give false, as std::sort requires.
    return a.size() - i < b.size() - j;
}

// Returns a reference to one of its arguments, so both must outlive its use; the callers here copy
// the text at once.
const std::string& first_of(const std::string& a, const std::string& b) {
    return a.empty() ? b : a;
}

// The partitions lsblk lists under `disk`.
std::vector<const LsblkDevice*> partitions_of(const std::string& disk,
                                              const std::vector<LsblkDevice>& lsblk) {
    // The pointers lead into `lsblk`, which must not change while they are in use.
    std::vector<const LsblkDevice*> out;
    for (const auto& d : lsblk)
        if (d.type == "part" && d.parent == disk) out.push_back(&d);
    return out;
}

// A partition is listed when its disk is named, or it is named itself.
bool partition_shown(const LsblkDevice& disk, const LsblkDevice& part, const DeviceFilter& f) {
    return f.names(disk.path) || f.names(part.path);
}

// A disk is shown also when only one of its partitions is named, and make_drive then lists just
// the named ones. is_linux_drive is asked first, so a named partition's own row does not turn into
// a drive.
bool drive_shown(const LsblkDevice& disk, const LinuxInputs& in) {
    if (!is_linux_drive(disk, in.filter)) return false;
    if (in.filter.names(disk.path)) return true;
    for (const auto* p : partitions_of(disk.name, in.lsblk))
        if (in.filter.names(p->path)) return true;
    return false;
}

// Numbers and sizes come from sysfs first and from lsblk where sysfs has none; texts come from
// lsblk first and from the probe where they are empty. `disk` is still being filled by make_drive
// at this point, so only its name, already set, may be used here.
LinuxPartition make_partition(const LsblkDevice& l, const LinuxDrive& disk, const LinuxInputs& in,
                              const BlkidProbe& probe) {
    const SysfsBlock* s = in.state.sysfs.find(l.name);
    LinuxPartition p;
    p.name = l.name;
    p.path = l.path;
    p.disk = disk.name;
    p.dev = s && s->dev ? *s->dev : l.dev.value_or(DevNumber{});
    // Only sysfs tells the number. 0 stands for unknown and sorts such partitions first.
    p.number = s ? s->partition_number.value_or(0) : 0;
    // Both sources are taken to count 512-byte units, so a start of 2048 becomes byte 1048576.
    const auto start = s && s->start_sectors ? s->start_sectors : l.start;
    p.offset = start.value_or(0) * 512;
    // The units differ: sysfs gives sectors to be multiplied, lsblk gives bytes already.
    p.size = s && s->size_sectors ? *s->size_sectors * 512 : l.size.value_or(0);
    p.fstype = first_of(l.fstype, probe.fstype);
    p.label = first_of(l.label, probe.label);
    p.uuid = first_of(l.uuid, probe.uuid);
    p.partuuid = first_of(l.partuuid, probe.partuuid);
    p.partlabel = first_of(l.partlabel, probe.partlabel);
    p.parttype = first_of(l.parttype, probe.parttype);
    p.mount_points = mount_points_of(l.name, in.state);
    // lsblk's mount points are only a substitute for when the mount table ties none to this
    // partition.
    if (p.mount_points.empty()) p.mount_points = l.mount_points;
    p.busy = busy_reason(l.name, in.state);
    p.write_mount = write_mount(l.name, in.state);
    return p;
}

// Returns a reference, so the empty probe for a device without a reply has to be static.
const BlkidProbe& probe_of(const std::string& name, const LinuxInputs& in) {
    static const BlkidProbe kNone;
    const auto it = in.probes.find(name);
    return it == in.probes.end() ? kNone : it->second;
}

// Fills the drive in an order that matters: the identity uses the cleaned WWN and serial, the
// media type needs the bus, and the partitions take the drive's name.
LinuxDrive make_drive(const LsblkDevice& l, const LinuxInputs& in,
                      const LinuxProtection& protection) {
    const SysfsBlock* s = in.state.sysfs.find(l.name);
    const BlkidProbe& probe = probe_of(l.name, in);
    LinuxDrive d;
    d.name = l.name;
    d.path = l.path;
    d.dev = s && s->dev ? *s->dev : l.dev.value_or(DevNumber{});
    d.size = s && s->size_sectors ? *s->size_sectors * 512 : l.size.value_or(0);
    d.sector_size =
        s && s->logical_block_size ? *s->logical_block_size : l.logical_sector.value_or(512);
    d.is_loop = l.type == "loop";
    d.backing_file = s ? s->backing_file : std::string();
    d.friendly_name = drive_friendly_name(l.name, l.model, l.vendor, d.backing_file);
    // A loop device is known by its type, so "loop" is passed in place of whatever transport lsblk
    // gives.
    d.bus = drive_bus(l.name, d.is_loop ? "loop" : l.transport);
    d.media = drive_media(d.bus, s && s->rotational ? s->rotational : l.rotational);
    d.serial = squeeze_blanks(l.serial);
    d.wwn = squeeze_blanks(l.wwn);
    const auto ids = in.by_id.find(l.name);
    d.identity = drive_identity(d.wwn, d.serial, l.model,
                                ids == in.by_id.end() ? std::vector<std::string>{} : ids->second,
                                d.backing_file);
    d.table_type = first_of(l.pttype, probe.pttype);
    d.table_id = first_of(l.ptuuid, probe.ptuuid);
    // The test asks whether sysfs has a value, not whether it is true: a known false from sysfs
    // wins over a true from lsblk. The read-only and rotational flags are chosen the same way.
    d.removable = (s && s->removable ? s->removable : l.removable).value_or(false);
    d.read_only = (s && s->read_only ? s->read_only : l.read_only).value_or(false);
    d.is_protected = protection.covers(l.name);
    d.busy = busy_reason(l.name, in.state);
    d.write_mount = write_mount(l.name, in.state);
    for (const auto* p : partitions_of(l.name, in.lsblk))
        if (partition_shown(l, *p, in.filter))
            d.partitions.push_back(make_partition(*p, d, in, probe_of(p->name, in)));
    // The name decides between equal numbers, which happens when several are unknown and therefore
    // 0.
    std::sort(d.partitions.begin(), d.partitions.end(),
              [](const LinuxPartition& a, const LinuxPartition& b) {
                  if (a.number != b.number) return a.number < b.number;
                  return natural_less(a.name, b.name);
              });
    return d;
}

}  // namespace

bool is_linux_drive(const LsblkDevice& device, const DeviceFilter& filter) {
    // Only named loop devices: the machine's own (snaps, a live system's
    // image) are no drives to clone or wipe.
    if (device.type == "loop") return filter.restricts && filter.names(device.path);
    // The type alone is not enough, as an eMMC boot area is kept out by its name.
    return device.type == "disk" && is_disk_name(device.name);
}

std::vector<std::string> devices_to_probe(const LinuxInputs& in) {
    std::vector<std::string> out;
    for (const auto& d : in.lsblk) {
        if (!drive_shown(d, in)) continue;
        // A disk is probed when lsblk knows no table type. A partition is probed only when both
        // its file system and its GUID are missing; either one is taken as a sign that lsblk had
        // its data.
        if (d.pttype.empty()) out.push_back(d.name);
        for (const auto* p : partitions_of(d.name, in.lsblk))
            if (partition_shown(d, *p, in.filter) && p->fstype.empty() && p->partuuid.empty())
                out.push_back(p->name);
    }
    return out;
}

// Each shown drive is followed by its shown partitions, in lsblk's order and not in the sorted
// order of the finished machine.
std::vector<std::string> shown_devices(const LinuxInputs& in) {
    std::vector<std::string> out;
    for (const auto& d : in.lsblk) {
        if (!drive_shown(d, in)) continue;
        out.push_back(d.name);
        for (const auto* p : partitions_of(d.name, in.lsblk))
            if (partition_shown(d, *p, in.filter)) out.push_back(p->name);
    }
    return out;
}

LinuxMachine build_linux_machine(const LinuxInputs& in) {
    LinuxMachine m;
    // Has to come before the drives, since make_drive asks it whether each one is covered.
    m.protection = linux_protection(in.state);
    for (const auto& d : in.lsblk)
        if (drive_shown(d, in)) m.drives.push_back(make_drive(d, in, m.protection));
    std::sort(m.drives.begin(), m.drives.end(), [](const LinuxDrive& a, const LinuxDrive& b) {
        return natural_less(a.name, b.name);
    });
    return m;
}

}  // namespace velmora
