// bcdboot, reg and the letter cmdlets, each run through the process runner.
#include "platform/start_tools.h"

#include "inventory/records.h"
#include "inventory/run_ps.h"
#include "os/script_values.h"
#include "partition/mounted_device_id.h"
#ifdef _WIN32
#include <windows.h>

#include "os/win_text.h"
#endif

namespace velmora {

namespace {

// The tools write in the console's OEM code page.
std::string tool_text(const ProcessResult& r) {
    // Standard output wins whenever it holds anything, and the error stream is used only when it
    // is empty. A tool that writes to both therefore loses its error text here.
    std::string out = r.out.empty() ? r.err : r.out;
#ifdef _WIN32
    out = oem_to_utf8(out);
#endif
    // Trailing line ends and blanks go, so "done\r\n" becomes "done" and text made only of them
    // ends up empty.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Turns a runner that throws, for instance at the time limit, into a failed result carrying the
// exception's text. The callers rely on this: run_system_drive_edit has no try block of its own
// and still has to reach its unload after a failed add.
ToolResult run_tool(ProcessRunner& runner, const std::string& program,
                    const std::vector<std::string>& args) {
    try {
        const ProcessResult r = runner.run(program, args, START_TOOL_LIMIT);
        return ToolResult{r.exit_code == 0, tool_text(r)};
    } catch (const std::exception& e) {
        return ToolResult{false, e.what()};
    }
}

std::string upper(const std::string& letter) {
    return normalise_drive_letter(letter);
}

}  // namespace

// An empty vector is the only sign of a bad letter, and run_bcdboot tests for it before starting
// anything. Both letters are checked because both become part of an argument.
std::vector<std::string> bcdboot_args(const std::string& windows_letter,
                                      const std::string& boot_letter, StartFirmware firmware) {
    if (!is_drive_letter(windows_letter) || !is_drive_letter(boot_letter)) return {};
    return {upper(windows_letter) + ":\\Windows", "/s", upper(boot_letter) + ":", "/f",
            firmware == StartFirmware::uefi ? "UEFI" : "BIOS"};
}

ToolResult run_bcdboot(ProcessRunner& runner, const std::string& windows_letter,
                       const std::string& boot_letter, StartFirmware firmware) {
    const std::vector<std::string> args = bcdboot_args(windows_letter, boot_letter, firmware);
    if (args.empty()) return ToolResult{false, "Ungültiger Laufwerksbuchstabe."};
    return run_tool(runner, "bcdboot", args);
}

ToolResult run_system_drive_edit(ProcessRunner& runner, const std::string& windows_letter,
                                 const std::vector<std::uint8_t>& value) {
    // Both checks come before the load, so bad input leaves no hive loaded and starts no process.
    if (!is_drive_letter(windows_letter))
        return ToolResult{false, "Ungültiger Laufwerksbuchstabe."};
    // 12 bytes (MBR) or 24 (GPT); anything else is no basic volume's ID.
    if (value.size() != 12 && value.size() != 24)
        return ToolResult{false, "Ungültige Kennung für MountedDevices."};
    const std::string hive = upper(windows_letter) + ":\\Windows\\System32\\config\\SYSTEM";
    // A std::string, because the subkey is appended with + below and two C strings cannot be
    // added.
    const std::string key = COPY_HIVE_KEY;
    const ToolResult load = run_tool(runner, "reg", {"load", key, hive});
    // The result of this unload is dropped on purpose: after a plain failed load there is nothing
    // to unload, and the load's own message is the one worth reporting.
    if (!load.ok) {
        // A load cut off by its time limit may still have happened.
        run_tool(runner, "reg", {"unload", key});
        return ToolResult{false, "reg load: " + load.out};
    }
    // The value name is always C:, whatever windows_letter is: that letter only locates the hive
    // file. /f overwrites an existing value without asking, since a prompt would have nobody to
    // answer it.
    const ToolResult add =
        run_tool(runner, "reg",
                 {"add", key + "\\MountedDevices", "/v", "\\DosDevices\\C:", "/t", "REG_BINARY",
                  "/d", hex_bytes(value), "/f"});
    // Unload before looking at the add's result. A hive left loaded keeps its file in use and
    // occupies the key that the next edit loads into.
    const ToolResult unload = run_tool(runner, "reg", {"unload", key});
    // If both steps failed, the add is reported, being the earlier one.
    if (!add.ok) return ToolResult{false, "reg add: " + add.out};
    if (!unload.ok) return ToolResult{false, "reg unload: " + unload.out};
    return ToolResult{true, add.out};
}

// The search appears twice because $p still describes the partition as it was before the letter
// was assigned; the second search reads the new letter. If no partition starts at that offset, the
// script prints nothing.
std::string assign_letter_script(std::int64_t number, std::uint64_t offset) {
    const std::string find = "Get-Partition -DiskNumber " + std::to_string(number) +
                             " | Where-Object { $_.Offset -eq " + std::to_string(offset) + " }";
    return "$p = " + find +
           "\nif ($p) { $p | Add-PartitionAccessPath -AssignDriveLetter -ErrorAction Stop\n  " +
           find + " | Select-Object DriveLetter,Offset,Size | ConvertTo-Json -Depth 3 }";
}

std::optional<std::string> run_assign_letter(ProcessRunner& runner, std::int64_t number,
                                             std::uint64_t offset) {
    if (!is_disk_number(number)) return std::nullopt;
    const std::optional<nlohmann::json> reply =
        run_ps(runner, assign_letter_script(number, offset));
    // Only a single object counts; an array, as several matches would give, is refused.
    if (!reply || !reply->is_object()) return std::nullopt;
    const PartitionRecord r = partition_record_from_json(*reply);
    // The offset is compared again so that a letter is returned only for the partition that was
    // asked for.
    if (r.Offset != offset || !is_drive_letter(r.DriveLetter)) return std::nullopt;
    return upper(r.DriveLetter);
}

std::string remove_letter_script(std::int64_t number, std::uint64_t offset,
                                 const std::string& letter) {
    // With -ErrorAction Stop a failed removal ends the script before 'ok' is printed, so
    // run_remove_letter can take that word as proof. The letter lands inside a quoted PowerShell
    // string and is not checked here; the caller must do it.
    return "Get-Partition -DiskNumber " + std::to_string(number) +
           " | Where-Object { $_.Offset -eq " + std::to_string(offset) +
           " } | Remove-PartitionAccessPath -AccessPath '" + upper(letter) +
           ":\\' -ErrorAction Stop\n'ok' | ConvertTo-Json";
}

bool run_remove_letter(ProcessRunner& runner, std::int64_t number, std::uint64_t offset,
                       const std::string& letter) {
    if (!is_disk_number(number) || !is_drive_letter(letter)) return false;
    const std::optional<nlohmann::json> reply =
        run_ps(runner, remove_letter_script(number, offset, letter));
    return reply && reply->is_string() && *reply == "ok";
}

std::optional<StartFiles> native_start_files(const std::string& letter) {
    if (!is_drive_letter(letter)) return std::nullopt;
#ifdef _WIN32
    const std::string root = upper(letter) + ":\\";
    // False covers a missing file, an unreadable path and a directory of that name alike. A volume
    // that cannot be read thus yields three false flags, not an empty optional.
    auto is_file = [&](const char* rest) {
        const DWORD a = GetFileAttributesW(to_wide(root + rest).c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
    };
    StartFiles f;
    f.windows = is_file("Windows\\System32\\config\\SYSTEM");
    f.uefi_manager = is_file("EFI\\Microsoft\\Boot\\bootmgfw.efi");
    f.bios_manager = is_file("bootmgr");
    return f;
#else
    return std::nullopt;
#endif
}

}  // namespace velmora
