// The command line of velmora-cli: its verbs and options, parsed into one
// value before anything is opened, so a malformed call never touches a drive.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "jobs/verify_step.h"

namespace velmora {

// A drive as the command line names it: "disk:N" (N decimal, ≥ 0) or "vol:X"
// (one ASCII letter, stored upper-case); on Linux by kernel name, with or
// without "/dev/": "disk:sdb", "disk:/dev/sdb", "vol:sdb2", "vol:/dev/sdb2".
struct DriveSpec {
    enum class Kind { disk, volume };
    Kind kind = Kind::disk;
    std::int64_t number = -1;  // disk by number
    std::string device;        // disk by kernel name ("sdb"); number is then −1
    std::string letter;        // volume: its drive letter or kernel name ("sdb2")
    std::string text() const;  // back to "disk:N" / "disk:sdb" / "vol:X"
};

// Absent for anything else ("disk:", "disk:-1", "disk:1x", "vol:1", "disk:/dev/../sda").
std::optional<DriveSpec> parse_drive_spec(const std::string& text);

struct CliCommand {
    std::string verb;                               // "list", "clone", "wipe", "sim-create"
    std::optional<DriveSpec> source;                // clone
    std::optional<DriveSpec> target;                // clone, wipe
    std::string method;                             // wipe: "fast", "dod", "paranoid"
    std::optional<std::string> confirm;             // clone, wipe
    bool new_ids = false;                           // clone --new-ids (whole disks only)
    std::optional<std::string> simulated;           // --simulated DIR
    std::optional<std::string> report;              // clone, wipe: --report FILE.pdf
    std::string dir;                                // sim-create DIR
    bool verify = true;                             // clone: --verify (default) / --no-verify
    bool used_only = false;                         // clone --used-only
    VerifyPasses wipe_verify = VerifyPasses::last;  // wipe: --verify last|all|none
};

// A call the command line cannot carry out; what() is the German reason.
struct CliUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Throws CliUsageError for an
// unknown verb or option, a missing or repeated option, a malformed drive, a
// wipe target that is not a disk or an unknown wipe method.
CliCommand parse_cli(const std::vector<std::string>& args);

// The usage text shown with exit status 2.
const char* cli_usage();

}  // namespace velmora
