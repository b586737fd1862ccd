// run_ps and as_list against canned PowerShell replies: decoding, parsing and
// every way a child can fail.
#include "inventory/run_ps.h"
#include "os/oem_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "inventory/fake_runner.h"
#include "inventory/ps_output.h"
#include "os/os_error.h"

namespace velmora {
namespace {

using nlohmann::json;
using test::FakeRunner;
using test::RunCall;

// The fake runner records each call, so the command line can be checked without starting a
// process.
TEST(RunPs, StartsPowerShellWithTheScriptAsOneArgumentAndTheLimit) {
    FakeRunner runner("1");
    run_ps(runner, "Get-Disk | ConvertTo-Json", std::chrono::seconds(60));
    // This has to stop the test on failure, because indexing an empty call list on the next line
    // would be undefined.
    ASSERT_EQ(runner.calls.size(), 1u);
    const auto& call = runner.calls[0];
    EXPECT_EQ(call.program, "powershell");
    ASSERT_EQ(call.args.size(), 4u);
    EXPECT_EQ(call.args[0], "-NoProfile");
    EXPECT_EQ(call.args[1], "-NonInteractive");
    EXPECT_EQ(call.args[2], "-Command");
    EXPECT_EQ(call.limit, std::chrono::milliseconds(60000));

    // The first line switches the output encoding to UTF-8, then the script
    // follows unchanged.
    const std::string& script = call.args[3];
    // The first newline separates the added line from the caller's script. The added part must
    // therefore stay on one line, or the comparison of the rest with the script fails.
    const auto nl = script.find('\n');
    ASSERT_NE(nl, std::string::npos);
    const std::string first = script.substr(0, nl);
    // Only key pieces of the encoding line are looked for, so its exact wording may change as long
    // as both encodings and UTF8Encoding are still named.
    EXPECT_NE(first.find("[Console]::OutputEncoding"), std::string::npos);
    EXPECT_NE(first.find("$OutputEncoding"), std::string::npos);
    EXPECT_NE(first.find("UTF8Encoding"), std::string::npos);
    EXPECT_EQ(script.substr(nl + 1), "Get-Disk | ConvertTo-Json");
}

TEST(RunPs, DefaultLimitIsFortySeconds) {
    FakeRunner runner("1");
    run_ps(runner, "x");
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].limit, std::chrono::milliseconds(40000));
}

// Success is judged by the output alone. Blanks and line ends around the JSON are tolerated.
TEST(RunPs, ParsesTheReplyWhateverTheExitCode) {
    FakeRunner ok("  {\"a\": 1}\r\n");
    // The library reads a braced list of pairs that start with a string as an object and other
    // lists as an array, so the expected values are {"a": 1} and, below, [1, 2].
    EXPECT_EQ(run_ps(ok, "x"), json({{"a", 1}}));
    FakeRunner failed("[1,2]", 1);  // the exit code is not looked at
    EXPECT_EQ(run_ps(failed, "x"), json({1, 2}));
}

TEST(RunPs, KeepsUmlautsAndDropsAByteOrderMark) {
    FakeRunner plain("{\"FileSystemLabel\": \"Sicherung \xC3\x9C\"}");
    auto v = run_ps(plain, "x");
    // The result is an optional and is dereferenced next, so an empty one must end the test here.
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["FileSystemLabel"], "Sicherung \xC3\x9C");

    // EF BB BF is the UTF-8 byte order mark. The value must come out the same as in the reply
    // without it.
    FakeRunner bom("\xEF\xBB\xBF{\"FileSystemLabel\": \"Sicherung \xC3\x9C\"}\r\n");
    v = run_ps(bom, "x");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["FileSystemLabel"], "Sicherung \xC3\x9C");

    // ConvertTo-Json may also escape characters; the text comes out the same.
    FakeRunner escaped(R"({"FileSystemLabel": "Sicherung \u00dc \u003cneu\u003e \ud83d\udd12"})");
    v = run_ps(escaped, "x");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["FileSystemLabel"], "Sicherung \xC3\x9C <neu> \xF0\x9F\x94\x92");

    // Without the mark and the line end nothing is left, so this counts as an empty reply.
    FakeRunner bom_only("\xEF\xBB\xBF\r\n");
    EXPECT_FALSE(run_ps(bom_only, "x"));
}

TEST(RunPs, BadOutputGivesNothing) {
    // For "1 2" the first value alone would parse, but trailing content refuses the whole reply.
    // The UTF-16 row passes its length of 16 because a plain C string would end at the first zero
    // byte; in it, \0001 is the octal escape \000 followed by the digit 1.
    const struct {
        const char* what;
        std::string out;
    } cases[] = {
        {"empty", ""},
        {"blanks only", " \r\n\t "},
        {"not JSON", "Get-Disk : Der Begriff wurde nicht erkannt"},
        {"two values", "1 2"},
        {"truncated", "{\"disks\": [{\"Number\": 0"},
        {"UTF-16 reply", std::string("{\0\"\0a\0\"\0:\0 \0001\0}\0", 16)},
    };
    for (const auto& c : cases) {
        FakeRunner runner(c.out);
        EXPECT_FALSE(run_ps(runner, "x")) << c.what;
    }
}

// A reply the UTF-8 switch did not reach is read in the OEM code page
// (CP850 here) instead of emptying the whole list for one byte.
TEST(RunPs, ReplyThatIsNotUtf8IsReadInTheOemCodePage) {
    // No high byte here is valid UTF-8 where it stands: 9A, 99 and 84 are continuation bytes
    // without a lead byte, and E1 would open a three-byte sequence but is followed by a blank.
    const struct {
        std::string out, label;
    } cases[] = {
        {"[{\"FileSystemLabel\": \"Sicherung \x9A\"}, {\"FileSystemLabel\": \"Daten\"}]",
         "Sicherung \xC3\x9C"},  // Ü
        {"[{\"FileSystemLabel\": \"L\x99schen \xE1 \x84\"}]",
         "L\xC3\x96schen \xC3\x9F \xC3\xA4"},                               // Ö ß ä
        {"[{\"FileSystemLabel\": \"\xC0\xAF\"}]", "\xE2\x94\x94\xC2\xBB"},  // overlong "/" is └»
    };
    for (const auto& c : cases) {
        FakeRunner runner(c.out);
        const auto list = as_list(run_ps(runner, "x"));
        // as_list turns a refused reply into an empty list, so this check catches a failed
        // decoding before the first entry is read.
        ASSERT_FALSE(list.empty()) << c.label;
        EXPECT_EQ(list[0]["FileSystemLabel"], c.label);
    }
    // The second entry must survive the odd byte in the first one.
    FakeRunner two("[{\"FileSystemLabel\": \"Sicherung \x9A\"}, {\"FileSystemLabel\": \"Daten\"}]");
    EXPECT_EQ(as_list(run_ps(two, "x")).size(), 2u);
    // One input byte can grow to several: 81 becomes C3 BC, and the box character in the table
    // above takes three bytes. The output length cannot be taken from the input.
    EXPECT_EQ(cp850_to_utf8("\x81\x8E\xFF"), "\xC3\xBC\xC3\x84\xC2\xA0");  // ü Ä nbsp
}

TEST(RunPs, EveryRunnerFailureGivesNothing) {
    FakeRunner timeout;
    // The pushed function answers the call in place of a canned reply. Its return type is spelled
    // out because a body that only throws would otherwise be deduced as void.
    timeout.push([](const RunCall&) -> ProcessResult { throw ProcessTimeout("limit passed"); });
    EXPECT_FALSE(run_ps(timeout, "x"));

    FakeRunner missing;
    missing.push(
        [](const RunCall&) -> ProcessResult { throw OsError(2, "powershell not found", false); });
    EXPECT_FALSE(run_ps(missing, "x"));

    FakeRunner odd;
    // An int does not derive from std::exception, so only a catch-all handler keeps it from
    // reaching the caller.
    odd.push([](const RunCall&) -> ProcessResult { throw 42; });
    EXPECT_FALSE(run_ps(odd, "x"));
}

TEST(RunPs, RefusesHugeAndDeeplyNestedReplies) {
    // Valid JSON just over the size limit: a string of PS_MAX_OUTPUT bytes.
    std::string huge = "\"" + std::string(PS_MAX_OUTPUT, 'a') + "\"";
    // The two quotes bring the reply to PS_MAX_OUTPUT + 2 bytes.
    FakeRunner big(std::move(huge));
    EXPECT_FALSE(run_ps(big, "x"));

    // The brackets balance, so the text is valid JSON, only extremely deep. A reader that recursed
    // once per level could run out of stack on it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    FakeRunner nested(deep);
    EXPECT_FALSE(run_ps(nested, "x"));

    // Brackets inside strings do not count as nesting.
    FakeRunner in_string("{\"FriendlyName\": \"" + std::string(1000, '[') + "\\\"{\"}");
    // The name also holds an escaped quote followed by a brace. A depth count that ignored the
    // backslash would think the string had ended there and count the brace.
    EXPECT_TRUE(run_ps(in_string, "x"));

    // This builds PS_MAX_VALUES + 1 empty objects side by side, so the number of values is over
    // the limit while the nesting is only two levels.
    std::string flood = "[";
    for (std::size_t i = 0; i < PS_MAX_VALUES; ++i) flood += "{},";
    flood += "{}]";
    FakeRunner many(std::move(flood));
    EXPECT_FALSE(run_ps(many, "x"));

    // The counterpart to the flood: a long but plausible list must pass. Each record ends in a
    // comma, so a final {} is needed to close the array, which makes 10001 entries.
    std::string plenty = "[";
    for (int i = 0; i < 10000; ++i) plenty += "{\"Number\": 1},";
    plenty += "{}]";
    FakeRunner fine(std::move(plenty));
    const auto v = run_ps(fine, "x");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->size(), 10001u);

    // The depth limit is inclusive: exactly PS_MAX_DEPTH levels are still accepted.
    const std::string ok_depth = std::string(PS_MAX_DEPTH, '[') + std::string(PS_MAX_DEPTH, ']');
    FakeRunner at_limit(ok_depth);
    EXPECT_TRUE(run_ps(at_limit, "x"));
}

// An absent reply and an empty array both give no items, so callers can loop over the result
// without checking the optional first.
TEST(AsList, NormalisesLoneValuesAndNothing) {
    EXPECT_TRUE(as_list(std::nullopt).empty());
    EXPECT_EQ(as_list(json::array()).size(), 0u);

    const json arr = json::parse(R"([{"a":1},{"a":2}])");
    const auto list = as_list(arr);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["a"], 2);

    // ConvertTo-Json writes a lone object for exactly one item.
    const json lone = json::parse(R"({"a":1})");
    ASSERT_EQ(as_list(lone).size(), 1u);
    EXPECT_EQ(as_list(lone)[0], lone);
    EXPECT_EQ(as_list(json(5)), std::vector<json>{json(5)});
    // A JSON null is a value and becomes one item, in contrast to std::nullopt, which gives none.
    EXPECT_EQ(as_list(json(nullptr)), std::vector<json>{json(nullptr)});
}

TEST(Utf8, StrictValidation) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("L\xC3\x96SCHEN \xE2\x80\x94 \xF0\x9F\x94\x92"));  // Ö — 🔒
    EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF"));                              // U+10FFFF
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));                             // above U+10FFFF
    // These three bytes would decode to 2F, the slash, which fits in one byte. A strict check must
    // refuse the longer spelling.
    EXPECT_FALSE(is_valid_utf8("\xE0\x80\xAF"));                                 // overlong
    EXPECT_FALSE(is_valid_utf8("\xC3"));                                         // cut off
    EXPECT_FALSE(is_valid_utf8("\xE2\x80"));                                     // cut off
    // The byte FF does not occur in UTF-8 at any position.
    EXPECT_FALSE(is_valid_utf8("\xFF"));
}

}  // namespace
}  // namespace velmora
