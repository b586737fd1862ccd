// Helpers of the clone screen tests: custom simulated machines, the drive
// picker as a user meets it, light/dark switching and screenshots that
// include the picker's two top-level windows.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "common/test_paths.h"
#include "e2e/harness.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/simulated_system.h"
#include "ui/kit/appearance.h"
#include "ui/kit/ring_progress.h"
#include "ui/screens/drive_picker.h"
#include "ui/screens/drive_tile.h"

namespace velmora::test {

// A simulated machine built from a description, in a temporary folder.
struct CustomMachine {
    explicit CustomMachine(const SimMachine& m) {
        build_machine(dir.path().toStdString(), m);
        sys = std::make_shared<SimulatedSystem>(dir.path().toStdString());
    }
    QTemporaryDir dir;
    std::shared_ptr<SimulatedSystem> sys;
};

// An empty disk of `size` bytes.
inline SimDisk plain_disk(std::int64_t number, std::string name, std::uint64_t size) {
    SimDisk d;
    d.number = number;
    d.friendly_name = std::move(name);
    d.bus_type = "SATA";
    d.media_type = "HDD";
    d.size = size;
    return d;
}

// Forces light or dark for one scope, back to light afterwards. The ring's
// image cache does not tell the modes apart, so it is emptied at each switch.
struct AppearanceScope {
    explicit AppearanceScope(bool dark) {
        Appearance::set_mode(dark ? Appearance::Mode::Dark : Appearance::Mode::Light);
        RingProgress::clear_cache();
    }
    ~AppearanceScope() {
        Appearance::set_mode(Appearance::Mode::Light);
        RingProgress::clear_cache();
    }
};

// Clicks the middle of a tile's card and returns the picker it opened.
inline DrivePicker* open_picker(App& app, DriveTile* tile) {
    EXPECT_NE(tile, nullptr);
    if (tile == nullptr) return nullptr;
    settle();  // a screen just rendered is laid out once the queue has run
    click(tile->card());
    return DrivePicker::open_on(app);
}

// The rows of the open picker, top to bottom.
inline std::vector<QWidget*> picker_rows(DrivePicker* picker) {
    std::vector<QWidget*> rows;
    if (picker == nullptr || picker->panel() == nullptr) return rows;
    for (QWidget* w : picker->panel()->findChildren<QWidget*>()) {
        if (w->property(PICKER_ROW).toBool()) rows.push_back(w);
    }
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return rows;
}

inline QString row_name(QWidget* row) {
    auto* name = row->findChild<QLabel*>("name");
    return name ? name->text() : QString();
}

// Clicks the picker row whose name is `name`.
inline void pick_row(App& app, const QString& name) {
    DrivePicker* picker = DrivePicker::open_on(app);
    ASSERT_NE(picker, nullptr) << "no picker open for " << name.toStdString();
    for (QWidget* row : picker_rows(picker)) {
        if (row_name(row).trimmed() == name) {
            click(row);
            return;
        }
    }
    FAIL() << "no row " << name.toStdString();
}

// Opens the tile's picker and chooses the row `name`.
inline void choose(App& app, DriveTile* tile, const QString& name) {
    open_picker(app, tile);
    pick_row(app, name);
}

// The window as the user sees it, with an open picker drawn over it.
inline QImage grab_with_picker(App& app) {
    QImage shot = app.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (DrivePicker* picker = DrivePicker::open_on(app)) {
        QPainter p(&shot);
        p.setOpacity(DIM_LAYER_OPACITY);
        p.fillRect(shot.rect(), qcolor(DIM_LAYER));
        p.setOpacity(1.0);
        const QPoint at = picker->panel()->geometry().topLeft() - app.geometry().topLeft();
        p.drawPixmap(at, picker->panel()->grab());
    }
    return shot;
}

inline QString save_image(const QImage& image, const QString& name) {
    const QString dir = QString::fromUtf8(paths::screenshot_dir);
    const QString path = dir + "/" + name + ".png";
    QDir().mkpath(dir);
    image.save(path);
    return path;
}

}  // namespace velmora::test
