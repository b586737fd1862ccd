// Administrator rights: the check at start and the elevated relaunch.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// Windows: IsUserAnAdmin() is non-zero. Elsewhere: the effective user is root.
bool is_admin();

// The parameter text of the elevated relaunch: every argument of `argv`, the
// program path included, quoted so that Windows splits the text back into
// exactly these arguments (an argument may hold blanks, quotes, backslashes).
std::string relaunch_parameters(const std::vector<std::string>& argv);

// Windows: ShellExecuteW(nullptr, "runas", exe, relaunch_parameters(argv),
// nullptr, SW_SHOWNORMAL). Returns whether Windows reported the start as
// done (it is false when the user declines). Elsewhere: false, nothing done.
bool shell_execute_runas(const std::string& exe, const std::vector<std::string>& argv);

// Asks Windows to start this program's own executable elevated with `argv`
// (see shell_execute_runas); the caller ignores the result and ends. Returns
// false where there is no elevation prompt to ask (not Windows).
bool relaunch_as_admin(const std::vector<std::string>& argv);

}  // namespace velmora
