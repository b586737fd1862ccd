// The stat row and the log box of the clone progress and result screens.
#include "ui/screens/clone_running.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>

#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/clone_pair_row.h"
#include "ui/screens/widgets.h"

namespace velmora {

QHBoxLayout* stat_row(const std::array<ShadowContainer*, 3>& cards) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // 0 | 10 · 10 | 10 · 10 | 0 between and around the three equal columns.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (i > 0) row->addSpacing(20);
        fit_height(cards[i]);
        row->addWidget(cards[i], 1);
    }
    return row;
}

QPlainTextEdit* make_log_box(QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QStringLiteral("log_box"));
    box->setReadOnly(true);
    box->setFixedHeight(80);
    box->setFont(ui_font(10, false, LOG_FONT));
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setFrameShape(QFrame::NoFrame);
    Themed::apply(box, [] {
        return QString(
                   "QPlainTextEdit { background-color: %1; color: %2; border: none; "
                   "border-radius: 14px; padding: 4px 8px; }")
            .arg(css(CARD), css(SUBTEXT));
    });
    box->setAccessibleName(QStringLiteral("Protokoll"));
    return box;
}

}  // namespace velmora
