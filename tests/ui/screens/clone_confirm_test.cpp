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

// BitLocker volumes the copy reads through Windows: named on a line of the
// screen's warning box, also at the window's minimum size with the start
// button still inside it and the cards whole. A whole disk names each live
// BitLocker volume, a volume clone its source; a plain volume adds no line.
TEST(CloneConfirmBitLocker, NamesEachVolumeCopiedUnencrypted) {
    auto volume = [](const char* letter, std::uint64_t at, bool bitlocker) {
        SimPartition p;
        p.letter = letter;
        p.offset = at << 20;
        p.size = 1 << 20;
        p.label = std::string("Daten ") + letter;
        p.fs_type = "NTFS";
        p.bitlocker = bitlocker;
        return p;
    };
    SimMachine m;
    SimDisk laptop = test::plain_disk(0, "Laptop", 4 << 20);
    laptop.partitions = {volume("E", 1, true), volume("F", 2, true)};
    SimDisk spare = test::plain_disk(1, "Neu", 8 << 20);
    spare.partitions = {volume("G", 1, false), volume("H", 3, false)};
    m.disks = {laptop, spare, test::plain_disk(2, "System", 1 << 20)};
    m.boot_disk = 2;
    test::CustomMachine machine(m);
    Session s{machine.sys};
    App& app = s.app();
    app.resize(980, 700);
    app._choose_app_mode(AppMode::clone);
    const std::vector<DiskSource> disks = app.disk_sources();
    app.src = disks.at(0);
    app.dst = disks.at(1);
    app._to_confirm();
    test::settle();
    ASSERT_EQ(app.screen, Screen::confirm);
    const QString plain = QStringLiteral(
        "Alles auf Disk 1 — Neu wird jetzt unwiderruflich gelöscht und durch die Kopie von "
        "Disk 0 — Laptop ersetzt. Das lässt sich danach nicht mehr rückgängig machen.");
    auto warning = [&] {
        QLabel* l = app.findChild<QLabel*>("warning_text");
        return l ? l->text() : QString();
    };
    EXPECT_EQ(app.findChildren<QWidget*>("warning_box").size(), 1u);
    EXPECT_EQ(warning(), plain + "\nDie Kopien von E: und F: sind unverschlüsselt.");
    QPushButton* start = app.shown<CloneConfirmScreen>()->start_button();
    EXPECT_TRUE(start->isVisible());
    EXPECT_LE(start->mapTo(&app, QPoint(0, start->height())).y(), app.height());
    EXPECT_EQ(app.size(), QSize(980, 700));
    // Nothing above gave up height for the line: the cards and the ID
    // choice stand at least as high as on the screen without it.
    auto heights = [&] {
        return std::pair{app.findChild<QWidget*>("cards_row")->height(),
                         app.shown<CloneConfirmScreen>()->id_choice()->height()};
    };
    const auto with_line = heights();
    app.unencrypted_copies.clear();
    app._render();
    test::settle();
    const auto without = heights();
    EXPECT_GE(with_line.first, without.first);
    EXPECT_GE(with_line.second, without.second);
    app._to_confirm();
    test::settle();
    test::save_screenshot(&app, "clone_confirm_bitlocker");

    app._back_to_select();
    app._set_mode(CloneMode::partition);
    auto by_letter = [&](const std::string& l) {
        for (const DiskSource& v : app.volume_sources())
            if (v.letter() == l) return v;
        return DiskSource{};
    };
    for (const auto& [from, text] : {std::pair<std::string, QString>{"E",
                                                                     "Die Kopie von E: ist "
                                                                     "unverschlüsselt."},
                                     {"G", ""}}) {
        app.src = by_letter(from);
        app.dst = by_letter("H");
        app._to_confirm();
        ASSERT_EQ(app.screen, Screen::confirm) << from;
        const QString shown = warning();
        EXPECT_EQ(shown.section('\n', 1), text) << from;
        app._back_to_select();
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

namespace velmora {
namespace {

// The demo machine with Windows on disk 0 (its EFI partition holds the UEFI
// boot manager, C: the installation), built afresh in `dir`.
std::shared_ptr<SimulatedSystem> windows_demo(const QString& dir, bool bcdboot) {
    SimMachine m = create_demo_machine(dir.toStdString(), 64 * 1024);
    for (SimPartition& p : m.disks.at(0).partitions) {
        if (p.fs_type == "EFI") p.boot_manager = "uefi";
        if (p.letter == "C") p.windows = true;
    }
    m.bcdboot_missing = !bcdboot;
    build_machine(dir.toStdString(), m);
    return std::make_shared<SimulatedSystem>(dir.toStdString());
}

// The confirmation of disk `src` → disk 3 as a whole-disk clone.
void show_disk_confirm(App& app, std::int64_t src) {
    app.app_mode = AppMode::clone;
    app.mode = CloneMode::disk;
    for (const DiskSource& d : app.disk_sources()) {
        if (d.number() == src) app.src = d;
        if (d.number() == 3) app.dst = d;
    }
    ASSERT_TRUE(app.src && app.dst);
    app.screen = Screen::confirm;
    app._render();
    test::settle();
}

QLabel* new_ids_note(App& app) {
    return app.findChild<QLabel*>("new_ids_note");
}

TEST(CloneConfirmStart, NewIdsOfAWindowsDiskThatCannotBeRebuiltSayTheCopyWillNotStart) {
    QTemporaryDir dir;
    Session s{windows_demo(dir.path(), /*bcdboot=*/false)};
    App& app = s.app();
    show_disk_confirm(app, 0);
    QLabel* note = new_ids_note(app);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(),
              "⚠ Die Kopie startet nicht von selbst: ihre Startdateien verweisen "
              "noch auf die alten Kennungen.");
    EXPECT_TRUE(note->isVisible());
    // Beside the new-IDs choice: in its row, under its text, read out with it.
    QWidget* row = app.findChild<QWidget*>("ids_new");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isAncestorOf(note));
    EXPECT_TRUE(row->accessibleName().contains("startet nicht von selbst"))
        << row->accessibleName().toStdString();
    const QLabel* text = row->findChild<QLabel*>("choice_text");
    ASSERT_NE(text, nullptr);
    EXPECT_GT(note->mapTo(&app, QPoint()).y(), text->mapTo(&app, QPoint()).y());
    EXPECT_LE(note->mapTo(&app, QPoint(note->width(), 0)).x(), app.width() - 40);
    // The keep-IDs row says nothing of it.
    EXPECT_FALSE(app.findChild<QWidget*>("ids_keep")->isAncestorOf(note));
    test::save_screenshot(&app, "clone_confirm_new_ids_no_start");
}

TEST(CloneConfirmStart, NoNoteWhereTheStartIsRebuiltOrThereIsNone) {
    {  // bcdboot is there: the job rebuilds the copy's start
        QTemporaryDir dir;
        Session s{windows_demo(dir.path(), /*bcdboot=*/true)};
        show_disk_confirm(s.app(), 0);
        EXPECT_NE(s.app().findChild<QWidget*>("ids_new"), nullptr);
        EXPECT_EQ(new_ids_note(s.app()), nullptr);
    }
    {  // no bcdboot, but the USB stick holds no Windows start
        QTemporaryDir dir;
        Session s{windows_demo(dir.path(), /*bcdboot=*/false)};
        show_disk_confirm(s.app(), 2);
        EXPECT_NE(s.app().findChild<QWidget*>("ids_new"), nullptr);
        EXPECT_EQ(new_ids_note(s.app()), nullptr);
    }
}

}  // namespace
}  // namespace velmora
