// velmora: the program on the real system. Without administrator rights it
// asks Windows for an elevated copy of itself and ends; with them it shows
// the window until it is closed.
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
#include "platform/windows_system.h"

int main(int argc, char** argv) {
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
#endif

    auto dialogs = std::make_shared<velmora::QtDialogs>();
    velmora::App window(std::make_shared<velmora::WindowsSystem>(), dialogs,
                        velmora::AppConfig{branding, {}, {}});
    window.show();
#ifndef _WIN32
    // There is no elevation prompt to ask here. The window is still useful
    // for looking; writing to a drive will be refused by the system, so say
    // up front how to get the rights.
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
