// The close guard: ask, cancel, wait for the clean-up, then close.
#include "app/close_guard.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "app/app.h"
#include "app/dialogs.h"

namespace velmora {
namespace {

// An event filter on the window holds back close events while a clone or wipe worker runs. A first
// confirmed attempt sets winding_down_ and starts a 50 ms timer, whose tick() cancels and polls
// until neither worker runs, then sets allow_ and closes the window itself. A further attempt
// during that wait offers to quit at once. Neither flag is ever reset, so an agreed wind-down
// cannot be taken back.
const char* const GUARD_NAME = "close_guard";
const char* const TITLE = "Velmora";

const char* const ASK_CLONE =
    "Der Klon läuft noch. Velmora bricht ihn jetzt ab, räumt auf (Zielplatte wieder online, "
    "Schattenkopien löschen) und schließt dann das Fenster. Das Ziel enthält danach keine "
    "vollständige Kopie. Abbrechen und beenden?";
const char* const ASK_WIPE =
    "Das Löschen läuft noch. Velmora bricht es jetzt ab, bringt die Platte wieder online und "
    "schließt dann das Fenster. Die Platte ist danach nur teilweise überschrieben. Abbrechen und "
    "beenden?";
const char* const ASK_NOW =
    "Velmora räumt noch auf. Sofort beenden? Dann kann die Zielplatte offline bleiben und "
    "Schattenkopien können zurückbleiben.";
const char* const WINDING_DOWN = "⏳ Beenden angefordert — breche ab und räume auf …";

class CloseGuard : public QObject {
  public:
    explicit CloseGuard(App& app) : QObject(&app), app_(app) {
        setObjectName(QString::fromUtf8(GUARD_NAME));
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        app.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // False passes the event on to the window, true stops it here. Once allow_ is set, the
        // workers are no longer looked at.
        if (watched != &app_ || event->type() != QEvent::Close || allow_) return false;
        const bool clone = clone_worker_running(app_);
        const bool wipe = wipe_worker_running(app_);
        if (!clone && !wipe) return false;  // nothing to protect: the plain exit
        // A close event starts out accepted, and Qt would close the window even if the filter
        // swallowed it, so it must be ignored explicitly.
        event->ignore();
        if (!winding_down_) {
            // A "Nein" leaves winding_down_ false: the job runs on and the next attempt asks this
            // question again.
            if (!app_.dialogs->ask_yes_no(&app_, TITLE, clone ? ASK_CLONE : ASK_WIPE)) return true;
            winding_down_ = true;
            if (clone) app_._log(WINDING_DOWN);
            if (wipe) app_._wipe_log(WINDING_DOWN);
            tick();
            timer_.start();
        } else if (app_.dialogs->ask_yes_no(&app_, TITLE, ASK_NOW)) {
            allow_ = true;
            // Takes back the ignore() above; returning false then lets the window handle the close
            // as usual.
            event->accept();
            return false;
        }
        return true;
    }

  private:
    // Cancels again on every tick: while the job prepares, its engine does
    // not exist yet and a cancel reaches nothing; it does once it is set.
    void tick() {
        const bool clone = clone_worker_running(app_);
        const bool wipe = wipe_worker_running(app_);
        // The running check also guarantees that active_job is not null here.
        if (clone) app_.active_job->cancel();
        if (wipe) app_.wipe_active_job->cancel();
        if (clone || wipe) return;
        timer_.stop();
        allow_ = true;
        app_.close();
    }

    App& app_;
    QTimer timer_;
    bool winding_down_ = false;
    bool allow_ = false;
};

}  // namespace

void install_close_guard(App& app) {
    // The guard is a direct child of the window, found by its object name; a second filter would
    // ask everything twice.
    if (app.findChild<QObject*>(QString::fromUtf8(GUARD_NAME), Qt::FindDirectChildrenOnly)) return;
    new CloseGuard(app);
}

bool clone_worker_running(const App& app) {
    return app.active_job && app.active_job->worker_running();
}

bool wipe_worker_running(const App& app) {
    return app.wipe_active_job && app.wipe_active_job->worker_running();
}

}  // namespace velmora
