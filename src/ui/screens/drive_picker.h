// The drive picker: a half-transparent dark layer over the main window and a
// panel centred on it that lists the drives a tile offers, one clickable row
// per drive, the current choice outlined in the tile's accent colour. A row
// click (or Space/Enter on the focused row) stores the drive (on_pick),
// closes the picker and runs on_picked when set. The arrow keys move between
// the rows. A press on the dark layer, Escape or the ✕ button close it
// without a choice. Neither window is modal; the layer keeps the mouse off
// the window.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "inventory/disk_source.h"
#include "ui/kit/palette.h"
#include "ui/screens/drive_tile.h"  // OptionMap

namespace velmora {

// The panel's height for a main window `h` pixels high:
// min(600, max(320, h − 120)).
int picker_panel_height(int h);

// The dynamic property (true) that marks each row frame of a picker.
extern const char* const PICKER_ROW;

// One open picker: its two top-level windows, owned by the main window and
// built anew at every opening. It deletes itself (and them) when closed.
class DrivePicker : public QObject {
  public:
    QWidget* dim() const { return dim_; }
    QWidget* panel() const { return panel_; }

    // Where the keyboard focus goes back to when the picker closes (the
    // widget that had it when the picker opened, unless set anew since).
    QWidget* return_focus() const { return return_focus_; }
    void set_return_focus(QWidget* w) { return_focus_ = w; }

    // Closes without a choice: panel first, then the layer. Harmless twice.
    void close();
    // What a click on the row of `drive` does.
    void choose(const DiskSource& drive);

    // The picker open on the main window `window` now, or null.
    static DrivePicker* open_on(QWidget& window);

    // Builds and shows both windows; see _open_disk_picker.
    static DrivePicker* open(QWidget& window, const OptionMap& opts,
                             const std::optional<DiskSource>& current,
                             std::function<void(const DiskSource&)> on_pick, ColorPair accent,
                             const QString& title, std::function<void()> on_picked);

  private:
    DrivePicker(QWidget& window, std::function<void(const DiskSource&)> on_pick,
                std::function<void()> on_picked);

    std::function<void(const DiskSource&)> on_pick_;
    std::function<void()> on_picked_;
    QPointer<QWidget> dim_;
    QPointer<QWidget> panel_;
    QPointer<QWidget> return_focus_;  // had the keyboard focus when the picker opened
    bool closed_ = false;
};

// Shows the picker over `window` and returns at once. `current` is outlined
// when its display text is among `opts` and takes the first focus (else the
// first row does); `accent` colours the outline and every row's disk glyph.
void _open_disk_picker(QWidget& window, const OptionMap& opts,
                       const std::optional<DiskSource>& current,
                       const std::function<void(const DiskSource&)>& on_pick, ColorPair accent,
                       const QString& title, const std::function<void()>& on_picked = {});

}  // namespace velmora
