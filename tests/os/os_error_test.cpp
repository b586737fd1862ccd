/*
 * Checks the code, text and access-denied flag that OsError carries, and how is_media_error sorts
 * errors by them. The factory functions put the failed call in front of the text and work out the
 * flag from the code, while the constructor takes both as given. The classification reads the code
 * together with its source, because one number can mean different things in errno and in Win32.
 * The cases that ask Windows itself for error text are built only under _WIN32.
 */
#include "os/os_error.h"

#include <cerrno>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace velmora {
namespace {

TEST(OsError, TellsAccessDeniedApartFromOtherErrors) {
    struct Case {
        int err;
        bool denied;
    };
    for (Case c : {Case{EACCES, true}, Case{EPERM, true}, Case{ENOENT, false}, Case{EIO, false}}) {
        OsError e = OsError::from_errno(c.err, "open /dev/x");
        EXPECT_EQ(e.access_denied(), c.denied) << c.err;
        EXPECT_EQ(e.code(), c.err);
        // With a start position of 0, rfind can match only at index 0, so this demands a prefix;
        // the system's wording after it is left open.
        EXPECT_EQ(std::string(e.what()).rfind("open /dev/x: ", 0), 0u) << e.what();
    }
}

TEST(OsError, KeepsAGivenMessageVerbatim) {
    // No call name may be put in front of a finished message, and the code 5 must not leak into
    // the text.
    OsError e(5, "Konnte Volume E: nicht oeffnen (Adminrechte? Laufwerk in Benutzung?)", false);
    EXPECT_STREQ(e.what(), "Konnte Volume E: nicht oeffnen (Adminrechte? Laufwerk in Benutzung?)");
}

// Only a medium's own read errors may be skipped as bad sectors; a device
// that went away or refuses the request fails every sector alike.
TEST(OsError, OnlyMediaErrorsAreMediaErrors) {
    using S = OsErrorSource;
    struct Case {
        std::int64_t code;
        S source;
        bool media;
    };
    const Case cases[] = {
        {EIO, S::posix, true},
        {EILSEQ, S::posix, true},
#ifdef ENODATA
        {ENODATA, S::posix, true},
#endif
        {ENODEV, S::posix, false},
        {ENXIO, S::posix, false},
#ifdef ENOMEDIUM
        {ENOMEDIUM, S::posix, false},
#endif
        {EINVAL, S::posix, false},
        {EBADF, S::posix, false},
        {win32_code::crc, S::win32, true},
        {win32_code::sector_not_found, S::win32, true},
        {win32_code::read_fault, S::win32, true},
        {win32_code::io_device, S::win32, true},
        {win32_code::device_not_connected, S::win32, false},
        {win32_code::no_such_device, S::win32, false},
        {win32_code::not_ready, S::win32, false},
        {win32_code::invalid_parameter, S::win32, false},
        {5, S::win32, false},  // ERROR_ACCESS_DENIED, although EIO is 5 too
        // The program's own codes mean nothing to the classification, even
        // where the number is that of a media error.
        {EIO, S::own, false},
        {win32_code::crc, S::own, false},
    };
    for (const Case& c : cases) {
        const OsError e(c.code, "x", false, c.source);
        EXPECT_EQ(is_media_error(e), c.media) << c.code << " " << static_cast<int>(c.source);
    }
    EXPECT_TRUE(is_media_error(OsError::from_errno(EIO, "read")));
    EXPECT_FALSE(is_media_error(OsError::from_errno(ENODEV, "read")));
    // The same code and source count as a media error in the table above, where the flag is false,
    // so here the flag alone decides.
    EXPECT_FALSE(is_media_error(OsError(EIO, "x", true, S::posix)));  // denied is never media
}

#ifdef _WIN32
TEST(OsError, Win32MediaErrorsFromTheSystem) {
    EXPECT_TRUE(is_media_error(OsError::from_win32(ERROR_CRC, "ReadFile")));
    EXPECT_FALSE(is_media_error(OsError::from_win32(ERROR_DEVICE_NOT_CONNECTED, "ReadFile")));
}

TEST(OsError, Win32AccessDeniedIsRecognisedAndHasSystemText) {
    OsError denied = OsError::from_win32(ERROR_ACCESS_DENIED, "CreateFileW");
    EXPECT_TRUE(denied.access_denied());
    OsError other = OsError::from_win32(ERROR_FILE_NOT_FOUND, "CreateFileW");
    EXPECT_FALSE(other.access_denied());
    // The system text depends on the Windows language, so the test asks only that something
    // follows the prefix.
    EXPECT_GT(std::string(other.what()).size(), std::string("CreateFileW: ").size());
}
#endif

}  // namespace
}  // namespace velmora
