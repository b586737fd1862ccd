// The checks on drive letters, device and partition names, volume keys and
// shadow-copy ids before any of them is written into a script.
#include "os/script_values.h"

namespace velmora {

namespace {
bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
}  // namespace

std::string normalise_drive_letter(const std::string& letter) {
    std::string s = letter;
    while (!s.empty() && s.back() == ':') s.pop_back();
    // ASCII only: the locale must not turn "i" into anything else.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool is_drive_letter(const std::string& letter) {
    return letter.size() == 1 && is_ascii_letter(letter[0]);
}

bool is_device_name(const std::string& name) {
    if (name.size() < 2 || name.size() > 32 || name[0] < 'a' || name[0] > 'z') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool is_partition_name(const std::string& name) {
    return is_device_name(name) && name.find_first_of("0123456789") != std::string::npos;
}

bool is_volume_key(const std::string& key) {
    return is_drive_letter(key) || is_partition_name(key);
}

bool is_shadow_copy_id(const std::string& id) {
    static constexpr char kForm[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (id.size() != sizeof(kForm) - 1) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (kForm[i] == 'x' ? !is_hex(id[i]) : id[i] != kForm[i]) return false;
    }
    return true;
}

}  // namespace velmora
