// The drive picker: the panel's size and place at the window's default and
// minimum height, its rows (order, outline of the current choice, none for a
// current drive outside the list), the three ways to close, Escape only with
// the focus in the panel, choosing, scrolling and screen-reader names.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "ui/kit/canvas.h"
#include "ui/kit/themed.h"
#include "ui/screens/clone_test_util.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::Session;

// Builds an entry by hand, without simulated hardware. Only the display text, the size and the
// kind are set; the rest keeps its defaults. The default size of 1,000,000,000 bytes is what the
// rows show as "1.0 GB".
DiskSource drive(const std::string& display, std::uint64_t size = 1'000'000'000) {
    DiskSource d;
    d.display = display;
    d.size = size;
    d.kind = DriveKind::disk;
    return d;
}

// Numbers the entries from 0 and appends them, so the map's order is the order the rows must have.
// The rows show the text only up to " (", so the first entry reads "Disk 0 — Platte" there. With n
// = 0 the map is empty.
OptionMap options(int n) {
    OptionMap map;
    for (int i = 0; i < n; ++i) {
        const std::string display = "Disk " + std::to_string(i) + " — Platte (1.0 GB, SATA)";
        map.emplace_back(display, drive(display));
    }
    return map;
}

class Picker : public ::testing::Test {
  protected:
    // The order of these members matters: the session is built from the machine's system, and app
    // refers into the session.
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    // Filled by the choice callback with the display text of each chosen drive, in order. Closing
    // without a choice must leave it and the counter below untouched.
    std::vector<std::string> picked;
    int after = 0;

    // Opens the picker through the app's own function and returns it once the event queue has run,
    // or null if none is open. Both callbacks capture the fixture, so they write straight into
    // picked and after.
    DrivePicker* open(const OptionMap& opts, const std::optional<DiskSource>& current = {}) {
        _open_disk_picker(
            app, opts, current, [this](const DiskSource& d) { picked.push_back(d.display); }, CORAL,
            QStringLiteral("Ziel wählen"), [this] { ++after; });
        test::settle();
        return DrivePicker::open_on(app);
    }
    // Runs the event queue first, then wants no open picker and neither of its two windows left
    // among the app's children. A window that is merely hidden would still be found and fail this.
    bool closed() {
        test::settle();
        return DrivePicker::open_on(app) == nullptr &&
               app.findChildren<QWidget*>("picker_panel").isEmpty() &&
               app.findChildren<QWidget*>("picker_dim").isEmpty();
    }
};

TEST_F(Picker, PanelIsCentredAndCappedAtTheDefaultAndMinimumHeight) {
    struct Case {
        QSize window;
        int panel_h;
    };
    // The expected heights fit the window's height less 120, capped at 600: 760 gives 640 and is
    // cut to 600, 720 gives exactly 600, and 700 gives 580.
    for (const Case& c : {Case{{1080, 760}, 600}, Case{{1080, 720}, 600}, Case{{1200, 900}, 600},
                          Case{{980, 700}, 580}}) {
        app.resize(c.window);
        test::settle();
        DrivePicker* p = open(options(2));
        ASSERT_NE(p, nullptr);
        // The dim layer and the panel are windows of their own, so their positions are screen
        // coordinates, as is the geometry of the main window without its frame. That makes them
        // directly comparable.
        const QRect client = app.geometry();
        EXPECT_EQ(p->dim()->geometry(), client);
        // The card; the panel's window around it holds its shadow.
        auto* card = p->panel()->findChild<QWidget*>("picker_card");
        ASSERT_NE(card, nullptr);
        // Takes the card's corner inside the panel's window and adds that window's screen
        // position. For a client area 1080 wide the card must start (1080 - 520) / 2 = 280 to the
        // right of its left edge.
        const QRect shown(card->mapTo(p->panel(), QPoint(0, 0)) + p->panel()->pos(), card->size());
        EXPECT_EQ(shown.size(), QSize(520, c.panel_h)) << c.window.height();
        EXPECT_EQ(shown.x(), client.x() + (client.width() - 520) / 2);
        EXPECT_EQ(shown.y(), client.y() + (client.height() - c.panel_h) / 2);
        // Half of 255 is 127.5, so the value read back can be one half step off 0.5.
        EXPECT_NEAR(p->dim()->windowOpacity(), 0.5, 1.0 / 255);  // kept in 8 bits
        EXPECT_TRUE(p->dim()->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(p->panel()->windowFlags() & Qt::FramelessWindowHint);
        p->close();
        EXPECT_TRUE(closed());
    }
    EXPECT_EQ(picker_panel_height(440), 320);  // the floor, below any allowed window
    // 300 less 120 would be 180 and is raised to 320, while 440 less 120 reaches the floor
    // exactly.
    EXPECT_EQ(picker_panel_height(300), 320);
}

TEST_F(Picker, RowsFollowTheOptionsAndOutlineOnlyTheCurrentOne) {
    const OptionMap opts = options(3);
    struct Case {
        std::optional<DiskSource> current;
        int outlined;  // index, -1 for none
    };
    const Case cases[] = {
        {std::nullopt, -1},
        {opts[1].second, 1},
        {drive("Disk 9 — Verschwunden (1.0 GB, USB)"), -1},  // not among the options
    };
    for (const Case& c : cases) {
        DrivePicker* p = open(opts, c.current);
        const auto rows = test::picker_rows(p);
        ASSERT_EQ(rows.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(test::row_name(rows[i]), QString("Disk %1 — Platte").arg(i));
            auto* frame = dynamic_cast<RoundedFrame*>(rows[i]);
            ASSERT_NE(frame, nullptr);
            // The width is the same for each row; the current choice stands out by colour alone,
            // so outlining it does not shift the layout.
            EXPECT_EQ(frame->border_width(), 2);
            // The index is compared as a signed number, so that -1 matches no row and all three
            // must have the plain border colour.
            EXPECT_EQ(frame->border_color(), static_cast<int>(i) == c.outlined ? CORAL : BORDER)
                << i;
            EXPECT_EQ(rows[i]->findChild<QLabel*>("size")->text(), "1.0 GB");
        }
        p->close();
        EXPECT_TRUE(closed());
    }
}

TEST_F(Picker, ThreeWaysToCloseWithoutAChoice) {
    for (const std::string how : {"dim", "escape", "button"}) {
        for (const int n : {0, 2}) {  // also with the empty list
            DrivePicker* p = open(options(n));
            ASSERT_NE(p, nullptr);
            if (how == "dim") {
                // The point is near the corner of the layer, well clear of the centred panel.
                QTest::mouseClick(p->dim(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
            } else if (how == "escape") {
                // The focus is in the panel (on its first row, or on its ✕
                // when the list is empty); Escape reaches the panel from there.
                QWidget* focus = QApplication::focusWidget();
                ASSERT_TRUE(p->panel()->isAncestorOf(focus));
                // One comparison covers both lists: the focus must be on the close button when
                // there are no rows, and must not be there when there are two.
                EXPECT_EQ(focus->objectName() == "picker_close", n == 0);
                QTest::keyClick(focus, Qt::Key_Escape);
            } else {
                test::click(p->panel()->findChild<QPushButton*>("picker_close"));
            }
            EXPECT_TRUE(closed()) << how;
            // Neither this list nor the counter is reset between the six rounds, so one stray
            // callback in any round fails the test.
            EXPECT_TRUE(picked.empty());
            EXPECT_EQ(after, 0);
        }
    }
    // The main window takes clicks again.
    test::click(test::find_named(&app, "Klonen"));
    EXPECT_EQ(app.screen, Screen::select);
}

TEST_F(Picker, EscapeWithTheFocusElsewhereDoesNothing) {
    DrivePicker* p = open(options(2));
    app.activateWindow();
    // Moves the focus out of the panel; the key then goes to the main window, which must not pass
    // it on to the picker.
    app.setFocus();
    QTest::keyClick(&app, Qt::Key_Escape);
    test::settle();
    EXPECT_EQ(DrivePicker::open_on(app), p);
    // A right click on the dim layer does not close either.
    QTest::mouseClick(p->dim(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(DrivePicker::open_on(app), p);
    p->close();
    // The event queue has not run since the first call and p is used again, so close() must leave
    // the object alive until then.
    p->close();  // closing twice is harmless
    EXPECT_TRUE(closed());
}

TEST_F(Picker, EveryPartOfARowChoosesItsDrive) {
    const OptionMap opts = options(2);
    for (const char* part : {"row", "icon", "name", "size"}) {
        DrivePicker* p = open(opts, opts[1].second);
        QWidget* row = test::picker_rows(p).at(1);
        QWidget* target = row;
        if (std::string(part) == "icon") {
            // The icon is looked up by its type, the two labels further down by their object
            // names.
            for (QWidget* w : row->findChildren<QWidget*>()) {
                if (dynamic_cast<Canvas*>(w) != nullptr) target = w;
            }
        }
        if (std::string(part) == "name") target = row->findChild<QLabel*>("name");
        if (std::string(part) == "size") target = row->findChild<QLabel*>("size");
        ASSERT_NE(target, nullptr) << part;
        // A widget without a cursor of its own reports its parent's, so the labels and the icon
        // may simply inherit the hand from the row.
        EXPECT_EQ(target->cursor().shape(), Qt::PointingHandCursor);
        test::click(target);
        EXPECT_TRUE(closed()) << part;
    }
    // Choosing the current row again picks it again, each time.
    EXPECT_EQ(picked, std::vector<std::string>(4, opts[1].first));
    // One run for each of the four parts; a picker closed without a choice leaves this at 0.
    EXPECT_EQ(after, 4);
}

TEST_F(Picker, ManyRowsScrollBelowAFixedHeader) {
    DrivePicker* p = open(options(12));
    auto* scroll = p->panel()->findChild<QScrollArea*>("picker_list");
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    // A maximum above 0 means the content is taller than the visible part, so there is something
    // to scroll.
    EXPECT_GT(bar->maximum(), 0);
    auto* title = p->panel()->findChild<QLabel*>("picker_title");
    // Noted before scrolling, in the panel's coordinates; a title inside the scrolled area would
    // move away from it.
    const QPoint title_at = title->mapTo(p->panel(), QPoint(0, 0));
    bar->setValue(bar->maximum());
    test::settle();
    EXPECT_EQ(title->mapTo(p->panel(), QPoint(0, 0)), title_at);
    const auto rows = test::picker_rows(p);
    test::click(rows.back());  // the last row, scrolled into view
    EXPECT_EQ(picked, std::vector<std::string>{options(12).back().first});
}

TEST_F(Picker, RowsAreButtonsNamedAfterTheirDrive) {
    const OptionMap opts = options(2);
    DrivePicker* p = open(opts, opts[0].second);
    EXPECT_EQ(p->panel()->accessibleName(), "Ziel wählen");
    QWidget* row = test::picker_rows(p).at(0);
    // Qt owns this interface and keeps it in its cache, so the test must not delete it.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), "Disk 0 — Platte");
    EXPECT_EQ(iface->text(QAccessible::Description), "1.0 GB, gewählt");
    // A press from a screen reader must do what a click does: close the picker and report the
    // drive once.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(closed());
    EXPECT_EQ(picked, std::vector<std::string>{opts[0].first});
}

}  // namespace
}  // namespace velmora
