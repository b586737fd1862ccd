// The App's job wiring on a demo machine: a confirmed clone or wipe runs on
// its worker, its reports reach the progress screen's log, and success leads
// to the result screen; closing the window mid-job is safe.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>

#include "e2e/harness.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::Session;

// Reads the backing file of one simulated disk straight from the machine's folder, so the check
// does not go through the App. A file that won't open fails the test but does not stop it, and the
// result is then empty.
QByteArray image(const DemoMachine& m, int disk) {
    QFile f(m.dir.path() + QString("/disk%1.img").arg(disk));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Looks the disk up by number, since its place in the list is not fixed here. A missing disk is
// recorded as a failure and an empty DiskSource returned, because ASSERT macros cannot be used in
// a function that returns a value.
DiskSource listed(const std::vector<DiskSource>& list, std::int64_t number) {
    for (const DiskSource& d : list)
        if (d.number() == number) return d;
    ADD_FAILURE() << "disk " << number << " not listed";
    return {};
}

TEST(JobWiring, ConfirmedCloneCopiesTheDiskAndShowsTheResult) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    app._choose_app_mode(AppMode::clone);
    app.src = listed(app.sources(false), 1);
    app.dst = listed(app.sources(true), 3);
    app._to_confirm();
    ASSERT_EQ(app.screen, Screen::confirm);
    test::type_text(velmora::test::on_screen(app).confirm_var, "Kestrel SA2 SATA SSD");
    // The answer has to be queued before the start is confirmed: an empty queue answers "Nein".
    s.dialogs->answers = {true};
    app._confirm_and_start();
    EXPECT_EQ(app.screen, Screen::running);
    ASSERT_TRUE(app._run_t0);
    // Held as a QPointer because the result screen replaces the log box; the message below can
    // then test for null instead of reading a deleted widget.
    QPointer<QPlainTextEdit> log = velmora::test::on_screen(app).log;
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::done; }, 15000))
        << (log ? log->toPlainText().toStdString() : "");
    EXPECT_EQ(image(machine, 3), image(machine, 1));
    EXPECT_EQ(app._done_total->load(), app.src->size);
    ASSERT_NE(app.active_job->get(), nullptr);
}

TEST(JobWiring, ReportsReachTheLogWithTimestamps) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    app._choose_app_mode(AppMode::wipe);
    app._pick_wipe_target(listed(app.disk_sources(true), 3));
    app._pick_wipe_method("fast");
    app._to_wipe_confirm();
    test::type_text(velmora::test::on_screen(app).wipe_confirm_name_var, "Kestrel SA2 SATA SSD");
    test::type_text(velmora::test::on_screen(app).wipe_confirm_word_var, "LÖSCHEN");
    s.dialogs->answers = {true};
    app._confirm_and_start_wipe();
    ASSERT_EQ(app.screen, Screen::wipe_running);
    ASSERT_TRUE(velmora::test::on_screen(app).wipe_log);
    QString text;  // the log box goes with its screen; keep what it showed
    // Each change overwrites the copy with the full text, so the last change before the screen
    // goes leaves the whole log in it.
    QObject::connect(
        velmora::test::on_screen(app).wipe_log.data(), &QPlainTextEdit::textChanged,
        [&, log = velmora::test::on_screen(app).wipe_log] { text = log->toPlainText(); });
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::wipe_done; }, 15000));
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    // Three lines are the offline line, the online line and at least one report between them; the
    // assertion also makes front() and back() valid.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.front().contains("] Nehme Platte (Disk 3) offline …"))
        << lines.front().toStdString();
    EXPECT_TRUE(lines.back().contains("] Nehme Platte (Disk 3) wieder online …"));
    for (const QString& line : lines) {
        EXPECT_TRUE(QRegularExpression(R"(^\[\d\d:\d\d:\d\d\] )").match(line).hasMatch())
            << line.toStdString();
    }
    EXPECT_EQ(image(machine, 3), QByteArray(image(machine, 3).size(), '\0'));
}

TEST(JobWiring, ClosingTheWindowWhileAJobRunsIsSafe) {
    // The unit is 16 times the default of 64 KiB.
    DemoMachine machine(1 << 20);  // 72 MiB disks: the wipe is still running
    // Held by pointer so that the window can be destroyed mid-job while the machine lives on.
    auto s = std::make_unique<Session>(machine.sys);
    App& app = s->app();
    app._choose_app_mode(AppMode::wipe);
    app._pick_wipe_target(listed(app.disk_sources(true), 1));
    app._pick_wipe_method("paranoid");
    app._to_wipe_confirm();
    test::type_text(velmora::test::on_screen(app).wipe_confirm_name_var, "Backup");
    test::type_text(velmora::test::on_screen(app).wipe_confirm_word_var, "LÖSCHEN");
    s->dialogs->answers = {true};
    app._confirm_and_start_wipe();
    // Copied out of the App now, since `app` refers to a destroyed object once the session is
    // reset.
    auto slot = app.wipe_active_job;
    ASSERT_TRUE(test::wait_until([&] { return slot->get() != nullptr; }, 10000));
    s.reset();       // the window goes while the worker reports
    slot->cancel();  // let the worker end before the machine folder goes
    test::wait_until([&] { return !machine.sys->is_offline(1); }, 10000);
    // Delivers what the worker posted after the window had gone, so that a late report still runs
    // within this test.
    test::settle();
    EXPECT_FALSE(machine.sys->is_offline(1));
}

}  // namespace
}  // namespace velmora
