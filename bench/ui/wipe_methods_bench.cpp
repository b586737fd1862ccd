// velmora-ui-bench-wipe: runs a wipe with each method (fast, dod, paranoid)
// in the real window (offscreen) on a simulated disk, started from the
// confirmation screen as the user starts it, and measures how long the UI
// thread keeps posted work waiting and whether memory stays flat while the
// passes run. Random passes load the CPU with the generator threads, so they
// are the hard case for the UI thread.
//
//   velmora-ui-bench-wipe [--size-mib N] [--dir PATH] [--methods fast,dod,paranoid]
//   → one JSON line per method: worst and 99th-percentile wait of a closure
//     posted every 5 ms, the ratio of the worst to the 50 ms budget, chunks
//     written per second, and the resident memory when the first and the
//     last quarter of the work were reached (their ratio shows growth).
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/dialogs.h"
#include "app/ui_channel.h"
#include "engines/wipe_methods.h"
#include "platform/sim_machine.h"
#include "platform/simulated_system.h"
#include "ui/kit/ring_progress.h"

namespace {

using namespace velmora;
using Ms = std::chrono::duration<double, std::milli>;
using SteadyClock = std::chrono::steady_clock;

constexpr double BUDGET_MS = 50.0;
constexpr int PROBE_MS = 5;

class YesDialogs final : public Dialogs {
  public:
    void error(QWidget*, const std::string&, const std::string& t) override {
        std::fprintf(stderr, "Fehler: %s\n", t.c_str());
    }
    void warning(QWidget*, const std::string&, const std::string& t) override {
        std::fprintf(stderr, "Warnung: %s\n", t.c_str());
    }
    bool ask_yes_no(QWidget*, const std::string&, const std::string&) override { return true; }
};

long rss_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

struct Result {
    bool ok = false;
    double seconds = 0, worst_ms = 0, p99_ms = 0;
    long rss_quarter = 0, rss_three_quarters = 0;
};

// One wipe of `disk` with `method`, from the confirmation screen to the end.
Result run_one(App& app, const DiskSource& disk, const std::string& method, std::uint64_t bytes) {
    app._back_to_start();
    app._choose_app_mode("wipe");
    app._pick_wipe_target(disk);
    app._pick_wipe_method(method);
    app._to_wipe_confirm();
    app.wipe_confirm_name_var->setText(QString::fromStdString(app._confirm_wipe_name()));
    app.wipe_confirm_word_var->setText(QStringLiteral("LÖSCHEN"));
    QCoreApplication::processEvents();

    std::mutex mu;
    std::vector<double> waits;
    std::atomic<bool> stop{false};
    std::shared_ptr<UiChannel> channel = app.ui_channel();
    std::thread prober([&] {
        while (!stop.load()) {
            const auto posted = SteadyClock::now();
            channel->post([&, posted] {
                // Waits behind building the result screen are the screen's, not the job's.
                if (app.screen != "wipe_running") return;
                const double waited = Ms(SteadyClock::now() - posted).count();
                std::lock_guard lock(mu);
                waits.push_back(waited);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(PROBE_MS));
        }
    });

    Result r;
    const auto t0 = SteadyClock::now();
    app._confirm_and_start_wipe();  // renders the progress screen, starts the job
    const int n_passes = static_cast<int>(find_wipe_method(method)->passes.size());
    const double total = static_cast<double>(bytes) * n_passes;
    QTimer sample;
    sample.setInterval(20);
    QEventLoop loop;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        // The ring shows done / total of all passes.
        const double done = app.wipe_ring ? app.wipe_ring->frac() * total : total;
        if (r.rss_quarter == 0 && done >= total / 4) r.rss_quarter = rss_kib();
        if (r.rss_three_quarters == 0 && done >= total * 3 / 4) r.rss_three_quarters = rss_kib();
        const bool running = app.wipe_active_job.use_count() > 1;  // the worker holds it
        if (app.screen == "wipe_done" || (!running && app.wipe_active_job->get())) loop.quit();
    });
    sample.start();
    loop.exec();
    r.seconds = Ms(SteadyClock::now() - t0).count() / 1000;
    stop.store(true);
    prober.join();
    QCoreApplication::processEvents();
    r.ok = app.screen == "wipe_done";
    std::lock_guard lock(mu);
    r.worst_ms = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
    r.p99_ms = percentile(waits, 0.99);
    return r;
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) out.push_back(item);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::uint64_t size_mib = 512;
    std::string dir_arg;
    std::vector<std::string> methods{"fast", "dod", "paranoid"};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--size-mib") {
            size_mib = std::stoull(argv[i + 1]);
        } else if (opt == "--dir") {
            dir_arg = argv[i + 1];
        } else if (opt == "--methods") {
            methods = split(argv[i + 1]);
        } else {
            std::fputs("usage: velmora-ui-bench-wipe [--size-mib N] [--dir PATH] [--methods a,b]\n",
                       stderr);
            return 2;
        }
    }
    for (const std::string& m : methods) {
        if (find_wipe_method(m) == nullptr) {
            std::fprintf(stderr, "velmora-ui-bench-wipe: unbekannte Methode %s\n", m.c_str());
            return 2;
        }
    }
    QApplication qapp(argc, argv);
    const QString base = dir_arg.empty() ? QDir::tempPath() : QString::fromStdString(dir_arg);
    QTemporaryDir folder(base + "/velmora-ui-bench-wipe-XXXXXX");
    if (!folder.isValid()) return 1;
    const std::uint64_t size = size_mib << 20;
    SimMachine machine;
    machine.boot_disk = 0;
    SimDisk system{0, "System", "NVMe", "SSD", "MBR", 1 << 20, false, {}};
    SimDisk target{1, "Ziel", "SATA", "HDD", "MBR", size, false, {}};
    machine.disks = {system, target};
    build_machine(folder.path().toStdString(), machine);
    auto sys = std::make_shared<SimulatedSystem>(folder.path().toStdString());

    App app(sys, std::make_shared<YesDialogs>());
    app.resize(1080, 760);
    app.show();
    QCoreApplication::processEvents();
    const DiskSource disk = app.disk_sources(true).at(0);

    int failures = 0;
    for (const std::string& method : methods) {
        const long rss_start = rss_kib();
        const Result r = run_one(app, disk, method, size);
        const int passes = static_cast<int>(find_wipe_method(method)->passes.size());
        const double chunks = static_cast<double>(size) * passes / 8388608.0;
        std::printf(
            "{\"method\":\"%s\",\"ok\":%s,\"bytes\":%llu,\"seconds\":%.3f,\"chunks_per_s\":%.0f,"
            "\"worst_wait_ms\":%.1f,\"p99_wait_ms\":%.1f,\"budget_ratio\":%.2f,"
            "\"rss_kib_start\":%ld,\"rss_kib_quarter\":%ld,\"rss_kib_three_quarters\":%ld,"
            "\"rss_growth_ratio\":%.3f}\n",
            method.c_str(), r.ok ? "true" : "false",
            static_cast<unsigned long long>(size) * static_cast<unsigned long long>(passes),
            r.seconds, chunks / r.seconds, r.worst_ms, r.p99_ms, r.worst_ms / BUDGET_MS, rss_start,
            r.rss_quarter, r.rss_three_quarters,
            r.rss_quarter > 0 ? static_cast<double>(r.rss_three_quarters) / r.rss_quarter : 0.0);
        std::fflush(stdout);
        if (!r.ok) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
