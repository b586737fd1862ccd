// The interrupt handlers and the administrator check.
#include "tools/cli_cancel.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <csignal>
#endif

namespace velmora {

namespace {

std::atomic<bool> g_cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
    // Closing the console is left to the default: Windows ends the process
    // right after any handler returns, so a flag could not save the clean-up.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        g_cancel.store(true);
        return TRUE;  // handled: the process keeps running until the clean-up is done
    }
    return FALSE;
}
#else
extern "C" void on_signal(int) {
    g_cancel.store(true);
}
#endif

}  // namespace

std::atomic<bool>& install_cancel_handler() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
#endif
    return g_cancel;
}

bool has_admin_rights() {
#ifdef _WIN32
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
#else
    return ::geteuid() == 0;
#endif
}

}  // namespace velmora
