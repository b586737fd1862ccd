// Windows' own tools that rebuild a copied Windows' start: bcdboot for its
// boot files, reg for the system drive's entry in its MountedDevices, and the
// storage cmdlets for a drive letter lent to a partition that has none. Every
// value that goes into a command line is checked first, and every command
// runs as an argument vector with a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/log_callback.h"
#include "os/process_runner.h"
#include "platform/system.h"

namespace velmora {

inline constexpr std::chrono::seconds START_TOOL_LIMIT{60};

// Where the copy's SYSTEM hive is loaded while it is edited.
inline constexpr const char* COPY_HIVE_KEY = "HKLM\\VelmoraCopy";

// "E:\Windows", "/s", "S:", "/f", "UEFI"; empty when a letter is not one
// ASCII letter.
std::vector<std::string> bcdboot_args(const std::string& windows_letter,
                                      const std::string& boot_letter, StartFirmware firmware);
// bcdboot with those arguments; ok is exit code 0. Never throws.
ToolResult run_bcdboot(ProcessRunner& runner, const std::string& windows_letter,
                       const std::string& boot_letter, StartFirmware firmware);

// reg load, reg add of "\DosDevices\C:" as REG_BINARY, and reg unload, which
// runs whenever load was tried, also after a failed or timed-out add. ok only
// when all three succeeded. Never throws.
ToolResult run_system_drive_edit(ProcessRunner& runner, const std::string& windows_letter,
                                 const std::vector<std::uint8_t>& value);

// PowerShell: the partition at `offset` of disk `number` gets the next free
// letter (Add-PartitionAccessPath -AssignDriveLetter), read back from
// Get-Partition. Nothing when it fails or the reply is no single letter.
std::string assign_letter_script(std::int64_t number, std::uint64_t offset);
std::optional<std::string> run_assign_letter(ProcessRunner& runner, std::int64_t number,
                                             std::uint64_t offset);
// Remove-PartitionAccessPath for "{letter}:\"; false when it failed.
std::string remove_letter_script(std::int64_t number, std::uint64_t offset,
                                 const std::string& letter);
bool run_remove_letter(ProcessRunner& runner, std::int64_t number, std::uint64_t offset,
                       const std::string& letter);

// The start files on volume `letter` as Win32 finds them; nothing off Windows
// or for a letter that is not one.
std::optional<StartFiles> native_start_files(const std::string& letter);

}  // namespace velmora
