// Temporary files and OS-level fault fixtures for the engine tests.
#include "engines/engine_files.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace velmora::test {

namespace fs = std::filesystem;

// The same size and seed give the same bytes on each call, so a test can rebuild the expected
// content instead of keeping a copy. Each byte depends only on the seed and the positions up to
// it, so a longer pattern starts with the shorter one of the same seed.
Bytes pattern(std::size_t size, unsigned seed) {
    Bytes b(size);
    std::uint32_t x = 2166136261u ^ (seed * 16777619u);
    for (std::size_t i = 0; i < size; ++i) {
        x ^= static_cast<std::uint32_t>(i);
        x *= 16777619u;
        b[i] = static_cast<unsigned char>(x >> 13);
    }
    return b;
}

// Going through u8string makes the path take the bytes as UTF-8; a plain std::string would be read
// in the active code page on Windows and break names with umlauts.
fs::path from_utf8(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

static std::string to_utf8(const fs::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const long pid = static_cast<long>(getpid());
#endif
    // CTest runs test cases as parallel processes: the pid keeps them apart.
    path_ = fs::temp_directory_path() / ("velmora-engines-" + std::to_string(pid) + "-" +
                                         std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing; a directory that cannot be
    // removed is left behind silently.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Only builds the path and creates nothing on disk.
std::string TempDir::file(const std::string& utf8_name) const {
    return to_utf8(path_ / from_utf8(utf8_name));
}

std::string TempDir::write(const std::string& utf8_name, const Bytes& content) const {
    const std::string p = file(utf8_name);
    std::ofstream out(from_utf8(p), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    // A failed open ends here too, because writing to a stream that never opened leaves it in a
    // failed state.
    if (!out) throw std::runtime_error("cannot write test file " + p);
    return p;
}

std::string TempDir::mkdir(const std::string& utf8_name) const {
    const std::string p = file(utf8_name);
    fs::create_directories(from_utf8(p));
    return p;
}

Bytes read_all(const std::string& utf8_path) {
    std::ifstream in(from_utf8(utf8_path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read test file " + utf8_path);
    in.seekg(0, std::ios::end);
    // The position at the end is the file size, so an empty file gives an empty result. A read
    // that comes up short sets the fail state and throws below.
    Bytes b(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!in) throw std::runtime_error("cannot read test file " + utf8_path);
    return b;
}

#ifdef _WIN32

std::vector<std::string> open_files_under(const fs::path& dir) {
    // A handle that allows no sharing at all opens only if nobody holds the file.
    std::vector<std::string> open;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        HANDLE h = CreateFileW(entry.path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // Other errors, such as denied access, don't prove an open handle and are not
            // reported.
            if (GetLastError() == ERROR_SHARING_VIOLATION) open.push_back(to_utf8(entry.path()));
        } else {
            CloseHandle(h);
        }
    }
    return open;
}

DisconnectedPipe::DisconnectedPipe() {
    static std::atomic<unsigned> counter{0};
    path_ = "\\\\.\\pipe\\velmora-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(counter++);
    // The path is pure ASCII, so widening it character by character is enough.
    const std::wstring wide(path_.begin(), path_.end());
    HANDLE h = CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0,
                                0, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create pipe " + path_);
    // The thread takes over the handle and closes it; the object keeps only the path and the
    // thread. The client's handle stays open after the disconnect, but reads on it fail.
    server_ = std::thread([h] {
        ConnectNamedPipe(h, nullptr);  // returns once a client has opened the pipe
        DisconnectNamedPipe(h);
        CloseHandle(h);
    });
}

DisconnectedPipe::~DisconnectedPipe() {
    if (server_.joinable()) {
        // If nobody ever connected, connect once so the server thread ends.
        const std::wstring wide(path_.begin(), path_.end());
        HANDLE c = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (c != INVALID_HANDLE_VALUE) CloseHandle(c);
        server_.join();
    }
}

// Blocks until a client has opened the pipe, and may be called only once, since a second join
// would throw. The destructor then finds nothing left to join.
void DisconnectedPipe::wait_disconnected() {
    server_.join();
}

namespace {

class PipeRead : public ReadFailure {
  public:
    std::string path() const override { return pipe_.path(); }

  private:
    DisconnectedPipe pipe_;
};

}  // namespace

std::unique_ptr<ReadFailure> ReadFailure::at(const TempDir&, const std::string&, std::uint64_t) {
    return std::make_unique<PipeRead>();
}

// Wine does not enforce byte-range locks on reads and writes, and Windows has
// no per-process file-size limit, so there is no write barrier for plain files.
std::unique_ptr<WriteFailure> WriteFailure::from(const std::string&, std::uint64_t) {
    return nullptr;
}

#else

std::vector<std::string> open_files_under(const fs::path& dir) {
    std::vector<std::string> open;
    // Link targets in /proc are resolved paths, so the directory must be resolved as well before
    // prefixes are compared. Sockets and pipes show up as names like "socket:[123]" and don't
    // match.
    const std::string prefix = fs::canonical(dir).string();
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (!ec && target.string().rfind(prefix, 0) == 0) open.push_back(target.string());
    }
    return open;
}

namespace {

// A directory can be opened for reading on Linux, but read() on it fails with EISDIR, so the
// failure comes at the first read whatever offset was asked for.
class FolderRead : public ReadFailure {
  public:
    explicit FolderRead(std::string path) : path_(std::move(path)) {}
    std::string path() const override { return path_; }

  private:
    std::string path_;
};

// The soft file-size limit makes every write beyond it fail with EFBIG; the
// signal that would come with it is ignored meanwhile.
class SizeLimitWrite : public WriteFailure {
  public:
    explicit SizeLimitWrite(std::uint64_t offset) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lim = saved_;
        // Only the soft limit drops; the hard one stays, so the destructor may raise it again. The
        // limit holds for the whole process. With an offset of 4096, a write of 1024 bytes at 3584
        // stores 512 and the next one fails.
        lim.rlim_cur = static_cast<rlim_t>(offset);
        // Must come before the limit is lowered, since SIGXFSZ ends the process by default.
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) throw std::runtime_error("cannot set RLIMIT_FSIZE");
    }
    ~SizeLimitWrite() override {
        // The limit goes back first, so no write meets the lowered limit with the old signal
        // handler in place.
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit saved_{};
    void (*old_handler_)(int) = SIG_DFL;
};

}  // namespace

std::unique_ptr<ReadFailure> ReadFailure::at(const TempDir& dir, const std::string& utf8_name,
                                             std::uint64_t) {
    return std::make_unique<FolderRead>(dir.mkdir(utf8_name));
}

std::unique_ptr<WriteFailure> WriteFailure::from(const std::string&, std::uint64_t offset) {
    return std::make_unique<SizeLimitWrite>(offset);
}

#endif

}  // namespace velmora::test
