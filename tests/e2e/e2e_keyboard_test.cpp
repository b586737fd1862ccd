// The whole wizard by keyboard alone: Tab, arrow keys, Space and Enter, and
// typing into the focused entry; no mouse event is sent. Besides the two
// jobs that succeed, a clone that fails its check and a cancelled wipe end
// on their result screens, from which the keyboard leads back. Each screen's first
// focus is its main control, so the runs below start typing or pressing
// right away.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "e2e/harness.h"
#include "platform/sim/sim_machine.h"
#include "ui/screens/drive_picker.h"

namespace velmora::test {
namespace {

// Sends one key to whatever has the keyboard focus now.
void press(int key) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the focus";
    QTest::keyClick(focus, static_cast<Qt::Key>(key));
    settle();
}

// Types `text` into the focused widget, a key event per character.
void type(const QString& text) {
    for (const QChar ch : text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        const int key = ch.isLetter() ? ch.toUpper().unicode() : ch.unicode();
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(focus, &down);
        QCoreApplication::sendEvent(focus, &up);
    }
    settle();
}

QString focused_name() {
    QWidget* f = QApplication::focusWidget();
    if (f == nullptr) return {};
    if (auto* b = qobject_cast<QAbstractButton*>(f)) return b->text();
    return f->accessibleName().isEmpty() ? f->objectName() : f->accessibleName();
}

// Whether a label on the window shows `text` in its text.
bool shows_text(QWidget& window, const QString& text) {
    for (QLabel* l : window.findChildren<QLabel*>())
        if (l->isVisibleTo(&window) && l->text().contains(text)) return true;
    return false;
}

// In the open picker, moves down `steps` rows from the first focus and picks.
void pick_row(App& app, int steps) {
    ASSERT_NE(DrivePicker::open_on(app), nullptr);
    for (int i = 0; i < steps; ++i) press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(DrivePicker::open_on(app), nullptr);
}

TEST(Keyboard, ClonesAWholeDiskWithoutTheMouse) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    app.activateWindow();
    settle();
    EXPECT_EQ(focused_name(), "Klonen");  // not the donate button
    press(Qt::Key_Space);
    ASSERT_EQ(app.screen, Screen::select);
    EXPECT_TRUE(focused_name().startsWith("QUELLE")) << focused_name().toStdString();
    press(Qt::Key_Space);
    pick_row(app, 2);  // the third disk: the stick
    ASSERT_TRUE(app.src);
    EXPECT_NE(app.src->display.find("Stickwerk"), std::string::npos);
    press(Qt::Key_Tab);
    EXPECT_TRUE(focused_name().startsWith("ZIEL")) << focused_name().toStdString();
    press(Qt::Key_Enter);
    pick_row(app, 0);  // Backup, the first target (the system disk is not offered)
    ASSERT_TRUE(app.dst);
    EXPECT_NE(app.dst->display.find("Backup"), std::string::npos);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Weiter →");
    press(Qt::Key_Space);
    ASSERT_EQ(app.screen, Screen::confirm);
    type(QString::fromStdString(app._confirm_name()));
    press(Qt::Key_Tab);
    // The check after writing, on by default: switched off here, so the
    // result screen says the copy was not checked.
    EXPECT_EQ(focused_name(), "Nach dem Schreiben prüfen (empfohlen)");
    press(Qt::Key_Space);
    press(Qt::Key_Tab);
    // Copying only the used areas is off by default and stays off.
    EXPECT_EQ(focused_name(), "Nur belegte Bereiche kopieren (schneller)");
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "← Zurück");
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Jetzt klonen starten");
    s.dialogs->answers.push_back(true);
    press(Qt::Key_Space);
    ASSERT_TRUE(wait_until([&] { return app.screen == Screen::done; }, 20000));
    settle();
    EXPECT_FALSE(app.clone_verify);
    EXPECT_FALSE(app.clone_used_only);
    EXPECT_TRUE(shows_text(app, "nicht geprüft"));
    EXPECT_FALSE(shows_text(app, "Überprüft ✓"));
    EXPECT_EQ(focused_name(), "Fertig");
    press(Qt::Key_Space);
    EXPECT_EQ(app.screen, Screen::select);
}

TEST(Keyboard, WipesADiskWithoutTheMouse) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    app.activateWindow();
    settle();
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Sicher löschen");
    press(Qt::Key_Return);
    ASSERT_EQ(app.screen, Screen::wipe_select);
    EXPECT_TRUE(focused_name().startsWith("ZIEL")) << focused_name().toStdString();
    press(Qt::Key_Space);
    pick_row(app, 1);  // the stick
    ASSERT_TRUE(app.wipe_target);
    EXPECT_NE(app.wipe_target->display.find("Stickwerk"), std::string::npos);
    press(Qt::Key_Tab);  // the first method card
    press(Qt::Key_Space);
    EXPECT_EQ(app.wipe_method, "fast");
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Weiter →");
    press(Qt::Key_Space);
    ASSERT_EQ(app.screen, Screen::wipe_confirm);
    type(QString::fromStdString(app._confirm_wipe_name()));
    press(Qt::Key_Tab);
    type(QStringLiteral("LÖSCHEN"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Nach dem Schreiben prüfen (empfohlen)");  // left on
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Unwiderruflich löschen");
    s.dialogs->answers.push_back(true);
    press(Qt::Key_Space);
    ASSERT_TRUE(wait_until([&] { return app.screen == Screen::wipe_done; }, 20000));
    settle();
    EXPECT_TRUE(shows_text(app, "Überprüft ✓"));
    EXPECT_EQ(focused_name(), "Fertig");
    press(Qt::Key_Space);
    EXPECT_FALSE(app.app_mode);
}

// A target disk that writes some bytes wrongly: the check after writing
// finds it, the window ends on the failed clone, and Space on its first
// focus goes back to the selection.
TEST(Keyboard, AFailedCloneEndsOnItsResultAndGoesBackToTheSelection) {
    DemoMachine machine;
    const std::string folder = machine.sys->folder();
    SimMachine m = load_machine(folder);
    m.disks.at(1).corrupt_writes = {{1048576, 4}};  // Backup, the target below
    save_machine(folder, m);
    Session s{std::make_shared<SimulatedSystem>(folder)};
    App& app = s.app();
    app.activateWindow();
    settle();
    press(Qt::Key_Space);  // "Klonen"
    ASSERT_EQ(app.screen, Screen::select);
    press(Qt::Key_Space);
    pick_row(app, 2);  // the stick
    press(Qt::Key_Tab);
    press(Qt::Key_Enter);
    pick_row(app, 0);  // Backup
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Weiter →");
    press(Qt::Key_Space);
    ASSERT_EQ(app.screen, Screen::confirm);
    type(QString::fromStdString(app._confirm_name()));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Nach dem Schreiben prüfen (empfohlen)");  // left on
    press(Qt::Key_Tab);  // the used-only option, left off
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Jetzt klonen starten");
    s.dialogs->answers.push_back(true);
    press(Qt::Key_Space);
    ASSERT_TRUE(wait_until([&] { return app.screen == Screen::done; }, 20000));
    settle();
    EXPECT_TRUE(shows_text(app, "Klon fehlgeschlagen"));
    EXPECT_TRUE(shows_text(app, "Überprüfung fehlgeschlagen"));
    EXPECT_TRUE(shows_text(app, "liest sich aber nicht so zurück"));
    EXPECT_FALSE(shows_text(app, "nutzbar"));  // left offline, but never called usable
    EXPECT_EQ(app.findChild<QWidget*>("check_circle"), nullptr);
    save_screenshot(&app, "keyboard_clone_failed");
    EXPECT_EQ(focused_name(), "Zurück zur Auswahl");
    press(Qt::Key_Space);
    EXPECT_EQ(app.screen, Screen::select);
    EXPECT_EQ(app.app_mode, AppMode::clone);
    EXPECT_FALSE(app.src || app.dst);
}

// A wipe confirmed with "LOESCHEN" from a keyboard without umlauts,
// cancelled with Space on "Abbrechen": the window ends on the cancelled
// wipe, and Space goes back to the wipe selection.
TEST(Keyboard, ACancelledWipeEndsOnItsResultAndGoesBackToTheSelection) {
    DemoMachine machine;
    // Far more bytes than the test could write: the wipe still runs at the cancel.
    machine.sys->faults().inject(SimOp::get_size, SimFault::returns(std::int64_t(1) << 40));
    Session s{machine.sys};
    App& app = s.app();
    app.activateWindow();
    settle();
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Sicher löschen");
    press(Qt::Key_Return);
    ASSERT_EQ(app.screen, Screen::wipe_select);
    press(Qt::Key_Space);
    pick_row(app, 0);  // Backup
    for (int i = 0; i < 4; ++i) press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Weiter →");
    press(Qt::Key_Space);
    ASSERT_EQ(app.screen, Screen::wipe_confirm);
    type(QString::fromStdString(app._confirm_wipe_name()));
    press(Qt::Key_Tab);
    type(QStringLiteral("LOESCHEN"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Unwiderruflich löschen");
    s.dialogs->answers.push_back(true);
    press(Qt::Key_Space);
    ASSERT_EQ(app.screen, Screen::wipe_running);
    ASSERT_TRUE(wait_until([&] { return app.wipe_active_job->get() != nullptr; }));
    ASSERT_TRUE(wait_until([&] { return shows_text(app, "1 / 3"); }));  // the first pass runs
    EXPECT_EQ(focused_name(), "Abbrechen");
    press(Qt::Key_Space);
    ASSERT_TRUE(wait_until([&] { return app.screen == Screen::wipe_done; }, 20000));
    settle();
    EXPECT_TRUE(shows_text(app, "Löschen abgebrochen"));
    EXPECT_TRUE(shows_text(app, "Die Platte ist nur teilweise überschrieben."));
    EXPECT_FALSE(machine.sys->is_offline(1));
    save_screenshot(&app, "keyboard_wipe_cancelled");
    EXPECT_EQ(focused_name(), "Zurück zur Auswahl");
    press(Qt::Key_Space);
    EXPECT_EQ(app.screen, Screen::wipe_select);
    EXPECT_EQ(app.wipe_method, "dod");
    EXPECT_FALSE(app.wipe_target);
}

}  // namespace
}  // namespace velmora::test
