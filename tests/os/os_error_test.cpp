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
        EXPECT_EQ(std::string(e.what()).rfind("open /dev/x: ", 0), 0u) << e.what();
    }
}

TEST(OsError, KeepsAGivenMessageVerbatim) {
    OsError e(5, "Konnte Volume E: nicht oeffnen (Adminrechte? Laufwerk in Benutzung?)", false);
    EXPECT_STREQ(e.what(), "Konnte Volume E: nicht oeffnen (Adminrechte? Laufwerk in Benutzung?)");
}

#ifdef _WIN32
TEST(OsError, Win32AccessDeniedIsRecognisedAndHasSystemText) {
    OsError denied = OsError::from_win32(ERROR_ACCESS_DENIED, "CreateFileW");
    EXPECT_TRUE(denied.access_denied());
    OsError other = OsError::from_win32(ERROR_FILE_NOT_FOUND, "CreateFileW");
    EXPECT_FALSE(other.access_denied());
    EXPECT_GT(std::string(other.what()).size(), std::string("CreateFileW: ").size());
}
#endif

}  // namespace
}  // namespace velmora
