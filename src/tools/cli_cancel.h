// Ctrl-C for velmora-cli: the console's interrupt only sets a flag, which the
// main thread hands on to the running engine, so the job's clean-up runs as
// after the window's cancel button. And the administrator check of Windows.
#pragma once

#include <atomic>

namespace velmora {

// Installs the handler (SIGINT and SIGTERM on POSIX, SetConsoleCtrlHandler
// on Windows) and returns the flag it sets. Idempotent.
std::atomic<bool>& install_cancel_handler();

// Windows: whether the process runs with administrator rights (an elevated
// token). Everywhere else: true, the OS itself refuses what is not allowed.
bool has_admin_rights();

}  // namespace velmora
