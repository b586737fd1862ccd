// The jobs' last checks before anything is written, with fresh data: the
// target is not a protected disk or the system volume, the system disk or
// volume is known at all, and every chosen drive is still the one that was
// chosen (its identity, not only its number or letter).
#pragma once

#include <optional>
#include <string>

#include "inventory/disk_source.h"
#include "platform/system.h"

namespace velmora {

// Nothing when the disk job may go on; otherwise its one "❌ " line.
// `target` is the disk to be written, `source` (when given) the disk read.
std::optional<std::string> disk_job_refusal(System& sys, const DiskSource& target,
                                            const DiskSource* source = nullptr);

// The same for a volume clone: the target volume, and the source volume when given.
std::optional<std::string> volume_job_refusal(System& sys, const DiskSource& target,
                                              const DiskSource* source = nullptr);

// Why a source mounted read-write is not copied (Linux has no shadow
// copies): it changes while it is read. `name` as the lists show it.
std::string source_write_mount_text(const std::string& name, const std::string& mount_point);

// "… — das Laufwerk hat sich seit der Auswahl geändert …": the line for a
// drive (`what`: "Ziel", "Quelle", "Platte") whose identity no longer matches.
std::string drive_changed_line(const std::string& what, const std::string& name);

// What the selection screens show when a chosen drive vanished after a
// change of the drive list and was deselected.
std::string chosen_drive_vanished_message(const std::string& short_name);

}  // namespace velmora
