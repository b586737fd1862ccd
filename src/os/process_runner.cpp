// The process runner's messages shared by the POSIX and the Win32 runner: a
// child killed at its time limit, and one whose output grew past the cap.
#include "os/process_runner.h"

namespace velmora {

std::string timeout_message(const std::string& program, std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    const std::string amount =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return program + ": Zeitlimit von " + amount + " überschritten — Prozess beendet.";
}

std::string output_cap_message(const std::string& program) {
    return program + ": Ausgabe größer als " + std::to_string(PROCESS_OUTPUT_CAP >> 20) +
           " MiB — Prozess beendet.";
}

}  // namespace velmora
