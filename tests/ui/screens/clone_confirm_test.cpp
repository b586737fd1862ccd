// The clone confirmation screen: the two cards and the warning naming both
// drives by their short names, the entry with the confirmation name as its
// placeholder, an empty field on every showing, no start on Enter, no focus
// of its own, and screenshots in light and dark mode.
#include <gtest/gtest.h>

#include <QAccessible>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "inventory/drive_names.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/clone_confirm_screen.h"
#include "ui/screens/clone_test_util.h"

namespace velmora {
namespace {

using test::BACKUP;
using test::choose;
using test::DemoMachine;
using test::Session;
using test::STICK;

// Starts at the clone selection, picks `src` and `dst` and presses "Weiter →".
void to_confirm(App& app, const QString& src, const QString& dst) {
    app._choose_app_mode(AppMode::clone);
    choose(app, velmora::test::on_screen(app).src_tile, src);
    choose(app, velmora::test::on_screen(app).dst_tile, dst);
    test::click(velmora::test::on_screen(app).btn_continue.data());
    ASSERT_EQ(app.screen, Screen::confirm);
}

class CloneConfirm : public ::testing::Test {
  protected:
    void SetUp() override { to_confirm(app, STICK, BACKUP); }

    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
};

TEST_F(CloneConfirm, ShowsBothDrivesAndTheWarning) {
    EXPECT_NE(test::find_named(&app, "Kurz bestätigen, dann geht's los 🔒"), nullptr);
    EXPECT_NE(test::find_named(&app, "Tippe zur Bestätigung den Namen der Zielplatte ein"),
              nullptr);
    // The cards and the warning use the short names, the placeholder the disk's name.
    EXPECT_EQ(test::find_all_named(&app, STICK).size(), 1u);
    EXPECT_EQ(test::find_all_named(&app, BACKUP).size(), 1u);
    auto* warning = app.findChild<QLabel*>("warning_text");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(),
              "Alles auf Disk 1 — Backup wird jetzt unwiderruflich gelöscht und durch die Kopie "
              "von Disk 2 — Stickwerk USB 3.0 ersetzt. Das lässt sich danach nicht mehr "
              "rückgängig machen.");
    EXPECT_TRUE(warning->wordWrap());
    EXPECT_LE(warning->width(), 860);
    ASSERT_TRUE(velmora::test::on_screen(app).confirm_var);
    EXPECT_EQ(velmora::test::on_screen(app).confirm_var->placeholderText(), "Backup");
    EXPECT_EQ(velmora::test::on_screen(app).confirm_var->font().family(), "Nunito");
    EXPECT_EQ(velmora::test::on_screen(app).confirm_var->height(), 48);
    // The size lines of the two cards.
    std::vector<QString> lines;
    for (QLabel* l : app.findChildren<QLabel*>("size_line")) {
        if (l->isVisible()) lines.push_back(l->text());
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::count_if(lines.begin(), lines.end(),
                              [](const QString& t) { return t.endsWith(" · Quelle"); }) == 1);
    EXPECT_TRUE(std::count_if(lines.begin(), lines.end(), [](const QString& t) {
                    return t.endsWith(" · wird komplett ersetzt");
                }) == 1);
}

TEST_F(CloneConfirm, EntryIsNamedForScreenReadersAndHasTheFirstFocus) {
    EXPECT_EQ(velmora::test::on_screen(app).confirm_var->accessibleName(), "Name der Zielplatte");
    EXPECT_EQ(velmora::test::on_screen(app).confirm_var->accessibleDescription(), "Backup");
    // Typing the name is the first thing to do here.
    EXPECT_TRUE(velmora::test::on_screen(app).confirm_var->hasFocus());
}

TEST_F(CloneConfirm, EnterInTheFieldStartsNothing) {
    test::type_text(velmora::test::on_screen(app).confirm_var, "Backup");
    QTest::keyClick(velmora::test::on_screen(app).confirm_var, Qt::Key_Return);
    QTest::keyClick(velmora::test::on_screen(app).confirm_var, Qt::Key_Enter);
    test::settle();
    EXPECT_EQ(app.screen, Screen::confirm);
    EXPECT_TRUE(s.dialogs->shown.empty());
}

TEST_F(CloneConfirm, FieldIsEmptyEveryTimeTheScreenIsShown) {
    test::type_text(velmora::test::on_screen(app).confirm_var, "Backup");
    test::click(test::find_button(&app, "← Zurück"));
    ASSERT_EQ(app.screen, Screen::select);
    EXPECT_TRUE(app.src && app.dst);  // the choices are kept
    test::click(velmora::test::on_screen(app).btn_continue.data());
    ASSERT_EQ(app.screen, Screen::confirm);
    EXPECT_TRUE(velmora::test::on_screen(app).confirm_var->text().isEmpty());
}

TEST_F(CloneConfirm, WrongNameWarnsAndKeepsTheText) {
    test::type_text(velmora::test::on_screen(app).confirm_var, "backup");  // letter case counts
    test::click(test::find_button(&app, "Jetzt klonen starten"));
    ASSERT_EQ(s.dialogs->shown.size(), 1u);
    EXPECT_EQ(s.dialogs->shown[0].kind, "warning");
    EXPECT_EQ(s.dialogs->shown[0].text, "Bitte den Namen der Zielplatte exakt eintippen.");
    EXPECT_EQ(app.screen, Screen::confirm);
    EXPECT_EQ(velmora::test::on_screen(app).confirm_var->text(), "backup");
}

// A radio button that screen readers hear as checked.
bool radio_checked(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface && iface->role() == QAccessible::RadioButton && iface->state().checked;
}

// The disk-ID choice: kept by default, picked by Space, moved by the arrow
// keys, kept across a switch of the appearance mode, reset by a new clone.
TEST_F(CloneConfirm, DiskIdChoiceIsKeptByDefaultAndMovesByKeyboard) {
    QWidget* keep = app.findChild<QWidget*>("ids_keep");
    QWidget* fresh = app.findChild<QWidget*>("ids_new");
    ASSERT_TRUE(keep && fresh);
    EXPECT_FALSE(app.new_disk_ids);
    EXPECT_TRUE(radio_checked(keep));
    EXPECT_FALSE(radio_checked(fresh));
    EXPECT_EQ(keep->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    // The rows are a radio group under their heading.
    QAccessibleInterface* group =
        QAccessible::queryAccessibleInterface(app.findChild<QWidget*>("disk_id_choice"));
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Kennungen der Kopie");
    EXPECT_NE(test::find_named(&app, "Kennungen der Kopie"), nullptr);
    fresh->setFocus();
    QTest::keyClick(fresh, Qt::Key_Space);
    EXPECT_TRUE(app.new_disk_ids);
    EXPECT_TRUE(radio_checked(fresh));
    EXPECT_FALSE(radio_checked(keep));
    QTest::keyClick(fresh, Qt::Key_Up);
    EXPECT_FALSE(app.new_disk_ids);
    EXPECT_TRUE(keep->hasFocus());
    QTest::keyClick(keep, Qt::Key_Down);
    EXPECT_TRUE(app.new_disk_ids);
    {
        test::AppearanceScope dark(true);
        ASSERT_NE(app.findChild<QWidget*>("ids_new"), nullptr);
        EXPECT_TRUE(radio_checked(app.findChild<QWidget*>("ids_new")));
    }
    app._restart();
    EXPECT_FALSE(app.new_disk_ids);
}

TEST(CloneConfirmModes, PartitionCloneOffersNoDiskIdChoice) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    app._choose_app_mode(AppMode::clone);
    app._set_mode(CloneMode::partition);
    const std::vector<DiskSource> vols = app.volume_sources();
    ASSERT_GE(vols.size(), 2u);
    app.src = vols[0];
    app.dst = vols[1];
    app.screen = Screen::confirm;
    app._render();
    ASSERT_NE(app.shown<CloneConfirmScreen>(), nullptr);
    EXPECT_EQ(app.findChild<QWidget*>("ids_keep"), nullptr);
    EXPECT_EQ(app.shown<CloneConfirmScreen>()->id_choice(), nullptr);
}

TEST(CloneConfirmNames, NamesWithAParenthesisAreCutInCardsAndWarning) {
    SimMachine m;
    m.disks = {test::plain_disk(0, "Alt (2019) Archiv", 1 << 20),
               test::plain_disk(1, "Neu", 2 << 20), test::plain_disk(2, "System", 1 << 20)};
    m.boot_disk = 2;  // a known system disk, so the others are targets
    test::CustomMachine machine(m);
    Session s{machine.sys};
    to_confirm(s.app(), "Disk 0 — Alt", "Disk 1 — Neu");
    auto* warning = s.app().findChild<QLabel*>("warning_text");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->text().contains("durch die Kopie von Disk 0 — Alt ersetzt."));
    EXPECT_EQ(test::find_all_named(&s.app(), "Disk 0 — Alt").size(), 1u);
}

// On the confirmation and the progress screen, at the window's minimum size:
// long names are cut with "…", both cards keep half the row each, and the
// window does not grow.
TEST(CloneLongNames, AreCutSoBothCardsShareTheRow) {
    SimMachine m;
    m.disks = {
        test::plain_disk(0, "Ein ausgesprochen langer Laufwerksname für Archivplatten", 1 << 20),
        test::plain_disk(1, "Noch ein ausgesprochen langer Laufwerksname für Sicherungen",
                         2 << 20)};
    test::CustomMachine machine(m);
    Session s{machine.sys};
    App& app = s.app();
    app.resize(980, 700);
    app.app_mode = AppMode::clone;
    const std::vector<DiskSource> disks = app.disk_sources();
    app.src = disks.at(0);
    app.dst = disks.at(1);
    for (const char* screen : {"confirm", "running"}) {
        app.screen = *screen_named(screen);
        app._render();
        test::settle();
        EXPECT_EQ(app.size(), QSize(980, 700)) << screen;
        std::vector<QLabel*> names;
        for (QLabel* l : app.findChildren<QLabel*>("name")) {
            if (l->isVisible()) names.push_back(l);
        }
        ASSERT_EQ(names.size(), 2u) << screen;
        std::sort(names.begin(), names.end(), [&](QLabel* a, QLabel* b) {
            return a->mapTo(&app, QPoint()).x() < b->mapTo(&app, QPoint()).x();
        });
        EXPECT_TRUE(names[0]->text().endsWith("…")) << names[0]->text().toStdString();
        EXPECT_EQ(names[0]->toolTip().toStdString(), short_name(app.src->display));
        EXPECT_EQ(names[1]->toolTip().toStdString(), short_name(app.dst->display));
        // The cards' columns: the source's container and the target frame.
        QWidget* left = names[0];
        auto row_of = [](QWidget* w) {
            const QString n = w->objectName();
            return n == "cards_row" || n == "clone_confirm_screen" || n == "clone_running_screen";
        };
        while (left->parentWidget() != nullptr && !row_of(left->parentWidget())) {
            left = left->parentWidget();
        }
        QWidget* right = names[1];
        while (right->parentWidget() != left->parentWidget()) right = right->parentWidget();
        // What shows of each: the source's card on its shadow, the target frame.
        auto face = [](QWidget* w) -> QWidget* {
            auto* c = dynamic_cast<ShadowContainer*>(w);
            return c ? c->card : w;
        };
        const QWidget* l = face(left);
        const QWidget* r = face(right);
        EXPECT_LE(std::abs(l->width() - r->width()), 1) << screen;
        EXPECT_LE(std::abs(l->height() - r->height()), 1) << screen;
        EXPECT_LE(r->mapTo(&app, QPoint(r->width(), 0)).x(), app.width() - 40) << screen;
        // The faces line up with the screen's edges, 40 in from the window's.
        if (std::string(screen) == "confirm") {
            EXPECT_EQ(l->mapTo(&app, QPoint(0, 0)).x(), 40);
            EXPECT_EQ(r->mapTo(&app, QPoint(r->width(), 0)).x(), app.width() - 40);
        }
    }
}

TEST(CloneConfirmShots, LightAndDark) {
    for (const bool dark : {false, true}) {
        test::AppearanceScope look(dark);
        DemoMachine machine;
        Session s{machine.sys};
        to_confirm(s.app(), STICK, BACKUP);
        test::settle();
        test::save_screenshot(&s.app(), QString("clone_confirm_") + (dark ? "dark" : "light"));
    }
}

}  // namespace
}  // namespace velmora
