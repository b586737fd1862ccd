// Keeping the computer awake while a long job runs: a token that holds the
// request for as long as it lives and gives it back when destroyed, on every
// path out of the job.
#pragma once

#include <memory>
#include <string>

namespace velmora {

class KeepAwake {
  public:
    virtual ~KeepAwake() = default;  // gives the request back
    // Whether the system accepted the request (false where there is no way
    // to ask, e.g. no logind; the job runs all the same).
    virtual bool active() const = 0;
};

// The operating system's form. Never throws; the token may be destroyed on
// any thread.
//   Windows: SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED),
//     made and cleared (ES_CONTINUOUS) by a small thread of the token's own,
//     because the state belongs to the thread that set it.
//   Elsewhere: a logind inhibitor of sleep and idle, held by the child
//     "systemd-inhibit --what=sleep:idle --who=Velmora --why={why} --mode=block cat"
//     whose standard input is a pipe from this process: closing it (or this
//     process ending in any way) ends the child and with it the inhibitor.
//     Without systemd-inhibit: an inactive token.
std::unique_ptr<KeepAwake> keep_system_awake(const std::string& why);

#ifdef _WIN32
// The Windows form with the execution-state call replaced (tests). `set_state`
// is called on the token's thread with the flags and returns what
// SetThreadExecutionState would (0 on failure).
using ExecutionStateFn = unsigned long (*)(unsigned long flags);
std::unique_ptr<KeepAwake> keep_awake_with(ExecutionStateFn set_state);
#endif

}  // namespace velmora
