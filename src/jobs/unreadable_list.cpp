// Listing the unreadable areas of a clone and keeping the list in a file.
#include "jobs/unreadable_list.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace velmora {

namespace fs = std::filesystem;

namespace {

fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string from_path(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

std::string stamp(const std::tm& t, const char* format) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buf;
}

}  // namespace

std::vector<ByteRange> unreadable_ranges(const BadMap& map) {
    std::vector<ByteRange> out;
    out.reserve(map.ranges().size());
    for (const BadRange& r : map.ranges()) out.push_back({r.offset, r.length});
    return out;
}

std::string unreadable_list_text(const BadMap& map) {
    if (map.empty()) return {};
    const std::uint64_t ss = map.sector_size();
    std::string text = "Nicht lesbare Bereiche der Quelle (" + std::to_string(map.ranges().size()) +
                       ", Byte-Offset und Länge):";
    for (const BadRange& r : map.ranges()) {
        text += "\n  Byte " + std::to_string(r.offset) + " (+" + std::to_string(r.length) +
                ") — Sektor " + std::to_string(r.offset / ss) + "…" +
                std::to_string((r.end() - 1) / ss);
    }
    return text;
}

std::string unreadable_file_name(const std::tm& local_time) {
    return "Velmora-Lesefehler-" + stamp(local_time, "%04d-%02d-%02d_%02d-%02d-%02d") + ".txt";
}

std::string write_unreadable_file(const std::string& folder, const BadMap& map,
                                  const std::string& source_name, const std::tm& local_time) {
    std::error_code ec;
    const fs::path dir = to_path(folder);
    fs::create_directories(dir, ec);
    if (ec) return {};
    const std::string name = unreadable_file_name(local_time);
    const std::string stem = name.substr(0, name.size() - 4);
    fs::path path = dir / to_path(name);
    for (int n = 2; fs::exists(path, ec) && n < 100; ++n)
        path = dir / to_path(stem + "-" + std::to_string(n) + ".txt");
    if (fs::exists(path, ec)) return {};
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << "Velmora — Klon mit nicht lesbaren Sektoren\n"
      << "Quelle: " << source_name << "\n"
      << "Zeit: " << stamp(local_time, "%04d-%02d-%02d %02d:%02d:%02d") << "\n"
      << bad_map_summary_line(map) << "\n\n"
      << unreadable_list_text(map) << "\n";
    f.flush();
    if (!f) {
        f.close();
        fs::remove(path, ec);
        return {};
    }
    return from_path(path);
}

}  // namespace velmora
