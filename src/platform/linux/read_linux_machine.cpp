// The one place that reads the running Linux machine for the drive model.
#include "platform/linux/read_linux_machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace velmora {

namespace fs = std::filesystem;

namespace {

std::string read_whole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The device a path is (a device node) or lies on (a file): what stat says.
std::optional<DevNumber> device_of_path(const std::string& path, bool node) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    if (node) {
        if (!S_ISBLK(st.st_mode)) return std::nullopt;
        return DevNumber{major(st.st_rdev), minor(st.st_rdev)};
    }
    return DevNumber{major(st.st_dev), minor(st.st_dev)};
}

// "/dev/disk/by-uuid/…" → "/dev/sda2"; the path unchanged when it cannot be followed.
std::string follow_links(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::canonical(path, ec);
    return ec ? path : p.string();
}

// Kernel name → its names in /dev/disk/by-id (partitions' names left out).
std::map<std::string, std::vector<std::string>> read_by_id(const fs::path& dir) {
    std::map<std::string, std::vector<std::string>> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string id = it->path().filename().string();
        if (id.find("-part") != std::string::npos) continue;
        std::error_code ec2;
        const fs::path target = fs::canonical(it->path(), ec2);
        if (!ec2) out[target.filename().string()].push_back(id);
    }
    return out;
}

BlockState read_block_state(const LinuxMachineSources& src) {
    BlockState state;
    state.sysfs = read_sysfs_facts(src.sys_root);
    state.mounts = parse_mountinfo(read_whole(src.mountinfo));
    state.swaps = parse_swaps(read_whole(src.swaps));
    // What the tables leave open, the file system answers.
    for (auto& [name, b] : state.sysfs.devices)
        if (!b.backing_file.empty()) b.backing_dev = device_of_path(b.backing_file, false);
    for (auto& s : state.swaps) s.dev = device_of_path(s.path, !s.is_file);
    for (auto& m : state.mounts)
        if (m.source.starts_with("/dev/")) m.source = follow_links(m.source);
    return state;
}

// Whether another program holds the device exclusively: an O_EXCL open is
// refused with EBUSY (it is closed again at once when it succeeds).
bool held_exclusively(const fs::path& node) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EBUSY;
}

DeviceFilter read_filter(const LinuxMachineSources& src) {
    DeviceFilter f = parse_device_filter(src.devices);
    // A link such as /dev/disk/by-id/usb-… names the device it points to.
    std::set<std::string> entries;
    for (const auto& e : f.entries) entries.insert(follow_links(e));
    f.entries = std::move(entries);
    return f;
}

}  // namespace

std::string LinuxMachineSources::linux_system_program(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"}) {
        const std::string path = dir + name;
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) return path;
    }
    return {};
}

std::optional<std::string> LinuxMachineSources::devices_from_environment() {
    const char* v = std::getenv(kDevicesVariable);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<LinuxInputs> read_linux_inputs(ProcessRunner& runner,
                                             const LinuxMachineSources& src) {
    try {
        if (src.lsblk.empty()) return std::nullopt;
        const ProcessResult r =
            runner.run(src.lsblk, {"--json", "--bytes", "--output-all"}, src.lsblk_limit);
        if (r.exit_code != 0) return std::nullopt;
        auto devices = parse_lsblk_reply(r.out);
        if (!devices) return std::nullopt;
        LinuxInputs in;
        in.lsblk = std::move(*devices);
        in.state = read_block_state(src);
        in.by_id = read_by_id(src.by_id);
        in.filter = read_filter(src);
        for (const auto& name : shown_devices(in))
            if (held_exclusively(src.dev_root / name)) in.state.exclusive_elsewhere.insert(name);
        if (!src.blkid.empty()) {
            for (const auto& name : devices_to_probe(in)) {
                try {
                    // Exit code 2: nothing found, which is an answer too.
                    const ProcessResult p = runner.run(
                        src.blkid, {"-p", "-o", "udev", "/dev/" + name}, src.blkid_limit);
                    if (p.exit_code == 0) in.probes[name] = parse_blkid_udev(p.out);
                } catch (...) {
                    // One device that does not answer leaves only its own facts open.
                }
            }
        }
        return in;
    } catch (...) {
        return std::nullopt;
    }
}

LinuxMachine read_linux_machine(ProcessRunner& runner, const LinuxMachineSources& src) {
    try {
        const auto in = read_linux_inputs(runner, src);
        if (!in) return {};
        return build_linux_machine(*in);
    } catch (...) {
        return {};
    }
}

}  // namespace velmora
