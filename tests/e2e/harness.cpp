// End-to-end test harness.
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "app/branding.h"
#include "common/test_paths.h"
#include "ui/screens/clone_confirm_screen.h"
#include "ui/screens/clone_progress_screen.h"
#include "ui/screens/clone_select_screen.h"
#include "ui/screens/wipe_confirm_screen.h"
#include "ui/screens/wipe_progress_screen.h"
#include "ui/screens/wipe_select_screen.h"

namespace velmora::test {

// Drives a real application window inside the test process: a simulated machine kept in a
// temporary directory stands in for the hardware, and dialogs are recorded and answered from
// queues. A test builds the machine, hands its system to a session that opens the window, then
// finds widgets by what they show and sends them real mouse and key events. Lookups and input run
// the event queue themselves, so each step sees the result of the one before; work that finishes
// later needs wait_until. Widget pointers belong to the screen shown at that moment, so fetch them
// again after a screen change.
void FakeDialogs::error(QWidget*, const std::string& title, const std::string& text) {
    shown.push_back({"error", title, text, {}});
}

void FakeDialogs::warning(QWidget*, const std::string& title, const std::string& text) {
    shown.push_back({"warning", title, text, {}});
}

// The question is recorded even when no answer is queued, and an empty queue means no, so an
// unexpected question neither blocks nor confirms. With only true queued, the first call returns
// true and the second false.
bool FakeDialogs::ask_yes_no(QWidget*, const std::string& title, const std::string& text,
                             const std::string& bold) {
    shown.push_back({"yes_no", title, text, bold});
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
}

// The suggested name is recorded in the place of the text; with no answer queued the result is
// nullopt, as if no file had been chosen.
std::optional<std::string> FakeDialogs::save_file_name(QWidget*, const std::string& title,
                                                       const std::string& suggested,
                                                       const std::string&) {
    shown.push_back({"save_file", title, suggested, {}});
    if (save_answers.empty()) return std::nullopt;
    std::string chosen = save_answers.front();
    save_answers.pop_front();
    return chosen;
}

std::string source_branding_dir() {
    return std::string(paths::source_dir) + "/branding";
}

void use_branding_fonts() {
    // A function-local static runs its initialiser once per process, so later sessions reuse the
    // loaded fonts.
    static const bool done = [] {
        load_private_fonts(source_branding_dir());
        return true;
    }();
    (void)done;
}

// Only the fields of the screen shown now are filled. The rest keep their defaults, and KeptLog
// relies on this to tell which log exists.
ShownWidgets on_screen(App& app) {
    ShownWidgets w;
    if (auto* s = app.shown<CloneSelectScreen>()) {
        w.src_tile = s->src_tile();
        w.dst_tile = s->dst_tile();
        w.btn_continue = s->btn_continue();
        w.btn_mode_disk = s->btn_mode_disk();
        w.btn_mode_part = s->btn_mode_part();
    }
    if (auto* s = app.shown<CloneConfirmScreen>()) w.confirm_var = s->confirm_entry();
    if (auto* s = app.shown<CloneProgressScreen>()) {
        w.ring = s->ring();
        w.stat_done = s->stat_done();
        w.stat_speed = s->stat_speed();
        w.stat_eta = s->stat_eta();
        w.log = s->log();
    }
    if (auto* s = app.shown<WipeSelectScreen>()) {
        w.wipe_tile = s->tile();
        w.btn_wipe_continue = s->btn_continue();
        w.ssd_warn_wrap = s->ssd_holder();
        for (const auto& [key, card] : s->method_cards()) w._wipe_method_cards[key] = card;
    }
    if (auto* s = app.shown<WipeConfirmScreen>()) {
        w.wipe_confirm_name_var = s->name_entry();
        w.wipe_confirm_word_var = s->word_entry();
    }
    if (auto* s = app.shown<WipeProgressScreen>()) {
        w.wipe_ring = s->ring();
        w.wipe_stat_pass = s->stat_pass();
        w.wipe_stat_speed = s->stat_speed();
        w.wipe_stat_eta = s->stat_eta();
        w.wipe_log = s->log();
    }
    return w;
}

DemoMachine::DemoMachine(std::uint64_t unit) {
    create_demo_machine(dir.path().toStdString(), unit);
    sys = std::make_shared<SimulatedSystem>(dir.path().toStdString());
}

Session::Session(std::shared_ptr<System> sys, std::string branding)
    : dialogs(std::make_shared<FakeDialogs>()) {
    // Fonts come before the window, so its first layout already measures text with them.
    use_branding_fonts();
    AppConfig config{std::move(branding), {}, {}};
    // The lambda holds its own copy of the pointer to the list, so the test can read which
    // addresses the app asked to open.
    config.open_url = [list = opened](const std::string& url) { list->push_back(url); };
    config.reports_dir = reports.path().toStdString();
    window = std::make_unique<App>(std::move(sys), dialogs, std::move(config));
    window->resize(1080, 760);
    window->show();
    settle();
}

Session::~Session() {
    // The window goes first, while the dialogs and the reports directory still exist; settle()
    // then runs the deletions it left queued.
    window.reset();
    settle();
}

namespace {

QString text_of(QWidget* w) {
    // Other widget types yield an empty text and can be found by accessible name only.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return {};
}

}  // namespace

std::vector<QWidget*> find_all_named(QWidget* root, const QString& name) {
    settle();  // widgets added to a shown layout appear once the queue has run
    std::vector<QWidget*> found;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    // findChildren leaves out the root itself, which may be the match.
    all.prepend(root);
    for (QWidget* w : all) {
        if (!w->isVisible()) continue;
        if (w->accessibleName() == name || text_of(w) == name) found.push_back(w);
    }
    // A clickable card named like its own title label is one element: keep
    // the outermost of nested matches.
    std::vector<QWidget*> outer;
    // If A holds B and B holds C, and all three match, only A stays; two matches side by side both
    // stay, and find_named then fails with a count of 2.
    for (QWidget* w : found) {
        bool nested = false;
        for (QWidget* other : found) nested = nested || (other != w && other->isAncestorOf(w));
        if (!nested) outer.push_back(w);
    }
    return outer;
}

// Zero or several matches record a test failure and return null. To check that something is
// absent, use find_all_named.
QWidget* find_named(QWidget* root, const QString& name) {
    const std::vector<QWidget*> found = find_all_named(root, name);
    EXPECT_EQ(found.size(), 1u) << "widgets named \"" << name.toStdString() << "\"";
    return found.size() == 1 ? found.front() : nullptr;
}

QAbstractButton* find_button(QWidget* root, const QString& text) {
    settle();
    QAbstractButton* hit = nullptr;
    int count = 0;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && b->text() == text) {
            hit = b;
            ++count;
        }
    }
    EXPECT_EQ(count, 1) << "buttons \"" << text.toStdString() << "\"";
    return count == 1 ? hit : nullptr;
}

// The click goes to whatever child lies at that point, as with a real mouse, so a covering widget
// receives it instead. For a 40x20 widget at (100, 50) the centre is (19, 9), in the window (119,
// 59); a child whose corner is at (110, 55) gets it at (9, 4).
void click(QWidget* w, QPoint local) {
    ASSERT_NE(w, nullptr);
    if (local == QPoint(-1, -1)) local = w->rect().center();
    QWidget* window = w->window();
    const QPoint in_window = w->mapTo(window, local);
    QWidget* target = window->childAt(in_window);
    if (target == nullptr) target = window;
    const QPoint at = target->mapFrom(window, in_window);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    settle();
}

void click_named(QWidget* root, const QString& name) {
    QWidget* w = find_named(root, name);
    ASSERT_NE(w, nullptr) << name.toStdString();
    click(w);
}

// Keys are added to what the entry already holds; nothing is cleared first.
void type_text(QLineEdit* entry, const QString& text) {
    ASSERT_NE(entry, nullptr);
    entry->setFocus();
    QTest::keyClicks(entry, text);
    settle();
}

// The condition is tested before any event runs, so one that already holds returns at once. Events
// are pumped between tests because results reach the window through this thread's queue.
bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        // processEvents alone does not reliably run deleteLater() here, so those deletions are
        // sent explicitly. Repeating the round catches events that handlers post in turn; it does
        // not wait for worker threads.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

KeptLog::KeptLog(App& app) {
    const ShownWidgets shown = on_screen(app);
    QPlainTextEdit* box = shown.log ? shown.log.data() : shown.wipe_log.data();
    if (box == nullptr) return;
    *text_ = box->toPlainText();
    // The box is also the connection's context, so the connection ends with it, while the copied
    // text stays readable after the screen has changed.
    QObject::connect(box, &QPlainTextEdit::textChanged, box,
                     [box, text = text_] { *text = box->toPlainText(); });
}

QString save_screenshot(QWidget* w, const QString& name) {
    const QString dir = QString::fromUtf8(paths::screenshot_dir);
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    w->grab().save(path);
    return path;
}

}  // namespace velmora::test
