// Allocation of aligned I/O buffers; large ones on huge pages where Linux
// offers them.
#include "engines/aligned_buffer.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace velmora {

AlignedBuffer::AlignedBuffer(std::size_t size)
    : size_(size), align_(size >= LARGE_ALIGNMENT ? LARGE_ALIGNMENT : ALIGNMENT) {
    if (size == 0) return;
    data_ = static_cast<std::byte*>(::operator new (size, std::align_val_t{align_}));
#ifdef __linux__
    // Only a hint: without transparent huge pages the buffer works the same.
    if (align_ == LARGE_ALIGNMENT) ::madvise(data_, size & ~(LARGE_ALIGNMENT - 1), MADV_HUGEPAGE);
#endif
}

}  // namespace velmora
