// The components several screens share: the two header pills, the summary
// card of one drive and the stat card of one figure. Each is created in
// `parent` and not placed; the caller puts it into its layout.
#pragma once

#include <QString>
#include <string>

#include "inventory/disk_source.h"
#include "ui/kit/palette.h"
#include "ui/kit/shadow.h"

class QLabel;
class QWidget;

namespace velmora {

class ShadowContainer;

// The indigo "Systemplatte geschützt" pill of the clone flow.
QWidget* _lock_pill(QWidget* parent);
// The coral "Unwiderruflich" pill of the wipe flow.
QWidget* _danger_pill(QWidget* parent);

// One drive: icon square with the disk glyph, the short name, and
// "{size} · {subtitle}". Calm: a stretchable shadow container on `shadow`;
// danger: a plain coral frame with a 2-pixel border and no shadow.
QWidget* _summary_card(QWidget* parent, const DiskSource& source, ColorPair accent,
                       ColorPair icon_bg, const QString& subtitle, bool danger, double radius = 20,
                       const ShadowSpec& shadow = SHADOW_SM);

// A label above a value, centred, on a small shadow card. The value label is
// the card's val_lbl (see below), which progress reports update.
ShadowContainer* _stat_card(QWidget* parent, const QString& label, const QString& value);

// The value label of a stat card; null for anything else.
QLabel* val_lbl(QWidget* stat_card);

// The green check mark in its 88 x 88 tinted circle that opens both result
// cards; the circle is named "check_circle", its canvas "check_canvas".
QWidget* _done_check(QWidget* parent);
// Sets a stat card's value; does nothing for a null card.
void set_stat_value(QWidget* stat_card, const QString& value);

}  // namespace velmora
