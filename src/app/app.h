// App: the main window. It holds the whole wizard state in plain fields,
// turns that state into exactly one screen (_render), and carries every
// transition between screens with its checks. The screens themselves are
// built by the functions of ui/screens/screens.h.
#pragma once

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
#include "jobs/engine_slot.h"
#include "platform/system.h"

class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class Dialogs;
class DriveTile;
class RingProgress;
class ShadowContainer;
class UiChannel;

// The window's settings that differ between the real program, the demo and
// the tests.
struct AppConfig {
    // Folder of icon.ico, logo.png and fonts/; empty or missing: no assets.
    std::string branding_dir;
    // Opens a web address in the default browser; the shell's donate button
    // calls it. Empty: QDesktopServices::openUrl.
    std::function<void(const std::string& url)> open_url;
};

// The page the donate button opens.
inline constexpr const char* DONATION_URL = "https://velmora.example/spenden";

using Clock = std::chrono::steady_clock;
using OptionMap =
    std::vector<std::pair<std::string, DiskSource>>;  // display text → drive, in order

class App : public QMainWindow {
    Q_OBJECT

  public:
    // Runs the four start-up queries on `system`, builds the shell and shows
    // the start screen (the caller calls show()).
    App(std::shared_ptr<System> system, std::shared_ptr<Dialogs> dialogs, AppConfig config = {});
    ~App() override;

    // ---- Wizard state (initial values as after construction) ----
    std::optional<std::string> app_mode;  // absent: start screen; "clone" or "wipe"
    std::string screen = "select";        // "select" … "done", "wipe_select" … "wipe_done"
    std::string mode = "disk";            // clone mode: "disk" or "partition"
    std::optional<DiskSource> src;
    std::optional<DiskSource> dst;
    std::optional<DiskSource> wipe_target;  // always of kind "disk"
    std::string wipe_method = "dod";        // key in WIPE_METHOD_LABELS

    // Inventory snapshot. boot_disk and disk_media are read once, at start.
    int boot_disk = -1;
    std::vector<DiskRecord> disks;
    std::vector<VolumeRecord> volumes;
    std::map<int, std::string> disk_media;

    // Jobs. The slots and the total are shared with the worker threads.
    std::shared_ptr<EngineSlot<CloneEngine>> active_job;
    std::optional<Clock::time_point> _run_t0;
    std::shared_ptr<std::atomic<std::uint64_t>> _done_total;
    std::shared_ptr<EngineSlot<WipeEngine>> wipe_active_job;
    std::optional<Clock::time_point> _wipe_run_t0;

    // ---- Widgets the screens record (stale once another screen is built) ----
    QFrame* stage = nullptr;  // built once by the shell, lives with the window
    // Clone selection
    QPointer<QPushButton> btn_mode_disk, btn_mode_part;
    QPointer<DriveTile> src_tile, dst_tile;
    QPointer<QPushButton> btn_continue;
    OptionMap _src_map, _dst_map;
    // Clone confirmation
    QPointer<QLineEdit> confirm_var;
    // Clone progress
    QPointer<RingProgress> ring;
    QPointer<ShadowContainer> stat_done, stat_speed, stat_eta;
    QPointer<QPlainTextEdit> log;
    // Wipe selection
    QPointer<DriveTile> wipe_tile;
    std::map<std::string, QPointer<QWidget>> _wipe_method_cards;  // method key → card
    QPointer<QWidget> ssd_warn_wrap;
    QPointer<QPushButton> btn_wipe_continue;
    // Wipe confirmation
    QPointer<QLineEdit> wipe_confirm_name_var, wipe_confirm_word_var;
    // Wipe progress
    QPointer<RingProgress> wipe_ring;
    QPointer<ShadowContainer> wipe_stat_pass, wipe_stat_speed, wipe_stat_eta;
    QPointer<QPlainTextEdit> wipe_log;

    // ---- Services ----
    const std::shared_ptr<System> system;
    const std::shared_ptr<Dialogs> dialogs;
    const AppConfig config;

    // ---- Screens and transitions (UI thread) ----
    void _render();
    void _clear_stage();
    void _choose_app_mode(const std::string& job);  // "clone" or "wipe"
    void _back_to_start();
    void _set_mode(const std::string& new_mode);  // "disk" or "partition"
    void _to_confirm();
    void _back_to_select();
    void _confirm_and_start();
    void _to_done();
    void _restart();
    void _pick_wipe_target(const DiskSource& target);
    void _pick_wipe_method(const std::string& key);
    void _update_wipe_continue_state();
    void _to_wipe_confirm();
    void _back_to_wipe_select();
    void _confirm_and_start_wipe();
    void _to_wipe_done();
    void _restart_wipe();

    // ---- Inventory reload ----
    // Starts a detached thread that runs the disk and volume queries and
    // hands the lists to _apply on the UI thread.
    void refresh();
    void _apply(std::vector<DiskRecord> new_disks, std::vector<VolumeRecord> new_volumes);

    // ---- Drive lists (built anew from the snapshot on every call) ----
    InventorySnapshot snapshot() const;
    std::vector<DiskSource> disk_sources(bool exclude_boot = false) const;
    std::vector<DiskSource> volume_sources(bool exclude_system = false) const;
    std::vector<DiskSource> sources(bool exclude_target = false) const;  // for `mode`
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

    // Posts to this window's UI thread from any thread; nothing once it is gone.
    const std::shared_ptr<UiChannel>& ui_channel() const { return channel_; }

  signals:
    // Emitted after _apply has replaced the lists (and rendered, if it did).
    void inventory_applied();

  private:
    static void _load_worker(std::shared_ptr<System> system, std::shared_ptr<UiChannel> channel,
                             App* app);

    std::shared_ptr<UiChannel> channel_;
};

}  // namespace velmora
