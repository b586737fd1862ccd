// Helpers of the platform tests: a scratch folder, files, and stand-in
// programs put first on PATH. The recording runner is FakeRunner.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "inventory/fake_runner.h"

namespace velmora::test {

// The unit the simulated machines of these tests measure their disks in.
inline constexpr std::uint64_t kUnit = 64 * 1024;

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

#ifndef _WIN32
// A shell script stand-in for a program, made executable.
inline void write_program(const std::string& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Puts `dir` first on PATH for the lifetime of the object.
class PathFirst {
  public:
    explicit PathFirst(const std::string& dir) {
        const char* p = std::getenv("PATH");
        old_ = p ? p : "";
        ::setenv("PATH", (dir + ":" + old_).c_str(), 1);
    }
    ~PathFirst() { ::setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};
#endif

}  // namespace velmora::test
