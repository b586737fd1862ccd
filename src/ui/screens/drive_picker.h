// The drive picker: a half-transparent dark layer over the main window and a
// panel centred on it that lists the drives a tile offers, one clickable row
// per drive, the current choice outlined in the tile's accent colour. A row
// click stores the drive (on_pick), closes the picker and brings the screen up
// to date (on_picked, or the clone tiles' refill when there is none). A press
// on the dark layer, Escape in the panel or the ✕ button close it without a
// choice. Neither window is modal; the layer keeps the mouse off the window.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/app.h"  // OptionMap
#include "inventory/disk_source.h"
#include "ui/kit/palette.h"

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

    // Closes without a choice: panel first, then the layer. Harmless twice.
    void close();
    // What a click on the row of `drive` does.
    void choose(const DiskSource& drive);

    // The picker open on `app` now, or null.
    static DrivePicker* open_on(App& app);

    // Builds and shows both windows; see _open_disk_picker.
    static DrivePicker* open(App& app, const OptionMap& opts,
                             const std::optional<DiskSource>& current,
                             std::function<void(const DiskSource&)> on_pick, ColorPair accent,
                             const QString& title, std::function<void()> on_picked);

  private:
    DrivePicker(App& app, std::function<void(const DiskSource&)> on_pick,
                std::function<void()> on_picked);

    App& app_;
    std::function<void(const DiskSource&)> on_pick_;
    std::function<void()> on_picked_;
    QPointer<QWidget> dim_;
    QPointer<QWidget> panel_;
    bool closed_ = false;
};

// Shows the picker over `app` and returns at once. `current` is outlined when
// its display text is among `opts`; `accent` colours the outline and every
// row's disk glyph. Without `on_picked` a choice refills the clone tiles.
void _open_disk_picker(App& app, const OptionMap& opts, const std::optional<DiskSource>& current,
                       const std::function<void(const DiskSource&)>& on_pick, ColorPair accent,
                       const QString& title, const std::function<void()>& on_picked = {});

}  // namespace velmora
