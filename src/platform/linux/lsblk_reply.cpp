// Flattening lsblk's JSON tree into one record per device.
#include "platform/linux/lsblk_reply.h"

#include <nlohmann/json.hpp>
#include <set>

#include "inventory/blanks.h"
#include "inventory/json_values.h"

namespace velmora {

namespace {

// Deeper than any real stack of partitions, crypt, LVM and RAID.
constexpr int kMaxDepth = 16;

// A missing member and a value that json_to_text cannot turn into text both end as an empty
// string, so callers only test for empty. The trimmed view points into `t`, which is why it is
// copied before returning.
std::string text_of(const nlohmann::json& obj, const char* key) {
    const auto* v = json_member(obj, key);
    if (!v) return {};
    const auto t = json_to_text(*v);
    return t ? std::string(trim_view(*t)) : std::string();
}

// Absent instead of 0 when there is no usable number, so "not reported" stays distinct from a
// reported size of zero.
std::optional<std::uint64_t> size_of(const nlohmann::json& obj, const char* key) {
    const auto* v = json_member(obj, key);
    return v ? json_to_size(*v) : std::nullopt;
}

// true/false, 1/0 or "1"/"0" (older versions print flags as strings).
std::optional<bool> flag_of(const nlohmann::json& obj, const char* key) {
    const auto* v = json_member(obj, key);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>();
    const auto n = json_to_size(*v);
    // Another number leaves the flag open: 2 gives no value, not true.
    if (n && *n <= 1) return *n == 1;
    return std::nullopt;
}

// Entries that are not strings, such as the null of an unmounted device, are passed over. A
// repeated path is kept once, at its first position.
void add_mount_point(const nlohmann::json& v, std::vector<std::string>& out) {
    if (!v.is_string()) return;
    std::string m = v.get<std::string>();
    if (m.empty()) return;
    for (const auto& have : out)
        if (have == m) return;
    out.push_back(std::move(m));
}

LsblkDevice device_of(const nlohmann::json& obj, const std::string& tree_parent) {
    LsblkDevice d;
    d.name = text_of(obj, "kname");
    // The kernel name comes first because the two differ for device-mapper devices ("dm-0" against
    // the mapper name), and this name is what other tables are matched by.
    if (d.name.empty()) d.name = text_of(obj, "name");
    d.path = text_of(obj, "path");
    if (d.path.empty() && !d.name.empty()) d.path = "/dev/" + d.name;
    d.type = text_of(obj, "type");
    d.parent = text_of(obj, "pkname");
    // The position in the tree counts only when the reply itself names no parent.
    if (d.parent.empty()) d.parent = tree_parent;
    d.dev = parse_dev_number(text_of(obj, "maj:min"));
    d.size = size_of(obj, "size");
    d.start = size_of(obj, "start");
    // Checked before narrowing: 4294967296 would otherwise be cut to 0. Zero or too large leaves
    // the sector size unset.
    if (const auto s = size_of(obj, "log-sec"); s && *s > 0 && *s <= UINT32_MAX)
        d.logical_sector = static_cast<std::uint32_t>(*s);
    d.rotational = flag_of(obj, "rota");
    d.removable = flag_of(obj, "rm");
    d.read_only = flag_of(obj, "ro");
    d.model = text_of(obj, "model");
    d.vendor = text_of(obj, "vendor");
    d.serial = text_of(obj, "serial");
    d.wwn = text_of(obj, "wwn");
    d.transport = text_of(obj, "tran");
    d.fstype = text_of(obj, "fstype");
    d.label = text_of(obj, "label");
    d.uuid = text_of(obj, "uuid");
    d.partuuid = text_of(obj, "partuuid");
    d.partlabel = text_of(obj, "partlabel");
    d.parttype = text_of(obj, "parttype");
    d.pttype = text_of(obj, "pttype");
    d.ptuuid = text_of(obj, "ptuuid");
    // Depending on its version, lsblk gives a list, a single value or both; both are read, and
    // add_mount_point drops the repeat.
    if (const auto* mps = json_member(obj, "mountpoints"); mps && mps->is_array())
        for (const auto& m : *mps) add_mount_point(m, d.mount_points);
    if (const auto* mp = json_member(obj, "mountpoint")) add_mount_point(*mp, d.mount_points);
    return d;
}

// Depth first, each device stored before its children. `seen` and `out` are shared by the whole
// recursion, so a name counts as a duplicate wherever in the tree it comes up again. The top list
// has depth 0; lists deeper than kMaxDepth are dropped.
void flatten(const nlohmann::json& list, const std::string& parent, int depth,
             std::set<std::string>& seen, std::vector<LsblkDevice>& out) {
    if (!list.is_array() || depth > kMaxDepth) return;
    for (const auto& obj : list) {
        if (!obj.is_object()) continue;
        LsblkDevice d = device_of(obj, parent);
        // Without a name the entry's children are skipped as well.
        if (d.name.empty()) continue;
        // Copied because `d` may be moved away on the next line, while the children still need the
        // name as their parent.
        const std::string name = d.name;
        if (seen.insert(name).second) out.push_back(std::move(d));
        if (const auto* kids = json_member(obj, "children"))
            flatten(*kids, name, depth + 1, seen, out);
    }
}

}  // namespace

std::optional<std::vector<LsblkDevice>> parse_lsblk_reply(std::string_view json) {
    // With exceptions switched off, malformed text comes back as a discarded value instead of a
    // throw.
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    const auto* list = json_member(doc, "blockdevices");
    // An empty list passes and gives an empty result, which is not the same as no reply.
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<LsblkDevice> out;
    std::set<std::string> seen;
    flatten(*list, "", 0, seen, out);
    return out;
}

}  // namespace velmora
