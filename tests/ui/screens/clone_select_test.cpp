// The clone selection screen: the empty and filled looks of the tiles, the
// "Weiter →" rule, the mode toggle, target exclusion, long names, the empty
// inventory, the reload, accessibility and screenshots in both modes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>

#include "inventory/drive_names.h"
#include "inventory/fmt_size.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/clone_select_screen.h"
#include "ui/screens/clone_test_util.h"

namespace velmora {
namespace {

using test::BACKUP;
using test::choose;
using test::DemoMachine;
using test::Session;
using test::STICK;
using test::SYSTEM_DISK;

// Gives the names as the picker's rows show them, without the part in parentheses and in the map's
// order. The order counts, because one test compares the whole list with the rows.
std::vector<QString> option_names(const OptionMap& map) {
    std::vector<QString> names;
    for (const auto& [display, drive] : map)
        names.push_back(QString::fromStdString(short_name(display)));
    return names;
}

// Looks for the whole name, not for a part of it.
bool contains(const std::vector<QString>& names, const QString& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class CloneSelect : public ::testing::Test {
  protected:
    // Gets to the screen as a user does, from the start page. The tests dereference both tiles
    // without asking again; if an ASSERT fails here, GoogleTest skips the test body.
    void SetUp() override {
        test::click(test::find_named(&app, QStringLiteral("Klonen")));
        ASSERT_EQ(app.screen, Screen::select);
        ASSERT_TRUE(velmora::test::on_screen(app).src_tile &&
                    velmora::test::on_screen(app).dst_tile);
    }

    // Machine, session and app depend on each other in this order, so their declarations must keep
    // it.
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
};

TEST_F(CloneSelect, StartsWithBothTilesEmptyAndContinueDisabled) {
    struct Case {
        DriveTile* tile;
        QString prompt, hint;
    };
    // The two tiles differ only in their texts: the source has no hint, the target asks for enough
    // room.
    for (const Case& c : {Case{velmora::test::on_screen(app).src_tile, "Quelle wählen …", ""},
                          Case{velmora::test::on_screen(app).dst_tile, "Ziel wählen …",
                               "Muss ausreichend groß sein"}}) {
        EXPECT_FALSE(c.tile->filled());
        EXPECT_EQ(c.tile->title_lbl->text(), c.prompt);
        EXPECT_EQ(c.tile->sub_lbl->text(), c.hint);
        EXPECT_EQ(c.tile->card()->color(), EMPTY_BG);  // the dashed look
        // Four line items draw the dashed frame of an empty tile.
        EXPECT_EQ(c.tile->container->canvas->count(CanvasItem::Kind::Line), 4u);
        // The icon is drawn on a canvas with a background of its own. It must follow the card's
        // colour, or the icon would sit in a box of another shade.
        EXPECT_EQ(c.tile->icon_canvas->background(), qcolor(_c(EMPTY_BG)));
    }
    EXPECT_FALSE(velmora::test::on_screen(app).btn_continue->isEnabled());
}

TEST_F(CloneSelect, PickingFillsTheTileInPlace) {
    // Remembered to show that a choice changes the existing widget, so pointers to the tile stay
    // valid.
    DriveTile* before = velmora::test::on_screen(app).src_tile;
    choose(app, velmora::test::on_screen(app).src_tile, BACKUP);
    EXPECT_EQ(velmora::test::on_screen(app).src_tile.data(), before);  // refilled, not rebuilt
    ASSERT_TRUE(app.src);
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test. The app keeps the full text with the part in parentheses; only the tile shortens it.
    EXPECT_EQ(app.src->display.rfind("Disk 1 — Backup (", 0), 0u);
    EXPECT_TRUE(velmora::test::on_screen(app).src_tile->filled());
    EXPECT_EQ(velmora::test::on_screen(app).src_tile->title_lbl->text(), BACKUP);
    // Compared with the app's own size format, so the test does not depend on the size of the
    // simulated disk.
    EXPECT_EQ(velmora::test::on_screen(app).src_tile->sub_lbl->text(),
              QString::fromStdString(fmt_size(app.src->size)));
    EXPECT_EQ(velmora::test::on_screen(app).src_tile->card()->color(), CARD);
    EXPECT_EQ(
        velmora::test::on_screen(app).src_tile->container->canvas->count(CanvasItem::Kind::Image),
        1u);  // shadow
    // The icon's background has changed along with the card.
    EXPECT_EQ(velmora::test::on_screen(app).src_tile->icon_canvas->background(), qcolor(_c(CARD)));
    EXPECT_FALSE(velmora::test::on_screen(app).dst_tile->filled());
}

TEST_F(CloneSelect, ContinueNeedsTwoDifferentDrives) {
    EXPECT_FALSE(velmora::test::on_screen(app).btn_continue->isEnabled());
    choose(app, velmora::test::on_screen(app).src_tile, BACKUP);
    EXPECT_FALSE(velmora::test::on_screen(app).btn_continue->isEnabled());  // only the source
    // The target list still offers the drive already chosen as the source, so it is the button
    // that has to rule out this pair.
    choose(app, velmora::test::on_screen(app).dst_tile, BACKUP);
    EXPECT_FALSE(velmora::test::on_screen(app).btn_continue->isEnabled());  // the same drive twice
    choose(app, velmora::test::on_screen(app).dst_tile, STICK);
    EXPECT_TRUE(velmora::test::on_screen(app).btn_continue->isEnabled());
    // Only the target: a fresh start with just dst chosen.
    app._set_mode(CloneMode::partition);
    // The two spaces after the drive letter belong to the name; the row is found by comparing the
    // whole text.
    choose(app, velmora::test::on_screen(app).dst_tile, QStringLiteral("E:  Sicherung"));
    EXPECT_FALSE(velmora::test::on_screen(app).btn_continue->isEnabled());
}

TEST_F(CloneSelect, ContinueLeadsToTheConfirmationWhenTheTargetIsLargeEnough) {
    choose(app, velmora::test::on_screen(app).src_tile, STICK);
    choose(app, velmora::test::on_screen(app).dst_tile, BACKUP);
    // An enabled button alone is not enough: the click must also pass on to the next screen, with
    // the stick as source and the backup disk as target.
    test::click(velmora::test::on_screen(app).btn_continue.data());
    EXPECT_EQ(app.screen, Screen::confirm);
}

TEST_F(CloneSelect, SystemDiskAndSystemVolumeAreNeverOfferedAsTarget) {
    // The system disk may be read as a source, but must be missing from the targets.
    EXPECT_TRUE(contains(option_names(app._src_map), SYSTEM_DISK));
    EXPECT_FALSE(contains(option_names(app._dst_map), SYSTEM_DISK));
    // Exactly one entry fewer, so no disk other than the system disk is held back.
    EXPECT_EQ(app._dst_map.size() + 1, app._src_map.size());
    // The picker of the target tile shows the same list.
    DrivePicker* picker = test::open_picker(app, velmora::test::on_screen(app).dst_tile);
    std::vector<QString> rows;
    for (QWidget* row : test::picker_rows(picker)) rows.push_back(test::row_name(row));
    // Compares content and order, so the picker cannot show a drive that the target list leaves
    // out.
    EXPECT_EQ(rows, option_names(app._dst_map));
    picker->close();

    app._set_mode(CloneMode::partition);
    const auto src_names = option_names(app._src_map);
    const auto dst_names = option_names(app._dst_map);
    // In partition mode a name starts with its drive letter, and C: is the system volume here.
    const auto is_c = [](const QString& n) { return n.startsWith("C:"); };
    EXPECT_TRUE(std::any_of(src_names.begin(), src_names.end(), is_c));
    EXPECT_FALSE(std::any_of(dst_names.begin(), dst_names.end(), is_c));
}

// Unknown means closed: every disk may be read, none is offered as a target.
TEST(CloneSelectBoot, UnknownSystemDiskOffersNoTargetDisk) {
    // Neither the boot-disk answer nor the system volume's disk is known.
    DemoMachine machine;
    // Both answers are taken away before the session is built, so the app starts without knowing
    // its system disk.
    machine.sys->set_boot_disk(-1);
    machine.sys->set_protection_unknown(true);
    Session s{machine.sys};
    s.app()._choose_app_mode(AppMode::clone);
    EXPECT_TRUE(s.app()._dst_map.empty());
    // All four disks of the demo machine can still be read.
    EXPECT_EQ(s.app()._src_map.size(), 4u);
}

TEST_F(CloneSelect, ModeToggleKeepsOrClearsTheChoices) {
    // The active mode is recognised by its style sheet: the button with the indigo face is the
    // chosen one. The light shade is looked for, as these tests run in light mode.
    const auto colours = [&](QPushButton* b) { return b->styleSheet(); };
    EXPECT_TRUE(
        colours(velmora::test::on_screen(app).btn_mode_disk).contains(qstr(INDIGO_FACE.light)));
    EXPECT_FALSE(
        colours(velmora::test::on_screen(app).btn_mode_part).contains(qstr(INDIGO_FACE.light)));
    choose(app, velmora::test::on_screen(app).src_tile, BACKUP);
    choose(app, velmora::test::on_screen(app).dst_tile, STICK);

    test::click(velmora::test::on_screen(app).btn_mode_disk);  // already active: nothing changes
    // Clicking the mode that is already active must not count as a switch, or it would throw the
    // choices away.
    EXPECT_TRUE(app.src && app.dst);
    EXPECT_TRUE(velmora::test::on_screen(app).src_tile->filled());

    test::click(velmora::test::on_screen(app).btn_mode_part);
    EXPECT_EQ(app.mode, CloneMode::partition);
    // A real switch drops both choices, since a chosen disk is no entry of the partition lists.
    EXPECT_FALSE(app.src || app.dst);
    EXPECT_FALSE(velmora::test::on_screen(app).src_tile->filled());
    EXPECT_FALSE(velmora::test::on_screen(app).dst_tile->filled());
    EXPECT_TRUE(
        colours(velmora::test::on_screen(app).btn_mode_part).contains(qstr(INDIGO_FACE.light)));
    // The text colour changes with the face: white on the active button, the muted tone on the
    // other one.
    EXPECT_TRUE(colours(velmora::test::on_screen(app).btn_mode_part).contains("#ffffff"));
    EXPECT_FALSE(
        colours(velmora::test::on_screen(app).btn_mode_disk).contains(qstr(INDIGO_FACE.light)));
    EXPECT_TRUE(colours(velmora::test::on_screen(app).btn_mode_disk).contains(qstr(SUBTEXT.light)));
}

TEST_F(CloneSelect, BackLinkLeadsToTheStartAndClearsTheChoices) {
    choose(app, velmora::test::on_screen(app).src_tile, BACKUP);
    test::click_named(&app, QStringLiteral("← Anderen Modus wählen"));
    // On the start page no mode is chosen, so the optional is empty.
    EXPECT_FALSE(app.app_mode);
    EXPECT_FALSE(app.src);
}

TEST_F(CloneSelect, ChoiceSurvivesAReloadThatNoLongerListsIt) {
    choose(app, velmora::test::on_screen(app).src_tile, STICK);
    // The reload finds nothing.
    machine.sys->faults().inject(SimOp::query_disks, SimFault::fail().always());
    bool applied = false;
    QObject::connect(&app, &App::inventory_applied, [&] { applied = true; });
    app.refresh();
    ASSERT_TRUE(test::wait_until([&] { return applied; }));
    // The lists are empty now, yet the choice stays: the app holds the chosen drive itself, not a
    // reference into the lists.
    EXPECT_TRUE(app._src_map.empty());
    ASSERT_TRUE(app.src);
    EXPECT_TRUE(velmora::test::on_screen(app).src_tile->filled());
    // The tile too keeps its name, so what the user sees still matches app.src.
    EXPECT_EQ(velmora::test::on_screen(app).src_tile->title_lbl->text(), STICK);
}

TEST_F(CloneSelect, TilesAreNamedForScreenReaders) {
    // The spoken name is made of the tile's caption and its title, so an empty tile reads out its
    // prompt.
    EXPECT_EQ(velmora::test::on_screen(app).src_tile->accessibleName(), "QUELLE: Quelle wählen …");
    EXPECT_EQ(velmora::test::on_screen(app).dst_tile->accessibleName(), "ZIEL: Ziel wählen …");
    EXPECT_EQ(velmora::test::on_screen(app).dst_tile->accessibleDescription(),
              "Muss ausreichend groß sein");
    // The accessible "press" opens the picker, as a click does.
    QAccessibleInterface* iface =
        QAccessible::queryAccessibleInterface(velmora::test::on_screen(app).src_tile.data());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    // The picker must be open when this returns, because pick_row() looks for it at once.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    test::pick_row(app, BACKUP);
    // After the choice the drive takes the place of the prompt in the name, and its size that of
    // the hint in the description.
    EXPECT_EQ(velmora::test::on_screen(app).src_tile->accessibleName(), "QUELLE: " + BACKUP);
    EXPECT_EQ(velmora::test::on_screen(app).src_tile->accessibleDescription(),
              QString::fromStdString(fmt_size(app.src->size)));
}

TEST_F(CloneSelect, ShadowMarginOfATileIsNoClickTarget) {
    // The card begins 16 pixels inside its container, and the space around it holds the shadow. At
    // x = 5 the click lands in that margin.
    test::click(velmora::test::on_screen(app).src_tile->container, QPoint(5, 100));
    EXPECT_EQ(DrivePicker::open_on(app), nullptr);
    // The same x = 5, but counted from the card's own corner, is inside the card and opens the
    // picker.
    test::click(velmora::test::on_screen(app).src_tile->card(), QPoint(5, 5));
    EXPECT_NE(DrivePicker::open_on(app), nullptr);
}

// At any window size both tile cards fill their half of the row, keep their
// height, and the arrow sits in the middle between them.
TEST_F(CloneSelect, TileCardsFillTheRowWithTheArrowCentred) {
    // The same window is resized again and again, so the layout has to follow both when it shrinks
    // and when it grows.
    for (const QSize size : {QSize(1080, 760), QSize(980, 700), QSize(1400, 900)}) {
        app.resize(size);
        test::settle();
        DriveTile* src = velmora::test::on_screen(app).src_tile.data();
        DriveTile* dst = velmora::test::on_screen(app).dst_tile.data();
        for (DriveTile* tile : {src, dst}) {
            EXPECT_EQ(tile->card()->height(), 210);
            EXPECT_GE(tile->card()->width(), 340);
            EXPECT_EQ(tile->card()->pos(), QPoint(16, 16));
            // 16 pixels of margin on each side make 32; the card takes all the rest of its
            // container's width.
            EXPECT_EQ(tile->card()->width(), tile->container->width() - 32) << size.width();
        }
        EXPECT_EQ(src->card()->width(), dst->card()->width()) << size.width();
        QWidget* arrow = app.findChild<QWidget*>("tile_arrow");
        ASSERT_NE(arrow, nullptr);
        // Both edges and the arrow are mapped to the main window, because the tiles and the arrow
        // each have coordinates of their own.
        const int left_end = src->card()->mapTo(&app, QPoint(src->card()->width(), 0)).x();
        const int right_start = dst->card()->mapTo(&app, QPoint(0, 0)).x();
        const int arrow_mid = arrow->mapTo(&app, QPoint(arrow->width() / 2, 0)).x();
        // Halving whole pixels can lose one half on either side, so one pixel of difference is
        // allowed.
        EXPECT_LE(std::abs((left_end + right_start) / 2 - arrow_mid), 1) << size.width();
        // An odd width cannot be split evenly, so one tile may be a pixel wider.
        EXPECT_LE(std::abs(velmora::test::on_screen(app).src_tile->width() -
                           velmora::test::on_screen(app).dst_tile->width()),
                  1);
        EXPECT_TRUE(velmora::test::on_screen(app).btn_continue->isVisible());
        // Everything fits above the window's bottom edge.
        const QPoint bottom = velmora::test::on_screen(app).btn_continue->mapTo(
            &app, QPoint(0, velmora::test::on_screen(app).btn_continue->height()));
        // At least 32 pixels must stay free below the button, also at the lowest window height of
        // 700.
        EXPECT_LE(bottom.y(), app.height() - 32) << size.height();
    }
}

// Long names wrap inside the title at 290, and a name with " (" is cut there.
TEST(CloneSelectNames, LongNamesWrapAndAreCutAtTheFirstParenthesis) {
    SimMachine m;
    m.boot_disk = 2;  // a known system disk, so the others are targets
    // The names are what matters here; the size of 1 MiB is the same for all three and plays no
    // part.
    m.disks = {
        test::plain_disk(0, "Ein ausgesprochen langer Laufwerksname für Archivplatten", 1 << 20),
        test::plain_disk(1, "Platte (alt) extern", 1 << 20),
        test::plain_disk(2, "System", 1 << 20)};
    test::CustomMachine machine(m);
    Session s{machine.sys};
    App& app = s.app();
    app._choose_app_mode(AppMode::clone);
    choose(app, velmora::test::on_screen(app).src_tile,
           QStringLiteral("Disk 0 — Ein ausgesprochen langer Laufwerksname für Archivplatten"));
    // The name itself contains " (alt) extern", and the cut falls at the first " (". What follows
    // the closing parenthesis is lost as well, both in the row and on the tile.
    choose(app, velmora::test::on_screen(app).dst_tile, QStringLiteral("Disk 1 — Platte"));
    QLabel* title = velmora::test::on_screen(app).src_tile->title_lbl;
    EXPECT_TRUE(title->wordWrap());
    EXPECT_LE(title->width(), 290);
    // One and a half line heights lie between one line and two: with a font height of 20 the title
    // must be higher than 30.
    EXPECT_GT(title->height(), title->fontMetrics().height() * 3 / 2);  // two lines or more
    // The wrapped title must end above the line below it, or the two texts would overlap.
    EXPECT_LE(title->geometry().bottom(),
              velmora::test::on_screen(app).src_tile->sub_lbl->geometry().top());
    EXPECT_EQ(velmora::test::on_screen(app).dst_tile->title_lbl->text(), "Disk 1 — Platte");
}

TEST(CloneSelectEmpty, EmptyInventoryLeavesBothTilesEmpty) {
    // A description left at its defaults has no disks, so both lists come out empty.
    test::CustomMachine machine(SimMachine{});
    Session s{machine.sys};
    App& app = s.app();
    app._choose_app_mode(AppMode::clone);
    EXPECT_TRUE(app._src_map.empty());
    EXPECT_TRUE(app._dst_map.empty());
    for (DriveTile* tile : {velmora::test::on_screen(app).src_tile.data(),
                            velmora::test::on_screen(app).dst_tile.data()}) {
        DrivePicker* picker = test::open_picker(app, tile);
        // The picker opens even with nothing to choose from.
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(test::picker_rows(picker).empty());
        auto* empty = picker->panel()->findChild<QLabel*>("picker_empty");
        ASSERT_NE(empty, nullptr);
        // A text takes the place of the rows, so the user does not face a blank panel.
        EXPECT_EQ(empty->text(), "Keine passenden Laufwerke gefunden.");
        EXPECT_TRUE(empty->isVisible());
        picker->close();
        // Lets the closing finish before the next round opens the picker of the other tile.
        test::settle();
        EXPECT_FALSE(tile->filled());
    }
    EXPECT_FALSE(velmora::test::on_screen(app).btn_continue->isEnabled());
}

TEST(CloneSelectShots, LightAndDark) {
    for (const bool dark : {false, true}) {
        // Lives longer than the session declared after it, so the app is built and torn down in
        // the same mode.
        test::AppearanceScope look(dark);
        DemoMachine machine;
        Session s{machine.sys};
        App& app = s.app();
        app._choose_app_mode(AppMode::clone);
        // Lets the new screen be laid out before it is captured.
        test::settle();
        const QString suffix = dark ? "dark" : "light";
        test::save_screenshot(&app, "clone_select_empty_" + suffix);
        choose(app, velmora::test::on_screen(app).src_tile, STICK);
        choose(app, velmora::test::on_screen(app).dst_tile, BACKUP);
        test::save_screenshot(&app, "clone_select_filled_" + suffix);
        test::open_picker(app, velmora::test::on_screen(app).dst_tile);
        test::settle();
        // The picker's windows are not part of the main window, so a plain capture would lack
        // them; this helper paints the dimming and the panel over it.
        test::save_image(test::grab_with_picker(app), "clone_picker_" + suffix);
        // Closed before the session of this round ends, so the second mode starts without an open
        // picker.
        DrivePicker::open_on(app)->close();
        test::settle();
    }
}

}  // namespace
}  // namespace velmora
