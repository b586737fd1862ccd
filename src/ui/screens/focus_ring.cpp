// The focus ring: a halo widget placed over the control's surroundings, and
// the watcher that shows, moves and hides it with the control's focus.
#include "ui/screens/focus_ring.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui/kit/palette.h"

namespace velmora {
namespace {

const char* const WATCHER_NAME = "_velmora_focus_ring";
constexpr int REACH = FOCUS_RING_GAP + FOCUS_RING_WIDTH;  // how far the ring lies outside

// The ring itself: transparent for the mouse, painting only its line.
class Halo final : public QWidget {
  public:
    Halo(QWidget* host, double radius) : QWidget(host), radius_(radius) {
        setObjectName(QStringLiteral("focus_ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void set_radius(double r) {
        radius_ = r;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(qcolor(_c(FOCUS_RING)));
        pen.setWidthF(FOCUS_RING_WIDTH);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double half = FOCUS_RING_WIDTH / 2.0;
        const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
        const double corner = radius_ > 0 ? radius_ + FOCUS_RING_GAP + half : 0;
        p.drawRoundedRect(r, corner, corner);
    }

  private:
    double radius_;
};

class RingWatcher final : public QObject {
  public:
    RingWatcher(QWidget* control, QWidget* around, double radius)
        : QObject(control), control_(control), around_(around), radius_(radius) {
        setObjectName(QString::fromUtf8(WATCHER_NAME));
        control->installEventFilter(this);
    }
    ~RingWatcher() override {
        if (halo_) halo_->deleteLater();
    }

    void set(QWidget* around, double radius) {
        around_ = around;
        radius_ = radius;
        if (halo_) halo_->set_radius(radius);
        if (halo_ && !halo_->isHidden()) place();
    }

    QWidget* halo() const { return halo_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_) {
            switch (event->type()) {
                case QEvent::FocusIn:
                    // A click shows where the pointer is; the ring is for the keyboard.
                    if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) place();
                    break;
                case QEvent::FocusOut:
                case QEvent::Hide:
                case QEvent::EnabledChange:
                    hide();
                    break;
                default:
                    break;
            }
        }
        // A ring placed while its screen is still being laid out follows too.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && halo_ &&
            !halo_->isHidden()) {
            place();
        }
        return false;
    }

  private:
    void hide() {
        if (halo_) halo_->hide();
    }

    // Puts the ring into the nearest ancestor that holds it whole, so that
    // no edge of it is cut, and follows every widget in between.
    void place() {
        QWidget* around = around_ ? around_.data() : control_.data();
        if (around == nullptr || !control_->hasFocus()) return;
        QWidget* host = around->parentWidget();
        if (host == nullptr) return;
        QRect grown = QRect(around->mapTo(host, QPoint(0, 0)), around->size())
                          .adjusted(-REACH, -REACH, REACH, REACH);
        while (!host->rect().contains(grown) && host->parentWidget() != nullptr &&
               !host->isWindow()) {
            grown.translate(host->pos());
            host = host->parentWidget();
        }
        if (halo_ == nullptr || halo_->parentWidget() != host) {
            if (halo_) halo_->deleteLater();
            halo_ = new Halo(host, radius_);
        }
        for (const QPointer<QWidget>& w : followed_)
            if (w && w != control_) w->removeEventFilter(this);
        followed_.clear();
        for (QWidget* w = around; w != nullptr && w != host; w = w->parentWidget()) {
            if (w != control_) w->installEventFilter(this);
            followed_.emplace_back(w);
        }
        halo_->setGeometry(grown);
        halo_->raise();
        halo_->show();
    }

    QPointer<QWidget> control_;
    QPointer<QWidget> around_;
    double radius_;
    QPointer<Halo> halo_;
    std::vector<QPointer<QWidget>> followed_;
};

RingWatcher* watcher_of(QWidget* control) {
    if (control == nullptr) return nullptr;
    return control->findChild<RingWatcher*>(QString::fromUtf8(WATCHER_NAME),
                                            Qt::FindDirectChildrenOnly);
}

}  // namespace

void add_focus_ring(QWidget* control, double radius, QWidget* around) {
    if (control == nullptr) return;
    if (RingWatcher* existing = watcher_of(control)) {
        existing->set(around, radius);
        return;
    }
    new RingWatcher(control, around, radius);
}

QWidget* focus_ring_of(QWidget* control) {
    RingWatcher* w = watcher_of(control);
    return w ? w->halo() : nullptr;
}

}  // namespace velmora
