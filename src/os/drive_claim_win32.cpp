// Machine-wide drive claims on Windows: a named kernel object, or a lock
// file opened without sharing.
#include <windows.h>

#include "os/drive_claim.h"
#include "os/os_error.h"
#include "os/win_text.h"

namespace velmora {

namespace {

class HandleClaim final : public DriveClaim {
  public:
    explicit HandleClaim(HANDLE h) : h_(h) {}
    ~HandleClaim() override { CloseHandle(h_); }
    HandleClaim(const HandleClaim&) = delete;
    HandleClaim& operator=(const HandleClaim&) = delete;

  private:
    HANDLE h_;
};

}  // namespace

std::unique_ptr<DriveClaim> claim_lock_file(const std::string& folder, const std::string& name) {
    const std::string path = folder + "\\velmora-" + claim_safe_name(name) + ".lock";
    // No sharing: while this handle is open every other open of the file fails.
    HANDLE h = CreateFileW(to_wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_SHARING_VIOLATION) return nullptr;
        throw OsError::from_win32(err, "Sperrdatei " + path);
    }
    return std::make_unique<HandleClaim>(h);
}

std::unique_ptr<DriveClaim> claim_named_object(const std::string& name) {
    const std::wstring object = L"Global\\Velmora-" + to_wide(claim_safe_name(name));
    // The object lives as long as a handle to it is open: the claim is its
    // existence, so a second CreateMutexW finds it, in any session.
    HANDLE h = CreateMutexW(nullptr, FALSE, object.c_str());
    const DWORD err = GetLastError();
    if (!h) {
        // It exists, but belongs to a process of another user.
        if (err == ERROR_ACCESS_DENIED) return nullptr;
        throw OsError::from_win32(err, "Auftragssperre " + claim_safe_name(name));
    }
    if (err == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return nullptr;
    }
    return std::make_unique<HandleClaim>(h);
}

}  // namespace velmora
