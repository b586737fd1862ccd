// Runs a child program without a shell and without a console window, captures
// stdout and stderr together (so a chatty child never deadlocks), and kills
// and reaps the child when its time limit passes.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

struct ProcessResult {
    int exit_code = -1;
    std::string out;  // raw bytes of standard output
    std::string err;  // raw bytes of standard error
};

// The child ran past its time limit; it has been killed and reaped.
class ProcessTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // `program` is looked up on the search path. Throws OsError when it
    // cannot be started, ProcessTimeout when the limit passes.
    virtual ProcessResult run(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::milliseconds limit) = 0;
};

// "{program}: Zeitlimit von 60 s überschritten — Prozess beendet."
std::string timeout_message(const std::string& program, std::chrono::milliseconds limit);

// The real runner of this platform (POSIX or Win32).
std::shared_ptr<ProcessRunner> make_os_process_runner();

}  // namespace velmora
