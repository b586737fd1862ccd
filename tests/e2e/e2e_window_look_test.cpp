// Every screen of the window, the picker and the card dialogs, in both modes,
// as rendered: every text reads at 4.5:1 or more against what is really
// behind it (measured from pixels); the focus ring lies outside each control
// and contrasts 3:1 with the control and the page; Tab follows the visual
// order with no invisible stop; Escape does what "←" does; a drive change
// keeps the focus. Screenshots of each go to screenshots/look/.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QPainterPath>
#include <QTest>
#include <limits>

#include "common/test_paths.h"
#include "e2e/screen_walk.h"
#include "ui/kit/appearance.h"
#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/focus_ring.h"

namespace velmora::test {
namespace {

struct ModeScope {
    explicit ModeScope(bool dark) {
        Appearance::set_mode(dark ? Appearance::Mode::Dark : Appearance::Mode::Light);
        RingProgress::clear_cache();
    }
    ~ModeScope() {
        Appearance::set_mode(Appearance::Mode::Light);
        RingProgress::clear_cache();
    }
};

QString shot_dir() {
    const QString dir = QString::fromUtf8(paths::screenshot_dir) + "/look";
    QDir().mkpath(dir);
    return dir;
}

TEST(WindowLook, EveryTextReadsAtFourAndAHalfToOneInBothModes) {
    DemoMachine machine;
    Session s{machine.sys};
    for (const bool dark : {false, true}) {
        ModeScope mode(dark);
        int measured = 0;
        walk_screens(s.app(), [&](const QString& name, QWidget* top) {
            const QString where = name + (dark ? " dark" : " light");
            grab_as_seen(top).save(shot_dir() + "/" + name + (dark ? "_dark" : "_light") + ".png");
            for (const TextContrast& t : measure_texts(top)) {
                ++measured;
                EXPECT_GT(t.pixels, 0) << where.toStdString() << ": " << t.text.toStdString();
                EXPECT_GE(t.ratio, 4.5) << where.toStdString() << ": " << t.text.toStdString()
                                        << " (" << QColor(t.drawn).name().toStdString() << " on "
                                        << QColor(t.behind).name().toStdString() << ")";
            }
        });
        EXPECT_GT(measured, 100);  // the walk saw the screens' texts
    }
}

// The controls that Tab reaches on the window shown now, from the focus on,
// once round.
std::vector<QWidget*> tab_chain(QWidget* window) {
    std::vector<QWidget*> chain;
    QWidget* first = QApplication::focusWidget();
    if (first == nullptr) return chain;
    chain.push_back(first);
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || now == first || now->window() != window->window()) break;
        chain.push_back(now);
    }
    return chain;
}

QString describe(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    return w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName();
}

// Reading order: the next control lies below, or in the same row to the right.
bool reads_before(QWidget* top, QWidget* a, QWidget* b) {
    const QRect ra(a->mapTo(top, QPoint(0, 0)), a->size());
    const QRect rb(b->mapTo(top, QPoint(0, 0)), b->size());
    if (rb.top() >= ra.bottom() - 4) return true;
    const bool same_row = rb.top() < ra.bottom() && ra.top() < rb.bottom();
    return same_row && rb.left() >= ra.right() - 4;
}

TEST(WindowLook, TabFollowsTheVisualOrderWithoutInvisibleStops) {
    DemoMachine machine;
    Session s{machine.sys};
    s.app().activateWindow();
    walk_screens(s.app(), [&](const QString& name, QWidget* top) {
        if (qobject_cast<CardDialog*>(top)) return;  // its two buttons: see dialogs_test
        top->activateWindow();
        settle();
        const std::vector<QWidget*> chain = tab_chain(top);
        ASSERT_GE(chain.size(), 1u) << name.toStdString();
        // The chain runs from the first control in reading order: start
        // there, whatever the screen focused first.
        auto first = std::min_element(chain.begin(), chain.end(), [&](QWidget* a, QWidget* b) {
            return a != b && reads_before(top, a, b);
        });
        std::vector<QWidget*> ordered(first, chain.end());
        ordered.insert(ordered.end(), chain.begin(), first);
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            QWidget* w = ordered[i];
            const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
            EXPECT_TRUE(w->isVisible() && !r.isEmpty() && top->rect().intersects(r))
                << name.toStdString() << ": invisible stop " << describe(w).toStdString();
            if (i + 1 < ordered.size()) {
                EXPECT_TRUE(reads_before(top, w, ordered[i + 1]))
                    << name.toStdString() << ": " << describe(w).toStdString() << " → "
                    << describe(ordered[i + 1]).toStdString();
            }
        }
        if (name == "picker") {
            const bool has_close = std::any_of(chain.begin(), chain.end(), [](QWidget* w) {
                return w->objectName() == "picker_close";
            });
            EXPECT_TRUE(has_close) << "✕ of the picker is not reached by Tab";
        }
    });
}

// For each control Tab reaches: the ring's pixels (those that change when
// the ring shows) lie wholly outside the control, and their colour
// contrasts 3:1 with what is behind them and with the control's face.
TEST(WindowLook, TheFocusRingLiesOutsideAndContrastsInBothModes) {
    DemoMachine machine;
    Session s{machine.sys};
    s.app().activateWindow();
    for (const bool dark : {false, true}) {
        ModeScope mode(dark);
        int rings = 0;
        walk_screens(s.app(), [&](const QString& name, QWidget* top) {
            top->activateWindow();
            settle();
            // The ring of the first focus, placed while the screen was laid
            // out, sits where a ring placed now does.
            if (QWidget* first = QApplication::focusWidget(); first && focus_ring_of(first)) {
                const QRect placed = focus_ring_of(first)->geometry();
                first->clearFocus();
                first->setFocus(Qt::TabFocusReason);
                settle();
                EXPECT_EQ(placed, focus_ring_of(first)->geometry())
                    << name.toStdString() << ": " << describe(first).toStdString();
            }
            for (QWidget* w : tab_chain(top)) {
                w->setFocus(Qt::TabFocusReason);
                settle();
                QWidget* ring = focus_ring_of(w);
                const std::string where = name.toStdString() + (dark ? " dark: " : " light: ") +
                                          describe(w).toStdString();
                if (qobject_cast<QPlainTextEdit*>(w)) continue;  // the log: a caret, no ring
                ASSERT_NE(ring, nullptr) << where;
                ASSERT_TRUE(ring->isVisible()) << where;
                const QRect area(ring->mapTo(top, QPoint(0, 0)), ring->size());
                const QImage with = top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
                ring->hide();
                const QImage without =
                    top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
                ring->show();
                const PixelDiff d = diff_pixels(with, without);
                ASSERT_GT(d.changed, 0) << where;
                ++rings;
                EXPECT_GE(d.strongest, 3.0) << where << " against the page";
                // The control's outline, inside the ring by its gap and width.
                const QRect inner = QRect(QPoint(0, 0), area.size())
                                        .adjusted(FOCUS_RING_GAP + FOCUS_RING_WIDTH,
                                                  FOCUS_RING_GAP + FOCUS_RING_WIDTH,
                                                  -FOCUS_RING_GAP - FOCUS_RING_WIDTH,
                                                  -FOCUS_RING_GAP - FOCUS_RING_WIDTH);
                // No ring pixel inside the control: inside the stadium in its
                // rectangle, which any rounded outline of that rectangle holds.
                QPainterPath control;
                const QRectF body = QRectF(inner).adjusted(1, 1, -1, -1);
                const double round = std::min(body.width(), body.height()) / 2;
                control.addRoundedRect(body, round, round);
                const auto inside = std::count_if(d.points.begin(), d.points.end(),
                                                  [&](QPoint p) { return control.contains(p); });
                EXPECT_EQ(inside, 0) << where << ": the ring covers the control";
                // The control's face where its straight left edge begins.
                const QRgb face = without.pixel(inner.left() + 3, inner.center().y());
                EXPECT_GE(contrast_ratio(d.drawn, face), 3.0)
                    << where << " against the control " << std::hex << face;
            }
        });
        EXPECT_GT(rings, 20);
    }
}

// Headings and the faces of the cards on soft shadows share one left edge
// (a card's face sits inside its shadow margin, which reaches further out).
TEST(WindowLook, HeadingsAndCardsShareOneLeftEdge) {
    DemoMachine machine;
    Session s{machine.sys};
    int screens = 0;
    walk_screens(s.app(), [&](const QString& name, QWidget* top) {
        if (top != &s.app() || name.contains("progress") || name.contains("done")) return;
        int heading = -1, faces = std::numeric_limits<int>::max();
        for (QLabel* l : s.app().stage->findChildren<QLabel*>()) {
            if (l->isVisible() && l->font().pixelSize() == 26)
                heading = l->mapTo(&s.app(), QPoint(0, 0)).x();
        }
        for (ShadowContainer* c : s.app().stage->findChildren<ShadowContainer*>()) {
            if (c->isVisible() && c->card != nullptr)
                faces = std::min(faces, c->card->mapTo(&s.app(), QPoint(0, 0)).x());
        }
        if (faces == std::numeric_limits<int>::max()) return;
        ++screens;
        EXPECT_EQ(faces, heading) << name.toStdString();
    });
    EXPECT_GE(screens, 5);
}

TEST(WindowLook, EscapeDoesWhatTheBackLinkDoes) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    auto escape = [] {
        settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
    };
    app._choose_app_mode(AppMode::clone);
    settle();
    escape();
    EXPECT_FALSE(app.app_mode);  // "← Anderen Modus wählen"
    app._choose_app_mode(AppMode::clone);
    app.pick_source(app.disk_sources().at(2));
    app.pick_target(app.disk_sources(true).at(0));
    app._to_confirm();
    settle();
    escape();                               // from the name entry, which has the focus
    EXPECT_EQ(app.screen, Screen::select);  // "← Zurück"
    app._choose_app_mode(AppMode::wipe);
    app._pick_wipe_target(app.disk_sources(true).at(0));
    app._to_wipe_confirm();
    settle();
    escape();
    EXPECT_EQ(app.screen, Screen::wipe_select);
    escape();
    EXPECT_FALSE(app.app_mode);
    // On the start screen Escape does nothing.
    escape();
    EXPECT_FALSE(app.app_mode);
}

// A drive plugged in rebuilds the selection screen; the focus stays on the
// same control, and the ring with it.
TEST(WindowLook, ADriveChangeKeepsTheFocus) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    app.activateWindow();
    app._choose_app_mode(AppMode::clone);
    settle();
    for (const char* target : {"dst_tile", "Partition", "back_link"}) {
        QWidget* w = app.stage->findChild<QWidget*>(target);
        if (w == nullptr) w = find_button(&app, target);
        ASSERT_NE(w, nullptr) << target;
        w->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), w) << target;
        const QString before = describe(w);
        machine.sys->plug_disk(demo_plug_disk(64 * 1024), DEMO_PLUG_SERIAL);
        ASSERT_TRUE(wait_until([&] { return app.disk_sources().size() == 5; }));
        settle();
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr) << target;
        EXPECT_EQ(describe(now), before) << target;
        EXPECT_TRUE(focus_ring_of(now) && focus_ring_of(now)->isVisible()) << target;
        machine.sys->unplug_disk(demo_plug_disk(64 * 1024).number);
        ASSERT_TRUE(wait_until([&] { return app.disk_sources().size() == 4; }));
        settle();
    }
}

}  // namespace
}  // namespace velmora::test
