// The simulated machine's shadow copies: a frozen image of a volume,
// made and deleted as the shadow-copy service would.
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

// ---- shadow copies -----------------------------------------------------------

ShadowCopy SimulatedSystem::create_vss_shadow(const std::string& letter, const LogCallback& log) {
    const auto f = faults_.enter(SimOp::create_vss_shadow, letter);
    const std::string l = normalise_drive_letter(letter);
    auto fail = [&](const std::string& err) {
        if (log) log(vss_warning_line(l, err));
        return ShadowCopy{};
    };
    if (is(f, SimFault::Kind::fail)) return fail(f->message);
    if (f) return fail("");  // no reply at all (PowerShell missing or timed out)
    if (!is_drive_letter(l)) return fail("ungültiger Laufwerksbuchstabe");

    std::lock_guard lock(mu_);
    SimDisk* disk = nullptr;
    const SimPartition* p = find_volume(l, &disk);
    if (!p || disk->offline || !p->mounted) return fail("Volume " + l + ":\\ nicht gefunden");
    try {
        const std::uint64_t n = next_snapshot_++;
        char id[64];
        std::snprintf(id, sizeof id, "{5EED0000-0000-4000-8000-%012llX}",
                      static_cast<unsigned long long>(n));
        const std::string dir = join_path(folder_, "shadow");
        fs::create_directories(to_path(dir));
        const std::string device = join_path(dir, snapshot_file_name());
        try {
            // The whole partition extent, also what lies past its file system.
            create_sparse_file(device, p->size);
            const std::string image = join_path(folder_, sim_disk_file(*disk));
            copy_range(image, p->offset, device, 0, p->size);
            // The shadow copy holds the volume as Windows shows it: decrypted.
            if (image_is_bitlocker(image, p->offset))
                write_bytes(device, 0, plain_first_sector(image, p->offset));
        } catch (...) {
            // A snapshot that failed half-way must not stay behind as a file.
            std::error_code ec;
            fs::remove(to_path(device), ec);
            throw;
        }
        snapshots_.push_back(Snapshot{id, device, l, disk->number, p->size, disk->sector_size,
                                      p->offset, p->snapshot_vanishes});
        return ShadowCopy{std::string(id), device};
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

void SimulatedSystem::delete_vss_shadow(const std::optional<std::string>& id) {
    if (faults_.enter(SimOp::delete_vss_shadow, id.value_or(""))) return;
    if (!id || id->empty()) return;
    std::lock_guard lock(mu_);
    auto it = std::find_if(snapshots_.begin(), snapshots_.end(),
                           [&](const Snapshot& s) { return s.id == *id; });
    if (it == snapshots_.end()) return;
    std::error_code ec;
    fs::remove(to_path(it->device), ec);
    snapshots_.erase(it);
}

}  // namespace velmora
