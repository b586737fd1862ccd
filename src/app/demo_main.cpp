// velmora-demo: the real window on a simulated machine of image files in a
// temporary folder, which is deleted at exit; or, with "--machine DIR", on
// an existing machine (made by "velmora-cli sim-create" and edited, say with
// corrupt_writes), which is kept, so that a support case can be replayed.
// Needs no rights and never touches a real device. F8 plugs a USB disk in
// and pulls it out again, so that the drive lists can be watched following
// the machine.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/branding.h"
#include "app/dialogs.h"
#include "app/startup.h"
#include "platform/sim/simulated_system.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace {

int g_signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signal_pipe[1], &c, 1);
}

// Ctrl+C or a plain kill in the terminal that started the demo ends the
// event loop normally, so the demo machine's folder is still removed.
void quit_on_signals(QApplication& qapp) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signal_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, &qapp);
    QObject::connect(notifier, &QSocketNotifier::activated, &qapp, [&qapp] { qapp.quit(); });
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGHUP, on_signal);
}

}  // namespace
#endif

namespace {

const char* const USAGE =
    "Aufruf: velmora-demo [--machine ORDNER]\n"
    "  ohne Angabe    eine frische Demo-Maschine in einem temporären Ordner (wird am Ende "
    "gelöscht)\n"
    "  --machine ORDNER  eine vorhandene simulierte Maschine (machine.json und ihre "
    "Abbilder);\n"
    "                 sie wird benutzt, wie sie ist, und bleibt erhalten\n";

// What the command line asks for: the folder of an existing machine, none
// (a fresh demo machine), or a refusal with the exit status to end with.
struct DemoArgs {
    std::optional<std::string> machine;
    std::optional<int> exit_now;
};

DemoArgs parse_args(const QStringList& args) {
    DemoArgs out;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(USAGE, stdout);
            out.exit_now = 0;
            return out;
        }
        QString dir;
        if (a == QLatin1String("--machine") && i + 1 < args.size()) {
            dir = args[++i];
        } else if (a.startsWith(QLatin1String("--machine="))) {
            dir = a.mid(10);
        } else {
            std::fprintf(stderr, "velmora-demo: unbekannte Angabe „%s“\n%s", a.toUtf8().constData(),
                         USAGE);
            out.exit_now = 2;
            return out;
        }
        if (dir.isEmpty() || out.machine) {
            std::fputs(USAGE, stderr);
            out.exit_now = 2;
            return out;
        }
        out.machine = QDir::toNativeSeparators(QFileInfo(dir).absoluteFilePath()).toStdString();
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const std::string branding = velmora::branding_dir_in(velmora::base_dir());
    velmora::prepare_application(qapp, branding);
#ifndef _WIN32
    quit_on_signals(qapp);
#endif

    const DemoArgs args = parse_args(qapp.arguments());
    if (args.exit_now) return *args.exit_now;

    std::optional<QTemporaryDir> fresh;  // only for a fresh demo machine
    std::string path;
    std::shared_ptr<velmora::SimulatedSystem> machine;
    if (args.machine) {
        // The folder is opened as it is: never created, never written to
        // here, so a missing or mistyped folder cannot become a new machine.
        path = *args.machine;
        try {
            machine = std::make_shared<velmora::SimulatedSystem>(path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velmora-demo: %s (--machine %s)\n", e.what(), path.c_str());
            return 2;
        }
    } else {
        fresh.emplace(QDir::tempPath() + "/velmora-demo-XXXXXX");
        if (!fresh->isValid()) {
            std::fputs("velmora-demo: kein temporärer Ordner für die Demo-Maschine.\n", stderr);
            return 1;
        }
        path = fresh->path().toStdString();
        try {
            velmora::create_demo_machine(path);
            machine = std::make_shared<velmora::SimulatedSystem>(path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velmora-demo: Demo-Maschine nicht angelegt: %s\n", e.what());
            return 1;
        }
    }
    std::printf("velmora-demo: simulierte Laufwerke in %s\n", path.c_str());
    std::fflush(stdout);

    velmora::App window(machine, std::make_shared<velmora::QtDialogs>(),
                        velmora::AppConfig{branding, {}, {}});
    auto* plug = new QShortcut(QKeySequence(Qt::Key_F8), &window);
    plug->setContext(Qt::ApplicationShortcut);  // also while the drive picker is open
    QObject::connect(plug, &QShortcut::activated, &window, [machine, plugged = false]() mutable {
        try {
            if (plugged) {
                machine->unplug_disk(velmora::demo_plug_disk().number);
            } else {
                machine->plug_disk(velmora::demo_plug_disk(), velmora::DEMO_PLUG_SERIAL);
            }
            plugged = !plugged;
            std::printf("velmora-demo: „Portable SSD“ %s\n", plugged ? "eingesteckt" : "abgezogen");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velmora-demo: %s\n", e.what());
        }
        std::fflush(stdout);
    });
    std::printf("velmora-demo: F8 steckt die USB-Platte „Portable SSD“ ein und zieht sie ab.\n");
    std::fflush(stdout);
    window.show();
    return qapp.exec();
}
