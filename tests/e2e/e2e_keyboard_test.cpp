// The whole wizard by keyboard alone: Tab, arrow keys, Space and Enter, and
// typing into the focused entry; no mouse event is sent. Each screen's first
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
    EXPECT_EQ(focused_name(), "← Zurück");
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_name(), "Jetzt klonen starten");
    s.dialogs->answers.push_back(true);
    press(Qt::Key_Space);
    ASSERT_TRUE(wait_until([&] { return app.screen == Screen::done; }, 20000));
    settle();
    EXPECT_FALSE(app.clone_verify);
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

}  // namespace
}  // namespace velmora::test
