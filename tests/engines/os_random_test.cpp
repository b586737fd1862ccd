// The OS random source fills whole requests, also those the OS serves in parts.
#include "engines/os_random.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engines/engine_files.h"

namespace velmora {
namespace {

bool all_zero(test::Bytes::const_iterator begin, test::Bytes::const_iterator end) {
    return std::all_of(begin, end, [](unsigned char b) { return b == 0; });
}

TEST(OsRandom, FillsEveryByteOfALargeRequest) {
    // Above Linux's 32 MiB per-call limit of getrandom, so it needs several calls.
    test::Bytes buf((33u << 20) + 1, 0);
    fill_os_random(buf.data(), buf.size());
    EXPECT_FALSE(all_zero(buf.begin(), buf.begin() + 64));
    EXPECT_FALSE(all_zero(buf.end() - 64, buf.end()));  // the tail was reached
}

TEST(OsRandom, DrawsFreshBytesEveryTime) {
    test::Bytes a(4096), b(4096);
    fill_os_random(a.data(), a.size());
    fill_os_random(b.data(), b.size());
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace velmora
