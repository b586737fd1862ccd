// App: construction, _render and the wizard's transitions with their checks.
#include "app/app.h"

#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "app/dialogs.h"
#include "app/ui_channel.h"
#include "engines/wipe_methods.h"
#include "inventory/drive_names.h"
#include "inventory/fmt_size.h"
#include "inventory/queries.h"
#include "ui/screens/screens.h"

namespace velmora {
namespace {

const char* const TITLE = "Velmora";
const char* const LAST_TITLE = "Velmora — LETZTE BESTÄTIGUNG";

// The queries promise never to fail outward; should one throw all the same,
// the window opens with its empty result instead of not opening at all.
template <class F, class R>
auto or_empty(F query, R empty) -> decltype(query()) {
    try {
        return query();
    } catch (...) {
        return empty;
    }
}

std::string entry_text(const QPointer<QLineEdit>& entry) {
    return entry ? entry->text().toStdString() : std::string();
}

}  // namespace

App::App(std::shared_ptr<System> system_in, std::shared_ptr<Dialogs> dialogs_in,
         AppConfig config_in)
    : active_job(std::make_shared<EngineSlot<CloneEngine>>()),
      _done_total(std::make_shared<std::atomic<std::uint64_t>>(0)),
      wipe_active_job(std::make_shared<EngineSlot<WipeEngine>>()),
      system(std::move(system_in)),
      dialogs(std::move(dialogs_in)),
      config(std::move(config_in)),
      channel_(std::make_shared<UiChannel>(this)) {
    setWindowTitle(QString::fromUtf8(TITLE));
    resize(1080, 760);
    setMinimumSize(980, 700);
    if (!config.branding_dir.empty()) {
        const QString icon = QString::fromStdString(config.branding_dir) + "/icon.ico";
        if (QFile::exists(icon)) setWindowIcon(QIcon(icon));  // an unusable file gives no icon
    }

    // The start-up queries, in this order, before the shell exists. The
    // wizard fields already hold their initial values (see app.h).
    System& sys = *system;
    boot_disk = or_empty([&] { return sys.get_boot_disk_number(); }, -1);
    disks = or_empty([&] { return disk_records(sys.query_disks()); }, std::vector<DiskRecord>{});
    volumes = or_empty([&] { return sys.query_volumes(); }, std::vector<VolumeRecord>{});
    disk_media =
        or_empty([&] { return sys.query_disk_media_types(); }, std::map<int, std::string>{});

    build_shell(*this);  // ends with _render(): the start screen
}

App::~App() {
    // Workers may still run; from here on their reports go nowhere.
    channel_->close();
}

// ---------------------------------------------------------------- rendering

void App::_clear_stage() {
    if (stage == nullptr) return;
    if (QLayout* layout = stage->layout()) {
        while (QLayoutItem* item = layout->takeAt(0)) delete item;  // widgets stay children
    }
    // Detached at once, so the stage is empty now; destroyed once control is
    // back in the event loop, since the click that led here may come from
    // one of these very widgets.
    for (QWidget* child : stage->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
}

void App::_render() {
    _clear_stage();
    if (!app_mode) {
        render_start(*this);
    } else if (*app_mode == "wipe") {
        if (screen == "wipe_select") {
            render_wipe_select(*this);
        } else if (screen == "wipe_confirm") {
            render_wipe_confirm(*this);
        } else if (screen == "wipe_running") {
            render_wipe_running(*this);
        } else {
            render_wipe_done(*this);
        }
    } else if (screen == "select") {
        render_select(*this);
    } else if (screen == "confirm") {
        render_confirm(*this);
    } else if (screen == "running") {
        render_running(*this);
    } else {
        render_done(*this);
    }
}

// ---------------------------------------------------------------- clone flow

void App::_choose_app_mode(const std::string& job) {
    app_mode = job;
    screen = job == "wipe" ? "wipe_select" : "select";
    _render();
}

void App::_back_to_start() {
    // `screen`, `mode` and `wipe_method` keep their values; the next
    // _choose_app_mode sets `screen` again.
    app_mode.reset();
    src.reset();
    dst.reset();
    wipe_target.reset();
    _render();
}

void App::_set_mode(const std::string& new_mode) {
    if (new_mode == mode) return;
    mode = new_mode;
    src.reset();
    dst.reset();
    _render();
}

void App::_to_confirm() {
    if (!src || !dst) return;
    if (src->same_drive(*dst)) {
        dialogs->error(this, TITLE, "Quelle und Ziel dürfen nicht gleich sein.");
        return;
    }
    if (dst->size < src->size) {
        dialogs->error(this, TITLE,
                       "Ziel (" + fmt_size(dst->size) + ") ist kleiner als die Quelle (" +
                           fmt_size(src->size) + ") — Klon nicht möglich.");
        return;
    }
    screen = "confirm";
    _render();
}

void App::_back_to_select() {
    screen = "select";
    _render();
}

void App::_confirm_and_start() {
    if (!src || !dst) return;  // cannot happen on the confirmation screen
    if (trim_blanks(entry_text(confirm_var)) != _confirm_name()) {
        dialogs->warning(this, TITLE, "Bitte den Namen der Zielplatte exakt eintippen.");
        return;
    }
    const std::string question = "'" + dst->display + "' wird JETZT unwiderruflich mit '" +
                                 src->display + "' überschrieben. Fortfahren?";
    if (!dialogs->ask_yes_no(this, LAST_TITLE, question)) return;
    screen = "running";
    _render();  // the progress screen exists before the first report
    _start_clone();
}

void App::_to_done() {
    screen = "done";
    _render();
}

void App::_restart() {
    src.reset();
    dst.reset();
    screen = "select";
    refresh();
    _render();
}

// ---------------------------------------------------------------- wipe flow

void App::_pick_wipe_target(const DiskSource& target) {
    wipe_target = target;
}

void App::_pick_wipe_method(const std::string& key) {
    wipe_method = key;
    refresh_method_cards(*this);
}

void App::_update_wipe_continue_state() {
    if (btn_wipe_continue) btn_wipe_continue->setEnabled(wipe_target.has_value());
}

void App::_to_wipe_confirm() {
    if (!wipe_target) return;
    screen = "wipe_confirm";
    _render();
}

void App::_back_to_wipe_select() {
    screen = "wipe_select";
    _render();
}

void App::_confirm_and_start_wipe() {
    if (!wipe_target) return;  // cannot happen on the confirmation screen
    if (trim_blanks(entry_text(wipe_confirm_name_var)) != _confirm_wipe_name()) {
        dialogs->warning(this, TITLE, "Bitte den Namen der Platte exakt eintippen.");
        return;
    }
    if (trim_blanks(entry_text(wipe_confirm_word_var)) != "LÖSCHEN") {
        dialogs->warning(this, TITLE, "Bitte zusätzlich das Wort \"LÖSCHEN\" eintippen.");
        return;
    }
    const WipeMethod* method = find_wipe_method(wipe_method);
    const std::string label = method ? method->label : wipe_method;
    const std::string question = "'" + wipe_target->display + "' wird JETZT unwiderruflich mit " +
                                 label +
                                 " überschrieben und ist danach nicht mehr wiederherstellbar. "
                                 "Fortfahren?";
    if (!dialogs->ask_yes_no(this, LAST_TITLE, question)) return;
    screen = "wipe_running";
    _render();
    _start_wipe();
}

void App::_to_wipe_done() {
    screen = "wipe_done";
    _render();
}

void App::_restart_wipe() {
    wipe_target.reset();
    screen = "wipe_select";
    refresh();
    _render();
}

// ---------------------------------------------------------------- drive lists

InventorySnapshot App::snapshot() const {
    return InventorySnapshot{disks, volumes, boot_disk, disk_media, {}};
}

std::vector<DiskSource> App::disk_sources(bool exclude_boot) const {
    System* sys = system.get();
    return velmora::disk_sources(snapshot(), exclude_boot,
                                 [sys](std::int64_t n) { return sys->disk_device_path(n); });
}

std::vector<DiskSource> App::volume_sources(bool exclude_system) const {
    System* sys = system.get();
    return velmora::volume_sources(
        snapshot(), exclude_system, system->system_drive(),
        [sys](const std::string& letter) { return sys->volume_device_path(letter); });
}

std::vector<DiskSource> App::sources(bool exclude_target) const {
    return mode == "disk" ? disk_sources(exclude_target) : volume_sources(exclude_target);
}

std::string App::_confirm_name() const {
    return dst ? confirm_name(*dst) : std::string();
}

std::string App::_confirm_wipe_name() const {
    return wipe_target ? confirm_wipe_name(*wipe_target) : std::string();
}

}  // namespace velmora
