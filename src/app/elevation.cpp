// Administrator check and elevated relaunch.
#include "app/elevation.h"

#include "os/command_line.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>  // first: the shell headers need its types
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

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

bool relaunch_as_admin(const std::vector<std::string>& argv) {
    wchar_t exe[32768];
    const DWORD n = GetModuleFileNameW(nullptr, exe, static_cast<DWORD>(std::size(exe)));
    if (n == 0 || n >= std::size(exe)) return false;
    const std::wstring params = to_wide(relaunch_parameters(argv));
    ShellExecuteW(nullptr, L"runas", exe, params.c_str(), nullptr, SW_SHOWNORMAL);
    return true;
}

#else

bool is_admin() {
    return geteuid() == 0;
}

bool relaunch_as_admin(const std::vector<std::string>&) {
    return false;
}

#endif

}  // namespace velmora
