// The read-back as its own phase on both progress screens: after the last
// byte is written the ring starts again at 0 % under "Prüfe Kopie …" (or
// "Prüfe Durchgang n …") and runs to 100 % with the bytes read, and the
// cards say they count reading, not writing.
#include <gtest/gtest.h>

#include <QLabel>

#include "app/window_reporter.h"
#include "e2e/harness.h"
#include "ui/kit/ring_progress.h"
#include "ui/screens/shared_cards.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::Session;

// A missing card or label gives "(none)", so the test fails with a readable text comparison
// instead of a crash on a null pointer.
QString caption(QWidget* card) {
    auto* l = card ? card->findChild<QLabel*>(QStringLiteral("label")) : nullptr;
    return l ? l->text() : QStringLiteral("(none)");
}

QString value(QWidget* card) {
    QLabel* v = val_lbl(card);
    return v ? v->text() : QStringLiteral("(none)");
}

class VerifyProgress : public ::testing::Test {
  protected:
    // Puts the app straight onto a progress screen without starting a job. Both the clone and the
    // wipe fields are filled, so one helper serves both screens, and all of them are set before
    // _render(), which builds the screen from that state. at() throws if the demo machine lists
    // too few disks.
    void show(Screen screen) {
        app.app_mode = screen == Screen::running ? AppMode::clone : AppMode::wipe;
        const std::vector<DiskSource> all = app.disk_sources();
        app.src = all.at(2);
        app.dst = all.at(1);
        app.wipe_target = all.at(1);
        app.wipe_method = "fast";
        app.screen = screen;
        app._render();
        test::settle();
    }
    // Waits for the ring to show `line1`; reports are drawn once per frame.
    bool ring_shows(RingProgress* ring, const QString& line1) {
        // A null ring never meets the condition and ends in false, so an ASSERT_TRUE around this
        // call also protects the later reads through the ring pointer.
        return test::wait_until([&] { return ring && ring->center_lines()[0] == line1; }, 2000);
    }

    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
};

TEST_F(VerifyProgress, CloneRingRunsAgainForTheReadBack) {
    show(Screen::running);
    WindowReporter rep(app.ui_channel(), &app, WindowReporter::Job::clone);
    // The widgets are fetched after show(), because rendering replaces what was on the stage
    // before.
    const test::ShownWidgets w = test::on_screen(app);
    rep.clone_progress(1'000'000'000, 1'000'000'000, 400'000'000.0);
    ASSERT_TRUE(ring_shows(w.ring, "100 %"));
    EXPECT_EQ(caption(w.stat_speed), "GESCHWINDIGKEIT");

    rep.verify_started("Prüfe Kopie …");
    rep.verify_progress(0, 1'000'000'000, 0);
    ASSERT_TRUE(ring_shows(w.ring, "0 %"));
    EXPECT_DOUBLE_EQ(w.ring->frac(), 0.0);
    EXPECT_EQ(w.ring->center_lines()[1], "Prüfe Kopie …");
    // A quarter of the total gives "25 %", and 500'000'000 bytes per second show as "500 MB/s".
    // The cards are read only after the ring has changed, since the report is not drawn at once.
    rep.verify_progress(250'000'000, 1'000'000'000, 500'000'000.0);
    ASSERT_TRUE(ring_shows(w.ring, "25 %"));
    EXPECT_EQ(w.ring->center_lines()[1], "Prüfe Kopie …");
    EXPECT_EQ(caption(w.stat_done), "GEPRÜFT");
    EXPECT_EQ(value(w.stat_done), "0.2 GB");  // 0.25 to the even neighbour
    EXPECT_EQ(caption(w.stat_speed), "LESEGESCHWINDIGKEIT");
    EXPECT_EQ(value(w.stat_speed), "500 MB/s");
    EXPECT_EQ(caption(w.stat_eta), "NOCH ETWA");
    rep.verify_progress(1'000'000'000, 1'000'000'000, 500'000'000.0);
    ASSERT_TRUE(ring_shows(w.ring, "100 %"));
    EXPECT_EQ(w.ring->center_lines()[1], "Prüfe Kopie …");
}

TEST_F(VerifyProgress, WipeSpeedCardSaysItIsReading) {
    show(Screen::wipe_running);
    WindowReporter rep(app.ui_channel(), &app, WindowReporter::Job::wipe);
    const test::ShownWidgets w = test::on_screen(app);
    rep.wipe_progress(800, 1000, 300'000'000.0, 1, 1);
    ASSERT_TRUE(ring_shows(w.wipe_ring, "80 %"));
    EXPECT_EQ(caption(w.wipe_stat_speed), "GESCHWINDIGKEIT");
    rep.verify_started("Prüfe Durchgang 1 …");
    // 100 of 1000 bytes: the ring must fall from "80 %" to "10 %", so the read-back counts from
    // its own start and does not continue the pass.
    rep.verify_progress(100, 1000, 600'000'000.0);
    ASSERT_TRUE(ring_shows(w.wipe_ring, "10 %"));
    EXPECT_EQ(w.wipe_ring->center_lines()[1], "Prüfe Durchgang 1 …");
    EXPECT_EQ(value(w.wipe_stat_pass), "Prüfung");
    EXPECT_EQ(caption(w.wipe_stat_speed), "LESEGESCHWINDIGKEIT");
    EXPECT_EQ(value(w.wipe_stat_speed), "600 MB/s");
}

}  // namespace
}  // namespace velmora
