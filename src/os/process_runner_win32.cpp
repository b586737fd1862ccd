// The Win32 process runner: a bare program name taken from the system folder
// only (never the program's own folder, the current folder or PATH), a command line
// that CommandLineToArgvW splits back into the arguments, no console window,
// stdout and stderr read at the same time through overlapped pipes, and the
// child (with everything it started, through a job object) terminated when
// the time limit passes.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "os/command_line.h"
#include "os/os_error.h"
#include "os/process_runner.h"
#include "os/system_programs.h"
#include "os/win_text.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<unsigned> g_pipe_counter{0};

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE x) : h(x == INVALID_HANDLE_VALUE ? nullptr : x) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset(HANDLE x = nullptr) {
        if (h) CloseHandle(h);
        h = x == INVALID_HANDLE_VALUE ? nullptr : x;
    }
};

[[noreturn]] void fail_start(const std::string& program, DWORD err) {
    throw OsError::from_win32(err, "Konnte " + program + " nicht starten");
}

// An anonymous pipe cannot be read overlapped, so each stream is a uniquely
// named pipe: the read end overlapped for us, the write end inheritable.
void make_pipe(Handle& read_end, Handle& write_end, const std::string& program) {
    wchar_t name[96];
    swprintf(name, 96, L"\\\\.\\pipe\\velmora-%lu-%u-%llu", GetCurrentProcessId(),
             g_pipe_counter.fetch_add(1), static_cast<unsigned long long>(GetTickCount64()));
    read_end.reset(CreateNamedPipeW(
        name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
    if (!read_end.h) fail_start(program, GetLastError());
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    write_end.reset(CreateFileW(name, GENERIC_WRITE, 0, &sa, OPEN_EXISTING, 0, nullptr));
    if (!write_end.h) fail_start(program, GetLastError());
}

struct Stream {
    Handle pipe;
    Handle event;
    OVERLAPPED ov{};
    char buf[65536];
    bool open = true;
    bool pending = false;
    bool over_cap = false;
    std::string* sink = nullptr;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { cancel(); }  // no read may outlive the buffer it fills

    // Starts the next read; false when the writer side has gone.
    void start_read() {
        ov = OVERLAPPED{};
        ov.hEvent = event.h;
        if (ReadFile(pipe.h, buf, sizeof buf, nullptr, &ov) || GetLastError() == ERROR_IO_PENDING) {
            pending = true;  // completes through the event either way
        } else {
            open = false;
        }
    }
    void finish_read() {
        pending = false;
        DWORD got = 0;
        if (!GetOverlappedResult(pipe.h, &ov, &got, FALSE)) {
            open = false;
            return;
        }
        if (sink->size() + got > PROCESS_OUTPUT_CAP) {
            over_cap = true;
            open = false;
            return;
        }
        sink->append(buf, got);
        start_read();
    }
    void cancel() {
        if (pending) {
            CancelIoEx(pipe.h, &ov);
            DWORD got = 0;
            GetOverlappedResult(pipe.h, &ov, &got, TRUE);
            pending = false;
        }
        open = false;
    }
};

// A name with a folder in it is used as given; a bare name only from the
// system folder. This process runs elevated: a "diskpart.exe" planted in its
// own folder (often Downloads), the current folder or a PATH entry must never
// run with those rights.
std::wstring find_program(const std::string& program) {
    const bool has_folder = program.find_first_of("\\/:") != std::string::npos;
    const std::string path = has_folder ? program : system_program_path(program);
    if (path.empty()) fail_start(program, ERROR_PATH_NOT_FOUND);
    const std::wstring w = to_wide(path);
    const DWORD attrs = GetFileAttributesW(w.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) fail_start(program, GetLastError());
    return w;
}

class Win32ProcessRunner final : public ProcessRunner {
  public:
    ProcessResult run(const std::string& program, const std::vector<std::string>& args,
                      std::chrono::milliseconds limit) override {
        const auto deadline = Clock::now() + limit;
        const std::wstring exe = find_program(program);
        std::wstring cmd = to_wide(build_windows_command_line(from_wide(exe), args));

        ProcessResult res;
        Stream out, err;
        out.sink = &res.out;
        err.sink = &res.err;
        Handle out_w, err_w;
        make_pipe(out.pipe, out_w, program);
        make_pipe(err.pipe, err_w, program);
        out.event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        err.event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!out.event.h || !err.event.h) fail_start(program, GetLastError());

        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        Handle in_r(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                OPEN_EXISTING, 0, nullptr));
        if (!in_r.h) fail_start(program, GetLastError());

        // Only these three handles go to the child, so a child started by
        // another thread at the same time never holds our pipe ends open.
        HANDLE inherit[3] = {in_r.h, out_w.h, err_w.h};
        SIZE_T attr_size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
        std::string attr_buf(attr_size, '\0');
        auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
        if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size) ||
            !UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                       sizeof inherit, nullptr, nullptr))
            fail_start(program, GetLastError());

        STARTUPINFOEXW si{};
        si.StartupInfo.cb = sizeof si;
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = in_r.h;
        si.StartupInfo.hStdOutput = out_w.h;
        si.StartupInfo.hStdError = err_w.h;
        si.lpAttributeList = attrs;

        Handle job(CreateJobObjectW(nullptr, nullptr));
        if (job.h) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION li{};
            li.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &li, sizeof li);
        }

        PROCESS_INFORMATION pi{};
        const BOOL started =
            CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                           nullptr, nullptr, &si.StartupInfo, &pi);
        const DWORD start_err = GetLastError();
        DeleteProcThreadAttributeList(attrs);
        if (!started) fail_start(program, start_err);
        Handle proc(pi.hProcess), thread(pi.hThread);
        // The child's helpers join the job, so a time-out ends them too; if the
        // job cannot be joined, TerminateProcess below still ends the child.
        if (job.h && !AssignProcessToJobObject(job.h, proc.h)) job.reset();
        ResumeThread(thread.h);
        out_w.reset();
        err_w.reset();
        in_r.reset();

        auto kill = [&] {
            if (job.h) TerminateJobObject(job.h, 1);
            TerminateProcess(proc.h, 1);
            WaitForSingleObject(proc.h, 5000);
            out.cancel();
            err.cancel();
        };

        out.start_read();
        err.start_read();
        // Once the child has exited its answer is complete; a helper it left
        // behind may still hold the pipes, so they are read for a short grace
        // only, and the job object ends every helper afterwards.
        bool exited = false;
        Clock::time_point grace_end{};
        while (out.open || err.open || !exited) {
            if (out.over_cap || err.over_cap) {
                kill();
                throw ProcessOutputTooLarge(output_cap_message(program));
            }
            HANDLE waits[3];
            Stream* owners[3] = {nullptr, nullptr, nullptr};
            DWORD n = 0;
            if (out.open) owners[n] = &out, waits[n++] = out.event.h;
            if (err.open) owners[n] = &err, waits[n++] = err.event.h;
            if (!exited) waits[n++] = proc.h;
            const auto now = Clock::now();
            if (exited && now >= grace_end) break;
            const auto until = exited ? grace_end : deadline;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
            if (!exited && left.count() <= 0) {
                kill();
                throw ProcessTimeout(timeout_message(program, limit));
            }
            const DWORD r = WaitForMultipleObjects(
                n, waits, FALSE, static_cast<DWORD>(std::max<long long>(left.count(), 0)));
            if (r == WAIT_TIMEOUT) continue;  // the checks above end it
            if (r >= WAIT_OBJECT_0 + n) {
                const DWORD e = GetLastError();
                kill();
                throw OsError::from_win32(e, "Warten auf " + program + " fehlgeschlagen");
            }
            const DWORD i = r - WAIT_OBJECT_0;
            if (owners[i]) {
                owners[i]->finish_read();
            } else {
                exited = true;
                grace_end = Clock::now() + PROCESS_EXIT_GRACE;
            }
        }
        if (out.over_cap || err.over_cap) {
            kill();
            throw ProcessOutputTooLarge(output_cap_message(program));
        }
        // Nothing the child started outlives it.
        if (job.h) TerminateJobObject(job.h, 1);
        out.cancel();
        err.cancel();
        DWORD code = 0;
        GetExitCodeProcess(proc.h, &code);
        res.exit_code = static_cast<int>(code);
        return res;
    }
};

}  // namespace

std::shared_ptr<ProcessRunner> make_os_process_runner() {
    return std::make_shared<Win32ProcessRunner>();
}

}  // namespace velmora

#endif
