// The shared error handlers, clean-up guard and input checks of the jobs.
#include "jobs/job_support.h"

#include <stdexcept>
#include <utility>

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

bool claim_job_drives(System& sys, const std::vector<const DiskSource*>& drives,
                      std::vector<std::unique_ptr<DriveClaim>>& held, const LogCallback& log) {
    for (const DiskSource* drive : drives) {
        std::unique_ptr<DriveClaim> claim = sys.claim_drive(*drive);
        if (claim) {
            held.push_back(std::move(claim));
            continue;
        }
        held.clear();
        const std::optional<std::string> letter = drive->letter();
        const std::string name =
            drive->kind == DriveKind::disk
                ? "Disk " + std::to_string(drive->number().value_or(-1))
                : "Laufwerk " + normalise_drive_letter(letter.value_or("?")) + ":";
        log("❌ " + name + " wird gerade von einem anderen Velmora-Auftrag verwendet.");
        return false;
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

}  // namespace velmora
