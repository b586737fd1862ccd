// The wipe confirmation screen: the target card and warning with the short
// name and the method label, the two entries (empty on every visit, no
// focus of their own, Enter does nothing), the checks run by the delete
// button in their order, accessibility, and screenshots in both modes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "inventory/fmt_size.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/wipe_test_util.h"

namespace velmora {
namespace {

using test::BACKUP;
using test::DemoMachine;
using test::Session;

const QString DELETE = QStringLiteral("Unwiderruflich löschen");
const std::string NAME_WARNING = "Bitte den Namen der Platte exakt eintippen.";
const std::string WORD_WARNING = "Bitte zusätzlich das Wort \"LÖSCHEN\" eintippen.";

class WipeConfirm : public ::testing::Test {
  protected:
    // Every test starts on the confirmation screen with the "dod" method. If an ASSERT in enter()
    // fails here, GoogleTest does not run the test body.
    void SetUp() override { enter("dod"); }

    // From the start screen through the selection, by clicks.
    void enter(const std::string& method) {
        // Going back first lets a test call enter() again from the confirmation screen, as the
        // "paranoid" visit below does.
        app._back_to_start();
        test::click(test::find_named(&app, QStringLiteral("Sicher löschen")));
        ASSERT_TRUE(velmora::test::on_screen(app).wipe_tile);
        wipe_test::pick_on_tile(velmora::test::on_screen(app).wipe_tile, BACKUP);
        test::click(wipe_test::method_card_of(app, method)->card);
        test::click(velmora::test::on_screen(app).btn_wipe_continue);
        ASSERT_EQ(app.screen, Screen::wipe_confirm);
        ASSERT_TRUE(velmora::test::on_screen(app).wipe_confirm_name_var &&
                    velmora::test::on_screen(app).wipe_confirm_word_var);
    }

    // Clears the entry first because the screen keeps typed texts after a refused attempt; the new
    // text would otherwise be added to the old one.
    void type(QLineEdit* entry, const QString& text) {
        entry->clear();
        wipe_test::type_keys(entry, text);
    }

    // Returns a reference, so clear() on it empties the record of the fake dialogs itself and not
    // a copy.
    std::vector<test::FakeDialogs::Shown>& boxes() { return s.dialogs->shown; }

    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
};

TEST_F(WipeConfirm, NamesTheDiskByItsShortNameAndTheMethodWithoutRecommendation) {
    EXPECT_NE(test::find_named(&app, "Letzte Bestätigung"), nullptr);
    auto* card = app.findChild<QWidget*>("target_card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel*>("name")->text(), BACKUP);
    // The size is formatted from the target itself, so the expected line follows the demo disk and
    // needs no fixed number here.
    const QString size = QString::fromStdString(fmt_size(app.wipe_target->size));
    EXPECT_EQ(card->findChild<QLabel*>("size_line")->text(),
              size + " · wird überschrieben (DoD 5220.22-M (3 Durchgänge))");
    EXPECT_EQ(dynamic_cast<RoundedFrame*>(card)->color(), CORAL_DANGER_BG);  // the danger look
    EXPECT_EQ(dynamic_cast<RoundedFrame*>(card)->radius(), 22);

    QLabel* warning = warning_text_of(app.findChild<QWidget*>("warning_box"));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(),
              "ALLE Daten auf Disk 1 — Backup werden jetzt mit DoD 5220.22-M (3 Durchgänge) "
              "überschrieben und sind danach unwiederbringlich verloren. Das lässt sich NICHT "
              "rückgängig machen — auch nicht durch Abbrechen mitten im Vorgang, bereits "
              "überschriebene Bereiche bleiben gelöscht.");
    EXPECT_TRUE(warning->styleSheet().contains("#7a3428"));
    EXPECT_NE(test::find_named(&app, "Tippe zur Bestätigung den Namen der Platte ein"), nullptr);
    EXPECT_NE(test::find_named(&app, "Tippe zusätzlich das Wort \"LÖSCHEN\" ein"), nullptr);
    // What has to be typed is shorter than the name on the card: "Backup", not "Disk 1 — Backup".
    EXPECT_EQ(velmora::test::on_screen(app).wipe_confirm_name_var->placeholderText(),
              "Backup");  // the disk's name
    EXPECT_EQ(velmora::test::on_screen(app).wipe_confirm_word_var->placeholderText(), "LÖSCHEN");
    EXPECT_EQ(velmora::test::on_screen(app).wipe_confirm_name_var->font().family(), "Nunito");
    EXPECT_EQ(velmora::test::on_screen(app).wipe_confirm_name_var->font().pixelSize(), 14);
    EXPECT_EQ(velmora::test::on_screen(app).wipe_confirm_name_var->height(), 48);

    enter("paranoid");
    // The second visit has built the screen anew, so the card is looked up again instead of using
    // the pointer from the first visit.
    card = app.findChild<QWidget*>("target_card");
    EXPECT_TRUE(
        card->findChild<QLabel*>("size_line")->text().endsWith("(Paranoid (7 Durchgänge))"));
}

TEST_F(WipeConfirm, EntriesAreEmptyOnEveryVisitAndTheNameEntryTakesTheFocus) {
    type(velmora::test::on_screen(app).wipe_confirm_name_var, "Backup");
    type(velmora::test::on_screen(app).wipe_confirm_word_var, "LÖSCHEN");
    // Going back keeps the disk and the method but not the typed texts. That is why the continue
    // button works again below without a new selection, while the confirmation itself has to be
    // repeated.
    test::click_named(&app, "← Zurück");
    EXPECT_EQ(app.screen, Screen::wipe_select);
    EXPECT_TRUE(app.wipe_target);
    EXPECT_EQ(app.wipe_method, "dod");
    test::click(velmora::test::on_screen(app).btn_wipe_continue);
    ASSERT_EQ(app.screen, Screen::wipe_confirm);
    // The entries are fetched anew after the second visit. The focus is compared in both
    // directions: the name entry must have it and the word entry must not.
    for (QLineEdit* entry : {velmora::test::on_screen(app).wipe_confirm_name_var.data(),
                             velmora::test::on_screen(app).wipe_confirm_word_var.data()}) {
        EXPECT_TRUE(entry->text().isEmpty());
        // The first thing to do here is typing the name.
        EXPECT_EQ(entry->hasFocus(), entry->objectName() == "name_entry");
    }
}

TEST_F(WipeConfirm, EnterInEitherFieldDoesNothing) {
    type(velmora::test::on_screen(app).wipe_confirm_name_var, "Backup");
    type(velmora::test::on_screen(app).wipe_confirm_word_var, "LÖSCHEN");
    // Both texts are correct at this point, so an Enter that reached the delete button would open
    // the last question and be recorded in boxes(). Key_Return is the main key and Key_Enter the
    // one on the number pad; they are separate key codes.
    for (QLineEdit* entry : {velmora::test::on_screen(app).wipe_confirm_name_var.data(),
                             velmora::test::on_screen(app).wipe_confirm_word_var.data()}) {
        QTest::keyClick(entry, Qt::Key_Return);
        QTest::keyClick(entry, Qt::Key_Enter);
        test::settle();
    }
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(app.screen, Screen::wipe_confirm);
}

TEST_F(WipeConfirm, TheDeleteButtonChecksTheNameThenTheWordThenAsks) {
    struct Case {
        QString name, word;
        std::string box;  // the one box shown: a warning text, or "yes_no"
    };
    // The name is checked before the word, and one click shows one box. With "backup" and
    // "loeschen" both are wrong and the name warning wins; "Backup" with "LOSCHEN" passes the name
    // and stops at the word, so neither case nor umlaut is forgiven. The last two rows pass both
    // checks and reach the question.
    const Case cases[] = {
        {"", "", NAME_WARNING},
        {"Backup", "löschen", WORD_WARNING},   // the word in small letters
        {"backup", "loeschen", NAME_WARNING},  // both wrong: only the name warning
        {"Backup", "", WORD_WARNING},
        {"Backup", "LOSCHEN", WORD_WARNING},
        {"  Backup ", "  LÖSCHEN  ", "yes_no"},  // blanks around both are ignored
        {"Backup", "LÖSCHEN", "yes_no"},
    };
    for (const Case& c : cases) {
        // Drops the box of the previous case, so that the size of 1 below counts this click alone.
        boxes().clear();
        type(velmora::test::on_screen(app).wipe_confirm_name_var, c.name);
        type(velmora::test::on_screen(app).wipe_confirm_word_var, c.word);
        test::click(test::find_button(&app, DELETE));  // the last question answers "Nein"
        ASSERT_EQ(boxes().size(), 1u) << c.name.toStdString() << "/" << c.word.toStdString();
        const auto& box = boxes().front();
        if (c.box == "yes_no") {
            EXPECT_EQ(box.kind, "yes_no");
            EXPECT_EQ(box.title, "Velmora — LETZTE BESTÄTIGUNG");
            // The question names the disk by its full display text, while the card and the warning
            // on the screen use the short name.
            EXPECT_EQ(box.text, "Alle Daten auf " + app.wipe_target->display +
                                    " werden JETZT mit DoD 5220.22-M (3 "
                                    "Durchgänge) überschrieben und sind danach nicht mehr "
                                    "wiederherstellbar. Fortfahren?");
        } else {
            EXPECT_EQ(box.kind, "warning");
            EXPECT_EQ(box.title, "Velmora");
            EXPECT_EQ(box.text, c.box) << c.name.toStdString() << "/" << c.word.toStdString();
        }
        // Nothing changes: same screen, the typed texts kept.
        EXPECT_EQ(app.screen, Screen::wipe_confirm);
        // The typed text is compared with its blanks: "  Backup " is accepted by the check, but
        // the trimmed form is not written back into the entry.
        EXPECT_EQ(velmora::test::on_screen(app).wipe_confirm_name_var->text(), c.name);
        EXPECT_EQ(velmora::test::on_screen(app).wipe_confirm_word_var->text(), c.word);
    }
    // This covers the two cases that reached the question as well: a "Nein" there must leave no
    // job behind.
    EXPECT_EQ(app.wipe_active_job->get(), nullptr);  // nothing started
}

TEST_F(WipeConfirm, EntriesAreNamedForScreenReaders) {
    struct Case {
        QLineEdit* entry;
        QString name, description;
    };
    // The description is what to type, as on the clone confirmation.
    for (const Case& c : {Case{velmora::test::on_screen(app).wipe_confirm_name_var,
                               "Name der Platte", QString::fromStdString(app._confirm_wipe_name())},
                          Case{velmora::test::on_screen(app).wipe_confirm_word_var,
                               "Bestätigungswort", "LÖSCHEN"}}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.entry);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::EditableText);
        EXPECT_EQ(iface->text(QAccessible::Name), c.name);
        // For the name entry the expected text comes from _confirm_wipe_name(), so the description
        // follows the chosen disk.
        EXPECT_EQ(iface->text(QAccessible::Description), c.description);
    }
}

TEST(WipeConfirmLook, ScreenshotsInLightAndDark) {
    DemoMachine machine;
    for (const bool dark : {false, true}) {
        // Declared before the session, so the app is built while this appearance is in force and
        // is destroyed before the scope ends.
        wipe_test::AppearanceScope scope(dark);
        Session s{machine.sys};
        App& app = s.app();
        // The screen is reached by direct calls here, as the path by clicks is already taken by
        // enter() in the fixture.
        app._choose_app_mode(AppMode::wipe);
        wipe_test::pick_on_tile(velmora::test::on_screen(app).wipe_tile, BACKUP);
        app._to_wipe_confirm();
        test::settle();
        const QString mode = dark ? "dark" : "light";
        for (const QSize size : {QSize(1080, 760), QSize(980, 700)}) {
            app.resize(size);
            test::settle();
            test::save_screenshot(&app, QString("wipe_confirm_%1_%2").arg(mode).arg(size.height()));
            // The whole screen fits, the delete button included.
            QAbstractButton* del = test::find_button(&app, DELETE);
            ASSERT_NE(del, nullptr);
            // A widget's own position counts from its parent. mapTo turns it into window
            // coordinates, which both the check against app.rect() and the pixel reads from the
            // grabbed window need.
            const QRect r(del->mapTo(&app, QPoint(0, 0)), del->size());
            EXPECT_TRUE(app.rect().contains(r)) << mode.toStdString() << size.height();
            const QImage shot = app.grab().toImage();
            // Reads close below the upper edge and not in the centre, where a letter of the label
            // could be hit instead of the face.
            EXPECT_EQ(shot.pixelColor(r.center().x(), r.top() + 4).name(), qstr(_c(CORAL_FACE)));
            // The target card shows its danger face and border, the warning its box.
            QWidget* card = app.findChild<QWidget*>("target_card");
            const QRect c(card->mapTo(&app, QPoint(0, 0)), card->size());
            EXPECT_EQ(shot.pixelColor(c.right() - 30, c.center().y()).name(),
                      qstr(_c(CORAL_DANGER_BG)));
            // The top row of the card belongs to its border. It is read in the middle because the
            // rounded corners leave the ends of that row uncovered.
            EXPECT_EQ(shot.pixelColor(c.center().x(), c.top()).name(), qstr(_c(CORAL_BORDER)));
            QWidget* box = app.findChild<QWidget*>("warning_box");
            const QRect b(box->mapTo(&app, QPoint(0, 0)), box->size());
            // The warning box has the same face colour as the target card, so the point is taken
            // from the box's own rectangle, 10 pixels inside its right edge.
            EXPECT_EQ(shot.pixelColor(b.right() - 10, b.center().y()).name(),
                      qstr(_c(CORAL_DANGER_BG)));
        }
    }
}

}  // namespace
}  // namespace velmora
