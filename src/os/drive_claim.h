// Machine-wide claims: one process at a time holds a claim of a given name,
// so two Velmora jobs (two consoles, or the window and a console) never work
// on the same drive at once. A claim is given back when its object is
// destroyed, and by the OS when the process ends, however it ends.
#pragma once

#include <memory>
#include <string>

namespace velmora {

// A held claim; destroying it gives it back.
class DriveClaim {
  public:
    virtual ~DriveClaim() = default;
};

// The name as a claim may carry it: letters, digits, '-', '_', '{' and '}'
// kept, everything else replaced by '_' (a name never leads to a path or
// another namespace).
std::string claim_safe_name(const std::string& name);

// A lock file "{folder}/velmora-{name}.lock", taken exclusively without
// waiting: on POSIX open (no link followed, not inherited by children) and
// flock(LOCK_EX | LOCK_NB); on Windows CreateFileW without sharing. A
// second claim of the name, from this process or another, gets nothing
// until the first is destroyed. Throws OsError when the file cannot be
// opened at all (missing folder, no rights). The file stays behind; a stale
// file holds no claim.
std::unique_ptr<DriveClaim> claim_lock_file(const std::string& folder, const std::string& name);

#ifdef _WIN32
// A named kernel object "Global\Velmora-{name}", visible to every session
// of the machine: the claim is its existence. Nothing when it exists
// already (also when it belongs to another user and cannot be opened);
// throws OsError on any other failure.
std::unique_ptr<DriveClaim> claim_named_object(const std::string& name);
#endif

}  // namespace velmora
