// The JSON line velmora-cli ends a job with, written out member by member in
// the order docs/cli.md gives, for the tests that compare a whole line: each
// test names only what differs from a plain successful job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

struct JsonLine {
    std::string result = "ok";
    std::uint64_t bytes = 0;
    std::string seconds = "0.0";     // as JSON writes the number: "1.5", "2.0"
    std::optional<bool> verified{};  // null when not read back
    std::uint64_t mismatches = 0;
    std::uint64_t unreadable_bytes = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> unreadable_ranges{};  // offset, length
    // The members only some jobs add.
    std::optional<std::string> disk_ids{};
    std::optional<std::uint64_t> bytes_skipped{};  // a used-only clone: with "used_only":true
    std::optional<bool> online{};
    bool kept_offline = false;
    std::optional<std::string> report{};  // null when it could not be saved
};

inline std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

inline std::string json_line(const JsonLine& l) {
    auto member = [](const char* name, const std::string& value) {
        return "\"" + std::string(name) + "\":" + value + ",";
    };
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    std::string ranges = "[";
    for (const auto& [offset, length] : l.unreadable_ranges) {
        if (ranges.size() > 1) ranges += ",";
        ranges += "[" + std::to_string(offset) + "," + std::to_string(length) + "]";
    }
    ranges += "]";
    std::string line = "{";
    line += member("result", json_text(l.result));
    line += member("bytes", std::to_string(l.bytes));
    line += member("seconds", l.seconds);
    line += member("verified", l.verified ? flag(*l.verified) : "null");
    line += member("mismatches", std::to_string(l.mismatches));
    line += member("unreadable_bytes", std::to_string(l.unreadable_bytes));
    line += member("unreadable_ranges", ranges);
    if (l.disk_ids) line += member("disk_ids", json_text(*l.disk_ids));
    if (l.bytes_skipped) {
        line += member("used_only", "true");
        line += member("bytes_skipped", std::to_string(*l.bytes_skipped));
    }
    if (l.online) line += member("online", flag(*l.online));
    if (l.kept_offline) line += member("kept_offline", "true");
    line += "\"report\":" + (l.report ? json_text(*l.report) : std::string("null")) + "}";
    return line;
}

}  // namespace velmora::test
