/*
 * Turns errno and GetLastError values into exceptions with readable text, and picks out the
 * failures that stem from a bad medium. Both factories record which numbering the code follows,
 * and the classification looks at that source before it compares numbers: 5 is EIO on Linux but
 * ERROR_ACCESS_DENIED on Windows.
 */
#include "os/os_error.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace velmora {

OsError::OsError(std::int64_t code, const std::string& message, bool access_denied,
                 OsErrorSource source)
    : std::runtime_error(message), code_(code), access_denied_(access_denied), source_(source) {}

OsError OsError::from_errno(int err, const std::string& context) {
    const bool denied = err == EACCES || err == EPERM;
    std::string text = std::strerror(err);
    return OsError(err, context.empty() ? text : context + ": " + text, denied,
                   OsErrorSource::posix);
}

bool is_media_error(const OsError& e) {
    if (e.access_denied()) return false;
    switch (e.source()) {
        case OsErrorSource::win32:
            return e.code() == win32_code::crc || e.code() == win32_code::sector_not_found ||
                   e.code() == win32_code::read_fault || e.code() == win32_code::io_device;
        case OsErrorSource::posix:
#ifdef ENODATA
            if (e.code() == ENODATA) return true;
#endif
            return e.code() == EIO || e.code() == EILSEQ;
        // Errors built without a source land here whatever their number: an own code of 5 is not
        // EIO.
        case OsErrorSource::own:
            break;
    }
    return false;
}

#ifdef _WIN32
OsError OsError::from_win32(unsigned long err, const std::string& context) {
    wchar_t* buf = nullptr;
    // The system allocates the buffer and stores its address in buf, hence the cast and the
    // LocalFree below. Inserts such as %1 stay unexpanded, since no arguments are passed.
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, err, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text;
    if (n > 0 && buf) {
        // n leaves out the terminating null, so len does too.
        int len =
            WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<size_t>(len));
        WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), text.data(), len, nullptr,
                            nullptr);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                                 text.back() == '.'))
            text.pop_back();
    }
    if (buf) LocalFree(buf);
    // Also catches a message that the trimming emptied.
    if (text.empty()) text = "Windows-Fehler " + std::to_string(err);
    const bool denied = err == ERROR_ACCESS_DENIED;
    return OsError(static_cast<std::int64_t>(err), context.empty() ? text : context + ": " + text,
                   denied, OsErrorSource::win32);
}
#endif

}  // namespace velmora
