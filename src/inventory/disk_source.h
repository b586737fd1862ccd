// DiskSource: one selectable drive of the wizard. Its display text is also
// its identity: equal display texts mean the same drive.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace velmora {

// extra: for kind "disk" {"number": int, "name": text}; for "partition" {"letter": text}.
using ExtraValue = std::variant<std::int64_t, std::string>;
using ExtraMap = std::map<std::string, ExtraValue>;

struct DiskSource {
    std::string display;
    std::string path;
    std::uint64_t size = 0;
    std::string kind;  // "disk" or "partition"
    ExtraMap extra;

    bool same_drive(const DiskSource& other) const { return display == other.display; }

    // Typed accessors for `extra`; absent when missing or of the other type.
    std::optional<std::int64_t> number() const;
    std::optional<std::string> name() const;
    std::optional<std::string> letter() const;
};

}  // namespace velmora
