// Builds without the file-system libraries (Windows): ext and NTFS volumes
// get no map there, so they are copied whole.
#include "filesystems/fs_readers.h"

namespace velmora {

UsedMapResult read_ext_map(const PartitionArea&) {
    UsedMapResult r;
    r.reason = "ext-Dateisysteme werden in dieser Version nicht ausgewertet";
    return r;
}

UsedMapResult read_ntfs_map(const PartitionArea&) {
    UsedMapResult r;
    r.reason = "NTFS wird in dieser Version nicht ausgewertet";
    return r;
}

}  // namespace velmora
