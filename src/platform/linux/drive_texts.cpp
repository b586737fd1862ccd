// Friendly names, bus and media texts, and identities of Linux drives.
#include "platform/linux/drive_texts.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace velmora {

namespace {

// Builds the texts of one drive from strings the caller has gathered, without asking the system.
// The name and the bus are each taken from the first source that tells something, while the
// identity joins several known values. squeeze_blanks is the shared cleaning step, so padding in a
// model or serial changes neither what is shown nor what is compared. drive_media expects the bus
// in the spelling drive_bus returns, so "Loop", "VirtIO" and "Xen" must stay the same in both.
bool starts_with_digits_after(const std::string& name, std::string_view prefix) {
    return name.starts_with(prefix) && name.size() > prefix.size() &&
           std::isdigit(static_cast<unsigned char>(name[prefix.size()]));
}

std::string base_name(std::string path) {
    // A file deleted while attached is shown with this mark.
    static constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string squeeze_blanks(const std::string& text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A blank is only remembered here and written before the next visible character.
            // Trailing blanks are therefore dropped, and leading ones too because `out` is still
            // empty: "  A   B " becomes "A B".
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
    return out;
}

std::string drive_friendly_name(const std::string& name, const std::string& model,
                                const std::string& vendor, const std::string& backing_file) {
    if (auto m = squeeze_blanks(model); !m.empty()) return m;
    // Virtio disks report their PCI vendor number ("0x1af4"), which names nothing.
    if (auto v = squeeze_blanks(vendor); !v.empty() && !v.starts_with("0x")) return v;
    if (!backing_file.empty()) {
        const std::string file = base_name(backing_file);
        // A path that ends in a slash has no file name; the kernel name is used then.
        if (!file.empty()) return "Loop " + file;
    }
    return name;
}

std::string drive_bus(const std::string& name, const std::string& transport) {
    static const std::map<std::string, std::string> kBus = {
        {"sata", "SATA"}, {"nvme", "NVMe"},     {"usb", "USB"},         {"sas", "SAS"},
        {"ata", "ATA"},   {"virtio", "VirtIO"}, {"mmc", "MMC"},         {"loop", "Loop"},
        {"none", ""},     {"iscsi", "iSCSI"},   {"fc", "Fibre Channel"}};
    // The table's keys are lower case, so a lowered copy is looked up and the original kept for
    // the answer.
    std::string t = transport;
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!t.empty()) {
        const auto it = kBus.find(t);
        // A transport missing from the table is returned as it was spelled. "none" is in the table
        // and gives "", so the kernel name is not consulted for it.
        return it != kBus.end() ? it->second : transport;
    }
    // The digit matters: "loop0" is a device, "loop-control" is not. The vd and xvd names below go
    // on with letters, so there the prefix alone decides.
    if (starts_with_digits_after(name, "loop")) return "Loop";
    if (starts_with_digits_after(name, "nvme")) return "NVMe";
    if (starts_with_digits_after(name, "mmcblk")) return "MMC";
    if (name.starts_with("vd")) return "VirtIO";
    if (name.starts_with("xvd")) return "Xen";
    return "";
}

std::string drive_media(const std::string& bus, const std::optional<bool>& rotational) {
    // Loop and virtual disks report whatever their driver defaults to.
    if (bus == "Loop" || bus == "VirtIO" || bus == "Xen" || !rotational) return "Unspecified";
    return *rotational ? "HDD" : "SSD";
}

std::string drive_identity(const std::string& wwn, const std::string& serial,
                           const std::string& model, const std::vector<std::string>& by_id,
                           const std::string& backing_file) {
    std::string out;
    // Empty values are skipped and the semicolon is written only between parts, as in
    // "serial=S1;model=M".
    const auto add = [&](const char* key, const std::string& value) {
        if (value.empty()) return;
        if (!out.empty()) out += ';';
        out += key;
        out += '=';
        out += value;
    };
    add("wwn", squeeze_blanks(wwn));
    add("serial", squeeze_blanks(serial));
    // The model alone tells nothing apart; it only narrows what else is there.
    if (!out.empty() || !by_id.empty()) add("model", squeeze_blanks(model));
    // The first name that is not just the WWN again.
    std::vector<std::string> ids = by_id;
    // Sorting makes the choice independent of the order in which the names were collected;
    // otherwise the same drive could get another identity next time.
    std::sort(ids.begin(), ids.end());
    auto pick = std::find_if(ids.begin(), ids.end(), [](const std::string& id) {
        return !id.starts_with("wwn-") && !id.starts_with("nvme-eui.");
    });
    // When each name only repeats the WWN, the first in sorted order is still better than none.
    if (pick == ids.end() && !ids.empty()) pick = ids.begin();
    if (pick != ids.end()) add("by-id", *pick);
    // The file counts only when nothing above did, giving for example "loop=/tmp/a.img". A drive
    // with just a model and no file ends up with an empty identity.
    if (out.empty()) add("loop", backing_file);
    return out;
}

}  // namespace velmora
