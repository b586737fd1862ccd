// The wipe selection screen: the empty start, the method cards and their
// highlight, the SSD warning for exactly "SSD", the disk list (whole disks,
// never the boot disk), accessibility, and screenshots in both modes with
// and without the warning.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "inventory/drive_names.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/method_cards.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/wipe_select_screen.h"
#include "ui/screens/wipe_test_util.h"

namespace velmora {
namespace {

using test::BACKUP;
using test::DemoMachine;
using test::in_window;
using test::Session;
using test::STICK;
using test::SYSTEM_DISK;
using wipe_test::highlighted_methods;
using wipe_test::method_card_of;
using wipe_test::pick_on_tile;

// Written as the tile shows it, since the same text is used to pick the disk and to compare the
// tile's title afterwards.
const QString SPARE_SSD = QStringLiteral("Disk 3 — Kestrel SA2 SATA SSD");

// Finds the warning inside its wrap. The wrap belongs to the page and stays, while the warning
// comes and goes with the picked disk, so null means that none is shown.
QWidget* ssd_warning(App& app) {
    return velmora::test::on_screen(app).ssd_warn_wrap
               ? velmora::test::on_screen(app).ssd_warn_wrap->findChild<QWidget*>("ssd_warning")
               : nullptr;
}

// Reads the choices straight from the tile's options without opening the picker, and checks on the
// way that each is a whole disk. The order is kept, so callers compare the order as well as the
// names.
std::vector<QString> offered(App& app) {
    std::vector<QString> names;
    for (const auto& [display, drive] : velmora::test::on_screen(app).wipe_tile->opts) {
        EXPECT_EQ(drive.kind, DriveKind::disk);
        names.push_back(QString::fromStdString(short_name(display)));
    }
    return names;
}

class WipeSelect : public ::testing::Test {
  protected:
    void SetUp() override { enter(); }
    // Separate from SetUp because some tests leave the page and come back. It clicks the entry on
    // the start page, so that page has to be showing when it is called.
    void enter() {
        test::click(test::find_named(&app, QStringLiteral("Sicher löschen")));
        ASSERT_EQ(app.screen, Screen::wipe_select);
        // The tests dereference these three without asking again, so a page lacking one of them
        // stops here.
        ASSERT_TRUE(velmora::test::on_screen(app).wipe_tile &&
                    velmora::test::on_screen(app).ssd_warn_wrap &&
                    velmora::test::on_screen(app).btn_wipe_continue);
    }

    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
};

TEST_F(WipeSelect, StartsEmptyWithDodChosenAndContinueDisabled) {
    EXPECT_NE(test::find_named(&app, "Platte sicher löschen"), nullptr);
    EXPECT_NE(test::find_named(&app, "Unwiderruflich"), nullptr);  // the danger pill
    EXPECT_NE(test::find_named(&app,
                               "Alle Daten auf der gewählten Platte werden "
                               "unwiederbringlich überschrieben."),
              nullptr);
    EXPECT_NE(test::find_named(&app, "Methode"), nullptr);
    EXPECT_FALSE(velmora::test::on_screen(app).wipe_tile->filled());
    EXPECT_EQ(velmora::test::on_screen(app).wipe_tile->label_lbl->text(), "ZIEL");
    EXPECT_EQ(velmora::test::on_screen(app).wipe_tile->title_lbl->text(), "Platte wählen …");
    EXPECT_EQ(velmora::test::on_screen(app).wipe_tile->sub_lbl->text(),
              "Systemplatte wird nie angezeigt");
    EXPECT_EQ(velmora::test::on_screen(app).wipe_tile->picker_title, "Platte wählen");
    EXPECT_EQ(velmora::test::on_screen(app).wipe_tile->accent, CORAL);
    EXPECT_EQ(velmora::test::on_screen(app).wipe_tile->tint, CORAL_ICON_BG);
    // The wrap is there from the start but has no widgets in it, so a disk picked later can get
    // its warning without a new render.
    EXPECT_TRUE(velmora::test::on_screen(app).ssd_warn_wrap->findChildren<QWidget*>().isEmpty());
    EXPECT_FALSE(velmora::test::on_screen(app).btn_wipe_continue->isEnabled());
    EXPECT_EQ(velmora::test::on_screen(app).btn_wipe_continue->text(), "Weiter →");
    // Comparing the whole list checks two things at once: dod is highlighted and no other card is.
    EXPECT_EQ(highlighted_methods(app), std::vector<std::string>{"dod"});
}

TEST_F(WipeSelect, MethodCardsShowTheirTextsLeftToRightInEqualColumns) {
    struct Case {
        std::string key;
        QString title, desc;
    };
    const Case cases[] = {
        {"fast", "Schnell (1 Durchgang)", "1 Durchgang · Nullen"},
        {"dod", "DoD 5220.22-M (3 Durchgänge) — empfohlen", "3 Durchgänge · 0x00, 0xFF, Zufall"},
        {"paranoid", "Paranoid (7 Durchgänge)", "7 Durchgänge · Zufall — am langsamsten"},
    };
    // Starts at -1 so that a first card at x = 0 still counts as further right. After that each
    // card has to lie strictly right of the one before.
    int last_x = -1;
    for (const Case& c : cases) {
        ShadowContainer* card = method_card_of(app, c.key);
        ASSERT_NE(card, nullptr) << c.key;
        auto* title = card->findChild<QLabel*>("title_lbl");
        auto* desc = card->findChild<QLabel*>("description");
        ASSERT_TRUE(title && desc);
        EXPECT_EQ(title->text(), c.title);
        EXPECT_EQ(desc->text(), c.desc);
        for (QLabel* l : {title, desc}) {
            EXPECT_TRUE(l->wordWrap());
            EXPECT_LE(l->width(), 230);
        }
        EXPECT_GT(card->x(), last_x) << c.key;
        last_x = card->x();
        // Equal thirds of the row, to the pixel a division leaves over.
        EXPECT_LE(std::abs(card->width() - method_card_of(app, "fast")->width()), 1);
        EXPECT_EQ(card->height(), method_card_of(app, "fast")->height());
        // The card fits its wrapped texts (the long dod title takes two lines).
        EXPECT_GE(card->card->height(),
                  desc->mapTo(card->card, QPoint(0, desc->height())).y() + 14);
    }
    EXPECT_EQ(velmora::test::on_screen(app)._wipe_method_cards.size(), 3u);
}

TEST_F(WipeSelect, EveryPartOfACardPicksItsMethodAndOnlyColoursChange) {
    struct Case {
        std::string key;
        // Names the spot to click: the card itself, its padding, or one of the two labels. The
        // labels lie on top of the card, so a click on them has to reach the card's handler too.
        std::string part;  // "card", "inner", "title", "description"
    };
    const Case cases[] = {
        {"fast", "title"},   {"paranoid", "description"}, {"dod", "card"},
        {"fast", "inner"},   {"fast", "title"},  // the chosen card again: nothing changes
        {"paranoid", "card"}};
    for (const Case& c : cases) {
        ShadowContainer* card = method_card_of(app, c.key);
        ASSERT_NE(card, nullptr);
        QWidget* target = card->card;
        QPoint at(-1, -1);
        if (c.part == "title") target = card->findChild<QLabel*>("title_lbl");
        if (c.part == "description") target = card->findChild<QLabel*>("description");
        // Eight pixels from the left and six above the bottom is still on the card but clear of
        // both labels, as the description ends at least 14 pixels above the bottom.
        if (c.part == "inner") at = QPoint(8, card->card->height() - 6);  // inside the margin
        ASSERT_NE(target, nullptr);
        // The pointer is kept so that the check after the click can tell a restyled card from a
        // new one with the same look.
        ShadowContainer* before = method_card_of(app, "dod");
        test::click(target, at);
        EXPECT_EQ(app.wipe_method, c.key) << c.part;
        EXPECT_EQ(highlighted_methods(app), std::vector<std::string>{c.key}) << c.part;
        EXPECT_EQ(method_card_of(app, "dod"), before);  // restyled, not rebuilt
        for (const char* key : {"fast", "dod", "paranoid"}) {
            ShadowContainer* each = method_card_of(app, key);
            // c.key is a std::string, so this compares the text and not the addresses of two
            // literals.
            const bool active = key == c.key;
            // The border has the same width on chosen and other cards. If it changed with the
            // choice, the texts would shift at each click.
            EXPECT_EQ(each->card->border_width(), 2);
            EXPECT_EQ(each->card->color(), CARD);
            // Exactly one image on each card also shows that restyling does not pile up a second
            // shadow.
            EXPECT_EQ(each->canvas->count(CanvasItem::Kind::Image), 1u);  // its shadow
            // The title's colour is looked up in its style sheet: the coral text colour on the
            // chosen card, the normal one on the other two.
            EXPECT_EQ(each->findChild<QLabel*>("title_lbl")
                          ->styleSheet()
                          .contains(qstr(_c(active ? CORAL_TEXT : TEXT))),
                      true)
                << key;
        }
    }
    // A click in the card's shadow margin picks nothing.
    ShadowContainer* fast = method_card_of(app, "fast");
    // Three pixels from the top of the container lies outside the visible card. The last case left
    // paranoid chosen, so a click that counted would show up as "fast".
    test::click(fast, QPoint(fast->width() / 2, 3));
    EXPECT_EQ(app.wipe_method, "paranoid");
}

TEST_F(WipeSelect, TheMethodSurvivesTheBackLinkAndTheTargetDoesNot) {
    // Neither value is the default: the method is moved away from dod and a target is picked, so
    // both "kept" and "cleared" can be told from a fresh start.
    test::click(method_card_of(app, "fast")->card);
    pick_on_tile(velmora::test::on_screen(app).wipe_tile, BACKUP);
    ASSERT_TRUE(app.wipe_target);
    test::click_named(&app, "← Anderen Modus wählen");
    EXPECT_FALSE(app.app_mode);
    EXPECT_FALSE(app.wipe_target);
    // The page is built anew here and takes its highlight from the method the app still holds,
    // while the tile starts empty and "Weiter →" is locked again.
    enter();
    EXPECT_EQ(highlighted_methods(app), std::vector<std::string>{"fast"});
    EXPECT_FALSE(velmora::test::on_screen(app).wipe_tile->filled());
    EXPECT_FALSE(velmora::test::on_screen(app).btn_wipe_continue->isEnabled());
}

TEST_F(WipeSelect, PickingRefillsInPlaceAndTheSsdWarningFollowsTheMediaType) {
    // Remembers which tile is on the page before the pick. If picking rendered the page again, the
    // tile found afterwards would be another object.
    DriveTile* tile = velmora::test::on_screen(app).wipe_tile;
    wipe_test::choose(app, velmora::test::on_screen(app).wipe_tile, SPARE_SSD);
    test::settle();
    EXPECT_EQ(velmora::test::on_screen(app).wipe_tile.data(), tile);  // no render
    EXPECT_TRUE(velmora::test::on_screen(app).wipe_tile->filled());
    EXPECT_EQ(velmora::test::on_screen(app).wipe_tile->title_lbl->text(), SPARE_SSD);
    EXPECT_TRUE(velmora::test::on_screen(app)
                    .btn_wipe_continue->isEnabled());  // the warning does not block
    QWidget* warning = ssd_warning(app);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning_text_of(warning)->text(),
              "Diese Platte ist eine SSD: mehrfaches Überschreiben ist wegen Wear-Leveling "
              "nicht zuverlässig. Für echte Sicherheit: Vollverschlüsselung vor der Nutzung "
              "oder das Secure-Erase-Tool des Herstellers verwenden.");
    EXPECT_TRUE(warning_text_of(warning)->wordWrap());
    EXPECT_LE(warning_text_of(warning)->width(), 860);
    // Below the method cards, in the foot row left of "Weiter →".
    EXPECT_GT(in_window(warning).top(), in_window(method_card_of(app, "dod")).bottom());
    EXPECT_LT(in_window(warning).right(),
              in_window(velmora::test::on_screen(app).btn_wipe_continue).left());

    // A disk that is not an SSD has to clear the wrap completely, not just hide the box, while the
    // button stays enabled because a target is still chosen.
    wipe_test::choose(app, velmora::test::on_screen(app).wipe_tile, BACKUP);
    test::settle();
    EXPECT_EQ(ssd_warning(app), nullptr);
    EXPECT_TRUE(velmora::test::on_screen(app).ssd_warn_wrap->findChildren<QWidget*>().isEmpty());
    EXPECT_TRUE(velmora::test::on_screen(app).btn_wipe_continue->isEnabled());
    // Back to the SSD for the second time: the box must be created again, and the count below
    // shows that no earlier one was left beside it.
    wipe_test::choose(app, velmora::test::on_screen(app).wipe_tile, SPARE_SSD);
    EXPECT_NE(ssd_warning(app), nullptr);
    EXPECT_EQ(
        velmora::test::on_screen(app).ssd_warn_wrap->findChildren<QWidget*>("ssd_warning").size(),
        1);  // one only
}

TEST_F(WipeSelect, OnlyTheExactMediaTypeSsdWarns) {
    struct Case {
        std::optional<std::string> media;  // absent: no entry for the disk
        bool warns;
    };
    // The comparison neither folds case nor trims, so "ssd" and "SSD " count as other types. An
    // empty entry and a missing one are both taken as no SSD.
    const Case cases[] = {{"SSD", true},   {"HDD", false}, {"Unspecified", false}, {"ssd", false},
                          {"SSD ", false}, {"", false},    {std::nullopt, false}};
    for (const Case& c : cases) {
        // The entry is removed first so that the case without a value really has none, and does
        // not inherit the one from the case before.
        app.disk_media.erase(1);
        if (c.media) app.disk_media[1] = *c.media;
        // The same disk is picked again in each round because the media type is looked up at the
        // pick; changing the map alone would leave the old warning state.
        pick_on_tile(velmora::test::on_screen(app).wipe_tile, BACKUP);
        EXPECT_EQ(ssd_warning(app) != nullptr, c.warns) << c.media.value_or("<none>");
        EXPECT_TRUE(velmora::test::on_screen(app).btn_wipe_continue->isEnabled());
    }
    app.disk_media.clear();  // an empty media map
    // This disk has "SSD" in its very name, yet without a media entry there is no warning: the
    // name is not used as a hint.
    pick_on_tile(velmora::test::on_screen(app).wipe_tile, SPARE_SSD);
    EXPECT_EQ(ssd_warning(app), nullptr);
}

TEST_F(WipeSelect, OffersWholeDisksWithoutTheBootDiskWhateverTheCloneMode) {
    // The boot disk is left out, and the rest is expected in exactly this order.
    const std::vector<QString> expected{BACKUP, STICK, SPARE_SSD};
    EXPECT_EQ(offered(app), expected);
    // Leave the clone selection in partition mode, then come back.
    test::click_named(&app, "← Anderen Modus wählen");
    app._choose_app_mode(AppMode::clone);
    // Partition mode makes the clone selection offer partitions. The wipe page must not take that
    // over, and offered() would fail on any entry that is not a disk.
    app._set_mode(CloneMode::partition);
    // enter() clicks on the start page, so the clone selection has to be left first.
    app._back_to_start();
    enter();
    EXPECT_EQ(offered(app), expected);
}

TEST_F(WipeSelect, AnInventoryOfOnlyTheBootDiskOffersNothing) {
    std::vector<DiskRecord> only_boot;
    for (const DiskRecord& d : app.disks) {
        // Number is optional, so the boot disk's number is wrapped in the same type for the
        // comparison. A record without a number does not equal a known one.
        if (d.Number == std::optional<std::int64_t>(app.boot_disk)) only_boot.push_back(d);
    }
    // Makes sure the boot disk really is in the list. With an empty inventory the tile would be
    // empty too, and the test would show nothing about leaving that disk out.
    ASSERT_EQ(only_boot.size(), 1u);
    app._apply(only_boot, app.volumes);  // re-renders the selection
    // The render has replaced the page's contents, so the tile is looked up again before its
    // options are read.
    ASSERT_TRUE(velmora::test::on_screen(app).wipe_tile);
    EXPECT_TRUE(velmora::test::on_screen(app).wipe_tile->opts.empty());
    EXPECT_FALSE(velmora::test::on_screen(app).btn_wipe_continue->isEnabled());
}

// Unknown means closed: without a known system disk no disk is offered.
TEST(WipeSelectBoot, WithoutAKnownSystemDiskNoDiskIsOffered) {
    // Neither the boot-disk answer nor the system volume's disk is known.
    DemoMachine machine;
    machine.sys->set_boot_disk(-1);
    machine.sys->set_protection_unknown(true);
    // The session is created only after both answers are set, so the app starts out with them and
    // does not first see a known system disk.
    Session s{machine.sys};
    s.app()._choose_app_mode(AppMode::wipe);
    ASSERT_TRUE(velmora::test::on_screen(s.app()).wipe_tile);
    EXPECT_TRUE(velmora::test::on_screen(s.app()).wipe_tile->opts.empty());
}

TEST_F(WipeSelect, CardsTileAndBackLinkAreNamedForScreenReaders) {
    for (const char* key : {"fast", "dod", "paranoid"}) {
        ShadowContainer* card = method_card_of(app, key);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(card);
        ASSERT_NE(iface, nullptr);
        // One choice of three: a radio button, checked when chosen.
        EXPECT_EQ(iface->role(), QAccessible::RadioButton);
        EXPECT_EQ(iface->text(QAccessible::Name), method_card_title(key));
        EXPECT_EQ(iface->text(QAccessible::Description), method_card_description(key));
        EXPECT_TRUE(iface->state().checkable);
        // The key is turned into a std::string because comparing two char pointers would test
        // addresses. Only dod is checked, as nothing has been clicked yet.
        EXPECT_EQ(iface->state().checked, std::string(key) == "dod") << key;
    }
    QAccessibleInterface* group =
        QAccessible::queryAccessibleInterface(app.findChild<QWidget*>("methods_row"));
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Löschmethode");
    QAccessibleInterface* paranoid =
        QAccessible::queryAccessibleInterface(method_card_of(app, "paranoid"));
    // Pressing through the accessibility interface has to choose the method just as a click does.
    // The interface fetched before stays usable afterwards because the cards are restyled and not
    // rebuilt.
    paranoid->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(app.wipe_method, "paranoid");
    EXPECT_FALSE(
        QAccessible::queryAccessibleInterface(method_card_of(app, "dod"))->state().checked);
    EXPECT_TRUE(paranoid->state().checked);

    // The name joins the tile's label and its title, so it changes with the pick and a screen
    // reader hears the chosen disk.
    EXPECT_EQ(velmora::test::on_screen(app).wipe_tile->accessibleName(), "ZIEL: Platte wählen …");
    pick_on_tile(velmora::test::on_screen(app).wipe_tile, BACKUP);
    EXPECT_EQ(velmora::test::on_screen(app).wipe_tile->accessibleName(), "ZIEL: " + BACKUP);

    QAccessibleInterface* back =
        QAccessible::queryAccessibleInterface(app.findChild<QFrame*>("back_link"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->role(), QAccessible::Button);
    // Comes last, since it leaves the selection and the widgets looked up before are no longer to
    // be used.
    back->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(app.app_mode);
}

TEST(WipeSelectLook, ScreenshotsInLightAndDarkWithAndWithoutTheSsdWarning) {
    DemoMachine machine;
    for (const bool dark : {false, true}) {
        wipe_test::AppearanceScope scope(dark);
        Session s{machine.sys};
        App& app = s.app();
        const QString mode = dark ? "dark" : "light";
        for (const QSize size : {QSize(1080, 760), QSize(980, 700)}) {
            app.resize(size);
            // Going back and entering again clears the target. Without it, the second size would
            // start with the disk picked for the first, and its "empty" screenshot would not be
            // empty.
            app._back_to_start();
            app._choose_app_mode(AppMode::wipe);
            test::settle();
            // Appearance and window height together, such as "dark_700", keep the four rounds from
            // overwriting each other's images.
            const QString tag = QString("%1_%2").arg(mode).arg(size.height());
            test::save_screenshot(&app, "wipe_select_empty_" + tag);
            // The screen never scrolls: it fits the window as it is.
            EXPECT_EQ(app.findChild<QScrollArea*>(), nullptr);
            // The page colour shows in the free corner right of the tile.
            const QImage shot = app.grab().toImage();
            EXPECT_EQ(shot.pixelColor(shot.width() - 60, 250).name(), qstr(_c(BG)));

            wipe_test::choose(app, velmora::test::on_screen(app).wipe_tile, SPARE_SSD);
            test::settle();
            test::save_screenshot(&app, "wipe_select_ssd_" + tag);
            const QImage ssd = app.grab().toImage();
            // Measured after settle(), when the box has its final place. The sample eight pixels
            // from its right edge hits the fill and not the text.
            const QRect box = in_window(ssd_warning(app));
            EXPECT_EQ(ssd.pixelColor(box.right() - 8, box.center().y()).name(),
                      qstr(_c(CORAL_DANGER_BG)));
            // With the warning, "Weiter →" is still wholly inside the window.
            EXPECT_TRUE(
                app.rect().contains(in_window(velmora::test::on_screen(app).btn_wipe_continue)));
            // The tile keeps its minimum height when the warning appears: the layout neither
            // squeezes it nor gives it spare room.
            EXPECT_EQ(velmora::test::on_screen(app).wipe_tile->container->height(),
                      velmora::test::on_screen(app).wipe_tile->container->minimumHeight());

            // Picked straight after the SSD, so this image also shows how the page looks once a
            // warning has been taken away.
            wipe_test::choose(app, velmora::test::on_screen(app).wipe_tile, BACKUP);
            test::settle();
            test::save_screenshot(&app, "wipe_select_hdd_" + tag);
        }
    }
}

}  // namespace
}  // namespace velmora
