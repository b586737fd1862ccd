// Which volumes a clone copies decrypted. Windows reads a BitLocker volume
// decrypted through its volume device and its shadow copies, while the raw
// disk shows the encrypted bytes; a copy made through the volume therefore
// holds the data unencrypted, and the user has to be told before and after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inventory/disk_source.h"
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

// Before a clone of `src` starts: the volumes it would copy decrypted. A
// volume clone reads its source through the volume; a whole-disk clone
// reads each lettered live volume through its shadow copy, which shows what
// the volume shows, and everything else raw. Each such volume's first
// sector is read from its disk (System::volume_extents) and through its
// volume. Volume keys in the order found; never throws.
std::vector<std::string> predict_unencrypted_copies(System& sys, const DiskSource& src,
                                                    bool whole_disk);

}  // namespace velmora
