// Drives attached and removed while the window is open: the lists (and the
// disks' media types) follow the simulated machine's hot-plug without a click, a chosen drive that
// is gone or renumbered is deselected with its notice (also from a confirmation screen), an unknown
// system disk or volume is explained on the selection screens, and a late reload never brings back
// what is gone.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "inventory/drive_names.h"
#include "inventory/protected_disks.h"
#include "jobs/target_checks.h"
#include "platform/sim/simulated_system.h"
#include "ui/screens/clone_select_screen.h"
#include "ui/screens/clone_test_util.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/wipe_select_screen.h"

namespace velmora {
namespace {

using test::choose;
using test::DemoMachine;
using test::Session;

const QString STICK = QStringLiteral("Disk 2 — Stickwerk USB 3.0");
const QString SPARE = QStringLiteral("Disk 3 — Kestrel SA2 SATA SSD");
const std::string USUAL_FOOT_NOTE = "Deine Windows-Systemplatte taucht hier nie als Ziel auf.";

SimDisk usb_disk(std::int64_t number, std::uint64_t size) {
    SimDisk d;
    d.number = number;
    d.friendly_name = "Portable SSD";
    d.bus_type = "USB";
    d.media_type = "SSD";
    d.size = size;
    return d;
}

bool offers(const OptionMap& map, const std::string& name) {
    for (const auto& [display, drive] : map)
        if (short_name(display) == name) return true;
    return false;
}

std::string vanished(const QString& name) {
    return chosen_drive_vanished_message(name.toStdString());
}

class DeviceChange : public ::testing::Test {
  protected:
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    const std::uint64_t unit = 64 * 1024;

    void start(AppMode job) {
        app._choose_app_mode(job);
        test::settle();
    }
    std::string foot_note() {
        auto* screen = app.shown<CloneSelectScreen>();
        return screen ? screen->foot_note()->text().toStdString() : "<no clone select screen>";
    }
    // The wipe selection screen's notice box, or "" when it shows none.
    std::string wipe_notice() {
        auto* screen = app.shown<WipeSelectScreen>();
        if (!screen) return "<no wipe select screen>";
        QWidget* box = screen->findChild<QWidget*>(QStringLiteral("select_notice"));
        return box ? warning_text_of(box)->text().toStdString() : std::string();
    }
    bool reload_and_wait() {
        bool applied = false;
        auto c = QObject::connect(&app, &App::inventory_applied, [&] { applied = true; });
        app.refresh();
        const bool ok = test::wait_until([&] { return applied; });
        QObject::disconnect(c);
        return ok;
    }
};

TEST_F(DeviceChange, ChosenDrivesThatChangedAreDeselectedWithANotice) {
    const struct {
        const char* what;
        std::function<void(SimulatedSystem&)> change;
        bool src_kept;
    } cases[] = {
        {"unplugged", [](SimulatedSystem& m) { m.unplug_disk(2); }, false},
        {"renumbered", [](SimulatedSystem& m) { m.renumber_disk(2, 5); }, false},
        {"another disk plugged in",
         [this](SimulatedSystem& m) { m.plug_disk(usb_disk(4, 16 * unit), "PSSD-1"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DemoMachine fresh;
        Session session{fresh.sys};
        App& a = session.app();
        a._choose_app_mode(AppMode::clone);
        choose(a, test::on_screen(a).src_tile, STICK);
        choose(a, test::on_screen(a).dst_tile, SPARE);
        ASSERT_TRUE(a.src && a.dst);
        bool applied = false;
        QObject::connect(&a, &App::inventory_applied, [&] { applied = true; });

        c.change(*fresh.sys);  // no click: the machine's own event reloads the lists
        ASSERT_TRUE(test::wait_until([&] { return applied; }));
        test::settle();
        EXPECT_EQ(a.src.has_value(), c.src_kept);
        EXPECT_TRUE(a.dst);  // the other choice stays
        auto* screen = a.shown<CloneSelectScreen>();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->foot_note()->text().toStdString(),
                  c.src_kept ? USUAL_FOOT_NOTE : vanished(STICK));
        EXPECT_EQ(screen->src_tile()->filled(), c.src_kept);
        // The next pick clears the notice.
        if (!c.src_kept) {
            choose(a, test::on_screen(a).src_tile, QStringLiteral("Disk 1 — Backup"));
            EXPECT_EQ(a.shown<CloneSelectScreen>()->foot_note()->text().toStdString(),
                      USUAL_FOOT_NOTE);
        }
    }
}

TEST_F(DeviceChange, APluggedDiskIsOfferedAndAnOpenPickerOnTheOldListCloses) {
    start(AppMode::wipe);
    ASSERT_NE(test::open_picker(app, test::on_screen(app).wipe_tile), nullptr);
    machine.sys->plug_disk(usb_disk(4, 16 * unit), "PSSD-1");
    ASSERT_TRUE(test::wait_until([&] { return DrivePicker::open_on(app) == nullptr; }));
    test::settle();
    EXPECT_TRUE(offers(test::on_screen(app).wipe_tile->opts, "Disk 4 — Portable SSD"));
    choose(app, test::on_screen(app).wipe_tile, QStringLiteral("Disk 4 — Portable SSD"));
    ASSERT_TRUE(app.wipe_target);
    EXPECT_EQ(app.wipe_target->identity.serial, "PSSD-1");
    // Its media type was asked with the reload: the SSD warning applies to it.
    EXPECT_TRUE(app.shown<WipeSelectScreen>()->findChild<QWidget*>(QStringLiteral("ssd_warning")));
}

TEST_F(DeviceChange, ADriveGoneDuringConfirmationLeadsBackToItsSelection) {
    // Wipe: the disk to wipe is pulled while its name is being typed.
    start(AppMode::wipe);
    choose(app, test::on_screen(app).wipe_tile, STICK);
    app._to_wipe_confirm();
    ASSERT_EQ(app.screen, Screen::wipe_confirm);
    machine.sys->unplug_disk(2);
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::wipe_select; }));
    test::settle();
    EXPECT_FALSE(app.wipe_target);
    EXPECT_EQ(wipe_notice(), vanished(STICK));
    EXPECT_FALSE(test::on_screen(app).btn_wipe_continue->isEnabled());

    // Clone: the target is pulled; the source stays chosen.
    app._back_to_start();
    start(AppMode::clone);
    choose(app, test::on_screen(app).src_tile, QStringLiteral("Disk 1 — Backup"));
    choose(app, test::on_screen(app).dst_tile, SPARE);
    app._to_confirm();
    ASSERT_EQ(app.screen, Screen::confirm);
    machine.sys->unplug_disk(3);
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::select; }));
    test::settle();
    EXPECT_TRUE(app.src);
    EXPECT_FALSE(app.dst);
    EXPECT_EQ(foot_note(), vanished(SPARE));
}

TEST_F(DeviceChange, AReloadThatFindsNothingKeepsTheChoices) {
    // A failed query is no proof that a drive is gone; the job checks afresh.
    start(AppMode::wipe);
    choose(app, test::on_screen(app).wipe_tile, STICK);
    machine.sys->faults().inject(SimOp::query_disks, SimFault::fail().always());
    ASSERT_TRUE(reload_and_wait());
    EXPECT_TRUE(app.disks.empty());
    EXPECT_TRUE(app.wipe_target);
    EXPECT_EQ(wipe_notice(), "");
}

TEST_F(DeviceChange, UnknownSystemDriveIsExplainedWhereTargetsWouldBe) {
    start(AppMode::clone);
    choose(app, test::on_screen(app).src_tile, STICK);
    choose(app, test::on_screen(app).dst_tile, SPARE);
    machine.sys->set_protection_unknown(true);
    ASSERT_TRUE(reload_and_wait());
    test::settle();
    // The target goes without a "gone" sentence: the reason is already shown.
    EXPECT_TRUE(app.src);
    EXPECT_FALSE(app.dst);
    EXPECT_TRUE(app._dst_map.empty());
    EXPECT_EQ(foot_note(), no_disk_targets_message());

    app._set_mode(CloneMode::partition);
    test::settle();
    EXPECT_TRUE(app._dst_map.empty());
    EXPECT_EQ(foot_note(), no_volume_targets_message());

    app._back_to_start();
    start(AppMode::wipe);
    EXPECT_TRUE(test::on_screen(app).wipe_tile->opts.empty());
    EXPECT_EQ(wipe_notice(), no_disk_targets_message());
    test::save_screenshot(&app, QStringLiteral("wipe_select_system_disk_unknown"));

    // Known again: targets back, the sentence gone.
    machine.sys->set_protection_unknown(false);
    ASSERT_TRUE(reload_and_wait());
    test::settle();
    EXPECT_FALSE(test::on_screen(app).wipe_tile->opts.empty());
    EXPECT_EQ(wipe_notice(), "");
}

TEST_F(DeviceChange, AnOlderReloadEndingLateDoesNotBringBackAGoneDisk) {
    start(AppMode::wipe);
    // The first reload has read the disks (the stick among them) and waits.
    machine.sys->faults().inject(SimOp::query_volumes, SimFault::block());
    app.refresh();
    ASSERT_TRUE(machine.sys->faults().wait_blocked(SimOp::query_volumes, std::chrono::seconds(5)));
    // The stick is pulled; the reload that follows ends first.
    bool applied = false;
    QObject::connect(&app, &App::inventory_applied, [&] { applied = true; });
    machine.sys->unplug_disk(2);
    ASSERT_TRUE(test::wait_until([&] { return applied; }));
    EXPECT_FALSE(offers(test::on_screen(app).wipe_tile->opts, STICK.toStdString()));

    machine.sys->faults().release(SimOp::query_volumes);
    // The late reply must change nothing; give it time to arrive.
    EXPECT_FALSE(test::wait_until(
        [&] { return offers(test::on_screen(app).wipe_tile->opts, STICK.toStdString()); }, 1000));
}

TEST_F(DeviceChange, TheNoticeIsShownAsTheScreensDrawIt) {
    start(AppMode::clone);
    choose(app, test::on_screen(app).src_tile, STICK);
    machine.sys->unplug_disk(2);
    ASSERT_TRUE(test::wait_until([&] { return !app.src; }));
    test::settle();
    auto* screen = app.shown<CloneSelectScreen>();
    ASSERT_TRUE(screen);
    QLabel* note = screen->foot_note();
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->accessibleName().startsWith(QStringLiteral("Hinweis: ")));
    // A long notice wraps beside the button and leaves it whole in the window.
    QPushButton* button = screen->btn_continue();
    const QRect in_window(button->mapTo(&app, QPoint(0, 0)), button->size());
    EXPECT_TRUE(app.rect().contains(in_window));
    EXPECT_GT(note->height(), note->fontMetrics().height());  // more than one line
    test::save_screenshot(&app, QStringLiteral("clone_select_drive_gone"));
}

// A job's own steps raise drive events on Windows; a drive query during the
// job could mount its dismounted target again, so the reload waits.
TEST_F(DeviceChange, NoReloadRunsWhileAJobRuns) {
    start(AppMode::wipe);
    choose(app, test::on_screen(app).wipe_tile, STICK);
    app._to_wipe_confirm();
    test::on_screen(app).wipe_confirm_name_var->setText(
        QString::fromStdString(app._confirm_wipe_name()));
    test::on_screen(app).wipe_confirm_word_var->setText(QStringLiteral("LÖSCHEN"));
    s.dialogs->answers.push_back(true);
    machine.sys->faults().inject(SimOp::disk_offline, SimFault::block());
    app._confirm_and_start_wipe();
    ASSERT_TRUE(machine.sys->faults().wait_blocked(SimOp::disk_offline, std::chrono::seconds(5)));

    const auto disk_queries = [&] {
        int n = 0;
        for (const SimCall& c : machine.sys->faults().calls()) n += c.op == "query_disks";
        return n;
    };
    const int before = disk_queries();
    machine.sys->plug_disk(usb_disk(4, 16 * unit), "PSSD-1");
    EXPECT_FALSE(test::wait_until([&] { return disk_queries() > before; }, 1000));

    machine.sys->faults().release(SimOp::disk_offline);
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::wipe_done; }, 20000));
    EXPECT_TRUE(test::wait_until([&] { return disk_queries() > before; }));
}

}  // namespace
}  // namespace velmora
