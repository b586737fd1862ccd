// The Win32 side of used-only clones under Wine: FSCTL_GET_VOLUME_BITMAP's
// buffer loop against a stand-in for DeviceIoControl (Wine's volumes do not
// answer it), the dirty query after it, and what real handles Wine has (a
// file) answer: no bitmap, and no trim.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <fstream>

#include "os/block_file.h"
#include "os/volume_bitmap.h"
#include "os/win_text.h"

namespace velmora {
namespace {

// A volume of `clusters`, cluster n in use when n % 5 < 2, that answers as
// NTFS does: the start rounded down to a multiple of 8, as many bitmap bytes
// as fit, ERROR_MORE_DATA when they do not all fit.
struct StandIn {
    std::uint64_t clusters = 0;
    bool dirty_answer = true;  // FSCTL_IS_VOLUME_DIRTY answers at all
    ULONG dirty_flags = 0;
    int bitmap_calls = 0;

    bool operator()(unsigned long code, const void* in, unsigned long in_size, void* out,
                    unsigned long out_size, unsigned long* returned, unsigned long* error) {
        if (code == FSCTL_IS_VOLUME_DIRTY) {
            if (!dirty_answer || out_size < sizeof(ULONG)) {
                *error = ERROR_INVALID_FUNCTION;
                return false;
            }
            std::memcpy(out, &dirty_flags, sizeof dirty_flags);
            *returned = sizeof dirty_flags;
            return true;
        }
        if (code != FSCTL_GET_VOLUME_BITMAP || in_size < sizeof(STARTING_LCN_INPUT_BUFFER)) {
            *error = ERROR_INVALID_PARAMETER;
            return false;
        }
        ++bitmap_calls;
        STARTING_LCN_INPUT_BUFFER q{};
        std::memcpy(&q, in, sizeof q);
        const std::uint64_t start = static_cast<std::uint64_t>(q.StartingLcn.QuadPart) / 8 * 8;
        const std::size_t header = offsetof(VOLUME_BITMAP_BUFFER, Buffer);
        const std::uint64_t need = (clusters - start + 7) / 8;
        const std::uint64_t room = out_size - header;
        const std::uint64_t n = need < room ? need : room;
        VOLUME_BITMAP_BUFFER head{};
        head.StartingLcn.QuadPart = static_cast<LONGLONG>(start);
        head.BitmapSize.QuadPart = static_cast<LONGLONG>(clusters - start);
        std::memcpy(out, &head, header);
        auto* bits = static_cast<unsigned char*>(out) + header;
        std::memset(bits, 0, static_cast<std::size_t>(n));
        for (std::uint64_t i = 0; i < n * 8 && start + i < clusters; ++i)
            if ((start + i) % 5 < 2) bits[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
        *returned = static_cast<unsigned long>(header + n);
        if (n < need) {
            *error = ERROR_MORE_DATA;
            return false;
        }
        return true;
    }
};

TEST(VolumeBitmapWin32, MoreDataIsAskedForUntilTheLastCluster) {
    const struct {
        std::uint64_t clusters;
        unsigned long buffer;
        int calls;
    } cases[] = {{10000, 1u << 20, 1}, {10000, 100, 13}, {10001, 1, 1251}};
    for (const auto& c : cases) {
        StandIn v{c.clusters, true, 0, 0};
        const auto bm = query_volume_bitmap(std::ref(v), c.buffer);
        ASSERT_TRUE(bm) << c.buffer;
        EXPECT_EQ(v.bitmap_calls, c.calls) << c.buffer;
        EXPECT_EQ(bm->clusters, c.clusters);
        EXPECT_FALSE(bm->dirty);
        std::uint64_t wrong = 0;
        for (std::uint64_t n = 0; n < c.clusters; ++n) wrong += bm->in_use(n) != (n % 5 < 2);
        EXPECT_EQ(wrong, 0u) << c.buffer;
    }
}

TEST(VolumeBitmapWin32, DirtyWhenSaidSoOrWhenItCannotBeAsked) {
    StandIn said{800, true, VOLUME_IS_DIRTY, 0};
    StandIn mute{800, false, 0, 0};
    EXPECT_TRUE(query_volume_bitmap(std::ref(said))->dirty);
    EXPECT_TRUE(query_volume_bitmap(std::ref(mute))->dirty);
    const auto refused = [](unsigned long, const void*, unsigned long, void*, unsigned long,
                            unsigned long*, unsigned long* error) {
        *error = ERROR_INVALID_FUNCTION;
        return false;
    };
    EXPECT_FALSE(query_volume_bitmap(refused));
}

// A plain file is no volume and no trim-capable device: no bitmap, and a
// discard changes nothing and says so.
TEST(VolumeBitmapWin32, AFileHasNoBitmapAndTakesNoTrim) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::string path =
        from_wide(tmp) + "velmora-bitmap-" + std::to_string(GetCurrentProcessId()) + ".img";
    {
        std::ofstream f(to_wide(path).c_str(), std::ios::binary);
        const std::string data(64 * 1024, 'x');
        f.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    {
        BlockFile file = BlockFile::open(path, BlockFile::Access::read_write);
        EXPECT_FALSE(read_volume_bitmap(file));
        EXPECT_FALSE(file.discard({{0, 4096}, {8192, 4096}}));
        char b[4] = {};
        ASSERT_EQ(file.read_at(0, b, sizeof b), sizeof b);
        EXPECT_EQ(std::string(b, 4), "xxxx");
    }
    DeleteFileW(to_wide(path).c_str());
}

}  // namespace
}  // namespace velmora
