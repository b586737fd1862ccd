// What the parts of the simulated machine share: its fault helpers, the
// snapshot image names and the raw-I/O rule every handle obeys. Included by
// the simulated machine's own source files only.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "os/os_error.h"
#include "os/process_runner.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/simulated_system.h"

#ifdef _WIN32
#include <process.h>  // _getpid
#else
#include <unistd.h>
#endif

namespace velmora::sim_detail {

namespace fs = std::filesystem;

// How long one read that touches a slow range waits.
inline constexpr std::chrono::milliseconds SLOW_READ{2};

inline fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

[[noreturn]] inline void throw_fault(const SimFault& f, const std::string& default_message) {
    if (f.kind == SimFault::Kind::timeout) throw ProcessTimeout(f.message);
    throw OsError(f.code, f.message.empty() ? default_message : f.message, f.access_denied);
}

inline bool is(const std::optional<SimFault>& f, SimFault::Kind k) {
    return f && f->kind == k;
}

// The name of a snapshot's image: the process and a counter of the whole
// process, so that no two SimulatedSystems on one folder, in one process or
// several, ever write the same file.
inline std::string snapshot_file_name() {
    static std::atomic<std::uint64_t> counter{0};
#ifdef _WIN32
    const auto pid = static_cast<unsigned long long>(_getpid());
#else
    const auto pid = static_cast<unsigned long long>(getpid());
#endif
    return std::to_string(pid) + "-" + std::to_string(++counter) + ".img";
}

// Diskpart-like answers of the simulated disks.
inline std::string selected(std::int64_t n) {
    return "\nDatenträger " + std::to_string(n) + " ist jetzt der gewählte Datenträger.\n\n";
}

[[noreturn]] inline void denied(const std::string& path, const std::string& why) {
    throw OsError(EACCES, path + ": Zugriff verweigert (" + why + ")", true);
}

// Windows refuses raw I/O that is not made of whole logical sectors with
// ERROR_INVALID_PARAMETER.
inline void check_aligned(const SimHandle& h, std::uint64_t offset, std::size_t size) {
    const std::uint32_t sector = h.io_sector();
    if (offset % sector != 0 || size % sector != 0)
        throw OsError(EINVAL,
                      h.path + ": Falscher Parameter (E/A bei Byte " + std::to_string(offset) +
                          ", " + std::to_string(size) + " Bytes, nicht in ganzen " +
                          std::to_string(sector) + "-Byte-Sektoren)",
                      false);
}

}  // namespace velmora::sim_detail
