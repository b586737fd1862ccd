// Keystream: the random data of a wipe pass, an AES-256-CTR keystream under a
// fresh key from the OS generator. Anyone without the key cannot tell it from
// OS random bytes, and one core produces it faster than a disk takes it. The
// key lives only inside the object and is wiped when it goes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmora {

class Keystream {
  public:
    // Draws a fresh key and nonce from the OS generator; raises OsError when
    // the generator or the cipher cannot be set up.
    Keystream();
    // A given key and initial counter block, for known-answer checks of the
    // cipher and for twin(); random passes draw theirs.
    Keystream(const std::array<unsigned char, 32>& key, const std::array<unsigned char, 16>& nonce);
    ~Keystream();  // zeroes the key
    Keystream(const Keystream&) = delete;
    Keystream& operator=(const Keystream&) = delete;

    // Another handle on the same stream (same key and nonce), for another
    // thread to make other slices of it at the same time.
    std::unique_ptr<Keystream> twin() const;

    // Writes the `size` stream bytes that start at stream position `pos` into
    // `buf`. The same position always yields the same bytes, so slices of the
    // stream can be made in any order. One thread at a time per handle.
    void fill_at(std::uint64_t pos, void* buf, std::size_t size) const;

    // Bytes of one cipher block; positions that are multiples of it are the
    // fastest to start from.
    static constexpr std::size_t BLOCK = 16;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora
