// Guid: a 16-byte GUID as GPT stores it on disk. The text form is the usual
// mixed-endian one: the first three fields are little-endian on disk, the
// last eight bytes are written in storage order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Where fresh random bytes come from: fills all `size` bytes of `buf`.
// Production code passes the OS random source; tests may pass a fixed one.
using RandomSource = std::function<void(void* buf, std::size_t size)>;

// The OS's cryptographic random source (raises OsError when it fails).
RandomSource os_random_source();

struct Guid {
    std::array<std::uint8_t, 16> bytes{};  // storage (on-disk) order

    // From "C12A7328-F81F-11D2-BA4B-00A0C93EC93B" (either letter case, no
    // braces); nullopt for anything else.
    static std::optional<Guid> parse(std::string_view text);
    // parse() for constants known to be well-formed; throws std::invalid_argument.
    static Guid from_string(std::string_view text);
    // A random version-4 GUID (RFC 4122 variant).
    static Guid random_v4(const RandomSource& random);

    // Upper-case text form, as partitioning tools show it.
    std::string to_string() const;
    bool is_zero() const;

    friend bool operator==(const Guid&, const Guid&) = default;
};

}  // namespace velmora
