// Asset folders and private font registration.
#include "app/branding.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QString>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/asset_dirs.h"
#include "platform/private_fonts.h"

namespace velmora {
namespace fs = std::filesystem;
std::string base_dir() {
    return QCoreApplication::applicationDirPath().toStdString();
}

std::string branding_dir_in(const std::string& base) {
    return branding_dir_for(base);
}

void register_private_font(const std::string& path) {
    // The Qt font database is what the widgets draw with, on every platform.
    QFontDatabase::addApplicationFont(QString::fromStdString(path));
    // Also make the font known to the system's own drawing, for this process
    // only (on Windows; a no-op elsewhere).
    add_private_font_file(path);
}

std::vector<std::string> load_private_fonts(const std::string& branding, const FontRegistrar& reg) {
    std::vector<std::string> handed;
    std::error_code ec;
    const fs::path folder = path_from_utf8(branding) / "fonts";
    if (!fs::is_directory(folder, ec)) return handed;
    fs::directory_iterator it(folder, ec);
    if (ec) return handed;
    for (const fs::directory_entry& entry : it) {
        std::string name = path_to_utf8(entry.path().filename());
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bool font = name.ends_with(".ttf") || name.ends_with(".otf");
        if (!font) continue;
        const std::string path = path_to_utf8(entry.path());
        try {
            reg(path);
        } catch (...) {
            // A font that cannot be registered is skipped; the next one is tried.
        }
        handed.push_back(path);
    }
    return handed;
}

}  // namespace velmora
