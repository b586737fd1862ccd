// The system folder's programs by their absolute paths.
#include "os/system_programs.h"

#ifdef _WIN32
#include <windows.h>

#include "os/win_text.h"
#endif

namespace velmora {

std::string system_program_path(const std::string& name) {
#ifdef _WIN32
    wchar_t buf[MAX_PATH * 2];
    const UINT n = GetSystemDirectoryW(buf, MAX_PATH * 2);
    // On success the count excludes the final null; one as large as the buffer means the path did
    // not fit.
    if (n == 0 || n >= MAX_PATH * 2) return {};
    std::string dir = from_wide(std::wstring(buf, n));
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    std::string lower;
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // Folded to lower case first, "DiskPart.EXE" is cut to "diskpart" and regains its ending
    // below; a bare ".exe" is too short to be cut.
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".exe") == 0)
        lower.resize(lower.size() - 4);
    if (lower == "powershell") return dir + "\\WindowsPowerShell\\v1.0\\powershell.exe";
    return dir + "\\" + lower + ".exe";
#else
    return name;
#endif
}

}  // namespace velmora
