// Report facts, their JSON and German texts, and the report's file names.
#include "jobs/job_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engines/wipe_methods.h"
#include "inventory/fmt_size.h"
#include "jobs/progress_text.h"
#include "jobs/unencrypted_copies.h"

#ifndef VELMORA_VERSION
#error "the build passes the program version as VELMORA_VERSION"
#endif

namespace velmora {
namespace fs = std::filesystem;
using nlohmann::json;

// Collects the facts of a finished clone or wipe in a JobReport and renders them as JSON and as
// German sections of label and value rows. report_drive() describes a drive first;
// make_wipe_report() or make_clone_report() then joins it with the job's input, outcome and
// context. report_to_json() and report_sections() read just that report and share result_text()
// and verify_text(), so both forms say the same. The last functions derive a file name and look
// for a free pair of PDF and JSON paths; they write no files themselves.
const char* const FLASH_NOTE =
    "Hinweis zu SSDs: Überschreiben erreicht bei Flash-Speicher nicht unbedingt jede "
    "Speicherzelle, weil der Controller Daten intern umverteilt und Reserveblöcke "
    "vorhält. Die stärkere Methode ist ein Löschbefehl der Firmware (Sanitize oder "
    "Secure Erase) mit dem Werkzeug des Herstellers.";

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // The year is counted from March, so that a leap day falls at its very end: January 2024
    // belongs to year 2023 here.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: -1 gives
    // -400 / 400 = -1, not 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March-based month: 0 for March … 11 for February.
    const unsigned mp = m > 2 ? m - 3 : m + 9;
    // Day of the March-based year, from 0: 1 March gives 0, and 29 February gives (153 * 11 + 2) /
    // 5 + 28 = 365.
    const unsigned doy = (153 * mp + 2) / 5 + d - 1;
    // yoe is at most 399, so the leap day of every 400th year needs no term of its own.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and the last constant moves day 0 to 1970-01-01. Check for
    // that date: era 4, yoe 369, doy 306, doe 135080; 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Counts the fields as they stand, with no time zone applied. That is what lets
// local_time_with_offset() subtract two broken-down times of one instant; mktime would apply the
// local zone to both.
long long tm_seconds(const std::tm& t) {
    // std::tm counts years from 1900 and months from 0, while days_from_civil() wants the full
    // year and months from 1.
    return days_from_civil(t.tm_year + 1900LL, static_cast<unsigned>(t.tm_mon + 1),
                           static_cast<unsigned>(t.tm_mday)) *
               86400 +
           t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
}

std::string trimmed(std::string s) {
    // Zero bytes count as blanks too, so padded device strings come out clean; line breaks are
    // kept.
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\0'; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// A missing key, a value that is not a string and a blank string all give nullopt, so the report
// has one form of "unknown": null in the JSON and "unbekannt" in the rows.
std::optional<std::string> text_member(const json& rec, const char* key) {
    const auto it = rec.find(key);
    if (it == rec.end() || !it->is_string()) return std::nullopt;
    std::string v = trimmed(it->get<std::string>());
    if (v.empty()) return std::nullopt;
    return v;
}

// Accepts a bare array of records, or an object whose "disks" member is an array or a single
// record. The result points into `disks` and is valid just as long as that is; null means no
// match.
const json* disk_record(const json& disks, std::int64_t number) {
    const json* list = &disks;
    if (disks.is_object()) {
        const auto it = disks.find("disks");
        if (it == disks.end()) return nullptr;
        list = &*it;
    }
    const auto matches = [number](const json& rec) {
        if (!rec.is_object()) return false;
        const auto n = rec.find("Number");
        // The type is tested before get(), which would throw on a string or null; such a record
        // simply does not match.
        return n != rec.end() && n->is_number_integer() && n->get<std::int64_t>() == number;
    };
    // A lone record may stand where the list is expected; it must still carry the wanted number.
    if (list->is_object()) return matches(*list) ? list : nullptr;
    if (!list->is_array()) return nullptr;
    for (const json& rec : *list)
        if (matches(rec)) return &rec;
    return nullptr;
}

void fill_common(JobReport& r, const JobOutcome& out, const ReportContext& ctx) {
    r.version = program_version();
    r.computer = ctx.computer;
    r.started = local_time_with_offset(ctx.started);
    r.ended = local_time_with_offset(ctx.ended);
    // The duration is taken from the outcome, not worked out from the two wall-clock times, so a
    // clock change during the job does not alter it here.
    r.seconds = out.seconds;
    r.result = out.result;
    r.bytes = out.bytes;
    r.verify = out.verify;
    r.mismatches = out.mismatches;
    r.first_mismatch = out.first_mismatch;
    r.problems = out.problems;
}

// Fixed English keys for programs reading the JSON; the German wording for people comes from
// result_text(). Leaving the switch for `failed` also gives any value outside the enum a defined
// result.
const char* result_key(JobResult r) {
    switch (r) {
        case JobResult::ok:
            return "ok";
        case JobResult::cancelled:
            return "cancelled";
        case JobResult::failed:
            break;
    }
    return "failed";
}

const char* verify_key(VerifyState v) {
    switch (v) {
        case VerifyState::passed:
            return "passed";
        case VerifyState::failed:
            return "failed";
        case VerifyState::not_checked:
            break;
    }
    return "not_checked";
}

// An empty optional becomes null rather than a missing key, so readers of the JSON find the same
// keys each time.
template <class T>
json optional_json(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

json drive_json(const ReportDrive& d) {
    return {{"name", d.name},
            {"display", d.display},
            {"serial", optional_json(d.serial)},
            {"bus_type", optional_json(d.bus_type)},
            {"media_type", optional_json(d.media_type)},
            {"size", d.size},
            {"disk_number", optional_json(d.disk_number)},
            {"letter", optional_json(d.letter)}};
}

std::string one_decimal(double x) {
    char buf[64];
    // Infinity and NaN would print as words, so they are shown as 0.0.
    std::snprintf(buf, sizeof buf, "%.1f", std::isfinite(x) ? x : 0.0);
    return buf;
}

std::string speed_mb(double bytes_per_second) {
    // Decimal megabytes: 150000000 bytes per second reads "150.0 MB/s".
    return one_decimal(bytes_per_second / 1e6) + " MB/s";
}

std::string or_unknown(const std::optional<std::string>& v) {
    return v ? *v : "unbekannt";
}

// Serial number, bus and media type keep their row even when unknown. Disk number and letter get a
// row just when set, since report_drive() sets no disk number for a partition and no letter for a
// disk.
std::vector<ReportRow> drive_rows(const ReportDrive& d) {
    std::vector<ReportRow> rows = {{"Modell / Name", d.name}};
    rows.push_back({"Seriennummer", or_unknown(d.serial)});
    rows.push_back({"Anschluss", or_unknown(d.bus_type)});
    rows.push_back({"Medientyp", or_unknown(d.media_type)});
    rows.push_back({"Größe", fmt_size(d.size) + " (" + std::to_string(d.size) + " Bytes)"});
    if (d.disk_number) rows.push_back({"Datenträgernummer", std::to_string(*d.disk_number)});
    if (d.letter) rows.push_back({"Laufwerk", *d.letter + ":"});
    return rows;
}

// "2026-12-21T01:02:03+01:00" → "21.12.2026 01:02:03 (UTC+01:00)".
std::string time_text(const std::string& iso) {
    // The fixed offsets below need the full 25 characters; anything shorter is shown unchanged, as
    // substr would throw when it starts past the end.
    if (iso.size() < 25) return iso;
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + " " +
           iso.substr(11, 8) + " (UTC" + iso.substr(19) + ")";
}

fs::path path_from_utf8(const std::string& text) {
    // Goes through u8string because a path made from a plain std::string is read in the ANSI code
    // page on Windows, which would garble umlauts such as the one in "Löschbericht".
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const fs::path& path) {
    // The counterpart of path_from_utf8(): path::string() would convert to the code page on
    // Windows.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Cuts UTF-8 text to at most `max` bytes without splitting a character.
std::string utf8_prefix(const std::string& s, std::size_t max) {
    if (s.size() <= max) return s;
    // s[n] is the first byte cut off; while it is a continuation byte, the cut lies inside a
    // character and moves left. "aü" is 61 C3 BC: with max 2, s[2] is BC, so n drops to 1 and "a"
    // remains.
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

}  // namespace

bool ReportDrive::is_flash() const {
    // An NVMe drive counts as flash even when its media type is unknown. An empty optional equals
    // neither string, so a drive with no details is not flash.
    return media_type == "SSD" || bus_type == "NVMe";
}

double ReportPass::speed() const {
    // A pass without measured time reports speed 0 instead of dividing by zero.
    return seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
}

ReportDrive report_drive(const DiskSource& drive, const nlohmann::json& disks,
                         const std::map<int, std::string>& media) {
    ReportDrive d;
    d.display = drive.display;
    d.size = drive.size;
    // "Platte A (Disk 3)" gives "Platte A"; with no " (" find returns npos and the whole text is
    // kept.
    const std::string short_name = drive.display.substr(0, drive.display.find(" ("));
    d.name = drive.name().value_or(short_name);
    // A volume is described by its letter and short name alone. The fields of the physical disk
    // stay empty, so is_flash() is false for it.
    if (drive.kind == DriveKind::partition) {
        d.letter = drive.letter();
        d.name = short_name;
        return d;
    }
    d.disk_number = drive.number();
    if (!d.disk_number) return d;
    // The name in the inventory record wins over the one set above, which stays as the fallback
    // when the record is missing or has no usable name.
    if (const json* rec = disk_record(disks, *d.disk_number)) {
        if (auto name = text_member(*rec, "FriendlyName")) d.name = *name;
        d.bus_type = text_member(*rec, "BusType");
        d.serial = text_member(*rec, "SerialNumber");
    }
    const auto m = media.find(static_cast<int>(*d.disk_number));
    // A blank media entry is treated like a missing one, so it appears as unknown rather than as
    // an empty value.
    if (m != media.end() && !trimmed(m->second).empty()) d.media_type = trimmed(m->second);
    return d;
}

std::string program_version() {
    return VELMORA_VERSION;
}

std::string local_time_with_offset(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    // The _s functions take the result first and the time second; the POSIX ones below take them
    // the other way round.
    localtime_s(&local, &secs);
    gmtime_s(&utc, &secs);
#else
    localtime_r(&secs, &local);
    gmtime_r(&secs, &utc);
#endif
    // Both structures describe the same instant, so their difference is the zone offset in force
    // then, daylight saving included: 01:02 local and 00:02 UTC give 3600 / 60 = 60 minutes.
    const long long offset_min = (tm_seconds(local) - tm_seconds(utc)) / 60;
    // The sign is printed separately, because / and % on a negative value would each carry it:
    // -210 becomes a = 210 and prints "-03:30".
    const long long a = offset_min < 0 ? -offset_min : offset_min;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02lld:%02lld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, offset_min < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
}

JobReport make_wipe_report(const WipeJobInput& in, const ReportDrive& disk, const JobOutcome& out,
                           const ReportContext& ctx) {
    JobReport r;
    r.job = ReportJob::wipe;
    fill_common(r, out, ctx);
    r.wiped = disk;
    r.method = in.method;
    const WipeMethod* m = find_wipe_method(in.method);
    // A key that find_wipe_method() does not know is shown as it is, so the method row is not left
    // without a name.
    r.method_label = m ? m->label : in.method;
    for (std::size_t i = 0; i < out.passes.size(); ++i) {
        const PassRecord& p = out.passes[i];
        // Passes are numbered from 1 for the reader, in the order in which they were begun.
        r.passes.push_back({static_cast<int>(i + 1), p.kind, p.bytes, p.seconds});
    }
    r.online = out.online;
    r.online_message = out.online_message;
    // Said whenever flash was written to, also after a stop: whatever was
    // written then has the same limit.
    if (disk.is_flash()) r.flash_note = FLASH_NOTE;
    return r;
}

// Source and target stay separate, each described beforehand by report_drive(). Unlike a wipe, a
// clone gets no flash note, so that field keeps its default.
JobReport make_clone_report(const CloneJobInput& in, const ReportDrive& src, const ReportDrive& dst,
                            const JobOutcome& out, const ReportContext& ctx) {
    JobReport r;
    r.job = ReportJob::clone;
    fill_common(r, out, ctx);
    r.clone_mode = in.mode;
    r.source = src;
    r.target = dst;
    r.disk_ids = out.disk_ids;
    r.boot_entries = out.boot_entries;
    r.boot_message = out.boot_message;
    r.used_only = out.used_only;
    r.bytes_skipped = out.bytes_skipped;
    r.unreadable = out.unreadable;
    r.unreadable_bytes = out.unreadable_bytes;
    r.unencrypted_copies = out.unencrypted_copies;
    r.online = out.online;
    r.online_message = out.online_message;
    return r;
}

// Writes the shared keys first, then those of the job's kind. "result" holds the bare state while
// "result_text" comes from the report overload: a clone with unreadable areas has "ok" beside
// "Abgeschlossen mit Warnungen".
nlohmann::json report_to_json(const JobReport& r) {
    json j = {{"job", report_job_name(r.job)},
              {"title", report_title(r)},
              {"program", r.program},
              {"version", r.version},
              {"computer", r.computer},
              {"started", r.started},
              {"ended", r.ended},
              {"seconds", r.seconds},
              {"result", result_key(r.result)},
              {"result_text", result_text(r)},
              {"bytes", r.bytes},
              {"verify", verify_key(r.verify)},
              {"verify_text", verify_text(r)},
              {"mismatches", r.mismatches},
              {"first_mismatch", optional_json(r.first_mismatch)},
              {"online", optional_json(r.online)},
              {"online_message", r.online_message},
              {"problems", r.problems}};
    if (r.job == ReportJob::wipe) {
        j["drive"] = r.wiped ? drive_json(*r.wiped) : json(nullptr);
        j["method"] = r.method;
        j["method_label"] = r.method_label;
        // Made an array explicitly: a default json value is null, and a wipe stopped before its
        // first pass should give [].
        json passes = json::array();
        for (const ReportPass& p : r.passes)
            passes.push_back({{"index", p.index},
                              {"kind", pass_kind_name(p.kind)},
                              {"pattern", p.pattern()},
                              {"bytes", p.bytes},
                              {"seconds", p.seconds},
                              {"speed", p.speed()}});
        j["passes"] = passes;
        j["flash_note"] = r.flash_note.empty() ? json(nullptr) : json(r.flash_note);
    } else {
        j["mode"] = drive_kind_name(r.clone_mode);
        j["source"] = r.source ? drive_json(*r.source) : json(nullptr);
        j["target"] = r.target ? drive_json(*r.target) : json(nullptr);
        j["disk_ids"] = r.disk_ids ? json(disk_ids_name(*r.disk_ids)) : json(nullptr);
        j["boot_entries"] =
            r.boot_entries ? json(boot_entries_name(*r.boot_entries)) : json(nullptr);
        // In the JSON an empty text means that there is nothing to say, so it is written as null.
        j["boot_message"] = r.boot_message.empty() ? json(nullptr) : json(r.boot_message);
        j["used_only"] = r.used_only;
        j["bytes_skipped"] = r.bytes_skipped;
        json ranges = json::array();
        for (const ByteRange& b : r.unreadable)
            ranges.push_back({{"offset", b.offset}, {"length", b.length}});
        j["unreadable"] = ranges;
        j["unreadable_bytes"] = r.unreadable_bytes;
        j["unencrypted_copies"] = r.unencrypted_copies;
    }
    return j;
}

std::string report_title(const JobReport& r) {
    return r.job == ReportJob::wipe ? "Löschbericht" : "Klonbericht";
}

std::string result_text(JobResult r) {
    switch (r) {
        case JobResult::ok:
            return "Erfolgreich abgeschlossen";
        case JobResult::cancelled:
            return "Abgebrochen";
        case JobResult::failed:
            break;
    }
    return "Fehlgeschlagen";
}

std::string result_text(const JobReport& r) {
    // A clone that could not read all of its source is no clean 1:1 copy.
    if (r.result == JobResult::ok && (!r.unreadable.empty() || r.unreadable_bytes > 0))
        return "Abgeschlossen mit Warnungen";
    return result_text(r.result);
}

std::string verify_text(const JobReport& r) {
    switch (r.verify) {
        case VerifyState::passed:
            return "bestanden (nach dem Leeren des Gerätecaches gelesen)";
        case VerifyState::failed: {
            std::string t = "fehlgeschlagen";
            // A check can also fail on a read error, with no differing block counted; the text
            // then ends after the first word. One mismatch at 4096 reads "fehlgeschlagen (1
            // abweichender Block, erster bei Byte 4096)".
            if (r.mismatches > 0) {
                t += " (" + std::to_string(r.mismatches) +
                     (r.mismatches == 1 ? " abweichender Block" : " abweichende Blöcke");
                if (r.first_mismatch) t += ", erster bei Byte " + std::to_string(*r.first_mismatch);
                t += ")";
            }
            return t;
        }
        case VerifyState::not_checked:
            break;
    }
    return "nicht geprüft";
}

// Sections come in reading order: the job, its drives and method or copy, the result, then
// problems and the flash note. Facts that are not known leave out their row or section, unless a
// text such as "unbekannt" stands in for them.
std::vector<ReportSection> report_sections(const JobReport& r) {
    std::vector<ReportSection> out;
    out.push_back({"Auftrag",
                   {{"Programm", r.program + " " + r.version},
                    {"Computer", r.computer.empty() ? "unbekannt" : r.computer},
                    {"Beginn", time_text(r.started)},
                    {"Ende", time_text(r.ended)},
                    {"Dauer", duration_text(r.seconds)}}});
    if (r.job == ReportJob::wipe) {
        if (r.wiped) out.push_back({"Datenträger", drive_rows(*r.wiped)});
        ReportSection method{"Verfahren", {{"Methode", r.method_label}}};
        for (const ReportPass& p : r.passes)
            method.rows.push_back({"Durchgang " + std::to_string(p.index),
                                   std::string(p.pattern()) + " · " + fmt_size(p.bytes) + " · " +
                                       speed_mb(p.speed())});
        // Tells a wipe that stopped before its first pass from one whose pass rows merely seem to
        // be missing.
        if (r.passes.empty()) method.rows.push_back({"Durchgänge", "keiner begonnen"});
        out.push_back(method);
    } else {
        if (r.source) out.push_back({"Quelle", drive_rows(*r.source)});
        if (r.target) out.push_back({"Ziel", drive_rows(*r.target)});
        ReportSection copy{
            "Kopie", {{"Art", r.clone_mode == DriveKind::disk ? "ganze Festplatte" : "Volume"}}};
        // An empty optional equals neither value, so a clone without a disk-ID choice gets no row
        // here.
        if (r.disk_ids == DiskIds::kept)
            copy.rows.push_back({"Kennungen", "beibehalten (die Kopie ersetzt die Quelle)"});
        else if (r.disk_ids == DiskIds::new_ids)
            copy.rows.push_back({"Kennungen",
                                 "neu vergeben (die Kopie bleibt zusätzlich "
                                 "angeschlossen)"});
        // A copy of the used areas must not be presented as 1:1, so this row names the bytes left
        // out and says that the copy is not byte-identical.
        copy.rows.push_back({"Umfang", r.used_only ? "nur belegte Bereiche — freier Platz nicht "
                                                     "übertragen (" +
                                                         fmt_size(r.bytes_skipped) +
                                                         "), keine byteidentische Kopie"
                                                   : "alle Bytes (1:1-Kopie)"});
        copy.rows.push_back(
            {"Kopiert", fmt_size(r.bytes) + " (" + std::to_string(r.bytes) + " Bytes)"});
        // The count is the number of merged ranges, not of sectors; the bytes are the total that
        // the outcome reported.
        if (r.unreadable_bytes > 0 || !r.unreadable.empty())
            copy.rows.push_back({"Unlesbar", std::to_string(r.unreadable.size()) + " Bereiche, " +
                                                 std::to_string(r.unreadable_bytes) +
                                                 " Bytes (mit Nullen gefüllt)"});
        // "C:" → "Die Kopie von C: ist unverschlüsselt."
        for (const std::string& v : r.unencrypted_copies)
            copy.rows.push_back(
                {"Verschlüsselung", unencrypted_copy_text(v.substr(0, v.find(':')))});
        out.push_back(copy);
    }
    ReportSection result{"Ergebnis", {{"Ergebnis", result_text(r)}, {"Prüfung", verify_text(r)}}};
    // Without a value the question did not arise, so there is no row; "nein" would suggest a disk
    // that is still offline.
    if (r.online)
        result.rows.push_back(
            {"Wieder online",
             *r.online ? "ja"
                       : "nein" + (r.online_message.empty() ? std::string()
                                                            : " — " + trimmed(r.online_message))});
    // A rewritten Windows start has a fixed text that takes precedence over boot_message;
    // otherwise a message is shown if there is one.
    if (r.boot_entries == BootEntries::rewritten)
        result.rows.push_back(
            {"Start der Kopie", "Startdateien und Laufwerk C: auf die neuen Kennungen umgestellt"});
    else if (!r.boot_message.empty())
        result.rows.push_back({"Start der Kopie", r.boot_message});
    out.push_back(result);
    if (!r.problems.empty()) {
        ReportSection problems{"Warnungen und Fehler", {}};
        // The label stays empty because each line already begins with its own "⚠ " or "❌ " mark.
        for (const std::string& p : r.problems) problems.rows.push_back({"", p});
        out.push_back(problems);
    }
    if (!r.flash_note.empty()) out.push_back({"Hinweis", {{"", r.flash_note}}});
    return out;
}

std::string report_file_stem(const JobReport& r) {
    // "2026-12-21T01:02:03+01:00" → "2026-12-21 01-02-03"
    std::string when = r.started.substr(0, 19);
    std::replace(when.begin(), when.end(), 'T', ' ');
    // Windows forbids ':' in file names. Replacing it here gives a readable time with dashes,
    // where the general clean-up below would put underscores.
    std::replace(when.begin(), when.end(), ':', '-');
    // The report is named after the drive that was written to: the wiped disk or the clone's
    // target. Null when the report holds no such drive, and the name is then left off.
    const ReportDrive* d = r.job == ReportJob::wipe ? (r.wiped ? &*r.wiped : nullptr)
                                                    : (r.target ? &*r.target : nullptr);
    std::string stem = "Velmora " + report_title(r) + " " + when;
    // The limit is 60 bytes, not characters, and utf8_prefix() keeps it from splitting an umlaut.
    if (d && !d->name.empty()) stem += " " + utf8_prefix(d->name, 60);
    std::string clean;
    for (const char ch : stem) {
        // Where char is signed, the bytes of an umlaut are negative and would pass the c < 32 test
        // below, turning the "ö" of "Löschbericht" into underscores.
        const auto c = static_cast<unsigned char>(ch);
        // Runs over the finished stem because the drive name comes from outside and may hold a
        // path separator: "A/B" becomes "A_B" and cannot point into another folder.
        const bool forbidden = c < 32 || c == 127 ||
                               std::string_view("<>:\"/\\|?*").find(ch) != std::string_view::npos;
        clean += forbidden ? '_' : ch;
    }
    while (!clean.empty() && (clean.back() == '.' || clean.back() == ' ')) clean.pop_back();
    return clean;
}

ReportPaths pick_report_paths(const std::string& folder, const std::string& stem) {
    const fs::path dir = path_from_utf8(folder);
    // The first try has no number, the next ones are "stem (2)", "stem (3)" and so on.
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? stem : stem + " (" + std::to_string(n) + ")";
        const fs::path pdf = dir / path_from_utf8(name + ".pdf");
        const fs::path js = dir / path_from_utf8(name + ".json");
        std::error_code ec;
        // Both names must be free, so that the pair shares one stem: a lone "stem.json" already
        // moves both files to "stem (2)". With an error code, exists() returns false instead of
        // throwing, so a folder that cannot be queried ends the search at once.
        if (fs::exists(pdf, ec) || fs::exists(js, ec)) continue;
        return {path_to_utf8(pdf), path_to_utf8(js)};
    }
}

std::string json_path_beside(const std::string& pdf_path) {
    std::string base = pdf_path;
    // Shorter names cannot end in ".pdf", and size() - 4 would wrap around for them.
    if (base.size() >= 4) {
        std::string tail = base.substr(base.size() - 4);
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Just a PDF extension is replaced, in any case: "bericht.PDF" gives "bericht.json", while
        // "bericht.txt" becomes "bericht.txt.json".
        if (tail == ".pdf") base.resize(base.size() - 4);
    }
    return base + ".json";
}

}  // namespace velmora
