// The simulated machine's device opens: disks, volumes, snapshots and the
// locked volume handle, each with the handle rules Windows imposes.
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

// ---- raw devices -----------------------------------------------------------------

std::uint64_t SimulatedSystem::length_of(const SimHandle& h) const {
    auto it = lengths_.find(h.id);
    return it == lengths_.end() ? h.length : it->second;
}

std::uint64_t SimulatedSystem::header_fs_size(const std::string& file, std::uint64_t at,
                                              std::uint64_t length) const {
    try {
        const auto h = parse_volume_header(plain_first_sector(file, at));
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
    h.decrypted = true;  // Windows decrypts a BitLocker volume on its way up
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
    // A shadow-copy device answers no sector-size query of its own: it
    // reports what it was opened with (its disk's, as the caller knows it),
    // 512 otherwise, and its I/O must still keep to its disk's sectors.
    h.sector = options.sector_size ? options.sector_size : 512;
    h.medium_sector = it->sector;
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

}  // namespace velmora
