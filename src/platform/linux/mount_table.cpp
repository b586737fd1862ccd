// Parsing mountinfo and the swap table as the kernel writes them.
#include "platform/linux/mount_table.h"

namespace velmora {

namespace {

// A run of blanks or tabs counts as one separator, so no field is empty. The views point into
// `line` and last only as long as its text. Split first and unescape afterwards: a decoded \040
// would break a mount point in two.
std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

template <typename F>
void for_each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        const auto nl = text.find('\n');
        // Without a line feed `nl` is npos and the rest of the text is taken. Blank lines are
        // passed on too; the callers drop them for having too few fields.
        f(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

// Compares whole options between commas, so "ro" is not found in "errors=remount-ro".
bool has_option(std::string_view options, std::string_view opt) {
    while (!options.empty()) {
        const auto comma = options.find(',');
        if (options.substr(0, comma) == opt) return true;
        if (comma == std::string_view::npos) break;
        options.remove_prefix(comma + 1);
    }
    return false;
}

bool is_octal(char c) {
    return c >= '0' && c <= '7';
}

}  // namespace

std::string unescape_mount_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && is_octal(text[i + 1]) &&
            is_octal(text[i + 2]) && is_octal(text[i + 3])) {
            // For \040 this is 0*64 + 4*8 + 0 = 32, the blank. \777 would be 511, which fits no
            // byte, so its backslash is copied as it stands.
            const int v = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
            if (v < 256) {
                out.push_back(static_cast<char>(v));
                // Together with the loop's own step this passes all four characters, so decoded
                // text is never decoded again: \134040 becomes \040.
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Keeps the order of the table; mount_at takes the last match as the topmost mount.
std::vector<MountEntry> parse_mountinfo(std::string_view text) {
    std::vector<MountEntry> out;
    for_each_line(text, [&](std::string_view line) {
        // id parent major:minor root mount-point options [optional…] - fstype source super-options
        const auto f = split_fields(line);
        // The first six fields are fixed and any number of optional ones may follow, so the rest
        // is found by the lone "-". With no optional field it is at 6, the type at 7 and the
        // source at 8.
        std::size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        // Also catches a line without "-", where `dash` ends at f.size(). Past this check the
        // fields up to f[5] exist.
        if (dash + 2 >= f.size()) return;
        const auto dev = parse_dev_number(f[2]);
        if (!dev) return;
        MountEntry m;
        m.dev = *dev;
        m.root = unescape_mount_text(f[3]);
        m.mount_point = unescape_mount_text(f[4]);
        m.fstype = unescape_mount_text(f[dash + 1]);
        m.source = unescape_mount_text(f[dash + 2]);
        if (dash + 3 < f.size()) m.super_options = unescape_mount_text(f[dash + 3]);
        // Either one is enough: a read-only bind mount of a writable file system has "ro" only
        // among the mount's own options.
        m.read_only = has_option(f[5], "ro") || has_option(m.super_options, "ro");
        out.push_back(std::move(m));
    });
    return out;
}

std::vector<SwapEntry> parse_swaps(std::string_view text) {
    std::vector<SwapEntry> out;
    for_each_line(text, [&](std::string_view line) {
        // Filename Type Size Used Priority
        const auto f = split_fields(line);
        if (f.size() < 2 || f[0] == "Filename") return;
        SwapEntry s;
        s.path = unescape_mount_text(f[0]);
        // `dev` stays unset here; read_block_state fills it by asking the file system.
        s.is_file = f[1] == "file";
        out.push_back(std::move(s));
    });
    return out;
}

}  // namespace velmora
