// Helpers of the wipe screen and wipe end-to-end tests: choosing a disk
// through the drive picker as a user does, forcing light or dark for one
// scope, and reading the method cards.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "ui/kit/appearance.h"
#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/drive_picker.h"
#include "ui/screens/drive_tile.h"

namespace velmora::wipe_test {

// Light or dark for one scope, light again afterwards.
struct AppearanceScope {
    explicit AppearanceScope(bool dark) {
        Appearance::set_mode(dark ? Appearance::Mode::Dark : Appearance::Mode::Light);
    }
    ~AppearanceScope() { Appearance::set_mode(Appearance::Mode::Light); }
    AppearanceScope(const AppearanceScope&) = delete;
    AppearanceScope& operator=(const AppearanceScope&) = delete;
};

// Focuses the entry and types `text` key by key, as a keyboard would send
// it: a key press and release per character, carrying the character as its
// text (QTest's key clicks know only ASCII, and "LÖSCHEN" has an umlaut).
inline void type_keys(QLineEdit* entry, const QString& text) {
    ASSERT_NE(entry, nullptr);
    entry->setFocus();
    for (const QChar ch : text) {
        const QString t(ch);
        const Qt::KeyboardModifiers mods = ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        const int key = ch.isLetter() ? ch.toUpper().unicode() : ch.unicode();
        QKeyEvent press(QEvent::KeyPress, key, mods, t);
        QKeyEvent release(QEvent::KeyRelease, key, mods, t);
        QCoreApplication::sendEvent(entry, &press);
        QCoreApplication::sendEvent(entry, &release);
    }
    test::settle();
}

// The row widgets of an open picker, in no particular order.
inline std::vector<QWidget*> picker_rows(DrivePicker* picker) {
    std::vector<QWidget*> rows;
    if (picker == nullptr || picker->panel() == nullptr) return rows;
    for (QWidget* w : picker->panel()->findChildren<QWidget*>()) {
        if (w->property(PICKER_ROW).toBool()) rows.push_back(w);
    }
    return rows;
}

// The short names in the rows of the picker open on `app`, top to bottom.
inline std::vector<QString> picker_names(App& app) {
    std::vector<QString> names;
    DrivePicker* picker = DrivePicker::open_on(app);
    if (picker == nullptr || picker->panel() == nullptr) return names;
    std::vector<QWidget*> rows = picker_rows(picker);
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (QWidget* row : rows) {
        auto* name = row->findChild<QLabel*>("name");
        names.push_back(name ? name->text() : QString());
    }
    return names;
}

// Clicks the row named `name` in the picker open on `app`.
inline void click_row(App& app, const QString& name) {
    DrivePicker* picker = DrivePicker::open_on(app);
    ASSERT_NE(picker, nullptr) << "no picker open";
    for (QWidget* row : picker_rows(picker)) {
        auto* label = row->findChild<QLabel*>("name");
        if (label && label->text() == name) {
            test::click(row);
            return;
        }
    }
    std::string seen;
    for (const QString& n : picker_names(app)) seen += n.toStdString() + "; ";
    picker->close();
    FAIL() << "no row " << name.toStdString() << " among " << seen;
}

// Clicks the tile's card, then the picker row named `name`; no picker is
// left open afterwards.
inline void choose(App& app, DriveTile* tile, const QString& name) {
    ASSERT_NE(tile, nullptr);
    test::click(tile->card());
    click_row(app, name);
    test::settle();
    EXPECT_EQ(DrivePicker::open_on(app), nullptr);
}

// What a click on the row `name` of the tile's picker does, without the
// picker: the tile's on_pick with that drive, then its on_picked if set.
inline void pick_on_tile(DriveTile* tile, const QString& name) {
    ASSERT_NE(tile, nullptr);
    for (const auto& [display, drive] : tile->opts) {
        if (QString::fromStdString(display).startsWith(name + " (")) {
            const DiskSource chosen = drive;  // the refill replaces opts
            const auto on_picked = tile->on_picked;
            tile->on_pick(chosen);
            if (on_picked) on_picked();
            return;
        }
    }
    FAIL() << "tile offers no " << name.toStdString();
}

// The method card of `key` on the shown wipe selection screen.
inline ShadowContainer* method_card_of(App& app, const std::string& key) {
    // One snapshot of the shown widgets: its map must outlive the iterator.
    const velmora::test::ShownWidgets shown = velmora::test::on_screen(app);
    const auto it = shown._wipe_method_cards.find(key);
    return it == shown._wipe_method_cards.end() ? nullptr
                                                : dynamic_cast<ShadowContainer*>(it->second.data());
}

// The keys of the cards drawn as chosen (coral border), in card order.
inline std::vector<std::string> highlighted_methods(App& app) {
    std::vector<std::string> keys;
    for (const char* key : {"fast", "dod", "paranoid"}) {
        ShadowContainer* card = method_card_of(app, key);
        if (card && card->card->border_color() == CORAL) keys.push_back(key);
    }
    return keys;
}

}  // namespace velmora::wipe_test
