// The real message boxes: German buttons whatever the system language,
// "Nein" as the safe default of the last question, and Qt's own German texts
// loaded at start.
#include "app/dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/startup.h"
#include "e2e/harness.h"

namespace velmora {
namespace {

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString default_button;
    Qt::TextFormat format = Qt::AutoText;
};

// Once the box is up: records it, then lets `act` close it.
void when_box_shows(SeenBox& seen, std::function<void(QMessageBox*)> act) {
    QTimer::singleShot(0, [&seen, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.format = box->textFormat();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        if (box->defaultButton()) seen.default_button = box->defaultButton()->text();
        act(box);
    });
}

void click_text(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

TEST(QtDialogs, ErrorAndWarningHaveOneOkButton) {
    QtDialogs dialogs;
    for (const bool error : {true, false}) {
        SeenBox seen;
        when_box_shows(seen, [](QMessageBox* box) { click_text(box, "OK"); });
        if (error) {
            dialogs.error(nullptr, "Velmora", "Quelle und Ziel dürfen nicht gleich sein.");
        } else {
            dialogs.warning(nullptr, "Velmora", "Bitte den Namen der Platte exakt eintippen.");
        }
        EXPECT_EQ(seen.title, "Velmora");
        EXPECT_EQ(seen.buttons, QStringList{"OK"});
        EXPECT_EQ(seen.icon, error ? QMessageBox::Critical : QMessageBox::Warning);
        EXPECT_EQ(seen.text, error ? "Quelle und Ziel dürfen nicht gleich sein."
                                   : "Bitte den Namen der Platte exakt eintippen.");
    }
}

TEST(QtDialogs, OnlyJaAnswersYes) {
    QtDialogs dialogs;
    struct Case {
        std::function<void(QMessageBox*)> act;
        bool yes;
    };
    const Case cases[] = {
        {[](QMessageBox* b) { click_text(b, "Ja"); }, true},
        {[](QMessageBox* b) { click_text(b, "Nein"); }, false},
        {[](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
        {[](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, false},  // the default
    };
    for (const Case& c : cases) {
        SeenBox seen;
        when_box_shows(seen, c.act);
        EXPECT_EQ(dialogs.ask_yes_no(nullptr, "Velmora — LETZTE BESTÄTIGUNG", "Fortfahren?"),
                  c.yes);
        EXPECT_EQ(seen.title, "Velmora — LETZTE BESTÄTIGUNG");
        QStringList sorted = seen.buttons;
        sorted.sort();
        EXPECT_EQ(sorted, (QStringList{"Ja", "Nein"}));
        EXPECT_EQ(seen.default_button, "Nein");
    }
}

// The question names drives by the system's own texts; one that looks like
// markup must be shown as it is, not rendered.
TEST(QtDialogs, TextsAreNeverTakenAsMarkup) {
    QtDialogs dialogs;
    const std::string text = "'<b>Disk 2</b> (1 GB)' wird JETZT unwiderruflich überschrieben.";
    SeenBox seen;
    when_box_shows(seen, [](QMessageBox* b) { click_text(b, "Nein"); });
    dialogs.ask_yes_no(nullptr, "Velmora — LETZTE BESTÄTIGUNG", text);
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text.toStdString(), text);
    for (const bool error : {true, false}) {
        SeenBox box;
        when_box_shows(box, [](QMessageBox* b) { click_text(b, "OK"); });
        error ? dialogs.error(nullptr, "Velmora", "<i>x</i>")
              : dialogs.warning(nullptr, "Velmora", "<i>x</i>");
        EXPECT_EQ(box.format, Qt::PlainText);
    }
}

TEST(StartUpTexts, QtsOwnTextsAreGerman) {
    prepare_application(*qApp, test::source_branding_dir());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Ja");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
}

}  // namespace
}  // namespace velmora
