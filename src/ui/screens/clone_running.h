// Pieces the clone progress and result screens share: the row of three
// equal stat cards (20 pixels between neighbours, none at the ends) and the
// progress screen's log box.
#pragma once

#include <array>

class QHBoxLayout;
class QPlainTextEdit;
class QWidget;

namespace velmora {

class ShadowContainer;

QHBoxLayout* stat_row(const std::array<ShadowContainer*, 3>& cards);

// Read-only, "Consolas" 10, CARD on SUBTEXT, 80 high, corner radius 14.
QPlainTextEdit* make_log_box(QWidget* parent);

}  // namespace velmora
