// Root rights for the window on Linux: the pkexec command that starts the
// installed program again as root, and the German text for when that did not
// happen. The rights check itself is is_admin() (platform/elevation.h), which
// is geteuid() == 0 here.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// The argument vector of the relaunch, for execvp (no shell in between):
// "pkexec", then `exe`, then `args` without their first element (the name
// the program was invoked by), each element unchanged. `exe` must be the
// absolute path that the polkit policy names: polkit picks the action by it,
// and a relative or empty path would reach pkexec as something else (a
// leading "-" as one of its own options). Throws std::invalid_argument then.
std::vector<std::string> pkexec_argv(const std::string& exe, const std::vector<std::string>& args);

// How a relaunch through pkexec went.
enum class PkexecOutcome {
    ran,            // the program ran as root and ended with `exit_code`
    missing,        // pkexec (argv[0]) could not be started at all
    dismissed,      // the password dialog was closed (pkexec's 126)
    not_authorized  // no authorisation or no way to ask for it (pkexec's 127)
};

struct PkexecResult {
    PkexecOutcome outcome = PkexecOutcome::missing;
    int exit_code = 0;  // for ran: the program's status (128 + signal when killed)
    int error = 0;      // for missing: the errno of the start
};

// Starts `argv` (argv[0] looked up in PATH, inheriting the terminal and the
// environment) and waits until it ends. Never throws.
PkexecResult run_pkexec(const std::vector<std::string>& argv);

// The German message for a relaunch that gave no root rights; empty for ran.
std::string pkexec_failure_text(const PkexecResult& result);

// pkexec keeps DISPLAY and XAUTHORITY for a policy that allows a graphical
// program, but the root instance has its own home: when the session keeps its
// X cookie in the default ~/.Xauthority without naming it, XAUTHORITY is set
// to that file so the root instance can still open the display.
void name_default_xauthority();

}  // namespace velmora
