// GUID text form and random version-4 GUIDs.
#include "partition/guid.h"

#include <stdexcept>

#include "engines/os_random.h"

namespace velmora {
namespace {

// Text position of each storage byte's two hex digits: the first three fields
// are stored little-endian, so their bytes appear in reverse order.
constexpr std::array<int, 16> kTextOrder = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

RandomSource os_random_source() {
    return [](void* buf, std::size_t size) { fill_os_random(buf, size); };
}

std::optional<Guid> Guid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> in_text_order{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            if (text[pos] != '-') return std::nullopt;
            ++pos;
        }
        const int hi = hex_value(text[pos]);
        const int lo = hex_value(text[pos + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        in_text_order[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        pos += 2;
    }
    Guid g;
    for (std::size_t i = 0; i < 16; ++i)
        g.bytes[static_cast<std::size_t>(kTextOrder[i])] = in_text_order[i];
    return g;
}

Guid Guid::from_string(std::string_view text) {
    auto g = parse(text);
    if (!g) throw std::invalid_argument("not a GUID: " + std::string(text));
    return *g;
}

Guid Guid::random_v4(const RandomSource& random) {
    Guid g;
    random(g.bytes.data(), g.bytes.size());
    // The version sits in the high nibble of the third field, stored
    // little-endian in bytes 6..7; the variant in the top bits of byte 8.
    g.bytes[7] = static_cast<std::uint8_t>((g.bytes[7] & 0x0F) | 0x40);
    g.bytes[8] = static_cast<std::uint8_t>((g.bytes[8] & 0x3F) | 0x80);
    return g;
}

std::string Guid::to_string() const {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        const std::uint8_t b = bytes[static_cast<std::size_t>(kTextOrder[i])];
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

bool Guid::is_zero() const {
    for (auto b : bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace velmora
