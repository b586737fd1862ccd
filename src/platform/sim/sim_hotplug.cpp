// The simulated machine's system protection and hot-plug: disks plugged,
// unplugged and renumbered while the program runs, each raising the
// device-change event.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "inventory/source_lists.h"
#include "os/script_values.h"
#include "platform/sim/sim_image.h"
#include "platform/sim/simulated_system.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {
// Going through char8_t makes fs::path read the bytes as UTF-8; a plain std::string would be taken
// in the platform's narrow encoding, which on Windows can garble umlauts.
fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}
}  // namespace

// The caller must hold mu_, since serials_ and m_ are both read here. An entry in serials_ wins
// over the manifest; a disk with neither is named after its number, so disk 2 answers "SIM2". An
// unknown number gets such a name too, not an error.
std::string SimulatedSystem::serial_locked(std::int64_t number) const {
    const auto it = serials_.find(number);
    if (it != serials_.end()) return it->second;
    // A serial written in the manifest is the disk's own.
    for (const SimDisk& d : m_.disks)
        if (d.number == number && !d.serial.empty()) return d.serial;
    return "SIM" + std::to_string(number);
}

// An injected fault, an unknown letter and an offline disk all end in nullopt, so the caller
// cannot tell them apart. A simulated volume lies on one disk, hence the single-element set.
std::optional<std::set<std::int64_t>> SimulatedSystem::volume_disks(const std::string& letter) {
    if (faults_.enter(SimOp::volume_disks, letter)) return std::nullopt;
    std::lock_guard lock(mu_);
    SimDisk* d = nullptr;
    if (!find_volume(letter, &d) || d->offline) return std::nullopt;
    return std::set<std::int64_t>{d->number};
}

std::optional<std::vector<VolumeExtent>> SimulatedSystem::volume_extents(
    const std::string& letter) {
    // Shares its fault point with volume_disks: a fault set for that operation and letter reaches
    // both queries.
    if (faults_.enter(SimOp::volume_disks, letter)) return std::nullopt;
    std::lock_guard lock(mu_);
    SimDisk* d = nullptr;
    const SimPartition* p = find_volume(letter, &d);
    if (!p || d->offline) return std::nullopt;
    return std::vector<VolumeExtent>{{d->number, p->offset, p->size}};
}

std::string SimulatedSystem::disk_serial(std::int64_t number) const {
    std::lock_guard lock(mu_);
    return serial_locked(number);
}

// Built on the serial rather than the number, so the path survives renumber_disk. Disk 2 without a
// serial and offset 1048576 give \\?\Volume{SIM2-1048576}\. Whether a partition starts at that
// offset is not checked.
std::string SimulatedSystem::volume_guid_path(std::int64_t disk_number,
                                              std::uint64_t offset) const {
    std::lock_guard lock(mu_);
    return "\\\\?\\Volume{" + serial_locked(disk_number) + "-" + std::to_string(offset) + "}\\";
}

ProtectedDisks SimulatedSystem::protected_disks() {
    {
        std::lock_guard lock(mu_);
        if (protection_unknown_) return {};
    }
    // The boot disk, with its injected faults …
    ProtectedDisks p = System::protected_disks();
    // … and, as Windows' own disk extents tell, the disk that holds the
    // system volume, whatever the boot-disk answer says.
    if (const std::optional<std::string> sys = system_volume_letter()) {
        // Locked again only now, because system_volume_letter takes mu_ itself. Offline disks are
        // searched as well.
        std::lock_guard lock(mu_);
        for (const SimDisk& d : m_.disks)
            for (const SimPartition& part : d.partitions)
                if (same_letter(part.letter, *sys)) {
                    p.numbers.insert(d.number);
                    p.known = true;  // the disk of the running system is named
                }
    }
    return p;
}

std::optional<std::string> SimulatedSystem::system_volume_letter() {
    {
        std::lock_guard lock(mu_);
        if (protection_unknown_) return std::nullopt;
    }
    return System::system_volume_letter();
}

void SimulatedSystem::set_protection_unknown(bool unknown) {
    std::lock_guard lock(mu_);
    protection_unknown_ = unknown;
}

void SimulatedSystem::plug_disk(SimDisk disk, const std::string& serial) {
    {
        std::lock_guard lock(mu_);
        // Has to come before create_sparse_file, which truncates: a number already in use would
        // empty a present disk's image.
        if (disk.number < 0 || find_disk(disk.number))
            throw std::invalid_argument("Datenträgernummer belegt: " + std::to_string(disk.number));
        // The new image holds nothing but zeros and no partition table is written, so described
        // partitions would not exist in it.
        if (!disk.partitions.empty())
            throw std::invalid_argument("eingesteckte Platten kommen ohne Partitionen");
        // The change is tried on a copy. If validation or creating the file throws, m_ and
        // serials_ are still as they were.
        SimMachine next = m_;
        next.disks.push_back(disk);
        validate_machine(next);
        create_sparse_file(join_path(folder_, sim_disk_file(disk.number)), disk.size);
        m_ = std::move(next);
        serials_[disk.number] = serial.empty() ? "SIMPLUG" + std::to_string(disk.number) : serial;
        save();
    }
    // Raised after the block has released mu_, so a handler may query the disks again.
    notify_device_change();
}

void SimulatedSystem::unplug_disk(std::int64_t number) {
    {
        std::lock_guard lock(mu_);
        const auto it = std::find_if(m_.disks.begin(), m_.disks.end(),
                                     [&](const SimDisk& d) { return d.number == number; });
        if (it == m_.disks.end())
            throw std::invalid_argument("keine Platte " + std::to_string(number));
        // Only the description goes; the image file stays in the folder.
        m_.disks.erase(it);
        serials_.erase(number);
        save();
    }
    notify_device_change();
}

// The serial is fetched before the number changes and then pinned in serials_. Otherwise disk 2
// without a serial of its own would turn from "SIM2" into "SIM5" when renumbered to 5. Giving the
// same number twice is refused, because the disk itself occupies it.
void SimulatedSystem::renumber_disk(std::int64_t from, std::int64_t to) {
    {
        std::lock_guard lock(mu_);
        SimDisk* d = find_disk(from);
        if (!d) throw std::invalid_argument("keine Platte " + std::to_string(from));
        if (to < 0 || find_disk(to))
            throw std::invalid_argument("Datenträgernummer belegt: " + std::to_string(to));
        // The drive keeps what tells it apart; only its number changes.
        const std::string serial = serial_locked(from);
        const std::string old_file = join_path(folder_, sim_disk_file(from));
        const std::string new_file = join_path(folder_, sim_disk_file(to));
        std::error_code ec;
        // Renamed before anything in memory changes, so a failure here leaves the machine's
        // description untouched.
        fs::rename(to_path(old_file), to_path(new_file), ec);
        if (ec) throw std::invalid_argument("Abbild nicht umbenennbar: " + ec.message());
        d->number = to;
        serials_.erase(from);
        serials_[to] = serial;
        // The boot disk is remembered by number and has to follow the drive.
        if (m_.boot_disk == from) m_.boot_disk = to;
        save();
    }
    notify_device_change();
}

}  // namespace velmora
