// The Win32 pieces below the window under Wine: the elevated relaunch through
// ShellExecuteW "runas" and its argument quoting, the execution-state calls
// of keep-awake, private fonts, the Documents folder, the computer name and
// the taskbar button.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "common/test_paths.h"
#include "os/win_text.h"
#include "platform/computer_name.h"
#include "platform/documents_folder.h"
#include "platform/elevation.h"
#include "platform/keep_awake.h"
#include "platform/private_fonts.h"
#include "platform/taskbar_progress.h"
#include "windows/own_folder.h"

namespace velmora {
namespace {

using test::own_folder;

std::string read_all(const std::string& path) {
    std::ifstream f(to_wide(path).c_str(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A source-tree path as Wine shows it.
std::string wine_path(std::string unix_path) {
    for (char& c : unix_path)
        if (c == '/') c = '\\';
    return "Z:" + unix_path;
}

TEST(Elevation, RunasRelaunchDeliversEveryArgumentUnchanged) {
    const std::string out = own_folder() + "\\relaunch-args.txt";
    DeleteFileW(to_wide(out).c_str());
    // What the program hands over: its own path first, then its arguments.
    const std::vector<std::string> passed = {"C:\\Program Files\\Velmora\\velmora.exe",
                                             "plain",
                                             "two words",
                                             "",
                                             "say \"hi\"",
                                             "trailing\\",
                                             "C:\\my path\\",
                                             "a\\\"b",
                                             "ümlaut Ä",
                                             "$x & | ^ % <>"};
    std::vector<std::string> argv = {"argvfile", out};
    argv.insert(argv.end(), passed.begin(), passed.end());
    ASSERT_TRUE(shell_execute_runas(own_folder() + "\\velmora_win_child.exe", argv));

    std::string got;
    for (int i = 0; i < 300 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        got = read_all(out);
    }
    std::string want;
    for (const std::string& a : passed) want += hex(a) + "\n";
    EXPECT_EQ(got, want);
    DeleteFileW(to_wide(out).c_str());
}

TEST(Elevation, AMissingProgramIsReportedAsNotStarted) {
    EXPECT_FALSE(shell_execute_runas(own_folder() + "\\does-not-exist.exe", {"x"}));
}

struct StateCall {
    unsigned long flags;
    DWORD thread;
};
std::mutex g_mu;
std::vector<StateCall> g_calls;
unsigned long g_answer = ES_CONTINUOUS;

unsigned long recording_set_state(unsigned long flags) {
    std::lock_guard lock(g_mu);
    g_calls.push_back({flags, GetCurrentThreadId()});
    return g_answer;
}

TEST(KeepAwake, SetAndClearedOnOneThreadWhereverTheTokenEnds) {
    {
        std::lock_guard lock(g_mu);
        g_calls.clear();
        g_answer = ES_CONTINUOUS;
    }
    auto token = keep_awake_with(recording_set_state);
    EXPECT_TRUE(token->active());
    // Released from another thread than the one that took it, as a job's
    // end may be.
    std::thread([t = std::move(token)]() mutable { t.reset(); }).join();
    std::lock_guard lock(g_mu);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].flags, static_cast<unsigned long>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    EXPECT_EQ(g_calls[1].flags, static_cast<unsigned long>(ES_CONTINUOUS));
    EXPECT_EQ(g_calls[0].thread, g_calls[1].thread);  // the state belongs to its thread
    EXPECT_NE(g_calls[0].thread, GetCurrentThreadId());
}

TEST(KeepAwake, ARefusedRequestIsInactiveAndNotCleared) {
    {
        std::lock_guard lock(g_mu);
        g_calls.clear();
        g_answer = 0;  // SetThreadExecutionState's failure
    }
    EXPECT_FALSE(keep_awake_with(recording_set_state)->active());
    std::lock_guard lock(g_mu);
    EXPECT_EQ(g_calls.size(), 1u);
}

// The power request carries the job's German reason, so "powercfg /requests"
// says why the computer stays awake; it is cleared and closed wherever the
// token ends, and one that cannot be set is closed at once.
struct PowerLog {
    std::wstring reason;
    std::vector<std::string> calls;
    bool set_ok = true;
};
PowerLog g_power;
void* fake_create(const wchar_t* reason) {
    g_power.reason = reason;
    g_power.calls.push_back("create");
    return &g_power;
}
bool fake_set(void* r) {
    g_power.calls.push_back(r == &g_power ? "set" : "set?");
    return g_power.set_ok;
}
void fake_clear(void* r) {
    g_power.calls.push_back(r == &g_power ? "clear" : "clear?");
}
void fake_close(void* r) {
    g_power.calls.push_back(r == &g_power ? "close" : "close?");
}

TEST(KeepAwake, APowerRequestCarriesTheJobsReason) {
    const PowerRequestCalls calls{fake_create, fake_set, fake_clear, fake_close};
    g_power = {};
    auto token = keep_awake_with_power_request("Velmora klont ein Laufwerk — bitte warten", calls);
    ASSERT_TRUE(token);
    EXPECT_TRUE(token->active());
    EXPECT_EQ(g_power.reason, L"Velmora klont ein Laufwerk \u2014 bitte warten");
    std::thread([t = std::move(token)]() mutable { t.reset(); }).join();
    EXPECT_EQ(g_power.calls, (std::vector<std::string>{"create", "set", "clear", "close"}));

    g_power = {};
    g_power.set_ok = false;
    EXPECT_FALSE(keep_awake_with_power_request("x", calls));
    EXPECT_EQ(g_power.calls, (std::vector<std::string>{"create", "set", "close"}));
}

TEST(KeepAwake, TheRealExecutionStateCallIsAccepted) {
    for (int i = 0; i < 3; ++i) {  // taken and given back, again and again
        const auto token = keep_system_awake("Velmora");
        EXPECT_TRUE(token->active());
    }
}

TEST(PrivateFonts, TheBrandingFontsRegisterAndAMissingFileDoesNot) {
    const std::string fonts = wine_path(test::paths::branding_dir) + "\\fonts\\";
    EXPECT_TRUE(add_private_font_file(fonts + "quicksand.ttf"));
    EXPECT_TRUE(add_private_font_file(fonts + "nunito.ttf"));
    EXPECT_FALSE(add_private_font_file(fonts + "nicht-da.ttf"));
}

TEST(KnownFolders, DocumentsFolderAndComputerName) {
    const std::string docs = windows_documents_folder();
    ASSERT_GE(docs.size(), 3u);
    EXPECT_EQ(docs[1], ':') << docs;  // an absolute drive path
    EXPECT_FALSE(computer_name().empty());
}

TEST(Taskbar, ProgressStatesOnAWindowAndOnNone) {
    {
        TaskbarProgress none(0);  // no window: every call is harmless
        none.running(1, 2);
        none.failed();
        none.clear();
    }
    // Wine without a display has no windows at all; then only the above runs.
    HWND hwnd = CreateWindowExW(0, L"STATIC", L"Velmora", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) GTEST_SKIP() << "no window station with a display";
    {
        TaskbarProgress bar(reinterpret_cast<std::uintptr_t>(hwnd));
        bar.running(0, 0);
        bar.running(5, 10);
        bar.running(20, 10);  // beyond the end: shown full
        bar.failed();
        bar.clear();
    }
    DestroyWindow(hwnd);
}

}  // namespace
}  // namespace velmora
