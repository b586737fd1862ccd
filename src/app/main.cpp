// velmora: the program on the real system. Without administrator rights it
// asks for an elevated copy of itself (Windows' prompt, on Linux pkexec) and
// ends; with them it shows the window until it is closed.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/branding.h"
#include "app/dialogs.h"
#include "app/startup.h"
#include "platform/elevation.h"
#include "platform/os_system.h"

#ifndef _WIN32
#include <QMessageBox>
#include <cstdlib>

#include "platform/linux_elevation.h"

namespace {

// Only the installed program has the polkit policy that lets it open a window
// as root; started from its build folder it keeps to a window without rights.
// Started by pkexec and still not root, it never asks again.
bool relaunch_through_pkexec_wanted() {
    return QCoreApplication::applicationFilePath() == QStringLiteral(VELMORA_INSTALLED_EXE) &&
           std::getenv("PKEXEC_UID") == nullptr;
}

// Runs the installed program again through pkexec and waits for it; its exit
// status becomes ours. When no root instance ran, says why.
int relaunch_through_pkexec(const std::vector<std::string>& given) {
    velmora::name_default_xauthority();
    const velmora::PkexecResult result =
        velmora::run_pkexec(velmora::pkexec_argv(VELMORA_INSTALLED_EXE, given));
    if (result.outcome == velmora::PkexecOutcome::ran) return result.exit_code;
    const std::string text = velmora::pkexec_failure_text(result);
    std::fprintf(stderr, "velmora: %s\n", text.c_str());
    QMessageBox::warning(nullptr, "Velmora", QString::fromStdString(text));
    // Declining the password prompt is the user's choice: status 0, as on Windows.
    return result.outcome == velmora::PkexecOutcome::dismissed ? 0 : 1;
}

}  // namespace
#endif

int main(int argc, char** argv) {
    // The arguments as given, before Qt takes its own options out of argv:
    // the relaunch passes them all on.
    [[maybe_unused]] const std::vector<std::string> given(argv, argv + argc);
    QApplication qapp(argc, argv);
    const std::string branding = velmora::branding_dir_in(velmora::base_dir());
    // Fonts are private to one process, so even the instance about to
    // relaunch itself registers them.
    velmora::prepare_application(qapp, branding);

    const bool admin = velmora::is_admin();
#ifdef _WIN32
    if (!admin) {
        std::vector<std::string> args;
        for (const QString& a : QCoreApplication::arguments()) args.push_back(a.toStdString());
        try {
            velmora::relaunch_as_admin(args);
        } catch (...) {
            // Elevation refused or failed: end silently all the same.
        }
        return 0;
    }
#else
    if (!admin && relaunch_through_pkexec_wanted()) return relaunch_through_pkexec(given);
#endif

    auto dialogs = std::make_shared<velmora::QtDialogs>();
    velmora::App window(velmora::make_os_system(), dialogs, velmora::AppConfig{branding, {}, {}});
    window.show();
#ifndef _WIN32
    // Run from its build folder, the program has no policy to ask pkexec
    // with. The window is still useful for looking; writing to a drive will
    // be refused by the system, so say up front how to get the rights.
    if (!admin) {
        std::fputs("Velmora läuft ohne root-Rechte: Klonen und Löschen brauchen sie.\n", stderr);
        QTimer::singleShot(0, &window, [&window, dialogs] {
            dialogs->warning(&window, "Velmora",
                             "Velmora läuft ohne Administratorrechte. Laufwerke klonen oder "
                             "löschen kann es erst, wenn du es als root startest.");
        });
    }
#endif
    return qapp.exec();
}
