// Parsing blkid's udev-style reply for one device.
#include "platform/linux/blkid_probe.h"

#include <map>

namespace velmora {

namespace {

// Turns the KEY=VALUE lines of one blkid reply into a BlkidProbe. parse_blkid_udev first gathers
// the lines in a map and only then looks up its fixed set of keys, so the order of different keys
// in the reply does not matter. A key's _ENC twin wins over the plain one, and decode_hex_escapes
// turns its escapes back into bytes, relying on the -1 that hex_value gives for a character that
// is no hex digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "Dä\x20te\x24n" → "Dä te$n".
std::string decode_hex_escapes(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An escape takes four characters, so its last one sits at i + 3: in "a\x20" i is 1, the
        // size is 5 and 4 < 5 holds. A cut-off or malformed escape is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            const int hi = hex_value(s[i + 2]);
            const int lo = hex_value(s[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace

BlkidProbe parse_blkid_udev(std::string_view text) {
    std::map<std::string, std::string, std::less<>> values;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        // Only the first '=' splits the line, so a value may contain more of them. emplace keeps
        // the first value of a repeated key.
        values.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    }
    const auto get = [&](std::string_view key) -> std::string {
        const auto enc = values.find(std::string(key) + "_ENC");
        if (enc != values.end()) return decode_hex_escapes(enc->second);
        const auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    };
    BlkidProbe p;
    p.pttype = get("ID_PART_TABLE_TYPE");
    p.ptuuid = get("ID_PART_TABLE_UUID");
    p.fstype = get("ID_FS_TYPE");
    p.label = get("ID_FS_LABEL");
    p.uuid = get("ID_FS_UUID");
    p.partuuid = get("ID_PART_ENTRY_UUID");
    // The entry's name is written with the same escapes, without an _ENC twin.
    p.partlabel = decode_hex_escapes(get("ID_PART_ENTRY_NAME"));
    p.parttype = get("ID_PART_ENTRY_TYPE");
    return p;
}

}  // namespace velmora
