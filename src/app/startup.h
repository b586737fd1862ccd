// What both programs do before they build the window: German Qt texts, the
// private fonts and the appearance that follows the system.
#pragma once

#include <string>

class QApplication;

namespace velmora {

// Loads Qt's German translation (qtbase_de) so Qt's own texts are German
// whatever the system language, registers the fonts of `branding`/fonts and
// starts following the system's light or dark mode.
void prepare_application(QApplication& qapp, const std::string& branding);

}  // namespace velmora
