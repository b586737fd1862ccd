// The operating system's cryptographic random source (getrandom on Linux,
// BCryptGenRandom with the system-preferred RNG on Windows).
#pragma once

#include <cstddef>

namespace velmora {

// Fills all `size` bytes of `buf` with fresh random bytes; raises OsError when
// the source fails. Safe to call from several threads at once.
void fill_os_random(void* buf, std::size_t size);

}  // namespace velmora
