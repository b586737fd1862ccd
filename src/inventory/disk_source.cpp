// Typed accessors of DiskSource::extra, and whether a chosen drive is still listed.
#include "inventory/disk_source.h"

namespace velmora {
namespace {

template <typename T>
std::optional<T> extra_value(const ExtraMap& extra, const char* key) {
    const auto it = extra.find(key);
    if (it == extra.end()) return std::nullopt;
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return std::nullopt;
}

}  // namespace

const char* drive_kind_name(DriveKind kind) {
    return kind == DriveKind::disk ? "disk" : "partition";
}

std::optional<std::int64_t> DiskSource::number() const {
    return extra_value<std::int64_t>(extra, "number");
}

std::optional<std::string> DiskSource::name() const {
    return extra_value<std::string>(extra, "name");
}

std::optional<std::string> DiskSource::letter() const {
    return extra_value<std::string>(extra, "letter");
}

std::optional<std::string> DiskSource::device() const {
    return extra_value<std::string>(extra, "device");
}

bool listed_unchanged(const DiskSource& chosen, const std::vector<DiskSource>& fresh) {
    for (const DiskSource& d : fresh) {
        if (d.display != chosen.display || d.path != chosen.path) continue;
        // Without an identity the display text is all there is to compare.
        if (!chosen.identity.usable() || d.identity == chosen.identity) return true;
    }
    return false;
}

}  // namespace velmora
