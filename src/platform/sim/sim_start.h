// How a simulated disk's Windows starts: its boot configuration and its
// registry name the Windows partition by the IDs in the partition table
// (disk GUID and partition GUID, or MBR signature and offset). The names are
// kept in the volume headers, so a clone carries them along, and a copy that
// got new IDs names partitions that no longer exist, as on Windows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sim/sim_machine.h"

namespace velmora {

// "GPT:{disk GUID}:{partition GUID}" or "MBR:{signature}:{offset}" of the
// partition at `offset` in the image's table; "" when it has none there.
std::string sim_partition_name(const std::string& image, const SimDisk& disk, std::uint64_t offset);

// A freshly built disk: the boot configuration on its boot-manager partition
// and the registry of its Windows partition name that Windows partition as
// the table does. Nothing when the disk holds no Windows with a boot manager.
void sim_point_start_at_own_partitions(const std::string& image, const SimDisk& disk);

// Whether the disk would start its Windows by itself (with no other disk
// attached): the firmware's start partition (the EFI system partition, the
// active MBR partition) holds a boot manager whose configuration names the
// Windows partition by its present IDs, and that Windows' registry gives
// "\DosDevices\C:" the present ID of its partition.
bool sim_starts_alone(const std::string& image, const SimDisk& disk);

}  // namespace velmora
