// The drive listing of the developer command "velmora-cli list": every list
// of the wizard, one drive per line, then the boot disk and the media types.
// Also a support tool: users send its output with their questions.
#pragma once

#include <string>

#include "platform/system.h"

namespace velmora {

// Lines "{list}\t{display}\t{path}\t{size}" for the lists clone-sources-disk,
// clone-targets-disk, clone-sources-partition, clone-targets-partition and
// wipe-targets, then "boot-disk {n}" and one "media {n} {type}" per disk.
// Tabs and line breaks inside a field are written as \t, \n and \r, so every
// drive stays on one line of four fields; backslashes stay as they are, so
// Windows device paths read as usual.
std::string list_drives(System& sys);

}  // namespace velmora
