// App: construction, rendering the screen the wizard is on, and its look.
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
#include "jobs/boot_entries_step.h"
#include "jobs/progress_text.h"
#include "jobs/size_shortfall.h"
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

template <class S>
std::string typed(const S* screen, QString (S::*field)() const) {
    return screen ? (screen->*field)().toStdString() : std::string();
}

std::string method_label(const std::string& key) {
    const WipeMethod* method = find_wipe_method(key);
    return method ? method->label : key;
}

int method_passes(const std::string& key) {
    const WipeMethod* method = find_wipe_method(key);
    return method ? static_cast<int>(method->passes.size()) : 0;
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
    protected_set = or_empty([&] { return sys.protected_disks(); }, ProtectedDisks{});
    volume_disk_map = query_volume_disks(sys, volumes);
    system_volume =
        or_empty([&] { return sys.system_volume_letter(); }, std::optional<std::string>{});
    // Shadow copies that a crash or power loss left behind take space on the
    // user's volumes; they are deleted in the background (each may take a
    // PowerShell run), their lines go to the console.
    std::thread([sys = system] {
        try {
            sys->delete_leftover_snapshots(
                [](const std::string& msg) { std::fprintf(stderr, "%s\n", msg.c_str()); });
        } catch (...) {
        }
    }).detach();

    shell_ = new WindowShell(config.branding_dir, [this] {
        if (config.open_url) {
            config.open_url(DONATION_URL);
        } else {
            QDesktopServices::openUrl(QUrl(QString::fromUtf8(DONATION_URL)));
        }
    });
    stage = shell_->stage();
    setCentralWidget(shell_);

    // Progress is drawn at most once per display frame; reports in between
    // only replace the one waiting.
    frame_timer_ = new QTimer(this);
    frame_timer_->setSingleShot(true);
    frame_timer_->setTimerType(Qt::PreciseTimer);
    connect(frame_timer_, &QTimer::timeout, this, [this] { _flush_progress(); });

    // Canvases hold colours of the mode they were drawn in, so a change of
    // the mode rebuilds the screen shown.
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { _redraw_for_mode(); });

    _watch_device_changes();
    _render();  // the start screen
}

App::~App() {
    system->set_device_change_listener({});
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

void App::_show(QWidget* built, QWidget* focus) {
    stage->layout()->addWidget(built);
    shown_ = built;
    // The first focus is the screen's main control, not the top bar.
    if (focus != nullptr) focus->setFocus(Qt::OtherFocusReason);
}

void App::_render() {
    _clear_stage();
    pending_clone_.reset();
    pending_wipe_.reset();
    shown_clone_.reset();
    shown_wipe_.reset();
    WizardActions& actions = *this;
    if (!app_mode) {
        auto* s = new StartScreen(StartModel{}, actions, stage);
        _show(s, s->first_focus());
        return;
    }
    switch (screen) {
        case Screen::select: {
            auto* s = new CloneSelectScreen(_clone_select_model(), actions, stage);
            _show(s, s->first_focus());
            break;
        }
        case Screen::confirm: {
            if (!src || !dst) return;  // _to_confirm enters only with both
            CloneConfirmModel model{*src,
                                    *dst,
                                    _confirm_name(),
                                    mode == CloneMode::disk,
                                    new_disk_ids,
                                    clone_verify,
                                    clone_used_only,
                                    {},
                                    unencrypted_copies};
            // A Windows disk whose start this System cannot rebuild after
            // new IDs: the choice says so before the copy.
            if (model.whole_disk && src->number())
                model.new_ids_note = start_rebuild_missing_text(*system, *src->number());
            auto* s = new CloneConfirmScreen(model, actions, stage);
            _show(s, s->first_focus());
            break;
        }
        case Screen::running: {
            if (!src || !dst) return;  // _confirm_and_start renders only with both
            auto* s = new CloneProgressScreen(CloneProgressModel{*src, *dst}, actions, stage);
            _show(s, s->first_focus());
            install_close_guard(*this);  // the job starts right after this screen
            break;
        }
        case Screen::done: {
            auto* s = new CloneDoneScreen(_clone_done_model(), actions, stage);
            _show(s, s->first_focus());
            break;
        }
        case Screen::wipe_select: {
            auto* s = new WipeSelectScreen(_wipe_select_model(), actions, stage);
            _show(s, s->first_focus());
            break;
        }
        case Screen::wipe_confirm: {
            const DiskSource target = wipe_target.value_or(DiskSource{});
            auto* s = new WipeConfirmScreen(WipeConfirmModel{target, method_label(wipe_method),
                                                             _confirm_wipe_name(), wipe_verify},
                                            actions, stage);
            _show(s, s->first_focus());
            break;
        }
        case Screen::wipe_running: {
            const DiskSource target = wipe_target.value_or(DiskSource{});
            auto* s = new WipeProgressScreen(
                WipeProgressModel{target, method_label(wipe_method), method_passes(wipe_method)},
                actions, stage);
            _show(s, s->first_focus());
            install_close_guard(*this);  // the job starts right after this screen
            break;
        }
        case Screen::wipe_done: {
            auto* s = new WipeDoneScreen(_wipe_done_model(), actions, stage);
            _show(s, s->first_focus());
            break;
        }
    }
}

CloneSelectModel App::_clone_select_model() {
    _src_map = option_map(sources());
    _dst_map = option_map(sources(/*exclude_target=*/true));
    CloneSelectModel model;
    model.mode = mode;
    model.sources = _src_map;
    model.targets = _dst_map;
    model.src = src;
    model.dst = dst;
    model.can_continue = src && dst && !src->same_drive(*dst);
    model.notice = _select_notice(/*wipe=*/false);
    model.os_name = system->os_name();
    return model;
}

WipeSelectModel App::_wipe_select_model() const {
    WipeSelectModel model;
    model.disks = option_map(disk_sources(/*exclude_boot=*/true));
    model.target = wipe_target;
    model.method = wipe_method;
    model.can_continue = wipe_target.has_value();
    model.notice = _select_notice(/*wipe=*/true);
    if (wipe_target) {
        const std::optional<std::int64_t> number = wipe_target->number();
        if (number && *number >= 0 && *number <= std::numeric_limits<int>::max()) {
            const auto it = disk_media.find(static_cast<int>(*number));
            model.ssd = it != disk_media.end() && it->second == "SSD";
        }
    }
    return model;
}

void App::_refresh_selection() {
    if (auto* s = shown<CloneSelectScreen>()) s->update(_clone_select_model());
    if (auto* s = shown<WipeSelectScreen>()) s->update(_wipe_select_model());
}

void App::pick_source(const DiskSource& d) {
    src = d;
    selection_notice.clear();
    _refresh_selection();
}

void App::pick_target(const DiskSource& d) {
    dst = d;
    selection_notice.clear();
    _refresh_selection();
}

void App::_redraw_for_mode() {
    RingProgress::clear_cache();  // its images are of the old mode
    if (DrivePicker* picker = DrivePicker::open_on(*this)) picker->close();
    if (shown_.isNull()) return;
    // What the user typed and what the job reported stay as they were.
    QString typed_a, typed_b, log;
    if (auto* s = shown<CloneConfirmScreen>()) typed_a = s->typed_name();
    if (auto* s = shown<WipeConfirmScreen>()) {
        typed_a = s->typed_name();
        typed_b = s->typed_word();
    }
    bool cancelling = false;
    if (auto* s = shown<ProgressScreen>()) {
        log = s->log()->toPlainText();
        cancelling = !s->cancel_button()->isEnabled();
    }
    const std::optional<CloneProgressView> clone_view = shown_clone_;
    const std::optional<WipeProgressView> wipe_view = shown_wipe_;
    keep_elapsed_ = shown_elapsed_;
    _render();
    keep_elapsed_.reset();
    if (auto* s = shown<CloneConfirmScreen>()) s->confirm_entry()->setText(typed_a);
    if (auto* s = shown<WipeConfirmScreen>()) {
        s->name_entry()->setText(typed_a);
        s->word_entry()->setText(typed_b);
    }
    if (auto* s = shown<ProgressScreen>(); s != nullptr && !log.isEmpty())
        s->append_log(log + "\n");
    if (auto* s = shown<CloneProgressScreen>(); s != nullptr && clone_view)
        s->show_progress(*clone_view);
    if (auto* s = shown<WipeProgressScreen>(); s != nullptr && wipe_view)
        s->show_progress(*wipe_view);
    if (auto* s = shown<ProgressScreen>(); s != nullptr && cancelling) s->show_cancelling();
    shown_clone_ = clone_view;
    shown_wipe_ = wipe_view;
}

void App::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) {
        // Canvases and cached shadows redraw themselves on their next paint;
        // repainting every widget now leaves nothing of the old mode behind.
        for (QWidget* w : findChildren<QWidget*>()) w->update();
    }
}

}  // namespace velmora
