// LinuxSystem: inventory from the drive model, exclusive device opens, and
// the kernel's partition update after a whole disk was rewritten.
#include "platform/linux_system.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "os/os_error.h"
#include "os/raw_device.h"
#include "os/script_values.h"
#include "platform/linux/block_state.h"
#include "platform/linux/device_filter.h"
#include "platform/linux/kernel_partitions.h"
#include "platform/linux/linux_device_open.h"

namespace velmora {
namespace {

constexpr std::chrono::milliseconds kFresh{500};

std::string partition_style(const std::string& table_type) {
    if (table_type == "gpt") return "GPT";
    if (table_type == "dos") return "MBR";
    return "RAW";
}

void set_text(nlohmann::json& j, const char* key, const std::string& value) {
    if (!value.empty()) j[key] = value;
}

// What tells a partition from another later found at the same name: its
// GPT/MBR entry ID, else where it lies on which disk.
std::string partition_identity(const LinuxDrive& d, const LinuxPartition& p) {
    if (!p.partuuid.empty()) return "partuuid=" + p.partuuid;
    if (d.identity.empty()) return {};
    return d.identity + ";offset=" + std::to_string(p.offset);
}

// The device number sysfs gives a block device, by kernel name.
std::optional<DevNumber> sysfs_dev(const std::filesystem::path& sys_root, const std::string& name) {
    if (!is_device_name(name)) return std::nullopt;
    std::ifstream in(sys_root / "class" / "block" / name / "dev");
    std::string text;
    if (!std::getline(in, text)) return std::nullopt;
    return parse_dev_number(text);
}

}  // namespace

std::int64_t linux_disk_number(const DevNumber& dev) {
    return (static_cast<std::int64_t>(dev.major) << 20) + dev.minor;
}

nlohmann::json linux_disks_json(const LinuxMachine& machine) {
    nlohmann::json disks = nlohmann::json::array();
    for (const LinuxDrive& d : machine.drives) {
        nlohmann::json j;
        j["Number"] = linux_disk_number(d.dev);
        j["DeviceName"] = d.name;
        j["FriendlyName"] = d.friendly_name;
        j["Size"] = d.size;
        j["BusType"] = d.bus;
        j["PartitionStyle"] = partition_style(d.table_type);
        j["IsBoot"] = d.is_protected;
        set_text(j, "SerialNumber", d.serial);
        set_text(j, "UniqueId", d.identity);
        if (d.table_type == "gpt") set_text(j, "Guid", d.table_id);
        std::string busy = d.busy;
        if (busy.empty() && d.read_only) busy = d.name + " ist schreibgeschützt";
        set_text(j, "InUse", busy);
        set_text(j, "WriteMount", d.write_mount);
        disks.push_back(std::move(j));
    }
    return nlohmann::json{{"disks", disks}};
}

std::vector<VolumeRecord> linux_volume_records(const LinuxMachine& machine) {
    std::vector<VolumeRecord> out;
    for (const LinuxDrive& d : machine.drives) {
        for (const LinuxPartition& p : d.partitions) {
            if (!is_partition_name(p.name)) continue;
            VolumeRecord v;
            v.DeviceName = p.name;
            if (!p.fstype.empty()) v.FileSystemType = p.fstype;
            if (!p.label.empty()) v.FileSystemLabel = p.label;
            v.DriveType = d.removable ? "Removable" : "Fixed";
            v.Size = p.size;
            const std::string id = partition_identity(d, p);
            if (!id.empty()) v.Path = id;
            std::string busy = p.busy;
            if (busy.empty() && d.read_only) busy = p.name + " ist schreibgeschützt";
            if (!busy.empty()) v.InUse = busy;
            if (!p.write_mount.empty()) v.WriteMount = p.write_mount;
            out.push_back(std::move(v));
        }
    }
    return out;
}

LinuxSystem::LinuxSystem(std::shared_ptr<ProcessRunner> runner, LinuxMachineSources sources)
    : runner_(std::move(runner)), sources_(std::move(sources)) {}

LinuxSystem::Reading LinuxSystem::read() {
    std::lock_guard lock(mu_);
    const auto now = std::chrono::steady_clock::now();
    if (last_ && now - last_time_ < kFresh) return *last_;
    Reading r;
    try {
        if (std::optional<LinuxInputs> in = read_linux_inputs(*runner_, sources_)) {
            r.machine = build_linux_machine(*in);
            if (const MountEntry* root = mount_holding("/", in->state.mounts))
                r.root_device = mount_device(*root, in->state.sysfs);
        }
    } catch (...) {
        r = Reading{};  // no drives, protection unknown: closed
    }
    last_ = r;
    last_time_ = now;
    return r;
}

std::string LinuxSystem::kernel_name(std::int64_t number) const {
    if (number < 0) return {};
    const std::string dev = std::to_string(number >> 20) + ":" + std::to_string(number & 0xFFFFF);
    std::error_code ec;
    const std::filesystem::path link =
        std::filesystem::read_symlink(sources_.sys_root / "dev" / "block" / dev, ec);
    const std::string name = link.filename().string();
    return !ec && is_device_name(name) ? name : std::string();
}

std::string LinuxSystem::disk_node(std::int64_t number) const {
    const std::string name = kernel_name(number);
    if (name.empty()) return {};
    std::error_code ec;
    if (std::filesystem::exists(sources_.sys_root / "class" / "block" / name / "partition", ec))
        return {};
    const std::string path = "/dev/" + name;
    return parse_device_filter(sources_.devices).names(path) ? path : std::string();
}

std::string LinuxSystem::disk_label(std::int64_t number) {
    // A name for a log line, without a new inventory read (lsblk, blkid,
    // probes) in the middle of a job.
    const std::string name = kernel_name(number);
    return name.empty() ? System::disk_label(number) : name;
}

int LinuxSystem::get_boot_disk_number() {
    // Protection names whole disks; the number of the first one stands for
    // "the system disk is known" where only a number is asked.
    const Reading r = read();
    if (!r.machine.protection.known) return -1;
    for (const std::string& name : r.machine.protection.disks) {
        if (const auto dev = sysfs_dev(sources_.sys_root, name))
            return static_cast<int>(linux_disk_number(*dev));
    }
    return -1;
}

ProtectedDisks LinuxSystem::protected_disks() {
    const Reading r = read();
    ProtectedDisks p;
    p.known = r.machine.protection.known;
    for (const std::string& name : r.machine.protection.disks) {
        const auto dev = sysfs_dev(sources_.sys_root, name);
        // A protected disk that cannot be numbered could not be kept out
        // of the lists: then nothing is a target.
        if (!dev) {
            p.known = false;
            continue;
        }
        p.numbers.insert(linux_disk_number(*dev));
    }
    return p;
}

std::optional<std::set<std::int64_t>> LinuxSystem::volume_disks(const std::string& key) {
    for (const LinuxDrive& d : read().machine.drives)
        for (const LinuxPartition& p : d.partitions)
            if (p.name == key) return std::set<std::int64_t>{linux_disk_number(d.dev)};
    return std::nullopt;
}

std::optional<std::string> LinuxSystem::system_volume_letter() {
    const std::string root = read().root_device;
    if (!is_device_name(root)) return std::nullopt;
    return root;
}

std::string LinuxSystem::system_drive() {
    return read().root_device;
}

nlohmann::json LinuxSystem::query_disks() {
    return linux_disks_json(read().machine);
}

std::vector<VolumeRecord> LinuxSystem::query_volumes() {
    return linux_volume_records(read().machine);
}

std::map<int, std::string> LinuxSystem::query_disk_media_types() {
    std::map<int, std::string> out;
    for (const LinuxDrive& d : read().machine.drives)
        out[static_cast<int>(linux_disk_number(d.dev))] = d.media;
    return out;
}

ShadowCopy LinuxSystem::create_vss_shadow(const std::string& key, const LogCallback& log) {
    if (log) log("⚠ Unter Linux gibt es keine Schattenkopie von " + key + ".");
    return {};
}

std::string LinuxSystem::disk_device_path(std::int64_t number) {
    for (const LinuxDrive& d : read().machine.drives)
        if (linux_disk_number(d.dev) == number && is_device_name(d.name)) return "/dev/" + d.name;
    return {};
}

std::string LinuxSystem::volume_device_path(const std::string& key) {
    return is_partition_name(key) ? "/dev/" + key : std::string();
}

DevicePtr LinuxSystem::open_disk(std::int64_t number, DeviceOptions options) {
    // A job opens the disk it has checked, also for the read-back after a
    // long copy or wipe, when a new inventory read would cost lsblk, blkid
    // and the probes; the inventory stays the answer where sysfs has none.
    std::string path = disk_node(number);
    if (path.empty()) path = disk_device_path(number);
    if (path.empty())
        throw OsError(ENODEV, "Platte " + std::to_string(number) + " ist nicht mehr da.", false);
    return open_linux_block_device(path,
                                   options.write ? LinuxOpen::write_exclusive : LinuxOpen::read);
}

DevicePtr LinuxSystem::open_volume(const std::string& key, DeviceOptions) {
    const std::string path = volume_device_path(key);
    if (path.empty()) throw OsError(ENODEV, "Kein Linux-Partitionsname: " + key, false);
    return open_linux_block_device(path, LinuxOpen::read);
}

DevicePtr LinuxSystem::open_snapshot(const std::string& device, DeviceOptions) {
    throw OsError(ENOTSUP, "Unter Linux gibt es keine Schattenkopien (" + device + ").", false);
}

DevicePtr LinuxSystem::lock_volume_device(const std::string& key, DeviceOptions) {
    // The exclusive open is the lock: refused while the partition is mounted,
    // and nothing can mount it while the handle stays open.
    const std::string path = volume_device_path(key);
    if (path.empty()) throw OsError(ENODEV, "Kein Linux-Partitionsname: " + key, false);
    return open_linux_block_device(path, LinuxOpen::write_exclusive);
}

std::unique_ptr<KeepAwake> LinuxSystem::keep_awake(const std::string& why) {
    return keep_system_awake(why);
}

void LinuxSystem::partition_table_changed(std::int64_t number, const LogCallback& log) {
    // The job's own checked disk, found by its number as disk_label() does:
    // the last inventory reading is stale after a copy of more than a moment,
    // and reading it again would add lsblk, blkid and the probes to every job.
    const std::string path = disk_node(number);
    if (path.empty()) return;
    const std::string name = path.substr(5);  // after "/dev/"
    if (update_kernel_partitions(path, (sources_.sys_root / "class" / "block" / name).string(),
                                 log) &&
        log)
        log("✅ Der Kernel kennt die Partitionen von " + name + " jetzt.");
    // udev makes the new partitions' links (/dev/disk/by-…) after the kernel
    // announced them; the lists read those.
    const std::string udevadm = LinuxMachineSources::linux_system_program("udevadm");
    if (!udevadm.empty()) {
        try {
            runner_->run(udevadm, {"settle", "--timeout=10"}, std::chrono::seconds(15));
        } catch (...) {
            // No udev running (a container, a minimal live system): nothing to wait for.
        }
    }
    {
        std::lock_guard lock(mu_);
        last_.reset();  // the lists must see the new partitions
    }
    notify_device_change();
}

}  // namespace velmora
