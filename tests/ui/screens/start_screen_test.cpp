// The start screen: its texts, the two mode cards as click targets (and the
// shadow margin as none), equal widths at every size, the wrap of the
// descriptions, accessibility, and screenshots in light and dark mode.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>

#include "e2e/harness.h"
#include "ui/kit/appearance.h"
#include "ui/kit/shadow_container.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::Session;

const QString CLONE = QStringLiteral("Klonen");
const QString WIPE = QStringLiteral("Sicher löschen");

// Null when no widget has this name and also when the one found is not a ShadowContainer, so one
// null check in the tests covers both.
ShadowContainer* card_named(App& app, const QString& title) {
    return dynamic_cast<ShadowContainer*>(test::find_named(&app, title));
}

// The members depend on their order: the session uses machine.sys and `app` refers into the
// session, so `machine` is built first and destroyed last. Every test gets a fresh set.
class StartScreen : public ::testing::Test {
  protected:
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
};

TEST_F(StartScreen, ShowsHeadingSubheadingAndBothCards) {
    EXPECT_NE(test::find_named(&app, "Was möchtest du tun?"), nullptr);
    EXPECT_NE(test::find_named(
                  &app, "Du kannst den Modus jederzeit über \"Anderen Modus wählen\" wechseln."),
              nullptr);
    ShadowContainer* clone = card_named(app, CLONE);
    ShadowContainer* wipe = card_named(app, WIPE);
    ASSERT_TRUE(clone && wipe);
    EXPECT_EQ(clone->accessibleDescription(),
              "Kopiert eine Platte oder Partition 1:1 auf eine andere — die Quelle bleibt dabei "
              "unverändert erhalten.");
    EXPECT_LT(clone->geometry().x(), wipe->geometry().x());  // clone on the left
}

TEST_F(StartScreen, EveryPartOfACardChoosesItsJob) {
    struct Case {
        QString card;
        std::string part;  // "title", "description", "icon", "free"
        std::string screen;
    };
    const Case cases[] = {
        {CLONE, "title", "select"},     {CLONE, "description", "select"},
        {CLONE, "icon", "select"},      {CLONE, "free", "select"},
        {WIPE, "title", "wipe_select"}, {WIPE, "description", "wipe_select"},
        {WIPE, "icon", "wipe_select"},  {WIPE, "free", "wipe_select"},
    };
    for (const Case& c : cases) {
        // The click of the previous pass has left the start screen. Going back comes first, and
        // the card is looked up after it instead of being kept from an earlier pass.
        app._back_to_start();
        ShadowContainer* card = card_named(app, c.card);
        ASSERT_NE(card, nullptr);
        QWidget* target = nullptr;
        // Only the free spot sets a position of its own; the other parts hand (-1, -1) on to
        // click().
        QPoint at(-1, -1);
        if (c.part == "title" || c.part == "description") {
            target = card->card->findChild<QLabel*>(QString::fromStdString(c.part));
        } else if (c.part == "icon") {
            target = test::find_child_of_type<Canvas>(card->card);
        } else {
            target = card->card;  // a free spot low in the card, below the description
            at = QPoint(card->card->width() / 2, card->card->height() - 20);
        }
        ASSERT_NE(target, nullptr) << c.part;
        test::click(target, at);
        // Mode and screen are checked separately, because a mode that was set does not prove that
        // the matching screen was opened.
        EXPECT_EQ(app.app_mode, c.card == CLONE ? AppMode::clone : AppMode::wipe) << c.part;
        EXPECT_EQ(name_of(app.screen), c.screen) << c.part;
    }
}

// The clicks go to the outer ShadowContainer, with positions counted from its corner. The visible
// face is the inner `card` widget, so points a few pixels from the outer edge lie in the margin
// around it.
TEST_F(StartScreen, ClicksInTheShadowMarginDoNothing) {
    ShadowContainer* clone = card_named(app, CLONE);
    ShadowContainer* wipe = card_named(app, WIPE);
    ASSERT_TRUE(clone && wipe);
    // Left, top and bottom margins of the clone card, and the gap between the cards.
    test::click(clone, QPoint(4, clone->height() / 2));
    test::click(clone, QPoint(clone->width() / 2, 4));
    test::click(clone, QPoint(clone->width() / 2, clone->height() - 3));
    test::click(wipe, QPoint(3, wipe->height() / 2));
    // One check after all four clicks is enough, as nothing in between sets the mode back.
    EXPECT_FALSE(app.app_mode);
}

TEST_F(StartScreen, CardsAreAlwaysEquallyWideAndDescriptionsWrapAt380) {
    for (const QSize size : {QSize(1080, 760), QSize(980, 700), QSize(1400, 900)}) {
        app.resize(size);
        test::settle();
        ShadowContainer* clone = card_named(app, CLONE);
        ShadowContainer* wipe = card_named(app, WIPE);
        ASSERT_TRUE(clone && wipe);
        // One pixel of difference is allowed because an odd width cannot be halved: 901 pixels
        // become 450 and 451.
        EXPECT_LE(std::abs(clone->width() - wipe->width()), 1) << size.width();
        EXPECT_EQ(clone->height(), wipe->height());
        for (ShadowContainer* card : {clone, wipe}) {
            auto* desc = card->card->findChild<QLabel*>("description");
            ASSERT_NE(desc, nullptr);
            EXPECT_LE(desc->width(), 380);
            // Never wider than the card leaves room for (28 on each side).
            EXPECT_LE(desc->geometry().right(), card->card->width() - 28);
            EXPECT_TRUE(desc->wordWrap());
        }
    }
    // A request for exactly the minimum is taken as it is. The next one, 900 by 600, is too small
    // in both directions and is raised to 980 by 700.
    app.resize(980, 700);
    EXPECT_EQ(app.size(), QSize(980, 700));
    app.resize(900, 600);  // below the minimum
    EXPECT_EQ(app.size(), QSize(980, 700));
}

TEST_F(StartScreen, CardsAreButtonsForScreenReaders) {
    for (const QString& title : {CLONE, WIPE}) {
        ShadowContainer* card = card_named(app, title);
        ASSERT_NE(card, nullptr);
        // The interface stays owned by Qt's accessibility cache, so the test must not delete it.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(card);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        EXPECT_EQ(iface->text(QAccessible::Name), title);
        QAccessibleActionInterface* action = iface->actionInterface();
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Presses the card the way assistive software does, without a mouse event, and must lead
        // to the same mode as a click.
        action->doAction(QAccessibleActionInterface::pressAction());
        test::settle();
        EXPECT_EQ(app.app_mode, title == CLONE ? AppMode::clone : AppMode::wipe);
        // The other card can only be found on the start screen, so each pass has to return there.
        app._back_to_start();
        test::settle();
    }
}

TEST(StartScreenLook, ScreenshotsInLightAndDarkAtBothSizes) {
    DemoMachine machine;
    for (const auto& [mode, name] :
         {std::pair{Appearance::Mode::Light, "light"}, std::pair{Appearance::Mode::Dark, "dark"}}) {
        // The mode is set through a static call and not per window, so it has to be in place
        // before the session builds its widgets.
        Appearance::set_mode(mode);
        Session s{machine.sys};  // built in this mode, as at start-up
        for (const QSize size : {QSize(1080, 760), QSize(980, 700)}) {
            s.app().resize(size);
            test::settle();
            const QImage shot = s.app().grab().toImage();
            // The mode and size go into the name, as in "start_dark_980x700", so the four pictures
            // do not overwrite each other.
            test::save_screenshot(
                &s.app(), QString("start_%1_%2x%3").arg(name).arg(size.width()).arg(size.height()));
            // The page colour of the mode shows between the cards and the bar's card colour
            // at its top.
            const QColor page = shot.pixelColor(20, shot.height() - 5);
            EXPECT_EQ(page.name(), qstr(_c(BG))) << name;
            EXPECT_EQ(shot.pixelColor(shot.width() / 2, 4).name(), qstr(_c(CARD))) << name;
        }
    }
    // The mode outlives the sessions of this test; without this line, later tests in the same
    // process would start in dark mode.
    Appearance::set_mode(Appearance::Mode::Light);
}

}  // namespace
}  // namespace velmora
