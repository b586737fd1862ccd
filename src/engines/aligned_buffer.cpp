// Allocation of aligned I/O buffers. On Linux, large buffers sit on huge pages
// where the kernel offers them: copying 8 MiB chunks in and out of the page
// cache then walks far fewer page-table entries.
#include "engines/aligned_buffer.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace velmora {

namespace {
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
}

AlignedBuffer::AlignedBuffer(std::size_t size)
    : size_(size), align_(size >= HUGE_PAGE ? HUGE_PAGE : ALIGNMENT) {
    if (size == 0) return;
    data_ = static_cast<std::byte*>(::operator new (size, std::align_val_t{align_}));
#ifdef __linux__
    // Only a hint; without transparent huge pages the buffer works the same.
    if (align_ == HUGE_PAGE) ::madvise(data_, size & ~(HUGE_PAGE - 1), MADV_HUGEPAGE);
#endif
}

}  // namespace velmora
