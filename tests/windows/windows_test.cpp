// The Win32 code paths under Wine: the process runner (argument round trip,
// exit codes, large output, time-outs that end the child and its helpers),
// temporary files, diskpart script files and the raw device calls.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>

#include <map>
#include <shellapi.h>  // needs windows.h first
// clang-format on

#include <chrono>
#include <fstream>
#include <sstream>

#include "inventory/run_ps.h"
#include "os/command_line.h"
#include "os/os_error.h"
#include "os/process_runner.h"
#include "os/raw_device.h"
#include "os/temp_file.h"
#include "os/win_text.h"
#include "platform/diskpart.h"
#include "platform/windows_system.h"
#include "windows/own_folder.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

using test::own_folder;

std::string child() {
    return own_folder() + "\\velmora_win_child.exe";
}

std::string read_file(const std::string& path) {
    std::ifstream f(to_wide(path).c_str(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool exists(const std::string& path) {
    return GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool process_running(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return false;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

std::string hex_decode(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Arguments that a naive quoting gets wrong.
const std::vector<std::string> kTrickyArgs = {
    "plain",      "two words",     "",       "\"",         "say \"hi\"",
    "trailing\\", "C:\\my path\\", "a\\\"b", "a\\\\\"b c", "\\\\server\\share",
    "tab\there",  "ümlaut Ä",      "\\",     "\\\\",       " lead",
    "end\\\\",    "$x & | ^ % <>",
};

TEST(CommandLine, CommandLineToArgvWSplitsItBack) {
    const std::string line = build_windows_command_line("C:\\Program Files\\p.exe", kTrickyArgs);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(to_wide(line).c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(argc, static_cast<int>(kTrickyArgs.size()) + 1);
    EXPECT_EQ(from_wide(argv[0]), "C:\\Program Files\\p.exe");
    for (std::size_t i = 0; i < kTrickyArgs.size(); ++i)
        EXPECT_EQ(from_wide(argv[i + 1]), kTrickyArgs[i]) << i;
    LocalFree(argv);
}

TEST(ProcessRunner, ArgumentsRoundTripThroughAChild) {
    auto runner = make_os_process_runner();
    std::vector<std::string> args = {"argv"};
    args.insert(args.end(), kTrickyArgs.begin(), kTrickyArgs.end());
    const ProcessResult r = runner->run(child(), args, 20s);
    EXPECT_EQ(r.exit_code, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line)) got.push_back(hex_decode(line));
    EXPECT_EQ(got, kTrickyArgs);
}

// A bare name is taken from the system folder only: the child beside this
// program (and on PATH) is not found by its name, only by its path.
TEST(ProcessRunner, BareNameIsNotLookedUpBesideTheProgramOrOnPath) {
    auto runner = make_os_process_runner();
    EXPECT_THROW(runner->run("velmora_win_child", {"exit", "7"}, 20s), OsError);
    const ProcessResult r = runner->run(child(), {"exit", "7"}, 20s);
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.out, "bye");
}

// Starts the stand-ins by the paths a test gives, as the elevated program
// starts the real ones by their system-folder paths.
class MappedRunner final : public ProcessRunner {
  public:
    explicit MappedRunner(std::map<std::string, std::string> paths)
        : inner_(make_os_process_runner()), paths_(std::move(paths)) {}
    ProcessResult run(const std::string& program, const std::vector<std::string>& args,
                      std::chrono::milliseconds limit) override {
        const auto it = paths_.find(program);
        return inner_->run(it != paths_.end() ? it->second : program, args, limit);
    }

  private:
    std::shared_ptr<ProcessRunner> inner_;
    std::map<std::string, std::string> paths_;
};

// The elevated program's folder is often writable without administrator
// rights: a diskpart.exe planted there must never be what runs.
TEST(ProcessRunner, PlantedDiskpartBesideTheProgramIsNotRun) {
    const std::string planted = own_folder() + "\\diskpart.exe";
    ASSERT_TRUE(CopyFileW(to_wide(child()).c_str(), to_wide(planted).c_str(), FALSE));
    auto runner = make_os_process_runner();
    try {
        const DiskpartResult r = disk_offline(*runner, 2);
        EXPECT_EQ(r.out.find("--PATH--"), std::string::npos);  // not the planted child
    } catch (const OsError&) {
        // No diskpart in this system folder: nothing ran at all.
    }
    DeleteFileW(to_wide(planted).c_str());
}

TEST(ProcessRunner, MissingProgramIsAnOsError) {
    auto runner = make_os_process_runner();
    try {
        runner->run("velmora-no-such-program", {}, 5s);
        FAIL();
    } catch (const OsError& e) {
        EXPECT_NE(std::string(e.what()).find("velmora-no-such-program"), std::string::npos);
    }
}

// The program runs elevated: a copy planted in the current folder must not
// be what a lookup by name finds.
TEST(ProcessRunner, ProgramInTheCurrentFolderIsNotFound) {
    wchar_t tmp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmp), 0u);
    const std::wstring dir =
        std::wstring(tmp) + L"velmora-planted-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring planted = dir + L"\\velmora-planted-tool.exe";
    ASSERT_TRUE(CopyFileW(to_wide(child()).c_str(), planted.c_str(), FALSE));
    wchar_t old_cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old_cwd);
    ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));

    auto runner = make_os_process_runner();
    EXPECT_THROW(runner->run("velmora-planted-tool", {"exit", "0"}, 10s), OsError);

    SetCurrentDirectoryW(old_cwd);
    DeleteFileW(planted.c_str());
    RemoveDirectoryW(dir.c_str());
}

TEST(ProcessRunner, LargeOutputOnBothStreams) {
    auto runner = make_os_process_runner();
    const ProcessResult r = runner->run(child(), {"flood", "48"}, 30s);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.size(), 48u * 65536);
    EXPECT_EQ(r.err.size(), 48u * 65536);
    EXPECT_EQ(r.out.find_first_not_of('o'), std::string::npos);
    EXPECT_EQ(r.err.find_first_not_of('e'), std::string::npos);
}

DWORD read_pid(const std::string& file) {
    for (int i = 0; i < 200; ++i) {
        const std::string s = read_file(file);
        if (!s.empty() && s.back() == '\n') return static_cast<DWORD>(std::stoul(s));
        Sleep(10);
    }
    return 0;
}

TEST(ProcessRunner, TimeOutEndsTheChild) {
    TempFile pidfile(".pid");
    auto runner = make_os_process_runner();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(runner->run(child(), {"sleep", "30000", pidfile.path()}, 1500ms), ProcessTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    const DWORD pid = read_pid(pidfile.path());
    ASSERT_NE(pid, 0u);
    EXPECT_FALSE(process_running(pid));
}

TEST(ProcessRunner, TimeOutEndsWhatTheChildStarted) {
    TempFile pidfile(".pid");
    auto runner = make_os_process_runner();
    EXPECT_THROW(runner->run(child(), {"spawn", pidfile.path()}, 2000ms), ProcessTimeout);
    const DWORD grandchild = read_pid(pidfile.path());
    ASSERT_NE(grandchild, 0u);
    for (int i = 0; i < 100 && process_running(grandchild); ++i) Sleep(20);
    EXPECT_FALSE(process_running(grandchild));
}

// The answer is the child's: when it exits while a helper it started still
// holds stdout and stderr, the run ends after a short grace (not at the
// limit) with what the child printed, and the helper is ended with it.
TEST(ProcessRunner, ChildExitEndsTheRunEvenWhenAGrandchildHoldsStdout) {
    TempFile pidfile(".pid");
    auto runner = make_os_process_runner();
    const auto t0 = std::chrono::steady_clock::now();
    const ProcessResult r = runner->run(child(), {"spawn-exit", pidfile.path()}, 40s);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "0");
    const DWORD grandchild = read_pid(pidfile.path());
    ASSERT_NE(grandchild, 0u);
    for (int i = 0; i < 100 && process_running(grandchild); ++i) Sleep(20);
    EXPECT_FALSE(process_running(grandchild));
}

TEST(TempFile, CreatedExclusivelyAndDeleted) {
    std::string a_path;
    {
        TempFile a(".txt"), b(".txt");
        a_path = a.path();
        EXPECT_NE(a.path(), b.path());
        EXPECT_EQ(a.path().substr(a.path().size() - 4), ".txt");
        EXPECT_EQ(a.path().rfind(temp_folder(), 0), 0u);
        EXPECT_TRUE(exists(a.path()));
        a.write("x\r\ny");
        EXPECT_EQ(read_file(a.path()), "x\r\ny");
        // CREATE_NEW refuses a name that exists.
        HANDLE h = CreateFileW(to_wide(a.path()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    }
    EXPECT_FALSE(exists(a_path));
}

// A script that an elevated program runs must not be rewritable by another
// process of the same user between writing and running: once sealed, a
// second writer (or a delete, or a rename) is refused; readers (diskpart)
// still read it.
TEST(TempFile, ASealedFileRefusesEveryWriterUntilItIsGone) {
    std::string path;
    {
        TempFile script(".txt");
        path = script.path();
        script.write("select disk 3\r\n");
        script.seal();
        const std::wstring w = to_wide(path);
        HANDLE writer = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        EXPECT_FALSE(DeleteFileW(w.c_str()));
        EXPECT_FALSE(MoveFileW(w.c_str(), (w + L".alt").c_str()));
        // diskpart's read, whatever share mode it asks for besides none.
        for (DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
            HANDLE reader = CreateFileW(w.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_NE(reader, INVALID_HANDLE_VALUE) << share;
            if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
        }
        EXPECT_EQ(read_file(path), "select disk 3\r\n");
    }
    EXPECT_FALSE(exists(path));
}

// diskpart replaced by a stand-in, started by its path.
class DiskpartStandIn : public ::testing::Test {
  protected:
    void SetUp() override {
        stand_in_ = own_folder() + "\\diskpart.exe";
        ASSERT_TRUE(CopyFileW(to_wide(child()).c_str(), to_wide(stand_in_).c_str(), FALSE));
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"VELMORA_CHILD_EXIT", nullptr);
        DeleteFileW(to_wide(stand_in_).c_str());
    }
    // Splits the stand-in's output into the script it saw and the script's path.
    static std::pair<std::string, std::string> seen(const std::string& out) {
        const auto at = out.find("--PATH--\n");
        if (at == std::string::npos) return {};
        return {out.substr(0, at), out.substr(at + 9)};
    }
    std::string stand_in_;
};

TEST_F(DiskpartStandIn, ScriptFileHasCrlfLinesAndIsDeleted) {
    auto runner =
        std::make_shared<MappedRunner>(std::map<std::string, std::string>{{"diskpart", stand_in_}});
    const DiskpartResult r = disk_offline(*runner, 2);
    EXPECT_TRUE(r.ok);
    const auto [script, path] = seen(r.out);
    EXPECT_EQ(script, "select disk 2\r\noffline disk\r\nattributes disk clear readonly\r\n");
    EXPECT_EQ(path.substr(path.size() - 4), ".txt");
    EXPECT_FALSE(exists(path));

    const auto [online, online_path] = seen(disk_online(*runner, 2).out);
    EXPECT_EQ(online, "select disk 2\r\nattributes disk clear readonly\r\nonline disk\r\n");
    EXPECT_FALSE(exists(online_path));
}

TEST_F(DiskpartStandIn, ExitCodeOneGivesFalseWithOutput) {
    SetEnvironmentVariableW(L"VELMORA_CHILD_EXIT", L"1");
    auto runner =
        std::make_shared<MappedRunner>(std::map<std::string, std::string>{{"diskpart", stand_in_}});
    WindowsSystem sys(runner);
    const DiskpartResult r = sys.disk_offline(5);
    EXPECT_FALSE(r.ok);
    const auto [script, path] = seen(r.out);
    EXPECT_EQ(script, "select disk 5\r\noffline disk\r\nattributes disk clear readonly\r\n");
    EXPECT_FALSE(exists(path));
}

// powershell replaced by a stand-in, started by its path.
class PowershellStandIn : public ::testing::Test {
  protected:
    void SetUp() override {
        stand_in_ = own_folder() + "\\powershell.exe";
        ASSERT_TRUE(CopyFileW(to_wide(child()).c_str(), to_wide(stand_in_).c_str(), FALSE));
    }
    void TearDown() override { DeleteFileW(to_wide(stand_in_).c_str()); }
    std::string stand_in_;
};

// The whole script, with quotes, backslashes, line breaks and umlauts, is one
// argument that arrives unchanged, and the UTF-8 reply is read back as such.
TEST_F(PowershellStandIn, ScriptArrivesWholeAndReplyDecodes) {
    auto runner = std::make_shared<MappedRunner>(
        std::map<std::string, std::string>{{"powershell", stand_in_}});
    const std::string script =
        "Get-Volume | Where-Object { $_.FileSystemLabel -eq \"Sicherung \xc3\x9c\" }\n"
        "$p = 'C:\\Temp\\'; Write-Output \"\\\"x\\\"\"\t\\";
    const auto reply = run_ps(*runner, script, std::chrono::seconds(20));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["script"], ps_script_with_utf8_output(script));
}

TEST_F(PowershellStandIn, ShadowCopyThroughWindowsSystem) {
    WindowsSystem sys(std::make_shared<MappedRunner>(
        std::map<std::string, std::string>{{"powershell", stand_in_}}));
    sys.set_shadow_journal_path("");
    const ShadowCopy s = sys.create_vss_shadow("e:", {});
    EXPECT_EQ(s.id, "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    EXPECT_EQ(s.device, "\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy9");
}

TEST(WinText, OemTextBecomesUtf8) {
    EXPECT_EQ(oem_to_utf8("select disk 2\r\n"), "select disk 2\r\n");
    EXPECT_EQ(oem_to_utf8(""), "");
}

TEST(RawDevice, SizeOfWhatCannotBeMeasuredIsZero) {
    EXPECT_EQ(get_size("C:\\velmora\\no\\such\\device"), 0u);
    EXPECT_EQ(get_size(""), 0u);
    EXPECT_EQ(get_size("\\\\.\\PhysicalDrive97"), 0u);
    // A plain file does not answer the length request; its handle is closed
    // again, so the file can be deleted right away.
    std::string path;
    {
        TempFile f(".img");
        f.write(std::string(4096, 'x'));
        path = f.path();
        get_size(f.path());
        EXPECT_TRUE(DeleteFileW(to_wide(f.path()).c_str()));
    }
    EXPECT_FALSE(exists(path));
}

TEST(RawDevice, LockErrorsCarryTheExactTextsAndLeaveNoHandle) {
    try {
        lock_and_dismount_path("C:\\velmora\\no\\such\\volume", "Q");
        FAIL();
    } catch (const OsError& e) {
        EXPECT_STREQ(e.what(),
                     "Konnte Volume Q: nicht oeffnen (Adminrechte? Laufwerk in Benutzung?)");
        EXPECT_FALSE(e.access_denied());
    }
    EXPECT_THROW(lock_and_dismount_volume("Q:"), OsError);  // no drive letter: nothing opened
    // A plain file cannot be dismounted; the handle is closed again.
    TempFile f(".img");
    bool threw = false;
    try {
        unlock_volume(lock_and_dismount_path(f.path(), "R"));
    } catch (const OsError& e) {
        threw = true;
        EXPECT_STREQ(e.what(), "Konnte Volume R: nicht aushaengen (evtl. noch in Benutzung).");
    }
    (void)threw;  // Wine may accept the dismount of a file; either way no handle stays open
    EXPECT_TRUE(DeleteFileW(to_wide(f.path()).c_str()));
    EXPECT_NO_THROW(unlock_volume(VolumeHandle{}));
}

}  // namespace
}  // namespace velmora
