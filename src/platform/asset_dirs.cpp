// The search for the branding folder, and UTF-8 text as file-system paths.
#include "platform/asset_dirs.h"

#include <filesystem>
#include <system_error>

namespace velmora {
namespace fs = std::filesystem;

// A path built from char8_t text is read as UTF-8 on every platform; plain char text would go
// through the ANSI code page on Windows.
fs::path path_from_utf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string branding_dir_for(const std::string& program_dir) {
    fs::path program = path_from_utf8(program_dir);
    // Without this, parent_path() below would only strip the trailing slash and the search would
    // go to "/usr/bin/share".
    if (!program.has_filename()) program = program.parent_path();  // "/usr/bin/" as "/usr/bin"
    const fs::path beside = program / "branding";
    const fs::path installed = program.parent_path() / "share" / "velmora" / "branding";
    // With an error code is_directory does not throw; a folder that cannot be examined counts as
    // absent.
    std::error_code ec;
    if (fs::is_directory(beside, ec)) return path_to_utf8(beside);
    if (fs::is_directory(installed, ec)) return path_to_utf8(installed);
    return path_to_utf8(beside);
}

}  // namespace velmora
