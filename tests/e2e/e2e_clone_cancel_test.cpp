// A clone that is still copying: "Abbrechen" stops it, and once the clean-up
// has finished the result screen says the clone was cancelled; closing the window asks first, then
// cancels, waits for the clean-up and closes; a second close quits at once when the clean-up hangs.
// The copy is long on purpose: a 64 GiB sparse source onto a target that discards what it gets, so
// the test never waits for its end.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/close_guard.h"
#include "e2e/e2e_clone_util.h"
#include "ui/kit/ring_progress.h"

namespace velmora {
namespace {

using test::Session;

constexpr std::uint64_t GiB = 1ULL << 30;

struct SlowMachine {
    SlowMachine() : machine(description()) {
        // The target image becomes a sink, so the copy writes nothing to disk.
        const std::string target = test::image(*machine.sys, "disk2.img");
        std::filesystem::remove(target);
        std::filesystem::create_symlink("/dev/null", target);
    }
    static SimMachine description() {
        SimMachine m;
        m.boot_disk = 0;
        m.disks = {test::plain_disk(0, "System", 1 << 20), test::plain_disk(1, "Quelle", 64 * GiB),
                   test::plain_disk(2, "Ziel", 64 * GiB)};
        return m;
    }
    test::CustomMachine machine;
    SimulatedSystem& sys() { return *machine.sys; }
};

class LongClone : public ::testing::Test {
  protected:
    void SetUp() override {
        test::select_drives(app, false, "Disk 1 — Quelle", "Disk 2 — Ziel");
        test::confirm_with(s, "Ziel", true);
        ASSERT_EQ(app.screen, Screen::running);
        // The copy runs once the first report has reached the ring.
        ASSERT_TRUE(test::wait_until([&] {
            return velmora::test::on_screen(app).ring &&
                   velmora::test::on_screen(app).ring->frac() > 0;
        })) << test::log_text(app).toStdString();
        s.dialogs->shown.clear();
    }
    void TearDown() override {
        // Never leave a worker behind on the machine folder.
        app.active_job->cancel();
        sim.sys().faults().release(SimOp::disk_online);
        EXPECT_TRUE(test::wait_until([&] { return !clone_worker_running(app); }, 20000));
    }

    SlowMachine sim;
    Session s{sim.machine.sys};
    App& app = s.app();
};

TEST_F(LongClone, CancelStopsTheCopyAndEndsOnTheCancelledResult) {
    test::KeptLog log(app);
    // The clean-up waits at its online step, so the title can be seen before it ends.
    sim.sys().faults().inject(SimOp::disk_online, SimFault::block());
    test::click(test::find_button(&app, "Abbrechen"));
    // Until the clean-up has finished the title says what happens.
    ASSERT_TRUE(sim.sys().faults().wait_blocked(SimOp::disk_online, std::chrono::seconds(20)));
    test::settle();
    EXPECT_NE(test::find_named(&app, "Klon wird abgebrochen …"), nullptr);
    sim.sys().faults().release(SimOp::disk_online);
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::done; }, 20000))
        << log.text().toStdString();
    test::settle();
    EXPECT_FALSE(clone_worker_running(app));
    EXPECT_EQ(log.text().count("Abgebrochen."), 1);
    EXPECT_TRUE(log.text().contains("wieder online"));
    EXPECT_NE(test::find_named(&app, "Klon abgebrochen"), nullptr);
    EXPECT_NE(test::find_named(&app, "Das Ziel enthält jetzt eine unvollständige Kopie."), nullptr);
    EXPECT_TRUE(test::find_all_named(&app, "Abbrechen").empty());
    EXPECT_EQ(app.focusWidget(), test::find_button(&app, "Zurück zur Auswahl"));
    EXPECT_FALSE(sim.sys().is_offline(2));
}

TEST_F(LongClone, ClosingAsksThenCancelsAndClosesAfterTheCleanUp) {
    EXPECT_FALSE(app.close());  // answered "Nein"
    ASSERT_EQ(s.dialogs->shown.size(), 1u);
    EXPECT_EQ(s.dialogs->shown[0].kind, "yes_no");
    EXPECT_TRUE(s.dialogs->shown[0].text.rfind("Der Klon läuft noch.", 0) == 0);
    test::settle();
    EXPECT_TRUE(app.isVisible());
    EXPECT_TRUE(clone_worker_running(app));  // the copy goes on

    test::KeptLog kept(app);
    s.dialogs->answers.push_back(true);
    EXPECT_FALSE(app.close());  // not yet: the clean-up comes first
    ASSERT_TRUE(test::wait_until([&] { return !app.isVisible(); }, 20000));
    EXPECT_FALSE(clone_worker_running(app));
    EXPECT_FALSE(sim.sys().is_offline(2));
    const QString log = kept.text();
    EXPECT_TRUE(log.contains("⏳ Beenden angefordert"));
    EXPECT_TRUE(log.contains("Abgebrochen."));
    EXPECT_TRUE(log.contains("Nehme Ziel-Platte (Disk 2) wieder online …"));
}

TEST_F(LongClone, SecondCloseQuitsAtOnceWhenTheCleanUpHangs) {
    sim.sys().faults().inject(SimOp::disk_online, SimFault::block());
    s.dialogs->answers = {true, true};
    app.close();
    ASSERT_TRUE(sim.sys().faults().wait_blocked(SimOp::disk_online, std::chrono::seconds(20)));
    test::settle();
    EXPECT_TRUE(app.isVisible());  // waiting for the clean-up
    EXPECT_TRUE(app.close());
    EXPECT_FALSE(app.isVisible());
    ASSERT_EQ(s.dialogs->shown.size(), 2u);
    EXPECT_TRUE(s.dialogs->shown[1].text.rfind("Velmora räumt noch auf. Sofort beenden?", 0) == 0);
}

TEST(CloseWithoutJob, ClosesAtOnceWithoutAQuestion) {
    test::DemoMachine machine;
    Session s{machine.sys};
    install_close_guard(s.app());
    EXPECT_TRUE(s.app().close());
    EXPECT_TRUE(s.dialogs->shown.empty());
}

}  // namespace
}  // namespace velmora
