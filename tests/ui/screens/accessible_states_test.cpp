// What screen readers learn beyond names: the mode toggle as two toggle
// buttons with one pressed, the ring as a progress bar with its percentage,
// and the check box after writing as a real check box whose state, key and
// drawing agree.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "e2e/harness.h"
#include "ui/kit/palette.h"
#include "ui/kit/ring_progress.h"
#include "ui/screens/clone_confirm_screen.h"
#include "ui/screens/clone_test_util.h"

namespace velmora {
namespace {

QAccessible::State state_of(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->state();
}

TEST(AccessibleStates, TheModeToggleReportsWhichModeIsPressed) {
    test::DemoMachine machine;
    test::Session s{machine.sys};
    App& app = s.app();
    app._choose_app_mode(AppMode::clone);
    test::settle();
    struct Step {
        const char* click;  // the segment clicked, or null for none
        CloneMode mode;
    };
    // A click on the pressed segment keeps it pressed.
    for (const Step& step :
         {Step{nullptr, CloneMode::disk}, Step{"Ganze Platte", CloneMode::disk},
          Step{"Partition", CloneMode::partition}, Step{"Partition", CloneMode::partition}}) {
        if (step.click) test::click(test::find_button(&app, step.click));
        test::settle();
        ASSERT_EQ(app.mode, step.mode);
        QPushButton* disk = test::on_screen(app).btn_mode_disk;
        QPushButton* part = test::on_screen(app).btn_mode_part;
        for (QPushButton* b : {disk, part}) {
            // Qt announces a checkable push button as a toggle (the check box role).
            EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->role(), QAccessible::CheckBox);
            EXPECT_TRUE(state_of(b).checkable);
        }
        EXPECT_EQ(state_of(disk).checked, step.mode == CloneMode::disk);
        EXPECT_EQ(state_of(part).checked, step.mode == CloneMode::partition);
    }
}

TEST(AccessibleStates, TheRingIsAProgressBarWithItsPercentage) {
    RingProgress ring(nullptr, 140);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&ring);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    // As the ring's own text rounds: halves to even.
    for (const auto& [frac, percent] :
         {std::pair{0.0, 0}, std::pair{0.425, 42}, std::pair{0.995, 100}, std::pair{1.7, 100}}) {
        ring.set(frac, {QStringLiteral("x"), QStringLiteral("Prüfe Kopie …")});
        EXPECT_EQ(value->currentValue().toInt(), percent) << frac;
        EXPECT_EQ(iface->text(QAccessible::Value), QString("%1 %").arg(percent));
    }
    EXPECT_EQ(iface->text(QAccessible::Description), "Prüfe Kopie …");
}

// The square's middle as drawn: the indigo face when checked, the card face
// when not, in both modes; Space toggles it and screen readers follow.
TEST(AccessibleStates, TheCheckBoxIsDrawnAsItIsChecked) {
    test::DemoMachine machine;
    test::Session s{machine.sys};
    App& app = s.app();
    app._choose_app_mode(AppMode::clone);
    app.pick_source(app.disk_sources().at(2));
    app.pick_target(app.disk_sources(true).at(0));
    app._to_confirm();
    for (const bool dark : {false, true}) {
        test::AppearanceScope mode(dark);  // builds the screen anew
        test::settle();
        ASSERT_NE(app.shown<CloneConfirmScreen>(), nullptr);
        QCheckBox* box = app.shown<CloneConfirmScreen>()->verify_check();
        ASSERT_NE(box, nullptr);
        for (const bool checked : {true, false}) {
            EXPECT_EQ(box->isChecked(), checked);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
            EXPECT_EQ(iface->role(), QAccessible::CheckBox);
            EXPECT_EQ(iface->state().checked, checked);
            const QImage shot = box->grab().toImage();
            // The most frequent colour inside the square (the check covers less).
            std::map<QRgb, int> counts;
            const int top = (shot.height() - 20) / 2;
            for (int y = top + 4; y < top + 16; ++y)
                for (int x = 4; x < 16; ++x) ++counts[shot.pixel(x, y)];
            const QColor seen(std::max_element(counts.begin(), counts.end(), [](auto a, auto b) {
                                  return a.second < b.second;
                              })->first);
            const QColor want = qcolor(_c(checked ? INDIGO_FACE : CARD));
            EXPECT_LE(std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
                          std::abs(seen.blue() - want.blue()),
                      6)
                << dark << checked << " " << seen.name().toStdString();
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        }
    }
}

}  // namespace
}  // namespace velmora
