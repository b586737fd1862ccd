// The simulated machine's controls for tests: what they switch on and what
// they read back (offline state, locks, open handles, snapshots).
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

// ---- test controls -------------------------------------------------------------------

SimMachine SimulatedSystem::machine() const {
    // The copy is made while mu_ is held, so it is consistent in itself but does not follow later
    // changes. mu_ is not recursive: a method here that holds it must not call another one that
    // locks it.
    std::lock_guard lock(mu_);
    return m_;
}

void SimulatedSystem::set_boot_disk(std::int64_t number) {
    std::lock_guard lock(mu_);
    // The number is not checked against the disks; with an unknown one, query_disks marks no disk
    // as boot disk.
    m_.boot_disk = number;
    save();
}

void SimulatedSystem::set_files_open(const std::string& letter, bool open) {
    std::lock_guard lock(mu_);
    // Insert and erase both use the normalised letter, so that a later call finds the entry an
    // earlier one made.
    const std::string l = normalise_drive_letter(letter);
    if (open)
        files_open_.insert(l);
    else
        files_open_.erase(l);
}

void SimulatedSystem::set_mounted(const std::string& letter, bool mounted) {
    std::lock_guard lock(mu_);
    // A letter that no partition has changes nothing and writes no manifest.
    if (SimPartition* p = find_volume(letter)) {
        p->mounted = mounted;
        save();
    }
}

bool SimulatedSystem::is_offline(std::int64_t number) const {
    std::lock_guard lock(mu_);
    for (const auto& d : m_.disks)
        if (d.number == number) return d.offline;
    // An unknown disk number is reported as not offline, the same answer as for an online disk.
    return false;
}

std::set<std::string> SimulatedSystem::locked_volumes() const {
    std::lock_guard lock(mu_);
    std::set<std::string> out;
    for (const auto& [l, h] : locks_) out.insert(l);
    return out;
}

bool SimulatedSystem::unflushed(std::int64_t number) const {
    std::lock_guard lock(mu_);
    // Uses find because operator[] would add an entry and cannot be called in a const method. A
    // disk without an entry has not been recorded as written, so it counts as flushed.
    auto it = dirty_.find(number);
    return it != dirty_.end() && it->second;
}

int SimulatedSystem::open_handles() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(open_.size());
}

void SimulatedSystem::set_honour_uncached(bool on) {
    std::lock_guard lock(mu_);
    honour_uncached_ = on;
}

std::vector<SimulatedSystem::OpenRecord> SimulatedSystem::opens() const {
    std::lock_guard lock(mu_);
    return opens_;
}

void SimulatedSystem::set_extended_dasd(bool on) {
    std::lock_guard lock(mu_);
    extended_dasd_ = on;
}

void SimulatedSystem::set_partition_reply(std::int64_t number,
                                          std::vector<PartitionRecord> records) {
    std::lock_guard lock(mu_);
    // The reply stays in force for every later query of this disk number until another call
    // replaces it. It takes precedence over the real partitions and also answers for a number no
    // disk has; an empty list means "no partitions", not "no override".
    partition_replies_[number] = std::move(records);
}

std::vector<std::string> SimulatedSystem::live_snapshots() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& s : snapshots_) out.push_back(s.id);
    return out;
}

std::string SimulatedSystem::snapshot_device(const std::string& id) const {
    std::lock_guard lock(mu_);
    for (const auto& s : snapshots_)
        if (s.id == id) return s.device;
    // An empty string stands for an ID that is not in the list of snapshots.
    return {};
}

}  // namespace velmora
