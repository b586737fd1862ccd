// Writing files of a fake sysfs or /proc tree in a temporary folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::test {

inline void put_file(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace velmora::test
