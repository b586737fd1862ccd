#include "os/device_paths.h"
#include "os/raw_device.h"
#include "os/script_values.h"

namespace velmora {

std::string lock_open_message(const std::string& letter) {
    return "Konnte Volume " + letter + ": nicht oeffnen (Adminrechte? Laufwerk in Benutzung?)";
}

std::string lock_dismount_message(const std::string& letter) {
    return "Konnte Volume " + letter + ": nicht aushaengen (evtl. noch in Benutzung).";
}

std::string volume_busy_message(const std::string& letter) {
    return "Laufwerk " + letter +
           ": wird noch verwendet — bitte Programme schließen, die darauf zugreifen.";
}

VolumeHandle lock_and_dismount_volume(const std::string& letter) {
    // The letter becomes part of a device path, so only a real drive letter
    // may pass; anything else fails like a volume that cannot be opened.
    if (!is_drive_letter(letter)) return lock_and_dismount_path({}, letter);
    return lock_and_dismount_path(windows_volume_path(letter), letter);
}

}  // namespace velmora
