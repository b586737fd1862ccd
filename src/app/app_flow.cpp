// App: the wizard's transitions in both flows, with the checks before a job starts.
#include "app/app.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <limits>
#include <thread>

#include "app/close_guard.h"
#include "app/dialogs.h"
#include "app/ui_channel.h"
#include "engines/wipe_methods.h"
#include "inventory/drive_names.h"
#include "inventory/fmt_size.h"
#include "inventory/queries.h"
#include "jobs/progress_text.h"
#include "jobs/size_shortfall.h"
#include "jobs/unencrypted_copies.h"
#include "platform/drive_change_messages.h"
#include "platform/taskbar_progress.h"
#include "ui/kit/appearance.h"
#include "ui/kit/ring_progress.h"
#include "ui/screens/clone_confirm_screen.h"
#include "ui/screens/clone_done_screen.h"
#include "ui/screens/clone_progress_screen.h"
#include "ui/screens/clone_select_screen.h"
#include "ui/screens/drive_picker.h"
#include "ui/screens/start_screen.h"
#include "ui/screens/window_shell.h"
#include "ui/screens/wipe_confirm_screen.h"
#include "ui/screens/wipe_done_screen.h"
#include "ui/screens/wipe_progress_screen.h"
#include "ui/screens/wipe_select_screen.h"

namespace velmora {
namespace {

const char* const TITLE = "Velmora";
const char* const LAST_TITLE = "Velmora — LETZTE BESTÄTIGUNG";

// Reads one text field of a screen through a pointer to its getter. A null screen gives an empty
// string, so the confirmation checks below compare against empty text instead of dereferencing
// null.
template <class S>
std::string typed(const S* screen, QString (S::*field)() const) {
    return screen ? (screen->*field)().toStdString() : std::string();
}

// Looks up the label shown for a wipe method. A key that find_wipe_method does not know is
// returned unchanged, so the question in _confirm_and_start_wipe still names something.
std::string method_label(const std::string& key) {
    const WipeMethod* method = find_wipe_method(key);
    return method ? method->label : key;
}

}  // namespace

// ---------------------------------------------------------------- clone flow

void App::_choose_app_mode(AppMode job) {
    app_mode = job;
    selection_notice.clear();
    screen = job == AppMode::wipe ? Screen::wipe_select : Screen::select;
    _render();
}

void App::_back_to_start() {
    // `screen`, `mode` and `wipe_method` keep their values; the next
    // _choose_app_mode sets `screen` again.
    app_mode.reset();
    selection_notice.clear();
    src.reset();
    dst.reset();
    // Cleared with the drives, so that a choice made for one target does not carry over to the
    // next clone.
    new_disk_ids = false;
    wipe_target.reset();
    _render();
}

void App::_set_mode(CloneMode new_mode) {
    // Choosing the current mode again must not throw away the drives already picked.
    if (new_mode == mode) return;
    mode = new_mode;
    selection_notice.clear();
    // sources() offers whole disks in one mode and volumes in the other, so a choice from the old
    // list has no place in the new one.
    src.reset();
    dst.reset();
    _render();
}

void App::_to_confirm() {
    if (!src || !dst) return;
    // This has to be tested on its own: a drive is as large as itself, so the size check below
    // would let it pass.
    if (src->same_drive(*dst)) {
        dialogs->error(this, TITLE, "Quelle und Ziel dürfen nicht gleich sein.");
        return;
    }
    // Only a smaller target is refused; equal sizes pass. With a source of 1000 bytes, a target of
    // 1000 goes on and one of 999 stops here.
    if (dst->size < src->size) {
        dialogs->error(this, TITLE, size_shortfall_text(dst->size, src->size) + ".");
        return;
    }
    selection_notice.clear();
    // Worked out for this pair of drives before _render builds the confirmation screen, so the
    // screen never starts from the prediction for an earlier pair.
    unencrypted_copies = predict_unencrypted_copies(
        *system,
        volumes_read_through_windows(*src, mode == CloneMode::disk, volumes, volume_disk_map));
    screen = Screen::confirm;
    _render();
}

// src and dst are kept, so the earlier choice is still there on the selection screen.
void App::_back_to_select() {
    screen = Screen::select;
    _render();
}

void App::_confirm_and_start() {
    if (!src || !dst) return;  // cannot happen on the confirmation screen
    if (!typed_name_matches(typed(shown<CloneConfirmScreen>(), &CloneConfirmScreen::typed_name),
                            _confirm_name())) {
        dialogs->warning(this, TITLE, "Bitte den Namen der Zielplatte exakt eintippen.");
        return;
    }
    // The disk that "Ja" destroys comes first, by its full name, in bold.
    const std::string question = "Alle Daten auf " + dst->display +
                                 " werden JETZT unwiderruflich gelöscht und mit einer Kopie von " +
                                 src->display + " überschrieben. Fortfahren?";
    // The options are copied out while the confirmation screen is still shown, since _render
    // replaces it. They stay stored even if the question is then answered with no; _start_clone
    // copies them into the job's input.
    if (auto* s = shown<CloneConfirmScreen>()) {
        clone_verify = s->verify();
        clone_used_only = s->used_only();
    }
    if (!dialogs->ask_yes_no(this, LAST_TITLE, question, dst->display)) return;
    // Must be set before the job starts: _show_job_result moves on to the result only from the
    // running screen or from a result already shown.
    screen = Screen::running;
    clone_outcome.reset();
    _render();  // the progress screen exists before the first report
    _start_clone();
}

void App::_to_done() {
    screen = Screen::done;
    _render();
}

void App::set_new_disk_ids(bool n) {
    new_disk_ids = n;
    // Updates the shown screen in place, without _render. _start_clone honours the flag only when
    // whole disks are cloned.
    if (auto* s = shown<CloneConfirmScreen>()) s->show_new_ids(n);
}

void App::_restart() {
    selection_notice.clear();
    src.reset();
    dst.reset();
    new_disk_ids = false;
    screen = Screen::select;
    // The reload runs on its own thread, so the _render below still draws the old lists; _apply
    // renders again when the new ones arrive.
    refresh();
    _render();
}

// ---------------------------------------------------------------- wipe flow

void App::_pick_wipe_target(const DiskSource& target) {
    wipe_target = target;
    selection_notice.clear();
    _refresh_selection();
}

void App::_pick_wipe_method(const std::string& key) {
    wipe_method = key;
    _refresh_selection();
}

void App::_to_wipe_confirm() {
    if (!wipe_target) return;
    selection_notice.clear();
    screen = Screen::wipe_confirm;
    _render();
}

void App::_back_to_wipe_select() {
    screen = Screen::wipe_select;
    _render();
}

void App::_confirm_and_start_wipe() {
    if (!wipe_target) return;  // cannot happen on the confirmation screen
    // The name is checked before the delete word, so if both are wrong only the name is reported.
    if (!typed_name_matches(typed(shown<WipeConfirmScreen>(), &WipeConfirmScreen::typed_name),
                            _confirm_wipe_name())) {
        dialogs->warning(this, TITLE, "Bitte den Namen der Platte exakt eintippen.");
        return;
    }
    if (!typed_delete_word_ok(typed(shown<WipeConfirmScreen>(), &WipeConfirmScreen::typed_word))) {
        dialogs->warning(this, TITLE, "Bitte zusätzlich das Wort \"LÖSCHEN\" eintippen.");
        return;
    }
    const std::string label = method_label(wipe_method);
    const std::string question = "Alle Daten auf " + wipe_target->display + " werden JETZT mit " +
                                 label +
                                 " überschrieben und sind danach nicht mehr wiederherstellbar. "
                                 "Fortfahren?";
    // Read before the question, while the screen still exists. _start_wipe turns true into
    // VerifyPasses::last and false into VerifyPasses::none.
    if (auto* s = shown<WipeConfirmScreen>()) wipe_verify = s->verify();
    if (!dialogs->ask_yes_no(this, LAST_TITLE, question, wipe_target->display)) return;
    screen = Screen::wipe_running;
    _render();
    _start_wipe();
}

void App::_to_wipe_done() {
    screen = Screen::wipe_done;
    _render();
}

// Only the target is dropped; wipe_method keeps its value for the next drive.
void App::_restart_wipe() {
    selection_notice.clear();
    wipe_target.reset();
    screen = Screen::wipe_select;
    refresh();
    _render();
}

}  // namespace velmora
