#include "platform/sim/sim_machine.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "os/os_error.h"
#include "os/script_values.h"
#include "platform/sim/sim_image.h"

namespace velmora {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

[[noreturn]] void bad(const std::string& what) {
    throw std::invalid_argument("Simulierte Maschine: " + what);
}

template <class T>
T member(const json& j, const char* key, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) bad(where + ": \"" + key + "\" fehlt");
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        bad(where + ": \"" + key + "\" hat den falschen Typ");
    }
}

template <class T>
T member_or(const json& j, const char* key, T fallback, const std::string& where) {
    if (!j.contains(key) || j.at(key).is_null()) return fallback;
    return member<T>(j, key, where);
}

}  // namespace

json machine_to_json(const SimMachine& m) {
    json disks = json::array();
    for (const auto& d : m.disks) {
        json parts = json::array();
        for (const auto& p : d.partitions) {
            parts.push_back({{"letter", p.letter},
                             {"offset", p.offset},
                             {"size", p.size},
                             {"label", p.label},
                             {"fs_type", p.fs_type},
                             {"drive_type", p.drive_type},
                             {"mounted", p.mounted}});
        }
        disks.push_back({{"number", d.number},
                         {"friendly_name", d.friendly_name},
                         {"bus_type", d.bus_type},
                         {"media_type", d.media_type},
                         {"partition_style", d.partition_style},
                         {"size", d.size},
                         {"offline", d.offline},
                         {"partitions", parts}});
    }
    json j = {{"boot_disk", m.boot_disk}, {"disks", disks}};
    j["system_drive"] = m.system_drive ? json(*m.system_drive) : json(nullptr);
    return j;
}

SimMachine machine_from_json(const json& j) {
    if (!j.is_object()) bad("kein JSON-Objekt");
    SimMachine m;
    m.boot_disk = member_or<std::int64_t>(j, "boot_disk", -1, "Maschine");
    if (j.contains("system_drive") && !j.at("system_drive").is_null())
        m.system_drive = member<std::string>(j, "system_drive", "Maschine");
    const json disks = member<json>(j, "disks", "Maschine");
    if (!disks.is_array()) bad("\"disks\" ist keine Liste");
    for (const auto& dj : disks) {
        SimDisk d;
        const std::string where = "Platte";
        d.number = member<std::int64_t>(dj, "number", where);
        const std::string w = where + " " + std::to_string(d.number);
        d.friendly_name = member_or<std::string>(dj, "friendly_name", "", w);
        d.bus_type = member_or<std::string>(dj, "bus_type", "", w);
        d.media_type = member_or<std::string>(dj, "media_type", "Unspecified", w);
        d.partition_style = member_or<std::string>(dj, "partition_style", "MBR", w);
        d.size = member<std::uint64_t>(dj, "size", w);
        d.offline = member_or<bool>(dj, "offline", false, w);
        const json parts = member_or<json>(dj, "partitions", json::array(), w);
        if (!parts.is_array()) bad(w + ": \"partitions\" ist keine Liste");
        for (const auto& pj : parts) {
            SimPartition p;
            p.letter = member_or<std::string>(pj, "letter", "", w);
            p.offset = member<std::uint64_t>(pj, "offset", w);
            p.size = member<std::uint64_t>(pj, "size", w);
            p.label = member_or<std::string>(pj, "label", "", w);
            p.fs_type = member_or<std::string>(pj, "fs_type", "RAW", w);
            p.drive_type = member_or<std::string>(pj, "drive_type", "Fixed", w);
            p.mounted = member_or<bool>(pj, "mounted", true, w);
            d.partitions.push_back(p);
        }
        m.disks.push_back(d);
    }
    validate_machine(m);
    return m;
}

void validate_machine(const SimMachine& m) {
    std::set<std::int64_t> numbers;
    std::set<std::string> letters;
    for (const auto& d : m.disks) {
        const std::string w = "Platte " + std::to_string(d.number);
        if (d.number < 0 || !numbers.insert(d.number).second)
            bad(w + ": Nummer ungültig oder doppelt");
        if (d.size < 4096 || d.size % 512 != 0) bad(w + ": Größe muss ein Vielfaches von 512 sein");
        if (d.partitions.size() > 4) bad(w + ": höchstens vier Partitionen");
        std::uint64_t end = 512;  // the partition table
        for (const auto& p : d.partitions) {
            if (p.offset % 512 || p.size % 512 || p.size < 4096)
                bad(w + ": Partition nicht an 512 Byte ausgerichtet");
            if (p.offset < end || p.offset + p.size > d.size ||
                (p.offset + p.size) / 512 > 0xFFFFFFFFu)
                bad(w + ": Partitionen überlappen oder ragen über die Platte");
            end = p.offset + p.size;
            if (!p.letter.empty()) {
                if (!is_drive_letter(p.letter) || normalise_drive_letter(p.letter) != p.letter)
                    bad(w + ": Laufwerksbuchstabe \"" + p.letter + "\" ungültig");
                if (!letters.insert(p.letter).second)
                    bad("Laufwerksbuchstabe " + p.letter + " doppelt");
            }
        }
    }
}

std::string sim_disk_file(std::int64_t number) {
    return "disk" + std::to_string(number) + ".img";
}
std::string sim_volume_file(const std::string& letter) {
    return "vol" + letter + ".img";
}

SimMachine load_machine(const std::string& folder) {
    const std::string path = join_path(folder, SIM_MANIFEST);
    std::ifstream f(to_path(path), std::ios::binary);
    if (!f) throw OsError(ENOENT, "Simulierte Maschine nicht gefunden: " + path, false);
    std::stringstream ss;
    ss << f.rdbuf();
    json j = json::parse(ss.str(), nullptr, false);
    if (j.is_discarded()) bad(path + " ist kein gültiges JSON");
    return machine_from_json(j);
}

void save_machine(const std::string& folder, const SimMachine& m) {
    const std::string path = join_path(folder, SIM_MANIFEST);
    const std::string tmp = path + ".neu";
    {
        std::ofstream f(to_path(tmp), std::ios::binary | std::ios::trunc);
        f << machine_to_json(m).dump(2) << '\n';
        f.flush();
        if (!f) throw OsError(EIO, "Simulierte Maschine nicht speicherbar: " + path, false);
    }
    std::error_code ec;
    fs::rename(to_path(tmp), to_path(path), ec);  // readers see the old or the new file, whole
    if (ec) throw OsError(ec.value(), "Simulierte Maschine nicht speicherbar: " + path, false);
}

void build_machine(const std::string& folder, const SimMachine& m) {
    validate_machine(m);
    std::error_code ec;
    fs::create_directories(to_path(folder), ec);
    if (ec) throw OsError(ec.value(), "Ordner nicht anlegbar: " + folder, false);
    for (const auto& d : m.disks) {
        const std::string disk = join_path(folder, sim_disk_file(d.number));
        create_sparse_file(disk, d.size);
        std::vector<MbrEntry> entries;
        for (const auto& p : d.partitions)
            entries.push_back({p.offset, p.size, mbr_type_for(p.fs_type)});
        write_bytes(disk, 0, mbr_sector(entries));
        std::uint32_t seed = static_cast<std::uint32_t>(d.number) * 16u;
        for (const auto& p : d.partitions) {
            write_volume_content(disk, p.offset, p.size, {p.fs_type, p.label}, ++seed);
            if (p.letter.empty()) continue;
            const std::string vol = join_path(folder, sim_volume_file(p.letter));
            create_sparse_file(vol, p.size);
            copy_range(disk, p.offset, vol, 0, p.size);
        }
    }
    save_machine(folder, m);
}

}  // namespace velmora
