// Checks for values that go into PowerShell or diskpart scripts. Such values
// come from the system's own replies, but they are checked anyway, so no reply
// can ever change what a script does.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Trailing colons removed, ASCII letters upper-cased ("c:" → "C").
std::string normalise_drive_letter(const std::string& letter);

// Exactly one ASCII letter A–Z or a–z.
bool is_drive_letter(const std::string& letter);

// The GUID form in braces that WMI gives shadow-copy IDs:
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with hexadecimal digits.
bool is_shadow_copy_id(const std::string& id);

// Disk numbers are non-negative.
inline bool is_disk_number(std::int64_t number) {
    return number >= 0;
}

}  // namespace velmora
