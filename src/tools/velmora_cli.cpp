// velmora-cli: the command for scripting, support and administrators in a
// console. It runs the very jobs of the window, with the window's target lists
// and checks:
//   velmora-cli list [--simulated DIR]          the drives as the wizard lists them
//   velmora-cli clone --source disk:N|vol:X --target disk:M|vol:Y --confirm NAME
//                     [--verify|--no-verify] [--new-ids] [--used-only]
//   velmora-cli wipe --target disk:N --method fast|dod|paranoid --confirm NAME
//                    [--verify last|all|none]
//   velmora-cli sim-create DIR                  writes the demo machine into DIR
// Every clone and wipe saves a report (--report FILE.pdf, else the reports
// folder); its path is in the JSON line. Log lines go to stderr, one JSON
// line with the outcome to stdout. Exit
// status: 0 success, 1 failed or cancelled, 2 refused before anything was
// written (usage, confirmation, safety stop), 3 a clone that finished but met
// unreadable source sectors (zeros in the target).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <shellapi.h>  // needs windows.h first
// clang-format on
#include <io.h>
#define VELMORA_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define VELMORA_ISATTY(fd) isatty(fd)
#endif

#include "os/temp_file.h"
#include "platform/computer_name.h"
#include "platform/os_system.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/simulated_system.h"
#include "tools/cli_cancel.h"
#include "tools/cli_options.h"
#include "tools/cli_report.h"
#include "tools/cli_reporter.h"
#include "tools/cli_selection.h"
#include "tools/drive_listing.h"
#ifdef _WIN32
#include "os/win_text.h"
#endif

namespace velmora {
namespace {

constexpr int EXIT_REFUSED = 2;

int refuse(const std::string& message) {
    std::fprintf(stderr, "velmora-cli: %s\n", message.c_str());
    return EXIT_REFUSED;
}

// The machine to work on: the simulated one in `dir`, else this computer.
std::shared_ptr<System> open_system(const std::optional<std::string>& dir) {
    if (dir) return std::make_shared<SimulatedSystem>(*dir);
    return make_os_system();
}

// A UTF-8 path as the file system library takes it (on Windows it would read
// a narrow string in the ANSI code page).
std::filesystem::path fs_path(const std::string& utf8) {
#ifdef _WIN32
    return std::filesystem::path(to_wide(utf8));
#else
    return std::filesystem::path(utf8);
#endif
}

bool has_machine(const std::string& dir) {
    std::error_code ec;
    return std::filesystem::exists(fs_path(dir) / SIM_MANIFEST, ec);
}

// Missing or empty: a folder a demo machine may be written into.
bool missing_or_empty(const std::string& dir) {
    std::error_code ec;
    const std::filesystem::path p = fs_path(dir);
    return !std::filesystem::exists(p, ec) || std::filesystem::is_empty(p, ec);
}

int list(const CliCommand& cmd) {
    if (cmd.simulated && !has_machine(*cmd.simulated)) {
        // A developer convenience: an empty folder becomes a demo machine.
        if (!missing_or_empty(*cmd.simulated))
            return refuse("keine simulierte Maschine in " + *cmd.simulated);
        create_demo_machine(*cmd.simulated);
        std::fprintf(stderr, "velmora-cli: Demo-Maschine in %s angelegt\n", cmd.simulated->c_str());
    }
    std::shared_ptr<System> sys = open_system(cmd.simulated);
    const std::string text = list_drives(*sys);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int sim_create(const CliCommand& cmd) {
    if (!missing_or_empty(cmd.dir))
        return refuse("Ordner " + cmd.dir + " ist nicht leer — keine Demo-Maschine angelegt.");
    create_demo_machine(cmd.dir);
    std::fprintf(stderr, "velmora-cli: Demo-Maschine in %s angelegt\n", cmd.dir.c_str());
    return 0;
}

// What the report says about the drives, read before the job changes them.
struct Inventory {
    nlohmann::json disks;
    std::map<int, std::string> media;
};

Inventory read_inventory(System& sys) {
    Inventory inv;
    try {
        inv.disks = sys.query_disks();
        inv.media = sys.query_disk_media_types();
    } catch (...) {
        // The report then leaves serial, bus and media type out.
    }
    return inv;
}

using MakeReport = std::function<JobReport(const JobOutcome&, const ReportContext&)>;

// Runs `body` (the job) on a worker thread; meanwhile the main thread hands
// an interrupt on to the engine in `slot`, again and again, so an interrupt
// that comes before the engine exists still reaches it once it does. Then
// saves the report (`make_report`) and prints the JSON line.
template <class Engine, class Body>
int run_job(EngineSlot<Engine>& slot, const CliCommand& cmd, const MakeReport& make_report,
            Body body) {
    std::atomic<bool>& interrupted = install_cancel_handler();
    CliReporter reporter(stderr, VELMORA_ISATTY(2) != 0);
    const auto t0 = std::chrono::steady_clock::now();
    const auto started = std::chrono::system_clock::now();
    // The end of the job wakes the main thread at once; the interrupt flag,
    // set by a signal handler that can notify nothing, is looked at every 20 ms.
    std::mutex mu;
    std::condition_variable ended;
    bool done = false;
    std::thread worker([&] {
        body(reporter);
        {
            std::lock_guard lock(mu);
            done = true;
        }
        ended.notify_one();
    });
    bool cancel_sent = false;
    {
        std::unique_lock lock(mu);
        for (;;) {
            if (interrupted.load()) {
                if (!cancel_sent) std::fputs("\nAbbruch angefordert …\n", stderr);
                cancel_sent = true;
                // Also before the engine exists (the job then stops before its first write).
                slot.request_cancel();
            }
            if (ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) break;
        }
    }
    worker.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::shared_ptr<Engine> engine = slot.get();
    const bool cancelled = cancel_sent && (!engine || engine->cancel.load());
    JobOutcome outcome = reporter.outcome(cancelled, seconds);
    std::string error;
    outcome.report_path = save_cli_report(
        make_report(outcome, {computer_name(), started, std::chrono::system_clock::now()}),
        cmd.report, error);
    if (outcome.report_path.empty()) {
        std::fprintf(stderr, "velmora-cli: ⚠ %s\n", error.c_str());
    } else {
        std::fprintf(stderr, "velmora-cli: Bericht gespeichert: %s\n", outcome.report_path.c_str());
    }
    std::printf("%s\n", outcome_json(outcome).dump().c_str());
    std::fflush(stdout);
    return outcome_exit_status(outcome);
}

int clone(const CliCommand& cmd) {
    std::shared_ptr<System> sys = open_system(cmd.simulated);
    auto selected = select_clone(*sys, *cmd.source, *cmd.target, *cmd.confirm);
    if (auto* refusal = std::get_if<CliRefusal>(&selected)) return refuse(refusal->message);
    CloneJobInput in = std::get<CloneJobInput>(std::move(selected));
    // The list of unreadable areas, should there be any: beside a simulated
    // machine, else in the temporary folder (the command keeps no log files).
    in.unreadable_folder = cmd.simulated ? *cmd.simulated : temp_folder();
    in.verify = cmd.verify;
    in.new_disk_ids = cmd.new_ids;
    in.used_only = cmd.used_only;
    EngineSlot<CloneEngine> slot;
    std::atomic<std::uint64_t> done_total{0};
    const Inventory inv = read_inventory(*sys);
    const MakeReport report = [&](const JobOutcome& out, const ReportContext& ctx) {
        return make_clone_report(in, report_drive(in.src, inv.disks, inv.media),
                                 report_drive(in.dst, inv.disks, inv.media), out, ctx);
    };
    return run_job(slot, cmd, report, [&](JobReporter& reporter) {
        run_clone_job(*sys, in, reporter, slot, done_total);
    });
}

int wipe(const CliCommand& cmd) {
    std::shared_ptr<System> sys = open_system(cmd.simulated);
    auto selected = select_wipe(*sys, *cmd.target, cmd.method, *cmd.confirm);
    if (auto* refusal = std::get_if<CliRefusal>(&selected)) return refuse(refusal->message);
    WipeJobInput in = std::get<WipeJobInput>(std::move(selected));
    in.verify = cmd.wipe_verify;
    EngineSlot<WipeEngine> slot;
    const Inventory inv = read_inventory(*sys);
    const MakeReport report = [&](const JobOutcome& out, const ReportContext& ctx) {
        return make_wipe_report(in, report_drive(in.target, inv.disks, inv.media), out, ctx);
    };
    return run_job(slot, cmd, report,
                   [&](JobReporter& reporter) { run_wipe_job(*sys, in, reporter, slot); });
}

int run(const std::vector<std::string>& args) {
    CliCommand cmd;
    try {
        cmd = parse_cli(args);
    } catch (const CliUsageError& e) {
        std::fprintf(stderr, "velmora-cli: %s\n%s", e.what(), cli_usage());
        return EXIT_REFUSED;
    }
    if (cmd.verb == "list") return list(cmd);
    if (cmd.verb == "sim-create") return sim_create(cmd);
    if (cmd.simulated && !has_machine(*cmd.simulated))
        return refuse("keine simulierte Maschine in " + *cmd.simulated);
    if (cmd.report) {
        if (const std::string refused = report_path_refusal(*cmd.report); !refused.empty())
            return refuse(refused);
    }
    // Writing to real disks needs an elevated process; the command does not
    // elevate itself, so a script sees the refusal instead of a prompt.
    if (!cmd.simulated && !has_admin_rights()) return refuse(rights_required_message());
    return cmd.verb == "clone" ? clone(cmd) : wipe(cmd);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The arguments as UTF-8. Windows hands main() the ANSI code page's form,
// which cannot hold every name a disk may have; the UTF-16 command line can.
std::vector<std::string> utf8_arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> args;
    for (int i = 1; wide && i < n; ++i) args.push_back(from_wide(wide[i]));
    LocalFree(wide);
    // The log lines are UTF-8 (umlauts, ✅, ❌); the console shows them right
    // only in that code page.
    SetConsoleOutputCP(CP_UTF8);
    return args;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
#ifndef _WIN32
    // `velmora-cli … 2>&1 | head`: a reader that goes away must not end a job
    // mid-copy, without its clean-up. Writes to a closed pipe then just fail.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        return velmora::run(velmora::utf8_arguments(argc, argv));
    } catch (const std::exception& e) {
        // Only opening the machine or reading its lists can get here: nothing written.
        std::fprintf(stderr, "velmora-cli: %s\n", e.what());
        return velmora::EXIT_REFUSED;
    }
}
