// Win32 side of BlockFile: CreateFileW on the UTF-16 form of the path, and
// ReadFile/WriteFile on a synchronous handle with the offset in OVERLAPPED.
#include <windows.h>
#include <winioctl.h>

#include <utility>

#include "os/block_file.h"
#include "os/device_trim.h"
#include "os/os_error.h"

namespace velmora {

namespace {

// Largest request per call: a DWORD count, kept a multiple of 1 MiB so it
// stays sector-aligned on raw devices.
constexpr DWORD MAX_IO = 1u << 30;

std::string at(const std::string& path, std::uint64_t offset) {
    return path + " bei Byte " + std::to_string(offset);
}

// Converts in two passes: the first call only measures, the second fills a string of exactly that
// length. The byte count is passed explicitly, so n includes no terminator. An empty path returns
// early because MultiByteToWideChar rejects a length of 0, and malformed UTF-8 raises an error
// instead of turning into some other file name.
std::wstring to_utf16(const std::string& path) {
    if (path.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                static_cast<int>(path.size()), nullptr, 0);
    if (n <= 0) throw OsError::from_win32(GetLastError(), "Ungültiger Pfad " + path);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        wide.data(), n);
    return wide;
}

// Splits the 64-bit offset into the two DWORD halves the API takes: 6 GiB + 512 (0x180000200)
// becomes Offset 0x80000200 and OffsetHigh 1.
OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

}  // namespace

// CreateFileW reports failure with this value and not with null, so every test for a closed object
// compares against it.
BlockFile::Handle BlockFile::invalid_handle() {
    return INVALID_HANDLE_VALUE;
}

BlockFile BlockFile::open(const std::string& path, Access access, bool direct) {
    const DWORD desired = access == Access::read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Raw disks and volumes are shared with the system; sharing read and
    // write is what lets them open at all.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (direct ? FILE_FLAG_NO_BUFFERING : 0);
    std::wstring wide = to_utf16(path);
    HANDLE h = CreateFileW(wide.c_str(), desired, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw OsError::from_win32(GetLastError(), "Kann " + path + " nicht öffnen");
    return BlockFile(h, path);
}

BlockFile::~BlockFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// The source is left holding the invalid value, so its destructor does not close the handle that
// now belongs here.
BlockFile::BlockFile(BlockFile&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), path_(std::move(other.path_)) {}

BlockFile& BlockFile::operator=(BlockFile&& other) noexcept {
    // Without this test, assigning an object to itself would close its own handle.
    if (this != &other) {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool BlockFile::is_open() const {
    return handle_ != INVALID_HANDLE_VALUE;
}

// Asks for at most MAX_IO bytes, so a 3 GiB request returns 1 GiB at best and a caller that wants
// the rest has to call again.
std::size_t BlockFile::read_at(std::uint64_t offset, void* buf, std::size_t size) {
    const DWORD want = size > MAX_IO ? MAX_IO : static_cast<DWORD>(size);
    OVERLAPPED ov = at_offset(offset);
    DWORD got = 0;
    if (!ReadFile(handle_, buf, want, &got, &ov)) {
        DWORD err = GetLastError();
        // A synchronous handle reports reading at or past the end this way.
        if (err == ERROR_HANDLE_EOF) return 0;
        throw OsError::from_win32(err, "Lesefehler auf " + at(path_, offset));
    }
    return got;
}

void BlockFile::write_all_at(std::uint64_t offset, const void* buf, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(buf);
    while (size > 0) {
        const DWORD want = size > MAX_IO ? MAX_IO : static_cast<DWORD>(size);
        // Built anew on each pass, since offset has moved on: 2.5 GiB goes out as 1 GiB, 1 GiB and
        // 0.5 GiB.
        OVERLAPPED ov = at_offset(offset);
        DWORD put = 0;
        if (!WriteFile(handle_, p, want, &put, &ov))
            throw OsError::from_win32(GetLastError(), "Schreibfehler auf " + at(path_, offset));
        // A successful write of zero bytes would leave size unchanged and repeat forever, so it is
        // raised as a full disk.
        if (put == 0)
            throw OsError::from_win32(ERROR_DISK_FULL, "Schreibfehler auf " + at(path_, offset));
        p += put;
        size -= put;
        offset += put;
    }
}

// FlushFileBuffers needs a handle with GENERIC_WRITE, so on a file opened with Access::read this
// throws.
void BlockFile::sync() {
    if (!FlushFileBuffers(handle_))
        throw OsError::from_win32(GetLastError(), "Kann " + path_ + " nicht synchronisieren");
}

std::uint64_t BlockFile::size() {
    // A disk or volume first: its own length is the one that counts.
    GET_LENGTH_INFORMATION info{};
    DWORD ret = 0;
    if (DeviceIoControl(handle_, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &info, sizeof info, &ret,
                        nullptr))
        return static_cast<std::uint64_t>(info.Length.QuadPart);
    // Saved before GetFileSizeEx can overwrite it: when both queries fail, the exception carries
    // the error of the device query.
    const DWORD err = GetLastError();
    LARGE_INTEGER len{};
    if (GetFileSizeEx(handle_, &len)) return static_cast<std::uint64_t>(len.QuadPart);
    throw OsError::from_win32(err, "Kann die Größe von " + path_ + " nicht lesen");
}

void BlockFile::update_properties() {
    DWORD ret = 0;
    // The result is dropped on purpose, as callers rely on this never throwing.
    DeviceIoControl(handle_, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &ret, nullptr);
}

void BlockFile::close() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    // Cleared before CloseHandle, so the object counts as closed even if the call fails, and the
    // destructor cannot close the handle a second time.
    HANDLE h = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (!CloseHandle(h))
        throw OsError::from_win32(GetLastError(), "Kann " + path_ + " nicht schließen");
}

bool BlockFile::discard(const std::vector<ByteRange>& ranges) {
    // The callable holds only the raw handle value, without owning it; it lives just for this
    // call, while handle_ stays open.
    return trim_device_ranges(device_io_control(handle_), ranges, path_);
}

}  // namespace velmora
