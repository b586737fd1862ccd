// The simulated machine's devices that go away while a job reads them: a disk
// unplugged after a number of bytes (vanish_after_bytes) and a shadow copy
// that Windows deletes to reclaim space (snapshot_vanishes). Both fail with
// the error a removed device gives, never with a media error, so a reader
// that took them for bad sectors would "copy" zeros.
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "os/os_error.h"
#include "platform/sim/simulated_system.h"

namespace velmora {

namespace {

[[noreturn]] void removed(const std::string& path, const std::string& what) {
    const std::string context = path + ": " + what;
#ifdef _WIN32
    throw OsError::from_win32(static_cast<unsigned long>(win32_code::device_not_connected),
                              context);
#else
    throw OsError::from_errno(ENODEV, context);
#endif
}

}  // namespace

void SimulatedSystem::check_present(const SimHandle& h) {
    if (h.kind == SimHandle::Kind::snapshot) {
        auto it = std::find_if(snapshots_.begin(), snapshots_.end(),
                               [&](const Snapshot& s) { return s.device == h.path; });
        if (it == snapshots_.end()) removed(h.path, "Schattenkopie existiert nicht mehr");
        if (it->vanishes && it->answered) {
            // Windows deleted it to make room: the device and its data are gone.
            std::error_code ec;
            std::filesystem::remove(
                std::filesystem::path(std::u8string(
                    reinterpret_cast<const char8_t*>(it->device.data()), it->device.size())),
                ec);
            snapshots_.erase(it);
            removed(h.path, "Schattenkopie wurde vom System gelöscht");
        }
        it->answered = true;
    }
    const SimDisk* d = find_disk(h.disk);
    if (!d || d->vanish_after_bytes == 0) return;
    const auto r = read_bytes_.find(h.disk);
    if (r != read_bytes_.end() && r->second >= d->vanish_after_bytes)
        removed(h.path, "Gerät wurde entfernt");
}

void SimulatedSystem::count_read(const SimHandle& h, std::size_t n) {
    read_bytes_[h.disk] += n;
}

}  // namespace velmora
