// A tiny child program for the Win32 tests. Modes (first argument):
//   argv …            prints every further argument, hex-encoded UTF-8, one per line
//   argvfile FILE …   the same into FILE (written whole, then renamed into place)
//   exit N            prints "bye" and exits with N
//   flood N           writes N chunks of 64 KiB to stdout and to stderr, interleaved
//   sleep MS FILE     writes its process id to FILE, then sleeps MS milliseconds
//   spawn FILE        starts "sleep 60000" of itself, writes that child's id to FILE, sleeps
//   spawn-exit FILE   the same, but the sleeper inherits stdout and stderr; then prints "0"
//                     and exits 0 while the sleeper still holds both streams
// Started as "diskpart.exe" it stands in for diskpart: "/s FILE" prints FILE's
// bytes, then a line "--PATH--" and FILE; it exits with VELMORA_CHILD_EXIT.
// Started as "powershell.exe" it answers a shadow-copy script with a snapshot
// and any other script with {"script": <the script as it arrived>}.
#include <fcntl.h>
#include <io.h>
// clang-format off
#include <windows.h>
#include <shellapi.h>  // needs windows.h first
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

void write_pid(const wchar_t* file, DWORD pid) {
    FILE* f = _wfopen(file, L"w");
    if (!f) return;
    std::fprintf(f, "%lu\n", pid);
    std::fclose(f);
}

int diskpart(int argc, wchar_t** argv) {
    if (argc < 3 || std::wstring(argv[1]) != L"/s") return 9;
    FILE* f = _wfopen(argv[2], L"rb");
    if (!f) return 8;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) std::fwrite(buf, 1, n, stdout);
    std::fclose(f);
    std::printf("--PATH--\n%s", utf8(argv[2]).c_str());
    std::fprintf(stderr, "noise on stderr\n");
    const char* code = std::getenv("VELMORA_CHILD_EXIT");
    return code ? std::atoi(code) : 0;
}

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

int powershell(int argc, wchar_t** argv) {
    if (argc != 5 || std::wstring(argv[1]) != L"-NoProfile" ||
        std::wstring(argv[2]) != L"-NonInteractive" || std::wstring(argv[3]) != L"-Command")
        return 9;
    const std::string script = utf8(argv[4]);
    if (script.find("Win32_ShadowCopy") != std::string::npos &&
        script.find(".Create(") != std::string::npos) {
        std::printf(
            "%s\r\n",
            "{\"ok\":true,\"id\":\"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}\","
            "\"device\":\"\\\\\\\\?\\\\GLOBALROOT\\\\Device\\\\HarddiskVolumeShadowCopy9\"}");
        return 0;
    }
    std::printf("{\"script\": %s}\r\n", json_string(script).c_str());
    return 0;
}

}  // namespace

int main() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring name(self);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    for (auto& c : name) c = static_cast<wchar_t>(towlower(c));
    if (name == L"diskpart.exe") return diskpart(argc, argv);
    if (name == L"powershell.exe") return powershell(argc, argv);
    if (argc < 2) return 2;
    const std::wstring mode = argv[1];

    if (mode == L"argv") {
        for (int i = 2; i < argc; ++i) {
            for (char c : utf8(argv[i])) std::printf("%02x", static_cast<unsigned char>(c));
            std::printf("\n");
        }
        return 0;
    }
    if (mode == L"argvfile" && argc > 2) {
        const std::wstring part = std::wstring(argv[2]) + L".part";
        FILE* f = _wfopen(part.c_str(), L"wb");
        if (!f) return 7;
        for (int i = 3; i < argc; ++i) {
            for (char c : utf8(argv[i])) std::fprintf(f, "%02x", static_cast<unsigned char>(c));
            std::fprintf(f, "\n");
        }
        std::fclose(f);
        return MoveFileW(part.c_str(), argv[2]) ? 0 : 6;
    }
    if (mode == L"exit" && argc > 2) {
        std::printf("bye");
        return _wtoi(argv[2]);
    }
    if (mode == L"flood" && argc > 2) {
        const int chunks = _wtoi(argv[2]);
        std::vector<char> o(65536, 'o'), e(65536, 'e');
        for (int i = 0; i < chunks; ++i) {
            std::fwrite(o.data(), 1, o.size(), stdout);
            std::fflush(stdout);
            std::fwrite(e.data(), 1, e.size(), stderr);
            std::fflush(stderr);
        }
        return 0;
    }
    if (mode == L"sleep" && argc > 3) {
        write_pid(argv[3], GetCurrentProcessId());
        Sleep(static_cast<DWORD>(_wtoi(argv[2])));
        return 0;
    }
    if ((mode == L"spawn" || mode == L"spawn-exit") && argc > 2) {
        const bool exit_now = mode == L"spawn-exit";
        std::wstring cmd = L"\"" + std::wstring(self) + L"\" sleep 60000 NUL";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (exit_now) {
            // The sleeper gets our own stdout and stderr, so the pipes stay open after we exit.
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
            si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
            si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
            for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError})
                SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        }
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, exit_now ? TRUE : FALSE, 0, nullptr,
                            nullptr, &si, &pi))
            return 7;
        write_pid(argv[2], pi.dwProcessId);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (exit_now) {
            std::printf("0");
            return 0;
        }
        Sleep(60000);
        return 0;
    }
    return 3;
}
