// Values that go into scripts, and the Windows command-line quoting.
#include <gtest/gtest.h>

#include "os/command_line.h"
#include "os/script_values.h"

namespace velmora {
namespace {

TEST(ScriptValues, DriveLetters) {
    struct Case {
        const char* in;
        const char* normalised;
        bool valid;
    };
    const Case cases[] = {
        {"C", "C", true},
        {"c", "C", true},
        {"c:", "C", true},
        {"D::", "D", true},
        {"z", "Z", true},
        {"", "", false},
        {":", "", false},
        {"CD", "CD", false},
        {"1", "1", false},
        {"C:\\", "C:\\", false},
        {"'", "'", false},
        {"C;", "C;", false},
        {"\xc3\x84", "\xc3\x84", false},  // "Ä" is no drive letter
        {" C", " C", false},
    };
    for (const auto& c : cases) {
        const std::string n = normalise_drive_letter(c.in);
        EXPECT_EQ(n, c.normalised) << c.in;
        EXPECT_EQ(is_drive_letter(n), c.valid) << c.in;
    }
}

TEST(ScriptValues, ShadowCopyIds) {
    EXPECT_TRUE(is_shadow_copy_id("{5EED0000-0000-4000-8000-000000000001}"));
    EXPECT_TRUE(is_shadow_copy_id("{abcdef01-2345-6789-abcd-ef0123456789}"));
    for (const char* bad :
         {"", "{}", "5EED0000-0000-4000-8000-000000000001", "{5EED0000-0000-4000-8000-00000000000}",
          "{5EED0000-0000-4000-8000-0000000000011}", "{5EED0000_0000-4000-8000-000000000001}",
          "{5EED0000-0000-4000-8000-00000000000G}", "{5EED0000-0000-4000-8000-000000000001}'",
          "{5EED0000-0000-4000-8000-0000000000'}"}) {
        EXPECT_FALSE(is_shadow_copy_id(bad)) << bad;
    }
}

// CommandLineToArgvW's rules: 2n backslashes + quote → n backslashes and a
// quote toggle; 2n+1 backslashes + quote → n backslashes and a literal quote;
// backslashes not before a quote are literal.
TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* arg;
        const char* quoted;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        {"C:\\path\\", "C:\\path\\"},              // no blank: left alone
        {"C:\\my path\\", "\"C:\\my path\\\\\""},  // trailing backslash doubled
        {"a\\\"b", "\"a\\\\\\\"b\""},              // backslash before quote: 2n+1
        {"a\\\\b c", "\"a\\\\b c\""},              // backslashes not before a quote stay
        {"line\nbreak", "\"line\nbreak\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.arg), c.quoted) << c.arg;
}

TEST(CommandLine, ProgramInPlainQuotesThenArguments) {
    EXPECT_EQ(build_windows_command_line("C:\\Program Files\\x.exe", {"/s", "C:\\T\\a b.txt", ""}),
              "\"C:\\Program Files\\x.exe\" /s \"C:\\T\\a b.txt\" \"\"");
}

}  // namespace
}  // namespace velmora
