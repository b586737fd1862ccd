// velmora-cli: developer and support command.
//   velmora-cli list                   the drives as the wizard lists them
//   velmora-cli list --simulated DIR   the same for a simulated machine in DIR
//                                      (a demo machine is created when DIR is empty)
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/drive_listing.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/simulated_system.h"
#include "platform/windows_system.h"

namespace {

int usage() {
    std::fputs(
        "Aufruf: velmora-cli list [--simulated ORDNER]\n"
        "  list                 listet die Laufwerke so, wie der Assistent sie anbietet\n"
        "  --simulated ORDNER   eine simulierte Maschine statt der echten Laufwerke\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "list") return usage();
    std::unique_ptr<velmora::System> sys;
    try {
        if (argc == 4 && std::string(argv[2]) == "--simulated") {
            const std::string dir = argv[3];
            namespace fs = std::filesystem;
            std::error_code ec;
            const bool empty = !fs::exists(dir, ec) || fs::is_empty(dir, ec);
            if (!fs::exists(fs::path(dir) / velmora::SIM_MANIFEST, ec)) {
                if (!empty) {
                    std::fprintf(stderr, "velmora-cli: keine simulierte Maschine in %s\n",
                                 dir.c_str());
                    return 1;
                }
                velmora::create_demo_machine(dir);
                std::fprintf(stderr, "velmora-cli: Demo-Maschine in %s angelegt\n", dir.c_str());
            }
            sys = std::make_unique<velmora::SimulatedSystem>(dir);
        } else if (argc == 2) {
            sys = std::make_unique<velmora::WindowsSystem>();
        } else {
            return usage();
        }
        const std::string text = velmora::list_drives(*sys);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-cli: %s\n", e.what());
        return 1;
    }
}
