// The scheduler hint for throughput threads: Linux's batch policy (no wakeup
// preemption, same share of the CPU), on Windows one step below normal.
#include "os/background_thread.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace velmora {

void mark_thread_background() {
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(SCHED_BATCH)
    // On Linux the policy belongs to the calling thread alone.
    const sched_param param{};
    sched_setscheduler(0, SCHED_BATCH, &param);
#endif
}

}  // namespace velmora
