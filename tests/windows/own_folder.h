// The folder of the running test program: the helper programs the Win32
// tests start (velmora_win_child.exe, planted stand-ins) are put there.
#pragma once

#include <windows.h>

#include <string>

#include "os/win_text.h"

namespace velmora::test {

inline std::string own_folder() {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring w(buf, n);
    return from_wide(w.substr(0, w.find_last_of(L"\\/")));
}

}  // namespace velmora::test
