// Used-only clones on the simulated Windows machine of partitions that hold
// real file systems (FAT32, NTFS, exFAT made and filled by their tools): the
// machine answers the bitmap query from what those tools report, the copy
// reads no free cluster (each one is a bad sector of the source, so a read
// would show), leaves out exactly the tools' free count, and the target's
// file system checks clean with every file intact.
#include <gtest/gtest.h>

#include <random>

#include "cli_process.h"
#include "common/fs_tool_bitmaps.h"
#include "platform/sim/sim_image.h"

namespace velmora {
namespace {

using test::run_tool;

constexpr std::uint64_t MIB = 1 << 20;

std::string random_file(const std::string& path, std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(gen());
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
    return data;
}

struct FsCase {
    const char* fs;     // fs_type in the manifest
    std::uint64_t mib;  // partition size
};

// The file system made in its own file, files put on it and some deleted
// again; `kept` gets the names and contents that must arrive.
test::ToolBitmap make_fs(const FsCase& c, const std::string& dir, const std::string& img,
                         std::map<std::string, std::string>& kept) {
    const std::string size = std::to_string(c.mib * MIB);
    const std::string fs = c.fs;
    if (fs == "FAT32") {
        run_tool("truncate -s " + size + " " + img + " && mkfs.vfat -F 32 " + img);
        for (unsigned i = 0; i < 24; ++i) {
            const std::string name = "F" + std::to_string(i);
            const std::string local = dir + "/" + name;
            const std::string data = random_file(local, (60 + i * 41) * 1024, i);
            run_tool("mcopy -i " + img + " " + local + " ::" + name);
            if (i % 3 == 1)
                run_tool("mdel -i " + img + " ::" + name);
            else
                kept[name] = data;
        }
        return test::fat_tool_bitmap(img);
    }
    if (fs == "NTFS") {
        run_tool("truncate -s " + size + " " + img + " && mkntfs -F -q -f " + img);
        for (unsigned i = 0; i < 8; ++i) {
            const std::string name = "N" + std::to_string(i);
            const std::string local = dir + "/" + name;
            kept[name] = random_file(local, (150 + i * 90) * 1024, 100 + i);
            run_tool("ntfscp -q " + img + " " + local + " " + name);
        }
        return test::ntfs_tool_bitmap(img);
    }
    run_tool("truncate -s " + size + " " + img + " && mkfs.exfat " + img);
    return test::exfat_tool_bitmap(img);
}

// Whether the file system in `img` checks clean, and holds `kept`.
void expect_intact(const FsCase& c, const std::string& img,
                   const std::map<std::string, std::string>& kept) {
    const std::string fs = c.fs;
    const std::string check = fs == "FAT32"  ? "fsck.fat -n " + img
                              : fs == "NTFS" ? "ntfsfix -n " + img
                                             : "fsck.exfat -n " + img;
    EXPECT_EQ(std::system((check + " >/dev/null 2>&1").c_str()), 0)
        << c.fs << ": " << run_tool(check);
    for (const auto& [name, data] : kept) {
        const std::string read = fs == "FAT32" ? run_tool("mtype -i " + img + " ::" + name)
                                               : run_tool("ntfscat " + img + " " + name);
        EXPECT_TRUE(read == data) << c.fs << ": " << name << " differs";
    }
}

const FsCase CASES[] = {{"FAT32", 40}, {"NTFS", 24}, {"exFAT", 24}};
const char* const SRC_LETTERS[] = {"E", "F", "G"};
const char* const DST_LETTERS[] = {"H", "I", "J"};

// Disk 1 holds the three file systems in E:, F: and G:, each free cluster a
// bad range and its tools' bitmap beside it; disk 2 is the target with
// partitions H:, I:, J: of the same sizes.
class UsedOnlyMachine : public CliCommandRun {
  protected:
    void SetUp() override {
        CliCommandRun::SetUp();
        for (const char* tool : {"mkfs.vfat", "mshowfat", "mtype", "fsck.fat", "mkntfs", "ntfscp",
                                 "ntfscat", "ntfsfix", "mkfs.exfat", "dump.exfat", "fsck.exfat"})
            if (!test::have_tool(tool)) GTEST_SKIP() << tool << " fehlt";
        SimMachine m;
        m.boot_disk = 0;
        m.system_drive = "C:";
        SimDisk sys_disk{
            0, "Systemplatte", "NVMe", "SSD", "MBR", 16 * MIB, false, {}, "", 512, "", {}, {}};
        sys_disk.partitions = {{"C", MIB, 14 * MIB, "System", "NTFS", "Fixed", true, 0}};
        SimDisk source{1,  "Quelle", "SATA", "SSD", "MBR", 100 * MIB, false,
                       {}, "",       512,    "",    {},    {}};
        SimDisk target{2, "Ziel", "SATA", "SSD", "MBR", 100 * MIB, false, {}, "", 512, "", {}, {}};
        std::uint64_t at = MIB;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::uint64_t len = CASES[i].mib * MIB;
            SimPartition p{SRC_LETTERS[i], at,      len,  "Quelle" + std::to_string(i),
                           CASES[i].fs,    "Fixed", true, 0};
            p.bitmap_file = "belegung-" + std::string(SRC_LETTERS[i]) + ".txt";
            source.partitions.push_back(p);
            target.partitions.push_back(
                {DST_LETTERS[i], at, len, "Ziel" + std::to_string(i), "RAW", "Fixed", true, 0});
            at += len + MIB;
        }
        m.disks = {sys_disk, source, target};
        build_machine(machine, m);

        saved = load_machine(machine);
        for (std::size_t i = 0; i < 3; ++i) {
            const SimPartition& p = saved.disks[1].partitions[i];
            const std::string img = tmp.path() + "/fs" + std::to_string(i) + ".img";
            tools.push_back(make_fs(CASES[i], tmp.path(), img, kept[i]));
            const test::ToolBitmap& t = tools.back();
            ASSERT_GT(t.clusters, 0u) << CASES[i].fs;
            ASSERT_EQ(t.clusters - t.used_count(), t.free_clusters) << CASES[i].fs;
            copy_range(img, 0, join_path(machine, sim_disk_file(1)), p.offset, p.size);
            std::ofstream(fs::path(machine) / p.bitmap_file) << t.sim_text();
            for (std::uint64_t n = 0; n < t.clusters;) {
                if (t.used[n]) {
                    ++n;
                    continue;
                }
                std::uint64_t e = n;
                while (e + 1 < t.clusters && !t.used[e + 1]) ++e;
                saved.disks[1].bad_ranges.push_back(
                    {p.offset + t.lcn0 + n * t.cluster_bytes, (e - n + 1) * t.cluster_bytes});
                n = e + 1;
            }
        }
        save_machine(machine, saved);
    }

    // Target partition `i` as a file of its own, checked by its tools.
    void expect_target_intact(std::size_t i) {
        const SimPartition& p = saved.disks[2].partitions[i];
        const std::string copy = tmp.path() + "/copy" + std::to_string(i) + ".img";
        create_sparse_file(copy, p.size);
        copy_range(join_path(machine, sim_disk_file(2)), p.offset, copy, 0, p.size);
        expect_intact(CASES[i], copy, kept[i]);
    }

    std::uint64_t free_bytes(std::size_t i) const {
        return tools[i].free_clusters * tools[i].cluster_bytes;
    }

    SimMachine saved;
    std::vector<test::ToolBitmap> tools;
    std::map<std::string, std::string> kept[3];
};

TEST_F(UsedOnlyMachine, PartitionClonesReadOnlyWhatTheFileSystemsReportInUse) {
    for (std::size_t i = 0; i < 3; ++i) {
        const CliRun r = run_cli({"clone", "--source", std::string("vol:") + SRC_LETTERS[i],
                                  "--target", std::string("vol:") + DST_LETTERS[i], "--confirm",
                                  std::string(DST_LETTERS[i]) + ":  Ziel" + std::to_string(i),
                                  "--used-only", "--simulated", machine},
                                 scratch);
        // 3 would mean a free cluster (a bad sector here) was read.
        ASSERT_EQ(r.status, 0) << CASES[i].fs << ": " << r.err;
        const nlohmann::json j = last_json(r.out);
        EXPECT_EQ(j["result"], "ok") << CASES[i].fs;
        EXPECT_EQ(j["used_only"], true) << CASES[i].fs;
        EXPECT_EQ(j["bytes_skipped"], free_bytes(i)) << CASES[i].fs;
        EXPECT_NE(r.err.find("Belegung vom Dateisystem gemeldet"), std::string::npos) << r.err;
        expect_target_intact(i);
    }
}

// In disk mode each live volume is read from its shadow copy, and so is its
// bitmap; the tables and the gaps between the partitions are copied whole.
TEST_F(UsedOnlyMachine, DiskCloneTakesEachPartitionsBitmapFromItsShadowCopy) {
    const CliRun r = run_cli({"clone", "--source", "disk:1", "--target", "disk:2", "--confirm",
                              "Ziel", "--used-only", "--simulated", machine},
                             scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = last_json(r.out);
    EXPECT_EQ(j["result"], "ok");
    EXPECT_EQ(j["bytes_skipped"], free_bytes(0) + free_bytes(1) + free_bytes(2));
    std::size_t reported = 0;
    for (std::size_t at = 0;
         (at = r.err.find("Belegung vom Dateisystem gemeldet", at)) != std::string::npos; ++at)
        ++reported;
    EXPECT_EQ(reported, 3u) << r.err;
    for (std::size_t i = 0; i < 3; ++i) expect_target_intact(i);
}

}  // namespace
}  // namespace velmora
