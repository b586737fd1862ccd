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

// Windows: asks Windows to start this program elevated ("runas") with
// relaunch_parameters(argv); the result is not examined. Elsewhere there is
// no elevation prompt to ask, and this returns false without doing anything.
bool relaunch_as_admin(const std::vector<std::string>& argv);

}  // namespace velmora
