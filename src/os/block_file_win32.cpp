// Win32 side of BlockFile: CreateFileW on the UTF-16 form of the path, and
// ReadFile/WriteFile on a synchronous handle with the offset in OVERLAPPED.
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <utility>

#include "os/block_file.h"
#include "os/os_error.h"
#include "os/trim_ranges.h"

namespace velmora {

namespace {

// Largest request per call: a DWORD count, kept a multiple of 1 MiB so it
// stays sector-aligned on raw devices.
constexpr DWORD MAX_IO = 1u << 30;

std::string at(const std::string& path, std::uint64_t offset) {
    return path + " bei Byte " + std::to_string(offset);
}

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

OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

}  // namespace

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

BlockFile::BlockFile(BlockFile&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), path_(std::move(other.path_)) {}

BlockFile& BlockFile::operator=(BlockFile&& other) noexcept {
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
        OVERLAPPED ov = at_offset(offset);
        DWORD put = 0;
        if (!WriteFile(handle_, p, want, &put, &ov))
            throw OsError::from_win32(GetLastError(), "Schreibfehler auf " + at(path_, offset));
        if (put == 0)
            throw OsError::from_win32(ERROR_DISK_FULL, "Schreibfehler auf " + at(path_, offset));
        p += put;
        size -= put;
        offset += put;
    }
}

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
    const DWORD err = GetLastError();
    LARGE_INTEGER len{};
    if (GetFileSizeEx(handle_, &len)) return static_cast<std::uint64_t>(len.QuadPart);
    throw OsError::from_win32(err, "Kann die Größe von " + path_ + " nicht lesen");
}

void BlockFile::update_properties() {
    DWORD ret = 0;
    DeviceIoControl(handle_, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &ret, nullptr);
}

void BlockFile::close() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    HANDLE h = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (!CloseHandle(h))
        throw OsError::from_win32(GetLastError(), "Kann " + path_ + " nicht schließen");
}

namespace {

// Ranges per trim request: 64 KiB of DEVICE_DATA_SET_RANGE entries.
constexpr std::size_t RANGES_PER_REQUEST = 4096;

// Whether the device under `h` (a disk, or a volume, which passes the query
// to its disk) has trim enabled; any failure of the query is a no.
bool trim_enabled(HANDLE h) {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceTrimProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_TRIM_DESCRIPTOR trim{};
    DWORD ret = 0;
    if (!DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &trim, sizeof trim,
                         &ret, nullptr))
        return false;
    return ret >= offsetof(DEVICE_TRIM_DESCRIPTOR, TrimEnabled) + sizeof trim.TrimEnabled &&
           trim.TrimEnabled;
}

// Errors of a stack that takes no trim request from this caller (its
// documentation reserves the trim action for drivers, and some stacks hold
// to it): nothing was discarded.
bool refuses_trim(DWORD err) {
    return err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED ||
           err == ERROR_INVALID_PARAMETER || err == ERROR_ACCESS_DENIED;
}

}  // namespace

bool BlockFile::discard(const std::vector<ByteRange>& ranges) {
    if (ranges.empty()) return true;
    if (!trim_enabled(handle_)) return false;
    // The ranges follow the header at the next 8-byte boundary.
    constexpr DWORD ranges_at =
        (sizeof(DEVICE_MANAGE_DATA_SET_ATTRIBUTES) + alignof(DEVICE_DATA_SET_RANGE) - 1) /
        alignof(DEVICE_DATA_SET_RANGE) * alignof(DEVICE_DATA_SET_RANGE);
    bool first = true;
    for (const std::vector<ByteRange>& batch : in_batches(ranges, RANGES_PER_REQUEST)) {
        const DWORD list_bytes = static_cast<DWORD>(batch.size() * sizeof(DEVICE_DATA_SET_RANGE));
        std::vector<unsigned char> in(ranges_at + list_bytes);
        DEVICE_MANAGE_DATA_SET_ATTRIBUTES head{};
        head.Size = sizeof head;
        head.Action = DeviceDsmAction_Trim;
        head.DataSetRangesOffset = ranges_at;
        head.DataSetRangesLength = list_bytes;
        std::memcpy(in.data(), &head, sizeof head);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            DEVICE_DATA_SET_RANGE r{};
            r.StartingOffset = static_cast<LONGLONG>(batch[i].offset);
            r.LengthInBytes = batch[i].length;
            std::memcpy(in.data() + ranges_at + i * sizeof r, &r, sizeof r);
        }
        DWORD ret = 0;
        if (!DeviceIoControl(handle_, IOCTL_STORAGE_MANAGE_DATA_SET_ATTRIBUTES, in.data(),
                             static_cast<DWORD>(in.size()), nullptr, 0, &ret, nullptr)) {
            const DWORD err = GetLastError();
            if (first && refuses_trim(err)) return false;
            throw OsError::from_win32(
                err, "Verwerfen (TRIM) auf " + at(path_, batch.front().offset) + " fehlgeschlagen");
        }
        first = false;
    }
    return true;
}

}  // namespace velmora
