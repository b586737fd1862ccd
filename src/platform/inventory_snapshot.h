// The inventory as the window reads it at start, in one call: what the
// console's list and its target checks build their lists from, so they offer
// exactly what the window offers.
#pragma once

#include "inventory/source_lists.h"
#include "platform/system.h"

namespace velmora {

// Disks, volumes, media types, the boot disk, the System's protection and the
// disks each volume lies on. Never throws where the System's queries do not.
InventorySnapshot read_inventory_snapshot(System& sys);

}  // namespace velmora
