// The report of one finished wipe or clone (an erase certificate for a wipe):
// every fact it states, its JSON form, its rows of German text, and the file
// names it is saved under. The PDF is drawn from report_sections().
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "inventory/disk_source.h"
#include "jobs/clone_job.h"
#include "jobs/job_outcome.h"
#include "jobs/wipe_job.h"

namespace velmora {

// What the report says about one drive; members the inventory did not know
// are absent.
struct ReportDrive {
    std::string name;     // model / friendly name; a volume: "{letter}:" and its label
    std::string display;  // the wizard's display text
    std::optional<std::string> serial;
    std::optional<std::string> bus_type;    // "NVMe", "SATA", "USB", …
    std::optional<std::string> media_type;  // "SSD", "HDD", "Unspecified"
    std::uint64_t size = 0;                 // bytes
    std::optional<std::int64_t> disk_number;
    std::optional<std::string> letter;  // a volume

    // Flash storage: media type "SSD", or an NVMe bus (NVMe drives are flash).
    bool is_flash() const;
};

// A drive of the wizard as the report states it. For a disk, the record in
// `disks` (the disk query's reply, {"disks": [...]}, or a bare list) whose
// Number matches gives FriendlyName, BusType and SerialNumber (Windows pads
// serials with blanks; trimmed, and an empty one is absent); `media` gives
// the media type. A missing record leaves those absent.
ReportDrive report_drive(const DiskSource& drive, const nlohmann::json& disks,
                         const std::map<int, std::string>& media);

// When and where the job ran; the caller takes both times from the wall clock.
struct ReportContext {
    std::string computer;  // computer_name()
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;
};

struct ReportPass {
    int index = 0;  // from 1
    PassKind kind = PassKind::zero;
    std::uint64_t bytes = 0;
    double seconds = 0;
    double speed() const;  // bytes / seconds; 0 when no time passed
    // "0x00", "0xFF", "Zufallsdaten"
    std::string_view pattern() const { return pass_info(kind).pattern; }
};

// Which job a report is of.
enum class ReportJob { wipe, clone };

// "wipe" / "clone": the word of the report's JSON form.
inline const char* report_job_name(ReportJob job) {
    return job == ReportJob::wipe ? "wipe" : "clone";
}

struct JobReport {
    ReportJob job = ReportJob::wipe;
    std::string program = "Velmora";
    std::string version;  // the program version
    std::string computer;
    std::string started;  // local time with UTC offset, "2026-12-21T01:02:03+01:00"
    std::string ended;
    double seconds = 0;
    JobResult result = JobResult::failed;
    std::uint64_t bytes = 0;

    // A wipe: the disk, the method and its passes as far as they were written.
    std::optional<ReportDrive> wiped;
    std::string method;        // key, "dod"
    std::string method_label;  // as the screens show it
    std::vector<ReportPass> passes;

    // A clone: the mode, both drives and the disk-ID choice.
    DriveKind clone_mode = DriveKind::disk;
    std::optional<ReportDrive> source;
    std::optional<ReportDrive> target;
    std::optional<DiskIds> disk_ids;  // none for a volume clone
    // Whole-disk clone: the copy's Windows start, "rewritten", "unchanged"
    // or "failed" (empty for a volume clone), and the sentence that it does
    // not start by itself, when it does not.
    std::optional<BootEntries> boot_entries;
    std::string boot_message;
    bool used_only = false;           // only the used areas were copied
    std::uint64_t bytes_skipped = 0;  // the free space it left out
    std::vector<ByteRange> unreadable;
    std::uint64_t unreadable_bytes = 0;
    std::vector<std::string> unencrypted_copies;  // "C:": BitLocker volumes copied decrypted
    std::optional<bool> online;
    std::string online_message;

    VerifyState verify = VerifyState::not_checked;
    std::uint64_t mismatches = 0;
    std::optional<std::uint64_t> first_mismatch;

    std::vector<std::string> problems;  // every "⚠ " and "❌ " log line
    std::string flash_note;             // non-empty when flash storage was overwritten
};

// The program's version (the build's project version, "0.1.0").
std::string program_version();

// Local time of `t` with its UTC offset: "2026-12-21T01:02:03+01:00".
std::string local_time_with_offset(std::chrono::system_clock::time_point t);

// The sentence a wipe report of flash storage carries.
extern const char* const FLASH_NOTE;

JobReport make_wipe_report(const WipeJobInput& in, const ReportDrive& disk, const JobOutcome& out,
                           const ReportContext& ctx);
JobReport make_clone_report(const CloneJobInput& in, const ReportDrive& src, const ReportDrive& dst,
                            const JobOutcome& out, const ReportContext& ctx);

// The report as JSON: machine values (result "ok"/"failed"/"cancelled",
// verify "not_checked"/"passed"/"failed", sizes in bytes) beside the texts.
nlohmann::json report_to_json(const JobReport& r);

// The report as the PDF shows it: a title, then sections of label/value rows.
struct ReportRow {
    std::string label;
    std::string value;
};
struct ReportSection {
    std::string title;
    std::vector<ReportRow> rows;
};
std::string report_title(const JobReport& r);  // "Löschbericht" / "Klonbericht"
std::vector<ReportSection> report_sections(const JobReport& r);

// German texts of the outcome.
std::string result_text(JobResult r);         // "Erfolgreich abgeschlossen", …
std::string verify_text(const JobReport& r);  // "bestanden", "nicht geprüft", …
// The report's heading: a clone that succeeded with unreadable source
// sectors "Abgeschlossen mit Warnungen", otherwise result_text(r.result).
std::string result_text(const JobReport& r);

// A file-name stem free of what Windows forbids in names (<>:"/\|?*, control
// characters, a trailing dot or blank): "Velmora Löschbericht 2026-12-21 01-02-03 {drive}".
std::string report_file_stem(const JobReport& r);

// UTF-8 paths "{folder}/{stem}.pdf" and ".json", with " (2)", " (3)", … added
// to the stem until neither file exists, so no report is ever overwritten.
struct ReportPaths {
    std::string pdf;
    std::string json;
};
ReportPaths pick_report_paths(const std::string& folder, const std::string& stem);

// "{pdf without .pdf}.json": the JSON beside a PDF named by the user.
std::string json_path_beside(const std::string& pdf_path);

}  // namespace velmora
