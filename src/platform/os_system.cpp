// The real System of this platform.
#include "platform/os_system.h"

#ifdef __linux__
#include "platform/linux_system.h"
#else
#include "platform/windows_system.h"
#endif

namespace velmora {

// Binds the program to its platform at compile time: the factory returns a fresh, separately owned
// instance on each call, and the message is a static string that nobody frees.
std::shared_ptr<System> make_os_system() {
#ifdef __linux__
    return std::make_shared<LinuxSystem>();
#else
    return std::make_shared<WindowsSystem>();
#endif
}

const char* rights_required_message() {
#ifdef _WIN32
    return "Administratorrechte erforderlich — bitte die Konsole als Administrator starten.";
#else
    return "Root-Rechte erforderlich — bitte mit sudo starten.";
#endif
}

}  // namespace velmora
