// The one error type for operating-system failures: it carries the OS error
// code and the OS's message text, and tells "access denied" apart from every
// other failure, which the jobs report differently.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

class OsError : public std::runtime_error {
  public:
    // `message` is the full text shown to the user ("❌ {message}").
    OsError(std::int64_t code, const std::string& message, bool access_denied);

    std::int64_t code() const { return code_; }
    bool access_denied() const { return access_denied_; }

    // From a POSIX errno value; the message is "{context}: {strerror}".
    static OsError from_errno(int err, const std::string& context);
#ifdef _WIN32
    // From a GetLastError() value; the message is "{context}: {FormatMessage text}".
    static OsError from_win32(unsigned long err, const std::string& context);
#endif

  private:
    std::int64_t code_;
    bool access_denied_;
};

}  // namespace velmora
