// Which volumes a clone copies decrypted. Windows reads a BitLocker volume
// decrypted through its volume device and its shadow copies, while the raw
// disk shows the encrypted bytes; a copy made through the volume therefore
// holds the data unencrypted, and the user has to be told before and after.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "inventory/disk_source.h"
#include "inventory/records.h"
#include "jobs/job_outcome.h"
#include "os/device.h"
#include "os/log_callback.h"
#include "platform/system.h"

namespace velmora {

// True when the partition starting at `raw_offset` of `raw` (the disk as it
// is on the medium) begins with a BitLocker boot sector while `view`, the
// device the copy reads that partition from, shows none at `view_offset`:
// the copy gets the decrypted bytes. False when either cannot be read.
// Never throws.
bool copied_decrypted(Device& raw, std::uint64_t raw_offset, Device& view,
                      std::uint64_t view_offset);

// copied_decrypted for volume `letter` read through `view`: its raw first
// sector from the disk its first extent lies on (System::volume_extents).
// False when that cannot be asked or read; never throws.
bool volume_copied_decrypted(System& sys, const std::string& letter, Device& view);

// "Die Kopie von C: ist unverschlüsselt." for volume key `letter` ("C").
std::string unencrypted_copy_text(const std::string& letter);
// One sentence for all of `letters`: the one above for a single volume,
// "Die Kopien von C:, D: und E: sind unverschlüsselt." for more; "" for none.
std::string unencrypted_copies_text(const std::vector<std::string>& letters);

// Logs the sentence as a warning ("⚠ …") for each of `letters` and records
// them ("C:") in `outcome`.
void report_unencrypted_copies(const std::vector<std::string>& letters, JobOutcome& outcome,
                               const LogCallback& log);

// The volumes a clone of `src` reads through Windows, by key: a volume
// clone its source; a whole-disk clone each listed (live, lettered) volume
// on the source disk by its extents (`volume_disks`, as query_volume_disks
// gives them), which it reads through its shadow copy.
std::vector<std::string> volumes_read_through_windows(
    const DiskSource& src, bool whole_disk, const std::vector<VolumeRecord>& volumes,
    const std::map<std::string, std::set<std::int64_t>>& volume_disks);

// Before a clone starts: which of `volumes` (volumes_read_through_windows)
// it would copy decrypted, each one's first sector read from its disk
// (System::volume_extents) and through its volume device, which shows what
// its shadow copy will show. Device queries only, no inventory query; in
// the order given. Never throws.
std::vector<std::string> predict_unencrypted_copies(System& sys,
                                                    const std::vector<std::string>& volumes);

}  // namespace velmora
