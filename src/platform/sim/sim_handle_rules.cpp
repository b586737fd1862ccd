// The rules every simulated handle obeys on each read, write, flush and
// close: alignment, locks, mounted volumes, media faults and lying ranges.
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
    // An online disk's partition table is read again now (an offline one's
    // when it comes online).
    try {
        std::lock_guard lock(mu_);
        SimDisk* d = find_disk(h.disk);
        if (!d || d->offline) return;
        rescan_disk(*d);
        save();
    } catch (const std::exception&) {
        // never fails outward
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
                const std::string image = join_path(folder_, sim_disk_file(*d));
                p->bitlocker = image_is_bitlocker(image, p->offset);
                const auto vh = parse_volume_header(plain_first_sector(image, p->offset));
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

}  // namespace velmora
