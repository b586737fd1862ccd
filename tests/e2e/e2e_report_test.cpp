// The report of every job in the window, on the demo machine: saved as PDF and
// JSON in the reports folder with the right facts (read back from the PDF as
// text, umlauts included), the result screens, failed jobs included, and their
// "Bericht öffnen" and "Bericht speichern unter …".
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "common/pdf_text.h"
#include "e2e/harness.h"
#include "ui/screens/clone_done_screen.h"
#include "ui/screens/wipe_done_screen.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::Session;

DiskSource disk_numbered(App& app, std::int64_t n) {
    for (const DiskSource& d : app.disk_sources(false))
        if (d.number() == n) return d;
    ADD_FAILURE() << "no disk " << n;
    return {};
}

nlohmann::json read_json(const std::string& path) {
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return nlohmann::json::parse(f.readAll().toStdString());
}

std::string json_beside(const std::string& pdf) {
    return pdf.substr(0, pdf.size() - 4) + ".json";
}

// The job started the way the confirmation screen starts it.
void start_wipe(App& app, std::int64_t disk, const std::string& method) {
    app._choose_app_mode(AppMode::wipe);
    app._pick_wipe_target(disk_numbered(app, disk));
    app._pick_wipe_method(method);
    app.screen = Screen::wipe_running;
    app._render();
    app._start_wipe();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Report, WipeSavesPdfAndJsonAndTheResultScreenOpensAndSavesIt) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    start_wipe(app, 1, "dod");
    ASSERT_TRUE(test::wait_until([&] { return !app.report_path.empty(); }, 15000));
    test::settle();  // the result screen, rebuilt with its report buttons, laid out
    ASSERT_EQ(app.screen, Screen::wipe_done);

    // In the session's folder, under a fresh name, with the JSON beside it.
    const std::string pdf = app.report_path;
    EXPECT_EQ(QFileInfo(QString::fromStdString(pdf)).absolutePath(), s.reports.path());
    ASSERT_TRUE(app.last_outcome);
    EXPECT_EQ(app.last_outcome->report_path, pdf);
    const nlohmann::json j = read_json(json_beside(pdf));
    EXPECT_EQ(j["job"], "wipe");
    EXPECT_EQ(j["result"], "ok");
    EXPECT_EQ(j["method"], "dod");
    ASSERT_EQ(j["passes"].size(), 3u);
    EXPECT_EQ(j["passes"][2]["pattern"], "Zufallsdaten");
    EXPECT_EQ(j["passes"][0]["bytes"], disk_numbered(app, 1).size);

    const std::string text = test::pdf_text(pdf);
    for (const char* fact : {"Löschbericht", "Backup", "WX41A7", "SATA", "HDD", "0x00", "0xFF",
                             "Zufallsdaten", "Erfolgreich abgeschlossen", "Prüfung bestanden"})
        EXPECT_TRUE(contains(text, fact)) << fact << "\n" << text;
    EXPECT_FALSE(contains(text, "Hinweis zu SSDs"));  // a hard disk

    // "Bericht öffnen" hands the file's address to the opener.
    auto* done = app.shown<WipeDoneScreen>();
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->report_buttons().open->isEnabled());
    test::click(done->report_buttons().open);
    ASSERT_EQ(s.opened->size(), 1u);
    EXPECT_EQ(QUrl(QString::fromStdString(s.opened->front())).toLocalFile().toStdString(), pdf);

    // "Bericht speichern unter …": the chosen name gets ".pdf", the JSON goes
    // beside it, and a file already there is replaced (the dialog asked).
    QTemporaryDir other;
    const std::string chosen = other.path().toStdString() + "/Zertifikat für Kunde";
    {
        QFile old(QString::fromStdString(chosen + ".pdf"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alt");
    }
    s.dialogs->save_answers.push_back(chosen);
    test::click(app.shown<WipeDoneScreen>()->report_buttons().save_as);
    ASSERT_EQ(s.dialogs->shown.back().kind, "save_file");
    EXPECT_EQ(QFileInfo(QString::fromStdString(s.dialogs->shown.back().text)).fileName(),
              QFileInfo(QString::fromStdString(pdf)).fileName());
    EXPECT_TRUE(contains(test::pdf_text(chosen + ".pdf"), "WX41A7"));
    EXPECT_EQ(read_json(chosen + ".json"), j);

    // Cancelling the dialog writes nothing.
    const auto before = s.dialogs->shown.size();
    test::click(app.shown<WipeDoneScreen>()->report_buttons().save_as);
    EXPECT_EQ(s.dialogs->shown.size(), before + 1);
    EXPECT_EQ(QDir(s.reports.path()).entryList(QDir::Files).size(), 2);
}

TEST(Report, FailedWipeIsReportedTooAndItsResultSaysWhere) {
    DemoMachine machine;
    machine.sys->faults().inject(SimOp::disk_offline, SimFault::fail("Zugriff verweigert"));
    Session s{machine.sys};
    App& app = s.app();
    start_wipe(app, 3, "fast");  // an SSD
    ASSERT_TRUE(test::wait_until([&] { return !app.report_path.empty(); }, 15000));
    test::settle();                            // the result screen, laid out
    EXPECT_EQ(app.screen, Screen::wipe_done);  // a failure has its result screen too
    const nlohmann::json j = read_json(json_beside(app.report_path));
    EXPECT_EQ(j["result"], "failed");
    ASSERT_EQ(j["problems"].size(), 1u);
    EXPECT_EQ(j["problems"][0], "❌ Konnte Platte nicht offline nehmen:\nZugriff verweigert");
    const std::string text = test::pdf_text(app.report_path);
    EXPECT_TRUE(contains(text, "Zugriff verweigert")) << text;
    EXPECT_TRUE(contains(text, "KSA2-7781"));
    EXPECT_TRUE(contains(text, "Hinweis zu SSDs")) << text;
    // The result says why, and its report button where the report is.
    EXPECT_NE(test::find_named(&app, QStringLiteral("Löschen fehlgeschlagen")), nullptr);
    EXPECT_NE(test::find_named(&app, QStringLiteral("Konnte Platte nicht offline nehmen: Zugriff "
                                                    "verweigert.")),
              nullptr);
    EXPECT_NE(test::find_named(&app, QStringLiteral("Auf die Platte wurde nichts geschrieben; ihre "
                                                    "Daten sind unverändert.")),
              nullptr);
    QAbstractButton* open = test::find_button(&app, QStringLiteral("Bericht öffnen"));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_EQ(open->toolTip().toStdString(), app.report_path);
}

TEST(Report, CloneSavesPdfAndJsonWithBothDrives) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    app._choose_app_mode(AppMode::clone);
    app._set_mode(CloneMode::disk);
    app.src = disk_numbered(app, 1);
    app.dst = disk_numbered(app, 3);
    app.screen = Screen::running;
    app._render();
    app._start_clone();
    ASSERT_TRUE(test::wait_until([&] { return !app.report_path.empty(); }, 15000));
    test::settle();  // the result screen, rebuilt with its report buttons, laid out
    ASSERT_EQ(app.screen, Screen::done);
    const nlohmann::json j = read_json(json_beside(app.report_path));
    EXPECT_EQ(j["job"], "clone");
    EXPECT_EQ(j["result"], "ok");
    const std::string text = test::pdf_text(app.report_path);
    for (const char* fact : {"Klonbericht", "Backup", "WX41A7", "Kestrel SA2 SATA SSD", "KSA2-7781",
                             "Erfolgreich abgeschlossen"})
        EXPECT_TRUE(contains(text, fact)) << fact << "\n" << text;
    auto* done = app.shown<CloneDoneScreen>();
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->report_buttons().save_as->isEnabled());
    test::click(done->report_buttons().open);
    EXPECT_EQ(s.opened->size(), 1u);
}

}  // namespace
}  // namespace velmora
