// The simulated machine's Windows start: the names its boot configuration and
// registry keep, and the tools that rewrite them (bcdboot, the hive edit, a
// drive letter lent for the time of the rebuild).
#include "platform/sim/sim_start.h"

#include <cstdio>
#include <optional>

#include "os/block_device.h"
#include "os/script_values.h"
#include "partition/mounted_device_id.h"
#include "partition/start_layout.h"
#include "platform/sim/sim_image.h"
#include "platform/sim/simulated_system.h"
#include "platform/start_tools.h"

namespace velmora {

namespace {

// Gives the partition table as read from the image. Whatever the open or the parsing throws
// becomes nullopt, so callers treat an unreadable image like a disk without a usable layout.
std::optional<StartLayout> layout_of(const std::string& image, const SimDisk& disk) {
    try {
        // The disk's own sector size has to be passed: the GPT header lies in sector 1, which is
        // byte 512 on one disk and byte 4096 on another.
        DevicePtr dev = BlockDevice::open(image, DeviceOptions{}, disk.sector_size);
        return read_start_layout(*dev);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Reads 512 bytes whatever the disk's sector size is. A failed read and an error while parsing
// both come back as nullopt.
std::optional<VolumeHeader> header_at(const std::string& image, std::uint64_t offset) {
    try {
        return parse_volume_header(read_bytes(image, offset, 512));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes the whole header sector, so callers first read the header, change one or two fields and
// hand all of it back. Unlike header_at, a failed write is not caught here.
void put_header(const std::string& image, std::uint64_t offset, const VolumeHeader& h) {
    write_bytes(image, offset, volume_header_sector(h));
}

// Forms the text that is stored as boot_ref and later compared character by character; a changed
// format would make names already stored in images stop matching. Signature 0x1A2B3C4D and offset
// 1048576 give "MBR:1A2B3C4D:1048576". The longest MBR name has 33 characters, which fits the
// buffer.
std::string name_in(const StartLayout& l, const StartPartition& p) {
    char buf[48];
    if (l.style == PartitionStyle::gpt)
        return "GPT:" + l.disk_guid.to_string() + ":" + p.unique.to_string();
    if (l.style != PartitionStyle::mbr) return "";
    std::snprintf(buf, sizeof buf, "MBR:%08X:%llu", l.mbr_signature,
                  static_cast<unsigned long long>(p.offset));
    return buf;
}

// The first partition whose header says it holds Windows.
const StartPartition* windows_partition(const std::string& image, const StartLayout& l) {
    // The result points into `l`, so the layout must outlive it. Partitions without a readable
    // header are passed over.
    for (const StartPartition& p : l.partitions)
        if (const auto h = header_at(image, p.offset); h && h->windows) return &p;
    return nullptr;
}

}  // namespace

std::string sim_partition_name(const std::string& image, const SimDisk& disk,
                               std::uint64_t offset) {
    const std::optional<StartLayout> l = layout_of(image, disk);
    if (!l) return "";
    const StartPartition* p = l->at(offset);
    return p ? name_in(*l, *p) : "";
}

void sim_point_start_at_own_partitions(const std::string& image, const SimDisk& disk) {
    const std::optional<StartLayout> l = layout_of(image, disk);
    if (!l) return;
    const StartPartition* win = windows_partition(image, *l);
    const StartPartition* boot = l->start_partition();
    if (!win || !boot) return;
    // A start partition without a boot manager ends the work before anything is written, so the
    // Windows header stays unchanged too.
    std::optional<VolumeHeader> bh = header_at(image, boot->offset);
    if (!bh || bh->boot_manager.empty()) return;
    bh->boot_ref = name_in(*l, *win);
    put_header(image, boot->offset, *bh);
    // Read only after the boot header was written: on an MBR disk both roles can fall on the same
    // partition, and a header read earlier would put the old boot_ref back.
    std::optional<VolumeHeader> wh = header_at(image, win->offset);
    wh->system_drive = hex_bytes(mounted_device_value(*l, *win));
    put_header(image, win->offset, *wh);
}

bool sim_starts_alone(const std::string& image, const SimDisk& disk) {
    const std::optional<StartLayout> l = layout_of(image, disk);
    if (!l) return false;
    const StartPartition* win = windows_partition(image, *l);
    const StartPartition* boot = l->start_partition();
    if (!win || !boot) return false;
    const std::optional<VolumeHeader> bh = header_at(image, boot->offset);
    const std::optional<VolumeHeader> wh = header_at(image, win->offset);
    // The boot manager must suit the table: a GPT disk whose start partition holds "bios" does not
    // count as starting.
    const char* manager = l->style == PartitionStyle::gpt ? "uefi" : "bios";
    // Both stored names are compared with names worked out from the present table. If a copy's
    // signature changed from 1A2B3C4D to 5E6F7081, its stored "MBR:1A2B3C4D:1048576" no longer
    // equals "MBR:5E6F7081:1048576" and the answer is false until the names are rewritten.
    return bh && wh && bh->boot_manager == manager && bh->boot_ref == name_in(*l, *win) &&
           wh->system_drive == hex_bytes(mounted_device_value(*l, *win));
}

// ---- the System calls ---------------------------------------------------------

bool SimulatedSystem::can_rebuild_windows_start() {
    std::lock_guard lock(mu_);
    return !m_.bcdboot_missing;
}

std::optional<StartFiles> SimulatedSystem::volume_start_files(const std::string& letter) {
    // The fault hook is entered before mu_ is taken, as in the other calls below that have one.
    if (faults_.enter(SimOp::volume_start_files, letter)) return std::nullopt;
    std::lock_guard lock(mu_);
    SimDisk* d = nullptr;
    const SimPartition* p = find_volume(letter, &d);
    if (!p || d->offline) return std::nullopt;
    const std::optional<VolumeHeader> h =
        header_at(join_path(folder_, sim_disk_file(*d)), p->offset);
    // A volume that is found but has no readable header gives an empty answer; nullopt means that
    // the volume could not be asked at all.
    if (!h) return StartFiles{};
    StartFiles f;
    f.windows = h->windows;
    f.uefi_manager = h->boot_manager == "uefi";
    f.bios_manager = h->boot_manager == "bios";
    return f;
}

std::optional<std::string> SimulatedSystem::assign_temporary_letter(std::int64_t number,
                                                                    std::uint64_t offset) {
    if (faults_.enter(SimOp::assign_letter, std::to_string(number) + ":" + std::to_string(offset)))
        return std::nullopt;
    std::lock_guard lock(mu_);
    SimDisk* d = find_disk(number);
    if (!d || d->offline) return std::nullopt;
    // Letters on every disk count as taken, also those of offline disks and unmounted partitions.
    std::set<std::string> used;
    for (const SimDisk& other : m_.disks)
        for (const SimPartition& p : other.partitions)
            if (!p.letter.empty()) used.insert(p.letter);
    for (SimPartition& p : d->partitions) {
        if (p.offset != offset) continue;
        // A partition that already has a letter keeps it, and the letter is not entered in
        // temporary_letters_ because it was not lent here.
        if (!p.letter.empty()) return p.letter;
        // Takes the first free letter from D on: with C, D and F in use it is E. With none free
        // the loop runs out and the call ends in nullopt.
        for (char c = 'D'; c <= 'Z'; ++c)
            if (!used.count(std::string(1, c))) {
                p.letter = std::string(1, c);
                temporary_letters_.insert(p.letter);
                save();
                return p.letter;
            }
    }
    return std::nullopt;
}

bool SimulatedSystem::remove_temporary_letter(std::int64_t number, std::uint64_t offset,
                                              const std::string& letter) {
    if (faults_.enter(SimOp::remove_letter, letter)) return false;
    std::lock_guard lock(mu_);
    SimDisk* d = find_disk(number);
    if (!d) return false;
    for (SimPartition& p : d->partitions)
        if (p.offset == offset && p.letter == letter) {
            p.letter.clear();
            temporary_letters_.erase(letter);
            save();
            return true;
        }
    return false;
}

ToolResult SimulatedSystem::rebuild_boot_files(const std::string& windows_letter,
                                               const std::string& boot_letter,
                                               StartFirmware firmware) {
    // Built ahead of the fault hook, so that a fault can be matched against the full command line,
    // its arguments joined by single spaces.
    const std::vector<std::string> args = bcdboot_args(windows_letter, boot_letter, firmware);
    std::string call;
    for (const std::string& a : args) call += (call.empty() ? "" : " ") + a;
    if (const auto fault = faults_.enter(SimOp::bcdboot, call))
        return ToolResult{false, fault->message};
    std::lock_guard lock(mu_);
    if (args.empty()) return ToolResult{false, "Ungültiger Laufwerksbuchstabe."};
    if (m_.bcdboot_missing) return ToolResult{false, "bcdboot nicht gefunden."};
    if (m_.bcdboot_fails)
        return ToolResult{false, "BFSVC Error: Failure when attempting to copy boot files."};
    SimDisk *wd = nullptr, *bd = nullptr;
    const SimPartition* w = find_volume(windows_letter, &wd);
    const SimPartition* b = find_volume(boot_letter, &bd);
    // Both letters must be on one disk, since the image path and the table used below are taken
    // from the Windows disk alone.
    if (!w || !b || wd != bd) return ToolResult{false, "BFSVC Error: Laufwerk nicht gefunden."};
    const std::string image = join_path(folder_, sim_disk_file(*wd));
    std::optional<VolumeHeader> wh = header_at(image, w->offset);
    std::optional<VolumeHeader> bh = header_at(image, b->offset);
    if (!wh || !wh->windows || !bh)
        return ToolResult{false, "BFSVC Error: Windows-Ordner nicht gefunden."};
    bh->boot_manager = firmware == StartFirmware::uefi ? "uefi" : "bios";
    // The name comes from the table as it is now, which is what sim_starts_alone compares it with.
    // The registry value is left to set_system_drive_value; a copy with new IDs needs both.
    bh->boot_ref = sim_partition_name(image, *wd, w->offset);
    put_header(image, b->offset, *bh);
    return ToolResult{true, "Boot files successfully created."};
}

// Runs in three steps: load the hive, edit the value, unload the hive. Between them mu_ is
// released, so loaded_hives() can show the hive while the edit is under way.
ToolResult SimulatedSystem::set_system_drive_value(const std::string& windows_letter,
                                                   const std::vector<std::uint8_t>& value) {
    const std::string hive =
        normalise_drive_letter(windows_letter) + ":\\Windows\\System32\\config\\SYSTEM";
    // A failed load returns at once, as there is no hive to unload yet.
    if (const auto fault = faults_.enter(SimOp::load_hive, hive))
        return ToolResult{false, "reg load: " + fault->message};
    {
        std::lock_guard lock(mu_);
        loaded_hives_.insert(hive);
    }
    ToolResult out{true, "Der Vorgang wurde erfolgreich beendet."};
    // A fault here is kept and turned into a result further down instead of returning, so that the
    // unload step still runs after a refused edit.
    const auto fault = faults_.enter(SimOp::set_mounted_device, hex_bytes(value));
    {
        std::lock_guard lock(mu_);
        SimDisk* d = nullptr;
        const SimPartition* w = find_volume(windows_letter, &d);
        if (fault || m_.registry_fails || !w) {
            out = ToolResult{false, "reg add: Zugriff verweigert"};
        } else {
            const std::string image = join_path(folder_, sim_disk_file(*d));
            std::optional<VolumeHeader> h = header_at(image, w->offset);
            if (h && h->windows) {
                h->system_drive = hex_bytes(value);
                put_header(image, w->offset, *h);
            } else {
                out = ToolResult{false, "reg load: Die Struktur wurde nicht gefunden."};
            }
        }
    }
    // The hook's result is not used: the hive leaves loaded_hives_ either way, and the caller gets
    // the outcome of the edit.
    faults_.enter(SimOp::unload_hive, COPY_HIVE_KEY);
    std::lock_guard lock(mu_);
    loaded_hives_.erase(hive);
    return out;
}

std::set<std::string> SimulatedSystem::loaded_hives() const {
    std::lock_guard lock(mu_);
    return loaded_hives_;
}

std::set<std::string> SimulatedSystem::temporary_letters() const {
    std::lock_guard lock(mu_);
    return temporary_letters_;
}

// The image is read with mu_ held, so the calls above that rewrite headers under the same lock
// cannot change it midway. An unknown disk number gives false.
bool SimulatedSystem::starts_alone(std::int64_t number) const {
    std::lock_guard lock(mu_);
    for (const SimDisk& d : m_.disks)
        if (d.number == number) return sim_starts_alone(join_path(folder_, sim_disk_file(d)), d);
    return false;
}

}  // namespace velmora
