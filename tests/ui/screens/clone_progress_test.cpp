// The clone progress and result screens: the first values, the updates of
// posted reports, the cancel button, the result's figures (size, average
// speed over the full time, duration cut to whole seconds), both buttons, and
// screenshots in light and dark mode.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/memory_device.h"
#include "inventory/drive_names.h"
#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/clone_test_util.h"
#include "ui/screens/shared_cards.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::Session;

// Reads the figure shown on a card. A card without a value label yields "(none)", so a comparison
// fails with a readable text instead of a null access.
QString value_of(ShadowContainer* card) {
    QLabel* v = val_lbl(card);
    return v ? v->text() : QString("(none)");
}

// Shows `screen` ("running" or "done") for a clone from disk 2 to disk 1.
void show(App& app, const std::string& screen) {
    // Sets the state directly instead of clicking through selection and confirmation. All of it
    // must be in place before _render(), which builds the screen from it.
    app.app_mode = AppMode::clone;
    app.mode = CloneMode::disk;
    const std::vector<DiskSource> all = app.disk_sources();
    // The indices are positions in the list of disks; at() throws if the machine has fewer than
    // three.
    app.src = all.at(2);
    app.dst = all.at(1);
    // The result is dereferenced at once, so the name must be one that screen_named knows.
    app.screen = *screen_named(screen);
    app._render();
    test::settle();
}

class CloneProgress : public ::testing::Test {
  protected:
    // Runs after the members below are built, so each test starts on a freshly rendered screen
    // with no report and no engine.
    void SetUp() override { show(app, "running"); }

    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
};

TEST_F(CloneProgress, StartsAtZero) {
    // Checked with ASSERT because the lines below dereference these pointers.
    ASSERT_TRUE(velmora::test::on_screen(app).ring && velmora::test::on_screen(app).stat_done &&
                velmora::test::on_screen(app).stat_speed &&
                velmora::test::on_screen(app).stat_eta && velmora::test::on_screen(app).log);
    EXPECT_EQ(velmora::test::on_screen(app).ring->center_lines()[0], "0 %");
    // The second line stays empty until a report brings the total size.
    EXPECT_EQ(velmora::test::on_screen(app).ring->center_lines()[1], "");
    EXPECT_EQ(velmora::test::on_screen(app).ring->size(), 140);
    EXPECT_EQ(value_of(velmora::test::on_screen(app).stat_done), "0.0 GB");
    EXPECT_EQ(value_of(velmora::test::on_screen(app).stat_speed), "0 MB/s");
    // Without a speed there is no remaining time to work out, so a dash stands here.
    EXPECT_EQ(value_of(velmora::test::on_screen(app).stat_eta), "—");
    EXPECT_TRUE(velmora::test::on_screen(app).log->toPlainText().isEmpty());
    EXPECT_TRUE(velmora::test::on_screen(app).log->isReadOnly());
    EXPECT_EQ(velmora::test::on_screen(app).log->height(), 80);
    EXPECT_NE(test::find_named(&app, "Dein Klon läuft 🚀"), nullptr);
    EXPECT_NE(test::find_named(&app, "Systemplatte geschützt"), nullptr);
}

TEST_F(CloneProgress, PostedReportsUpdateRingFiguresAndLog) {
    // These three calls only post their reports; the widgets show them after settle() has run the
    // queue.
    app._log("Nehme Ziel-Platte (Disk 1) offline …");
    // 250 GB of 1 TB is a fraction of 0.25. The remaining 750 GB at 2.5 GB/s take 300 s, which is
    // shown as "5 min".
    app._progress(250'000'000'000ULL, 1'000'000'000'000ULL, 2'500'000'000.0);
    app._log("❌ Konnte nicht:\nZeile zwei");
    test::settle();
    EXPECT_DOUBLE_EQ(velmora::test::on_screen(app).ring->frac(), 0.25);
    EXPECT_EQ(velmora::test::on_screen(app).ring->center_lines()[0], "25 %");
    EXPECT_EQ(velmora::test::on_screen(app).ring->center_lines()[1], "1.00 TB");
    EXPECT_EQ(value_of(velmora::test::on_screen(app).stat_done), "250.0 GB");
    EXPECT_EQ(value_of(velmora::test::on_screen(app).stat_speed), "2500 MB/s");
    EXPECT_EQ(value_of(velmora::test::on_screen(app).stat_eta), "5 min");
    const QStringList lines =
        velmora::test::on_screen(app).log->toPlainText().split('\n', Qt::SkipEmptyParts);
    // Two log calls make three lines, because the second message contains a line break.
    ASSERT_EQ(lines.size(), 3);
    // Only the text after the bracket is compared, as the time inside it differs on each run.
    EXPECT_TRUE(lines[0].endsWith("] Nehme Ziel-Platte (Disk 1) offline …"));
    EXPECT_TRUE(lines[0].startsWith("["));
    EXPECT_TRUE(lines[1].endsWith("] ❌ Konnte nicht:"));
    EXPECT_EQ(lines[2], "Zeile zwei");  // only the first line carries the time
}

TEST_F(CloneProgress, CancelButtonReachesOnlyARunningEngineAndTheScreenStays) {
    QAbstractButton* cancel = test::find_button(&app, "Abbrechen");
    ASSERT_NE(cancel, nullptr);
    test::click(cancel);  // no engine yet: nothing happens
    EXPECT_EQ(app.screen, Screen::running);
    // The engine is built but never started, so empty devices are enough; only its cancel flag is
    // looked at.
    test::MemoryDevice a({}), b({});
    auto engine = std::make_shared<CloneEngine>(a, b, 0, std::vector<ReplaceRange>{});
    // The button finds the engine through this shared job, which was empty at the first click.
    app.active_job->set(engine);
    test::click(cancel);
    EXPECT_TRUE(engine->cancel.load());
    test::click(cancel);  // a second click changes nothing
    EXPECT_TRUE(engine->cancel.load());
    // Cancelling only sets the flag. The click itself does not leave the screen.
    EXPECT_EQ(app.screen, Screen::running);
}

// Has no SetUp, unlike the fixture above: each test first picks its figures and then builds the
// screen with show_done().
class CloneDone : public ::testing::Test {
  protected:
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();

    // The result screen after a clone of `total` bytes started `seconds` ago.
    void show_done(std::uint64_t total, double seconds) {
        // Total and start time must be set before show(), since the screen works out its figures
        // from them. Moving the start back in time stands in for a clone that really ran that
        // long. The cast is needed because fractional seconds do not convert to clock ticks
        // implicitly.
        app._done_total->store(total);
        app._run_t0 = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(seconds));
        show(app, "done");
    }
    // Finds a card by its caption and returns its figure. Cards without a caption and hidden cards
    // are passed over.
    QString stat(const QString& label) {
        for (ShadowContainer* c : app.findChildren<ShadowContainer*>()) {
            auto* l = c->findChild<QLabel*>("label");
            if (l && l->text() == label && c->isVisible()) return value_of(c);
        }
        return "(missing)";
    }
    QString line(const char* name) {
        auto* l = app.findChild<QLabel*>(name);
        return l ? l->text() : "(missing)";
    }
};

TEST_F(CloneDone, ShowsRouteSizeSpeedAndDuration) {
    struct Case {
        std::uint64_t total;
        double seconds;
        QString size, speed, duration;
    };
    // The first row tells the two roundings apart: 620.88 MB over 59.7 s is 10.4 MB/s and shows as
    // 10, while over the cut 59 s it would be 10.5 and show as 11. In the third, 1.5 TB over
    // 3725.5 s is 402.6 MB/s, shown as 403, and from one hour on the duration drops its seconds.
    const Case cases[] = {
        // The speed divides by the full 59.7 s (10.4 MB/s), the duration cuts to 59 s.
        {620'880'000ULL, 59.7, "0.6 GB", "10 MB/s", "59 s"},
        {0, 2.0, "0 GB", "0 MB/s", "2 s"},
        {1'500'000'000'000ULL, 3725.5, "1.50 TB", "403 MB/s", "1 Std. 2 Min."},
        // 50 MB/s: far from a rounding edge, so a slow screen build cannot tip it.
        {3'060'000'000ULL, 61.2, "3.1 GB", "50 MB/s", "1 Min. 1 s"},
    };
    for (const Case& c : cases) {
        show_done(c.total, c.seconds);
        EXPECT_EQ(line("route"), "Disk 2 — Stickwerk USB 3.0 → Disk 1 — Backup");
        EXPECT_EQ(line("size_line"),
                  c.size + " vollständig übertragen, byteidentische Kopie · Überprüft ✓");
        EXPECT_EQ(stat("GESAMTGRÖSSE"), c.size);
        EXPECT_EQ(stat("Ø GESCHWINDIGKEIT"), c.speed) << c.seconds;
        EXPECT_EQ(stat("DAUER"), c.duration);
    }
    EXPECT_NE(test::find_named(&app, "Fertig — sauber geklont! 🎉"), nullptr);
}

TEST_F(CloneDone, BothButtonsLeadToTheSelectionWithAReload) {
    for (const QString button : {"Fertig", "Noch einen Klon starten"}) {
        // Needed in each round, because the button of the round before has left the result screen.
        show_done(1000, 1.0);
        bool reloaded = false;
        // Connected before the click, so that a reload finishing quickly is not missed.
        auto c = QObject::connect(&app, &App::inventory_applied, [&] { reloaded = true; });
        test::click(test::find_button(&app, button));
        EXPECT_EQ(app.screen, Screen::select) << button.toStdString();
        EXPECT_EQ(app.app_mode, AppMode::clone);
        // True only if both choices are empty.
        EXPECT_FALSE(app.src || app.dst);
        EXPECT_TRUE(test::wait_until([&] { return reloaded; }));
        // The lambda refers to the local flag, so the connection must end before the flag goes out
        // of scope.
        QObject::disconnect(c);
    }
}

TEST(CloneRunningShots, LightAndDark) {
    for (const bool dark : {false, true}) {
        // Declared first, so the mode is set before the app builds its widgets and goes back to
        // light only after the session is gone.
        test::AppearanceScope look(dark);
        DemoMachine machine;
        Session s{machine.sys};
        App& app = s.app();
        const QString suffix = dark ? "dark" : "light";
        show(app, "running");
        test::save_screenshot(&app, "clone_running_start_" + suffix);
        app._log("🔒 Erstelle Schattenkopie von F: (Teil von Disk 2) für konsistente Kopie …");
        app._log("✅ Schattenkopie von F: bereit.");
        app._log("Nehme Ziel-Platte (Disk 1) offline …");
        // 96 of 256 GB fills the ring to 0.375.
        app._progress(96'000'000'000ULL, 256'000'000'000ULL, 412'000'000.0);
        test::settle();
        test::save_screenshot(&app, "clone_running_" + suffix);
        app._done_total->store(256'000'000'000ULL);
        // 256 GB in 622 s is about 412 MB/s, which matches the speed reported above, so the two
        // pictures agree.
        app._run_t0 = Clock::now() - std::chrono::seconds(622);
        // Called directly, as no engine runs here that could finish. The total and the start time
        // have to be set by then.
        app._to_done();
        test::settle();
        test::save_screenshot(&app, "clone_done_" + suffix);
    }
}

}  // namespace
}  // namespace velmora
