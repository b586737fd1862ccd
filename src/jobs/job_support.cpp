// The shared error handlers, clean-up guard and input checks of the jobs.
#include "jobs/job_support.h"

#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "inventory/source_lists.h"
#include "os/os_error.h"

namespace velmora {

std::string job_error_line(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const OsError& e) {
        if (e.access_denied()) return "❌ Zugriff verweigert — als Administrator starten.";
        return std::string("❌ ") + e.what();
    } catch (const std::exception& e) {
        return std::string("❌ Fehler: ") + e.what();
    } catch (...) {
        return "❌ Fehler: unbekannter Fehler";
    }
}

void log_quietly(JobReporter& reporter, const std::string& msg) {
    cleanup_step([&] { reporter.log(msg); });
}

std::uint64_t device_length(Device& device) {
    try {
        return device.size();
    } catch (const OsError&) {
        return 0;
    }
}

namespace {

// How a refused claim names its drive: "Disk 2" / "Laufwerk E:" on Windows,
// the kernel's "sdb" / "sdb2" on Linux.
std::string claim_drive_name(System& sys, const DiskSource& drive) {
    if (drive.kind == DriveKind::disk) return sys.disk_label(drive.number().value_or(-1));
    const std::string key = drive.letter().value_or("?");
    return is_drive_letter(key) ? "Laufwerk " + normalise_drive_letter(key) + ":"
                                : sys.volume_label(key);
}

// The listed volumes with the disks each lies on (query_volume_disks leaves
// out those it cannot answer for); nothing when the volumes cannot be listed.
struct VolumesOnDisks {
    std::vector<VolumeRecord> volumes;
    std::map<std::string, std::set<std::int64_t>> disks;
};

std::optional<VolumesOnDisks> read_volumes_on_disks(System& sys) {
    VolumesOnDisks out;
    try {
        out.volumes = sys.query_volumes();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    out.disks = query_volume_disks(sys, out.volumes);
    return out;
}

// The volumes another job could name while this one has disk `number`: each
// listed volume that lies on it, and each whose disks cannot be told (better
// one refusal too many than two jobs writing the same sectors).
std::vector<DiskSource> volumes_to_claim(const VolumesOnDisks& listed, std::int64_t number) {
    std::vector<DiskSource> out;
    for (const VolumeRecord& v : listed.volumes) {
        const std::string key = volume_key(v);
        if (!is_volume_key(key)) continue;
        const auto on = listed.disks.find(key);
        if (on != listed.disks.end() && !on->second.count(number)) continue;
        DiskSource volume;
        volume.kind = DriveKind::partition;
        volume.extra["letter"] = key;
        volume.identity.volume_path = v.Path.value_or("");
        out.push_back(std::move(volume));
    }
    return out;
}

}  // namespace

bool claim_job_drives(System& sys, const std::vector<const DiskSource*>& drives,
                      std::vector<std::unique_ptr<DriveClaim>>& held, const LogCallback& log) {
    const auto refuse = [&](const DiskSource& drive) {
        held.clear();
        log("❌ " + claim_drive_name(sys, drive) +
            " wird gerade von einem anderen Velmora-Auftrag verwendet.");
        return false;
    };
    std::optional<std::optional<VolumesOnDisks>> listed;
    for (const DiskSource* drive : drives) {
        std::unique_ptr<DriveClaim> claim = sys.claim_drive(*drive);
        if (!claim) return refuse(*drive);
        held.push_back(std::move(claim));
        if (drive->kind != DriveKind::disk) continue;
        // A volume job names its volume, not its disk: a job on the whole
        // disk takes the claims of the disk's volumes too, so the two refuse
        // each other. The volumes are listed once for all the job's disks (on
        // Windows a PowerShell query).
        if (!listed) listed = read_volumes_on_disks(sys);
        const std::optional<std::int64_t> number = drive->number();
        if (!number || !*listed) {
            held.clear();
            log("❌ Die Laufwerke auf " + claim_drive_name(sys, *drive) +
                " lassen sich nicht feststellen — ohne sie kann dieser Auftrag andere "
                "Velmora-Aufträge darauf nicht ausschließen.");
            return false;
        }
        for (const DiskSource& volume : volumes_to_claim(**listed, *number)) {
            std::unique_ptr<DriveClaim> on_disk = sys.claim_drive(volume);
            if (!on_disk) return refuse(volume);
            held.push_back(std::move(on_disk));
        }
    }
    return true;
}

std::optional<std::int64_t> checked_disk_number(const DiskSource& disk) {
    const std::optional<std::int64_t> n = disk.number();
    if (!n || *n < 0) return std::nullopt;
    return n;
}

std::optional<std::string> checked_letter(const DiskSource& volume) {
    std::optional<std::string> l = volume.letter();
    if (!l || !is_volume_key(*l)) return std::nullopt;
    return l;
}

std::uint32_t volume_disk_sector_size(System& sys, const std::string& letter) {
    try {
        const std::optional<std::vector<VolumeExtent>> extents = sys.volume_extents(letter);
        if (!extents || extents->empty()) return 0;
        DevicePtr disk = sys.open_disk(extents->front().disk, UNCACHED_READ);
        const std::uint32_t sector = disk->sector_size();
        disk->close();
        return sector;
    } catch (...) {
        return 0;
    }
}

}  // namespace velmora
