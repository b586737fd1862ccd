// The drive picker: the dim layer, the panel with its rows, and closing.
#include "ui/screens/drive_picker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "inventory/drive_names.h"
#include "inventory/fmt_size.h"
#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/shadow.h"
#include "ui/kit/themed.h"
#include "ui/screens/clickable.h"
#include "ui/screens/screen_widgets.h"

namespace velmora {
namespace {

constexpr int PANEL_W = 520;
constexpr double PANEL_RADIUS = 26;  // as the tiles' cards
const char* const PICKER_NAME = "drive_picker";

}  // namespace

const char* const PICKER_ROW = "picker_row";

namespace {

const Qt::WindowFlags OVERLAY_FLAGS =
    Qt::Window | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint;

// The dark layer over the main window: a primary press anywhere closes.
class DimLayer : public QWidget {
  public:
    DimLayer(QWidget* owner, std::function<void()> on_press)
        : QWidget(owner, OVERLAY_FLAGS), on_press_(std::move(on_press)) {
        setObjectName(QStringLiteral("picker_dim"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, qcolor(DIM_LAYER));
        setPalette(pal);
        setAutoFillBackground(true);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const std::function<void()> fn = on_press_;  // closing deletes us later
        fn();
    }

  private:
    std::function<void()> on_press_;
};

// The panel: Escape closes it while the keyboard focus is in it (key events
// reach it from any of its children that leave Escape alone).
class PickerPanel : public QWidget {
  public:
    PickerPanel(QWidget* owner, std::function<void()> on_escape)
        : QWidget(owner, OVERLAY_FLAGS), on_escape_(std::move(on_escape)) {
        setObjectName(QStringLiteral("picker_panel"));
        // Its rows and ✕ take the focus; the panel sees their keys.
        setFocusPolicy(Qt::NoFocus);
        // The window is the card and its shadow margin: a rounded card on a
        // soft shadow, like the cards of the screens.
        setAttribute(Qt::WA_TranslucentBackground);
    }

    RoundedFrame* card = nullptr;

    // The rows in list order, and the scroll area that holds them.
    std::vector<QWidget*> rows;
    QScrollArea* scroll = nullptr;

    // The arrow keys move between the rows (the list would scroll instead).
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                move(key, watched);
                return true;
            }
        }
        return false;
    }

    void move(int key, QObject* from) {
        if (rows.empty()) return;
        const auto at = std::find(rows.begin(), rows.end(), from);
        std::size_t i = 0;
        if (at != rows.end()) {
            const auto n = static_cast<std::size_t>(at - rows.begin());
            i = key == Qt::Key_Down ? std::min(n + 1, rows.size() - 1) : (n > 0 ? n - 1 : 0);
        }
        focus_row(i);
    }

    void focus_row(std::size_t i) {
        if (i >= rows.size()) return;
        rows[i]->setFocus(Qt::TabFocusReason);
        if (scroll) scroll->ensureWidgetVisible(rows[i], 0, 6);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (card == nullptr) return;
        QPainter p(this);
        const QRect c = card->geometry();
        const ShadowSpec& sh = SHADOW_LG;
        p.drawPixmap(c.topLeft() - QPoint(sh.pad, sh.pad),
                     card_shadow_photo(c.width(), c.height(), PANEL_RADIUS, sh.dy, sh.blur,
                                       sh.alpha, sh.pad, devicePixelRatioF()));
    }

    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key == Qt::Key_Escape) {
            const std::function<void()> fn = on_escape_;
            fn();
            return;
        }
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            move(key, focusWidget());
            return;
        }
        QWidget::keyPressEvent(event);
    }

  private:
    std::function<void()> on_escape_;
};

// One row: icon canvas, name above size; a press anywhere on it chooses.
QWidget* make_row(QWidget* parent, const DiskSource& drive, bool is_current, ColorPair accent,
                  std::function<void()> on_choose) {
    auto* row = new RoundedFrame(parent, CARD, 14, 2, is_current ? accent : BORDER);
    row->setProperty(PICKER_ROW, true);  // renaming would break its style sheet
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(12);

    auto* icon = new Canvas(row, _c(CARD), 48, 48);
    draw_disk_glyph(icon, 24, 24, 19, accent);
    layout->addWidget(icon, 0, Qt::AlignTop);

    QFrame* column = transparent_frame(row);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    const QString name = QString::fromStdString(short_name(drive.display));
    const QString size = QString::fromStdString(fmt_size(drive.size));
    QLabel* name_lbl = make_label(column, name, 14, true, TEXT);
    name_lbl->setObjectName(QStringLiteral("name"));
    name_lbl->setWordWrap(true);
    QLabel* size_lbl = make_label(column, size, 11, false, SUBTEXT);
    size_lbl->setObjectName(QStringLiteral("size"));
    lines->addWidget(name_lbl);
    lines->addWidget(size_lbl);
    lines->addStretch(1);
    layout->addWidget(column, 1);

    make_clickable(row, with_descendants(row), std::move(on_choose), name,
                   is_current ? size + ", gewählt" : size, 14);
    return row;
}

}  // namespace

int picker_panel_height(int h) {
    return std::min(600, std::max(320, h - 120));
}

DrivePicker::DrivePicker(QWidget& window, std::function<void(const DiskSource&)> on_pick,
                         std::function<void()> on_picked)
    : QObject(&window), on_pick_(std::move(on_pick)), on_picked_(std::move(on_picked)) {
    setObjectName(QString::fromUtf8(PICKER_NAME));
}

DrivePicker* DrivePicker::open_on(QWidget& window) {
    for (DrivePicker* p : window.findChildren<DrivePicker*>(QString::fromUtf8(PICKER_NAME),
                                                            Qt::FindDirectChildrenOnly)) {
        if (!p->closed_) return p;
    }
    return nullptr;
}

void DrivePicker::close() {
    if (closed_) return;
    closed_ = true;
    // Hidden now, deleted once control is back in the event loop: the press
    // that closes may come from one of these very widgets.
    for (QPointer<QWidget>* w : {&panel_, &dim_}) {
        if (*w) {
            (*w)->hide();
            (*w)->deleteLater();
        }
    }
    // The keyboard goes back to where it was when the picker opened.
    if (auto* window = qobject_cast<QWidget*>(parent())) window->activateWindow();
    if (return_focus_) return_focus_->setFocus(Qt::OtherFocusReason);
    deleteLater();
}

void DrivePicker::choose(const DiskSource& drive) {
    if (closed_) return;
    // Everything this needs after close() is copied first.
    const std::function<void(const DiskSource&)> on_pick = on_pick_;
    const std::function<void()> on_picked = on_picked_;
    const DiskSource chosen = drive;
    if (on_pick) on_pick(chosen);
    close();
    if (on_picked) on_picked();
}

DrivePicker* DrivePicker::open(QWidget& app, const OptionMap& opts,
                               const std::optional<DiskSource>& current,
                               std::function<void(const DiskSource&)> on_pick, ColorPair accent,
                               const QString& title, std::function<void()> on_picked) {
    // Position and size of the window as they are after pending layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect client = app.geometry();  // the client area, in screen coordinates
    const int x = client.x(), y = client.y(), w = client.width(), h = client.height();

    auto* picker = new DrivePicker(app, std::move(on_pick), std::move(on_picked));
    picker->return_focus_ = QApplication::focusWidget();
    QPointer<DrivePicker> guard(picker);
    auto close = [guard] {
        if (guard) guard->close();
    };

    auto* dim = new DimLayer(&app, close);
    dim->setGeometry(x, y, w, h);
    dim->setWindowOpacity(DIM_LAYER_OPACITY);  // stays opaque where unsupported
    picker->dim_ = dim;

    const int ph = picker_panel_height(h);
    auto* panel = new PickerPanel(&app, close);
    // The card is PANEL_W x ph, centred; the window around it holds its shadow.
    const int pad = SHADOW_LG.pad;
    panel->setGeometry(x + (w - PANEL_W) / 2 - pad, y + (h - ph) / 2 - pad, PANEL_W + 2 * pad,
                       ph + 2 * pad);
    panel->setAccessibleName(title);
    picker->panel_ = panel;

    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(pad, pad, pad, pad);
    auto* card = new RoundedFrame(panel, CARD, PANEL_RADIUS);
    card->setObjectName(QStringLiteral("picker_card"));
    panel->card = card;
    panel_layout->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title and ✕.
    QFrame* header = transparent_frame(card, "picker_header");
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(24, 22, 24, 10);
    QLabel* title_lbl = make_label(header, title, 18, true, TEXT);
    title_lbl->setObjectName(QStringLiteral("picker_title"));
    header_row->addWidget(title_lbl, 0, Qt::AlignVCenter);
    header_row->addStretch(1);
    QPushButton* close_btn =
        make_button(header, QStringLiteral("✕"), ui_font(13, true), ButtonLook{}, 32, 32, close);
    set_button_look(close_btn, ButtonLook{BORDER, DASH, TEXT, 16}, 0);
    close_btn->setObjectName(QStringLiteral("picker_close"));
    close_btn->setAccessibleName(QStringLiteral("Schließen"));
    // Reachable by Tab, before the rows as it stands above them; Escape
    // reaches the panel from it too.
    close_btn->setFocusPolicy(Qt::StrongFocus);
    header_row->addWidget(close_btn, 0, Qt::AlignVCenter);
    column->addWidget(header);

    // The list scrolls below the header.
    auto* scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("picker_list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // the rows take the focus, not the list around them
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QString("%1 { background: transparent; border: none; }").arg(own_selector(scroll)));
    scroll->viewport()->setAutoFillBackground(false);
    QFrame* list = transparent_frame(scroll, "picker_rows");
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(6, 6, 6, 6);  // room for a row's focus ring
    rows->setSpacing(12);                  // 6 below one row and 6 above the next
    if (opts.empty()) {
        rows->addSpacing(24);  // 30 above the text with the 6 of the list
        QLabel* empty = make_label(list, QStringLiteral("Keine passenden Laufwerke gefunden."), 13,
                                   false, SUBTEXT);
        empty->setObjectName(QStringLiteral("picker_empty"));
        rows->addWidget(empty, 0, Qt::AlignHCenter);
        rows->addSpacing(24);
    }
    std::size_t first_focus = 0;
    for (const auto& [display, drive] : opts) {
        const bool is_current = current && current->display == display;
        if (is_current) first_focus = panel->rows.size();
        const DiskSource chosen = drive;
        QWidget* row = make_row(list, drive, is_current, accent, [guard, chosen] {
            if (guard) guard->choose(chosen);
        });
        panel->rows.push_back(row);
        row->installEventFilter(panel);
        rows->addWidget(row);
    }
    panel->scroll = scroll;
    rows->addStretch(1);
    scroll->setWidget(list);
    auto* list_box = new QHBoxLayout();
    list_box->setContentsMargins(12, 0, 12, 20);
    list_box->addWidget(scroll);
    column->addLayout(list_box, 1);

    dim->show();
    panel->show();
    panel->raise();
    panel->activateWindow();
    if (panel->rows.empty()) {
        close_btn->setFocus(Qt::OtherFocusReason);  // Escape reaches the panel from there
    } else {
        panel->focus_row(first_focus);
    }
    return picker;
}

void _open_disk_picker(QWidget& app, const OptionMap& opts,
                       const std::optional<DiskSource>& current,
                       const std::function<void(const DiskSource&)>& on_pick, ColorPair accent,
                       const QString& title, const std::function<void()>& on_picked) {
    DrivePicker::open(app, opts, current, on_pick, accent, title, on_picked);
}

}  // namespace velmora
