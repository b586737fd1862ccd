// The wipe progress and result screens: the first values before any report,
// the card's method line, the cancel note beside the button, reports
// reaching the ring, the cards and the log, the cancel button, the result
// figures fixed at build time, both ways on, and screenshots in both modes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include "common/memory_device.h"
#include "inventory/fmt_size.h"
#include "ui/kit/ring_progress.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/wipe_test_util.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::in_window;
using test::Session;

QString stat(QWidget* card) {
    QLabel* value = val_lbl(card);
    return value ? value->text() : QString("<none>");
}

// Fixture for both pages. The tests bring up a page with show(), then feed it by calling the app's
// report methods directly, so no disk is ever written and each figure is known in advance.
class WipeScreens : public ::testing::Test {
  protected:
    // Shows `screen` for the Backup disk with `method`, without a job.
    void show(const std::string& screen, const std::string& method) {
        // Mode and target go through the app's own methods, but the page is then set by hand and
        // rendered. That skips the steps between selection and wiping, which would bring a real
        // job into play.
        app._choose_app_mode(AppMode::wipe);
        for (const DiskSource& d : app.disk_sources(true)) {
            if (d.number() == 1) app._pick_wipe_target(d);
        }
        ASSERT_TRUE(app.wipe_target);
        app.wipe_method = method;
        // The result of screen_named is dereferenced at once, so `screen` has to be a name it
        // knows, such as "wipe_running" or "wipe_done".
        app.screen = *screen_named(screen);
        app._render();
        test::settle();
    }

    // The order of these three members matters: the session is built from machine.sys and app
    // refers into the session. They are destroyed in reverse, so the machine outlives the app that
    // uses it.
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
};

TEST_F(WipeScreens, ProgressStartsWithZeroesAndTheMethodOnTheCard) {
    struct Case {
        std::string method;
        QString passes, label;
    };
    // The total behind the slash follows from the method alone, before any engine exists: 3 for
    // dod, 1 for fast, 7 for paranoid. One pass also needs the singular "Durchgang" in the label.
    for (const Case& c : {Case{"dod", "0 / 3", "DoD 5220.22-M (3 Durchgänge)"},
                          Case{"fast", "0 / 1", "Schnell (1 Durchgang)"},
                          Case{"paranoid", "0 / 7", "Paranoid (7 Durchgänge)"}}) {
        show("wipe_running", c.method);
        EXPECT_NE(test::find_named(&app, "Platte wird sicher gelöscht"), nullptr);
        EXPECT_NE(test::find_named(&app, "Unwiderruflich"), nullptr);
        // Checked with ASSERT because the lines below dereference all five; a missing widget ends
        // the test here instead of crashing it.
        ASSERT_TRUE(velmora::test::on_screen(app).wipe_ring &&
                    velmora::test::on_screen(app).wipe_stat_pass &&
                    velmora::test::on_screen(app).wipe_stat_speed &&
                    velmora::test::on_screen(app).wipe_stat_eta &&
                    velmora::test::on_screen(app).wipe_log);
        EXPECT_EQ(velmora::test::on_screen(app).wipe_ring->size(), 140);
        EXPECT_EQ(velmora::test::on_screen(app).wipe_ring->frac(), 0.0);
        // The ring carries two lines of text: the percentage, and below it the pass, which stays
        // empty until a report names one.
        EXPECT_EQ(velmora::test::on_screen(app).wipe_ring->center_lines()[0], "0 %");
        EXPECT_EQ(velmora::test::on_screen(app).wipe_ring->center_lines()[1], "");
        EXPECT_EQ(stat(velmora::test::on_screen(app).wipe_stat_pass), c.passes);
        EXPECT_EQ(stat(velmora::test::on_screen(app).wipe_stat_speed), "0 MB/s");
        // With a speed of zero no remaining time can be worked out, so the card shows a dash and
        // not a number.
        EXPECT_EQ(stat(velmora::test::on_screen(app).wipe_stat_eta), "—");
        EXPECT_TRUE(velmora::test::on_screen(app).wipe_log->toPlainText().isEmpty());
        auto* card = app.findChild<QWidget*>("disk_card");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->findChild<QLabel*>("name")->text(), "Disk 1 — Backup");
        // The size goes through fmt_size on the chosen target, so the expectation follows the demo
        // disk and does not repeat its size here.
        EXPECT_EQ(card->findChild<QLabel*>("size_line")->text(),
                  QString::fromStdString(fmt_size(app.wipe_target->size)) +
                      " · wird überschrieben (" + c.label + ")");
    }
}

TEST_F(WipeScreens, ProgressLayoutHasTheRingRightOfTheCardAndTheNoteBesideCancel) {
    show("wipe_running", "dod");
    auto* card = app.findChild<QWidget*>("disk_card");
    const QRect ring = in_window(velmora::test::on_screen(app).wipe_ring);
    EXPECT_EQ(ring.size(), QSize(140, 140));
    // QRect::right() is the last pixel inside, hence the + 1. A card from x = 40 with width 100
    // has right() = 139, and with a gap of 20 the ring starts at 139 + 1 + 20 = 160.
    EXPECT_EQ(in_window(card).right() + 1 + 20, ring.left());  // 20 between them
    EXPECT_EQ(in_window(card).height(), 140);                  // fills the row
    // Three stat cards of equal width, 20 apart.
    const QRect a = in_window(velmora::test::on_screen(app).wipe_stat_pass),
                b = in_window(velmora::test::on_screen(app).wipe_stat_speed),
                c = in_window(velmora::test::on_screen(app).wipe_stat_eta);
    // One pixel of difference is allowed, since the row's width need not divide evenly by three.
    EXPECT_LE(std::abs(a.width() - c.width()), 1);
    EXPECT_EQ(a.right() + 1 + 20, b.left());
    EXPECT_LT(a.height(), 120);  // as high as the card's content, not an empty frame's
    // The note stands left of the cancel button in the same row, from the start.
    auto* note = app.findChild<QLabel*>("cancel_note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(),
              "Bereits überschriebene Bereiche bleiben auch nach Abbrechen gelöscht.");
    QAbstractButton* cancel = test::find_button(&app, "Abbrechen");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->size(), QSize(140, 40));
    EXPECT_LT(in_window(note).right(), in_window(cancel).left());
    EXPECT_EQ(in_window(note).center().y(), in_window(cancel).center().y());
    // The button ends 40 pixels before the window's edge. In a window 1080 wide the last pixel of
    // the button is 1080 - 40 - 1 = 1039.
    EXPECT_EQ(in_window(cancel).right(), app.width() - 40 - 1);
    // The log box below, 80 high, in the log font, read-only.
    EXPECT_EQ(velmora::test::on_screen(app).wipe_log->height(), 80);
    EXPECT_EQ(velmora::test::on_screen(app).wipe_log->font().family(), "Consolas");
    EXPECT_EQ(velmora::test::on_screen(app).wipe_log->font().pixelSize(), 10);
    EXPECT_TRUE(velmora::test::on_screen(app).wipe_log->isReadOnly());
    EXPECT_GT(in_window(velmora::test::on_screen(app).wipe_log).top(), in_window(cancel).bottom());
}

TEST_F(WipeScreens, ReportsReachTheRingTheCardsAndTheLog) {
    show("wipe_running", "dod");
    // Megabytes are decimal here, a million bytes each; with 1024 * 1024 the speed would not come
    // out as exactly 50 MB/s.
    const std::uint64_t mb = 1000 * 1000;
    app._wipe_log("Durchgang 2/3: 0xFF überschreiben");
    // The arguments are bytes done, bytes in total, bytes per second, the pass and the number of
    // passes. 150 of 300 MB gives 0.5 and "50 %", and the remaining 150 MB at 50 MB/s take 3 s.
    app._wipe_progress(150 * mb, 300 * mb, 50.0 * mb, 2, 3);
    test::settle();
    EXPECT_DOUBLE_EQ(velmora::test::on_screen(app).wipe_ring->frac(), 0.5);
    EXPECT_EQ(velmora::test::on_screen(app).wipe_ring->center_lines()[0], "50 %");
    EXPECT_EQ(velmora::test::on_screen(app).wipe_ring->center_lines()[1], "Durchgang 2/3");
    EXPECT_EQ(stat(velmora::test::on_screen(app).wipe_stat_pass), "2 / 3");
    EXPECT_EQ(stat(velmora::test::on_screen(app).wipe_stat_speed), "50 MB/s");
    EXPECT_EQ(stat(velmora::test::on_screen(app).wipe_stat_eta), "3 s");
    // Only the end is compared, because the log puts a bracketed prefix before the message. The
    // trailing newline is part of the expectation: each message closes its own line.
    EXPECT_TRUE(velmora::test::on_screen(app).wipe_log->toPlainText().endsWith(
        "] Durchgang 2/3: 0xFF überschreiben\n"));
}

TEST_F(WipeScreens, CancelSetsTheEngineFlagAndTheScreenStays) {
    show("wipe_running", "fast");
    QAbstractButton* cancel = test::find_button(&app, "Abbrechen");
    test::click(cancel);  // no engine yet: nothing to reach
    EXPECT_EQ(app.screen, Screen::wipe_running);
    // The engine is never run, so an empty device is enough. The test needs it only for its cancel
    // flag.
    test::MemoryDevice target({});
    auto engine = std::make_shared<WipeEngine>(target, app.wipe_target->size,
                                               std::vector<PassKind>{PassKind::zero});
    // From here on the button has something to reach: it finds the engine through the active job,
    // which is why the first click above could do nothing.
    app.wipe_active_job->set(engine);
    test::click(cancel);
    EXPECT_TRUE(engine->cancel.load());
    // The flag is set, not toggled. A second impatient click must not take the cancellation back.
    test::click(cancel);  // again: no further effect
    EXPECT_TRUE(engine->cancel.load());
    EXPECT_EQ(app.screen, Screen::wipe_running);
    // The note beside the button is repeated as its description, so that a screen reader gives the
    // warning together with the button.
    EXPECT_EQ(cancel->accessibleDescription(),
              "Bereits überschriebene Bereiche bleiben auch nach Abbrechen gelöscht.");
}

TEST_F(WipeScreens, ResultShowsNameMethodPassesAndTheDurationFixedAtBuild) {
    struct Case {
        std::string method;
        double seconds_ago;
        QString passes, duration, label;
    };
    // The two largest units are shown. 75 s becomes 1 min 15 s, while 3 * 3600 + 125 = 10925 s is
    // 3 h 2 min 5 s and loses its seconds.
    for (const Case& c :
         {Case{"fast", 45.1, "1", "45 s", "Schnell (1 Durchgang)"},
          Case{"dod", 75, "3", "1 Min. 15 s", "DoD 5220.22-M (3 Durchgänge)"},
          Case{"paranoid", 3 * 3600 + 125, "7", "3 Std. 2 Min.", "Paranoid (7 Durchgänge)"}}) {
        // The start time has to be set before show(), since the page works out the duration while
        // it is built. The cast turns fractional seconds into the clock's own ticks.
        app._wipe_run_t0 = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(c.seconds_ago));
        show("wipe_done", c.method);
        EXPECT_NE(test::find_named(&app, "Fertig — Platte sicher gelöscht"), nullptr);
        EXPECT_NE(test::find_named(&app, "Unwiderruflich"), nullptr);
        EXPECT_EQ(app.findChild<QLabel*>("disk_name")->text(), "Disk 1 — Backup");
        auto* line = app.findChild<QLabel*>("method_line");
        EXPECT_EQ(line->text(),
                  c.label + " abgeschlossen — Daten unwiederbringlich überschrieben. Überprüft ✓");
        EXPECT_TRUE(line->wordWrap());
        EXPECT_LE(line->width(), 600);
        // The mask leaves out the vertical flags, so only the horizontal alignment is tested.
        EXPECT_EQ(line->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        EXPECT_EQ(stat(app.findChild<QWidget*>("passes_card")), c.passes);
        EXPECT_EQ(stat(app.findChild<QWidget*>("duration_card")), c.duration) << c.method;
        // No size and no speed on this screen.
        EXPECT_TRUE(test::find_all_named(&app, "GESAMTGRÖSSE").empty());
        EXPECT_TRUE(test::find_all_named(&app, "Ø GESCHWINDIGKEIT").empty());
    }
    // Figures do not move once built.
    const QString shown = stat(app.findChild<QWidget*>("duration_card"));
    // If the card were still tied to the start time, it would now show nine hours. It has to keep
    // the "3 Std. 2 Min." of the last case.
    app._wipe_run_t0 = Clock::now() - std::chrono::hours(9);
    test::settle();
    EXPECT_EQ(stat(app.findChild<QWidget*>("duration_card")), shown);
}

TEST_F(WipeScreens, ResultCardIsCentredAndButtonsSitAtTheRightEnd) {
    show("wipe_done", "dod");
    auto* card = app.findChild<QWidget*>("result_card");
    auto* circle = app.findChild<QWidget*>("check_circle");
    ASSERT_TRUE(card && circle);
    EXPECT_EQ(circle->size(), QSize(88, 88));
    // Centres are whole pixels, so widths of different parity can put them one apart even when the
    // circle is centred.
    EXPECT_LE(std::abs(in_window(circle).center().x() - in_window(card).center().x()), 1);
    auto* check = app.findChild<Canvas*>("check_canvas");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->size(), QSize(44, 44));
    EXPECT_EQ(check->count(CanvasItem::Kind::Image), 1u);
    QAbstractButton* done = test::find_button(&app, "Fertig");
    QAbstractButton* again = test::find_button(&app, "Weitere Platte löschen");
    ASSERT_TRUE(done && again);
    EXPECT_EQ(done->size(), QSize(140, 46));
    EXPECT_EQ(again->size(), QSize(200, 46));
    EXPECT_EQ(in_window(again).right() + 1 + 12, in_window(done).left());
    EXPECT_EQ(in_window(done).right(), app.width() - 40 - 1);
    // The result card takes the height the two rows below leave.
    EXPECT_GT(card->height(), 300);
    EXPECT_LE(in_window(done).bottom(), app.height() - 32);
}

TEST_F(WipeScreens, FertigLeadsToTheStartAndAgainToTheSelectionWithTheMethodKept) {
    show("wipe_done", "paranoid");
    // The spy is created after show(), so what it records comes from the clicks and not from
    // setting up the page.
    QSignalSpy reloads(&app, &App::inventory_applied);
    test::click(test::find_button(&app, "Fertig"));
    EXPECT_FALSE(app.app_mode);
    EXPECT_FALSE(app.wipe_target);
    EXPECT_NE(test::find_named(&app, "Was möchtest du tun?"), nullptr);
    // wait() returns false when the time runs out, so a passing test spends the full 300 ms here.
    EXPECT_FALSE(reloads.wait(300));  // no reload

    // "Fertig" has cleared both mode and target, so the page is set up from the start for the
    // second button.
    show("wipe_done", "paranoid");
    test::click(test::find_button(&app, "Weitere Platte löschen"));
    EXPECT_EQ(app.screen, Screen::wipe_select);
    EXPECT_FALSE(app.wipe_target);
    EXPECT_EQ(wipe_test::highlighted_methods(app), std::vector<std::string>{"paranoid"});
    // The reload ends (perhaps already during the click) and renders again.
    EXPECT_TRUE(!reloads.isEmpty() || reloads.wait(5000));
    EXPECT_EQ(app.screen, Screen::wipe_select);
    EXPECT_EQ(wipe_test::highlighted_methods(app), std::vector<std::string>{"paranoid"});
}

TEST(WipeProgressLook, ScreenshotsInLightAndDark) {
    DemoMachine machine;
    for (const bool dark : {false, true}) {
        // The scope comes before the session so that the app is built in the wanted appearance,
        // and being declared first it also ends after the app is gone.
        wipe_test::AppearanceScope scope(dark);
        Session s{machine.sys};
        App& app = s.app();
        app._choose_app_mode(AppMode::wipe);
        for (const DiskSource& d : app.disk_sources(true)) {
            if (d.number() == 3) app._pick_wipe_target(d);
        }
        app.screen = Screen::wipe_running;
        app._render();
        const std::uint64_t mb = 1000 * 1000;
        app._wipe_log("Platte 3 wird offline geschaltet …");
        app._wipe_log("Durchgang 1/3: 0x00 überschreiben");
        app._wipe_log("Durchgang 2/3: 0xFF überschreiben");
        // 1234 of 3000 MB is about 41 %, and the remaining 1766 MB at 212.4 MB/s take a little
        // over 8 s, so the screenshot shows uneven, lifelike figures.
        app._wipe_progress(1234 * mb, 3000 * mb, 212.4 * mb, 2, 3);
        test::settle();
        const QString mode = dark ? "dark" : "light";
        for (const QSize size : {QSize(1080, 760), QSize(980, 700)}) {
            app.resize(size);
            test::settle();
            test::save_screenshot(&app, QString("wipe_running_%1_%2").arg(mode).arg(size.height()));
            EXPECT_LE(in_window(velmora::test::on_screen(app).wipe_log).bottom(),
                      app.height() - 32);
            const QImage shot = app.grab().toImage();
            const QRect card = in_window(app.findChild<QWidget*>("disk_card"));
            // Sampled near the right end at mid height to get the card's fill, and below on its
            // top line to get the border. Widget positions serve as image pixels, which holds at a
            // device pixel ratio of 1.
            EXPECT_EQ(shot.pixelColor(card.right() - 30, card.center().y()).name(),
                      qstr(_c(CORAL_DANGER_BG)));
            EXPECT_EQ(shot.pixelColor(card.center().x(), card.top()).name(),
                      qstr(_c(CORAL_BORDER)));
        }
        // 754 s is 12 min 34 s. It is set before the render for the same reason as in the result
        // test: the page reads it once.
        app._wipe_run_t0 = Clock::now() - std::chrono::seconds(754);
        app.screen = Screen::wipe_done;
        app._render();
        for (const QSize size : {QSize(1080, 760), QSize(980, 700)}) {
            app.resize(size);
            test::settle();
            test::save_screenshot(&app, QString("wipe_done_%1_%2").arg(mode).arg(size.height()));
            const QImage shot = app.grab().toImage();
            const QRect circle = in_window(app.findChild<QWidget*>("check_circle"));
            // Ten pixels in from the left edge at mid height is inside the round shape; near a
            // corner of the same square the sample would miss it.
            EXPECT_EQ(shot.pixelColor(circle.left() + 10, circle.center().y()).name(),
                      qstr(_c(GREEN_DONE_TINT)));
        }
    }
}

}  // namespace
}  // namespace velmora
