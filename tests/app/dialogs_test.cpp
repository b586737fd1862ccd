// The real message boxes, the window's card dialogs: German buttons whatever
// the system language, "Nein" as the safe default and first focus of a
// question, Escape and Return as a keyboard user expects, the disk's name in
// bold but never any markup from outside, modal over the dimmed window, and
// announced as a dialog. Also Qt's own German texts loaded at start.
#include "app/dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "app/startup.h"
#include "e2e/harness.h"
#include "ui/screens/card_dialog.h"

namespace velmora {
namespace {

struct SeenBox {
    QString title, text, description;
    QStringList buttons;  // left to right
    QString default_button, focused;
    Qt::TextFormat format = Qt::AutoText;
    QAccessible::Role role = QAccessible::NoRole;
    bool modal = false;
    QRect geometry;
};

// Once the box is up: records it, then lets `act` answer it.
void when_box_shows(SeenBox& seen, std::function<void(CardDialog*)> act) {
    QTimer::singleShot(0, [&seen, act] {
        auto* box = qobject_cast<CardDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        test::settle();
        seen.title = box->windowTitle();
        seen.text = box->text_label()->text();
        seen.format = box->text_label()->textFormat();
        seen.modal = box->isModal();
        seen.geometry = box->geometry();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        seen.role = iface->role();
        seen.description = iface->text(QAccessible::Description);
        QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
        std::sort(buttons.begin(), buttons.end(),
                  [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        for (QPushButton* b : buttons) {
            seen.buttons << b->text();
            if (b->isDefault()) seen.default_button = b->text();
        }
        if (auto* f = qobject_cast<QPushButton*>(QApplication::focusWidget()))
            seen.focused = f->text();
        act(box);
    });
}

void click_text(CardDialog* box, const QString& text) {
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->text() == text) return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

void key(int k) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k));
}

TEST(QtDialogs, ErrorAndWarningHaveOneOkButton) {
    test::use_branding_fonts();
    QtDialogs dialogs;
    for (const bool error : {true, false}) {
        SeenBox seen;
        when_box_shows(seen, [](CardDialog* box) { click_text(box, "OK"); });
        const std::string text = error ? "Quelle und Ziel dürfen nicht gleich sein."
                                       : "Bitte den Namen der Platte exakt eintippen.";
        error ? dialogs.error(nullptr, "Velmora", text) : dialogs.warning(nullptr, "Velmora", text);
        EXPECT_EQ(seen.title, "Velmora");
        EXPECT_EQ(seen.buttons, QStringList{"OK"});
        EXPECT_EQ(seen.focused, "OK");
        EXPECT_EQ(seen.text.toStdString(), text);
        EXPECT_EQ(seen.format, Qt::PlainText);
    }
}

TEST(QtDialogs, OnlyJaAnswersYesAndTheKeyboardRefusesByDefault) {
    test::use_branding_fonts();
    QtDialogs dialogs;
    struct Case {
        const char* what;
        std::function<void(CardDialog*)> act;
        bool yes;
    };
    const Case cases[] = {
        {"click Ja", [](CardDialog* b) { click_text(b, "Ja"); }, true},
        {"click Nein", [](CardDialog* b) { click_text(b, "Nein"); }, false},
        {"Escape", [](CardDialog*) { key(Qt::Key_Escape); }, false},
        {"Return on the first focus", [](CardDialog*) { key(Qt::Key_Return); }, false},
        {"Enter on the first focus", [](CardDialog*) { key(Qt::Key_Enter); }, false},
        // Return presses the focused button, which Tab moved to "Ja".
        {"Tab, Return",
         [](CardDialog*) {
             key(Qt::Key_Tab);
             key(Qt::Key_Return);
         },
         true},
        {"Tab, Tab, Space",
         [](CardDialog*) {
             key(Qt::Key_Tab);
             key(Qt::Key_Tab);
             key(Qt::Key_Space);
         },
         false},
    };
    for (const Case& c : cases) {
        SeenBox seen;
        when_box_shows(seen, c.act);
        EXPECT_EQ(dialogs.ask_yes_no(nullptr, "Velmora — LETZTE BESTÄTIGUNG", "Fortfahren?"), c.yes)
            << c.what;
        EXPECT_EQ(seen.title, "Velmora — LETZTE BESTÄTIGUNG");
        EXPECT_EQ(seen.buttons, (QStringList{"Ja", "Nein"}));
        EXPECT_EQ(seen.default_button, "Nein");
        EXPECT_EQ(seen.focused, "Nein");
        EXPECT_TRUE(seen.modal);
    }
}

// The question names drives by the system's own texts: one that looks like
// markup is shown as it is, also as the bold part.
TEST(QtDialogs, TheDiskNameIsBoldAndNothingIsTakenAsMarkup) {
    test::use_branding_fonts();
    QtDialogs dialogs;
    const std::string name = "<i>Disk 2</i> & <b>Co</b> (1 GB)";
    const std::string text = "Alle Daten auf " + name + " werden JETZT gelöscht.\nFortfahren?";
    SeenBox seen;
    when_box_shows(seen, [](CardDialog* b) { click_text(b, "Nein"); });
    dialogs.ask_yes_no(nullptr, "Velmora — LETZTE BESTÄTIGUNG", text, name);
    EXPECT_EQ(seen.format, Qt::RichText);
    const QString bold = "<b>" + QString::fromStdString(name).toHtmlEscaped() + "</b>";
    EXPECT_TRUE(seen.text.contains(bold)) << seen.text.toStdString();
    QTextDocument doc;
    doc.setHtml(seen.text);
    EXPECT_EQ(doc.toPlainText().replace(QChar(0x2029), '\n').toStdString(), text);
    // The description screen readers get is the whole plain text.
    EXPECT_EQ(seen.description.toStdString(), text);
    // Without a bold part (or one the text lacks) the text stays plain.
    for (const std::string& b : {std::string(), std::string("Disk 9")}) {
        SeenBox plain;
        when_box_shows(plain, [](CardDialog* box) { click_text(box, "Nein"); });
        dialogs.ask_yes_no(nullptr, "Velmora", "<i>x</i>", b);
        EXPECT_EQ(plain.format, Qt::PlainText);
        EXPECT_EQ(plain.text, "<i>x</i>");
    }
}

// Over a window, the box covers it whole (the dim layer) with its card in
// the middle, and screen readers meet a dialog.
TEST(QtDialogs, CoversTheWindowModallyAndIsADialog) {
    test::DemoMachine machine;
    test::Session s{machine.sys};
    QtDialogs dialogs;
    SeenBox seen;
    QRect card;
    when_box_shows(seen, [&card](CardDialog* box) {
        card = QRect(box->card()->mapTo(box, QPoint(0, 0)), box->card()->size());
        key(Qt::Key_Escape);
    });
    EXPECT_FALSE(dialogs.ask_yes_no(&s.app(), "Velmora", "Der Klon läuft noch. Beenden?"));
    EXPECT_EQ(seen.geometry, s.app().geometry());
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.role, QAccessible::Dialog);
    EXPECT_EQ(seen.description, "Der Klon läuft noch. Beenden?");
    EXPECT_NEAR(card.center().x(), seen.geometry.width() / 2, 1);
    EXPECT_NEAR(card.center().y(), seen.geometry.height() / 2, 1);
}

TEST(StartUpTexts, QtsOwnTextsAreGerman) {
    prepare_application(*qApp, test::source_branding_dir());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Ja");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
}

}  // namespace
}  // namespace velmora
