// Chunk hashes: the XXH3-128 hash of every chunk an engine wrote, in writing
// order, so a later read-back can tell which chunks came back different.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

struct Hash128 {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    friend bool operator==(const Hash128&, const Hash128&) = default;
};

// XXH3-128 of `size` bytes.
Hash128 hash_bytes(const void* data, std::size_t size);

// XXH3-128 of bytes that arrive in pieces; equals hash_bytes of them joined.
class StreamHash {
  public:
    StreamHash();  // ready for the first piece
    ~StreamHash();
    StreamHash(const StreamHash&) = delete;
    StreamHash& operator=(const StreamHash&) = delete;

    void reset();
    void update(const void* data, std::size_t size);
    Hash128 digest() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// One written chunk: [offset, offset + size) and the hash of its bytes.
struct ChunkHash {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    Hash128 hash;
};

// The chunks of one written pass in ascending order: gapless from offset 0
// (add() refuses anything else, so a verifier can walk them as they are), or
// with gaps where a copy of only some areas left bytes out (add_after()).
class ChunkHashes {
  public:
    // Appends the chunk that starts where the last one ended. Throws
    // std::invalid_argument for a gap, an overlap or an empty chunk.
    void add(std::uint64_t offset, std::uint64_t size, Hash128 hash);
    // Hashes `size` bytes at `data` and appends them as above.
    void add_bytes(std::uint64_t offset, const void* data, std::size_t size);
    // Appends a chunk at or after the end of the last one: a gap is allowed,
    // an overlap or an empty chunk throws std::invalid_argument.
    void add_after(std::uint64_t offset, std::uint64_t size, Hash128 hash);

    const std::vector<ChunkHash>& chunks() const { return chunks_; }
    // Bytes covered: the end of the last chunk, 0 when empty.
    std::uint64_t bytes() const { return chunks_.empty() ? 0 : end_; }
    // Bytes inside the chunks: bytes() less the gaps.
    std::uint64_t covered() const { return covered_; }
    bool empty() const { return chunks_.empty(); }
    void clear() {
        chunks_.clear();
        end_ = 0;
        covered_ = 0;
    }

  private:
    std::vector<ChunkHash> chunks_;
    std::uint64_t end_ = 0;
    std::uint64_t covered_ = 0;
};

}  // namespace velmora
