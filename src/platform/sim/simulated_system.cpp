// The simulated machine: its construction, inventory answers, device paths,
// keep-awake and drive claims. Disks are image files in its folder.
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

// Members are initialised in the order of their declaration, so folder_ must stay declared before
// m_: load_machine reads folder_, and the parameter has already been moved from. The loop converts
// only partitions whose image does not yet look like BitLocker, so opening the same folder again
// leaves converted volumes as they are.
SimulatedSystem::SimulatedSystem(std::string folder)
    : folder_(std::move(folder)), m_(load_machine(folder_)) {
    // `bitlocker` written into the manifest of a machine built before: its
    // image becomes what the flag says.
    for (const SimDisk& d : m_.disks)
        for (const SimPartition& p : d.partitions)
            if (p.bitlocker && !image_is_bitlocker(join_path(folder_, sim_disk_file(d)), p.offset))
                make_bitlocker_volume(join_path(folder_, sim_disk_file(d)), p.offset);
}

// Takes no lock itself, so the caller must hold mu_. The pointer leads into m_.disks and is valid
// only until that vector changes.
SimDisk* SimulatedSystem::find_disk(std::int64_t number) {
    for (auto& d : m_.disks)
        if (d.number == number) return &d;
    return nullptr;
}

// Finds a volume by letter whether or not its disk is online or it is mounted; callers check that
// themselves. The letter is validated before the search because partitions without a letter store
// an empty string, which a plain comparison could match. `disk` is written only on a hit, and the
// caller must hold mu_.
SimPartition* SimulatedSystem::find_volume(const std::string& letter, SimDisk** disk) {
    const std::string l = normalise_drive_letter(letter);
    if (!is_drive_letter(l)) return nullptr;
    for (auto& d : m_.disks)
        for (auto& p : d.partitions)
            if (p.letter == l) {
                if (disk) *disk = &d;
                return &p;
            }
    return nullptr;
}

// Writes the whole description to the folder. It takes no lock, so callers invoke it with mu_
// held, right after changing m_.
void SimulatedSystem::save() {
    save_machine(folder_, m_);
}

// ---- inventory ---------------------------------------------------------------

int SimulatedSystem::get_boot_disk_number() {
    const auto f = faults_.enter(SimOp::get_boot_disk_number, "");
    // A value fault replaces the answer with its own number; any other fault gives -1, for an
    // unknown boot disk.
    if (is(f, SimFault::Kind::value)) return static_cast<int>(f->value);
    if (f) return -1;
    std::lock_guard lock(mu_);
    return static_cast<int>(m_.boot_disk);
}

nlohmann::json SimulatedSystem::query_disks() {
    // A failed query has no "disks" key at all, whereas a machine without disks answers with an
    // empty array under that key.
    if (faults_.enter(SimOp::query_disks, "")) return nlohmann::json::object();
    std::lock_guard lock(mu_);
    nlohmann::json disks = nlohmann::json::array();
    for (const auto& d : m_.disks) {
        disks.push_back(
            {{"Number", d.number},
             // A disk without a name reports none (null), as Get-Disk does.
             {"FriendlyName",
              d.friendly_name.empty() ? nlohmann::json(nullptr) : nlohmann::json(d.friendly_name)},
             {"Size", d.size},
             {"BusType", d.bus_type},
             {"PartitionStyle", d.partition_style},
             {"OperationalStatus", d.offline ? "Offline" : "Online"},
             {"IsBoot", d.number == m_.boot_disk},
             {"IsSystem", d.number == m_.boot_disk},
             {"SerialNumber", serial_locked(d.number)},
             {"UniqueId", "SIMULATED\\" + serial_locked(d.number)}});
    }
    return {{"disks", disks}};
}

std::vector<VolumeRecord> SimulatedSystem::query_volumes() {
    if (faults_.enter(SimOp::query_volumes, "")) return {};
    std::lock_guard lock(mu_);
    std::vector<VolumeRecord> out;
    for (const auto& d : m_.disks) {
        if (d.offline) continue;  // Windows takes an offline disk's volumes away
        for (const auto& p : d.partitions) {
            // The same conditions as in live_volume_letters: disk online, file system mounted,
            // letter present. Change them together, or the two queries will disagree about which
            // volumes exist.
            if (p.letter.empty() || !p.mounted) continue;
            VolumeRecord v;
            v.DriveLetter = p.letter;
            v.FileSystemType = p.fs_type;
            v.DriveType = p.drive_type;
            // Get-Volume's Size is what the file system covers.
            v.Size = p.fs_size ? p.fs_size : p.size;
            // Free space is not measured but set to a third of the size: a 90 MiB volume reports
            // 30 MiB. Size was assigned just above, so the dereference is valid.
            v.SizeRemaining = *v.Size / 3;
            v.FileSystemLabel = p.label;
            // Built from the disk's serial number and the partition's offset, so it does not
            // depend on the drive letter. With the serial SIM1 and offset 1048576 the name in
            // braces is SIM1-1048576.
            v.Path =
                "\\\\?\\Volume{" + serial_locked(d.number) + "-" + std::to_string(p.offset) + "}\\";
            out.push_back(v);
        }
    }
    // The loops deliver volumes in disk order; callers get them by letter. Every record here has
    // its DriveLetter set.
    std::sort(out.begin(), out.end(), [](const VolumeRecord& a, const VolumeRecord& b) {
        return *a.DriveLetter < *b.DriveLetter;
    });
    return out;
}

std::map<int, std::string> SimulatedSystem::query_disk_media_types() {
    if (faults_.enter(SimOp::query_disk_media_types, "")) return {};
    std::lock_guard lock(mu_);
    std::map<int, std::string> out;
    for (const auto& d : m_.disks)
        out[static_cast<int>(d.number)] = d.media_type.empty() ? "Unspecified" : d.media_type;
    return out;
}

std::set<std::string> SimulatedSystem::live_volume_letters() {
    if (faults_.enter(SimOp::live_volume_letters, "")) return {};
    std::lock_guard lock(mu_);
    std::set<std::string> out;
    for (const auto& d : m_.disks)
        for (const auto& p : d.partitions)
            if (!d.offline && p.mounted && !p.letter.empty()) out.insert(p.letter);
    return out;
}

std::vector<PartitionRecord> SimulatedSystem::query_disk_partitions(std::int64_t disk_number) {
    if (faults_.enter(SimOp::query_disk_partitions, std::to_string(disk_number))) return {};
    std::lock_guard lock(mu_);
    // A reply set by set_partition_reply wins over the description, but a fault, checked above,
    // wins over both.
    auto reply = partition_replies_.find(disk_number);
    if (reply != partition_replies_.end()) return reply->second;
    std::vector<PartitionRecord> out;
    // Partitions of offline disks and unmounted volumes are listed too, unlike in query_volumes,
    // and with the partition's full size rather than the file system's. An unknown disk gives an
    // empty list, just as a fault does.
    if (SimDisk* d = find_disk(disk_number))
        for (const auto& p : d->partitions)
            if (!p.letter.empty()) out.push_back(PartitionRecord{p.letter, p.offset, p.size});
    return out;
}

std::string SimulatedSystem::disk_device_path(std::int64_t number) {
    std::lock_guard lock(mu_);
    const SimDisk* d = find_disk(number);
    // An unknown number still yields a path, derived from the number alone, instead of an error.
    return join_path(folder_, d ? sim_disk_file(*d) : sim_disk_file(number));
}

std::string SimulatedSystem::image_path(std::int64_t number) const {
    // The cast is needed only because the overridden method is not const; it changes no member
    // apart from locking mu_. For that reason this must not be called with mu_ held.
    return const_cast<SimulatedSystem*>(this)->disk_device_path(number);
}

// A volume is no file of its own: its path is Windows' name for it.
std::string SimulatedSystem::volume_device_path(const std::string& letter) {
    return windows_volume_path(normalise_drive_letter(letter));
}

std::string SimulatedSystem::system_drive() {
    std::lock_guard lock(mu_);
    return m_.system_drive.value_or("C:");
}

namespace {

// Counts its own end and holds the computer's real request meanwhile.
template <class Count>
class CountedKeepAwake final : public KeepAwake {
  public:
    // A template because AwakeCount is a private type of SimulatedSystem that cannot be named
    // here; keep_awake supplies it. Each token shares ownership of the counters, so its destructor
    // can still count after the machine is gone.
    CountedKeepAwake(std::shared_ptr<Count> count, std::unique_ptr<KeepAwake> real)
        : count_(std::move(count)), real_(std::move(real)) {
        ++count_->taken;
    }
    // The body runs before the members are destroyed, so the release is counted just before the
    // real request is let go.
    ~CountedKeepAwake() override { ++count_->released; }
    // Reports true whatever became of the computer's real request.
    bool active() const override { return true; }

  private:
    std::shared_ptr<Count> count_;
    std::unique_ptr<KeepAwake> real_;
};

}  // namespace

std::unique_ptr<KeepAwake> SimulatedSystem::keep_awake(const std::string& why) {
    // The real request is made before the token is constructed, so if it throws, nothing is
    // counted as taken.
    return std::make_unique<CountedKeepAwake<AwakeCount>>(awake_, keep_system_awake(why));
}

std::unique_ptr<DriveClaim> SimulatedSystem::claim_drive(const DiskSource& drive) {
    return claim_drive_in(folder_, drive);
}

int SimulatedSystem::keep_awake_taken() const {
    // The counters are atomic, so they are read without mu_. Taken minus released is the number of
    // tokens still alive.
    return awake_->taken;
}

int SimulatedSystem::keep_awake_released() const {
    return awake_->released;
}

}  // namespace velmora
