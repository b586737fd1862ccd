// The forms of the keep-awake request: a Windows power request with the
// job's reason (the execution state where it cannot be made) and a logind
// inhibitor held by a systemd-inhibit child.
#include "platform/keep_awake.h"

#ifdef _WIN32
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "os/win_text.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. It hands our environment on to the spawned child.
extern char** environ;
#endif

namespace velmora {
namespace {

#ifdef _WIN32

// Zero means the call failed; otherwise the result is the previous state.
unsigned long real_set_state(unsigned long flags) {
    return SetThreadExecutionState(static_cast<EXECUTION_STATE>(flags));
}

// Sets the state on its own thread, waits there until released, then clears
// it on the same thread (a thread's execution state is its own).
class ExecutionStateToken final : public KeepAwake {
  public:
    explicit ExecutionStateToken(ExecutionStateFn set_state) {
        // Held until the wait below releases it, so the constructor returns only after the thread
        // has reported whether the state was set.
        std::unique_lock lock(mutex_);
        thread_ = std::thread([this, set_state] {
            const bool ok = set_state(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
            std::unique_lock inner(mutex_);
            active_ = ok;
            started_ = true;
            changed_.notify_all();
            // The condition guards against spurious wake-ups and against a release that came
            // before the wait began.
            changed_.wait(inner, [this] { return released_; });
            inner.unlock();
            // ES_CONTINUOUS alone drops the earlier request. Nothing is cleared if setting it
            // failed.
            if (ok) set_state(ES_CONTINUOUS);
        });
        changed_.wait(lock, [this] { return started_; });
    }
    ~ExecutionStateToken() override {
        {
            // Changing the flag under the lock keeps the notification from falling between the
            // thread's check and its sleep, which would leave join() waiting forever.
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // Needs no lock: the value is written once, before the constructor returns, and stays the same
    // afterwards.
    bool active() const override { return active_; }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool released_ = false;
    bool active_ = false;
    std::thread thread_;
};

#else

// Holds a systemd-inhibit child whose standard input is our pipe.
class InhibitorToken final : public KeepAwake {
  public:
    explicit InhibitorToken(const std::string& why) {
        int fds[2];
        // Close-on-exec keeps the write end out of the child. If cat inherited it, closing ours
        // would never give it end of input. On failure the token stays inactive.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        const std::vector<std::string> args = {"systemd-inhibit", "--what=sleep:idle",
                                               "--who=Velmora",   "--why=" + why,
                                               "--mode=block",    "cat"};
        // These pointers lead into the strings of args, which must stay alive and unchanged until
        // the spawn call returns.
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate on descriptor 0 does not carry the close-on-exec flag, so it survives into
        // the child.
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc =
            posix_spawnp(&pid, "systemd-inhibit", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        // posix_spawnp returns the error number itself. pid_ stays -1 here, which marks a token
        // without a child for active() and the destructor.
        if (rc != 0) {
            close(fds[1]);
            return;
        }
        pid_ = pid;
        write_end_ = fds[1];
    }
    ~InhibitorToken() override {
        if (pid_ < 0) return;
        close(write_end_);  // the child's cat reads end of input and ends
        using namespace std::chrono;
        // The destructor may block for about five seconds, checking every 5 ms, before it resorts
        // to killing the child.
        const auto deadline = steady_clock::now() + seconds(5);
        // Zero means the child is still running. Its process ID means it has ended and is reaped;
        // an error ends the loop too.
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                // Reaps the killed child, which would otherwise remain as a zombie.
                waitpid(pid_, nullptr, 0);
                return;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
    bool active() const override { return pid_ >= 0; }

  private:
    pid_t pid_ = -1;
    int write_end_ = -1;
};

#endif

}  // namespace

#ifdef _WIN32

std::unique_ptr<KeepAwake> keep_awake_with(ExecutionStateFn set_state) {
    return std::make_unique<ExecutionStateToken>(set_state);
}

namespace {

// Holds a set power request; unlike the execution state it belongs to no
// thread, so it may end anywhere.
class PowerRequestToken final : public KeepAwake {
  public:
    // Takes over a request that is already set. The call table is copied, so the caller's need not
    // outlive the token.
    PowerRequestToken(void* request, const PowerRequestCalls& calls)
        : request_(request), calls_(calls) {}
    ~PowerRequestToken() override {
        calls_.clear(request_);
        calls_.close(request_);
    }
    bool active() const override { return true; }

  private:
    void* request_;
    PowerRequestCalls calls_;
};

void* real_create(const wchar_t* reason) {
    REASON_CONTEXT context{};
    context.Version = POWER_REQUEST_CONTEXT_VERSION;
    context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    context.Reason.SimpleReasonString = const_cast<LPWSTR>(reason);
    const HANDLE h = PowerCreateRequest(&context);
    // PowerCreateRequest reports failure as INVALID_HANDLE_VALUE, which is not null; callers here
    // test for null.
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}
bool real_set(void* request) {
    return PowerSetRequest(static_cast<HANDLE>(request), PowerRequestSystemRequired) != 0;
}
void real_clear(void* request) {
    PowerClearRequest(static_cast<HANDLE>(request), PowerRequestSystemRequired);
}
void real_close(void* request) {
    CloseHandle(static_cast<HANDLE>(request));
}

}  // namespace

std::unique_ptr<KeepAwake> keep_awake_with_power_request(const std::string& why,
                                                         const PowerRequestCalls& calls) {
    const std::wstring reason = to_wide(why);
    void* request = calls.create(reason.c_str());
    if (!request) return nullptr;
    // A request that could not be set has nothing to clear, so it is only closed. Null tells the
    // caller to try another way.
    if (!calls.set(request)) {
        calls.close(request);
        return nullptr;
    }
    return std::make_unique<PowerRequestToken>(request, calls);
}

std::unique_ptr<KeepAwake> keep_system_awake(const std::string& why) {
    static const PowerRequestCalls real{real_create, real_set, real_clear, real_close};
    // The power request comes first because it carries the reason; the fallback has no place for
    // one and drops it. The fallback's token is not null even when setting the state failed, so
    // ask active().
    if (auto token = keep_awake_with_power_request(why, real)) return token;
    return keep_awake_with(real_set_state);
}

#else

// Never null: when the pipe or the child cannot be made, the token exists but active() is false.
std::unique_ptr<KeepAwake> keep_system_awake(const std::string& why) {
    return std::make_unique<InhibitorToken>(why);
}

#endif

}  // namespace velmora
