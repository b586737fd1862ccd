// The rig of the Windows storage-rule tables: a simulated machine that
// refuses what Windows refuses, a job run on it, and the loop that checks
// each rule both ways (the former way fails, the job now keeps the rule).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "os/os_error.h"

namespace velmora::test {

using Lines = std::vector<std::string>;
inline constexpr std::uint64_t S = 512;

inline SimPartition part(const char* letter, std::uint64_t at, std::uint64_t len, const char* label,
                         const char* fs, std::uint64_t fs_size = 0, bool mounted = true) {
    SimPartition p;
    p.letter = letter;
    p.offset = at * UNIT;
    p.size = len * UNIT;
    p.label = label;
    p.fs_type = fs;
    p.fs_size = fs_size;
    p.mounted = mounted;
    return p;
}

inline SimDisk disk(std::int64_t n, const char* style, std::uint64_t len,
                    std::uint32_t sector = 512) {
    SimDisk d;
    d.number = n;
    d.friendly_name = "Platte " + std::to_string(n);
    d.bus_type = "SATA";
    d.media_type = "SSD";
    d.partition_style = style;
    d.size = len * UNIT;
    d.sector_size = sector;
    return d;
}

// disk 0: the running system disk, GPT: EFI, C: and D: whose file systems end
//         a few sectors before their partitions, a recovery partition
// disk 1: GPT, larger, V: (the partition-clone target)
// disk 2: MBR, W: whose file system is smaller than its partition
// disk 3: like disk 1, but with 4096-byte sectors
inline SimMachine rules_machine() {
    SimDisk d0 = disk(0, "GPT", 32);
    d0.partitions = {part("", 2, 2, "", "EFI", 0, false),
                     part("C", 4, 16, "System", "NTFS", 16 * UNIT - 8 * S),
                     part("D", 20, 8, "Daten", "NTFS", 8 * UNIT - 2 * S),
                     part("", 28, 2, "Wiederherstellung", "NTFS", 0, false)};
    SimDisk d1 = disk(1, "GPT", 40);
    d1.partitions = {part("V", 2, 30, "Ziel", "NTFS")};
    SimDisk d2 = disk(2, "MBR", 24);
    d2.partitions = {part("W", 1, 20, "Quelle", "NTFS", 12 * UNIT)};
    SimDisk d3 = disk(3, "GPT", 40, 4096);
    SimMachine m;
    m.disks = {d0, d1, d2, d3};
    m.boot_disk = 0;
    m.system_drive = "C:";
    return m;
}

struct Rig {
    // `tweak` changes the machine before it is built (a manifest field set).
    explicit Rig(const std::function<void(SimMachine&)>& tweak = {}) {
        SimMachine m = rules_machine();
        if (tweak) tweak(m);
        build_machine(dir.path(), m);
        sys = std::make_shared<SimulatedSystem>(dir.path());
    }
    void clone(DriveKind mode, const DiskSource& src, const DiskSource& dst) {
        run_clone_job(*sys, CloneJobInput{mode, src, dst, 4 * UNIT}, rep, slot, planned);
    }
    bool has_line(const std::string& prefix) const {
        const Lines l = rep.lines();
        return std::any_of(l.begin(), l.end(),
                           [&](const std::string& x) { return x.rfind(prefix, 0) == 0; });
    }
    TempDir dir;
    std::shared_ptr<SimulatedSystem> sys;
    RecordingReporter rep;
    EngineSlot<CloneEngine> slot;
    std::atomic<std::uint64_t> planned{0};
};

// True when the call was refused with access denied.
inline bool denied(const std::function<void()>& f) {
    try {
        f();
    } catch (const OsError& e) {
        return e.access_denied();
    }
    return false;
}

// A job that failed on its first "❌" line with `what` in it, wrote no
// success and counted no sector as unreadable.
inline void expect_failed_with(const Rig& r, const std::string& what) {
    EXPECT_EQ(r.rep.clone_successes(), 0);
    const Lines f = r.rep.failures();
    ASSERT_FALSE(f.empty());
    EXPECT_NE(f[0].find(what), std::string::npos) << f[0];
    const auto o = r.rep.outcome();
    ASSERT_TRUE(o);
    EXPECT_EQ(o->result, JobResult::failed);
    EXPECT_EQ(o->unreadable_sectors, 0u);
    EXPECT_TRUE(o->unreadable_list_path.empty());
}

// True when the read fails with an error the former rescue took for a bad
// sector (anything but access denied).
inline bool read_fails_not_denied(Device& d, std::uint64_t at) {
    std::vector<std::uint8_t> sector(512);
    try {
        d.read_at(at, sector.data(), sector.size());
    } catch (const OsError& e) {
        return !e.access_denied();
    }
    return false;
}

struct RuleCase {
    const char* rule;
    // The former way of working, run against the machine: true when Windows
    // (the machine) makes it fail.
    std::function<bool(Rig&)> old_way_fails;
    // The job now: runs it and checks what it left.
    std::function<void(Rig&)> job;
    // The manifest fields the rule needs, set on the machine of both runs.
    std::function<void(SimMachine&)> machine = {};
};

// Runs each case: the former way must fail on the machine, the job must
// end with its outcome as its last call and leave no handle open.
inline void check_rules(const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.rule);
        {
            Rig r(c.machine);
            EXPECT_TRUE(c.old_way_fails(r));
        }
        Rig r(c.machine);
        c.job(r);
        ASSERT_TRUE(r.rep.outcome());
        EXPECT_FALSE(r.rep.called_after_finish());
        EXPECT_EQ(r.sys->open_handles(), 0);
    }
}

}  // namespace velmora::test
