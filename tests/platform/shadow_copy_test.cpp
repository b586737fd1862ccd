// Shadow copies: the scripts, the reply handling and the warning line.
#include "platform/shadow_copy.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::FakeRunner;
using test::RunCall;

// Checks both halves of a shadow copy's life without PowerShell: create_vss_shadow sends a script
// to the runner and turns its JSON reply into an optional id and an optional device, and
// delete_vss_shadow takes that id to remove the snapshot. A FakeRunner supplies the reply and
// records the call, so script, time limit and result can be compared. A device is returned only on
// full success, while an id can come back alone so that it can still be deleted. Failures surface
// as one log line, not as exceptions.
constexpr const char* kId = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
// Without the C++ escapes the text starts with \\?\GLOBALROOT\Device\, and a reply whose device is
// "C:\Windows" is turned down below.
constexpr const char* kDevice = "\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy7";

// The text is captured by value because the runner keeps the lambda after this function has
// returned.
FakeRunner answering(std::string out) {
    return FakeRunner([out](const RunCall&) { return ProcessResult{0, out, ""}; });
}

// The script is the fourth argument. With fewer arguments the result is empty, so the searches in
// the tests fail instead of reading past the end. EXPECT is used since ASSERT cannot stand in a
// function that returns a value.
std::string script_of(const RunCall& c) {
    EXPECT_EQ(c.program, "powershell");
    return c.args.size() >= 4 ? c.args[3] : std::string();
}

TEST(ShadowCopy, SuccessReturnsIdAndDeviceAndLogsNothing) {
    // Built as JSON and dumped, so the backslashes of the device path are escaped correctly.
    nlohmann::json reply = {{"ok", true}, {"id", kId}, {"device", kDevice}};
    FakeRunner runner = answering(reply.dump());
    std::vector<std::string> log;
    const ShadowCopy s =
        create_vss_shadow(runner, "c:", [&](const std::string& m) { log.push_back(m); });
    EXPECT_EQ(s.id, kId);
    EXPECT_EQ(s.device, kDevice);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].limit, 60s);
    const std::string script = script_of(runner.calls[0]);
    // Without this setting many PowerShell errors only print a message and the script runs on,
    // past its own error handling.
    EXPECT_NE(script.find("$ErrorActionPreference = 'Stop'"), std::string::npos);
    EXPECT_NE(script.find("Get-WmiObject -List Win32_ShadowCopy"), std::string::npos);
    EXPECT_NE(script.find(".Create('C:\\', 'ClientAccessible')"), std::string::npos);
    EXPECT_NE(script.find("ReturnValue "), std::string::npos);
    EXPECT_NE(script.find("ConvertTo-Json"), std::string::npos);
}

// Replies that are not a usable snapshot, and the warning each one logs.
TEST(ShadowCopy, FailedRepliesLogOneWarningLine) {
    // The tests pass "d", and the message shows it as "D:".
    const std::string head = "⚠ Schattenkopie für D: fehlgeschlagen";
    const std::string tail =
        " — kopiere direkt, Konsistenz bei aktiv beschriebenem Laufwerk nicht garantiert.";
    struct Case {
        std::string reply;
        std::string detail;
    };
    // "ReturnValue 12" is turned into a text with its code, and an unknown code such as 99 is
    // shown as a number. Other error text is passed on as it is. An empty, missing or non-text err
    // gives no detail, and neither does a reply that is no JSON object.
    const Case cases[] = {
        {R"({"ok": false, "err": "ReturnValue 12"})",
         " (Fehler im Schattenkopie-Anbieter (Code 12))"},
        {R"({"ok": false, "err": "ReturnValue 8"})",
         " (Maximale Anzahl von Schattenkopien erreicht (Code 8))"},
        {R"({"ok": false, "err": "ReturnValue 99"})", " (Rückgabewert 99 (Code 99))"},
        {R"({"ok": false, "err": "Zugriff verweigert"})", " (Zugriff verweigert)"},
        {R"({"ok": false, "err": ""})", ""},
        {R"({"ok": false})", ""},
        {"", ""},  // no reply at all
        {"not json", ""},

        {R"({"ok": true, "id": "x' or '1'='1", "device": "\\\\?\\GLOBALROOT\\Device\\X"})", ""},
        {R"([1, 2])", ""},
        {R"({"ok": false, "err": 17})", ""},
    };
    for (const auto& c : cases) {
        FakeRunner runner = answering(c.reply);
        std::vector<std::string> log;
        const ShadowCopy s =
            create_vss_shadow(runner, "d", [&](const std::string& m) { log.push_back(m); });
        // This also holds for the reply with ok true and a malformed id: its device is not
        // returned either, since the snapshot could not be deleted by that id.
        EXPECT_FALSE(s.id) << c.reply;
        EXPECT_FALSE(s.device) << c.reply;
        ASSERT_EQ(log.size(), 1u) << c.reply;
        EXPECT_EQ(log[0], head + c.detail + tail) << c.reply;
    }
}

// A snapshot that exists but has no usable device is still named, so the
// clean-up deletes it; its failure line has no detail.
TEST(ShadowCopy, IdWithoutUsableDeviceIsKeptForTheCleanUp) {
    // A std::string, because the raw literals below cannot be joined to a plain character pointer
    // with +.
    const std::string id = kId;
    const std::string replies[] = {
        R"({"ok": true, "id": ")" + id + R"(", "device": ""})",
        R"({"ok": true, "id": ")" + id + R"("})",
        R"({"ok": true, "id": ")" + id + R"(", "device": null})",
        R"({"ok": true, "id": ")" + id + R"(", "device": "C:\\Windows"})",
        R"({"ok": false, "id": ")" + id + R"(", "err": "Zeitüberschreitung"})",
        R"({"ok": "true", "id": ")" + id + R"(", "device": "\\\\?\\GLOBALROOT\\Device\\X"})",
    };
    // In the first four replies the device is empty, missing, null or not a shadow copy path. In
    // the last two ok is false, or the text "true" instead of the JSON value, and then even a
    // well-formed device does not count.
    for (const std::string& reply : replies) {
        FakeRunner runner = answering(reply);
        std::vector<std::string> log;
        const ShadowCopy s =
            create_vss_shadow(runner, "d", [&](const std::string& m) { log.push_back(m); });
        EXPECT_EQ(s.id, id) << reply;
        EXPECT_FALSE(s.device) << reply;
        EXPECT_EQ(log.size(), 1u) << reply;
    }
}

TEST(ShadowCopy, FailureWithoutLogIsSilentAndRunnerErrorsAreSwallowed) {
    // The return type is named because a lambda that only throws would otherwise return void and
    // not fit the runner.
    FakeRunner runner([](const RunCall&) -> ProcessResult { throw ProcessTimeout("t"); });
    // The braces pass no log function, so the failure has to be handled without calling one.
    const ShadowCopy s = create_vss_shadow(runner, "C", {});
    EXPECT_FALSE(s.id);
    EXPECT_FALSE(s.device);
}

TEST(ShadowCopy, InvalidLetterIsRefusedWithoutPowerShell) {
    // One letter with an optional colon is accepted elsewhere in these tests, but "C:\" with its
    // backslash is not. The last entry would end the quoted path in the script if it were put
    // there.
    for (const char* bad : {"", "CD", "C:\\", "1", "C'); Remove-Item x; ('"}) {
        FakeRunner runner;
        std::vector<std::string> log;
        const ShadowCopy s =
            create_vss_shadow(runner, bad, [&](const std::string& m) { log.push_back(m); });
        EXPECT_FALSE(s.device) << bad;
        EXPECT_TRUE(runner.calls.empty()) << bad;
        ASSERT_EQ(log.size(), 1u) << bad;
        EXPECT_NE(log[0].find("fehlgeschlagen (ungültiger Laufwerksbuchstabe) — kopiere direkt"),
                  std::string::npos);
    }
}

TEST(ShadowCopy, DeleteRunsTheFilteredScript) {
    // An empty reply is enough, as deleting returns nothing to the caller.
    FakeRunner runner = answering("");
    delete_vss_shadow(runner, std::string(kId));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].limit, 30s);
    const std::string script = script_of(runner.calls[0]);
    EXPECT_NE(
        script.find("Get-WmiObject Win32_ShadowCopy -Filter \"ID='" + std::string(kId) + "'\""),
        std::string::npos);
    EXPECT_NE(script.find("Delete()"), std::string::npos);
    // The script handles errors inside PowerShell. Errors of the runner itself, such as a timeout,
    // have to be caught on the C++ side.
    EXPECT_NE(script.find("catch"), std::string::npos);
}

TEST(ShadowCopy, DeleteWithoutAUsableIdStartsNothing) {
    FakeRunner runner;
    delete_vss_shadow(runner, std::nullopt);
    delete_vss_shadow(runner, std::string());
    // The id becomes part of the quoted filter text, so it must have the full form of an id.
    // Starting with a brace is not enough.
    delete_vss_shadow(runner, std::string("{x}' OR ID LIKE '%"));
    EXPECT_TRUE(runner.calls.empty());
}

TEST(ShadowCopy, DeleteSwallowsEveryFailure) {
    FakeRunner runner([](const RunCall&) -> ProcessResult { throw ProcessTimeout("t"); });
    EXPECT_NO_THROW(delete_vss_shadow(runner, std::string(kId)));
}

}  // namespace
}  // namespace velmora
