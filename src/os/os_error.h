// The one error type for operating-system failures: it carries the OS error
// code, which system's code it is, and the OS's message text, and tells
// "access denied" apart from every other failure, which the jobs report
// differently. is_media_error is the one place that decides which read
// errors are a medium's bad sectors.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

// Which numbering `code` follows: errno, GetLastError(), or the program's own
// (a code of no operating system, never a media error).
enum class OsErrorSource { own, posix, win32 };

class OsError : public std::runtime_error {
  public:
    // `message` is the full text shown to the user ("❌ {message}").
    OsError(std::int64_t code, const std::string& message, bool access_denied,
            OsErrorSource source = OsErrorSource::own);

    std::int64_t code() const { return code_; }
    bool access_denied() const { return access_denied_; }
    OsErrorSource source() const { return source_; }

    // From a POSIX errno value; the message is "{context}: {strerror}".
    static OsError from_errno(int err, const std::string& context);
#ifdef _WIN32
    // From a GetLastError() value; the message is "{context}: {FormatMessage text}".
    static OsError from_win32(unsigned long err, const std::string& context);
#endif

  private:
    std::int64_t code_;
    bool access_denied_;
    OsErrorSource source_;
};

// True when a read failed because the medium could not give up those
// sectors: ERROR_CRC, ERROR_SECTOR_NOT_FOUND, ERROR_READ_FAULT and
// ERROR_IO_DEVICE from Windows; EIO, EILSEQ and ENODATA from POSIX. Only
// these may be skipped as unreadable sectors. Everything else (a device
// that was unplugged or is not ready, a shadow copy that Windows deleted,
// an invalid parameter, access denied, the program's own errors) would fail
// on every sector alike and must end the job.
bool is_media_error(const OsError& e);

// The Win32 codes the classification and the simulated machine use, as
// numbers so that they mean the same on every build.
namespace win32_code {
inline constexpr std::int64_t not_ready = 21;               // ERROR_NOT_READY
inline constexpr std::int64_t crc = 23;                     // ERROR_CRC
inline constexpr std::int64_t sector_not_found = 27;        // ERROR_SECTOR_NOT_FOUND
inline constexpr std::int64_t read_fault = 30;              // ERROR_READ_FAULT
inline constexpr std::int64_t invalid_parameter = 87;       // ERROR_INVALID_PARAMETER
inline constexpr std::int64_t no_such_device = 433;         // ERROR_NO_SUCH_DEVICE
inline constexpr std::int64_t io_device = 1117;             // ERROR_IO_DEVICE
inline constexpr std::int64_t device_not_connected = 1167;  // ERROR_DEVICE_NOT_CONNECTED
}  // namespace win32_code

}  // namespace velmora
