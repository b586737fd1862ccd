// The demo machine: four disks of a typical desktop, small enough for tests.
#include <stdexcept>

#include "platform/sim/simulated_system.h"

namespace velmora {

namespace {

SimDisk disk(std::int64_t number, const char* name, const char* bus, const char* media,
             const char* style, std::uint64_t size, const char* serial) {
    SimDisk d;
    d.number = number;
    d.friendly_name = name;
    d.bus_type = bus;
    d.media_type = media;
    d.partition_style = style;
    d.size = size;
    d.serial = serial;
    return d;
}

SimPartition part(const char* letter, std::uint64_t offset, std::uint64_t size, const char* label,
                  const char* fs, bool mounted, std::uint64_t fs_size = 0) {
    SimPartition p;
    p.letter = letter;
    p.offset = offset;
    p.size = size;
    p.label = label;
    p.fs_type = fs;
    p.mounted = mounted;
    p.fs_size = fs_size;
    return p;
}

}  // namespace

SimMachine create_demo_machine(const std::string& folder, std::uint64_t unit) {
    if (unit == 0 || unit % 4096 != 0)
        throw std::invalid_argument("Einheit der Demo-Maschine muss ein Vielfaches von 4096 sein");
    const std::uint64_t u = unit;
    SimMachine m;
    m.boot_disk = 0;
    m.system_drive = "C:";

    SimDisk system = disk(0, "Kestrel NV1 NVMe SSD", "NVMe", "SSD", "GPT", 64 * u, "KNV1-0042");
    // NTFS leaves the last sectors of its partition outside the file system
    // (its backup boot sector lies there).
    system.partitions = {
        part("", 2 * u, 1 * u, "", "EFI", false),
        part("C", 3 * u, 36 * u, "System", "NTFS", true, 36 * u - 8 * 512),
        part("D", 39 * u, 22 * u, "Daten", "NTFS", true, 22 * u - 8 * 512),
        part("", 61 * u, 1 * u, "Wiederherstellung", "NTFS", false),
    };
    SimDisk backup = disk(1, "Backup", "SATA", "HDD", "GPT", 72 * u, "WX41A7");
    // GPT keeps its tables in the first and last sectors: partitions start
    // and end two units in.
    backup.partitions = {part("E", 2 * u, 68 * u, "Sicherung", "NTFS", true, 68 * u - 8 * 512)};
    SimDisk stick = disk(2, "Stickwerk USB 3.0", "USB", "Unspecified", "MBR", 40 * u, "0719SW");
    SimPartition f = part("F", 1 * u, 38 * u, "", "FAT32", true);
    f.drive_type = "Removable";
    stick.partitions = {f};
    SimDisk spare = disk(3, "Kestrel SA2 SATA SSD", "SATA", "SSD", "MBR", 72 * u, "KSA2-7781");

    m.disks = {system, backup, stick, spare};
    build_machine(folder, m);
    return m;
}

SimDisk demo_plug_disk(std::uint64_t unit) {
    return disk(4, "Portable SSD", "USB", "SSD", "MBR", 48 * unit, DEMO_PLUG_SERIAL);
}

}  // namespace velmora
