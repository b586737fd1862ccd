// The elevated relaunch's parameter text: Windows must split it back into
// exactly the original arguments, quotes and backslashes included.
#include "platform/elevation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// The argument splitting of the Microsoft C runtime (and
// CommandLineToArgvW) for arguments after the program name.
std::vector<std::string> split_like_windows(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    // One round per argument: skip the blanks, then collect up to the next blank outside quotes.
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            // Backslashes are counted before they are written, because their meaning depends on
            // whether a quote follows the run.
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Before a quote, two backslashes stand for one, and an odd one left over makes
                // the quote literal. Three backslashes and a quote give one backslash and a quote
                // character.
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                // With no quote behind them, backslashes stand for themselves, as in the start of
                // a share path.
                arg.append(slashes, '\\');
                // The run may have ended at the end of the line or at a separating blank, and
                // neither belongs to the argument.
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
                    arg += line[i];
                    ++i;
                }
            }
        }
        // Pushed even when empty, so a bare pair of quotes counts as an argument, which the third
        // case below needs.
        out.push_back(arg);
    }
    return out;
}

TEST(Relaunch, EveryArgumentArrivesUnchanged) {
    const std::vector<std::vector<std::string>> cases = {
        {R"(C:\Program Files\Velmora\velmora.exe)"},
        {R"(C:\Velmora\velmora.exe)", "plain", "two words"},
        {"velmora.exe", R"(say "hi")", R"(ends\)", R"(dir with space\)", ""},
        {"velmora.exe", R"(\\server\share\)", R"(a\\"b)", "tab\there", "ümlaut — ok"},
    };
    for (const auto& argv : cases) {
        EXPECT_EQ(split_like_windows(relaunch_parameters(argv)), argv) << relaunch_parameters(argv);
    }
}

TEST(Relaunch, ThePartsUnescapedFormWouldBreakOnAQuote) {
    // Plain double quotes around each argument, nothing escaped inside.
    const std::vector<std::string> argv{"velmora.exe", R"(a" "b)"};
    std::string naive;
    for (const auto& a : argv) naive += (naive.empty() ? "" : " ") + ("\"" + a + "\"");
    EXPECT_NE(split_like_windows(naive), argv);
    EXPECT_EQ(split_like_windows(relaunch_parameters(argv)), argv);
}

#ifndef _WIN32
TEST(Relaunch, WithoutWindowsThereIsNoElevationPrompt) {
    EXPECT_FALSE(relaunch_as_admin({"velmora"}));
}
#endif

}  // namespace
}  // namespace velmora
