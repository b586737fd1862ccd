// A machine's block devices and their use, built in memory for the
// protection and drive-model tests: disks, partitions, stacked devices,
// mounts and swap areas in a few calls each.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/block_state.h"

namespace velmora::test {

class FakeBlocks {
  public:
    SysfsBlock& disk(const std::string& name, DevNumber dev, std::uint64_t sectors = 2048) {
        SysfsBlock& b = state.sysfs.devices[name];
        b.name = name;
        b.dev = dev;
        b.size_sectors = sectors;
        b.logical_block_size = 512;
        return b;
    }
    SysfsBlock& part(const std::string& disk, const std::string& name, DevNumber dev,
                     std::uint32_t number) {
        SysfsBlock& b = state.sysfs.devices[name];
        b.name = name;
        b.disk = disk;
        b.dev = dev;
        b.partition_number = number;
        b.start_sectors = 2048u * number;
        b.size_sectors = 2048;
        return b;
    }
    // A dm or md device built on `slaves` (their holders/ name it).
    SysfsBlock& stacked(const std::string& name, DevNumber dev,
                        const std::vector<std::string>& slaves, const std::string& dm_name = "") {
        SysfsBlock& b = disk(name, dev);
        b.slaves = slaves;
        b.dm_name = dm_name;
        for (const auto& s : slaves) state.sysfs.devices[s].holders.push_back(name);
        return b;
    }
    SysfsBlock& loop(const std::string& name, DevNumber dev, const std::string& file,
                     std::uint64_t sectors = 2048) {
        SysfsBlock& b = disk(name, dev, sectors);
        b.backing_file = file;
        return b;
    }
    // Device `name` mounted at `point`.
    MountEntry& mount(const std::string& name, const std::string& point,
                      const std::string& fstype = "ext4", bool read_only = false) {
        const SysfsBlock& b = state.sysfs.devices.at(name);
        return add({*b.dev, "/", point, fstype, "/dev/" + name, "rw", read_only});
    }
    // A file system without a block device number of its own.
    MountEntry& mount_nodev(const std::string& point, const std::string& fstype,
                            const std::string& source, const std::string& super_options = "rw") {
        return add({DevNumber{0, ++anon_}, "/", point, fstype, source, super_options, false});
    }
    void swap(const std::string& path, bool is_file = false) {
        state.swaps.push_back({path, is_file, std::nullopt});
    }

    BlockState state;

  private:
    MountEntry& add(MountEntry m) {
        state.mounts.push_back(std::move(m));
        return state.mounts.back();
    }
    std::uint32_t anon_ = 20;
};

}  // namespace velmora::test
