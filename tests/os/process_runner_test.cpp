// The POSIX process runner against real child processes.
#include "os/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "os/os_error.h"
#include "platform/test_util.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

bool process_alive(pid_t pid) {
    // A zombie waiting for its parent counts as gone.
    const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return false;
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

void expect_no_unreaped_children() {
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ProcessRunner, ArgumentsArriveExactlyWithoutAShell) {
    auto runner = make_os_process_runner();
    const std::vector<std::string> args = {"a b", "", "$HOME", "'q'", "\"dq\"", "x\\y\\", "*", "ü"};
    std::vector<std::string> full = {"-c", "for a; do printf '[%s]' \"$a\"; done", "sh"};
    full.insert(full.end(), args.begin(), args.end());
    const ProcessResult r = runner->run("sh", full, 5s);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "[a b][][$HOME]['q'][\"dq\"][x\\y\\][*][ü]");
    expect_no_unreaped_children();
}

TEST(ProcessRunner, ExitCodeAndBothStreams) {
    auto runner = make_os_process_runner();
    const ProcessResult r = runner->run("sh", {"-c", "echo out; echo err >&2; exit 3"}, 5s);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

TEST(ProcessRunner, StdinIsEmptySoAReaderDoesNotHang) {
    auto runner = make_os_process_runner();
    const ProcessResult r = runner->run("sh", {"-c", "cat; echo done"}, 5s);
    EXPECT_EQ(r.out, "done\n");
}

TEST(ProcessRunner, MissingProgramIsAnOsError) {
    auto runner = make_os_process_runner();
    try {
        runner->run("velmora-no-such-program", {}, 5s);
        FAIL() << "no error";
    } catch (const OsError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("velmora-no-such-program"), std::string::npos);
    }
}

// A child that writes a lot to both streams, interleaved, blocks on a full
// pipe unless both are drained at the same time.
TEST(ProcessRunner, LargeOutputOnBothStreamsDoesNotDeadlock) {
    auto runner = make_os_process_runner();
    const ProcessResult r =
        runner->run("sh",
                    {"-c",
                     "i=0; while [ $i -lt 40 ]; do head -c 65536 /dev/zero | tr '\\0' o; "
                     "head -c 65536 /dev/zero | tr '\\0' e >&2; i=$((i+1)); done"},
                    20s);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.size(), 40u * 65536);
    EXPECT_EQ(r.err.size(), 40u * 65536);
    EXPECT_EQ(r.out.find_first_not_of('o'), std::string::npos);
    EXPECT_EQ(r.err.find_first_not_of('e'), std::string::npos);
}

// The limit kills the child and what it started, and reaps it.
TEST(ProcessRunner, TimeOutKillsTheChildAndItsHelpers) {
    TempDir dir;
    const std::string pids = dir.file("pids");
    auto runner = make_os_process_runner();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(runner->run("sh", {"-c", "sleep 30 & echo $$ $! > " + pids + "; wait"}, 300ms),
                 ProcessTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    std::istringstream in(test::read_file(pids));
    pid_t shell = 0, helper = 0;
    in >> shell >> helper;
    ASSERT_GT(shell, 0);
    ASSERT_GT(helper, 0);
    for (int i = 0; i < 100 && process_alive(helper); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(process_alive(shell));
    EXPECT_FALSE(process_alive(helper));
    expect_no_unreaped_children();
}

// A child that closes its streams but goes on running is still bound by the limit.
TEST(ProcessRunner, TimeOutAlsoAfterStreamsClosed) {
    auto runner = make_os_process_runner();
    EXPECT_THROW(runner->run("sh", {"-c", "exec >/dev/null 2>&1; sleep 30"}, 300ms),
                 ProcessTimeout);
    expect_no_unreaped_children();
}

// The answer is the child's: when it exits while a helper it started still
// holds stdout, the runner returns what the child printed after a short grace
// (not at the limit), and the helper is ended with it.
TEST(ProcessRunner, ChildExitEndsTheRunEvenWhenAGrandchildHoldsStdout) {
    TempDir dir;
    const std::string pids = dir.file("pids");
    auto runner = make_os_process_runner();
    const auto t0 = std::chrono::steady_clock::now();
    const ProcessResult r =
        runner->run("sh", {"-c", "sleep 30 & echo $! > " + pids + "; echo 0"}, 20s);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "0\n");
    pid_t helper = 0;
    std::istringstream(test::read_file(pids)) >> helper;
    ASSERT_GT(helper, 0);
    for (int i = 0; i < 100 && process_alive(helper); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(process_alive(helper));
    expect_no_unreaped_children();
}

// Output beyond the cap is refused as a whole: a cut reply could read as a
// complete one.
TEST(ProcessRunner, OutputAboveTheCapIsAnError) {
    auto runner = make_os_process_runner();
    const std::string over = std::to_string((PROCESS_OUTPUT_CAP >> 20) + 1);
    EXPECT_THROW(runner->run("sh", {"-c", "head -c " + over + "M /dev/zero"}, 60s),
                 ProcessOutputTooLarge);
    EXPECT_THROW(runner->run("sh", {"-c", "head -c " + over + "M /dev/zero >&2"}, 60s),
                 ProcessOutputTooLarge);
    const ProcessResult at_cap = runner->run(
        "sh", {"-c", "head -c " + std::to_string(PROCESS_OUTPUT_CAP) + " /dev/zero"}, 60s);
    EXPECT_EQ(at_cap.out.size(), PROCESS_OUTPUT_CAP);
    expect_no_unreaped_children();
}

TEST(ProcessRunner, TimeoutMessageNamesProgramAndLimit) {
    EXPECT_EQ(timeout_message("diskpart", 60s),
              "diskpart: Zeitlimit von 60 s überschritten — Prozess beendet.");
    EXPECT_EQ(timeout_message("x", 250ms),
              "x: Zeitlimit von 250 ms überschritten — Prozess beendet.");
}

// Runs from several threads at once keep their outputs apart and all end.
TEST(ProcessRunner, ConcurrentRuns) {
    auto runner = make_os_process_runner();
    std::vector<std::string> outs(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < outs.size(); ++i)
        threads.emplace_back([&, i] {
            outs[i] = runner->run("sh", {"-c", "echo $0", std::to_string(i)}, 10s).out;
        });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < outs.size(); ++i) EXPECT_EQ(outs[i], std::to_string(i) + "\n");
    expect_no_unreaped_children();
}

}  // namespace
}  // namespace velmora
