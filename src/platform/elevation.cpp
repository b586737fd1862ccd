// Administrator check and elevated relaunch.
#include "platform/elevation.h"

#include "os/command_line.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>  // first: the shell headers need its types
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <cstdint>
#include <iterator>

#include "os/win_text.h"
#else
#include <unistd.h>
#endif

namespace velmora {

std::string relaunch_parameters(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& arg : argv) {
        if (!text.empty()) text += ' ';
        // Quoted (with escapes) wherever Windows would otherwise split or
        // change it, so each element arrives unchanged as one argument.
        text += quote_windows_argument(arg);
    }
    return text;
}

#ifdef _WIN32

bool is_admin() {
    return IsUserAnAdmin() != FALSE;
}

bool shell_execute_runas(const std::string& exe, const std::vector<std::string>& argv) {
    const std::wstring file = to_wide(exe);
    const std::wstring params = to_wide(relaunch_parameters(argv));
    const HINSTANCE done =
        ShellExecuteW(nullptr, L"runas", file.c_str(), params.c_str(), nullptr, SW_SHOWNORMAL);
    // Values above 32 mean success; anything else is an error code.
    return reinterpret_cast<std::intptr_t>(done) > 32;
}

bool relaunch_as_admin(const std::vector<std::string>& argv) {
    wchar_t exe[32768];
    const DWORD n = GetModuleFileNameW(nullptr, exe, static_cast<DWORD>(std::size(exe)));
    if (n == 0 || n >= std::size(exe)) return false;
    return shell_execute_runas(from_wide(std::wstring(exe, n)), argv);
}

#else

bool is_admin() {
    return geteuid() == 0;
}

bool shell_execute_runas(const std::string&, const std::vector<std::string>&) {
    return false;
}

bool relaunch_as_admin(const std::vector<std::string>&) {
    return false;
}

#endif

}  // namespace velmora
