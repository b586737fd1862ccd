// Reads the real machine: lsblk (through the process runner, with a time
// limit), sysfs, the mount and swap tables, /dev/disk/by-id and blkid for
// what lsblk leaves out, and builds the drive model from them.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "os/process_runner.h"
#include "platform/linux/linux_drives.h"

namespace velmora {

// Where the reader looks; tests point it at fake trees and stand-in programs.
struct LinuxMachineSources {
    std::filesystem::path sys_root = "/sys";
    std::filesystem::path mountinfo = "/proc/self/mountinfo";
    std::filesystem::path swaps = "/proc/swaps";
    std::filesystem::path by_id = "/dev/disk/by-id";
    std::filesystem::path dev_root = "/dev";  // the device nodes, for the exclusive-use probe
    // Absolute paths from the system's program folders (never PATH: the
    // program runs as root). Empty: not installed.
    std::string lsblk = linux_system_program("lsblk");
    std::string blkid = linux_system_program("blkid");
    // The VELMORA_DEVICES value; by default the process's environment.
    std::optional<std::string> devices = devices_from_environment();
    std::chrono::milliseconds lsblk_limit{20000};
    std::chrono::milliseconds blkid_limit{5000};  // per device

    static std::string linux_system_program(const std::string& name);
    static std::optional<std::string> devices_from_environment();
};

// The inputs as they are now. Absent when lsblk cannot be run or its reply
// is not understood. Never throws.
std::optional<LinuxInputs> read_linux_inputs(ProcessRunner& runner,
                                             const LinuxMachineSources& sources = {});

// The model of the machine. Never throws; on failure no drives and
// protection not known (closed).
LinuxMachine read_linux_machine(ProcessRunner& runner, const LinuxMachineSources& sources = {});

}  // namespace velmora
