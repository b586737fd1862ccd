// One read of the whole inventory through the System.
#include "platform/inventory_snapshot.h"

#include "inventory/queries.h"

namespace velmora {

InventorySnapshot read_inventory_snapshot(System& sys) {
    InventorySnapshot snap;
    snap.boot_disk = sys.get_boot_disk_number();
    snap.disks = disk_records(sys.query_disks());
    snap.volumes = sys.query_volumes();
    snap.disk_media = sys.query_disk_media_types();
    snap.protected_disks = sys.protected_disks();
    snap.volume_disks = query_volume_disks(sys, snap.volumes);
    return snap;
}

}  // namespace velmora
