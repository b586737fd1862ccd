// Every way a clone or a wipe can end, as the window shows it: the clean
// success, the success with a warning, the failure, the failed check and the
// cancel, each from the outcome the job reports. Title, mark, sentences and
// buttons per state; a warning never next to the green check; an SSD wipe
// without the promise that nothing is left; and a screenshot of each in
// light and dark mode.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <functional>

#include "engines/wipe_methods.h"
#include "inventory/drive_names.h"
#include "ui/screens/clone_test_util.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::Session;

constexpr std::uint64_t TOTAL = 256'000'000'000ULL;

struct EndCase {
    const char* name;
    std::function<JobOutcome()> outcome;
    QString title;
    const char* mark;                  // the object name of the card's mark
    std::vector<QString> sentences;    // texts the card must show, in order
    QString first_focus;               // the button that has the focus
    std::vector<QString> absent = {};  // texts it must not show
};

JobOutcome ended(JobResult r, std::uint64_t bytes, std::vector<std::string> problems = {}) {
    JobOutcome o;
    o.result = r;
    o.bytes = bytes;
    o.problems = std::move(problems);
    return o;
}

// A whole-disk clone from disk 2 to disk 1 that ended with `outcome`.
void show_clone_end(App& app, const JobOutcome& outcome) {
    app.app_mode = AppMode::clone;
    app.mode = CloneMode::disk;
    const std::vector<DiskSource> all = app.disk_sources();
    app.src = all.at(2);
    app.dst = all.at(1);
    app._done_total->store(TOTAL);
    app._run_t0 = Clock::now() - std::chrono::seconds(622);
    app.clone_outcome = outcome;
    app.last_outcome = outcome;
    app.screen = Screen::done;
    app._render();
    test::settle();
}

// A wipe of `disk` with `method` that ended with `outcome`.
void show_wipe_end(App& app, int disk, const std::string& method, const JobOutcome& outcome) {
    app.app_mode = AppMode::wipe;
    app.wipe_target = app.disk_sources(true).at(static_cast<std::size_t>(disk - 1));
    app.wipe_method = method;
    app._wipe_input = WipeJobInput{*app.wipe_target, method};
    app._wipe_run_t0 = Clock::now() - std::chrono::seconds(1384);
    app.last_outcome = outcome;
    app.screen = Screen::wipe_done;
    app._render();
    test::settle();
}

std::vector<QString> card_texts(App& app) {
    std::vector<QString> texts;
    QWidget* card = app.findChild<QWidget*>("result_card");
    if (card == nullptr) return texts;
    std::vector<QLabel*> labels;
    for (QLabel* l : card->findChildren<QLabel*>())
        if (l->isVisible()) labels.push_back(l);
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) {
        return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    for (QLabel* l : labels) texts.push_back(l->text());
    return texts;
}

bool shows(App& app, const QString& text) {
    for (QLabel* l : app.findChildren<QLabel*>())
        if (l->isVisible() && l->text().contains(text)) return true;
    return false;
}

void check_case(App& app, const EndCase& c) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(test::find_named(&app, c.title), nullptr);
    for (const char* mark : {"check_circle", "warning_circle", "failed_circle"}) {
        EXPECT_EQ(app.findChild<QWidget*>(mark) != nullptr, std::string(mark) == c.mark) << mark;
    }
    // The sentences appear in the card in the given order.
    const std::vector<QString> texts = card_texts(app);
    std::size_t at = 0;
    for (const QString& want : c.sentences) {
        const auto found =
            std::find(texts.begin() + static_cast<std::ptrdiff_t>(at), texts.end(), want);
        EXPECT_NE(found, texts.end()) << "missing or out of order: " << want.toStdString();
        if (found != texts.end()) at = static_cast<std::size_t>(found - texts.begin()) + 1;
    }
    for (const QString& gone : c.absent) EXPECT_FALSE(shows(app, gone)) << gone.toStdString();
    EXPECT_EQ(app.focusWidget(), test::find_button(&app, c.first_focus));
    // Every end offers the report.
    EXPECT_NE(test::find_button(&app, "Bericht öffnen"), nullptr);
    EXPECT_NE(test::find_button(&app, "Bericht speichern unter …"), nullptr);
    // The whole screen fits the smallest window.
    EXPECT_LE(app.current_screen()->layout()->minimumSize().height(), 700 - 68);
}

const std::string READ_BACK_FAILED =
    "❌ Überprüfung fehlgeschlagen: 3 Blöcke weichen ab, erster bei Byte 1048576 (Kopie) — das "
    "Ziel enthält NICHT, was geschrieben wurde.";

std::vector<EndCase> clone_cases() {
    return {
        {"success",
         [] {
             JobOutcome o = ended(JobResult::ok, TOTAL);
             o.verify = VerifyState::passed;
             o.online = true;
             o.disk_ids = DiskIds::kept;
             return o;
         },
         "Fertig — sauber geklont! 🎉",
         "check_circle",
         {"Disk 2 — Stickwerk USB 3.0 → Disk 1 — Backup",
          "256.0 GB vollständig übertragen, byteidentische Kopie · Überprüft ✓"},
         "Fertig"},
        {"no start",
         [] {
             JobOutcome o = ended(JobResult::ok, TOTAL);
             o.verify = VerifyState::passed;
             o.online = true;
             o.disk_ids = DiskIds::new_ids;
             o.boot_entries = BootEntries::failed;
             o.boot_message =
                 "Die Kopie startet nicht von selbst: ihre Startdateien verweisen noch auf die "
                 "alten Kennungen.";
             return o;
         },
         "Klon fertig — die Kopie startet nicht von selbst",
         "warning_circle",
         {"256.0 GB vollständig übertragen, Kopie mit neuen Kennungen · Überprüft ✓",
          "Die Kopie startet nicht von selbst: ihre Startdateien verweisen noch auf die alten "
          "Kennungen."},
         "Fertig",
         {"Fertig — sauber geklont! 🎉"}},
        {"used areas only",
         [] {
             JobOutcome o = ended(JobResult::ok, TOTAL);
             o.verify = VerifyState::passed;
             o.used_only = true;
             o.bytes_skipped = 156'000'000'000ULL;
             return o;
         },
         "Fertig — sauber geklont! 🎉",
         "check_circle",
         {"256.0 GB übertragen, nur belegte Bereiche (156.0 GB freier Platz ausgelassen) · "
          "Überprüft ✓"},
         "Fertig",
         {"byteidentisch"}},
        {"unreadable",
         [] {
             JobOutcome o = ended(JobResult::ok, TOTAL);
             o.unreadable = {{4096, 1024}};
             o.unreadable_sectors = 2;
             o.unreadable_bytes = 1024;
             o.unreadable_list_path = "/tmp/Velmora-Lesefehler-2026-12-21_17-00-00.txt";
             return o;
         },
         "Klon fertig — 2 Sektoren (2 KB) waren nicht lesbar",
         "warning_circle",
         {"256.0 GB übertragen; nicht lesbare Sektoren sind im Ziel mit Nullen gefüllt (Liste in "
          "/tmp/Velmora-Lesefehler-2026-12-21_17-00-00.txt) · nicht geprüft"},
         "Fertig",
         {"Protokoll", "sauber"}},
        {"offline",
         [] {
             JobOutcome o = ended(JobResult::ok, TOTAL);
             o.online = false;
             o.online_message =
                 "Virtual Disk Service-Fehler:\nDer Datenträger ist schreibgeschützt.";
             o.disk_ids = DiskIds::kept;
             return o;
         },
         "Klon fertig — die Kopie ist offline geblieben",
         "warning_circle",
         {"Windows hat die Kopie offline gelassen („Der Datenträger ist schreibgeschützt.“) — "
          "schalte sie in der Datenträgerverwaltung online, bevor du sie verwendest."},
         "Fertig",
         {"sauber geklont"}},
        {"failed",
         [] {
             return ended(JobResult::failed, 96'000'000'000ULL,
                          {"⚠ Schattenkopie von F: fehlgeschlagen",
                           "❌ E/A-Fehler beim Lesen von Disk 2 (das Gerät wurde entfernt)"});
         },
         "Klon fehlgeschlagen",
         "failed_circle",
         {"Disk 2 — Stickwerk USB 3.0 → Disk 1 — Backup",
          "E/A-Fehler beim Lesen von Disk 2 (das Gerät wurde entfernt).",
          "Das Ziel enthält jetzt eine unvollständige Kopie.",
          "Verwende das Ziel so nicht: behebe die Ursache und starte den Klon erneut."},
         "Zurück zur Auswahl",
         {"Fertig — sauber geklont! 🎉", "Noch einen Klon starten"}},
        {"verify_failed",
         [] {
             JobOutcome o = ended(JobResult::failed, TOTAL, {READ_BACK_FAILED});
             o.verify = VerifyState::failed;
             return o;
         },
         "Klon fehlgeschlagen",
         "failed_circle",
         {QString::fromStdString(READ_BACK_FAILED.substr(std::string("❌ ").size())),
          "Die Kopie wurde geschrieben, liest sich aber nicht so zurück: das Ziel ist keine "
          "verlässliche Kopie."},
         "Zurück zur Auswahl",
         {"Überprüft ✓"}},
        {"cancelled",
         [] { return ended(JobResult::cancelled, 96'000'000'000ULL); },
         "Klon abgebrochen",
         "warning_circle",
         {"Du hast den Klon abgebrochen.", "Das Ziel enthält jetzt eine unvollständige Kopie."},
         "Zurück zur Auswahl",
         {"Fertig"}},
    };
}

std::vector<EndCase> wipe_cases() {
    return {
        {"success",
         [] {
             JobOutcome o = ended(JobResult::ok, 3 * TOTAL);
             o.verify = VerifyState::passed;
             o.online = true;
             return o;
         },
         "Fertig — Platte sicher gelöscht",
         "check_circle",
         {"Disk 1 — Backup",
          "DoD 5220.22-M (3 Durchgänge) abgeschlossen — Daten unwiederbringlich überschrieben. "
          "Überprüft ✓"},
         "Fertig"},
        {"offline",
         [] {
             JobOutcome o = ended(JobResult::ok, 3 * TOTAL);
             o.online = false;
             o.online_message = "Zugriff verweigert";
             return o;
         },
         "Fertig — Platte offline geblieben",
         "warning_circle",
         {"Windows hat die Platte offline gelassen („Zugriff verweigert“) — schalte sie in der "
          "Datenträgerverwaltung online, bevor du sie verwendest."},
         "Fertig"},
        {"failed",
         [] {
             JobOutcome o = ended(JobResult::failed, TOTAL / 3,
                                  {"❌ Betriebssystemfehler: Das Gerät ist nicht bereit."});
             o.passes = {{PassKind::zero, TOTAL / 3, 300}};
             return o;
         },
         "Löschen fehlgeschlagen",
         "failed_circle",
         {"Disk 1 — Backup", "Betriebssystemfehler: Das Gerät ist nicht bereit.",
          "Die Platte ist nur teilweise überschrieben.",
          "Die übrigen Bereiche enthalten noch die alten Daten: behebe die Ursache und lösche "
          "die Platte erneut."},
         "Zurück zur Auswahl",
         {"Weitere Platte löschen", "unwiederbringlich"}},
        {"verify_failed",
         [] {
             JobOutcome o = ended(JobResult::failed, 3 * TOTAL,
                                  {"❌ Überprüfung fehlgeschlagen: 1 Block weicht ab, erster bei "
                                   "Byte 0 (Durchgang 3) — das Ziel enthält NICHT, was geschrieben "
                                   "wurde."});
             o.verify = VerifyState::failed;
             return o;
         },
         "Löschen fehlgeschlagen",
         "failed_circle",
         {"Die Platte wurde überschrieben, liest sich aber nicht so zurück: es ist nicht belegt, "
          "dass keine alten Daten mehr darauf sind."},
         "Zurück zur Auswahl"},
        {"cancelled",
         [] { return ended(JobResult::cancelled, TOTAL / 4); },
         "Löschen abgebrochen",
         "warning_circle",
         {"Du hast das Löschen abgebrochen.", "Die Platte ist nur teilweise überschrieben."},
         "Zurück zur Auswahl",
         {"unwiederbringlich"}},
    };
}

class EndStates : public ::testing::Test {
  protected:
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
};

TEST_F(EndStates, CloneShowsEachEndAsItIs) {
    for (const EndCase& c : clone_cases()) {
        show_clone_end(app, c.outcome());
        check_case(app, c);
    }
}

TEST_F(EndStates, WipeShowsEachEndAsItIs) {
    for (const EndCase& c : wipe_cases()) {
        show_wipe_end(app, 1, "dod", c.outcome());
        check_case(app, c);
    }
}

// The window warned before that overwriting an SSD is no sure erasure: its
// result says what was done and where to read more, not "unwiederbringlich".
TEST_F(EndStates, AnSsdWipeSaysWhatWasDoneAndPointsToTheReport) {
    JobOutcome o = ended(JobResult::ok, TOTAL);
    o.online = true;
    show_wipe_end(app, 3, "fast", o);  // disk 3: the Kestrel SATA SSD
    EXPECT_NE(test::find_named(&app, "Fertig — Platte überschrieben"), nullptr);
    EXPECT_FALSE(shows(app, "unwiederbringlich"));
    EXPECT_FALSE(shows(app, "sicher gelöscht"));
    EXPECT_TRUE(shows(app, "jeder Sektor, den die Platte anbietet, ist überschrieben"));
    EXPECT_TRUE(shows(app, "Hinweis im Bericht"));
    // The HDD beside it keeps the plain words.
    show_wipe_end(app, 1, "fast", o);
    EXPECT_TRUE(shows(app, "Daten unwiederbringlich überschrieben"));
    EXPECT_FALSE(shows(app, "Hinweis im Bericht"));
}

// The ways on: a finished job offers its usual two, an unfinished one goes
// back to its selection, keeping the wipe method.
TEST_F(EndStates, ZurueckZurAuswahlLeadsToTheSelection) {
    show_clone_end(app, ended(JobResult::failed, 1000, {"❌ kaputt"}));
    test::click(test::find_button(&app, "Zurück zur Auswahl"));
    EXPECT_EQ(app.screen, Screen::select);
    EXPECT_FALSE(app.src || app.dst);
    show_wipe_end(app, 1, "paranoid", ended(JobResult::cancelled, 1000));
    test::click(test::find_button(&app, "Zurück zur Auswahl"));
    EXPECT_EQ(app.screen, Screen::wipe_select);
    EXPECT_EQ(app.wipe_method, "paranoid");
    EXPECT_FALSE(app.wipe_target);
}

// A job's last report moves its progress screen to the result, whatever it
// ended with; a screen that is no progress screen stays.
TEST_F(EndStates, TheLastReportLeavesTheProgressScreen) {
    for (const JobResult r : {JobResult::ok, JobResult::failed, JobResult::cancelled}) {
        app.app_mode = AppMode::clone;
        const std::vector<DiskSource> all = app.disk_sources();
        app.src = all.at(2);
        app.dst = all.at(1);
        app.screen = Screen::running;
        app._render();
        app._job_finished(AppMode::clone, ended(r, 10, {"❌ kaputt"}));
        test::settle();
        EXPECT_EQ(app.screen, Screen::done);
        EXPECT_NE(app.shown<CloneDoneScreen>(), nullptr);
        EXPECT_TRUE(test::find_all_named(&app, "Abbrechen").empty());
    }
    app._choose_app_mode(AppMode::wipe);
    app._job_finished(AppMode::wipe, ended(JobResult::failed, 0));
    EXPECT_EQ(app.screen, Screen::wipe_select);
}

TEST(EndStateShots, EveryEndInLightAndDark) {
    for (const bool dark : {false, true}) {
        test::AppearanceScope look(dark);
        DemoMachine machine;
        Session s{machine.sys};
        App& app = s.app();
        const QString mode = dark ? "dark" : "light";
        for (const EndCase& c : clone_cases()) {
            show_clone_end(app, c.outcome());
            test::save_screenshot(&app, QString("end_clone_%1_%2").arg(c.name, mode));
        }
        for (const EndCase& c : wipe_cases()) {
            show_wipe_end(app, 1, "dod", c.outcome());
            test::save_screenshot(&app, QString("end_wipe_%1_%2").arg(c.name, mode));
        }
        JobOutcome ssd = ended(JobResult::ok, TOTAL);
        ssd.online = true;
        show_wipe_end(app, 3, "fast", ssd);
        test::save_screenshot(&app, QString("end_wipe_ssd_%1").arg(mode));
        // The smallest window holds the tallest of them.
        app.resize(980, 700);
        show_clone_end(app, clone_cases().at(3).outcome());
        test::save_screenshot(&app, QString("end_clone_failed_%1_700").arg(mode));
        app.resize(1080, 760);
    }
}

}  // namespace
}  // namespace velmora
