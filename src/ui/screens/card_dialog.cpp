// The card dialog: its layout, the dim layer and shadow it paints behind the
// card, its buttons and keys.
#include "ui/screens/card_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/shadow.h"
#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/screen_frame.h"
#include "ui/screens/screen_widgets.h"

namespace velmora {
namespace {

constexpr int CARD_W = 480;
constexpr double RADIUS = 22;
constexpr int ICON = 44;
// Around the card when there is no window to cover: room for its shadow.
constexpr int OWN_MARGIN = 24;

QWidget* icon_square(QWidget* parent, DialogKind kind) {
    const bool calm = kind == DialogKind::warning;
    auto* canvas = new Canvas(parent, _c(CARD), ICON, ICON);
    canvas->setObjectName(QStringLiteral("dialog_icon"));
    draw_rounded_rect(canvas, 0, 0, ICON, ICON, 13, _c(calm ? INDIGO_TINT : CORAL_ICON_BG));
    draw_icon(canvas, ICON / 2.0, ICON / 2.0, 24, calm ? IconKind::info : IconKind::warn_info,
              _c(calm ? INDIGO : CORAL));
    return canvas;
}

}  // namespace

QString text_with_bold(const QString& text, const QString& bold) {
    auto escaped = [](const QString& s) {
        return s.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
    };
    const qsizetype at = bold.isEmpty() ? -1 : text.indexOf(bold);
    if (at < 0) return escaped(text);
    return escaped(text.left(at)) + "<b>" + escaped(bold) + "</b>" +
           escaped(text.mid(at + bold.size()));
}

CardDialog::CardDialog(QWidget* parent, DialogKind kind, const DialogMessage& message)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("card_dialog"));
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(message.title);
    setAccessibleName(message.title);
    setAccessibleDescription(message.text);
    dims_ = parent != nullptr;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(OWN_MARGIN, OWN_MARGIN, OWN_MARGIN, OWN_MARGIN);
    outer->addStretch(1);
    auto* middle = new QHBoxLayout();
    middle->addStretch(1);
    // The hairline keeps the card apart from the dimmed window in dark mode.
    auto* card = new RoundedFrame(this, CARD, RADIUS, 1, BORDER);
    card->setObjectName(QStringLiteral("dialog_card"));
    card->setFixedWidth(CARD_W);
    middle->addWidget(card);
    middle->addStretch(1);
    outer->addLayout(middle);
    outer->addStretch(1);
    card_ = card;

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 26, 28, 24);
    column->setSpacing(0);
    auto* head = new QHBoxLayout();
    head->setSpacing(14);
    head->addWidget(icon_square(card, kind), 0, Qt::AlignVCenter);
    QLabel* title = make_label(card, message.title, 17, true, TEXT);
    title->setObjectName(QStringLiteral("dialog_title"));
    title->setWordWrap(true);
    head->addWidget(title, 1, Qt::AlignVCenter);
    column->addLayout(head);
    column->addSpacing(16);

    text_ = make_label(card, QString(), 14, false, TEXT);
    text_->setObjectName(QStringLiteral("dialog_text"));
    text_->setWordWrap(true);
    // Drive names come from the system: every character is escaped, and
    // only the bold part is markup of our own.
    if (message.bold.isEmpty() || !message.text.contains(message.bold)) {
        text_->setTextFormat(Qt::PlainText);
        text_->setText(message.text);
    } else {
        text_->setTextFormat(Qt::RichText);
        text_->setText(text_with_bold(message.text, message.bold));
    }
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(text_);
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    if (kind == DialogKind::question) {
        // "Ja" destroys or ends something: the quiet coral outline. "Nein",
        // the safe answer, is the filled main button, the default and the
        // first focus.
        yes_ = outlined_button(card, QStringLiteral("Ja"), CORAL_TEXT, CORAL_DANGER_BG, 14, 120, 44,
                               [this] { accept(); });
        yes_->setObjectName(QStringLiteral("dialog_yes"));
        no_ = indigo_button(card, QStringLiteral("Nein"), 14, 120, 44, 18, [this] { reject(); });
        no_->setObjectName(QStringLiteral("dialog_no"));
        buttons->addWidget(yes_);
        buttons->addWidget(no_);
        yes_->setAutoDefault(true);
        no_->setAutoDefault(true);
        no_->setDefault(true);
        setTabOrder(yes_, no_);
    } else {
        ok_ = indigo_button(card, QStringLiteral("OK"), 14, 120, 44, 18, [this] { accept(); });
        ok_->setObjectName(QStringLiteral("dialog_ok"));
        ok_->setAutoDefault(true);
        ok_->setDefault(true);
        buttons->addWidget(ok_);
    }
    column->addLayout(buttons);

    if (QWidget* window = parentWidget()) {
        // The window's client area, in screen coordinates: the layer covers it.
        setGeometry(window->geometry());
    } else {
        adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
}

void CardDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QPushButton* first = no_ ? no_ : ok_;
    first->setFocus(Qt::TabFocusReason);  // shown with its ring: the keyboard is here
}

void CardDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (dims_) {
        QColor dim = qcolor(DIM_LAYER);
        dim.setAlphaF(DIM_LAYER_OPACITY);
        p.fillRect(rect(), dim);
    }
    const QRect c = card_->geometry();
    const ShadowSpec& s = SHADOW_LG;
    const QPixmap shadow = card_shadow_photo(c.width(), c.height(), RADIUS, s.dy, s.blur, s.alpha,
                                             s.pad, devicePixelRatioF());
    p.drawPixmap(c.topLeft() - QPoint(s.pad, s.pad), shadow);
}

bool CardDialog::ask(QWidget* parent, DialogKind kind, const DialogMessage& message) {
    CardDialog box(parent, kind, message);
    return box.exec() == QDialog::Accepted;
}

}  // namespace velmora
