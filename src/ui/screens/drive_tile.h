// DriveTile: the clickable selection tile of the clone and wipe selection
// screens (340 × 210 card on a large soft shadow), with its fill rule. A
// click anywhere on the card opens the drive picker with the values of the
// latest fill; the tile keeps no choice of its own.
//
// Typical use (the screen builds and fills in one step):
//   DriveTile* tile = _build_tile(parent, "ZIEL", "Wird komplett überschrieben",
//                                 CORAL, CORAL_ICON_BG);
//   fill_tile(tile, TileFill{options, model.target,
//                            [&actions](const DiskSource& d) { actions.pick_target(d); },
//                            "Ziel wählen", "Ziel wählen …", "hint"});
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inventory/disk_source.h"
#include "ui/kit/palette.h"
#include "ui/kit/themed.h"  // RoundedFrame

class QLabel;

namespace velmora {

class Canvas;
class RoundedFrame;
class ShadowContainer;

using PickFn = std::function<void(const DiskSource&)>;
// The drives a tile offers: display text → drive, in order.
using OptionMap = std::vector<std::pair<std::string, DiskSource>>;

// The option map of a list of drives, keyed by their display texts.
OptionMap option_map(const std::vector<DiskSource>& drives);

class DriveTile : public QWidget {
  public:
    // Prefer _build_tile. The tile stretches with its cell; its card keeps
    // 340 × 210 at the top left, 16 in from the top and left edges.
    DriveTile(QWidget* parent, const QString& label, const QString& hint, ColorPair accent,
              ColorPair tint);

    // The card's container (from _elevated) and its widgets.
    ShadowContainer* container = nullptr;
    RoundedFrame* card() const;
    Canvas* icon_canvas = nullptr;     // 52 × 52: icon square and disk glyph
    Canvas* chevron_canvas = nullptr;  // 18 × 18: the down chevron
    QLabel* label_lbl = nullptr;       // the caption
    QLabel* title_lbl = nullptr;       // short name of the drive, or the prompt
    QLabel* sub_lbl = nullptr;         // size of the drive, or the hint

    // Picker settings, as of the latest fill.
    const ColorPair accent;  // glyph colour of the filled look; the picker's accent
    const ColorPair tint;    // icon square of the filled look
    OptionMap opts;          // the drives the picker lists, in order
    PickFn on_pick = [](const DiskSource&) {};
    std::optional<DiskSource> current;
    QString picker_title;
    // Run by the picker after on_pick, when set.
    std::function<void()> on_picked;

    // True while the tile shows the filled look (a drive is chosen).
    bool filled() const { return current.has_value(); }

  private:
    const QString caption_;
};

// Builds a tile in `parent` (not placed) showing "Wählen …" and `hint`.
DriveTile* _build_tile(QWidget* parent, const QString& label, const QString& hint, ColorPair accent,
                       ColorPair tint);

// The six values a tile is filled from, plus the optional after-pick action.
struct TileFill {
    OptionMap opts;
    std::optional<DiskSource> current;
    PickFn on_pick;
    QString picker_title;
    QString prompt;  // title of the empty look
    QString hint;    // sub-line of the empty look
    std::function<void()> on_picked = {};
};

// The fill rule: stores the values, then shows the filled look (short name
// in TEXT, size in SUBTEXT, tinted icon on a shadow) when a drive is chosen,
// else the empty look (prompt and hint in SUBTEXT on a dashed outline).
// Also renames the tile for screen readers: "{caption}: {title}".
void fill_tile(DriveTile* tile, TileFill fill);

}  // namespace velmora
