// Positioned block I/O: offsets, short reads, opening without creating or
// truncating, UTF-8 paths, and the errors it raises.
#include "os/block_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "engines/engine_files.h"
#include "os/os_error.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velmora {
namespace {

using test::Bytes;
using test::TempDir;

TEST(BlockFile, ReadsAndWritesAtTheGivenOffsetsWithShortReadsAtTheEnd) {
    TempDir dir;
    const std::string path = dir.write("f.bin", test::pattern(10000, 1));
    BlockFile f = BlockFile::open(path, BlockFile::Access::read_write);
    EXPECT_EQ(f.size(), 10000u);

    // Seed 2 gives other bytes than the file's seed 1, so a write that went astray shows up. The
    // patch covers offsets 5000 to 5299.
    const Bytes patch = test::pattern(300, 2);
    f.write_all_at(5000, patch.data(), patch.size());

    Bytes buf(4096);
    EXPECT_EQ(f.read_at(5000, buf.data(), 300), 300u);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 300), patch);
    // 4096 bytes are asked for, but 10000 - 8000 leaves 2000; a short count is the normal result
    // at the end, not an error.
    EXPECT_EQ(f.read_at(8000, buf.data(), 4096), 2000u);  // only what is left
    EXPECT_EQ(f.read_at(10000, buf.data(), 4096), 0u);    // at the end
    EXPECT_EQ(f.read_at(50000, buf.data(), 4096), 0u);    // past the end
    f.close();
    EXPECT_FALSE(f.is_open());

    // The same size and seed give the same bytes again, so the expected file can be rebuilt and
    // every byte outside the patch is checked too.
    Bytes expected = test::pattern(10000, 1);
    std::copy(patch.begin(), patch.end(), expected.begin() + 5000);
    EXPECT_EQ(test::read_all(path), expected);
}

TEST(BlockFile, NeverCreatesAMissingFileAndNamesItInTheError) {
    TempDir dir;
    const std::string path = dir.file("fehlt.bin");
    // Read-write is tried as well, since opening for writing is where a missing file could get
    // created.
    for (auto access : {BlockFile::Access::read, BlockFile::Access::read_write}) {
        try {
            BlockFile::open(path, access);
            FAIL() << "opened a missing file";
        } catch (const OsError& e) {
            EXPECT_FALSE(e.access_denied());
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
#ifdef _WIN32
            // code() carries the platform's own number, a Win32 error here and an errno value in
            // the other branch.
            EXPECT_EQ(e.code(), ERROR_FILE_NOT_FOUND);
#else
            EXPECT_EQ(e.code(), ENOENT);
#endif
        }
    }
    // Checked after both attempts, so a file created by either of them would be found.
    EXPECT_FALSE(std::filesystem::exists(test::from_utf8(path)));
}

TEST(BlockFile, OpensForWritingWithoutTruncatingAndTakesUtf8Paths) {
    TempDir dir;
    // Umlauts, ß, a dash and spaces: the open succeeds only if the UTF-8 name reaches the file
    // system as the same name.
    const std::string path = dir.write("Prüfung ÄÖÜ ß – Ziel.bin", test::pattern(5000, 3));
    {
        BlockFile f = BlockFile::open(path, BlockFile::Access::read_write);
        const unsigned char one = 0xAB;
        // Only byte 0 is written. Had the open truncated the file, it would now be 1 byte long
        // instead of 5000.
        f.write_all_at(0, &one, 1);
    }  // the destructor closes
    Bytes expected = test::pattern(5000, 3);
    expected[0] = 0xAB;
    EXPECT_EQ(test::read_all(path), expected);
}

#ifdef _WIN32
// Device paths go to CreateFileW unchanged; the NUL device stands in for a
// raw disk, which a test must never touch.
TEST(BlockFile, OpensAWin32DevicePath) {
    BlockFile f = BlockFile::open("\\\\.\\NUL", BlockFile::Access::read_write);
    unsigned char buf[512] = {};
    // NUL reports end of file at once, so the read gives 0 bytes, and it discards what is written;
    // the write passes by not throwing.
    EXPECT_EQ(f.read_at(0, buf, sizeof buf), 0u);
    f.write_all_at(4096, buf, sizeof buf);
    f.close();
}

TEST(BlockFile, Win32ReadAndWriteFailuresAreRaisedWithThePath) {
    // Each direction gets its own pipe, because the first one is already disconnected when its
    // turn ends.
    for (bool reading : {true, false}) {
        test::DisconnectedPipe pipe;
        BlockFile f = BlockFile::open(pipe.path(), BlockFile::Access::read_write);
        // The open needs a live pipe and the transfer a dead one, so the wait belongs between the
        // two.
        pipe.wait_disconnected();
        unsigned char buf[512] = {};
        try {
            if (reading)
                f.read_at(0, buf, sizeof buf);
            else
                f.write_all_at(0, buf, sizeof buf);
            FAIL() << "no error from a disconnected pipe, reading=" << reading;
        } catch (const OsError& e) {
            // A lost connection must not be taken for missing rights.
            EXPECT_FALSE(e.access_denied());
            EXPECT_NE(std::string(e.what()).find(pipe.path()), std::string::npos) << e.what();
        }
    }
}
#endif

}  // namespace
}  // namespace velmora
