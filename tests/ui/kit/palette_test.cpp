// Palette entries, _c, the appearance mode and widgets that restyle on a mode change.
#include "ui/kit/palette.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cctype>

#include "kit_test_util.h"
#include "ui/kit/canvas.h"
#include "ui/kit/themed.h"

namespace velmora {
namespace {

using test::ScopedMode;

bool is_colour_text(std::string_view c) {
    // The length is checked first, so c[0] is not read from an empty text.
    if (c.size() != 7 || c[0] != '#') return false;
    for (char ch : c.substr(1)) {
        // std::isdigit is undefined for most negative values, which a plain char can hold, hence
        // the cast. Capital A to F fail here, as the palette is kept in lower case.
        if (!std::isdigit(static_cast<unsigned char>(ch)) && (ch < 'a' || ch > 'f')) return false;
    }
    return true;
}

TEST(Palette, EveryEntryIsLowerCaseHexInBothModes) {
    const ColorPair entries[] = {BG,
                                 CARD,
                                 BORDER,
                                 DASH,
                                 EMPTY_BG,
                                 EMPTY_ICON_BG,
                                 EMPTY_ICON_FG,
                                 INDIGO,
                                 INDIGO_DARK,
                                 INDIGO_TINT,
                                 INDIGO_BORDER,
                                 CORAL,
                                 CORAL_DARK,
                                 CORAL_DANGER_BG,
                                 CORAL_ICON_BG,
                                 CORAL_BORDER,
                                 CORAL_TEXT,
                                 CHEVRON,
                                 INDIGO_PILL_BG,
                                 TEXT,
                                 SUBTEXT,
                                 GREEN_DONE,
                                 GREEN_DONE_TINT,
                                 TRACK};
    for (const ColorPair& p : entries) {
        EXPECT_TRUE(is_colour_text(p.light)) << p.light;
        EXPECT_TRUE(is_colour_text(p.dark)) << p.dark;
    }
    for (std::string_view c : {WHITE, DONATE_FACE, DONATE_HOVER, DIM_LAYER, WARNING_BOX_TEXT}) {
        EXPECT_TRUE(is_colour_text(c)) << c;
    }
    // single() tells whether both modes share one colour: INDIGO is the same text in light and
    // dark, TRACK is not.
    EXPECT_TRUE(INDIGO.single());
    EXPECT_FALSE(TRACK.single());
}

TEST(Palette, ResolvesTheMemberOfTheCurrentMode) {
    {
        ScopedMode light(Appearance::Mode::Light);
        EXPECT_EQ(_c(TRACK), "#e8ebff");
        EXPECT_EQ(_c(INDIGO), "#5b6bf5");
        EXPECT_EQ(_c(BG), "#f4f6fb");
    }
    {
        ScopedMode dark(Appearance::Mode::Dark);
        EXPECT_EQ(_c(TRACK), "#23273f");
        EXPECT_EQ(_c(INDIGO), "#5b6bf5");
        EXPECT_EQ(_c(CORAL_TEXT), "#ff9478");
        EXPECT_EQ(_c("#7a3428"), "#7a3428");  // a single colour text comes back unchanged
    }
}

// Frames are styled through a selector on their object name; naming a frame
// after it was built (as screens do for tests and lookups) must keep its look.
TEST(Themed, ARenamedFrameKeepsItsStyle) {
    test::ScopedMode light(Appearance::Mode::Light);
    RoundedFrame frame(nullptr, CORAL_DANGER_BG, 12);
    frame.setObjectName(QStringLiteral("warning_box"));
    // The sheet starts with the frame's own name as its selector. If it kept the old name after
    // the renaming, it would no longer match the frame, which would lose its look.
    EXPECT_TRUE(frame.styleSheet().startsWith("#warning_box {"))
        << frame.styleSheet().toStdString();
    EXPECT_TRUE(frame.styleSheet().contains("#fff3ef"));
    // The restyling on a mode change has to use the new name too. The guard above goes back to
    // light at the end although the mode is changed by hand here.
    Appearance::set_mode(Appearance::Mode::Dark);
    EXPECT_TRUE(frame.styleSheet().startsWith("#warning_box {"));
    EXPECT_TRUE(frame.styleSheet().contains("#2a1815"));
}

TEST(Appearance, SignalsOnlyRealChanges) {
    // The guard comes before the spy, so a change needed to reach light is not counted.
    ScopedMode light(Appearance::Mode::Light);
    QSignalSpy spy(&Appearance::instance(), &Appearance::changed);
    Appearance::set_mode(Appearance::Mode::Light);
    EXPECT_EQ(spy.count(), 0);
    Appearance::set_mode(Appearance::Mode::Dark);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(Appearance::is_dark());
    Appearance::set_mode(Appearance::Mode::Light);
    EXPECT_EQ(spy.count(), 2);
}

TEST(Appearance, FollowingTheSystemReadsThePaletteWhenNothingElseAnswers) {
    // Without a portal answer, a dark application palette means dark.
    Appearance::follow_system();
    if (Appearance::instance().portal_answered()) {
        // GTEST_SKIP leaves the function, so the fixed light mode must be restored before it.
        Appearance::set_mode(Appearance::Mode::Light);
        GTEST_SKIP() << "the desktop portal states a colour scheme here";
    }
    const QPalette before = QGuiApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor("#101010"));
    QApplication::setPalette(dark);
    // Lets a palette change that is reported through the event loop arrive before the mode is
    // read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Appearance::is_dark());
    QApplication::setPalette(before);
    QCoreApplication::processEvents();
    // The palette found at the start may itself be dark, so the expected mode is computed from it:
    // a window lightness below 128 counts as dark.
    EXPECT_EQ(Appearance::is_dark(), before.color(QPalette::Window).lightness() < 128);
    Appearance::set_mode(Appearance::Mode::Light);
}

TEST(Themed, FramesTurnDarkAtOnceWhileCanvasesKeepTheirColours) {
    ScopedMode light(Appearance::Mode::Light);
    QWidget screen;
    auto* frame = new RoundedFrame(&screen, CARD, 20, 1, BORDER);
    // The frame gets the colour pair and can resolve it again; the canvas gets the text _c
    // returned at this moment and so stays at the light colour.
    auto* canvas = new Canvas(&screen, _c(CARD), 10, 10);
    EXPECT_TRUE(frame->styleSheet().contains("#ffffff"));
    EXPECT_TRUE(frame->styleSheet().contains("#e4e8f5"));
    Appearance::set_mode(Appearance::Mode::Dark);
    EXPECT_TRUE(frame->styleSheet().contains("#171a28"));
    EXPECT_TRUE(frame->styleSheet().contains("#262a3d"));
    EXPECT_EQ(canvas->background(), QColor("#ffffff"));
    // set_color shows the dark member at once and replaces the frame's pair, so the return to
    // light below brings the new pair's light member and not CARD's.
    frame->set_color(CORAL_DANGER_BG);
    EXPECT_TRUE(frame->styleSheet().contains("#2a1815"));
    Appearance::set_mode(Appearance::Mode::Light);
    EXPECT_TRUE(frame->styleSheet().contains("#fff3ef"));
}

TEST(Themed, ADeletedWidgetIsNotRestyled) {
    ScopedMode light(Appearance::Mode::Light);
    auto* label = new QWidget();
    int calls = 0;
    Themed::apply(label, [&calls] {
        ++calls;
        return QString();
    });
    delete label;
    Appearance::set_mode(Appearance::Mode::Dark);
    // The one call is made by apply itself. Deleting the widget has to end the registration, or
    // the mode change would raise the count to 2 and style a widget that is gone.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace velmora
