// CRC-32 check values and the GUID's on-disk byte order, text form and random
// version-4 form.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "partition/crc32.h"
#include "partition/guid.h"

namespace velmora {
namespace {

TEST(Crc32, MatchesTheStandardCheckValues) {
    const std::string check = "123456789";
    // This value tells the reflected CRC-32 that GPT uses from variants with another polynomial or
    // bit order.
    EXPECT_EQ(crc32(check.data(), check.size()), 0xCBF43926u);
    EXPECT_EQ(crc32("", 0), 0u);
    const std::vector<std::uint8_t> zeros(32, 0);
    // An all-zero input still has to move the register, which it would not do if the CRC started
    // at 0.
    EXPECT_EQ(crc32(zeros.data(), zeros.size()), 0x190A55ADu);
}

TEST(Guid, TextFormIsMixedEndianOverStorageOrder) {
    // The EFI system partition type as a disk stores it.
    const std::array<std::uint8_t, 16> stored = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                                                 0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
    // The first three groups are stored little-endian, so C12A7328 becomes 28 73 2A C1, while the
    // last two keep their order. Lower-case input is accepted and comes back in upper case.
    const auto g = Guid::parse("c12a7328-f81f-11d2-ba4b-00a0c93ec93b");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->bytes, stored);
    EXPECT_EQ(g->to_string(), "C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
}

TEST(Guid, RejectsMalformedText) {
    // In turn: empty, one digit short, in braces, the right length with a dash missing, a digit
    // that is not hex, and a wrong separator.
    for (const char* text :
         {"", "C12A7328-F81F-11D2-BA4B-00A0C93EC93", "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}",
          "C12A7328F81F-11D2-BA4B-00A0C93EC93B0", "C12A7328-F81F-11D2-BA4B-00A0C93EC93G",
          "C12A7328-F81F-11D2-BA4B+00A0C93EC93B"})
        EXPECT_FALSE(Guid::parse(text)) << text;
}

TEST(Guid, RandomGuidsAreVersion4AndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const Guid g = Guid::random_v4(os_random_source());
        const std::string text = g.to_string();
        EXPECT_EQ(text[14], '4') << text;                                          // version
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;  // variant
        seen.insert(text);
    }
    // The set drops repeats, so a full count means that no two were equal.
    EXPECT_EQ(seen.size(), 64u);

    // Even an all-ones or all-zero source yields a well-formed, nonzero GUID.
    const Guid zeros = Guid::random_v4([](void* b, std::size_t n) { std::memset(b, 0, n); });
    // Only the version digit and the top two variant bits are forced: binary 10 over zeros gives
    // 8, and over ones gives B.
    EXPECT_EQ(zeros.to_string(), "00000000-0000-4000-8000-000000000000");
    const Guid ones = Guid::random_v4([](void* b, std::size_t n) { std::memset(b, 0xFF, n); });
    EXPECT_EQ(ones.to_string(), "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
}

}  // namespace
}  // namespace velmora
