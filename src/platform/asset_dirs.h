// Where the program's branding assets (icon, logo, fonts) are: beside the
// program file when it runs from its build or an unpacked folder, in the
// shared data folder when it is installed like a Linux program.
#pragma once

#include <filesystem>
#include <string>

namespace velmora {

// Paths are UTF-8 text in this program: these convert without the ANSI code
// page that path::string() would use on Windows.
std::filesystem::path path_from_utf8(const std::string& text);
std::string path_to_utf8(const std::filesystem::path& path);

// The branding folder for a program kept in `program_dir` (UTF-8): the first
// existing one of "{program_dir}/branding" and
// "{program_dir}/../share/velmora/branding" (/usr/bin → /usr/share/velmora);
// when neither exists, the one beside the program, so that a missing folder
// stays as harmless as before.
std::string branding_dir_for(const std::string& program_dir);

}  // namespace velmora
