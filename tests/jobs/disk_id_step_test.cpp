// The partition-table step after a whole-disk copy: which of its two fixes
// run for which copy, what the log says, that a damaged GPT stays byte for
// byte as copied, and how diskpart's duplicate-ID refusal is recognised.
#include "jobs/disk_id_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "partition/gpt.h"
#include "partition/gpt_disks.h"
#include "partition/sgdisk.h"

namespace velmora {
namespace {

using test::kMiB;
using test::MemoryDevice;
using Bytes = std::vector<std::uint8_t>;

// The tests below divide by a fixed 512 and write to the entry array at 2 * 512, so another sector
// size here would break them. An array of 128 entries of 128 bytes fills 32 sectors, which also
// fixes the -33 used further down.
const test::GptShape SHAPE{"s512_e128", 512, 128, 128, true};

// Reads the whole device. The sector count is an integer division, so a size that is no multiple
// of the sector size would lose its tail from every before/after comparison.
Bytes bytes_of(Device& d) {
    return read_sectors(d, 0, d.size() / d.sector_size());
}

// The source's bytes at the start of a zeroed target of `target_len`.
MemoryDevice copy_onto(Device& src, std::uint64_t target_len) {
    // Growing keeps the source's backup table where it was: from 8 MiB to 12 MiB it stays at
    // sector 16383 while the target's last sector is 24575. A length below the source's would cut
    // the backup off.
    Bytes b = bytes_of(src);
    b.resize(static_cast<std::size_t>(target_len), 0);
    return MemoryDevice(std::move(b), src.sector_size());
}

RandomSource counting() {
    return [n = std::uint8_t{1}](void* buf, std::size_t size) mutable {
        auto* p = static_cast<std::uint8_t*>(buf);
        for (std::size_t i = 0; i < size; ++i) p[i] = n++;
    };
}

// The callback holds a pointer to this object, so a Logged must stay in place and outlive each
// call that logs through it.
struct Logged {
    std::vector<std::string> lines;
    LogCallback cb() {
        return [this](const std::string& m) { lines.push_back(m); };
    }
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. It returns a count, so a line logged twice fails as well as a missing one.
    int starting(const std::string& prefix) const {
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; }));
    }
};

// The two expectations are independent: the target's size alone decides moves, and the request for
// new IDs alone decides changes. The four cases are all combinations.
struct IdStepCase {
    const char* name;
    std::uint64_t target_len;
    bool new_ids;
    bool moves;    // a "Sicherungs-GPT" line and the backup in the last sector
    bool changes;  // new GUIDs on the copy
};

TEST(DiskIdStep, GptCopiesGetTheFixesTheyNeed) {
    const IdStepCase cases[] = {
        {"same size, keep", 8 * kMiB, false, false, false},
        {"larger, keep", 12 * kMiB, false, true, false},
        {"same size, new", 8 * kMiB, true, false, true},
        {"larger, new", 12 * kMiB, true, true, true},
    };
    for (const IdStepCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDevice src = test::make_gpt_disk(SHAPE);
        MemoryDevice dst = copy_onto(src, c.target_len);
        const Bytes before = bytes_of(dst);
        Logged log;
        // The second argument is the length that was copied, 8 MiB in every case, and not the
        // target's size. The counting source makes the new GUIDs the same on each run.
        const DiskIdStepResult r =
            fix_copied_disk_ids(dst, src.size(), c.new_ids, log.cb(), counting());
        EXPECT_EQ(r.style, PartitionStyle::gpt);
        EXPECT_EQ(r.new_ids, c.changes);
        EXPECT_EQ(log.starting("✅ Sicherungs-GPT ans Ende"), c.moves ? 1 : 0);
        EXPECT_EQ(log.starting("✅ Neue Kennungen geschrieben: Datenträger-GUID "), c.changes);
        EXPECT_EQ(log.starting("⚠ "), 0);
        // With the same size and kept IDs there is nothing to fix, so not even an equivalent
        // rewrite of the table is accepted.
        if (!c.moves && !c.changes) {
            EXPECT_EQ(bytes_of(dst), before);
        }

        const GptRead primary = read_gpt(dst, 1);
        ASSERT_EQ(primary.status, GptStatus::ok);
        // 12 MiB is 24576 sectors, so a moved backup header belongs at 24575. For the 8 MiB target
        // both branches below give 16383.
        const std::uint64_t last = dst.size() / 512 - 1;
        EXPECT_EQ(primary.table.header.alternate_lba, c.moves ? last : src.size() / 512 - 1);
        EXPECT_EQ(read_gpt(dst, primary.table.header.alternate_lba).status, GptStatus::ok);
        // The source device is only read by this test, so its header still holds the GUID from
        // before the step.
        const GptHeader src_header = read_gpt(src, 1).table.header;
        EXPECT_EQ(primary.table.header.disk_guid == src_header.disk_guid, !c.changes);
        if (c.changes) {
            // Relies on the order of the log: when the backup is moved too, the line about the new
            // IDs has to come after it.
            const std::string& line = log.lines.back();
            EXPECT_NE(line.find(src_header.disk_guid.to_string() + " → " +
                                primary.table.header.disk_guid.to_string()),
                      std::string::npos)
                << line;
            EXPECT_NE(line.find(", 4 Partitions-GUID(s) neu"), std::string::npos) << line;
        }
        // An independent check of the finished table, skipped where sgdisk is not installed; the
        // checks above run either way.
        if (test::have_sgdisk()) {
            const test::SgdiskRun v = test::run_sgdisk(bytes_of(dst), "-v");
            EXPECT_TRUE(test::sgdisk_verifies(v)) << v.output;
        }
    }
}

TEST(DiskIdStep, DamagedGptStaysAsCopiedWithOneWarning) {
    for (const bool new_ids : {false, true}) {
        for (const std::uint64_t len : {8 * kMiB, 12 * kMiB}) {
            MemoryDevice src = test::make_gpt_disk(SHAPE);
            MemoryDevice dst = copy_onto(src, len);
            // One flipped byte in the entry array breaks its CRC.
            Bytes sector = read_sectors(dst, 2, 1);
            // XOR with 0xFF changes the byte whatever it held. Offset 40 lies within the first
            // 128-byte entry.
            sector[40] ^= 0xFF;
            dst.write_all_at(2 * 512, sector.data(), sector.size());
            // Taken after the damage, so the comparison also proves that the broken byte was not
            // repaired.
            const Bytes before = bytes_of(dst);
            Logged log;
            const DiskIdStepResult r = fix_copied_disk_ids(dst, src.size(), new_ids, log.cb());
            EXPECT_FALSE(r.new_ids);
            EXPECT_EQ(bytes_of(dst), before);
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0].rfind(
                          "⚠ GPT nicht angepasst: " + gpt_status_text(GptStatus::entries_crc), 0),
                      0u)
                << log.lines[0];
            // The warning mentions the source's IDs only when new ones were requested, since only
            // then does the copy differ from what the user asked for.
            EXPECT_EQ(log.lines[0].find("Kennungen der Quelle") != std::string::npos, new_ids);
        }
    }
}

// Damage anywhere in the GPT, not only in the primary table: the copy stays
// as its source was (nothing rebuilt, moved or renamed) and the log says why.
TEST(DiskIdStep, DamageOutsideThePrimaryTableIsReportedAndLeftAsCopied) {
    // Negative positions are stored wrapped in the unsigned lba and cast back to signed in the
    // loop. With 16384 source sectors, -1 becomes sector 16383 and -33 becomes 16351.
    struct Damage {
        const char* what;
        std::uint64_t lba;  // from the end of the source when negative
        std::size_t byte;
        const char* says;
    };
    const std::int64_t backup = -1;           // the backup header: the source's last sector
    const std::int64_t backup_entries = -33;  // its entry array's first sector
    // Each row breaks one structure and names the word the warning must start with, so the log has
    // to tell a bad protective MBR from a bad backup.
    const Damage damages[] = {
        {"protective MBR signature", 0, 511, "Schutz-MBR"},
        {"backup header CRC", static_cast<std::uint64_t>(backup), 16, "Sicherungs-GPT"},
        {"backup header signature", static_cast<std::uint64_t>(backup), 0, "Sicherungs-GPT"},
        {"backup entry array", static_cast<std::uint64_t>(backup_entries), 40, "Sicherungs-GPT"},
    };
    for (const Damage& d : damages) {
        for (const bool new_ids : {false, true}) {
            for (const std::uint64_t len : {8 * kMiB, 12 * kMiB}) {
                SCOPED_TRACE(std::string(d.what) + (new_ids ? ", new IDs, " : ", keep, ") +
                             std::to_string(len));
                MemoryDevice src = test::make_gpt_disk(SHAPE);
                const std::uint64_t src_sectors = src.size() / 512;
                const auto signed_lba = static_cast<std::int64_t>(d.lba);
                const std::uint64_t lba =
                    signed_lba < 0 ? src_sectors - static_cast<std::uint64_t>(-signed_lba) : d.lba;
                Bytes sector = read_sectors(src, lba, 1);
                sector[d.byte] ^= 0xFF;
                // The damage goes into the source before the copy, so the target inherits it. On
                // the 12 MiB target it therefore sits at the source's old end, not in the target's
                // last sectors.
                src.write_all_at(lba * 512, sector.data(), sector.size());
                MemoryDevice dst = copy_onto(src, len);
                const Bytes before = bytes_of(dst);
                Logged log;
                const DiskIdStepResult r = fix_copied_disk_ids(dst, src.size(), new_ids, log.cb());
                EXPECT_FALSE(r.new_ids);
                EXPECT_TRUE(bytes_of(dst) == before);
                EXPECT_EQ(log.lines.size(), 1u);
                // The size check above does not stop the test, so an empty log must not be indexed
                // here.
                const std::string first = log.lines.empty() ? "" : log.lines[0];
                EXPECT_EQ(first.rfind(std::string("⚠ GPT nicht angepasst: ") + d.says, 0), 0u)
                    << first;
            }
        }
    }
}

TEST(DiskIdStep, MbrCopyGetsANewSignatureOnlyWhenAsked) {
    // The non-zero fill makes a stray write of zeros outside the first sector visible in the byte
    // comparison below.
    Bytes disk(4 * kMiB, 0x5A);
    std::fill(disk.begin(), disk.begin() + 512, 0);
    // Stored little-endian: the bytes 78 56 34 12 read back as 0x12345678, the value expected
    // below and in the log line.
    const std::uint8_t sig[4] = {0x78, 0x56, 0x34, 0x12};
    std::memcpy(&disk[0x1B8], sig, 4);
    disk[446 + 4] = 0x07;  // one NTFS partition
    disk[510] = 0x55;
    disk[511] = 0xAA;
    for (const bool new_ids : {false, true}) {
        MemoryDevice dst(disk);
        Logged log;
        // A larger target needs no change for MBR.
        const DiskIdStepResult r = fix_copied_disk_ids(dst, 2 * kMiB, new_ids, log.cb());
        EXPECT_EQ(r.style, PartitionStyle::mbr);
        EXPECT_EQ(r.new_ids, new_ids);
        const Bytes after = bytes_of(dst);
        // Only the four signature bytes, 0x1B8 to 0x1BB, may differ. With kept IDs the signature
        // check below covers those as well.
        for (std::size_t i = 0; i < after.size(); ++i)
            if (i < 0x1B8 || i >= 0x1BC) {
                ASSERT_EQ(after[i], disk[i]) << i;
            }
        const std::uint32_t now = read_mbr_signature(dst);
        EXPECT_EQ(now == 0x12345678u, !new_ids);
        EXPECT_NE(now, 0u);
        if (new_ids) {
            ASSERT_EQ(log.lines.size(), 1u);
            char want[80];
            // The new value is random, so the expected line is built from what was read back; %08X
            // keeps leading zeros, giving eight digits.
            std::snprintf(want, sizeof want,
                          "✅ Neue Kennungen geschrieben: Datenträgersignatur 12345678 → %08X.",
                          now);
            EXPECT_EQ(log.lines[0], want);
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
    }
}

// New IDs are requested, but an empty disk has no table to carry them: the result reports none,
// and no MBR signature may appear in the zeros.
TEST(DiskIdStep, BlankCopyIsLeftAlone) {
    MemoryDevice dst(Bytes(kMiB, 0));
    Logged log;
    const DiskIdStepResult r = fix_copied_disk_ids(dst, kMiB / 2, true, log.cb());
    EXPECT_EQ(r.style, PartitionStyle::none);
    EXPECT_FALSE(r.new_ids);
    EXPECT_EQ(bytes_of(dst), Bytes(kMiB, 0));
    EXPECT_EQ(log.starting("⚠ "), 0);
}

}  // namespace
}  // namespace velmora
