// Keep-awake outside Windows: the logind inhibitor is held by a child for
// exactly the token's life, absent systemd-inhibit means silently nothing,
// and the simulated machine counts the tokens it hands out.
#include "platform/keep_awake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/temp_dir.h"
#include "platform/sim/simulated_system.h"

namespace velmora {
namespace {

std::string read_text(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Puts `dir` first on PATH for one test.
class ScopedPath {
  public:
    explicit ScopedPath(const std::string& dir)
        : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", (dir + ":" + old_).c_str(), 1);
    }
    ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

// A stand-in systemd-inhibit that writes its arguments, holds on to its
// input as the real command ("cat") does, and notes when that ends.
std::string stand_in(const std::string& dir, const std::string& log) {
    const std::string path = dir + "/systemd-inhibit";
    std::ofstream(path) << "#!/bin/sh\n"
                           "printf '%s\\n' \"$@\" > '"
                        << log
                        << "'\n"
                           "cat > /dev/null\n"
                           "echo released >> '"
                        << log << "'\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

bool wait_for(const std::string& path, const std::string& text) {
    for (int i = 0; i < 400; ++i) {
        if (read_text(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(KeepAwake, TheInhibitorIsHeldForTheTokensLife) {
    test::TempDir dir;
    const std::string log = dir.path() + "/inhibit.log";
    stand_in(dir.path(), log);
    ScopedPath path(dir.path());
    {
        const auto token = keep_system_awake("Velmora löscht Disk 3");
        EXPECT_TRUE(token->active());
        ASSERT_TRUE(wait_for(log, "cat\n")) << read_text(log);
        EXPECT_EQ(read_text(log),
                  "--what=sleep:idle\n--who=Velmora\n--why=Velmora löscht Disk 3\n"
                  "--mode=block\ncat\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(read_text(log).find("released"), std::string::npos);  // still held
    }
    // The destructor waited for the child: the inhibitor is gone now.
    EXPECT_NE(read_text(log).find("released"), std::string::npos);
}

TEST(KeepAwake, WithoutSystemdInhibitNothingHappens) {
    test::TempDir dir;
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    setenv("PATH", dir.path().c_str(), 1);  // an empty folder only
    const auto token = keep_system_awake("x");
    setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(token->active());
}

TEST(KeepAwake, TheSimulatedMachineCountsItsTokens) {
    test::TempDir dir;
    create_demo_machine(dir.path(), 4096 * 4);
    auto sys = std::make_unique<SimulatedSystem>(dir.path());
    auto a = sys->keep_awake("a");
    auto b = sys->keep_awake("b");
    EXPECT_EQ(sys->keep_awake_taken(), 2);
    EXPECT_EQ(sys->keep_awake_released(), 0);
    a.reset();
    EXPECT_EQ(sys->keep_awake_released(), 1);
    sys.reset();  // a token may outlive the machine that handed it out
    b.reset();
}

}  // namespace
}  // namespace velmora
