/*
 * Makes scratch files in the temporary folder, fills them and checks that they still hold what was
 * written. The constructor leaves an empty, closed file, and write() and seal() each open it again
 * by path. write() also keeps a copy of the bytes in memory, which seal() compares with the file,
 * so seal() belongs after the last write(). The Windows half keeps the sealing handle open until
 * the destructor, while the POSIX half closes its descriptor once the check is done.
 */
#include "os/temp_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "os/os_error.h"

#ifdef _WIN32
#include <windows.h>

#include "os/win_text.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace velmora {

namespace {

std::atomic<unsigned> g_counter{0};

// A name part that differs between calls and processes; uniqueness itself
// comes from the exclusive create, which retries on a clash.
std::string name_part() {
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef _WIN32
    const unsigned long long pid = GetCurrentProcessId();
#else
    const unsigned long long pid = static_cast<unsigned long long>(getpid());
#endif
    const unsigned n = g_counter.fetch_add(1);
    char buf[64];
    // The mask keeps 24 bits, at most six hex digits, so the longest result (20 + 1 + 10 + 1 + 6 =
    // 38 characters) fits the buffer.
    std::snprintf(buf, sizeof buf, "%llu-%u-%llx", pid, n, (ticks * 2654435761ULL) & 0xffffffULL);
    return buf;
}

}  // namespace

#ifdef _WIN32

std::string temp_folder() {
    wchar_t buf[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH + 1) return ".";
    std::wstring w(buf, n);
    while (!w.empty() && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
    return from_wide(w);
}

TempFile::TempFile(const std::string& suffix) {
    const std::string dir = temp_folder();
    for (int attempt = 0;; ++attempt) {
        std::string candidate = dir + "\\velmora-" + name_part() + suffix;
        HANDLE h = CreateFileW(to_wide(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            // Closed at once: write() opens the file with no sharing and would be refused while
            // this handle existed.
            CloseHandle(h);
            path_ = candidate;
            return;
        }
        const DWORD err = GetLastError();
        // Only a name clash earns another candidate; attempts run from 0 to 100, so the 101st
        // clash throws too.
        if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt >= 100)
            throw OsError::from_win32(err, "Temporäre Datei konnte nicht angelegt werden");
    }
}

TempFile::~TempFile() {
    // This handle does not share delete access, so it has to be closed before the file can be
    // deleted.
    if (sealed_) CloseHandle(static_cast<HANDLE>(sealed_));
    DeleteFileW(to_wide(path_).c_str());
}

void TempFile::seal() {
    // Read access shared only for reading: every later open for writing or
    // deleting fails, and this open itself fails while any writer is open.
    HANDLE h = CreateFileW(to_wide(path_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw OsError::from_win32(GetLastError(), "Temporäre Datei konnte nicht gesperrt werden");
    // One spare byte exposes a file that grew: with 10 bytes written and 12 in the file, 11 are
    // read and the lengths differ.
    std::string got(written_.size() + 1, '\0');
    DWORD read = 0;
    const bool ok = ReadFile(h, got.data(), static_cast<DWORD>(got.size()), &read, nullptr) != 0;
    if (!ok || read != written_.size() || got.compare(0, read, written_) != 0) {
        CloseHandle(h);
        throw OsError(ERROR_FILE_INVALID, "Temporäre Datei wurde von außen verändert: " + path_,
                      false, OsErrorSource::win32);
    }
    sealed_ = h;
}

void TempFile::write(const std::string& bytes) {
    if (sealed_) throw OsError(ERROR_ACCESS_DENIED, "Temporäre Datei ist gesperrt", true);
    // Recorded before the file is touched, so after a write that broke off halfway seal() reports
    // a mismatch.
    written_ = bytes;
    HANDLE h = CreateFileW(to_wide(path_).c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw OsError::from_win32(GetLastError(),
                                  "Temporäre Datei konnte nicht geschrieben werden");
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        // Pieces of at most 1 MiB keep the length within a DWORD; 2.5 MiB is requested as 1, 1 and
        // 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            const DWORD err = GetLastError();
            CloseHandle(h);
            throw OsError::from_win32(err, "Temporäre Datei konnte nicht geschrieben werden");
        }
        done += wrote;
    }
    CloseHandle(h);
}

#else

std::string temp_folder() {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. Trimming stops at one character, so "/tmp//" becomes "/tmp"
    // but "/" stays.
    std::string dir = (t && *t) ? t : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

TempFile::TempFile(const std::string& suffix) {
    const std::string dir = temp_folder();
    for (int attempt = 0;; ++attempt) {
        std::string candidate = dir + "/velmora-" + name_part() + suffix;
        // O_EXCL with O_CREAT also refuses a planted symbolic link.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            path_ = candidate;
            return;
        }
        const int err = errno;
        if (err != EEXIST || attempt >= 100)
            throw OsError::from_errno(err, "Temporäre Datei konnte nicht angelegt werden");
    }
}

TempFile::~TempFile() {
    ::unlink(path_.c_str());
}

void TempFile::seal() {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw OsError::from_errno(errno, "Temporäre Datei konnte nicht gelesen werden");
    std::string got(written_.size() + 1, '\0');
    std::size_t done = 0;
    for (;;) {
        const ssize_t n = ::read(fd, got.data() + done, got.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop just as end of file does; if it cut the contents short, the
        // comparison below fails.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
        if (done == got.size()) break;
    }
    ::close(fd);
    if (done != written_.size() || got.compare(0, done, written_) != 0)
        throw OsError(EIO, "Temporäre Datei wurde von außen verändert: " + path_, false);
}

void TempFile::write(const std::string& bytes) {
    written_ = bytes;
    // Without O_CREAT a file that has vanished is an error instead of being made anew, and
    // O_NOFOLLOW refuses a symbolic link in its place.
    int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw OsError::from_errno(errno, "Temporäre Datei konnte nicht geschrieben werden");
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero return does not set errno, so EIO is reported for it.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            throw OsError::from_errno(err, "Temporäre Datei konnte nicht geschrieben werden");
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so success is not assumed before
    // this.
    if (::close(fd) != 0)
        throw OsError::from_errno(errno, "Temporäre Datei konnte nicht geschrieben werden");
}

#endif

}  // namespace velmora
