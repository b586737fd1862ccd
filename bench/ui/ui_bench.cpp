// velmora-ui-bench: runs a clone (or a wipe) on a simulated machine as fast as
// the machine allows, inside the real window (offscreen), and measures how
// long the UI event loop keeps events waiting while the job reports after
// every 8 MiB chunk, and whether the process's memory stays flat.
//
//   velmora-ui-bench clone|wipe [--size-mib N] [--dir PATH] [--busy-ui-ms N]
//   → one JSON line: worst and 99th-percentile event-loop delay, the delay
//     budget ratio (worst / 50 ms), chunks reported per second, and the
//     resident memory before, at its peak and at the end.
//
// Two probes measure the delay. A timer due every 5 ms records how late it
// fires (a busy UI thread fires it late). A probe thread posts a closure to
// the UI thread every 5 ms and records how long it waited in the queue; this
// is what a click or a repaint waits behind, queued job reports included.
//
// --busy-ui-ms N keeps the UI thread busy for N ms out of every 10, standing
// in for a slower machine: reports then arrive faster than the window can
// show them, and shown_per_report tells how many it skipped.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/dialogs.h"
#include "app/ui_channel.h"
#include "engines/wipe_methods.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/simulated_system.h"
#include "ui/kit/ring_progress.h"

namespace {

using namespace velmora;
using Ms = std::chrono::duration<double, std::milli>;
using SteadyClock = std::chrono::steady_clock;

constexpr double BUDGET_MS = 50.0;
constexpr int PROBE_MS = 5;

// The benchmark answers every question with "Ja" and never shows a box.
class YesDialogs final : public Dialogs {
  public:
    void error(QWidget*, const std::string&, const std::string& text) override {
        std::fprintf(stderr, "Fehler: %s\n", text.c_str());
    }
    void warning(QWidget*, const std::string&, const std::string& text) override {
        std::fprintf(stderr, "Warnung: %s\n", text.c_str());
    }
    bool ask_yes_no(QWidget*, const std::string&, const std::string&, const std::string&) override {
        return true;
    }
    std::optional<std::string> save_file_name(QWidget*, const std::string&, const std::string&,
                                              const std::string&) override {
        return std::nullopt;
    }
};

long rss_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// CPU seconds the calling thread has used.
double thread_cpu_s() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    return v[i];
}

struct Samples {
    std::mutex mu;
    std::vector<double> queue_ms;  // waits of the probe thread's closures while copying
    double worst_result_ms = 0;    // the longest wait once the result screen is shown
};

SimDisk empty_disk(std::int64_t number, const char* name, std::uint64_t size) {
    SimDisk d;
    d.number = number;
    d.friendly_name = name;
    d.bus_type = "SATA";
    d.media_type = "SSD";
    d.size = size;
    return d;
}

int usage() {
    std::fputs(
        "usage: velmora-ui-bench clone|wipe [--size-mib N] [--dir PATH] [--busy-ui-ms N]"
        " [--method fast|dod|paranoid]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 2) return usage();
    const std::string job = argv[1];
    if (job != "clone" && job != "wipe") return usage();
    std::uint64_t size_mib = 2048;
    std::string dir_arg;
    int busy_ui_ms = 0;
    std::string method = "fast";  // the wipe's method
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--size-mib") {
            size_mib = std::stoull(argv[i + 1]);
        } else if (opt == "--busy-ui-ms") {
            busy_ui_ms = std::stoi(argv[i + 1]);
        } else if (opt == "--dir") {
            dir_arg = argv[i + 1];
        } else if (opt == "--method" && find_wipe_method(argv[i + 1])) {
            method = argv[i + 1];
        } else {
            return usage();
        }
    }
    QApplication qapp(argc, argv);

    // A boot disk, a source and a target of the chosen size; image files in
    // a temporary folder (the source stays sparse: it reads as fast as memory).
    QTemporaryDir folder(dir_arg.empty()
                             ? QDir::tempPath() + "/velmora-ui-bench-XXXXXX"
                             : QString::fromStdString(dir_arg) + "/velmora-ui-bench-XXXXXX");
    if (!folder.isValid()) {
        std::fputs("velmora-ui-bench: kein temporärer Ordner\n", stderr);
        return 1;
    }
    const std::uint64_t size = size_mib << 20;
    SimMachine m;
    m.boot_disk = 0;
    m.disks = {empty_disk(0, "System", 1 << 20), empty_disk(1, "Quelle", size),
               empty_disk(2, "Ziel", size)};
    build_machine(folder.path().toStdString(), m);
    auto sys = std::make_shared<SimulatedSystem>(folder.path().toStdString());

    AppConfig config;
    config.reports_dir = folder.path().toStdString() + "/Berichte";  // gone with the folder
    App app(sys, std::make_shared<YesDialogs>(), config);
    app.resize(1080, 760);
    app.show();
    QCoreApplication::processEvents();
    const long rss_before = rss_kib();

    const Screen done_screen = job == "clone" ? Screen::done : Screen::wipe_done;

    // Probe 1: a timer that should fire every PROBE_MS.
    std::vector<double> timer_late_ms;
    QElapsedTimer since_tick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(PROBE_MS);
    double timer_late_result_ms = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double late =
            std::max(0.0, static_cast<double>(since_tick.nsecsElapsed()) / 1e6 - PROBE_MS);
        if (app.screen == done_screen) {
            timer_late_result_ms = std::max(timer_late_result_ms, late);
        } else {
            timer_late_ms.push_back(late);
        }
        since_tick.restart();
    });

    // Probe 2: closures posted from another thread, as the job's are.
    Samples samples;
    std::atomic<bool> stop{false};
    std::shared_ptr<UiChannel> channel = app.ui_channel();
    std::thread prober([&] {
        while (!stop.load()) {
            const auto posted = SteadyClock::now();
            channel->post([&samples, &app, &done_screen, posted] {
                const double waited = Ms(SteadyClock::now() - posted).count();
                std::lock_guard lock(samples.mu);
                // A wait that ends on the result screen waited behind building it.
                if (app.screen == done_screen) {
                    samples.worst_result_ms = std::max(samples.worst_result_ms, waited);
                } else {
                    samples.queue_ms.push_back(waited);
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(PROBE_MS));
        }
    });

    long rss_peak = rss_before;
    QTimer memory;
    memory.setInterval(100);
    auto t0 = SteadyClock::now();
    double cpu0 = 0;
    double copy_s = 0, copy_cpu_s = 0;  // the last sample before the result screen
    QObject::connect(&memory, &QTimer::timeout, [&] {
        rss_peak = std::max(rss_peak, rss_kib());
        if (app.screen == done_screen) return;
        copy_s = Ms(SteadyClock::now() - t0).count() / 1000;
        copy_cpu_s = thread_cpu_s() - cpu0;
    });

    QTimer busy;
    busy.setInterval(10);
    QObject::connect(&busy, &QTimer::timeout, [busy_ui_ms] {
        const auto until = SteadyClock::now() + std::chrono::milliseconds(busy_ui_ms);
        while (SteadyClock::now() < until) {
        }
    });

    // Start the job the way the confirmation does: progress screen first.
    const std::vector<DiskSource> disks = app.disk_sources();
    app.app_mode = app_mode_named(job);
    if (job == "clone") {
        app.mode = CloneMode::disk;
        app.src = disks.at(1);
        app.dst = disks.at(2);
        app.screen = Screen::running;
    } else {
        app.wipe_target = disks.at(2);
        app.wipe_method = method;
        app.screen = Screen::wipe_running;
    }
    app._render();
    t0 = SteadyClock::now();
    cpu0 = thread_cpu_s();
    const CacheStats ring0 = RingProgress::cache_stats();
    const CacheStats shadow0 = shadow_cache_stats();
    since_tick.start();
    tick.start();
    memory.start();
    if (busy_ui_ms > 0) busy.start();
    if (job == "clone") {
        app._start_clone();
    } else {
        app._start_wipe();
    }
    const auto ended = [&] {
        // The result screen (every end has one now), or a job whose worker
        // has returned (it holds the slot until then).
        const long holders =
            job == "clone" ? app.active_job.use_count() : app.wipe_active_job.use_count();
        return app.screen == done_screen || holders == 1;
    };
    // The window's own event loop, as in the program, until the job has ended.
    QEventLoop loop;
    QTimer check;
    check.setInterval(20);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (ended()) loop.quit();
    });
    check.start();
    loop.exec();
    const double seconds = Ms(SteadyClock::now() - t0).count() / 1000;
    tick.stop();
    memory.stop();
    busy.stop();
    stop.store(true);
    prober.join();
    QCoreApplication::processEvents();
    const long rss_end = rss_kib();
    const CacheStats ring1 = RingProgress::cache_stats();
    const CacheStats shadow1 = shadow_cache_stats();
    const double redraws =
        static_cast<double>((ring1.hits + ring1.misses) - (ring0.hits + ring0.misses));

    std::vector<double> queue;
    double worst_result = 0;
    {
        std::lock_guard lock(samples.mu);
        queue = samples.queue_ms;
        worst_result = samples.worst_result_ms;
    }
    const double worst_queue = queue.empty() ? 0 : *std::max_element(queue.begin(), queue.end());
    const double worst_timer =
        timer_late_ms.empty() ? 0 : *std::max_element(timer_late_ms.begin(), timer_late_ms.end());
    const double worst = std::max(worst_queue, worst_timer);
    worst_result = std::max(worst_result, timer_late_result_ms);
    const double chunks = static_cast<double>(size) / 8388608.0;
    // A failed job reaches a result screen too: only its outcome says "ok".
    const bool ok = app.last_outcome && app.last_outcome->result == JobResult::ok;
    std::printf(
        "{\"job\":\"%s\",\"ok\":%s,\"bytes\":%llu,\"seconds\":%.3f,\"chunks_per_s\":%.0f,"
        "\"worst_delay_ms\":%.1f,\"worst_queue_ms\":%.1f,\"worst_result_screen_ms\":%.1f,\"worst_"
        "timer_late_ms\":%.1f,"
        "\"p99_queue_ms\":%.1f,\"ui_busy_ratio\":%.2f,\"shown_per_report\":%.2f,\"budget_ratio\":%."
        "2f,\"rss_kib_before\":%ld,\"rss_kib_peak\":%ld,"
        "\"rss_kib_end\":%ld,\"rss_peak_ratio\":%.2f,\"shadows_rendered\":%zu}\n",
        job.c_str(), ok ? "true" : "false", static_cast<unsigned long long>(size), seconds,
        chunks / seconds, worst, worst_queue, worst_result, worst_timer, percentile(queue, 0.99),
        copy_s > 0 ? copy_cpu_s / copy_s : 0.0, redraws / chunks, worst / BUDGET_MS, rss_before,
        rss_peak, rss_end, static_cast<double>(rss_peak) / static_cast<double>(rss_before),
        shadow1.misses - shadow0.misses);
    return ok ? 0 : 1;
}
