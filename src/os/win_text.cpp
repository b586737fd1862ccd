// UTF-8 to UTF-16 and back for Win32 calls, and the console's OEM code page to
// UTF-8 for what command-line tools print (Windows only).
#include "os/win_text.h"
#ifdef _WIN32

#include <windows.h>

namespace velmora {

// Converts text between UTF-8, UTF-16 and the OEM code page by calling the Win32 conversion twice:
// first without a buffer to learn the length, then into a string of that length. OEM text goes to
// UTF-16 first and from there through from_wide.
std::wstring to_wide(const std::string& utf8) {
    // The API rejects a length of 0, so empty text returns early.
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // The source length is passed explicitly, so n counts no terminator.
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string from_wide(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), s.data(), n,
                        nullptr, nullptr);
    return s;
}

std::string oem_to_utf8(const std::string& oem) {
    if (oem.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()), nullptr, 0);
    // Text that cannot be converted comes back unchanged.
    if (n <= 0) return oem;
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()), w.data(), n);
    return from_wide(w);
}

}  // namespace velmora

#endif
