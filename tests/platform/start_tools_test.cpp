// Windows' start tools as run: bcdboot's and reg's argument vectors from
// checked letters only, the hive unloaded after every failure, and the
// letter lent to a partition read back from Get-Partition's reply.
#include "platform/start_tools.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_util.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::FakeRunner;
using test::RunCall;
using Args = std::vector<std::string>;

// Twenty-four equal bytes: a length the edit accepts, where the 16 bytes further down are refused.
// Its hex text is simply AB repeated.
const std::vector<std::uint8_t> GPT_VALUE(24, 0xAB);

// Gives the same result to each call, whatever the program. The lambda holds its own copy of r, so
// it stays valid after this function returns.
FakeRunner replying(ProcessResult r) {
    return FakeRunner([r](const RunCall&) { return r; });
}

TEST(StartTools, BcdbootGetsTheCopysFoldersAsOneArgumentEach) {
    // The reply ends in a line break, and the out text expected below has none.
    FakeRunner runner = replying({0, "Boot files successfully created.\r\n", ""});
    const ToolResult r = run_bcdboot(runner, "e", "S", StartFirmware::uefi);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "Boot files successfully created.");
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].program, "bcdboot");
    // The lower-case "e" passed in comes out as E. The folder, the switch and the letter are
    // separate elements, so nothing depends on quoting.
    EXPECT_EQ(runner.calls[0].args, (Args{"E:\\Windows", "/s", "S:", "/f", "UEFI"}));
    EXPECT_EQ(runner.calls[0].limit, 60s);
    EXPECT_EQ(bcdboot_args("F", "F", StartFirmware::bios),
              (Args{"F:\\Windows", "/s", "F:", "/f", "BIOS"}));
    // Anything but one letter never reaches a command line.
    for (const char* bad : {"", "EF", "1", "E:\\x", "E /s C", "Ä"}) {
        SCOPED_TRACE(bad);
        // One fresh runner takes all three refused calls for this letter, so its empty call list
        // proves that none of them started a program.
        FakeRunner none;
        EXPECT_FALSE(run_bcdboot(none, bad, "S", StartFirmware::uefi).ok);
        EXPECT_FALSE(run_bcdboot(none, "E", bad, StartFirmware::uefi).ok);
        EXPECT_FALSE(run_system_drive_edit(none, bad, GPT_VALUE).ok);
        EXPECT_TRUE(none.calls.empty());
    }
    // Here stdout is empty and the message is on stderr; a failed run must still hand that text
    // back in out.
    FakeRunner failing = replying({1, "", "BFSVC Error: Failure\r\n"});
    const ToolResult f = run_bcdboot(failing, "E", "S", StartFirmware::uefi);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.out, "BFSVC Error: Failure");
}

TEST(StartTools, TheHiveIsUnloadedWhateverTheEditDid) {
    struct Case {
        const char* name;
        // Counting calls: load, add, unload makes 3. When the load fails the add is skipped,
        // leaving load and unload, so 2.
        int add_exit;   // the exit code of "reg add"; -2: it times out
        int load_exit;  // -2: "reg load" times out
        bool ok;
        std::size_t calls;
    } cases[] = {
        {"all well", 0, 0, true, 3},         {"add refused", 1, 0, false, 3},
        {"add timed out", -2, 0, false, 3},  {"load refused", 0, 1, false, 2},
        {"load timed out", 0, -2, false, 2},
    };
    std::string ab_hex;
    // 24 bytes at two hex digits each give the 48 characters expected after /d.
    for (int i = 0; i < 24; ++i) ab_hex += "AB";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRunner runner([&](const RunCall& call) -> ProcessResult {
            const std::string verb = call.args.at(0);
            // The first argument selects the exit code. "unload" falls through to 0, so a case can
            // fail only through its load or its add.
            const int code = verb == "load" ? c.load_exit : verb == "add" ? c.add_exit : 0;
            // A timeout arrives as an exception, not as an exit code. The edit has to catch it, or
            // the unload would be skipped and this test would end in a throw.
            if (code == -2) throw ProcessTimeout("reg: Zeitlimit überschritten");
            return ProcessResult{code, code == 0 ? "ok" : "FEHLER", ""};
        });
        const ToolResult r = run_system_drive_edit(runner, "e", GPT_VALUE);
        // The unload succeeds in each case, yet a failed load or add must still decide the result.
        EXPECT_EQ(r.ok, c.ok) << r.out;
        // Stops the test on a wrong count, because the checks below index into the calls.
        ASSERT_EQ(runner.calls.size(), c.calls);
        EXPECT_EQ(runner.calls[0].args,
                  (Args{"load", "HKLM\\VelmoraCopy", "E:\\Windows\\System32\\config\\SYSTEM"}));
        if (c.calls == 3) {
            EXPECT_EQ(runner.calls[1].args,
                      (Args{"add", "HKLM\\VelmoraCopy\\MountedDevices", "/v",
                            "\\DosDevices\\C:", "/t", "REG_BINARY", "/d", ab_hex, "/f"}));
        }
        // Expected last even where the load itself failed or timed out.
        EXPECT_EQ(runner.calls.back().args, (Args{"unload", "HKLM\\VelmoraCopy"}));
        for (const RunCall& call : runner.calls) EXPECT_EQ(call.program, "reg");
    }
    // A value of neither form is no basic volume's ID: nothing is run.
    FakeRunner none;
    EXPECT_FALSE(run_system_drive_edit(none, "E", std::vector<std::uint8_t>(16, 1)).ok);
    EXPECT_TRUE(none.calls.empty());
}

TEST(StartTools, LentLetterIsTheOneGetPartitionNamesAtThatOffset) {
    EXPECT_NE(assign_letter_script(3, 1048576).find("Get-Partition -DiskNumber 3"),
              std::string::npos);
    EXPECT_NE(assign_letter_script(3, 1048576).find("$_.Offset -eq 1048576"), std::string::npos);
    // The lower-case "s" is written into the script as S:\.
    EXPECT_NE(remove_letter_script(3, 1048576, "s").find("-AccessPath 'S:\\'"), std::string::npos);
    struct Case {
        const char* reply;
        std::optional<std::string> letter;
    } cases[] = {
        {R"({"DriveLetter":"S","Offset":1048576,"Size":104857600})", "S"},
        {R"({"DriveLetter":"s","Offset":1048576,"Size":104857600})", "S"},
        // No letter came, another partition answered, or no one.
        {R"({"DriveLetter":"\u0000","Offset":1048576,"Size":104857600})", std::nullopt},
        {R"({"DriveLetter":"S","Offset":2097152,"Size":104857600})", std::nullopt},
        {R"({"DriveLetter":"S;C","Offset":1048576,"Size":104857600})", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        FakeRunner runner(c.reply);
        EXPECT_EQ(run_assign_letter(runner, 3, 1048576), c.letter);
        // One call even for a refused reply: the letter is judged from that single answer, without
        // a second try.
        ASSERT_EQ(runner.calls.size(), 1u);
        EXPECT_EQ(runner.calls[0].program, "powershell");
    }
    FakeRunner none;
    // A negative disk number, and below it a path in place of a bare letter, are both turned down
    // before the runner is used.
    EXPECT_EQ(run_assign_letter(none, -1, 1048576), std::nullopt);
    EXPECT_FALSE(run_remove_letter(none, 3, 1048576, "S:\\"));
    EXPECT_TRUE(none.calls.empty());
    // The quotes belong to the reply: it is the JSON string "ok", not the bare word.
    FakeRunner removed("\"ok\"");
    EXPECT_TRUE(run_remove_letter(removed, 3, 1048576, "S"));
}

}  // namespace
}  // namespace velmora
