#include "platform/sim/simulated_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "os/os_error.h"
#include "platform/diskpart.h"  // refused_disk_number
#include "os/process_runner.h"
#include "os/raw_device.h"
#include "os/script_values.h"
#include "platform/shadow_copy.h"
#include "platform/sim/sim_image.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

[[noreturn]] void throw_fault(const SimFault& f, const std::string& default_message) {
    if (f.kind == SimFault::Kind::timeout) throw ProcessTimeout(f.message);
    throw OsError(f.code, f.message.empty() ? default_message : f.message, f.access_denied);
}

bool is(const std::optional<SimFault>& f, SimFault::Kind k) {
    return f && f->kind == k;
}

// Diskpart-like answers of the simulated disks.
std::string selected(std::int64_t n) {
    return "\nDatenträger " + std::to_string(n) + " ist jetzt der gewählte Datenträger.\n\n";
}

}  // namespace

SimulatedSystem::SimulatedSystem(std::string folder)
    : folder_(std::move(folder)), m_(load_machine(folder_)) {}

SimDisk* SimulatedSystem::find_disk(std::int64_t number) {
    for (auto& d : m_.disks)
        if (d.number == number) return &d;
    return nullptr;
}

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

void SimulatedSystem::save() {
    save_machine(folder_, m_);
}

// ---- inventory ---------------------------------------------------------------

int SimulatedSystem::get_boot_disk_number() {
    const auto f = faults_.enter(SimOp::get_boot_disk_number, "");
    if (is(f, SimFault::Kind::value)) return static_cast<int>(f->value);
    if (f) return -1;
    std::lock_guard lock(mu_);
    return static_cast<int>(m_.boot_disk);
}

nlohmann::json SimulatedSystem::query_disks() {
    if (faults_.enter(SimOp::query_disks, "")) return nlohmann::json::object();
    std::lock_guard lock(mu_);
    nlohmann::json disks = nlohmann::json::array();
    for (const auto& d : m_.disks) {
        disks.push_back({{"Number", d.number},
                         {"FriendlyName", d.friendly_name},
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
            if (p.letter.empty() || !p.mounted) continue;
            VolumeRecord v;
            v.DriveLetter = p.letter;
            v.FileSystemType = p.fs_type;
            v.DriveType = p.drive_type;
            v.Size = p.size;
            v.SizeRemaining = p.size / 3;
            v.FileSystemLabel = p.label;
            v.Path = "\\\\?\\Volume{" + serial_locked(d.number) + "-" +
                     std::to_string(p.offset) + "}\\";
            out.push_back(v);
        }
    }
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
    std::vector<PartitionRecord> out;
    if (SimDisk* d = find_disk(disk_number))
        for (const auto& p : d->partitions)
            if (!p.letter.empty()) out.push_back(PartitionRecord{p.letter, p.offset, p.size});
    return out;
}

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
        const std::string device = join_path(dir, std::to_string(n) + ".img");
        try {
            create_sparse_file(device, p->size);
            copy_range(join_path(folder_, sim_volume_file(l)), 0, device, 0, p->size);
        } catch (...) {
            // A snapshot that failed half-way must not stay behind as a file.
            std::error_code ec;
            fs::remove(to_path(device), ec);
            throw;
        }
        snapshots_.emplace_back(id, device);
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
                           [&](const auto& s) { return s.first == *id; });
    if (it == snapshots_.end()) return;
    std::error_code ec;
    fs::remove(to_path(it->second), ec);
    snapshots_.erase(it);
}

// ---- diskpart ------------------------------------------------------------------

// What both diskpart runs share: the injected faults, the refused number and
// an unknown disk; `act` runs under the lock on the selected disk.
DiskpartResult SimulatedSystem::diskpart_on(SimOp op, std::int64_t number,
                                            const std::function<DiskpartResult(SimDisk&)>& act) {
    const auto f = faults_.enter(op, std::to_string(number));
    if (is(f, SimFault::Kind::fail)) return DiskpartResult{false, f->message};
    if (f) throw_fault(*f, "Konnte diskpart nicht starten: Datei nicht gefunden");
    if (!is_disk_number(number)) return refused_disk_number(number);
    std::lock_guard lock(mu_);
    SimDisk* d = find_disk(number);
    if (!d) return DiskpartResult{false, "\nDer angegebene Datenträger ist ungültig.\n"};
    return act(*d);
}

DiskpartResult SimulatedSystem::disk_offline(std::int64_t number) {
    return diskpart_on(SimOp::disk_offline, number, [&](SimDisk& d) {
        if (number == m_.boot_disk)
            return DiskpartResult{
                false, selected(number) +
                           "Fehler des Diensts für virtuelle Datenträger:\n"
                           "Für den Systemdatenträger ist der Vorgang nicht zulässig.\n"};
        d.offline = true;
        save();
        return DiskpartResult{
            true,
            selected(number) + "DiskPart hat den ausgewählten Datenträger offline geschaltet.\n"};
    });
}

DiskpartResult SimulatedSystem::disk_online(std::int64_t number) {
    return diskpart_on(SimOp::disk_online, number, [&](SimDisk& d) {
        if (d.offline) {
            rescan_disk(d);  // the image may hold other partitions now
            d.offline = false;
            save();
        }
        return DiskpartResult{true,
                              selected(number) +
                                  "DiskPart hat den ausgewählten Datenträger online geschaltet.\n\n"
                                  "Die Datenträgerattribute wurden erfolgreich gelöscht.\n"};
    });
}

void SimulatedSystem::rescan_disk(SimDisk& disk) {
    const std::string image = join_path(folder_, sim_disk_file(disk.number));
    std::vector<MbrEntry> entries;
    try {
        entries = parse_mbr(read_bytes(image, 0, 512));
    } catch (const std::exception&) {
        // an unreadable image holds no partitions
    }
    std::set<std::string> used;
    for (const auto& d : m_.disks)
        if (&d != &disk)
            for (const auto& p : d.partitions)
                if (!p.letter.empty()) used.insert(p.letter);

    std::vector<SimPartition> parts;
    std::uint64_t end = 512;
    for (const auto& e : entries) {
        // A table that a wipe or a foreign image left behind may be garbage.
        if (parts.size() == 4 || e.offset < end || e.size < 4096 || e.offset + e.size > disk.size)
            continue;
        end = e.offset + e.size;
        SimPartition p;
        p.offset = e.offset;
        p.size = e.size;
        p.drive_type = disk.bus_type == "USB" ? "Removable" : "Fixed";
        for (const auto& old : disk.partitions)
            if (old.offset == e.offset && old.size == e.size) {
                p.letter = old.letter;
                p.drive_type = old.drive_type;
                p.mounted = old.mounted;
            }
        if (p.letter.empty() && e.type != MBR_TYPE_EFI) {
            for (char c = 'D'; c <= 'Z'; ++c)
                if (!used.count(std::string(1, c))) {
                    p.letter = std::string(1, c);
                    break;
                }
        }
        std::optional<VolumeHeader> h;
        try {
            h = parse_volume_header(read_bytes(image, e.offset, 512));
        } catch (const std::exception&) {
        }
        p.fs_type = h ? h->fs_type : "RAW";
        p.label = h ? h->label : "";
        if (!p.letter.empty()) used.insert(p.letter);
        parts.push_back(p);
    }

    std::error_code ec;
    for (const auto& old : disk.partitions)
        if (!old.letter.empty())
            fs::remove(to_path(join_path(folder_, sim_volume_file(old.letter))), ec);
    for (const auto& p : parts) {
        if (p.letter.empty()) continue;
        const std::string vol = join_path(folder_, sim_volume_file(p.letter));
        create_sparse_file(vol, p.size);
        copy_range(image, p.offset, vol, 0, p.size);
    }
    disk.partitions = parts;
}

// ---- raw devices -----------------------------------------------------------------

std::uint64_t SimulatedSystem::get_size(const std::string& path) {
    const auto f = faults_.enter(SimOp::get_size, path);
    if (is(f, SimFault::Kind::value)) return static_cast<std::uint64_t>(f->value);
    if (f) return 0;
    // Only files of the machine's own folder are devices here.
    const fs::path p = to_path(path).lexically_normal();
    const fs::path rel = p.lexically_relative(to_path(folder_).lexically_normal());
    if (path.empty() || rel.empty() || *rel.begin() == ".." || rel == ".") return 0;
    return file_size_or_zero(path);
}

VolumeHandle SimulatedSystem::lock_and_dismount_volume(const std::string& letter) {
    const auto f = faults_.enter(SimOp::lock_and_dismount_volume, letter);
    if (is(f, SimFault::Kind::fail)) throw OsError(EBUSY, lock_dismount_message(letter), false);
    if (f) throw_fault(*f, lock_open_message(letter));
    std::lock_guard lock(mu_);
    SimDisk* disk = nullptr;
    const SimPartition* p = is_drive_letter(letter) ? find_volume(letter, &disk) : nullptr;
    const bool locked = p && std::any_of(locks_.begin(), locks_.end(),
                                         [&](const auto& l) { return l.second == p->letter; });
    if (!p || disk->offline || locked) throw OsError(ENOENT, lock_open_message(letter), false);
    const std::intptr_t h = next_handle_++;
    locks_[h] = p->letter;
    return VolumeHandle{h};
}

void SimulatedSystem::unlock_volume(VolumeHandle handle) {
    if (faults_.enter(SimOp::unlock_volume, std::to_string(handle.raw))) return;
    std::lock_guard lock(mu_);
    auto it = locks_.find(handle.raw);
    if (it == locks_.end()) return;
    const std::string letter = it->second;
    locks_.erase(it);
    try {
        SimDisk* disk = nullptr;
        SimPartition* p = find_volume(letter, &disk);
        if (!p) return;
        // What was written to the volume goes back into its disk.
        const std::string vol = join_path(folder_, sim_volume_file(letter));
        copy_range(vol, 0, join_path(folder_, sim_disk_file(disk->number)), p->offset, p->size);
        const auto h = parse_volume_header(read_bytes(vol, 0, 512));
        p->fs_type = h ? h->fs_type : "RAW";
        p->label = h ? h->label : "";
        save();
    } catch (const std::exception&) {
        // unlock never fails outward
    }
}

std::string SimulatedSystem::disk_device_path(std::int64_t number) {
    return join_path(folder_, sim_disk_file(number));
}

std::string SimulatedSystem::volume_device_path(const std::string& letter) {
    const std::string l = normalise_drive_letter(letter);
    // An odd letter still names a file of this folder, one that does not exist.
    return join_path(folder_, is_drive_letter(l) ? sim_volume_file(l) : "vol-ungueltig.img");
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
    CountedKeepAwake(std::shared_ptr<Count> count, std::unique_ptr<KeepAwake> real)
        : count_(std::move(count)), real_(std::move(real)) {
        ++count_->taken;
    }
    ~CountedKeepAwake() override { ++count_->released; }
    bool active() const override { return true; }

  private:
    std::shared_ptr<Count> count_;
    std::unique_ptr<KeepAwake> real_;
};

}  // namespace

std::unique_ptr<KeepAwake> SimulatedSystem::keep_awake(const std::string& why) {
    return std::make_unique<CountedKeepAwake<AwakeCount>>(awake_, keep_system_awake(why));
}

int SimulatedSystem::keep_awake_taken() const {
    return awake_->taken;
}

int SimulatedSystem::keep_awake_released() const {
    return awake_->released;
}

// ---- test controls -------------------------------------------------------------------

SimMachine SimulatedSystem::machine() const {
    std::lock_guard lock(mu_);
    return m_;
}

void SimulatedSystem::set_boot_disk(std::int64_t number) {
    std::lock_guard lock(mu_);
    m_.boot_disk = number;
    save();
}

void SimulatedSystem::set_mounted(const std::string& letter, bool mounted) {
    std::lock_guard lock(mu_);
    if (SimPartition* p = find_volume(letter)) {
        p->mounted = mounted;
        save();
    }
}

bool SimulatedSystem::is_offline(std::int64_t number) const {
    std::lock_guard lock(mu_);
    for (const auto& d : m_.disks)
        if (d.number == number) return d.offline;
    return false;
}

std::set<std::string> SimulatedSystem::locked_volumes() const {
    std::lock_guard lock(mu_);
    std::set<std::string> out;
    for (const auto& [h, l] : locks_) out.insert(l);
    return out;
}

std::vector<std::string> SimulatedSystem::live_snapshots() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& s : snapshots_) out.push_back(s.first);
    return out;
}

std::string SimulatedSystem::snapshot_device(const std::string& id) const {
    std::lock_guard lock(mu_);
    for (const auto& s : snapshots_)
        if (s.first == id) return s.second;
    return {};
}

}  // namespace velmora
