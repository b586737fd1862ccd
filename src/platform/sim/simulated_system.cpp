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
#include "platform/sim/sim_tables.h"

#ifdef _WIN32
#include <process.h>  // _getpid
#else
#include <unistd.h>
#endif

namespace velmora {

namespace fs = std::filesystem;

namespace {

// How long one read that touches a slow range waits.
constexpr std::chrono::milliseconds SLOW_READ{2};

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

// The name of a snapshot's image: the process and a counter of the whole
// process, so that no two SimulatedSystems on one folder, in one process or
// several, ever write the same file.
std::string snapshot_file_name() {
    static std::atomic<std::uint64_t> counter{0};
#ifdef _WIN32
    const auto pid = static_cast<unsigned long long>(_getpid());
#else
    const auto pid = static_cast<unsigned long long>(getpid());
#endif
    return std::to_string(pid) + "-" + std::to_string(++counter) + ".img";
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
            if (p.letter.empty() || !p.mounted) continue;
            VolumeRecord v;
            v.DriveLetter = p.letter;
            v.FileSystemType = p.fs_type;
            v.DriveType = p.drive_type;
            // Get-Volume's Size is what the file system covers.
            v.Size = p.fs_size ? p.fs_size : p.size;
            v.SizeRemaining = *v.Size / 3;
            v.FileSystemLabel = p.label;
            v.Path =
                "\\\\?\\Volume{" + serial_locked(d.number) + "-" + std::to_string(p.offset) + "}\\";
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
    auto reply = partition_replies_.find(disk_number);
    if (reply != partition_replies_.end()) return reply->second;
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
        const std::string device = join_path(dir, snapshot_file_name());
        try {
            // The whole partition extent, also what lies past its file system.
            create_sparse_file(device, p->size);
            copy_range(join_path(folder_, sim_disk_file(*disk)), p->offset, device, 0, p->size);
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
        return run_diskpart(d, disk_offline_commands(number, d.offline));
    });
}

DiskpartResult SimulatedSystem::disk_online(std::int64_t number) {
    return diskpart_on(SimOp::disk_online, number,
                       [&](SimDisk& d) { return run_diskpart(d, disk_online_commands(number)); });
}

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
    auto fail = [&](const std::string& why) {
        save();
        return DiskpartResult{false, out + vds + why};
    };
    for (const std::string& c : commands) {
        if (c.rfind("select disk ", 0) == 0) {
            out += selected(d.number);
        } else if (c == "offline disk") {
            if (d.number == m_.boot_disk)
                return fail("Für den Systemdatenträger ist der Vorgang nicht zulässig.\n");
            if (d.offline) return fail("Der Datenträger ist bereits offline.\n");
            d.offline = true;
            out += "DiskPart hat den ausgewählten Datenträger offline geschaltet.\n";
        } else if (c == "online disk") {
            if (d.offline) {
                if (d.read_only) return fail("Der Datenträger ist schreibgeschützt.\n");
                // Windows keeps one disk of an ID online: a copy that carries
                // the ID of a disk that is online stays offline.
                const std::string id = read_disk_id(join_path(folder_, sim_disk_file(d)), d);
                for (const SimDisk& other : m_.disks) {
                    if (&other == &d || other.offline || id.empty()) continue;
                    if (read_disk_id(join_path(folder_, sim_disk_file(other)), other) != id)
                        continue;
                    return fail(
                        "Der Datenträger ist offline, weil seine Signatur mit der eines anderen "
                        "Datenträgers, der online ist, übereinstimmt.\n");
                }
                rescan_disk(d);  // the image may hold other partitions now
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

std::optional<DiskState> SimulatedSystem::query_disk_state(std::int64_t number) {
    if (faults_.enter(SimOp::query_disk_state, std::to_string(number))) return std::nullopt;
    std::lock_guard lock(mu_);
    const SimDisk* d = find_disk(number);
    if (!d) return std::nullopt;
    DiskState s;
    s.offline = d->offline;
    s.read_only = d->read_only;
    const std::string id = read_disk_id(join_path(folder_, sim_disk_file(*d)), *d);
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

void SimulatedSystem::rescan_disk(SimDisk& disk) {
    const std::string image = join_path(folder_, sim_disk_file(disk));
    const std::vector<SimTableEntry> entries = read_partition_table(image, disk);
    disk.partition_style = read_partition_style(image, disk);
    std::set<std::string> used;
    for (const auto& d : m_.disks)
        if (&d != &disk)
            for (const auto& p : d.partitions)
                if (!p.letter.empty()) used.insert(p.letter);

    const bool gpt = disk.partition_style == "GPT";
    std::vector<SimPartition> parts;
    std::uint64_t end = disk.sector_size;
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
        for (const auto& old : disk.partitions)
            if (old.offset == e.offset && old.size == e.size) {
                p.letter = old.letter;
                p.drive_type = old.drive_type;
                p.mounted = old.mounted;
                p.snapshot_vanishes = old.snapshot_vanishes;
                p.busy_volume = old.busy_volume;
            }
        if (p.letter.empty() && !e.efi && !e.hidden) {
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
        p.fs_type = h ? h->fs_type : (e.efi ? "EFI" : "RAW");
        p.label = h ? h->label : "";
        p.fs_size = h && h->fs_size <= e.size ? h->fs_size : 0;
        if (!p.letter.empty()) used.insert(p.letter);
        parts.push_back(p);
    }
    disk.partitions = parts;
}

// ---- raw devices -----------------------------------------------------------------

std::uint64_t SimulatedSystem::get_size(const std::string& path) {
    const auto f = faults_.enter(SimOp::get_size, path);
    if (is(f, SimFault::Kind::value)) return static_cast<std::uint64_t>(f->value);
    if (f) return 0;
    std::lock_guard lock(mu_);
    for (const auto& d : m_.disks) {
        if (path == join_path(folder_, sim_disk_file(d))) return d.size;
        for (const auto& p : d.partitions)
            if (!p.letter.empty() && !d.offline && path == windows_volume_path(p.letter))
                return p.size;
    }
    return 0;
}

namespace {

[[noreturn]] void denied(const std::string& path, const std::string& why) {
    throw OsError(EACCES, path + ": Zugriff verweigert (" + why + ")", true);
}

// Windows refuses raw I/O that is not made of whole logical sectors with
// ERROR_INVALID_PARAMETER.
void check_aligned(const SimHandle& h, std::uint64_t offset, std::size_t size) {
    if (offset % h.sector != 0 || size % h.sector != 0)
        throw OsError(EINVAL,
                      h.path + ": Falscher Parameter (E/A bei Byte " + std::to_string(offset) +
                          ", " + std::to_string(size) + " Bytes, nicht in ganzen " +
                          std::to_string(h.sector) + "-Byte-Sektoren)",
                      false);
}

}  // namespace

std::uint64_t SimulatedSystem::length_of(const SimHandle& h) const {
    auto it = lengths_.find(h.id);
    return it == lengths_.end() ? h.length : it->second;
}

std::uint64_t SimulatedSystem::header_fs_size(const std::string& file, std::uint64_t at,
                                              std::uint64_t length) const {
    try {
        const auto h = parse_volume_header(read_bytes(file, at, 512));
        if (h && h->fs_size > 0 && h->fs_size <= length) return h->fs_size;
    } catch (const std::exception&) {
    }
    return length;  // no file system known: nothing bounds the handle
}

DevicePtr SimulatedSystem::make_device(SimHandle h, const std::string& file) {
    h.id = next_handle_++;
    h.uncached = h.uncached && honour_uncached_;
    opens_.push_back(OpenRecord{h.path, h.write, h.uncached});
    BlockFile bf =
        BlockFile::open(file, h.write ? BlockFile::Access::read_write : BlockFile::Access::read);
    open_.insert(h.id);
    return std::make_unique<SimDevice>(static_cast<SimDeviceHost&>(*this), std::move(h),
                                       std::move(bf));
}

DevicePtr SimulatedSystem::open_disk(std::int64_t number, DeviceOptions options) {
    const std::string path = disk_device_path(number);
    const auto f = faults_.enter(SimOp::open_disk, std::to_string(number));
    if (f) throw_fault(*f, "Kann " + windows_disk_path(number) + " nicht öffnen");
    std::lock_guard lock(mu_);
    SimDisk* d = find_disk(number);
    if (!d) throw OsError(ENOENT, "Kann " + windows_disk_path(number) + " nicht öffnen", false);
    SimHandle h;
    h.kind = SimHandle::Kind::disk;
    h.disk = number;
    h.path = path;
    h.length = d->size;
    h.fs_size = d->size;
    h.sector = d->sector_size;
    h.write = options.write;
    h.uncached = options.uncached;
    h.dasd = true;
    return make_device(std::move(h), path);
}

DevicePtr SimulatedSystem::open_volume(const std::string& letter, DeviceOptions options) {
    const auto f = faults_.enter(SimOp::open_volume, letter);
    const std::string path = volume_device_path(letter);
    if (f) throw_fault(*f, "Kann " + path + " nicht öffnen");
    std::lock_guard lock(mu_);
    SimDisk* d = nullptr;
    const SimPartition* p = find_volume(letter, &d);
    if (!p || d->offline) throw OsError(ENOENT, "Kann " + path + " nicht öffnen", false);
    // A locked volume can be accessed only through the handle that locked it.
    if (locks_.count(p->letter)) denied(path, "Volume ist gesperrt");
    return make_device(volume_handle(*d, *p, options, path), join_path(folder_, sim_disk_file(*d)));
}

SimHandle SimulatedSystem::volume_handle(const SimDisk& d, const SimPartition& p,
                                         DeviceOptions options, const std::string& path) const {
    SimHandle h;
    h.kind = SimHandle::Kind::volume;
    h.disk = d.number;
    h.letter = p.letter;
    h.path = path;
    h.base = p.offset;
    h.disk_offset = p.offset;
    h.length = p.size;
    h.fs_size = header_fs_size(join_path(folder_, sim_disk_file(d)), p.offset, p.size);
    h.sector = d.sector_size;
    h.write = options.write;
    h.uncached = options.uncached;
    h.dasd = extended_dasd_;
    return h;
}

DevicePtr SimulatedSystem::open_snapshot(const std::string& device, DeviceOptions options) {
    const auto f = faults_.enter(SimOp::open_snapshot, device);
    if (f) throw_fault(*f, "Kann " + device + " nicht öffnen");
    std::lock_guard lock(mu_);
    auto it = std::find_if(snapshots_.begin(), snapshots_.end(),
                           [&](const Snapshot& s) { return s.device == device; });
    if (it == snapshots_.end()) throw OsError(ENOENT, "Kann " + device + " nicht öffnen", false);
    // Shadow copies are read-only.
    if (options.write) denied(device, "Schattenkopien sind schreibgeschützt");
    SimHandle h;
    h.kind = SimHandle::Kind::snapshot;
    h.disk = it->disk;
    h.letter = it->letter;
    h.path = device;
    h.disk_offset = it->disk_offset;
    h.length = it->size;
    h.fs_size = header_fs_size(device, 0, it->size);
    h.sector = it->sector;
    h.uncached = options.uncached;
    h.dasd = extended_dasd_;
    return make_device(std::move(h), device);
}

DevicePtr SimulatedSystem::lock_volume_device(const std::string& letter, DeviceOptions options) {
    const auto f = faults_.enter(SimOp::lock_volume_device, letter);
    if (is(f, SimFault::Kind::fail)) throw OsError(EBUSY, lock_dismount_message(letter), false);
    if (f) throw_fault(*f, lock_open_message(letter));
    std::lock_guard lock(mu_);
    SimDisk* d = nullptr;
    const SimPartition* p = is_drive_letter(letter) ? find_volume(letter, &d) : nullptr;
    if (!p || d->offline || locks_.count(p->letter))
        throw OsError(ENOENT, lock_open_message(letter), false);
    options.write = true;  // the lock's handle is always read-write
    SimHandle h = volume_handle(*d, *p, options, volume_device_path(letter));
    const std::string image = join_path(folder_, sim_disk_file(*d));
    // Windows refuses the lock while files are open; the dismount closes
    // them. A busy volume's process opens them again at once.
    const std::string l = p->letter;
    const bool busy = p->busy_volume;
    h.locks = lock_and_dismount_with(
                  [&](VolumeControl what) -> std::uint32_t {
                      if (what == VolumeControl::dismount) {
                          files_open_.erase(l);
                          return 0;
                      }
                      return busy || files_open_.count(l) ? 32 /* ERROR_SHARING_VIOLATION */ : 0;
                  },
                  [] {})
                  .locked;
    // Dismounted without the lock, the volume is mounted again by the next
    // access of any process: no write may follow.
    if (!h.locks) throw OsError(EBUSY, volume_busy_message(l), false);
    DevicePtr dev = make_device(h, image);
    const std::intptr_t id = static_cast<SimDevice&>(*dev).handle().id;
    locks_[l] = id;
    return dev;
}

// ---- the rules of every handle ----------------------------------------------------

std::size_t SimulatedSystem::sim_check_read(const SimHandle& h, std::uint64_t offset,
                                            std::size_t size) {
    check_aligned(h, offset, size);
    std::unique_lock lock(mu_);
    check_present(h);
    if (h.kind == SimHandle::Kind::volume) {
        auto l = locks_.find(h.letter);
        if (l != locks_.end() && l->second != h.id) denied(h.path, "Volume ist gesperrt");
        const SimDisk* d = find_disk(h.disk);
        if (!d || d->offline) throw OsError(ENODEV, h.path + ": Gerät nicht bereit", false);
    }
    // Without extended DASD I/O a volume handle ends where its file system ends.
    const std::uint64_t limit =
        h.kind == SimHandle::Kind::disk || h.dasd ? length_of(h) : h.fs_size;
    if (offset >= limit) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - offset));
    check_media(h, offset, n);
    count_read(h, n);
    if (!faults_in(h, &SimDisk::slow_ranges, offset, n).empty()) {
        // A weak area: the drive retries before it answers.
        lock.unlock();
        std::this_thread::sleep_for(SLOW_READ);
    }
    return n;
}

void SimulatedSystem::check_media(const SimHandle& h, std::uint64_t offset, std::size_t size) {
    const SimDisk* d = find_disk(h.disk);
    if (!d || size == 0) return;
    const std::uint64_t from = h.disk_offset + offset;
    const std::uint64_t to = from + size;
    auto meets = [&](const ByteRange& r) { return r.offset < to && from < r.offset + r.length; };
    bool fails = std::any_of(d->bad_ranges.begin(), d->bad_ranges.end(), meets);
    std::set<std::size_t>& failed = flaky_failed_[h.disk];
    for (std::size_t i = 0; i < d->flaky_ranges.size(); ++i)
        if (meets(d->flaky_ranges[i]) && failed.insert(i).second) fails = true;
    if (!fails) return;
    // What the disk driver reports for a sector it cannot read.
    const std::string context = h.path + ": Lesefehler bei Byte " + std::to_string(offset);
#ifdef _WIN32
    throw OsError::from_win32(static_cast<unsigned long>(win32_code::crc), context);
#else
    throw OsError::from_errno(EIO, context);
#endif
}

void SimulatedSystem::sim_check_write(const SimHandle& h, std::uint64_t offset, std::size_t size) {
    if (!h.write) denied(h.path, "nur zum Lesen geöffnet");
    check_aligned(h, offset, size);
    std::lock_guard lock(mu_);
    check_present(h);
    SimDisk* d = find_disk(h.disk);
    if (!d) throw OsError(ENODEV, h.path + ": Gerät nicht bereit", false);
    if (d->read_only) {
        // The disk's read-only attribute holds for every handle onto it.
        const std::string context = h.path + ": Schreiben bei Byte " + std::to_string(offset);
#ifdef _WIN32
        throw OsError::from_win32(19 /* ERROR_WRITE_PROTECT */, context);
#else
        throw OsError::from_errno(EROFS, context);
#endif
    }
    const std::uint64_t limit =
        h.kind == SimHandle::Kind::disk || h.dasd ? length_of(h) : h.fs_size;
    if (offset > limit || size > limit - offset)
        throw OsError(
            EINVAL, h.path + ": Schreiben über das Ende bei Byte " + std::to_string(offset), false);
    if (h.kind == SimHandle::Kind::volume) {
        auto l = locks_.find(h.letter);
        if (l != locks_.end() && l->second != h.id) denied(h.path, "Volume ist gesperrt");
        if (d->offline) throw OsError(ENODEV, h.path + ": Gerät nicht bereit", false);
        const SimPartition* p = find_volume(h.letter);
        // Into a mounted file system only once it is locked and dismounted.
        if (!h.locks && p && p->mounted) denied(h.path, "Dateisystem eingehängt");
        return;
    }
    if (d->offline) return;
    for (const SimPartition& p : d->partitions) {
        if (p.letter.empty() || !p.mounted || locks_.count(p.letter)) continue;
        if (offset < p.offset + p.size && p.offset < offset + size)
            denied(h.path, "Sektoren des eingehängten Volumes " + p.letter + ":");
    }
}

std::vector<ByteRange> SimulatedSystem::faults_in(const SimHandle& h,
                                                  const std::vector<ByteRange> SimDisk::*list,
                                                  std::uint64_t offset, std::size_t size) {
    std::vector<ByteRange> out;
    // Faults belong to a disk's medium; a shadow copy lives in its own file.
    if (h.kind == SimHandle::Kind::snapshot || size == 0) return out;
    const SimDisk* d = find_disk(h.disk);
    if (!d) return out;
    const std::uint64_t start = h.base + offset;
    const std::uint64_t end = start + size;
    for (const ByteRange& r : d->*list) {
        const std::uint64_t r_end = r.offset + r.length;
        const std::uint64_t a = std::max(start, r.offset);
        const std::uint64_t b = std::min(end, r_end);
        if (a < b) out.push_back(ByteRange{a - start, b - a});
    }
    return out;
}

bool SimulatedSystem::sim_corrupts(const SimHandle& h, std::uint64_t offset, std::size_t size) {
    std::lock_guard lock(mu_);
    return !faults_in(h, &SimDisk::corrupt_writes, offset, size).empty();
}

void SimulatedSystem::sim_alter_write(const SimHandle& h, std::uint64_t offset, std::byte* data,
                                      std::size_t size) {
    std::lock_guard lock(mu_);
    for (const ByteRange& r : faults_in(h, &SimDisk::corrupt_writes, offset, size)) {
        for (std::uint64_t i = r.offset; i < r.offset + r.length; ++i) data[i] ^= std::byte{1};
    }
}

void SimulatedSystem::sim_wrote(const SimHandle& h) {
    std::lock_guard lock(mu_);
    dirty_[h.disk] = true;
}

// The length query of a handle counts as get_size of its path.
std::uint64_t SimulatedSystem::sim_size(const SimHandle& h) {
    const auto f = faults_.enter(SimOp::get_size, h.path);
    if (is(f, SimFault::Kind::value)) {
        // A larger answer makes the device that long from now on: a larger
        // disk whose image is sparse. 0 is a device that does not answer.
        const auto value = static_cast<std::uint64_t>(f->value);
        std::lock_guard lock(mu_);
        if (value > h.length) lengths_[h.id] = value;
        return value;
    }
    if (f) throw OsError(EIO, h.path + ": Länge nicht abfragbar", false);
    return h.length;
}

void SimulatedSystem::sim_flush(const SimHandle& h) {
    const auto f = faults_.enter(SimOp::flush, h.path);
    if (f) throw_fault(*f, h.path + ": Schreibfehler beim Leeren des Caches (Gerät voll)");
}

// Logged for a disk handle: a test sees that the job asked Windows to read
// the partition table again.
void SimulatedSystem::sim_update_properties(const SimHandle& h) {
    if (h.kind != SimHandle::Kind::disk) return;
    try {
        faults_.enter(SimOp::update_properties, h.path);
    } catch (...) {
    }
}

void SimulatedSystem::sim_flushed(const SimHandle& h) {
    std::lock_guard lock(mu_);
    if (h.write) dirty_[h.disk] = false;
}

void SimulatedSystem::sim_closed(const SimHandle& h) {
    {
        std::lock_guard lock(mu_);
        open_.erase(h.id);
        lengths_.erase(h.id);
        if (!h.locks) return;
        auto l = locks_.find(h.letter);
        if (l == locks_.end() || l->second != h.id) return;
        locks_.erase(l);
        // Mounting again reads the file system that the volume now holds.
        try {
            SimDisk* d = nullptr;
            if (SimPartition* p = find_volume(h.letter, &d)) {
                const auto vh = parse_volume_header(
                    read_bytes(join_path(folder_, sim_disk_file(*d)), p->offset, 512));
                p->fs_type = vh ? vh->fs_type : "RAW";
                p->label = vh ? vh->label : "";
                p->fs_size = vh && vh->fs_size <= p->size ? vh->fs_size : 0;
                save();
            }
        } catch (const std::exception&) {
            // closing never fails outward
        }
    }
    try {
        faults_.enter(SimOp::unlock_volume, h.letter);
    } catch (...) {
    }
}

std::string SimulatedSystem::disk_device_path(std::int64_t number) {
    std::lock_guard lock(mu_);
    const SimDisk* d = find_disk(number);
    return join_path(folder_, d ? sim_disk_file(*d) : sim_disk_file(number));
}

std::string SimulatedSystem::image_path(std::int64_t number) const {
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

std::unique_ptr<DriveClaim> SimulatedSystem::claim_drive(const DiskSource& drive) {
    return claim_drive_in(folder_, drive);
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

void SimulatedSystem::set_files_open(const std::string& letter, bool open) {
    std::lock_guard lock(mu_);
    const std::string l = normalise_drive_letter(letter);
    if (open)
        files_open_.insert(l);
    else
        files_open_.erase(l);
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
    for (const auto& [l, h] : locks_) out.insert(l);
    return out;
}

bool SimulatedSystem::unflushed(std::int64_t number) const {
    std::lock_guard lock(mu_);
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
    return {};
}

}  // namespace velmora
