// diskpart with a script file: any list of commands, and the two lists that
// take a disk offline and bring it back online, each clearing its read-only
// flag. diskpart stops at the first command that fails, so the order matters:
// "online disk" fails on a read-only disk, and a disk left read-only (by a
// SAN policy, usual on Server editions, iSCSI and SAS) cannot be written.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "os/process_runner.h"
#include "platform/system.h"  // DiskpartResult

namespace velmora {

inline constexpr std::chrono::seconds DISKPART_LIMIT{60};

// Line break of script files: CRLF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr const char* DISKPART_EOL = "\r\n";
#else
inline constexpr const char* DISKPART_EOL = "\n";
#endif

// Every command on its own line, the file ending in a line break.
std::string diskpart_script(const std::vector<std::string>& commands);

// "select disk N", "offline disk", "attributes disk clear readonly"; without
// "offline disk" for a disk that is offline already (a copy left offline by an
// earlier clone), which diskpart would refuse.
std::vector<std::string> disk_offline_commands(std::int64_t number, bool already_offline = false);
// "select disk N", "attributes disk clear readonly", "online disk".
std::vector<std::string> disk_online_commands(std::int64_t number);

// Writes the commands to a fresh temporary ".txt" file, runs
// "diskpart /s <file>" and deletes the file in every case. ok is exit code 0;
// out is diskpart's standard output (standard error is dropped). Throws
// OsError when the file cannot be written or diskpart cannot be started,
// ProcessTimeout when it runs past `limit`.
DiskpartResult diskpart_run(ProcessRunner& runner, const std::vector<std::string>& commands,
                            std::chrono::milliseconds limit = DISKPART_LIMIT);

// The result for a disk number that no disk can have (a negative one):
// (false, "Ungültige Datenträgernummer: {number}").
DiskpartResult refused_disk_number(std::int64_t number);

// A negative number is refused without starting diskpart: (false, reason).
DiskpartResult disk_offline(ProcessRunner& runner, std::int64_t number,
                            bool already_offline = false);
DiskpartResult disk_online(ProcessRunner& runner, std::int64_t number);

}  // namespace velmora
