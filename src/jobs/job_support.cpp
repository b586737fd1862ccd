// The shared error handlers, clean-up guard and input checks of the jobs.
#include "jobs/job_support.h"

#include <stdexcept>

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

bool is_problem_line(const std::string& msg) {
    return msg.rfind("⚠ ", 0) == 0 || msg.rfind("❌ ", 0) == 0;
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
