// XXH3-128 from the header-only xxhash, so the Windows cross build needs no
// library of its own.
#include "engines/chunk_hashes.h"

#include <stdexcept>
#include <string>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace velmora {

namespace {

Hash128 to_hash(XXH128_hash_t h) {
    return Hash128{h.low64, h.high64};
}

}  // namespace

Hash128 hash_bytes(const void* data, std::size_t size) {
    return to_hash(XXH3_128bits(data, size));
}

struct StreamHash::State {
    XXH3_state_t xxh;
};

StreamHash::StreamHash() : state_(std::make_unique<State>()) {
    reset();
}

StreamHash::~StreamHash() = default;

void StreamHash::reset() {
    XXH3_128bits_reset(&state_->xxh);
}

void StreamHash::update(const void* data, std::size_t size) {
    XXH3_128bits_update(&state_->xxh, data, size);
}

Hash128 StreamHash::digest() const {
    return to_hash(XXH3_128bits_digest(&state_->xxh));
}

void ChunkHashes::add(std::uint64_t offset, std::uint64_t size, Hash128 hash) {
    if (size == 0)
        throw std::invalid_argument("Leerer Abschnitt bei Byte " + std::to_string(offset));
    if (offset != end_)
        throw std::invalid_argument("Abschnitt bei Byte " + std::to_string(offset) +
                                    " schließt nicht an Byte " + std::to_string(end_) + " an");
    chunks_.push_back(ChunkHash{offset, size, hash});
    end_ = offset + size;
    covered_ += size;
}

void ChunkHashes::add_after(std::uint64_t offset, std::uint64_t size, Hash128 hash) {
    if (offset < end_)
        throw std::invalid_argument("Abschnitt bei Byte " + std::to_string(offset) +
                                    " überlappt den vorigen bis Byte " + std::to_string(end_));
    // From here on `add` sees the chunk as following on.
    end_ = offset;
    add(offset, size, hash);
}

void ChunkHashes::add_bytes(std::uint64_t offset, const void* data, std::size_t size) {
    add(offset, size, hash_bytes(data, size));
}

}  // namespace velmora
