// The window's relaunch through pkexec: the argument vector reaches the
// program unchanged and without a shell, and pkexec's own exit codes are told
// apart from the program's.
#include "platform/linux_elevation.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(PkexecArgv, TheInstalledPathReplacesTheInvokedNameAndEveryArgumentStaysOneElement) {
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> expected;
    };
    const std::string exe = "/usr/bin/velmora";
    const std::vector<Case> cases = {
        // Started by a relative name or through a symlink: polkit needs the real path.
        {{"velmora"}, {"pkexec", exe}},
        {{"./build/velmora", "--flag"}, {"pkexec", exe, "--flag"}},
        // Blanks, quotes, shell characters and an empty argument reach the program as they are.
        {{"velmora", "two words", "$(rm -rf ~)", "a;b|c", "", "it's \"quoted\"", "ümlaut"},
         {"pkexec", exe, "two words", "$(rm -rf ~)", "a;b|c", "", "it's \"quoted\"", "ümlaut"}},
        // pkexec's own options after the program path are the program's, not pkexec's.
        {{"velmora", "--user", "nobody"}, {"pkexec", exe, "--user", "nobody"}},
        {{}, {"pkexec", exe}},
    };
    for (const Case& c : cases) EXPECT_EQ(pkexec_argv(exe, c.given), c.expected);
}

TEST(PkexecArgv, APathThatIsNotAbsoluteIsRefused) {
    // "-x" would be read by pkexec as an option, "velmora" looked up in root's PATH.
    for (const std::string exe : {"", "velmora", "-x", "bin/velmora"}) {
        EXPECT_THROW(pkexec_argv(exe, {"velmora"}), std::invalid_argument) << exe;
    }
}

TEST(RunPkexec, PkexecsOwnCodesAreToldApartFromTheProgramsStatus) {
    struct Case {
        const char* script;
        PkexecOutcome outcome;
        int exit_code;
    };
    for (const Case& c :
         {Case{"exit 0", PkexecOutcome::ran, 0}, Case{"exit 3", PkexecOutcome::ran, 3},
          Case{"kill -TERM $$", PkexecOutcome::ran, 128 + 15},
          Case{"exit 126", PkexecOutcome::dismissed, 0},
          Case{"exit 127", PkexecOutcome::not_authorized, 0}}) {
        const PkexecResult r = run_pkexec({"sh", "-c", c.script});
        EXPECT_EQ(r.outcome, c.outcome) << c.script;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.script;
        EXPECT_EQ(pkexec_failure_text(r).empty(), c.outcome == PkexecOutcome::ran) << c.script;
    }
}

TEST(RunPkexec, TheArgumentsArriveWithoutAShell) {
    // A split or expanded argument would change $# or $1.
    const PkexecResult r = run_pkexec(
        {"sh", "-c", "[ $# -eq 1 ] && [ \"$1\" = 'a b;$(false)' ]", "sh", "a b;$(false)"});
    EXPECT_EQ(r.outcome, PkexecOutcome::ran);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(RunPkexec, AMissingPkexecIsSaidSoInGerman) {
    const PkexecResult r = run_pkexec({"velmora-no-such-pkexec", "/usr/bin/velmora"});
    EXPECT_EQ(r.outcome, PkexecOutcome::missing);
    EXPECT_EQ(r.error, ENOENT);
    const std::string text = pkexec_failure_text(r);
    EXPECT_NE(text.find("pkexec wurde nicht gefunden"), std::string::npos) << text;
    EXPECT_NE(text.find("root-Rechte"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmora
