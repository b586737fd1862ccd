// Running the built velmora-cli in a child process against a simulated
// machine, for the command-line tests: its exit status, stdout and stderr.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "common/test_paths.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/simulated_system.h"

namespace velmora {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

inline constexpr std::uint64_t CLI_UNIT = 64 * 1024;  // demo machine disks of 40..72 × 64 KiB

inline std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct CliRun {
    int status = -1;
    std::string out, err;
};

class CliProcess {
  public:
    // `err_fd` ≥ 0: the child's stderr goes there (a terminal, a pipe) instead
    // of a file; `out_fd` likewise for its stdout.
    CliProcess(const Args& args, const fs::path& dir, int err_fd = -1, int out_fd = -1)
        : out_(dir / "out.txt"), err_(dir / "err.txt") {
        pid_ = fork();
        if (pid_ == 0) {
            // Reports go to the test's folder, never the user's documents.
            setenv("VELMORA_REPORTS_DIR", (dir / "reports").c_str(), 1);
            // As a shell starts a command: whatever this test process ignores.
            signal(SIGPIPE, SIG_DFL);
            const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out_fd >= 0 ? out_fd : o, 1);
            dup2(err_fd >= 0 ? err_fd : e, 2);
            std::vector<char*> argv;
            std::string exe = test::paths::cli_program;
            argv.push_back(exe.data());
            std::vector<std::string> copy = args;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }
    pid_t pid() const { return pid_; }
    std::string err_so_far() const { return read_file(err_); }
    CliRun wait() {
        int st = 0;
        waitpid(pid_, &st, 0);
        CliRun r;
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = read_file(out_);
        r.err = read_file(err_);
        return r;
    }

  private:
    fs::path out_, err_;
    pid_t pid_ = -1;
};

inline CliRun run_cli(const Args& args, const fs::path& scratch) {
    return CliProcess(args, scratch).wait();
}

inline std::string disk_image(const std::string& machine, int n) {
    return read_file(fs::path(machine) / sim_disk_file(n));
}

inline nlohmann::json last_json(const std::string& out) {
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;  // exactly one line
    return nlohmann::json::parse(out);
}

class CliCommandRun : public ::testing::Test {
  protected:
    void SetUp() override {
        machine = (fs::path(tmp.path()) / "machine").string();
        scratch = fs::path(tmp.path()) / "io";
        fs::create_directories(scratch);
    }
    void demo() { create_demo_machine(machine, CLI_UNIT); }
    test::TempDir tmp;
    std::string machine;
    fs::path scratch;
};

}  // namespace velmora
