// A file of reproducible random bytes, for the file-system tests' images.
#pragma once

#include <cstddef>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace velmora::test {

inline void write_random_file(const std::string& path, std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<char> data(size);
    for (char& c : data) c = static_cast<char>(gen());
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
}

}  // namespace velmora::test
