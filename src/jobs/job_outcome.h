// JobOutcome: what one clone or wipe job ended with, beyond its log: the
// result, the bytes and time, the verification, unreadable source areas, the
// disk-ID choice and whether the disk came back online. The window's result
// screens, the command line's JSON line and the report are all made from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engines/wipe_methods.h"
#include "os/byte_range.h"
#include "partition/mbr.h"  // PartitionStyle

namespace velmora {

enum class JobResult { ok, failed, cancelled };

// What a whole-disk clone did with the source's disk IDs: kept them (the copy
// replaces the source) or wrote new ones (the copy may stay beside it).
enum class DiskIds { kept, new_ids };

// "kept" / "new": the word of the JSON line and the report.
inline const char* disk_ids_name(DiskIds ids) {
    return ids == DiskIds::kept ? "kept" : "new";
}

// What a whole-disk clone did with the copy's Windows start: rebuilt its
// boot files and registry for the new IDs, tried and failed, or left it
// (keep-IDs copies, disks without a Windows start, or not possible here).
enum class BootEntries { unchanged, rewritten, failed };

// "unchanged" / "rewritten" / "failed": the word of the JSON line and the report.
inline const char* boot_entries_name(BootEntries b) {
    return b == BootEntries::rewritten ? "rewritten"
           : b == BootEntries::failed  ? "failed"
                                       : "unchanged";
}

// One wipe pass as far as it was written: its kind, the bytes written and
// the seconds it took.
struct PassRecord {
    PassKind kind = PassKind::zero;
    std::uint64_t bytes = 0;
    double seconds = 0;
};

// Verification of what was written: not done (switched off, or the job
// never got there), passed, or failed (mismatch or read error).
enum class VerifyState { not_checked, passed, failed };

struct JobOutcome {
    JobResult result = JobResult::failed;
    std::uint64_t bytes = 0;  // bytes written (a wipe: over all passes)
    double seconds = 0;       // from the job's start to its end

    VerifyState verify = VerifyState::not_checked;
    std::uint64_t mismatches = 0;                 // chunks that differed
    std::optional<std::uint64_t> first_mismatch;  // offset of the first bad chunk

    // Source areas that could not be read (zeros written), sorted and merged.
    // A clone that ends ok with any of them finished in a warning state: the
    // data it could read is copied, but it is no clean 1:1 copy.
    std::vector<ByteRange> unreadable;
    std::uint64_t unreadable_bytes = 0;
    std::uint64_t unreadable_sectors = 0;  // source sectors with an unreadable byte
    std::string unreadable_list_path;      // the saved list of them, once there is one

    bool finished_with_warning() const { return result == JobResult::ok && !unreadable.empty(); }

    std::optional<DiskIds> disk_ids;  // whole-disk clone only
    std::optional<bool> online;       // whole-disk jobs: the target is online again
    std::string online_message;       // diskpart's text when it stayed offline
    // Whole-disk clone: it stayed offline because diskpart said its disk ID
    // collides with another online disk's.
    bool id_collision = false;
    // Whole-disk clone: left offline on purpose, because it carries the IDs
    // of a source that is still attached (online_message says so).
    bool kept_offline = false;
    PartitionStyle partition_style =
        PartitionStyle::none;                 // whole-disk clone: as found on the copy
    std::optional<BootEntries> boot_entries;  // whole-disk clone only
    // "Die Kopie startet nicht von selbst: …" when a Windows copy with new IDs
    // still names the old ones; "" otherwise.
    std::string boot_message;
    // A clone of the used areas only, and the bytes of free space it left out.
    bool used_only = false;
    std::uint64_t bytes_skipped = 0;

    // A clone: the volumes it read decrypted (BitLocker ones through Windows'
    // volume or shadow copy), "C:": their copies are unencrypted.
    std::vector<std::string> unencrypted_copies;

    std::vector<PassRecord> passes;  // a wipe: every pass begun, in order

    // Failed at a check before its first write: nothing on the target changed
    // (the console exits with 2 then, as for a refusal of its own).
    bool refused_before_writing = false;

    std::vector<std::string> problems;  // every "⚠ " and "❌ " log line, in order
    std::string report_path;            // the saved report, once there is one
};

}  // namespace velmora
