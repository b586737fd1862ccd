// Wiping end to end on the demo machine, offscreen, by clicks and typed text
// only: start card, selection (disk in the picker, method card), "Weiter →",
// the two typed confirmations, the last question, the progress screen and
// the result; then the image bytes. Also a cancelled wipe, which stays on
// its progress screen, and a wipe of an SSD past its warning.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "app/close_guard.h"
#include "platform/sim/sim_machine.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/method_cards.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/wipe_select_screen.h"
#include "ui/screens/wipe_test_util.h"

namespace velmora {
namespace {

using test::BACKUP;
using test::DemoMachine;
using test::Session;
using test::SYSTEM_DISK;

QByteArray disk_image(DemoMachine& machine, std::int64_t number) {
    QFile f(machine.dir.path() + "/" + QString::fromStdString(sim_disk_file(number)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

std::size_t count_byte(const QByteArray& data, char value) {
    return static_cast<std::size_t>(std::count(data.begin(), data.end(), value));
}

// Start card → selection → picker row → method card → "Weiter →" → both
// entries typed → "Unwiderruflich löschen", the last question answered yes.
void confirm_wipe(Session& s, const QString& disk, const std::string& method,
                  const QString& typed_name) {
    App& app = s.app();
    test::click(test::find_named(&app, QStringLiteral("Sicher löschen")));
    ASSERT_EQ(app.screen, Screen::wipe_select);
    test::click(velmora::test::on_screen(app).wipe_tile->card());
    const std::vector<QString> rows = wipe_test::picker_names(app);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), SYSTEM_DISK), 0);  // never offered
    wipe_test::click_row(app, disk);
    ASSERT_TRUE(app.wipe_target);
    EXPECT_EQ(velmora::test::on_screen(app).wipe_tile->title_lbl->text(), disk);
    test::click_named(&app, method_card_title(method));
    ASSERT_EQ(app.wipe_method, method);
    test::click(test::find_button(&app, QStringLiteral("Weiter →")));
    ASSERT_EQ(app.screen, Screen::wipe_confirm);
    wipe_test::type_keys(velmora::test::on_screen(app).wipe_confirm_name_var, typed_name);
    wipe_test::type_keys(velmora::test::on_screen(app).wipe_confirm_word_var,
                         QStringLiteral("LÖSCHEN"));
    s.dialogs->answers.push_back(true);
    test::click(test::find_button(&app, QStringLiteral("Unwiderruflich löschen")));
}

struct MethodCase {
    std::string method;
    int passes;
    bool random_last;  // the last pass writes random data
    bool again;        // leave through "Weitere Platte löschen", else "Fertig"
};

class WipeFlow : public ::testing::TestWithParam<MethodCase> {};

TEST_P(WipeFlow, WipesTheDiskAndShowsTheResult) {
    const MethodCase c = GetParam();
    DemoMachine machine;
    const QByteArray before = disk_image(machine, 1);
    ASSERT_GT(count_byte(before, 0), 0u);
    ASSERT_LT(count_byte(before, 0), static_cast<std::size_t>(before.size()));  // has content
    Session s{machine.sys};
    App& app = s.app();

    confirm_wipe(s, BACKUP, c.method, QStringLiteral("Backup"));
    // A small disk may be wiped before the confirm click has returned.
    ASSERT_TRUE(app.screen == Screen::wipe_running || app.screen == Screen::wipe_done)
        << app.screen;
    ASSERT_EQ(s.dialogs->shown.size(), 1u);  // only the last question
    EXPECT_EQ(s.dialogs->shown.back().kind, "yes_no");
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::wipe_done; }, 15000))
        << (velmora::test::on_screen(app).wipe_log
                ? velmora::test::on_screen(app).wipe_log->toPlainText().toStdString()
                : "");

    EXPECT_FALSE(machine.sys->is_offline(1));  // online again
    const QByteArray after = disk_image(machine, 1);
    ASSERT_EQ(after.size(), before.size());
    if (!c.random_last) {
        EXPECT_EQ(count_byte(after, 0), static_cast<std::size_t>(after.size()));  // all zero
    } else {
        EXPECT_NE(after, before);
        // Random bytes: no value dominates (zeros and 0xFF each ~1/256).
        EXPECT_LT(count_byte(after, 0), static_cast<std::size_t>(after.size()) / 64);
        EXPECT_LT(count_byte(after, '\xff'), static_cast<std::size_t>(after.size()) / 64);
    }
    // The other disks are untouched.
    EXPECT_EQ(s.app().disk_sources(false).size(), 4u);

    EXPECT_EQ(val_lbl(app.findChild<QWidget*>("passes_card"))->text(), QString::number(c.passes));
    EXPECT_EQ(app.findChild<QLabel*>("disk_name")->text(), BACKUP);
    if (c.again) {
        test::click(test::find_button(&app, QStringLiteral("Weitere Platte löschen")));
        EXPECT_EQ(app.screen, Screen::wipe_select);
        EXPECT_FALSE(app.wipe_target);
        EXPECT_FALSE(velmora::test::on_screen(app).wipe_tile->filled());
        EXPECT_EQ(wipe_test::highlighted_methods(app), std::vector<std::string>{c.method});
    } else {
        test::click(test::find_button(&app, QStringLiteral("Fertig")));
        EXPECT_FALSE(app.app_mode);
        EXPECT_NE(test::find_named(&app, QStringLiteral("Was möchtest du tun?")), nullptr);
        EXPECT_EQ(app.wipe_method, c.method);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, WipeFlow,
                         ::testing::Values(MethodCase{"fast", 1, false, true},
                                           MethodCase{"dod", 3, true, false},
                                           MethodCase{"paranoid", 7, true, true}),
                         [](const ::testing::TestParamInfo<MethodCase>& p) {
                             return p.param.method;
                         });

TEST(WipeFlowChecks, AWrongWordStopsBeforeTheQuestionAndNothingIsWritten) {
    DemoMachine machine;
    const QByteArray before = disk_image(machine, 1);
    Session s{machine.sys};
    App& app = s.app();
    test::click(test::find_named(&app, QStringLiteral("Sicher löschen")));
    wipe_test::choose(app, velmora::test::on_screen(app).wipe_tile, BACKUP);
    test::click(test::find_button(&app, QStringLiteral("Weiter →")));
    wipe_test::type_keys(velmora::test::on_screen(app).wipe_confirm_name_var,
                         QStringLiteral("Backup"));
    wipe_test::type_keys(velmora::test::on_screen(app).wipe_confirm_word_var,
                         QStringLiteral("löschen"));
    s.dialogs->answers.push_back(true);  // would start the wipe if asked
    test::click(test::find_button(&app, QStringLiteral("Unwiderruflich löschen")));
    ASSERT_EQ(s.dialogs->shown.size(), 1u);
    EXPECT_EQ(s.dialogs->shown[0].text, "Bitte zusätzlich das Wort \"LÖSCHEN\" eintippen.");
    EXPECT_EQ(app.screen, Screen::wipe_confirm);
    EXPECT_EQ(app.wipe_active_job->get(), nullptr);
    EXPECT_EQ(disk_image(machine, 1), before);
}

// Closing the window mid-wipe must not leave the disk offline: the window
// asks, cancels, waits for the clean-up, then closes.
TEST(WipeFlowClose, ClosingCancelsAndClosesOnlyAfterTheDiskIsOnline) {
    DemoMachine machine;
    machine.sys->faults().inject(SimOp::get_size, SimFault::returns(std::int64_t(1) << 40));
    Session s{machine.sys};
    App& app = s.app();
    confirm_wipe(s, BACKUP, "fast", QStringLiteral("Backup"));
    ASSERT_EQ(app.screen, Screen::wipe_running);
    ASSERT_TRUE(
        test::wait_until([&] { return wipe_worker_running(app) && machine.sys->is_offline(1); }));

    test::KeptLog kept(app);
    s.dialogs->answers.push_back(true);
    EXPECT_FALSE(app.close());  // not yet: the clean-up comes first
    ASSERT_TRUE(test::wait_until([&] { return !app.isVisible(); }, 20000));
    EXPECT_FALSE(wipe_worker_running(app));
    EXPECT_FALSE(machine.sys->is_offline(1));
    const QString log = kept.text();
    EXPECT_TRUE(log.contains("Abgebrochen.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Nehme Platte (Disk 1) wieder online …")) << log.toStdString();
}

TEST(WipeFlowCancel, ACancelledWipeEndsOnItsResultScreen) {
    DemoMachine machine;
    // The disk reports far more bytes than the test could ever write, so the
    // wipe is still running when "Abbrechen" is clicked.
    machine.sys->faults().inject(SimOp::get_size, SimFault::returns(std::int64_t(1) << 40));
    Session s{machine.sys};
    App& app = s.app();
    confirm_wipe(s, BACKUP, "fast", QStringLiteral(" Backup "));
    ASSERT_EQ(app.screen, Screen::wipe_running);
    ASSERT_TRUE(test::wait_until([&] {
        return velmora::test::on_screen(app).wipe_stat_pass &&
               val_lbl(velmora::test::on_screen(app).wipe_stat_pass)->text() == "1 / 1";
    }));  // the first report: the pass runs
    test::KeptLog log(app);
    // The clean-up waits at its online step, so the title can be seen before it ends.
    machine.sys->faults().inject(SimOp::disk_online, SimFault::block());
    test::click(test::find_button(&app, QStringLiteral("Abbrechen")));
    // The title says what happens now, until the clean-up has finished.
    ASSERT_TRUE(machine.sys->faults().wait_blocked(SimOp::disk_online, std::chrono::seconds(20)));
    test::settle();
    EXPECT_NE(test::find_named(&app, QStringLiteral("Löschen wird abgebrochen …")), nullptr);
    machine.sys->faults().release(SimOp::disk_online);
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::wipe_done; }, 10000))
        << log.text().toStdString();
    test::settle();
    EXPECT_TRUE(log.text().contains("Abgebrochen.")) << log.text().toStdString();
    EXPECT_TRUE(log.text().contains("wieder online")) << log.text().toStdString();
    EXPECT_FALSE(log.text().contains("✅")) << log.text().toStdString();
    EXPECT_NE(test::find_named(&app, QStringLiteral("Löschen abgebrochen")), nullptr);
    EXPECT_NE(test::find_named(&app, QStringLiteral("Die Platte ist nur teilweise überschrieben.")),
              nullptr);
    EXPECT_EQ(app.findChild<QWidget*>("check_circle"), nullptr);  // no all-clear
    EXPECT_FALSE(machine.sys->is_offline(1));
    // The way on: back to the wipe selection, the method kept.
    QAbstractButton* back = test::find_button(&app, QStringLiteral("Zurück zur Auswahl"));
    EXPECT_EQ(app.focusWidget(), back);
    test::click(back);
    EXPECT_EQ(app.screen, Screen::wipe_select);
    EXPECT_EQ(app.wipe_method, "fast");
    EXPECT_FALSE(app.wipe_target);
}

// A disk that goes away after its first pass was written: the window leaves
// the progress screen for the failed wipe, with the error as its reason.
TEST(WipeFlowFailure, ADiskLostMidwayEndsOnTheFailedResult) {
    DemoMachine machine;
    machine.sys->faults().inject(SimOp::flush,
                                 SimFault::os_error("Das Gerät ist nicht mehr angeschlossen."));
    Session s{machine.sys};
    App& app = s.app();
    confirm_wipe(s, BACKUP, "dod", QStringLiteral("Backup"));
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::wipe_done; }, 15000));
    test::settle();
    EXPECT_NE(test::find_named(&app, QStringLiteral("Löschen fehlgeschlagen")), nullptr);
    EXPECT_NE(test::find_named(&app, QStringLiteral("Das Gerät ist nicht mehr angeschlossen.")),
              nullptr);
    EXPECT_NE(test::find_named(&app, QStringLiteral("Die Platte ist nur teilweise überschrieben.")),
              nullptr);
    EXPECT_NE(app.findChild<QWidget*>("failed_circle"), nullptr);
    EXPECT_TRUE(test::find_all_named(&app, QStringLiteral("Abbrechen")).empty());
    EXPECT_TRUE(test::find_all_named(&app, QStringLiteral("Platte wird sicher gelöscht")).empty());
    EXPECT_EQ(app.focusWidget(), test::find_button(&app, QStringLiteral("Zurück zur Auswahl")));
}

TEST(WipeFlowSsd, AnSsdIsWipedPastItsWarning) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    const QString ssd = QStringLiteral("Disk 3 — Kestrel SA2 SATA SSD");
    test::click(test::find_named(&app, QStringLiteral("Sicher löschen")));
    wipe_test::choose(app, velmora::test::on_screen(app).wipe_tile, ssd);
    ASSERT_NE(velmora::test::on_screen(app).ssd_warn_wrap->findChild<QWidget*>("ssd_warning"),
              nullptr);
    app._back_to_start();
    confirm_wipe(s, ssd, "fast", QStringLiteral("Kestrel SA2 SATA SSD"));
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::wipe_done; }, 15000));
    const QByteArray after = disk_image(machine, 3);
    EXPECT_EQ(count_byte(after, 0), static_cast<std::size_t>(after.size()));
}

}  // namespace
}  // namespace velmora
