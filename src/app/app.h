// App: the main window. It holds the whole wizard state in plain fields,
// turns that state into exactly one screen (_render: a model for the screen
// class, and the screen built from it), and carries every transition between
// screens with its checks. The screens tell it what the user did through
// WizardActions; it keeps no widget of theirs but the screen shown.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engines/clone_engine.h"
#include "engines/wipe_engine.h"
#include "inventory/disk_source.h"
#include "inventory/records.h"
#include "inventory/source_lists.h"
#include "jobs/clone_job.h"
#include "jobs/engine_slot.h"
#include "jobs/job_outcome.h"
#include "jobs/job_report.h"
#include "jobs/progress_text.h"
#include "jobs/wipe_job.h"
#include "platform/system.h"
#include "ui/screens/clone_done_screen.h"
#include "ui/screens/clone_select_screen.h"
#include "ui/screens/drive_tile.h"  // OptionMap
#include "ui/screens/wipe_done_screen.h"
#include "ui/screens/wipe_select_screen.h"
#include "ui/screens/wizard_actions.h"
#include "ui/screens/wizard_kinds.h"

class QFrame;
class QShowEvent;
class QTimer;

namespace velmora {

class Dialogs;
class DriveChangeRegistration;
class TaskbarProgress;
class UiChannel;
class WindowShell;

// The window's settings that differ between the real program, the demo and
// the tests.
struct AppConfig {
    // Folder of icon.ico, logo.png and fonts/; empty or missing: no assets.
    std::string branding_dir;
    // Opens a web address in the default browser; the shell's donate button
    // calls it. Empty: QDesktopServices::openUrl.
    std::function<void(const std::string& url)> open_url;
    // Where job reports are saved; empty: reports_folder().
    std::string reports_dir;
};

// The page the donate button opens.
inline constexpr const char* DONATION_URL = "https://velmora.example/spenden";

using Clock = std::chrono::steady_clock;

// What a reload asks afresh about the drives of the running Windows.
struct SystemDrives {
    ProtectedDisks protected_disks;                              // System::protected_disks()
    std::optional<std::string> system_volume;                    // System::system_volume_letter()
    std::map<std::string, std::set<std::int64_t>> volume_disks;  // query_volume_disks
};

class App : public QMainWindow, public WizardActions {
    Q_OBJECT

  public:
    // Runs the four start-up queries on `system`, builds the shell and shows
    // the start screen (the caller calls show()).
    App(std::shared_ptr<System> system, std::shared_ptr<Dialogs> dialogs, AppConfig config = {});
    ~App() override;

    // ---- Wizard state (initial values as after construction) ----
    std::optional<AppMode> app_mode;  // absent: start screen
    Screen screen = Screen::select;
    CloneMode mode = CloneMode::disk;
    std::optional<DiskSource> src;
    std::optional<DiskSource> dst;
    bool new_disk_ids = false;  // whole-disk clone: new IDs for the copy (default: kept)
    // What the last clone job ended with, once it reported it.
    std::optional<JobOutcome> clone_outcome;
    std::optional<DiskSource> wipe_target;  // always of kind "disk"
    std::string wipe_method = "dod";        // key in WIPE_METHOD_LABELS
    // "Nach dem Schreiben prüfen", as last set on each confirmation screen;
    // taken when a job starts, so its result screen tells what was checked.
    bool clone_verify = true;
    bool clone_used_only = false;  // "Nur belegte Bereiche kopieren", off until chosen
    // Volumes the chosen clone would copy decrypted (BitLocker), asked when
    // the confirmation opens.
    std::vector<std::string> unencrypted_copies;
    bool wipe_verify = true;
    bool clone_verify_started_ = true;
    bool wipe_verify_started_ = true;

    // Inventory snapshot. boot_disk and disk_media are read at start;
    // boot_disk guards the lists only until a reload has asked afresh, and
    // disk_media is asked again after drives came or went.
    int boot_disk = -1;
    std::vector<DiskRecord> disks;
    std::vector<VolumeRecord> volumes;
    std::map<int, std::string> disk_media;
    // What the System names as protected and the system volume's letter
    // (absent: unknown, so no volume is offered as a target), both read at
    // start and on every reload.
    ProtectedDisks protected_set;
    // The disks each volume lies on: volumes on a protected disk are no targets.
    std::map<std::string, std::set<std::int64_t>> volume_disk_map;
    std::optional<std::string> system_volume;
    // Why a chosen drive was deselected after the drive lists changed; shown
    // on the selection screen until the next pick or screen change.
    std::string selection_notice;

    // Jobs. The slots and the total are shared with the worker threads.
    std::shared_ptr<EngineSlot<CloneEngine>> active_job;
    std::optional<Clock::time_point> _run_t0;
    std::shared_ptr<std::atomic<std::uint64_t>> _done_total;
    std::shared_ptr<EngineSlot<WipeEngine>> wipe_active_job;
    std::optional<Clock::time_point> _wipe_run_t0;

    // The job that ran last: what it was given, when it started, what it
    // ended with and its report (saved as report_path; empty until saved or
    // when saving failed).
    std::optional<CloneJobInput> _clone_input;
    std::optional<WipeJobInput> _wipe_input;
    std::chrono::system_clock::time_point _job_started;
    std::optional<JobOutcome> last_outcome;
    std::optional<JobReport> last_report;
    std::string report_path;

    // ---- The window's frame and the screen it shows ----
    QFrame* stage = nullptr;       // built once by the shell, lives with the window
    OptionMap _src_map, _dst_map;  // what the clone tiles offer, as of the last render
    // The screen shown now (null before the first render); a screen class of
    // ui/screens.
    QWidget* current_screen() const { return shown_.data(); }
    template <class T>
    T* shown() const {
        return qobject_cast<T*>(shown_.data());
    }

    // ---- Services ----
    const std::shared_ptr<System> system;
    const std::shared_ptr<Dialogs> dialogs;
    const AppConfig config;

    // ---- Screens and transitions (UI thread) ----
    void _render();
    void _clear_stage();
    void _choose_app_mode(AppMode job);
    void _back_to_start();
    void _set_mode(CloneMode new_mode);
    void _to_confirm();
    void _back_to_select();
    void _confirm_and_start();
    void _to_done();
    // Where a clone saves the list of unreadable source areas: the machine's
    // folder for a simulated one, else the folder above the reports
    // ("{Documents}/Velmora").
    std::string _unreadable_folder() const;
    void _restart();
    void _pick_wipe_target(const DiskSource& target);
    void _pick_wipe_method(const std::string& key);
    void _to_wipe_confirm();
    void _back_to_wipe_select();
    void _confirm_and_start_wipe();
    void _to_wipe_done();
    void _restart_wipe();

    // ---- Inventory reload ----
    // Starts a detached thread that runs the disk and volume queries and
    // hands the lists to _apply on the UI thread. Only the newest reload
    // started is applied: an older one that ends later is dropped. With
    // `media` it asks the disks' media types too (their numbers may have
    // moved, and a disk plugged in has none yet).
    void refresh(bool media = false);
    void _apply(std::vector<DiskRecord> new_disks, std::vector<VolumeRecord> new_volumes,
                std::optional<SystemDrives> fresh = std::nullopt,
                std::optional<std::map<int, std::string>> new_media = std::nullopt);
    // ---- Drives attached and removed (app_device_change.cpp) ----
    // UI thread: a drive came or went. Reloads once the burst of events a
    // single plug raises has passed.
    void _device_changed();
    // After a reload, while drives are being chosen: drops every chosen drive
    // the fresh lists no longer hold as it was (gone, renumbered, swapped),
    // sets selection_notice and leaves a confirmation screen for its
    // selection screen. True when it dropped one.
    bool _drop_vanished_choices();
    // The sentence the selection screen shows now: the notice of dropped
    // choices and why no target is offered, when either applies.
    std::string _select_notice(bool wipe) const;

    // ---- Drive lists (built anew from the snapshot on every call) ----
    InventorySnapshot snapshot() const;
    std::vector<DiskSource> disk_sources(bool exclude_boot = false) const;
    std::vector<DiskSource> volume_sources(bool exclude_system = false) const;
    std::vector<DiskSource> sources(bool exclude_target = false) const;  // for `mode`
    // The models of the two result screens, from the job that ran last
    // (app_results.cpp); each takes the duration now unless a rebuilt
    // screen keeps the one it showed.
    CloneDoneModel _clone_done_model();
    WipeDoneModel _wipe_done_model();
    // After a job's last report: its result screen replaces its progress
    // screen, whatever it ended with; a result screen shown is rebuilt.
    void _show_job_result(AppMode job);
    // The models of the two selection screens, from the wizard state now.
    CloneSelectModel _clone_select_model();
    WipeSelectModel _wipe_select_model() const;
    std::string _confirm_name() const;       // of dst, which must be present
    std::string _confirm_wipe_name() const;  // of wipe_target, which must be present

    // ---- Jobs (app_jobs.cpp) ----
    void _start_clone();
    void _cancel_clone();
    void _start_wipe();
    void _cancel_wipe();
    // Any thread: stamp and post one log line / one progress report to the
    // progress screen shown when it arrives.
    void _log(const std::string& msg);
    void _progress(std::uint64_t done, std::uint64_t total, double speed);
    void _wipe_log(const std::string& msg);
    void _wipe_progress(std::uint64_t done, std::uint64_t total, double speed, int pass_idx,
                        int n_passes);
    // UI thread: what the reports change on the progress screen shown now.
    // Log lines are shown in order, every one of them; progress is drawn at
    // most once per display frame (the newest report wins).
    void _show_log(AppMode job, const std::string& line);
    void _show_clone_progress(const CloneProgressView& view);
    void _show_wipe_progress(const WipeProgressView& view);
    // UI thread, the last report of every job (app_report.cpp): saves the
    // report, ends the taskbar progress and flashes the taskbar button when
    // the window is in the background.
    void _job_finished(AppMode job, const JobOutcome& outcome);
    // The folder reports are saved in (AppConfig::reports_dir or reports_folder()).
    std::string _reports_dir() const;

    // ---- WizardActions: what the screens report ----
    void choose_app_mode(AppMode m) override { _choose_app_mode(m); }
    void back_to_start() override { _back_to_start(); }
    void set_mode(CloneMode m) override { _set_mode(m); }
    void pick_source(const DiskSource& d) override;
    void pick_target(const DiskSource& d) override;
    void to_confirm() override { _to_confirm(); }
    void back_to_select() override { _back_to_select(); }
    void set_new_disk_ids(bool n) override;
    void confirm_and_start() override { _confirm_and_start(); }
    void cancel_clone() override { _cancel_clone(); }
    void restart() override { _restart(); }
    void pick_wipe_target(const DiskSource& d) override { _pick_wipe_target(d); }
    void pick_wipe_method(const std::string& key) override { _pick_wipe_method(key); }
    void to_wipe_confirm() override { _to_wipe_confirm(); }
    void back_to_wipe_select() override { _back_to_wipe_select(); }
    void confirm_and_start_wipe() override { _confirm_and_start_wipe(); }
    void cancel_wipe() override { _cancel_wipe(); }
    void restart_wipe() override { _restart_wipe(); }
    void open_report() override;
    void save_report_as() override;

    // Posts to this window's UI thread from any thread; nothing once it is gone.
    const std::shared_ptr<UiChannel>& ui_channel() const { return channel_; }

  signals:
    // Emitted after _apply has replaced the lists (and rendered, if it did).
    void inventory_applied();

  protected:
    // A change of the system's colours restyles and redraws the whole window
    // at once.
    void changeEvent(QEvent* event) override;
    // Windows: WM_DEVICECHANGE for a drive reloads the lists; the window
    // asks for disk arrivals once it has a native handle.
    bool nativeEvent(const QByteArray& event_type, void* message, qintptr* result) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _show(QWidget* screen, QWidget* focus);
    void _refresh_selection();
    void _redraw_for_mode();
    void _schedule_progress();
    void _flush_progress();
    static void _load_worker(std::shared_ptr<System> system, std::shared_ptr<UiChannel> channel,
                             App* app, std::uint64_t generation, bool media);
    void _watch_device_changes();
    // A job's worker runs (from its start to the end of its clean-up).
    bool _job_in_progress() const;
    // After a job's last report: the reload that waited for it, if any.
    void _reload_if_deferred();
    // Why no target is offered now (the system disk or volume unknown), or "".
    std::string _no_targets_reason(bool wipe) const;
    // The display texts the selection screen shown now offers (its picker's rows).
    std::vector<std::string> _offered_displays() const;

    std::shared_ptr<UiChannel> channel_;
    std::uint64_t reload_generation_ = 0;  // of the newest reload started
    // A number from start-up may name another disk after a replug, and must
    // not keep the targets open once a fresh answer says the system disk is
    // unknown.
    bool boot_disk_guards_lists_ = true;
    QTimer* device_change_timer_ = nullptr;
    bool reload_after_job_ = false;  // drives changed while a job ran
    std::unique_ptr<DriveChangeRegistration> drive_changes_;
    WindowShell* shell_ = nullptr;
    QPointer<QWidget> shown_;
    // Progress reports waiting for the next display frame.
    std::optional<CloneProgressView> pending_clone_;
    std::optional<WipeProgressView> pending_wipe_;
    QTimer* frame_timer_ = nullptr;
    QElapsedTimer last_draw_;  // since progress was last drawn
    // The figures shown last, so that a screen rebuilt for a new appearance
    // mode shows them again.
    std::optional<CloneProgressView> shown_clone_;
    std::optional<WipeProgressView> shown_wipe_;
    std::optional<double> keep_elapsed_;  // a result screen rebuilt keeps its duration
    void _start_taskbar();
    // The job's progress on the taskbar button, from its start to its end (a
    // failure's error state stays until the next job).
    std::unique_ptr<TaskbarProgress> taskbar_;
    double shown_elapsed_ = 0;
};

}  // namespace velmora
