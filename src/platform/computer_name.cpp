// GetComputerNameW / gethostname behind one function.
#include "platform/computer_name.h"

#ifdef _WIN32
#include <windows.h>

#include "os/win_text.h"
#else
#include <unistd.h>
#endif

namespace velmora {

std::string computer_name() {
#ifdef _WIN32
    wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
    // Goes in as the buffer size with the terminator, comes back as the name's length without it.
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(buf, &n)) return {};
    return from_wide(std::wstring(buf, n));
#else
    // A cut-off name may come without a terminator; the zeroed last byte, withheld from the call,
    // supplies it.
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
#endif
}

}  // namespace velmora
