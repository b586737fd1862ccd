// Where the program finds its assets, and the registration of its private
// fonts. Every asset is optional: a missing one is never an error.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmora {

// The folder of the program file (an absolute path); the program keeps its
// data files beside it. Needs a QCoreApplication.
std::string base_dir();
// base + "/branding", or the installed folder base + "/../share/velmora/branding"
// when only that exists (see branding_dir_for).
std::string branding_dir_in(const std::string& base);

// Registers one font file for this process only.
using FontRegistrar = std::function<void(const std::string& path)>;

// The registrar the program uses: Qt's font database, and on Windows also
// AddFontResourceExW with FR_PRIVATE. Failures are ignored.
void register_private_font(const std::string& path);

// Every entry of "{branding}/fonts" whose name ends in ".ttf" or ".otf"
// (letter case ignored) goes to `reg`, in directory order. Returns the paths
// handed over; an absent folder gives none.
std::vector<std::string> load_private_fonts(const std::string& branding,
                                            const FontRegistrar& reg = register_private_font);

}  // namespace velmora
