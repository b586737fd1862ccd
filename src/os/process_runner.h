// Runs a child program without a shell and without a console window, captures
// stdout and stderr together (so a chatty child never deadlocks), and kills
// and reaps the child when its time limit passes.
#pragma once

#include <chrono>
#include <cstddef>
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

// The child printed more than the runner keeps (PROCESS_OUTPUT_CAP on either
// stream); it has been killed. A reply cut short would read as a complete one.
class ProcessOutputTooLarge : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// More than any reply we expect by far.
inline constexpr std::size_t PROCESS_OUTPUT_CAP = std::size_t{64} << 20;

// How long the streams are still read after the child itself has exited: a
// helper it left behind may hold its pipes open, but the answer is the
// child's, and it is complete once the child has gone.
inline constexpr std::chrono::milliseconds PROCESS_EXIT_GRACE{300};

class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // POSIX: `program` is looked up on the search path. Win32: a bare name is
    // taken only from the system folder (see system_program_path), never from
    // the program's own folder, the current folder or PATH; a path is used as
    // given. The result is taken when the child exits; everything it started
    // is ended with it. Throws OsError when it cannot be started,
    // ProcessTimeout when the limit passes, ProcessOutputTooLarge above the cap.
    virtual ProcessResult run(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::milliseconds limit) = 0;
};

// "{program}: Zeitlimit von 60 s überschritten — Prozess beendet."
std::string timeout_message(const std::string& program, std::chrono::milliseconds limit);

std::string output_cap_message(const std::string& program);

// The real runner of this platform (POSIX or Win32).
std::shared_ptr<ProcessRunner> make_os_process_runner();

}  // namespace velmora
