// The report's facts: drives as the inventory knows them, local times with
// their offset, a wipe's passes and flash note, a clone's drives and disk-ID
// choice, the JSON form, and file names that are safe and never reused.
#include "jobs/job_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "common/temp_dir.h"
#include "jobs/job_fixture.h"
#include "platform/sim/simulated_system.h"

namespace velmora {
namespace {

using nlohmann::json;
using namespace std::chrono;

// A fixed time zone for the duration of one test.
class ScopedTz {
  public:
    explicit ScopedTz(const char* tz) {
        // The value is copied into a string because setting TZ may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv("TZ")) old_ = old;
        set(tz);
    }
    // A variable that was not set before is removed again instead of being left with the test's
    // zone.
    ~ScopedTz() { set(old_ ? old_->c_str() : nullptr); }

  private:
    static void set(const char* tz) {
#ifdef _WIN32
        _putenv_s("TZ", tz ? tz : "");
        _tzset();
#else
        if (tz) {
            setenv("TZ", tz, 1);
        } else {
            unsetenv("TZ");
        }
        // The C library keeps the zone it has parsed, so it has to be told to read TZ again after
        // each change. The setting holds for the whole process, not just for this thread.
        tzset();
#endif
    }

    std::optional<std::string> old_;
};

// sys_days counts from the UTC epoch, so the result does not depend on the TZ that a test has set.
system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

// The name goes into extra as well as into the display text, so a test can see what remains when
// the inventory has no record for the number.
DiskSource disk(std::int64_t number, const std::string& name, std::uint64_t size) {
    DiskSource s;
    s.display = "Disk " + std::to_string(number) + " — " + name + " (" + name + ")";
    s.size = size;
    s.kind = DriveKind::disk;
    s.extra = {{"number", number}, {"name", name}};
    return s;
}

TEST(ReportDrive, TakesModelBusSerialAndMediaFromTheInventory) {
    // The inner braces make "disks" an array of two objects. Disk 3 has a blank serial and no
    // BusType key, which covers two ways for a fact to be unknown.
    const json disks = {{"disks",
                         {{{"Number", 0},
                           {"FriendlyName", "Samsung 980"},
                           {"BusType", "NVMe"},
                           {"SerialNumber", "  S64ANS0T123  "}},
                          {{"Number", 3}, {"FriendlyName", "Stick"}, {"SerialNumber", "   "}}}}};
    const std::map<int, std::string> media = {{0, "SSD"}, {3, "Unspecified"}};

    const ReportDrive nvme = report_drive(disk(0, "Samsung 980", 1000), disks, media);
    EXPECT_EQ(nvme.name, "Samsung 980");
    EXPECT_EQ(nvme.serial, "S64ANS0T123");  // Windows pads serials with blanks
    EXPECT_EQ(nvme.bus_type, "NVMe");
    EXPECT_EQ(nvme.media_type, "SSD");
    EXPECT_EQ(nvme.disk_number, 0);
    // The records hold no size, so this one can only come from the DiskSource.
    EXPECT_EQ(nvme.size, 1000u);

    const ReportDrive stick = report_drive(disk(3, "Stick", 5), disks, media);
    EXPECT_FALSE(stick.serial.has_value());  // blank serial: unknown, not ""
    EXPECT_FALSE(stick.bus_type.has_value());

    // A disk the reply does not hold keeps the wizard's name and nothing else.
    const ReportDrive gone = report_drive(disk(7, "Alt", 5), disks, media);
    EXPECT_EQ(gone.name, "Alt");
    EXPECT_FALSE(gone.serial || gone.bus_type || gone.media_type);

    // A single record (PowerShell's form for one disk) is read too.
    const json one = {{"disks", {{"Number", 2}, {"FriendlyName", "WD"}, {"BusType", "SATA"}}}};
    // With one brace level fewer, nlohmann builds "disks" as an object here instead of an array.
    // The media map is empty, which must not keep the bus type from being found.
    EXPECT_EQ(report_drive(disk(2, "x", 1), one, {}).bus_type, "SATA");

    DiskSource vol;
    vol.display = "E: Sicherung (12.0 GB)";
    vol.kind = DriveKind::partition;
    vol.extra = {{"letter", std::string("E")}};
    const ReportDrive v = report_drive(vol, disks, media);
    EXPECT_EQ(v.letter, "E");
    // A volume has no model name in the inventory, so its name is the display text without the
    // size in brackets. Its extra fields hold just a letter, which is why no disk number is
    // expected.
    EXPECT_EQ(v.name, "E: Sicherung");
    EXPECT_FALSE(v.disk_number.has_value());
}

TEST(ReportDrive, TheSimulatedMachinesDisksAreDescribed) {
    test::TempDir dir;
    create_demo_machine(dir.path(), 4096 * 4);
    SimulatedSystem sys(dir.path());
    // Here the facts come from the simulation's own query replies, which ties report_drive() to
    // their real form and not just to the hand-written JSON of the test before.
    const ReportDrive d =
        report_drive(test::disk_source(sys, 0), sys.query_disks(), sys.query_disk_media_types());
    EXPECT_EQ(d.bus_type, "NVMe");
    EXPECT_EQ(d.media_type, "SSD");
    EXPECT_TRUE(d.is_flash());
    const ReportDrive hdd =
        report_drive(test::disk_source(sys, 1), sys.query_disks(), sys.query_disk_media_types());
    EXPECT_EQ(hdd.media_type, "HDD");
    EXPECT_FALSE(hdd.is_flash());
}

TEST(ReportTime, LocalTimeCarriesItsOffset) {
    const auto t = utc(2026, 12, 21, 0, 30, 5);
    // POSIX zone strings count hours west of Greenwich, so their sign is the reverse of the one in
    // the output: CET-1 gives +01:00 and EST5 gives -05:00. The zones with half and quarter hours
    // check that minutes are carried: 00:30:05 plus 5:45 is 06:15:05. None of the strings has a
    // daylight saving rule, so the offsets are fixed.
    const struct {
        const char* tz;
        const char* want;
    } cases[] = {
        {"UTC0", "2026-12-21T00:30:05+00:00"},
        {"CET-1", "2026-12-21T01:30:05+01:00"},
        {"IST-5:30", "2026-12-21T06:00:05+05:30"},
        {"EST5", "2026-12-20T19:30:05-05:00"},  // the day before
        {"NPT-5:45", "2026-12-21T06:15:05+05:45"},
    };
    for (const auto& c : cases) {
        // Built anew in each round, so the previous zone is restored before the next one is set.
        ScopedTz tz(c.tz);
        EXPECT_EQ(local_time_with_offset(t), c.want) << c.tz;
    }
}

ReportContext context() {
    return {"BUERO-PC-07", utc(2026, 12, 21, 0, 30, 0), utc(2026, 12, 21, 1, 30, 0)};
}

// The base drive for the report tests, returned by value so that a test can alter single fields of
// its copy.
ReportDrive ssd() {
    ReportDrive d;
    d.name = "Crucial MX500";
    d.display = "Disk 3 — Crucial MX500 (500.0 GB)";
    d.serial = "2047E4C1";
    d.bus_type = "SATA";
    d.media_type = "SSD";
    d.size = 500'000'000'000;
    d.disk_number = 3;
    return d;
}

TEST(WipeReport, StatesMethodPassesSpeedsAndTheFlashLimit) {
    // The zone must be set before the report is made, because started and ended are stored as
    // finished local time texts: 00:30 UTC becomes 01:30+01:00.
    ScopedTz tz("CET-1");
    JobOutcome out;
    out.result = JobResult::ok;
    out.seconds = 3600;
    out.bytes = 1500;
    // Each entry holds kind, bytes and seconds. The speeds follow as 500 / 2.0 = 250 and 500 / 4.0
    // = 125, while the third pass has no time and must give 0.
    out.passes = {
        {PassKind::zero, 500, 2.0}, {PassKind::one, 500, 4.0}, {PassKind::random, 500, 0.0}};
    out.problems = {"⚠ Datenträger 3 bleibt offline."};
    // The job's own target is left empty, so the drive facts in the report have to come from the
    // ReportDrive.
    const JobReport r = make_wipe_report({.target = {}, .method = "dod"}, ssd(), out, context());

    EXPECT_EQ(r.job, ReportJob::wipe);
    EXPECT_EQ(r.version, program_version());
    EXPECT_FALSE(r.version.empty());
    EXPECT_EQ(r.started, "2026-12-21T01:30:00+01:00");
    EXPECT_EQ(r.ended, "2026-12-21T02:30:00+01:00");
    ASSERT_EQ(r.passes.size(), 3u);
    EXPECT_EQ(r.passes[0].pattern(), "0x00");
    EXPECT_EQ(r.passes[1].pattern(), "0xFF");
    EXPECT_EQ(r.passes[2].pattern(), "Zufallsdaten");
    EXPECT_DOUBLE_EQ(r.passes[1].speed(), 125.0);
    EXPECT_DOUBLE_EQ(r.passes[2].speed(), 0.0);  // no time measured: no speed, no division by 0
    EXPECT_EQ(r.flash_note, FLASH_NOTE);
    EXPECT_EQ(verify_text(r), "nicht geprüft");

    const json j = report_to_json(r);
    EXPECT_EQ(j["result"], "ok");
    // The outcome's verify field was never set, so this also pins its default.
    EXPECT_EQ(j["verify"], "not_checked");
    EXPECT_EQ(j["verify_text"], "nicht geprüft");
    EXPECT_EQ(j["computer"], "BUERO-PC-07");
    EXPECT_EQ(j["drive"]["serial"], "2047E4C1");
    EXPECT_EQ(j["drive"]["disk_number"], 3);
    EXPECT_EQ(j["passes"][0]["speed"], 250.0);
    EXPECT_EQ(j["problems"], json::array({"⚠ Datenträger 3 bleibt offline."}));
    EXPECT_FALSE(j["method_label"].get<std::string>().empty());

    ReportDrive hdd = ssd();
    // Nothing but the media type differs from the SSD above, so the flash note must depend on it.
    hdd.media_type = "HDD";
    EXPECT_TRUE(
        make_wipe_report({.target = {}, .method = "dod"}, hdd, out, context()).flash_note.empty());
}

TEST(WipeReport, VerificationAndResultTexts) {
    JobOutcome out;
    out.result = JobResult::failed;
    out.verify = VerifyState::failed;
    out.mismatches = 2;
    out.first_mismatch = 8388608;
    const JobReport r = make_wipe_report({.target = {}, .method = "fast"}, ssd(), out, context());
    EXPECT_EQ(verify_text(r), "fehlgeschlagen (2 abweichende Blöcke, erster bei Byte 8388608)");
    // One mismatch needs the German singular, "abweichender Block" in place of "abweichende
    // Blöcke".
    out.mismatches = 1;
    EXPECT_EQ(
        verify_text(make_wipe_report({.target = {}, .method = "fast"}, ssd(), out, context())),
        "fehlgeschlagen (1 abweichender Block, erster bei Byte 8388608)");
    out.mismatches = 2;
    EXPECT_EQ(result_text(r.result), "Fehlgeschlagen");
    EXPECT_EQ(result_text(JobResult::cancelled), "Abgebrochen");
    // The mismatch count of 2 and its offset are still set, so the text has to follow the state
    // and ignore them once verification has passed.
    out.verify = VerifyState::passed;
    EXPECT_EQ(
        verify_text(make_wipe_report({.target = {}, .method = "fast"}, ssd(), out, context())),
        "bestanden (nach dem Leeren des Gerätecaches gelesen)");
}

TEST(CloneReport, StatesBothDrivesTheIdChoiceAndUnreadableAreas) {
    JobOutcome out;
    out.result = JobResult::ok;
    out.disk_ids = DiskIds::new_ids;
    out.online = true;
    // One area of 512 bytes at offset 4096. The total is set separately below and has to match the
    // sum of the areas.
    out.unreadable = {{4096, 512}};
    out.unreadable_bytes = 512;
    ReportDrive src = ssd();
    // Both drives start from ssd(), so number and serial are changed on the source to show up a
    // mix-up. The target keeps number 3.
    src.disk_number = 1;
    src.serial = "SRC1";
    const JobReport r = make_clone_report({.mode = DriveKind::disk, .src = {}, .dst = {}}, src,
                                          ssd(), out, context());
    EXPECT_TRUE(r.flash_note.empty());  // a clone overwrites, but certifies no erasure
    const json j = report_to_json(r);
    EXPECT_EQ(j["job"], "clone");
    EXPECT_EQ(j["source"]["serial"], "SRC1");
    EXPECT_EQ(j["target"]["disk_number"], 3);
    EXPECT_EQ(j["disk_ids"], "new");
    EXPECT_EQ(j["unreadable"][0]["offset"], 4096);
    EXPECT_EQ(j["online"], true);
    // Unreadable sectors make it no clean copy: the heading says so, as exit status 3 does.
    EXPECT_EQ(j["result_text"], "Abgeschlossen mit Warnungen");
    EXPECT_EQ(j["result"], "ok");
    // The list and its total are cleared together so that the outcome stays consistent. A new
    // report is then made, and with no unreadable area the heading is plain success.
    out.unreadable.clear();
    out.unreadable_bytes = 0;
    EXPECT_EQ(result_text(make_clone_report({.mode = DriveKind::disk, .src = {}, .dst = {}}, src,
                                            ssd(), out, context())),
              "Erfolgreich abgeschlossen");

    // The flag stays false if the row is missing, so the test covers its presence as well as its
    // text. r was made before the areas were cleared, and only the start of the value is compared,
    // which leaves the rest of the wording free.
    bool ids = false;
    for (const ReportSection& s : report_sections(r))
        for (const ReportRow& row : s.rows)
            if (row.label == "Kennungen") ids = row.value.starts_with("neu vergeben");
    EXPECT_TRUE(ids);
}

TEST(CloneReport, SaysWhetherTheCopysWindowsStartsByItself) {
    auto start_row = [](const JobReport& r) {
        // Returned when no section has the row, so that a missing row can be told from an empty
        // one.
        std::string value = "(none)";
        for (const ReportSection& s : report_sections(r))
            for (const ReportRow& row : s.rows)
                if (row.label == "Start der Kopie") value = row.value;
        return value;
    };
    JobOutcome out;
    out.result = JobResult::ok;
    out.disk_ids = DiskIds::new_ids;
    out.boot_entries = BootEntries::failed;
    out.boot_message =
        "Die Kopie startet nicht von selbst: ihre Startdateien verweisen noch auf die alten "
        "Kennungen.";
    JobReport r = make_clone_report({.mode = DriveKind::disk, .src = {}, .dst = {}}, ssd(), ssd(),
                                    out, context());
    // On failure the row repeats the outcome's message word for word, whereas the rewritten case
    // below has an empty message and gets a fixed text.
    EXPECT_EQ(start_row(r), out.boot_message);
    EXPECT_EQ(report_to_json(r)["boot_entries"], "failed");
    EXPECT_EQ(report_to_json(r)["boot_message"], out.boot_message);
    out.boot_entries = BootEntries::rewritten;
    out.boot_message.clear();
    r = make_clone_report({.mode = DriveKind::disk, .src = {}, .dst = {}}, ssd(), ssd(), out,
                          context());
    EXPECT_EQ(start_row(r), "Startdateien und Laufwerk C: auf die neuen Kennungen umgestellt");
    // A data disk or a 1:1 copy: nothing to say.
    out.boot_entries = BootEntries::unchanged;
    r = make_clone_report({.mode = DriveKind::disk, .src = {}, .dst = {}}, ssd(), ssd(), out,
                          context());
    EXPECT_EQ(start_row(r), "(none)");
    // With no message the JSON value is null, not an empty string.
    EXPECT_EQ(report_to_json(r)["boot_message"], nullptr);
}

TEST(ReportFiles, StemsHoldNothingWindowsForbids) {
    JobReport r;
    r.job = ReportJob::wipe;
    r.started = "2026-12-21T01:02:03+01:00";
    r.wiped = ssd();
    // Holds each character that Windows forbids in names, plus a tab, and ends in dots and a
    // blank, which Windows strips. Forbidden ones become one underscore each, so ">:" gives two,
    // and the tail is dropped. In the time, colons turn into hyphens, the T into a blank, and the
    // offset is left out.
    r.wiped->name = "A<b>:c\"d/e\\f|g?h*i\tj.. ";
    const std::string stem = report_file_stem(r);
    EXPECT_EQ(stem, "Velmora Löschbericht 2026-12-21 01-02-03 A_b__c_d_e_f_g_h_i_j");

    r.wiped->name = std::string(70, 'x') + "ä";  // cut to 60 bytes, never inside a letter
    EXPECT_EQ(report_file_stem(r),
              "Velmora Löschbericht 2026-12-21 01-02-03 " + std::string(60, 'x'));
    // "ä" takes two bytes in UTF-8, so this name has 61. A cut at 60 would split the letter, so it
    // is dropped whole and 59 bytes remain.
    r.wiped->name = std::string(59, 'x') + "ä";
    EXPECT_EQ(report_file_stem(r),
              "Velmora Löschbericht 2026-12-21 01-02-03 " + std::string(59, 'x'));
}

TEST(ReportFiles, AnExistingReportIsNeverReused) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const auto name = [](const std::string& p) { return fs::path(p).filename().string(); };
    const ReportPaths first = pick_report_paths(dir.path(), "Bericht");
    EXPECT_EQ(name(first.pdf), "Bericht.pdf");
    EXPECT_EQ(name(first.json), "Bericht.json");
    // equivalent() compares the folders themselves, so a different spelling of the same path, such
    // as one through a symbolic link, does not matter.
    EXPECT_TRUE(fs::equivalent(fs::path(first.pdf).parent_path(), dir.path()));
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // next name is picked.
    std::ofstream(first.pdf) << "alt";
    const ReportPaths second = pick_report_paths(dir.path(), "Bericht");
    EXPECT_EQ(name(second.pdf), "Bericht (2).pdf");
    EXPECT_EQ(name(second.json), "Bericht (2).json");
    std::ofstream(second.json) << "alt";  // a lone JSON blocks its name too
    // Both names of a pair must be free: "Bericht (2).pdf" does not exist, but its JSON does, so
    // the count moves on to 3.
    EXPECT_EQ(name(pick_report_paths(dir.path(), "Bericht").pdf), "Bericht (3).pdf");
}

TEST(ReportFiles, JsonBesideThePdf) {
    EXPECT_EQ(json_path_beside("/a/b.pdf"), "/a/b.json");
    // The extension is matched without regard to case and replaced in lower case. Backslashes must
    // come through unchanged, also on systems where they do not separate folders.
    EXPECT_EQ(json_path_beside("C:\\x\\B.PDF"), "C:\\x\\B.json");
    // Without a .pdf ending there is nothing to replace, so .json is appended.
    EXPECT_EQ(json_path_beside("bericht"), "bericht.json");
}

}  // namespace
}  // namespace velmora
