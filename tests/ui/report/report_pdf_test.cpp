// The PDF report holds its facts as real text (pdftotext finds them, umlauts
// included), uses the program's fonts, stays on one page, and is saved as a
// PDF and JSON pair that never replaces an earlier report.
#include "ui/report/report_pdf.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/temp_dir.h"
#include "platform/sim/simulated_system.h"
#include "ui/report/report_files.h"

namespace velmora {
namespace {

using namespace std::chrono;

// Output of a poppler tool run on `pdf`.
std::string poppler(const std::string& tool, const std::string& pdf) {
    // pdftotext writes to a file unless told "-" for standard output. Error output is merged in,
    // so a tool that is missing or fails shows its message in the failed expectation.
    const std::string cmd = tool + " '" + pdf + "'" + (tool == "pdftotext" ? " -" : "") + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    // The empty result makes the caller's search for a text fail, so this does not pass unnoticed.
    if (!f) return {};
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

std::string read_file(const std::string& path) {
    // A file that cannot be opened reads as an empty string, which the JSON parser then rejects
    // with an exception.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// pdftotext breaks lines where the layout does; compare with blanks collapsed.
std::string flat(const std::string& s) {
    std::string out;
    for (const char c : s) {
        // pdftotext ends each page with a form feed, so that counts as a blank too. Only ASCII
        // characters are compared, which leaves the bytes of UTF-8 umlauts alone.
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f';
        if (blank) {
            // A run of blanks becomes one space and leading ones vanish: "a", two newlines and "b"
            // give "a b". One blank may remain at the end.
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Fixed times keep the expected texts constant. The start is in UTC, and the end lies 42 minutes
// and 7 seconds later, the 2527 seconds that the wipe test enters as its duration.
ReportContext context() {
    const auto t0 = sys_days(year(2026) / 12 / 21) + hours(9) + minutes(5);
    return {"BÜRO-PC-07", t0, t0 + minutes(42) + seconds(7)};
}

// A drive of the simulated machine as the window's inventory holds it.
ReportDrive sim_drive(SimulatedSystem& sys, std::int64_t number) {
    // Goes through report_drive with the machine's own query results, so the reports are tested
    // with facts gathered from the system and not with hand-written ones. Only the serial is
    // filled in here, with umlauts and the disk number to tell two drives apart.
    for (const SimDisk& d : sys.machine().disks) {
        if (d.number != number) continue;
        DiskSource s;
        s.display = "Disk " + std::to_string(number) + " — " + d.friendly_name;
        s.size = d.size;
        s.kind = DriveKind::disk;
        s.extra = {{"number", number}, {"name", d.friendly_name}};
        ReportDrive r = report_drive(s, sys.query_disks(), sys.query_disk_media_types());
        r.serial = "SN-" + std::to_string(number) + "-ÄÖÜ";  // until the inventory reports one
        return r;
    }
    // An exception makes the calling test fail at once, where an empty drive would lead to
    // misleading mismatches later.
    throw std::invalid_argument("no such disk");
}

// Gives each test its own simulated machine and its own output folder, so no test sees another's
// reports.
class ReportPdf : public ::testing::Test {
  protected:
    // The comma operator creates the demo machine in the folder first and then passes the path on
    // to the constructor of sys_, which therefore finds the machine in place.
    ReportPdf() : sys_((create_demo_machine(machine_.path(), 4096 * 4), machine_.path())) {}

    // Writes the report and returns the path of the PDF; the JSON lies beside it. The old PDF is
    // removed first, so that after a failed write no test reads an earlier result.
    std::string render(const JobReport& r) {
        const std::string pdf = out_.path() + "/r.pdf";
        QFile::remove(QString::fromStdString(pdf));
        EXPECT_TRUE(write_report_files(r, pdf, json_path_beside(pdf), true));
        return pdf;
    }

    // The body runs before the members are destroyed, so the output folder still exists when the
    // PDF is copied out of it.
    ~ReportPdf() override {
        if (std::getenv("VELMORA_KEEP_PDF"))
            std::system(("cp " + out_.path() + "/r.pdf /tmp/").c_str());
    }
    // The order matters: members are built from top to bottom and destroyed in reverse, so the
    // folder is there before sys_ uses it and until sys_ is gone.
    test::TempDir machine_;
    test::TempDir out_;
    SimulatedSystem sys_;
};

TEST_F(ReportPdf, WipeReportTextIsInThePdf) {
    JobOutcome out;
    out.result = JobResult::ok;
    out.seconds = 2527;
    out.bytes = 3 * 1'000'000'000ull;
    // Each pass holds its bytes and seconds, chosen for round speeds: 1,000,000,000 bytes in 4, 5
    // and 8 seconds give 250, 200 and 125 MB/s.
    out.passes = {{PassKind::zero, 1'000'000'000, 4},
                  {PassKind::one, 1'000'000'000, 5},
                  {PassKind::random, 1'000'000'000, 8}};
    out.problems = {"⚠ Die Prüfung wurde übersprungen.", "❌ Zugriff verweigert: Größe unbekannt"};
    const ReportDrive disk = sim_drive(sys_, 0);  // the demo machine's NVMe SSD
    const JobReport r = make_wipe_report({.target = {}, .method = "dod"}, disk, out, context());
    const std::string pdf = render(r);
    const std::string text = flat(poppler("pdftotext", pdf));

    // Some entries join a label and its value, such as "Durchgang 1 0x00". They are found only
    // because flat() has turned the line breaks between table cells into single spaces.
    for (const std::string& want : {std::string("Löschbericht"),
                                    std::string("Erfolgreich abgeschlossen"),
                                    "Velmora " + program_version(),
                                    std::string("BÜRO-PC-07"),
                                    disk.name,
                                    std::string("SN-0-ÄÖÜ"),
                                    std::string("NVMe"),
                                    std::string("SSD"),
                                    std::string("Datenträgernummer 0"),
                                    std::string("Größe"),
                                    r.method_label,
                                    std::string("Durchgang 1 0x00"),
                                    std::string("250.0 MB/s"),
                                    std::string("Durchgang 2 0xFF"),
                                    std::string("200.0 MB/s"),
                                    std::string("Durchgang 3 Zufallsdaten"),
                                    std::string("125.0 MB/s"),
                                    std::string("Prüfung nicht geprüft"),
                                    std::string("21.12.2026"),
                                    std::string("(UTC"),
                                    std::string("42 Min. 7 s"),
                                    std::string("Die Prüfung wurde übersprungen."),
                                    std::string("Zugriff verweigert: Größe unbekannt"),
                                    std::string("Flash-Speicher"),
                                    std::string("Sanitize")}) {
        EXPECT_NE(text.find(want), std::string::npos) << "missing: " << want << "\n" << text;
    }

    // The program's own fonts are embedded, so the page looks as intended anywhere.
    const std::string fonts = poppler("pdffonts", pdf);
    // Embedded subsets carry a prefix before the font's name, so the name is searched for within
    // the output.
    EXPECT_NE(fonts.find("Quicksand"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Nunito"), std::string::npos) << fonts;
    EXPECT_NE(poppler("pdfinfo", pdf).find("A4"), std::string::npos);

    // The JSON is written along with the PDF and must hold the same facts, umlauts included.
    const nlohmann::json j = nlohmann::json::parse(read_file(json_path_beside(pdf)));
    EXPECT_EQ(j["drive"]["serial"], "SN-0-ÄÖÜ");
    EXPECT_EQ(j["passes"].size(), 3u);
    EXPECT_EQ(j["verify_text"], "nicht geprüft");
}

TEST_F(ReportPdf, CloneReportTextIsInThePdf) {
    JobOutcome out;
    out.result = JobResult::cancelled;
    out.seconds = 12;
    // The PDF is expected to show this number without any grouping of its digits.
    out.bytes = 123'456'789;
    out.disk_ids = DiskIds::kept;
    // The outcome's facts are reported independently: the job counts as cancelled, and the passed
    // check must still appear.
    out.verify = VerifyState::passed;
    // Two different disks, so that the names and serials show whether both source and target were
    // printed.
    const ReportDrive src = sim_drive(sys_, 1);
    const ReportDrive dst = sim_drive(sys_, 3);
    const JobReport r = make_clone_report({.mode = DriveKind::disk, .src = {}, .dst = {}}, src, dst,
                                          out, context());
    const std::string text = flat(poppler("pdftotext", render(r)));
    for (const std::string& want :
         {std::string("Klonbericht"), std::string("Abgebrochen"), std::string("Quelle"),
          std::string("Ziel"), src.name, dst.name, std::string("SN-1-ÄÖÜ"), std::string("SN-3-ÄÖÜ"),
          std::string("Kennungen beibehalten"), std::string("ganze Festplatte"),
          std::string("Prüfung bestanden"), std::string("123456789 Bytes")}) {
        EXPECT_NE(text.find(want), std::string::npos) << "missing: " << want << "\n" << text;
    }
    EXPECT_EQ(text.find("Flash-Speicher"), std::string::npos);  // no erasure claim in a clone
}

TEST_F(ReportPdf, AFloodOfProblemLinesStaysOnOnePage) {
    JobOutcome out;
    // Far more lines than a page holds, so the report has to cut them.
    for (int i = 0; i < 300; ++i)
        out.problems.push_back("⚠ Sektor " + std::to_string(i) + " war nicht lesbar.");
    out.unencrypted_copies = {"C:"};  // a fact of the copy, never cut with the problem lines
    const JobReport r = make_clone_report({.mode = DriveKind::disk, .src = {}, .dst = {}},
                                          sim_drive(sys_, 1), sim_drive(sys_, 3), out, context());
    const std::string pdf = render(r);
    // The spaces match pdfinfo's column layout, and the newline after the 1 keeps a count such as
    // 12 from matching.
    EXPECT_NE(poppler("pdfinfo", pdf).find("Pages:           1\n"), std::string::npos);
    const std::string text = flat(poppler("pdftotext", pdf));
    // The first lines are kept, and a closing line stands for the rest and points to the JSON.
    EXPECT_NE(text.find("Sektor 0 war nicht lesbar."), std::string::npos);
    EXPECT_NE(text.find("weitere Meldungen (vollständig im JSON-Bericht)"), std::string::npos);
    EXPECT_NE(text.find("Die Kopie von C: ist unverschlüsselt."), std::string::npos) << text;
    // The JSON keeps every line.
    const auto j = nlohmann::json::parse(read_file(json_path_beside(pdf)));
    EXPECT_EQ(j["problems"].size(), 300u);
}

TEST_F(ReportPdf, SavingNeverReplacesAnEarlierReport) {
    JobOutcome out;
    out.result = JobResult::ok;
    const JobReport r =
        make_wipe_report({.target = {}, .method = "fast"}, sim_drive(sys_, 3), out, context());
    const std::string folder = out_.path() + "/Velmora/Berichte";  // created on demand
    const std::string first = save_report(r, folder);
    // Same report, same folder: a name made from the report's facts alone would be taken by now,
    // so the second save has to find another.
    const std::string second = save_report(r, folder);
    // An empty path means that saving failed. This must be ruled out first, because an empty and a
    // real path would also count as different.
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(json_path_beside(first))));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(json_path_beside(second))));

    // Told not to overwrite, an existing file stays as it is, and no half
    // pair is left behind.
    const std::string taken = out_.path() + "/taken.pdf";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // report is written.
    std::ofstream(taken) << "alt";
    EXPECT_FALSE(write_report_files(r, taken, json_path_beside(taken), false));
    EXPECT_EQ(read_file(taken), "alt");
    // The JSON's name was free, yet it must not be written when the PDF's is taken.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(json_path_beside(taken))));
    const std::string json_taken = out_.path() + "/j.json";
    // Now the other way round: the PDF's name is free and the JSON's is taken, so no PDF may
    // remain.
    std::ofstream(json_taken) << "alt";
    EXPECT_FALSE(write_report_files(r, out_.path() + "/j.pdf", json_taken, false));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out_.path() + "/j.pdf")));
}

TEST(ReportsFolder, IsVelmoraBerichteInTheDocumentsFolder) {
    // Asking Qt for the folder keeps the expectation right wherever the user's documents folder
    // lies and whatever it is called.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(reports_folder(), (docs + "/Velmora/Berichte").toStdString());
}

}  // namespace
}  // namespace velmora
