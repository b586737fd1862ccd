// The simulated machine's diskpart: command lists run as diskpart runs them,
// offline and online state, read-only attributes and the disk read back.
#include "platform/sim/simulated_system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "os/device_paths.h"
#include "os/os_error.h"
#include "os/process_runner.h"
#include "os/raw_device.h"
#include "os/script_values.h"
#include "os/volume_lock.h"
#include "platform/diskpart.h"  // refused_disk_number
#include "platform/shadow_copy.h"
#include "platform/sim/sim_image.h"
#include "platform/sim/sim_support.h"
#include "platform/sim/sim_tables.h"

#ifdef _WIN32
#include <process.h>  // _getpid
#else
#include <unistd.h>
#endif

namespace velmora {

namespace fs = std::filesystem;
using namespace sim_detail;

// ---- diskpart ------------------------------------------------------------------

// What both diskpart runs share: the injected faults, the refused number and
// an unknown disk; `act` runs under the lock on the selected disk.
DiskpartResult SimulatedSystem::diskpart_on(SimOp op, std::int64_t number,
                                            const std::function<DiskpartResult(SimDisk&)>& act) {
    // Entered before mu_ is taken: a block fault makes the call wait in here, and holding the lock
    // meanwhile would stall every other operation that needs it.
    const auto f = faults_.enter(op, std::to_string(number));
    // An injected fail looks like a diskpart that ran and reported an error, so the caller gets a
    // result; the other kinds go to throw_fault.
    if (is(f, SimFault::Kind::fail)) return DiskpartResult{false, f->message};
    if (f) throw_fault(*f, "Konnte diskpart nicht starten: Datei nicht gefunden");
    if (!is_disk_number(number)) return refused_disk_number(number);
    std::lock_guard lock(mu_);
    SimDisk* d = find_disk(number);
    if (!d) return DiskpartResult{false, "\nDer angegebene Datenträger ist ungültig.\n"};
    return act(*d);
}

DiskpartResult SimulatedSystem::disk_offline(std::int64_t number) {
    // The lambda runs under the lock that diskpart_on holds, so the d.offline used to build the
    // command list is still the state that run_diskpart then acts on.
    return diskpart_on(SimOp::disk_offline, number, [&](SimDisk& d) {
        return run_diskpart(d, disk_offline_commands(number, d.offline));
    });
}

DiskpartResult SimulatedSystem::disk_online(std::int64_t number) {
    return diskpart_on(SimOp::disk_online, number,
                       [&](SimDisk& d) { return run_diskpart(d, disk_online_commands(number)); });
}

// Runs a caller's own command list. Unlike disk_offline and disk_online, it does not go through
// faults_, so it is not logged and injected faults do not reach it.
DiskpartResult SimulatedSystem::diskpart(std::int64_t number,
                                         const std::vector<std::string>& commands) {
    std::lock_guard lock(mu_);
    SimDisk* d = find_disk(number);
    if (!d) return DiskpartResult{false, "\nDer angegebene Datenträger ist ungültig.\n"};
    return run_diskpart(*d, commands);
}

// The commands as diskpart runs them: in order, stopping at the first that
// fails (a script without "noerr").
DiskpartResult SimulatedSystem::run_diskpart(SimDisk& d, const std::vector<std::string>& commands) {
    std::string out;
    const std::string vds = "Fehler des Diensts für virtuelle Datenträger:\n";
    // Nothing is rolled back on failure: effects of the earlier commands stay and are saved, and
    // their output precedes the error. After "attributes disk clear readonly" and a refused
    // "online disk", for example, the attribute remains cleared.
    auto fail = [&](const std::string& why) {
        save();
        return DiskpartResult{false, out + vds + why};
    };
    for (const std::string& c : commands) {
        // The number in the command text is not parsed; the commands act on d, which the caller
        // has already looked up.
        if (c.rfind("select disk ", 0) == 0) {
            out += selected(d.number);
        } else if (c == "offline disk") {
            if (d.number == m_.boot_disk)
                return fail("Für den Systemdatenträger ist der Vorgang nicht zulässig.\n");
            if (d.offline) return fail("Der Datenträger ist bereits offline.\n");
            if (d.removable) return fail("Der Vorgang wird für Wechselmedien nicht unterstützt.\n");
            d.offline = true;
            out += "DiskPart hat den ausgewählten Datenträger offline geschaltet.\n";
        } else if (c == "online disk") {
            // A disk that is already online skips the checks and the rescan and still reports
            // success.
            if (d.offline) {
                // Because commands run in order, the read-only attribute has to be cleared earlier
                // in the list than "online disk", or an offline disk is refused here.
                if (d.read_only) return fail("Der Datenträger ist schreibgeschützt.\n");
                // Windows keeps one disk of an ID online: a copy that carries
                // the ID of a disk that is online stays offline.
                const std::string id = read_disk_id(join_path(folder_, sim_disk_file(d)), d);
                for (const SimDisk& other : m_.disks) {
                    // Only online disks can collide, and an empty ID matches nothing, so several
                    // disks without an ID can be online together.
                    if (&other == &d || other.offline || id.empty()) continue;
                    if (read_disk_id(join_path(folder_, sim_disk_file(other)), other) != id)
                        continue;
                    return fail(
                        "Der Datenträger ist offline, weil seine Signatur mit der eines anderen "
                        "Datenträgers, der online ist, übereinstimmt.\n");
                }
                rescan_disk(d);  // the image may hold other partitions now
                // Set only after the rescan, so an exception from reading the table leaves the
                // disk offline.
                d.offline = false;
            }
            out += "DiskPart hat den ausgewählten Datenträger online geschaltet.\n";
        } else if (c == "attributes disk clear readonly") {
            d.read_only = false;
            out += "Die Datenträgerattribute wurden erfolgreich gelöscht.\n";
        } else {
            return fail("Unbekannter Befehl: " + c + "\n");
        }
    }
    save();
    return DiskpartResult{true, out};
}

std::optional<bool> SimulatedSystem::removable_media(std::int64_t number) {
    std::lock_guard lock(mu_);
    const SimDisk* d = find_disk(number);
    if (!d) return std::nullopt;
    return d->removable;
}

std::optional<DiskState> SimulatedSystem::query_disk_state(std::int64_t number) {
    // An injected fault of whatever kind ends as an empty result here; nothing is thrown for it.
    if (faults_.enter(SimOp::query_disk_state, std::to_string(number))) return std::nullopt;
    std::lock_guard lock(mu_);
    const SimDisk* d = find_disk(number);
    if (!d) return std::nullopt;
    DiskState s;
    s.offline = d->offline;
    s.read_only = d->read_only;
    const std::string id = read_disk_id(join_path(folder_, sim_disk_file(*d)), *d);
    // An ID of "MBR:1234ABCD" is reported as "1234ABCD". The collision test below compares the
    // full text, so the table style has to match as well.
    if (id.size() > 4) s.id = id.substr(4);  // without "MBR:" / "GPT:"
    if (d->offline) {
        // Offline because of another online disk with its ID, or by request.
        s.reason = OfflineReason::policy;
        for (const SimDisk& other : m_.disks)
            if (&other != d && !other.offline && !id.empty() &&
                read_disk_id(join_path(folder_, sim_disk_file(other)), other) == id)
                s.reason = OfflineReason::collision;
    }
    return s;
}

// Rebuilds the partition list from the table in the image. The callers hold mu_ and call save()
// afterwards, since nothing is stored here.
void SimulatedSystem::rescan_disk(SimDisk& disk) {
    const std::string image = join_path(folder_, sim_disk_file(disk));
    const std::vector<SimTableEntry> entries = read_partition_table(image, disk);
    disk.partition_style = read_partition_style(image, disk);
    // Letters held on the other disks, so that a new partition here is not given one of them.
    std::set<std::string> used;
    for (const auto& d : m_.disks)
        if (&d != &disk)
            for (const auto& p : d.partitions)
                if (!p.letter.empty()) used.insert(p.letter);

    const bool gpt = disk.partition_style == "GPT";
    std::vector<SimPartition> parts;
    std::uint64_t end = disk.sector_size;
    // Entries are taken in table order, and each must start at or after the end of the last one
    // kept. With 512-byte sectors the first may start at byte 512 and needs at least 4096 bytes.
    // Offset and size must be whole sectors, and without GPT four partitions are the limit.
    for (const auto& e : entries) {
        // A table that a wipe or a foreign image left behind may be garbage.
        if ((!gpt && parts.size() == 4) || e.offset < end || e.size < 8 * disk.sector_size ||
            e.offset % disk.sector_size || e.size % disk.sector_size ||
            e.offset + e.size > disk.size)
            continue;
        end = e.offset + e.size;
        SimPartition p;
        p.offset = e.offset;
        p.size = e.size;
        p.drive_type = disk.bus_type == "USB" ? "Removable" : "Fixed";
        // A partition with the same offset and size counts as the same one and keeps its letter
        // and simulated traits. If either differs, it is treated as new.
        for (const auto& old : disk.partitions)
            if (old.offset == e.offset && old.size == e.size) {
                p.letter = old.letter;
                p.drive_type = old.drive_type;
                p.mounted = old.mounted;
                p.snapshot_vanishes = old.snapshot_vanishes;
                p.busy_volume = old.busy_volume;
            }
        // EFI and hidden partitions get no new letter. The others take the first free one from D
        // to Z, and stay without a letter if none is left.
        if (p.letter.empty() && !e.efi && !e.hidden) {
            for (char c = 'D'; c <= 'Z'; ++c)
                if (!used.count(std::string(1, c))) {
                    p.letter = std::string(1, c);
                    break;
                }
        }
        // Declared outside the try so that an unreadable sector leaves it empty; the partition is
        // then listed as EFI or RAW instead of ending the rescan.
        std::optional<VolumeHeader> h;
        try {
            p.bitlocker = image_is_bitlocker(image, e.offset);
            h = parse_volume_header(plain_first_sector(image, e.offset));
        } catch (const std::exception&) {
        }
        p.fs_type = h ? h->fs_type : (e.efi ? "EFI" : "RAW");
        p.label = h ? h->label : "";
        // A header claiming more than the partition holds is not believed, and the size becomes 0.
        p.fs_size = h && h->fs_size <= e.size ? h->fs_size : 0;
        p.windows = h && h->windows;
        p.boot_manager = h ? h->boot_manager : "";
        if (!p.letter.empty()) used.insert(p.letter);
        parts.push_back(p);
    }
    // Replaced only after the loop, because the old list is what each entry is matched against.
    disk.partitions = parts;
}

}  // namespace velmora
