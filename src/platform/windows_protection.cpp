// WindowsSystem's system protection: the protected disks from three
// independent sources, the system letter, the native extent checks, the
// journalled shadow copies and the device-change hook.
#include <cstdlib>
#include <mutex>

#include "inventory/queries.h"
#include "os/device_paths.h"
#include "os/script_values.h"
#include "platform/shadow_copy.h"
#include "platform/shadow_journal.h"
#include "platform/windows_system.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include <vector>

#include "os/win_text.h"
#endif

namespace velmora {

namespace {
// One journal writer at a time, also across WindowsSystem objects.
std::mutex g_journal_mu;
}  // namespace

std::optional<std::string> windows_folder_letter() {
#ifdef _WIN32
    wchar_t buf[MAX_PATH * 2];
    const UINT n = GetSystemWindowsDirectoryW(buf, MAX_PATH * 2);
    // The call returns 0 on failure and the needed size when the buffer is too small. Both are
    // excluded here, and n >= 2 ensures that buf[1] belongs to the path.
    if (n >= 2 && n < MAX_PATH * 2 && buf[1] == L':') {
        const wchar_t c = buf[0];
        // Limited to ASCII letters, so the cast from wchar_t to char below loses nothing.
        if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'))
            return normalise_drive_letter(std::string(1, static_cast<char>(c)));
    }
#endif
    return std::nullopt;
}

// Goes from the Windows folder to the root of its volume, then to the volume's device, and leaves
// the disk lookup to volume_extent_disks. A failure at any step gives nullopt, which means
// "unknown" and not "no disks".
std::optional<std::set<std::int64_t>> native_system_disks() {
#ifdef _WIN32
    wchar_t windir[MAX_PATH * 2];
    const UINT n = GetSystemWindowsDirectoryW(windir, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2) return std::nullopt;
    wchar_t root[MAX_PATH * 2];
    if (!GetVolumePathNameW(windir, root, MAX_PATH * 2)) return std::nullopt;
    // "C:\" → "\\.\C:"; a volume mounted in a folder has no such device.
    if (root[0] == 0 || root[1] != L':') return std::nullopt;
    // Built without a trailing backslash: "\\.\C:" opens the volume itself, while "\\.\C:\" would
    // name its root directory.
    std::wstring device = L"\\\\.\\";
    device += root[0];
    device += L':';
    return volume_extent_disks(from_wide(device));
#else
    return std::nullopt;
#endif
}

// Reduces the extents to distinct disk numbers: two extents on disk 1 and one on disk 2 give {1,
// 2}. A failed query stays nullopt.
std::optional<std::set<std::int64_t>> volume_extent_disks(const std::string& device_path) {
    const std::optional<std::vector<VolumeExtent>> extents = volume_extent_list(device_path);
    if (!extents) return std::nullopt;
    std::set<std::int64_t> disks;
    for (const VolumeExtent& e : *extents) disks.insert(e.disk);
    return disks;
}

// Asks the volume for its extents, enlarging the buffer when Windows reports that more exist. The
// result is either nullopt or a list with at least one extent, so callers need no separate check
// for an empty list.
std::optional<std::vector<VolumeExtent>> volume_extent_list(const std::string& device_path) {
#ifdef _WIN32
    // No access rights needed for this query, so it works without a lock.
    HANDLE h = CreateFileW(to_wide(device_path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<unsigned char> buf(sizeof(VOLUME_DISK_EXTENTS));
    std::optional<std::vector<VolumeExtent>> out;
    // Normally one or two rounds are enough. The limit ends the loop if the extent count keeps
    // changing between calls.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD got = 0;
        const BOOL ok = DeviceIoControl(h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0,
                                        buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr);
        const auto* ext = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buf.data());
        if (!ok) {
            // A spanned or mirrored volume has more extents than fit: grow
            // to the count the first call reported and ask again.
            if (GetLastError() != ERROR_MORE_DATA || got < sizeof(DWORD)) break;
            const DWORD count = ext->NumberOfDiskExtents;
            // A count of 0 would make count - 1 below wrap around to a huge size; the upper bound
            // limits what a wrong reply can allocate.
            if (count == 0 || count > 4096) break;
            // VOLUME_DISK_EXTENTS already contains one DISK_EXTENT, so for 3 extents only 2 more
            // are added.
            buf.assign(sizeof(VOLUME_DISK_EXTENTS) + (count - 1) * sizeof(DISK_EXTENT), 0);
            continue;
        }
        std::vector<VolumeExtent> extents;
        for (DWORD i = 0; i < ext->NumberOfDiskExtents; ++i) {
            const DISK_EXTENT& e = ext->Extents[i];
            // The Windows fields are signed; a negative value would turn into an enormous offset
            // or length in the unsigned casts below.
            if (e.StartingOffset.QuadPart < 0 || e.ExtentLength.QuadPart < 0) continue;
            extents.push_back(VolumeExtent{static_cast<std::int64_t>(e.DiskNumber),
                                           static_cast<std::uint64_t>(e.StartingOffset.QuadPart),
                                           static_cast<std::uint64_t>(e.ExtentLength.QuadPart)});
        }
        // With no usable extent, out stays nullopt, the same answer as a failed query.
        if (!extents.empty()) out = std::move(extents);
        break;
    }
    CloseHandle(h);
    return out;
#else
    (void)device_path;
    return std::nullopt;
#endif
}

// Reads the removable flag from the device descriptor. nullopt means the device could not be
// opened or asked, which callers must keep apart from false.
std::optional<bool> removable_media_at(const std::string& device_path) {
#ifdef _WIN32
    // The storage query needs no access rights, like the extents above.
    HANDLE h = CreateFileW(to_wide(device_path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::vector<unsigned char> buf(1024);
    DWORD got = 0;
    const BOOL ok = DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                    buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr);
    CloseHandle(h);
    const auto* desc = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buf.data());
    // A successful call may still return a short descriptor, so the reply must reach past
    // RemovableMedia before that field is read.
    if (!ok || got < offsetof(STORAGE_DEVICE_DESCRIPTOR, RemovableMedia) + sizeof(BOOLEAN))
        return std::nullopt;
    return desc->RemovableMedia != 0;
#else
    (void)device_path;
    return std::nullopt;
#endif
}

std::optional<bool> WindowsSystem::removable_media(std::int64_t number) {
    if (!is_disk_number(number)) return std::nullopt;
    return removable_media_at(windows_disk_path(number));
}

// The letter is checked before it becomes part of a device path; an invalid one gives nullopt
// without opening anything.
std::optional<std::set<std::int64_t>> WindowsSystem::volume_disks(const std::string& letter) {
    if (!is_drive_letter(letter)) return std::nullopt;
    return volume_extent_disks(windows_volume_path(normalise_drive_letter(letter)));
}

std::optional<std::vector<VolumeExtent>> WindowsSystem::volume_extents(const std::string& letter) {
    if (!is_drive_letter(letter)) return std::nullopt;
    return volume_extent_list(windows_volume_path(normalise_drive_letter(letter)));
}

// Collects the boot disk number, the disk records and the native probe's answer, and leaves
// joining them to union_protected_disks. An exception from either of the first two discards
// everything and returns a default-constructed result.
ProtectedDisks WindowsSystem::protected_disks() {
    try {
        const int boot = get_boot_disk_number();
        const std::vector<DiskRecord> disks = disk_records(query_disks());
        std::optional<std::set<std::int64_t>> native;
        try {
            // The probe has its own try block, so if it throws, native stays empty and the other
            // two sources still count. The test skips an empty std::function, which would throw
            // when called.
            if (native_probe_) native = native_probe_();
        } catch (...) {
        }
        return union_protected_disks(boot, disks, native);
    } catch (...) {
        return {};
    }
}

// The first usable source wins: the letter set by set_system_letter, then the environment, then
// the Windows folder. A SystemDrive value that is no drive letter falls through to the last one.
std::optional<std::string> WindowsSystem::system_volume_letter() {
    if (system_letter_) return system_letter_;
    if (const char* v = std::getenv("SystemDrive")) {
        const std::string l = normalise_drive_letter(v);
        if (is_drive_letter(l)) return l;
    }
    return windows_folder_letter();
}

// An invalid letter does not keep the earlier one: it removes the override, and
// system_volume_letter goes back to finding its own.
void WindowsSystem::set_system_letter(const std::string& letter) {
    const std::string l = normalise_drive_letter(letter);
    if (is_drive_letter(l))
        system_letter_ = l;
    else
        system_letter_.reset();
}

void WindowsSystem::set_native_probe(NativeProbe probe) {
    native_probe_ = std::move(probe);
}

void WindowsSystem::set_shadow_journal_path(const std::string& path) {
    journal_path_ = path;
}

// Writes a pending journal line first, then creates the shadow copy, then settles the line by its
// token. A crash in between therefore leaves a trace for delete_leftover_snapshots. The mutex is
// held only around the journal steps here, not while the creation runs.
ShadowCopy WindowsSystem::journalled_create(const std::string& letter, const LogCallback& log) {
    ShadowJournal journal(journal_path_);
    std::string token;
    try {
        std::lock_guard lock(g_journal_mu);
        token = journal.begin(letter);
    } catch (...) {
        // A snapshot nobody could find again after a crash is not made.
        if (log)
            log(vss_warning_line(normalise_drive_letter(letter),
                                 "Journal nicht schreibbar: " + journal_path_));
        return ShadowCopy{};
    }
    bool replied = false;
    ShadowCopy shadow =
        velmora::create_vss_shadow(*runner_, letter, log, journal_path_, token, &replied);
    // The shadow copy may exist by now, so an exception from the journal is swallowed and the
    // caller still receives the result.
    try {
        std::lock_guard lock(g_journal_mu);
        if (!shadow.id) shadow.id = journal.id_of(token);  // the script wrote it, then failed
        if (shadow.id) {
            journal.record(token, *shadow.id);
        } else if (replied) {
            journal.forget_token(token);  // Create answered and made nothing
        }
        // No answer and no ID: Create may have run; the pending line stays
        // for the next start to report.
    } catch (...) {
    }
    return shadow;
}

// Deletes first and forgets afterwards: a crash between the two leaves the entry for the next
// start, while the reverse order could lose track of an existing copy. Without an ID the journal
// is not touched.
void WindowsSystem::journalled_delete(const std::optional<std::string>& id) {
    velmora::delete_vss_shadow(*runner_, id);
    if (!id) return;
    try {
        std::lock_guard lock(g_journal_mu);
        ShadowJournal(journal_path_).forget_id(*id);
    } catch (...) {
    }
}

void WindowsSystem::delete_leftover_snapshots(const LogCallback& log) {
    try {
        std::vector<ShadowJournalEntry> entries;
        {
            // Works on a copy of the entries so that the lock is free during the deletions. The
            // mutex is not recursive, and the loop below locks it again for each entry.
            std::lock_guard lock(g_journal_mu);
            entries = ShadowJournal(journal_path_).entries();
        }
        for (const ShadowJournalEntry& e : entries) {
            const std::string vol = e.letter.empty() ? std::string("?") : e.letter;
            // An empty ID marks a line that was begun but never settled, so there is nothing to
            // delete by and the user can only be told.
            if (!e.id.empty()) {
                velmora::delete_vss_shadow(*runner_, e.id);
                if (log)
                    log("🧹 Übrig gebliebene Schattenkopie " + e.id + " von " + vol +
                        ": aus einem früheren Lauf gelöscht.");
            } else if (log) {
                log("⚠ Ein früherer Lauf wurde beim Erstellen einer Schattenkopie von " + vol +
                    ": unterbrochen; ihre Kennung ist unbekannt. Bitte mit „vssadmin list "
                    "shadows“ prüfen.");
            }
            std::lock_guard lock(g_journal_mu);
            // Removed by token, because an unsettled entry has no ID. Dropping entries one by one
            // leaves those not yet reached in the journal if the loop is cut short.
            ShadowJournal(journal_path_).forget_token(e.token);
        }
    } catch (...) {
    }
}

}  // namespace velmora
