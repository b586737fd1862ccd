// The window shell: the top bar (logo, product name, donate button) and the
// stage below it, into which every screen builds itself.
#include "ui/screens/window_shell.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/themed.h"
#include "ui/screens/screen_widgets.h"

namespace velmora {
namespace {

// The logo at exactly 32 x 32 (squeezed or stretched), or the emoji when the
// file is missing or is no readable image.
QLabel* make_logo(QWidget* parent, const std::string& branding_dir) {
    QImage logo;
    if (!branding_dir.empty()) {
        const QString path = QString::fromStdString(branding_dir) + "/logo.png";
        if (QFile::exists(path)) logo.load(path);
    }
    if (logo.isNull()) {
        auto* emoji = new QLabel(QStringLiteral("🧬"), parent);
        QFont font = emoji->font();  // the toolkit's default family
        font.setPixelSize(19);
        emoji->setFont(font);
        emoji->setObjectName(QStringLiteral("logo"));
        emoji->setStyleSheet(QStringLiteral("background: transparent;"));
        return emoji;
    }
    const double ratio = parent->devicePixelRatioF();
    const int side = static_cast<int>(32 * ratio + 0.5);
    QPixmap pix = QPixmap::fromImage(
        logo.convertToFormat(QImage::Format_ARGB32)
            .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pix.setDevicePixelRatio(ratio);
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("logo"));
    label->setPixmap(pix);
    label->setFixedSize(32, 32);
    label->setAccessibleName(QStringLiteral("Velmora-Logo"));
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

}  // namespace

WindowShell::WindowShell(const std::string& branding_dir, std::function<void()> on_donate,
                         QWidget* parent)
    : QWidget(parent) {
    QWidget* central = this;
    central->setObjectName(QStringLiteral("shell"));
    Themed::apply(central, [central] {
        return QString("%1 { background-color: %2; }").arg(own_selector(central), css(BG));
    });
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Top bar, 68 high whatever it holds.
    auto* bar = new RoundedFrame(central, CARD, 0);
    bar->setObjectName(QStringLiteral("top_bar"));
    bar->setFixedHeight(68);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(0);

    // 2. Brand group: logo (or emoji), 8 of space, product name; 30 to its right.
    QFrame* brand = transparent_frame(bar);
    auto* brand_row = new QHBoxLayout(brand);
    brand_row->setContentsMargins(0, 0, 0, 0);
    brand_row->setSpacing(8);
    brand_row->addWidget(make_logo(brand, branding_dir), 0, Qt::AlignVCenter);
    QLabel* name = make_label(brand, QStringLiteral("Velmora"), 19, true, INDIGO_TEXT);
    name->setObjectName(QStringLiteral("product_name"));
    brand_row->addWidget(name, 0, Qt::AlignVCenter);
    row->addWidget(brand, 0, Qt::AlignVCenter);
    row->addSpacing(30);
    row->addStretch(1);

    // 3. Donate button; the browser's answer is not awaited or checked.
    const ButtonLook donate{ColorPair::same(DONATE_FACE), ColorPair::same(DONATE_HOVER),
                            ColorPair::same(WHITE), 16};
    QPushButton* button = make_button(bar, QStringLiteral("☕  Spenden"), ui_font(11, true), donate,
                                      110, 32, std::move(on_donate));
    button->setObjectName(QStringLiteral("donate"));
    row->addWidget(button, 0, Qt::AlignVCenter);
    column->addWidget(bar);

    // 4. Stage: everything below the bar.
    auto* stage = new RoundedFrame(central, BG, 0);
    stage->setObjectName(QStringLiteral("stage"));
    stage->set_color(BG);
    auto* stage_layout = new QVBoxLayout(stage);
    stage_layout->setContentsMargins(0, 0, 0, 0);
    stage_layout->setSpacing(0);
    column->addWidget(stage, 1);
    stage_ = stage;
}

}  // namespace velmora
