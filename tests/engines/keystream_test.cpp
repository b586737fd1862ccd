// The random-pass keystream and the chunk hashes: positions give the same
// bytes however the stream is cut, keys are fresh, the bytes look random, and
// hashes over pieces equal hashes over the whole.
#include "engines/keystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

#include "engines/chunk_hashes.h"
#include "engines/engine_files.h"

namespace velmora {
namespace {

using test::Bytes;

Bytes stream_bytes(const Keystream& ks, std::uint64_t pos, std::size_t size) {
    Bytes b(size, 0xA5);
    ks.fill_at(pos, b.data(), size);
    return b;
}

Bytes from_hex(const std::string& hex) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

// AES-256-CTR as published (NIST SP 800-38A, F.5.5): the keystream is
// ciphertext XOR plaintext. The second block's counter carries across a
// byte, and an unaligned start must land on the same bytes.
TEST(Keystream, IsAes256CtrByTheKnownAnswerVectors) {
    std::array<unsigned char, 32> key;
    std::array<unsigned char, 16> ctr;
    const Bytes k = from_hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const Bytes c = from_hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    std::copy(k.begin(), k.end(), key.begin());
    std::copy(c.begin(), c.end(), ctr.begin());
    const Bytes plain =
        from_hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const Bytes cipher =
        from_hex("601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5");
    Bytes expected(32);
    for (std::size_t i = 0; i < 32; ++i) expected[i] = plain[i] ^ cipher[i];

    const Keystream ks(key, ctr);
    EXPECT_EQ(stream_bytes(ks, 0, 32), expected);
    EXPECT_EQ(stream_bytes(ks, 9, 23), Bytes(expected.begin() + 9, expected.end()));
}

TEST(Keystream, SameBytesForAPositionHoweverTheStreamIsCut) {
    const Keystream ks;
    const std::uint64_t base = (std::uint64_t{1} << 40) - 100;  // counters cross a byte carry
    const Bytes whole = stream_bytes(ks, base, 200'000);
    // Cuts inside a cipher block, on block edges, across the 64 KiB pieces and
    // a 1-byte tail.
    for (std::size_t cut : {1u, 15u, 16u, 17u, 65'535u, 65'536u, 70'001u, 199'999u}) {
        Bytes joined = stream_bytes(ks, base, cut);
        const Bytes rest = stream_bytes(ks, base + cut, whole.size() - cut);
        joined.insert(joined.end(), rest.begin(), rest.end());
        EXPECT_EQ(joined, whole) << cut;
    }
    // A twin makes the same stream.
    EXPECT_EQ(stream_bytes(*ks.twin(), base, whole.size()), whole);
    // The buffer's old content does not show through.
    Bytes dirty(4096, 0x00);
    ks.fill_at(base, dirty.data(), dirty.size());
    EXPECT_EQ(dirty, Bytes(whole.begin(), whole.begin() + 4096));
}

TEST(Keystream, EveryKeystreamIsNewAndPositionsDoNotRepeat) {
    const Keystream a, b;
    EXPECT_NE(stream_bytes(a, 0, 4096), stream_bytes(b, 0, 4096));
    EXPECT_NE(stream_bytes(a, 0, 4096), stream_bytes(a, 4096, 4096));
    // A block-aligned and an unaligned start of the same position agree.
    const Bytes from0 = stream_bytes(a, 0, 64);
    EXPECT_EQ(stream_bytes(a, 5, 59), Bytes(from0.begin() + 5, from0.end()));
}

// A simple statistical sanity check on 4 MiB: every byte value occurs about
// equally often (chi-square with 255 degrees of freedom; a broken generator,
// e.g. a constant or a short period, is far outside), and no two 4 KiB pages
// are equal.
TEST(Keystream, BytesPassAHistogramCheckAndPagesDoNotRepeat) {
    const Keystream ks;
    const std::size_t size = 4u << 20;
    const Bytes b = stream_bytes(ks, 0, size);
    std::array<double, 256> count{};
    for (unsigned char x : b) ++count[x];
    const double expected = static_cast<double>(size) / 256;
    double chi2 = 0;
    for (double c : count) chi2 += (c - expected) * (c - expected) / expected;
    // Mean 255, standard deviation about 22.6: this window fails by chance
    // far less than once in a million runs.
    EXPECT_GT(chi2, 150.0);
    EXPECT_LT(chi2, 400.0);

    std::set<Bytes> pages;
    for (std::size_t at = 0; at < size; at += 4096)
        pages.emplace(b.begin() + static_cast<std::ptrdiff_t>(at),
                      b.begin() + static_cast<std::ptrdiff_t>(at + 4096));
    EXPECT_EQ(pages.size(), size / 4096);
}

TEST(ChunkHashes, PiecesHashLikeTheWholeAndOneBitChangesTheHash) {
    const Bytes data = test::pattern(1'000'003, 7);
    const Hash128 whole = hash_bytes(data.data(), data.size());
    StreamHash h;
    for (std::size_t at = 0; at < data.size(); at += 65'537)
        h.update(data.data() + at, std::min<std::size_t>(65'537, data.size() - at));
    EXPECT_EQ(h.digest(), whole);
    h.reset();
    h.update(data.data(), data.size());
    EXPECT_EQ(h.digest(), whole);

    Bytes flipped = data;
    flipped[500'000] ^= 0x01;
    EXPECT_NE(hash_bytes(flipped.data(), flipped.size()), whole);
}

TEST(ChunkHashes, TakesOnlyGaplessChunksFromZero) {
    ChunkHashes hashes;
    EXPECT_THROW(hashes.add(10, 5, {}), std::invalid_argument);  // does not start at 0
    hashes.add(0, 10, {1, 2});
    hashes.add(10, 3, {3, 4});
    EXPECT_THROW(hashes.add(12, 4, {}), std::invalid_argument);  // overlap
    EXPECT_THROW(hashes.add(14, 4, {}), std::invalid_argument);  // gap
    EXPECT_THROW(hashes.add(13, 0, {}), std::invalid_argument);  // empty
    EXPECT_EQ(hashes.bytes(), 13u);
    ASSERT_EQ(hashes.chunks().size(), 2u);
    EXPECT_EQ(hashes.chunks()[1].offset, 10u);
    EXPECT_EQ(hashes.chunks()[1].hash, (Hash128{3, 4}));
}

}  // namespace
}  // namespace velmora
