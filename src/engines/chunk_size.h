// The engines' largest chunk: one positioned read and one write move at most
// this many bytes.
#pragma once

#include <cstdint>

namespace velmora {

inline constexpr std::uint64_t DEFAULT_BLOCK = 8388608;  // 8 MiB

}  // namespace velmora
