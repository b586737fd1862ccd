// End-to-end test harness: the real App offscreen on a simulated machine,
// fake message boxes, and helpers that act as a user would (click a widget
// found by its accessible name or text, type into an entry, wait for the
// event loop) and that grab screenshots.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dialogs.h"
#include "platform/sim/simulated_system.h"
#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/drive_tile.h"

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace velmora {

// The wizard's kinds print as their names in test messages.
inline std::ostream& operator<<(std::ostream& os, Screen s) {
    return os << name_of(s);
}
inline std::ostream& operator<<(std::ostream& os, AppMode m) {
    return os << name_of(m);
}
inline std::ostream& operator<<(std::ostream& os, CloneMode m) {
    return os << name_of(m);
}

}  // namespace velmora

namespace velmora::test {

// Records every box and answers the yes/no questions from a queue (an empty
// queue answers "Nein").
class FakeDialogs final : public Dialogs {
  public:
    struct Shown {
        std::string kind;  // "error", "warning", "yes_no"
        std::string title;
        std::string text;
        std::string bold;  // of a yes/no question: the part shown bold
    };

    void error(QWidget*, const std::string& title, const std::string& text) override;
    void warning(QWidget*, const std::string& title, const std::string& text) override;
    bool ask_yes_no(QWidget*, const std::string& title, const std::string& text,
                    const std::string& bold = {}) override;
    // Records a "save_file" box (its text: the suggested path) and answers
    // from save_answers (empty queue: cancelled).
    std::optional<std::string> save_file_name(QWidget*, const std::string& title,
                                              const std::string& suggested,
                                              const std::string& filter) override;

    std::vector<Shown> shown;
    std::deque<bool> answers;
    std::deque<std::string> save_answers;
};

// The folder holding the project's branding (icon, logo, fonts).
std::string source_branding_dir();
// Registers the branding fonts with Qt once, so screens draw as shipped.
void use_branding_fonts();

// A demo machine in a temporary folder, deleted with this object.
struct DemoMachine {
    explicit DemoMachine(std::uint64_t unit = 64 * 1024);
    QTemporaryDir dir;
    std::shared_ptr<SimulatedSystem> sys;
};

// Names of the demo machine's disks as the window shows them.
inline const QString SYSTEM_DISK = QStringLiteral("Disk 0 — Kestrel NV1 NVMe SSD");
inline const QString BACKUP = QStringLiteral("Disk 1 — Backup");
inline const QString STICK = QStringLiteral("Disk 2 — Stickwerk USB 3.0");

// A widget's rectangle in the coordinates of its window.
inline QRect in_window(QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// An App on `sys`, shown offscreen at 1080 x 760. Its reports go to a
// temporary folder of its own (never the user's documents), and "Bericht
// öffnen" only records the address it would open.
struct Session {
    explicit Session(std::shared_ptr<System> sys, std::string branding = source_branding_dir());
    ~Session();
    App& app() { return *window; }

    QTemporaryDir reports;
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<FakeDialogs> dialogs;
    std::unique_ptr<App> window;
};

// The widgets of the screen the window shows now, by the names the wizard's
// screens give them; a widget the shown screen does not have is null.
struct ShownWidgets {
    QPointer<DriveTile> src_tile, dst_tile, wipe_tile;
    QPointer<QPushButton> btn_continue, btn_wipe_continue, btn_mode_disk, btn_mode_part;
    QPointer<QLineEdit> confirm_var, wipe_confirm_name_var, wipe_confirm_word_var;
    QPointer<RingProgress> ring, wipe_ring;
    QPointer<QPlainTextEdit> log, wipe_log;
    QPointer<ShadowContainer> stat_done, stat_speed, stat_eta;
    QPointer<ShadowContainer> wipe_stat_pass, wipe_stat_speed, wipe_stat_eta;
    QPointer<QWidget> ssd_warn_wrap;
    std::map<std::string, QPointer<QWidget>> _wipe_method_cards;  // method key → card
};
ShownWidgets on_screen(App& app);

// Widgets inside `root` (the window included) whose accessible name, or text
// for buttons and labels, equals `name`; visible ones only, and of nested
// matches only the outermost.
std::vector<QWidget*> find_all_named(QWidget* root, const QString& name);
// The one visible widget so named; fails the test (and returns null) when
// there is none or more than one.
QWidget* find_named(QWidget* root, const QString& name);
QAbstractButton* find_button(QWidget* root, const QString& text);

// A press and release of the primary button at `local` in `w` (its centre by
// default), delivered to whatever widget the window shows at that spot, as a
// real click would be.
void click(QWidget* w, QPoint local = QPoint(-1, -1));
// Clicks the one visible widget named `name` (see find_named).
void click_named(QWidget* root, const QString& name);

// Focuses the entry and types `text` key by key.
void type_text(QLineEdit* entry, const QString& text);

// Runs the event loop until `done` holds or `timeout_ms` passes; returns done().
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);
// Lets pending posted events and deferred deletions run.
void settle();

// What the progress screen's log box shows, kept once a result screen has
// replaced it (the result screen has no log).
class KeptLog {
  public:
    explicit KeptLog(App& app);  // the log box of the progress screen shown now
    QString text() const { return *text_; }

  private:
    std::shared_ptr<QString> text_ = std::make_shared<QString>();
};

// Grabs `w` into "{screenshot dir}/{name}.png" and returns the image path.
QString save_screenshot(QWidget* w, const QString& name);

// The first widget inside `root` whose type is T (or derives from it), or
// null. Use this, not findChild<T*>(), for the kit's widget classes: they
// carry no Q_OBJECT, so qobject_cast would hand back any QWidget or QFrame.
template <class T>
T* find_child_of_type(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (auto* hit = dynamic_cast<T*>(w)) return hit;
    }
    return nullptr;
}

}  // namespace velmora::test
