// The POSIX process runner: posix_spawnp into a new process group, stdout and
// stderr read together with poll until the child exits (plus a short grace),
// then the whole group killed and the child reaped; the same at the time limit.
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include "os/os_error.h"
#include "os/process_runner.h"

extern char** environ;

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

void make_pipe(Fd& r, Fd& w, const std::string& program) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0)
        throw OsError::from_errno(errno, "Konnte " + program + " nicht starten");
    r.fd = p[0];
    w.fd = p[1];
}

void kill_and_reap(pid_t pid) {
    // The child leads its own group, so helpers it started die with it.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

class PosixProcessRunner final : public ProcessRunner {
  public:
    ProcessResult run(const std::string& program, const std::vector<std::string>& args,
                      std::chrono::milliseconds limit) override {
        const auto deadline = Clock::now() + limit;
        Fd out_r, out_w, err_r, err_w;
        make_pipe(out_r, out_w, program);
        make_pipe(err_r, err_w, program);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, out_w.fd, 1);
        posix_spawn_file_actions_adddup2(&fa, err_w.fd, 2);

        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(
            &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        pid_t pid = -1;
        const int rc = ::posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) throw OsError::from_errno(rc, "Konnte " + program + " nicht starten");
        out_w.reset();
        err_w.reset();

        // Whatever ends this call early, the child is killed and reaped.
        struct Reaper {
            pid_t pid;
            bool reaped = false;
            ~Reaper() {
                if (!reaped) kill_and_reap(pid);
            }
        } reaper{pid};
        ProcessResult res;
        read_both(pid, program, limit, deadline, out_r, err_r, res);
        out_r.reset();
        err_r.reset();
        wait_exit(pid, program, limit, deadline, res);
        reaper.reaped = true;
        return res;
    }

  private:
    // Whether the child itself has exited; it stays unreaped (WNOWAIT), so its
    // process group cannot be reused before the group is killed.
    static bool child_exited(pid_t pid, const std::string& program) {
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
                if (errno == EINTR) continue;
                throw OsError::from_errno(errno, "Warten auf " + program + " fehlgeschlagen");
            }
            return info.si_pid == pid;
        }
    }

    // Reads both streams until they close or, once the child has exited, for
    // PROCESS_EXIT_GRACE at most: a helper the child left behind may hold the
    // pipes for as long as it likes, but the child's answer is complete.
    static void read_both(pid_t pid, const std::string& program, std::chrono::milliseconds limit,
                          Clock::time_point deadline, Fd& out_r, Fd& err_r, ProcessResult& res) {
        Fd* fds[2] = {&out_r, &err_r};
        std::string* bufs[2] = {&res.out, &res.err};
        char chunk[65536];
        std::optional<Clock::time_point> grace_end;
        while (out_r.fd >= 0 || err_r.fd >= 0) {
            const auto now = Clock::now();
            if (!grace_end && child_exited(pid, program)) grace_end = now + PROCESS_EXIT_GRACE;
            if (grace_end && now >= *grace_end) return;
            const auto until = grace_end ? std::min(*grace_end, deadline) : deadline;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
            if (!grace_end && left.count() <= 0)
                throw ProcessTimeout(timeout_message(program, limit));
            pollfd p[2];
            int which[2];
            nfds_t n = 0;
            for (int i = 0; i < 2; ++i) {
                if (fds[i]->fd < 0) continue;
                p[n].fd = fds[i]->fd;
                p[n].events = POLLIN;
                p[n].revents = 0;
                which[n++] = i;
            }
            // Short waits while the child runs, so its exit is noticed soon.
            const long long wait_ms = std::clamp<long long>(left.count() + 1, 0, 20);
            const int ready = ::poll(p, n, static_cast<int>(wait_ms));
            if (ready < 0) {
                if (errno == EINTR) continue;
                throw OsError::from_errno(errno, "Ausgabe von " + program + " nicht lesbar");
            }
            for (nfds_t k = 0; k < n; ++k) {
                if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                Fd& fd = *fds[which[k]];
                const ssize_t got = ::read(fd.fd, chunk, sizeof chunk);
                if (got > 0) {
                    std::string& b = *bufs[which[k]];
                    if (b.size() + static_cast<std::size_t>(got) > PROCESS_OUTPUT_CAP)
                        throw ProcessOutputTooLarge(output_cap_message(program));
                    b.append(chunk, static_cast<std::size_t>(got));
                } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                    fd.reset();
                }
            }
        }
    }

    // The streams are closed or the grace has passed; the child normally ends
    // right now. It is reaped only after its group was killed, so no helper it
    // left behind survives and the group id cannot have been reused meanwhile.
    static void wait_exit(pid_t pid, const std::string& program, std::chrono::milliseconds limit,
                          Clock::time_point deadline, ProcessResult& res) {
        for (auto pause = std::chrono::microseconds(200);;
             pause = std::min(pause * 2, std::chrono::microseconds(20000))) {
            if (child_exited(pid, program)) {
                ::kill(-pid, SIGKILL);
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                if (WIFEXITED(status))
                    res.exit_code = WEXITSTATUS(status);
                else if (WIFSIGNALED(status))
                    res.exit_code = 128 + WTERMSIG(status);
                return;
            }
            if (Clock::now() >= deadline) throw ProcessTimeout(timeout_message(program, limit));
            std::this_thread::sleep_for(pause);
        }
    }
};

}  // namespace

std::shared_ptr<ProcessRunner> make_os_process_runner() {
    return std::make_shared<PosixProcessRunner>();
}

}  // namespace velmora

#endif
