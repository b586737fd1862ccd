// The demo machine: four disks of a typical desktop, small enough for tests.
#include <stdexcept>

#include "platform/sim/simulated_system.h"

namespace velmora {

SimMachine create_demo_machine(const std::string& folder, std::uint64_t unit) {
    if (unit == 0 || unit % 4096 != 0)
        throw std::invalid_argument("Einheit der Demo-Maschine muss ein Vielfaches von 4096 sein");
    const std::uint64_t u = unit;
    SimMachine m;
    m.boot_disk = 0;
    m.system_drive = "C:";

    SimDisk system{0, "Kestrel NV1 NVMe SSD", "NVMe", "SSD", "MBR", 64 * u, false, {}};
    system.partitions = {
        {"", 1 * u, 4 * u, "", "EFI", "Fixed", false},
        {"C", 5 * u, 36 * u, "System", "NTFS", "Fixed", true},
        {"D", 41 * u, 22 * u, "Daten", "NTFS", "Fixed", true},
    };
    SimDisk backup{1, "Backup", "SATA", "HDD", "MBR", 72 * u, false, {}};
    backup.partitions = {{"E", 1 * u, 70 * u, "Sicherung", "NTFS", "Fixed", true}};
    SimDisk stick{2, "Stickwerk USB 3.0", "USB", "Unspecified", "MBR", 40 * u, false, {}};
    stick.partitions = {{"F", 1 * u, 38 * u, "", "FAT32", "Removable", true}};
    SimDisk spare{3, "Kestrel SA2 SATA SSD", "SATA", "SSD", "MBR", 72 * u, false, {}};

    m.disks = {system, backup, stick, spare};
    build_machine(folder, m);
    return m;
}

}  // namespace velmora
