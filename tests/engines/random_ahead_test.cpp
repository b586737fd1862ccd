// RandomAhead with one and with two generator threads: chunks come out in
// order, each the stream at its own offsets with the hash of its bytes, also
// when a later chunk is finished first; a failure surfaces at its own chunk.
#include "engines/random_ahead.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "engines/engine_files.h"
#include "engines/keystream.h"

namespace velmora {
namespace {

using test::Bytes;

constexpr std::uint64_t BLOCK = 64 * 1024;
// 13 chunks, the last one ragged and not a whole cipher block.
constexpr std::uint64_t TOTAL = 12 * BLOCK + 5'003;

const std::array<unsigned char, 32> KEY{1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::array<unsigned char, 16> NONCE{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0};

// One fill per generator, all over the same stream (a Keystream and its twins).
std::vector<RandomAhead::Fill> stream_fills(std::size_t n) {
    std::shared_ptr<const Keystream> first = std::make_shared<Keystream>(KEY, NONCE);
    std::vector<RandomAhead::Fill> fills;
    for (std::size_t i = 0; i < n; ++i) {
        std::shared_ptr<const Keystream> ks = i == 0 ? first : first->twin();
        fills.emplace_back([ks](std::uint64_t pos, std::byte* out, std::size_t size) {
            ks->fill_at(pos, out, size);
        });
    }
    return fills;
}

std::size_t size_of_chunk(std::uint64_t k) {
    return static_cast<std::size_t>(std::min(BLOCK, TOTAL - k * BLOCK));
}

Bytes chunk_bytes(const RandomAhead::Chunk& c, std::uint64_t k) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.data);
    return Bytes(p, p + size_of_chunk(k));
}

TEST(RandomAhead, ChunksComeInOrderAsTheStreamAtTheirOffsets) {
    const Keystream reference(KEY, NONCE);
    for (std::size_t generators : {1u, 2u}) {
        // Three slots with two generators: every slot is reused several times.
        RandomAhead ahead(TOTAL, BLOCK, 3, true, stream_fills(generators));
        for (std::uint64_t k = 0; k * BLOCK < TOTAL; ++k) {
            const RandomAhead::Chunk c = ahead.next();
            ASSERT_NE(c.data, nullptr) << k;
            Bytes expected(size_of_chunk(k));
            reference.fill_at(k * BLOCK, expected.data(), expected.size());
            EXPECT_EQ(chunk_bytes(c, k), expected) << generators << " generators, chunk " << k;
            EXPECT_EQ(c.hash, hash_bytes(expected.data(), expected.size())) << k;
            ahead.release();
        }
        EXPECT_EQ(ahead.next().data, nullptr);
    }
}

// Chunk 0 is held back until chunk 1 is complete, so the second generator
// finishes first; the writer must still get chunk 0 first, and whole.
TEST(RandomAhead, ALaterChunkFinishedFirstWaitsItsTurn) {
    std::atomic<bool> chunk1_done{false};
    std::vector<RandomAhead::Fill> fills;
    for (RandomAhead::Fill inner : stream_fills(2))
        fills.emplace_back(
            [inner, &chunk1_done](std::uint64_t pos, std::byte* out, std::size_t size) {
                if (pos == 0)
                    while (!chunk1_done.load()) std::this_thread::yield();
                inner(pos, out, size);
                if (pos + size == 2 * BLOCK) chunk1_done = true;
            });
    const Keystream reference(KEY, NONCE);
    RandomAhead ahead(TOTAL, BLOCK, 4, true, std::move(fills));
    for (std::uint64_t k = 0; k < 3; ++k) {
        const RandomAhead::Chunk c = ahead.next();
        Bytes expected(size_of_chunk(k));
        reference.fill_at(k * BLOCK, expected.data(), expected.size());
        EXPECT_EQ(chunk_bytes(c, k), expected) << k;
        EXPECT_EQ(c.hash, hash_bytes(expected.data(), expected.size())) << k;
        ahead.release();
    }
    // Leaving with chunks still to make: the generators are stopped and joined.
}

// A generator fails at chunk 3: chunks 0-2 still come, whole and in order,
// then the failure, again on every later call; no further chunk is handed out.
TEST(RandomAhead, AGeneratorFailureSurfacesAtItsChunk) {
    for (std::size_t generators : {1u, 2u}) {
        std::vector<RandomAhead::Fill> fills;
        for (RandomAhead::Fill inner : stream_fills(generators))
            fills.emplace_back([inner](std::uint64_t pos, std::byte* out, std::size_t size) {
                if (pos == 3 * BLOCK) throw std::runtime_error("Erzeuger kaputt");
                inner(pos, out, size);
            });
        const Keystream reference(KEY, NONCE);
        RandomAhead ahead(TOTAL, BLOCK, 4, false, std::move(fills));
        for (std::uint64_t k = 0; k < 3; ++k) {
            const RandomAhead::Chunk c = ahead.next();
            Bytes expected(size_of_chunk(k));
            reference.fill_at(k * BLOCK, expected.data(), expected.size());
            EXPECT_EQ(chunk_bytes(c, k), expected) << generators << " generators, chunk " << k;
            ahead.release();
        }
        for (int again = 0; again < 2; ++again) {
            try {
                ahead.next();
                ADD_FAILURE() << "no failure at chunk 3, " << generators << " generators";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "Erzeuger kaputt");
            }
            ahead.release();  // does not move past the failed chunk
        }
    }
}

}  // namespace
}  // namespace velmora
