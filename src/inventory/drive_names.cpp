// Short and confirmation names of drives.
#include "inventory/drive_names.h"

#include "inventory/blanks.h"

namespace velmora {
namespace {

// `text` trimmed, each inner run of white space one blank.
std::string collapse_blanks(const std::string& text) {
    std::string out;
    bool in_blank = false;
    for (const char ch : trim_view(text)) {
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v') {
            in_blank = true;
            continue;
        }
        if (in_blank) out += ' ';
        in_blank = false;
        out += ch;
    }
    return out;
}

// A disk is confirmed by its friendly name. Names from the drive's firmware
// are often padded with blanks, and an empty name falls back to the short
// name "Disk 3 — " with its trailing blank: either way the trimmed typed text
// could never match, so the expected text is trimmed as well.
std::string disk_confirm_name(const DiskSource& d) {
    if (const auto name = d.name()) {
        std::string t = trim_blanks(*name);
        if (!t.empty()) return t;
    }
    return trim_blanks(short_name(d.display));
}

}  // namespace

std::string trim_blanks(const std::string& text) {
    return std::string(trim_view(text));
}

std::string short_name(const std::string& display) {
    const auto cut = display.find(" (");
    if (cut == std::string::npos) return display;
    return display.substr(0, cut);
}

std::string confirm_name(const DiskSource& target) {
    if (target.kind == DriveKind::disk) return disk_confirm_name(target);
    return trim_blanks(short_name(target.display));
}

std::string confirm_wipe_name(const DiskSource& target) {
    return disk_confirm_name(target);
}

bool typed_name_matches(const std::string& typed, const std::string& expected) {
    const std::string want = collapse_blanks(expected);
    return !want.empty() && collapse_blanks(typed) == want;
}

bool typed_delete_word_ok(const std::string& typed) {
    const std::string_view word = trim_view(typed);
    return word == "LÖSCHEN" || word == "LOESCHEN";
}

}  // namespace velmora
