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
//   Windows: a power request (PowerCreateRequest with `why` as its reason,
//     PowerSetRequest for the system), which "powercfg /requests" lists with
//     that reason; cleared and closed when the token goes. Where it cannot be
//     made: SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), made
//     and cleared (ES_CONTINUOUS) by a small thread of the token's own,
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

// The power-request calls, replaceable for tests. create: PowerCreateRequest
// with a simple-string reason, nullptr on failure; set and clear:
// PowerSetRequest and PowerClearRequest for PowerRequestSystemRequired;
// close: CloseHandle.
struct PowerRequestCalls {
    void* (*create)(const wchar_t* reason);
    bool (*set)(void* request);
    void (*clear)(void* request);
    void (*close)(void* request);
};
// The token over a power request with reason `why` (UTF-8); nothing when the
// request cannot be made or set (it is closed again then).
std::unique_ptr<KeepAwake> keep_awake_with_power_request(const std::string& why,
                                                         const PowerRequestCalls& calls);
#endif

}  // namespace velmora
