// The read-back option's check box, drawn in the window's own style, and its
// result line.
#include "ui/screens/verify_option.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QPainter>

#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/screens/focus_ring.h"
#include "ui/screens/screen_widgets.h"

namespace velmora {
namespace {

const QString USED_ONLY_NOTE =
    QStringLiteral("Freier Platz wird nicht übertragen; die Kopie ist nicht mehr byteidentisch.");

constexpr int BOX = 20;      // the square's side
constexpr int SPACING = 10;  // between square and text
constexpr int PAD = 2;       // above and below, so the ring has room

// A QCheckBox (its role, state and keys stay Qt's) that paints a rounded
// square in palette colours: a card face with a SUBTEXT border when off, an
// indigo face with a white check when on. The whole width toggles it.
class StyledCheckBox final : public QCheckBox {
  public:
    StyledCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {BOX + SPACING + fm.horizontalAdvance(text()) + 2,
                std::max(BOX, fm.height()) + 2 * PAD};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF square(1, (height() - BOX) / 2.0 + 1, BOX - 2, BOX - 2);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(qcolor(_c(INDIGO_FACE)));
            p.drawRoundedRect(square.adjusted(-1, -1, 1, 1), 6, 6);
            const QPixmap check = icon_photo(IconKind::check_bold, WHITE, 14, devicePixelRatioF());
            p.drawPixmap(QPointF(square.center().x() - 7, square.center().y() - 7), check);
        } else {
            QPen pen(qcolor(_c(SUBTEXT)));
            pen.setWidthF(2);
            p.setPen(pen);
            p.setBrush(qcolor(_c(CARD)));
            p.drawRoundedRect(square, 5, 5);
        }
        p.setPen(qcolor(_c(TEXT)));
        p.setFont(font());
        const QRect text_rect(BOX + SPACING, 0, width() - BOX - SPACING, height());
        p.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

}  // namespace

QCheckBox* verify_checkbox(QWidget* parent, bool checked) {
    auto* box = new StyledCheckBox(QStringLiteral("Nach dem Schreiben prüfen (empfohlen)"), parent);
    box->setObjectName(QStringLiteral("verify_check"));
    box->setChecked(checked);
    box->setFont(ui_font(13));
    box->setFocusPolicy(Qt::StrongFocus);
    box->setCursor(Qt::PointingHandCursor);
    box->setAccessibleDescription(
        QStringLiteral("Liest das Geschriebene am Zwischenspeicher vorbei zurück und vergleicht "
                       "es; dauert etwa so lange wie das Schreiben."));
    add_focus_ring(box, 6);
    return box;
}

QCheckBox* used_only_checkbox(QWidget* parent, bool checked) {
    auto* box =
        new StyledCheckBox(QStringLiteral("Nur belegte Bereiche kopieren (schneller)"), parent);
    box->setObjectName(QStringLiteral("used_only_check"));
    box->setChecked(checked);
    box->setFont(ui_font(13));
    box->setFocusPolicy(Qt::StrongFocus);
    box->setCursor(Qt::PointingHandCursor);
    box->setAccessibleDescription(USED_ONLY_NOTE);
    add_focus_ring(box, 6);
    return box;
}

QString verify_summary(bool verified) {
    return verified ? QStringLiteral("Überprüft ✓") : QStringLiteral("nicht geprüft");
}

}  // namespace velmora
