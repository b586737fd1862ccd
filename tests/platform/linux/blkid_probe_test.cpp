// blkid's udev-style reply: encoded values preferred, tables and partitions.
#include "platform/linux/blkid_probe.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The plain label has underscores where the spaces were, so the exact text can only come from the
// _ENC value, with \x20 a space, \x24 a dollar sign and \x22 a quote.
TEST(BlkidProbe, ReadsAPartitionWithItsExactLabel) {
    // As blkid 2.38 answered for an ext4 partition labelled 'Dä te$n x"y'.
    const auto p = parse_blkid_udev(
        "ID_FS_LABEL=Dä_te$n_x\"y\n"
        "ID_FS_LABEL_ENC=Dä\\x20te\\x24n\\x20x\\x22y\n"
        "ID_FS_UUID=d02bc9e7-991a-498f-9156-36c9f949b035\n"
        "ID_FS_UUID_ENC=d02bc9e7-991a-498f-9156-36c9f949b035\n"
        "ID_FS_TYPE=ext4\n"
        "ID_PART_ENTRY_SCHEME=gpt\n"
        "ID_PART_ENTRY_NAME=Mein\\x20Teil\\x20ä\n"
        "ID_PART_ENTRY_UUID=88c6ff49-c3ce-417c-80e1-c53f442b4599\n"
        "ID_PART_ENTRY_TYPE=0fc63daf-8483-4772-8e79-3d69d8477de4\n"
        "ID_PART_ENTRY_NUMBER=1\n");
    EXPECT_EQ(p.label, "Dä te$n x\"y");
    EXPECT_EQ(p.fstype, "ext4");
    EXPECT_EQ(p.uuid, "d02bc9e7-991a-498f-9156-36c9f949b035");
    // The partition name has no _ENC twin here, yet its escapes are decoded too.
    EXPECT_EQ(p.partlabel, "Mein Teil ä");
    EXPECT_EQ(p.partuuid, "88c6ff49-c3ce-417c-80e1-c53f442b4599");
    EXPECT_EQ(p.parttype, "0fc63daf-8483-4772-8e79-3d69d8477de4");
    // ID_PART_ENTRY_SCHEME tells which table the partition is listed in, not that it holds a table
    // itself, so pttype stays empty.
    EXPECT_EQ(p.pttype, "");
    EXPECT_FALSE(p.empty());
}

TEST(BlkidProbe, ReadsADisksTable) {
    // Lines may end in CR LF, and the CR must not stick to a value. A line without a key or
    // without an equals sign is skipped, and the last line needs no newline.
    const auto p = parse_blkid_udev(
        "ID_PART_TABLE_UUID=67ce87c7-dc27-46db-9ea4-517f44b65b95\r\nID_PART_TABLE_TYPE=gpt\r\n"
        "=no key\nno equals\nID_FS_LABEL_ENC=bad\\xZZ\\x4");
    EXPECT_EQ(p.pttype, "gpt");
    EXPECT_EQ(p.ptuuid, "67ce87c7-dc27-46db-9ea4-517f44b65b95");
    EXPECT_EQ(p.label, "bad\\xZZ\\x4");  // broken escapes kept as they are
    EXPECT_TRUE(parse_blkid_udev("").empty());
}

}  // namespace
}  // namespace velmora
