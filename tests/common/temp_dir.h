// A fresh, uniquely named temporary folder that is removed with everything
// in it when the object goes. CTest runs test cases as parallel processes:
// the random part keeps their folders apart, the counter those of one process.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velmora::test {

class TempDir {
  public:
    TempDir() {
        static std::atomic<unsigned> counter{0};
        std::random_device rd;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
            const auto p = std::filesystem::temp_directory_path() /
                           ("velmora-test-" + std::to_string(rd()) + "-" + std::to_string(stamp) +
                            "-" + std::to_string(++counter));
            if (std::filesystem::create_directory(p)) {
                path_ = p.string();
                return;
            }
        }
        throw std::runtime_error("no fresh temporary folder");
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace velmora::test
