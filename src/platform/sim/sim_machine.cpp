// machine.json read and written, every description checked before use, and a
// new machine's image files built from it.
#include "platform/sim/sim_machine.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "inventory/json_shape.h"
#include "os/os_error.h"
#include "os/script_values.h"
#include "platform/sim/sim_image.h"
#include "platform/sim/sim_start.h"
#include "platform/sim/sim_tables.h"

namespace velmora {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Manifest texts are UTF-8, and the char8_t view tells fs::path so; otherwise Windows would decode
// them with its narrow code page.
fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Marked noreturn so that functions such as member may end in a call to it without returning a
// value.
[[noreturn]] void bad(const std::string& what) {
    throw std::invalid_argument("Simulierte Maschine: " + what);
}

// Reads a required member and turns each mismatch into invalid_argument naming the place and the
// key. On a value that is no object, find returns end, so a disk written as a plain number is
// reported as lacking its first key.
template <class T>
T member(const json& j, const char* key, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) bad(where + ": \"" + key + "\" fehlt");
    // nlohmann casts -1 to a huge size and 1.5 to disk 1; a manifest's
    // numbers count only as they stand.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        // The parser stores non-negative integers as unsigned, so this refuses -1 and 1.5 for an
        // unsigned T. A json built in memory from a signed int counts as signed and is refused
        // here too, even when its value is positive.
        bool fits = std::is_unsigned_v<T> ? it->is_number_unsigned() : it->is_number_integer();
        // The upper bound is compared in 64 bits before the cast: 4294967296 as a sector_size
        // would otherwise wrap to 0 in 32 bits.
        if (fits && it->is_number_unsigned())
            fits = it->template get<std::uint64_t>() <=
                   static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        if (!fits) bad(where + ": \"" + key + "\" ist keine ganze Zahl im gültigen Bereich");
    }
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        bad(where + ": \"" + key + "\" hat den falschen Typ");
    }
}

// Absent and null both mean the fallback; a value of the wrong type still throws instead of being
// replaced silently.
template <class T>
T member_or(const json& j, const char* key, T fallback, const std::string& where) {
    if (!j.contains(key) || j.at(key).is_null()) return fallback;
    return member<T>(j, key, where);
}

json ranges_to_json(const std::vector<ByteRange>& ranges) {
    json out = json::array();
    // Each range becomes a two-element array, such as [4096, 512], the form ranges_from_json reads
    // back.
    for (const ByteRange& r : ranges) out.push_back({r.offset, r.length});
    return out;
}

// A list of [offset, length] pairs; absent means none.
std::vector<ByteRange> ranges_from_json(const json& j, const char* key, const std::string& where) {
    const json list = member_or<json>(j, key, json::array(), where);
    const std::string w = where + ": \"" + key + "\"";
    if (!list.is_array()) bad(w + " ist keine Liste");
    std::vector<ByteRange> out;
    for (const json& pair : list) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_unsigned() ||
            !pair[1].is_number_unsigned())
            bad(w + ": Einträge müssen [Offset, Länge] sein");
        const ByteRange r{pair[0].get<std::uint64_t>(), pair[1].get<std::uint64_t>()};
        // Written as a subtraction because offset plus length could wrap: an offset of UINT64_MAX
        // with length 1 gives 1 > 0 and is refused. Whether a range lies on the disk cannot be
        // judged here, as the disk's size is not passed in.
        if (r.length == 0 || r.length > UINT64_MAX - r.offset) bad(w + ": Bereich ungültig");
        out.push_back(r);
    }
    return out;
}

// Touches only A to Z and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A disk image's name: a plain name inside the folder, never a path out of
// it, nor a name the OS reads as another (a NUL or control character, a
// trailing dot or blank, a Windows device name), nor a file the machine or
// the program writes there itself (the manifest and its temporary file,
// the shadow copies, the lists of unreadable areas, the jobs' lock files).
bool image_name_valid(const std::string& name) {
    // Also ensures that the calls to back() below have a character to look at.
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        // Where char is signed, the bytes of an umlaut are negative and would be taken for control
        // characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    }
    if (name.back() == '.' || name.back() == ' ') return false;
    const std::string lower = lower_ascii(name);
    const std::string manifest = lower_ascii(SIM_MANIFEST);
    // These are prefix tests: rfind with position 0 can match only at the start. The manifest's
    // name as a prefix also covers the temporary file save_machine writes.
    if (lower.rfind(manifest, 0) == 0 || lower.rfind("shadow", 0) == 0 ||
        lower.rfind("velmora-", 0) == 0)
        return false;
    // Windows reserves device names with any extension, so the part before the first dot decides:
    // "con.img" is refused, "console.img" is not.
    const std::string base = lower.substr(0, lower.find('.'));
    for (const char* device : {"con", "prn", "aux", "nul"})
        if (base == device) return false;
    // Exactly four characters, so "com1.img" is refused while "com10.img" passes.
    if (base.size() == 4 && (base.rfind("com", 0) == 0 || base.rfind("lpt", 0) == 0) &&
        base[3] >= '0' && base[3] <= '9')
        return false;
    return true;
}

// Every image a regular file of its own, whole: a link would let two disks
// (or a disk and the manifest) write through each other, a FIFO would hang
// the first read, and a short file is no disk of its stated size. Looked at
// without following links and before anything opens them.
void check_machine_files(const std::string& folder, const SimMachine& m) {
    std::error_code ec;
    // The manifest opens the list, so the first disk is already compared with it.
    std::vector<fs::path> seen{to_path(join_path(folder, SIM_MANIFEST))};
    for (const SimDisk& d : m.disks) {
        const std::string name = sim_disk_file(d);
        const std::string w =
            "Platte " + std::to_string(d.number) + ": Abbilddatei \"" + name + "\" ";
        const fs::path p = to_path(join_path(folder, name));
        // symlink_status looks at the link itself; status would follow it, and a link to a regular
        // file would pass the next check.
        const fs::file_status st = fs::symlink_status(p, ec);
        if (ec || !fs::exists(st)) bad(w + "fehlt");
        if (!fs::is_regular_file(st)) bad(w + "ist keine gewöhnliche Datei");
        // The count is queried first and ec read afterwards, so a failed query is refused like a
        // second name.
        if (fs::hard_link_count(p, ec) != 1 || ec) bad(w + "hat weitere Namen (harte Verknüpfung)");
        const std::uintmax_t length = fs::file_size(p, ec);
        // A longer file is accepted; only one too short for the stated size is refused.
        if (ec || length < d.size) bad(w + "ist kürzer als die angegebene Größe");
        // Catches names that differ as text but lead to one file, as on a file system that ignores
        // the case of umlauts, which lower_ascii leaves alone.
        for (const fs::path& other : seen)
            if (fs::equivalent(p, other, ec))
                bad(w + "ist dieselbe Datei wie eine andere Abbilddatei oder das Manifest");
        seen.push_back(p);
    }
}

}  // namespace

// Writes what machine_from_json reads. Switches and fault settings appear only when set, and the
// reader's defaults fill the gaps, so an ordinary machine keeps a short manifest. A new field
// needs its line in both functions, or it is lost on the next save.
json machine_to_json(const SimMachine& m) {
    json disks = json::array();
    for (const auto& d : m.disks) {
        json parts = json::array();
        for (const auto& p : d.partitions) {
            // An fs_size of 0, meaning the whole partition, is written out as the partition's
            // size; after reading back the field holds that number instead of 0.
            parts.push_back({{"letter", p.letter},
                             {"offset", p.offset},
                             {"size", p.size},
                             {"label", p.label},
                             {"fs_type", p.fs_type},
                             {"drive_type", p.drive_type},
                             {"mounted", p.mounted},
                             {"fs_size", p.fs_size ? p.fs_size : p.size}});
            if (p.snapshot_vanishes) parts.back()["snapshot_vanishes"] = true;
            if (p.busy_volume) parts.back()["busy_volume"] = true;
            if (!p.bitmap_file.empty()) parts.back()["bitmap_file"] = p.bitmap_file;
            if (p.windows) parts.back()["windows"] = true;
            if (!p.boot_manager.empty()) parts.back()["boot_manager"] = p.boot_manager;
            if (p.bitlocker) parts.back()["bitlocker"] = true;
        }
        // The image name is written in its resolved form, so a disk without an explicit one gets
        // "disk3.img" or the like in the manifest.
        json disk = {{"number", d.number},
                     {"friendly_name", d.friendly_name},
                     {"bus_type", d.bus_type},
                     {"media_type", d.media_type},
                     {"partition_style", d.partition_style},
                     {"size", d.size},
                     {"offline", d.offline},
                     {"image", sim_disk_file(d)},
                     {"sector_size", d.sector_size},
                     {"serial", d.serial},
                     {"partitions", parts}};
        if (!d.corrupt_writes.empty()) disk["corrupt_writes"] = ranges_to_json(d.corrupt_writes);
        if (!d.slow_ranges.empty()) disk["slow_ranges"] = ranges_to_json(d.slow_ranges);
        if (!d.bad_ranges.empty()) disk["bad_ranges"] = ranges_to_json(d.bad_ranges);
        if (!d.flaky_ranges.empty()) disk["flaky_ranges"] = ranges_to_json(d.flaky_ranges);
        if (d.vanish_after_bytes) disk["vanish_after_bytes"] = d.vanish_after_bytes;
        if (d.read_only) disk["read_only"] = true;
        if (d.removable) disk["removable"] = true;
        disks.push_back(std::move(disk));
    }
    json j = {{"boot_disk", m.boot_disk}, {"disks", disks}};
    // No system drive is written as null, which the reader treats like a missing key.
    j["system_drive"] = m.system_drive ? json(*m.system_drive) : json(nullptr);
    if (m.bcdboot_missing) j["bcdboot_missing"] = true;
    if (m.bcdboot_fails) j["bcdboot_fails"] = true;
    if (m.registry_fails) j["registry_fails"] = true;
    return j;
}

// Checks types and required keys while reading; rules that span several fields or disks are left
// to validate_machine at the end. A caller therefore gets a fully checked machine or an exception.
SimMachine machine_from_json(const json& j) {
    if (!j.is_object()) bad("kein JSON-Objekt");
    SimMachine m;
    // The default -1 matches no disk, since validate_machine refuses negative numbers.
    m.boot_disk = member_or<std::int64_t>(j, "boot_disk", -1, "Maschine");
    if (j.contains("system_drive") && !j.at("system_drive").is_null())
        m.system_drive = member<std::string>(j, "system_drive", "Maschine");
    m.bcdboot_missing = member_or<bool>(j, "bcdboot_missing", false, "Maschine");
    m.bcdboot_fails = member_or<bool>(j, "bcdboot_fails", false, "Maschine");
    m.registry_fails = member_or<bool>(j, "registry_fails", false, "Maschine");
    const json disks = member<json>(j, "disks", "Maschine");
    if (!disks.is_array()) bad("\"disks\" ist keine Liste");
    for (const auto& dj : disks) {
        SimDisk d;
        const std::string where = "Platte";
        // Read first so that later messages can name the disk; an error in this key itself can
        // only say "Platte".
        d.number = member<std::int64_t>(dj, "number", where);
        const std::string w = where + " " + std::to_string(d.number);
        d.friendly_name = member_or<std::string>(dj, "friendly_name", "", w);
        d.bus_type = member_or<std::string>(dj, "bus_type", "", w);
        d.media_type = member_or<std::string>(dj, "media_type", "Unspecified", w);
        d.partition_style = member_or<std::string>(dj, "partition_style", "MBR", w);
        d.size = member<std::uint64_t>(dj, "size", w);
        d.offline = member_or<bool>(dj, "offline", false, w);
        d.image = member_or<std::string>(dj, "image", "", w);
        d.sector_size = member_or<std::uint32_t>(dj, "sector_size", 512, w);
        d.serial = member_or<std::string>(dj, "serial", "", w);
        d.bad_ranges = ranges_from_json(dj, "bad_ranges", w);
        d.flaky_ranges = ranges_from_json(dj, "flaky_ranges", w);
        d.corrupt_writes = ranges_from_json(dj, "corrupt_writes", w);
        d.slow_ranges = ranges_from_json(dj, "slow_ranges", w);
        d.vanish_after_bytes = member_or<std::uint64_t>(dj, "vanish_after_bytes", 0, w);
        d.read_only = member_or<bool>(dj, "read_only", false, w);
        d.removable = member_or<bool>(dj, "removable", false, w);
        const json parts = member_or<json>(dj, "partitions", json::array(), w);
        if (!parts.is_array()) bad(w + ": \"partitions\" ist keine Liste");
        for (const auto& pj : parts) {
            SimPartition p;
            p.letter = member_or<std::string>(pj, "letter", "", w);
            // Offset and size have no sensible default and are required; the other fields of a
            // partition may be missing.
            p.offset = member<std::uint64_t>(pj, "offset", w);
            p.size = member<std::uint64_t>(pj, "size", w);
            p.label = member_or<std::string>(pj, "label", "", w);
            p.fs_type = member_or<std::string>(pj, "fs_type", "RAW", w);
            p.drive_type = member_or<std::string>(pj, "drive_type", "Fixed", w);
            p.mounted = member_or<bool>(pj, "mounted", true, w);
            p.fs_size = member_or<std::uint64_t>(pj, "fs_size", 0, w);
            p.snapshot_vanishes = member_or<bool>(pj, "snapshot_vanishes", false, w);
            p.busy_volume = member_or<bool>(pj, "busy_volume", false, w);
            p.bitmap_file = member_or<std::string>(pj, "bitmap_file", "", w);
            p.windows = member_or<bool>(pj, "windows", false, w);
            p.boot_manager = member_or<std::string>(pj, "boot_manager", "", w);
            p.bitlocker = member_or<bool>(pj, "bitlocker", false, w);
            d.partitions.push_back(p);
        }
        m.disks.push_back(d);
    }
    validate_machine(m);
    return m;
}

// Works on the description alone and touches no file, so it can run before anything is created.
// The sets for numbers, letters and images live outside the loop, because these must be unique
// across the whole machine and not just within one disk.
void validate_machine(const SimMachine& m) {
    std::set<std::int64_t> numbers;
    std::set<std::string> letters, images;
    for (const auto& d : m.disks) {
        const std::string w = "Platte " + std::to_string(d.number);
        // The insert is reached only for a non-negative number; its second member is false when an
        // earlier disk has the same one.
        if (d.number < 0 || !numbers.insert(d.number).second)
            bad(w + ": Nummer ungültig oder doppelt");
        if (d.sector_size != 512 && d.sector_size != 4096)
            bad(w + ": Sektorgröße muss 512 oder 4096 sein");
        const std::uint64_t sec = d.sector_size;
        if (d.partition_style != "MBR" && d.partition_style != "GPT")
            bad(w + ": Partitionsstil muss MBR oder GPT sein");
        const bool gpt = d.partition_style == "GPT";
        // A plain name inside the folder, never a path that leads out of it.
        const std::string image = sim_disk_file(d);
        if (!image_name_valid(image)) bad(w + ": Abbilddatei \"" + image + "\" ungültig");
        // Compared in lower case, since "Disk1.img" and "disk1.img" are one file on Windows.
        if (!images.insert(lower_ascii(image)).second) bad(w + ": Abbilddatei doppelt");
        // The minimum of 64 sectors also keeps the subtraction for the GPT limit below from
        // wrapping.
        if (d.size < 64 * sec || d.size % sec != 0)
            bad(w + ": Größe muss ein Vielfaches der Sektorgröße sein");
        for (const auto* list : {&d.bad_ranges, &d.flaky_ranges})
            for (const ByteRange& r : *list)
                if (r.length == 0 || r.offset >= d.size || r.length > d.size - r.offset)
                    bad(w + ": Fehlerbereich leer oder außerhalb der Platte");
        if (!gpt && d.partitions.size() > 4) bad(w + ": höchstens vier Partitionen");
        if (gpt && d.partitions.size() > 128) bad(w + ": höchstens 128 Partitionen");
        // The partition table(s): one sector for MBR; protective MBR, header
        // and 16 KiB of entries at the start and their copy at the end for GPT.
        const std::uint64_t table = gpt ? (2 * sec + 16384 + sec - 1) / sec * sec : sec;
        std::uint64_t end = table;
        // The copy at the end has no protective MBR and is one sector shorter: 33 sectors at 512
        // bytes.
        const std::uint64_t limit = gpt ? d.size - (table - sec) : d.size;
        for (const auto& p : d.partitions) {
            // Eight sectors are at least 4096 bytes, enough for the volume header and the plain
            // sector that make_bitlocker_volume places behind it.
            if (p.offset % sec || p.size % sec || p.size < 8 * sec)
                bad(w + ": Partition nicht an Sektoren ausgerichtet");
            // The order of the tests keeps the arithmetic from wrapping: offset above limit is
            // ruled out before limit minus offset, and the sum is formed only once both fit. For
            // MBR the end sector must fit in 32 bits, as mbr_sector stores start and length in
            // such fields.
            if (p.offset < end || p.offset > limit || p.size > limit - p.offset ||
                (!gpt && (p.offset + p.size) / sec > 0xFFFFFFFFu))
                bad(w + ": Partitionen überlappen oder ragen über die Platte");
            if (!p.boot_manager.empty() && p.boot_manager != (gpt ? "uefi" : "bios"))
                bad(w + ": boot_manager muss auf " + (gpt ? "GPT \"uefi\"" : "MBR \"bios\"") +
                    " sein");
            // A size of 0 passes and stands for the whole partition.
            if (p.fs_size > p.size || p.fs_size % sec != 0)
                bad(w + ": Dateisystem größer als seine Partition oder nicht ausgerichtet");
            // Partitions must therefore be listed in ascending order. After one from 1 MiB to 11
            // MiB the next may start at 11 MiB, while one at 5 MiB is refused.
            end = p.offset + p.size;
            // The same rule as an image's: a plain name inside the folder.
            if (!p.bitmap_file.empty() && !image_name_valid(p.bitmap_file))
                bad(w + ": Belegungsdatei \"" + p.bitmap_file + "\" ungültig");
            if (!p.letter.empty()) {
                // The letter must already be in its normalised form, so that comparing plain
                // strings in the set is enough to find duplicates.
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
// An explicit image name wins; the number decides only when there is none. Code holding a SimDisk
// should use this overload, or it misses a name set in the manifest.
std::string sim_disk_file(const SimDisk& disk) {
    return disk.image.empty() ? sim_disk_file(disk.number) : disk.image;
}

// The steps build on each other: limit the nesting, parse, check the description, and only then
// look at the image files, whose names must be known to stay inside the folder before paths are
// made from them.
SimMachine load_machine(const std::string& folder) {
    const std::string path = join_path(folder, SIM_MANIFEST);
    std::ifstream f(to_path(path), std::ios::binary);
    // Any failure to open the manifest is reported as ENOENT, not just a missing file.
    if (!f) throw OsError(ENOENT, "Simulierte Maschine nicht gefunden: " + path, false);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    // A manifest nests six levels; far deeper would recurse past the stack.
    if (!json_shape_within(text, 32, 1'000'000))
        bad(path + " ist zu tief verschachtelt oder zu groß");
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line turns into the usual message.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) bad(path + " ist kein gültiges JSON");
    SimMachine m = machine_from_json(j);
    check_machine_files(folder, m);
    return m;
}

void save_machine(const std::string& folder, const SimMachine& m) {
    const std::string path = join_path(folder, SIM_MANIFEST);
    // Lies in the same folder, so the rename stays within one file system. image_name_valid
    // refuses names that begin with the manifest's, so no disk image can be this file.
    const std::string tmp = path + ".neu";
    {
        // The block closes the stream before the rename, since Windows does not normally rename a
        // file that is still open. A failed write throws here and leaves the previous manifest in
        // place.
        std::ofstream f(to_path(tmp), std::ios::binary | std::ios::trunc);
        f << machine_to_json(m).dump(2) << '\n';
        f.flush();
        if (!f) throw OsError(EIO, "Simulierte Maschine nicht speicherbar: " + path, false);
    }
    std::error_code ec;
    fs::rename(to_path(tmp), to_path(path), ec);  // readers see the old or the new file, whole
    if (ec) throw OsError(ec.value(), "Simulierte Maschine nicht speicherbar: " + path, false);
}

// Validates before touching the folder and saves the manifest last, so a build that fails midway
// does not write a manifest for unfinished images. Existing images of the same names are emptied.
void build_machine(const std::string& folder, const SimMachine& m) {
    validate_machine(m);
    std::error_code ec;
    fs::create_directories(to_path(folder), ec);
    if (ec) throw OsError(ec.value(), "Ordner nicht anlegbar: " + folder, false);
    for (const auto& d : m.disks) {
        const std::string disk = join_path(folder, sim_disk_file(d));
        create_sparse_file(disk, d.size);
        write_partition_table(disk, d);
        // Each partition gets its own seed, so content copied to the wrong place is noticed: disk
        // 0 uses 1, 2 and so on, disk 1 starts at 17. Seeds of neighbouring disks stay apart for
        // up to 16 partitions.
        std::uint32_t seed = static_cast<std::uint32_t>(d.number) * 16u;
        for (const auto& p : d.partitions) {
            VolumeHeader h;
            h.fs_type = p.fs_type;
            h.label = p.label;
            // The header carries the actual size, so 0 is replaced by the partition's length here.
            h.fs_size = p.fs_size ? p.fs_size : p.size;
            h.windows = p.windows;
            h.boot_manager = p.boot_manager;
            write_volume_content(disk, p.offset, p.size, h, ++seed);
        }
        // Runs after the loop, when the header of every partition on this disk has been written;
        // boot_ref and system_drive are still empty in them up to this point.
        sim_point_start_at_own_partitions(disk, d);
        // Last: the BitLocker sector hides the finished volume header.
        for (const auto& p : d.partitions)
            if (p.bitlocker) make_bitlocker_volume(disk, p.offset);
    }
    save_machine(folder, m);
}

}  // namespace velmora
