// BlockDevice: open and alignment checks, then straight on to the BlockFile.
#include "os/block_device.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "os/os_error.h"
#include "os/trim_ranges.h"

namespace velmora {

namespace {

// The OS's own code for an invalid argument, so the error reads as the OS's would.
#ifdef _WIN32
constexpr std::int64_t INVALID_ARGUMENT = 87;  // ERROR_INVALID_PARAMETER
#else
constexpr std::int64_t INVALID_ARGUMENT = EINVAL;
#endif

// A heap buffer on the sector grid for one bounced transfer.
class SectorBuffer {
  public:
    // The alignment has to be a power of two, as aligned operator new requires. A zero size still
    // allocates one alignment unit, so data() points at real memory even for an empty transfer.
    SectorBuffer(std::size_t size, std::size_t align)
        : align_(align),
          data_(::operator new (size == 0 ? align : size, std::align_val_t{align})) {}
    // Memory from the aligned operator new must be freed with the same alignment, which is why
    // align_ is kept.
    ~SectorBuffer() { ::operator delete (data_, std::align_val_t{align_}); }
    // The buffer owns data_ alone; a copy would free it a second time.
    SectorBuffer(const SectorBuffer&) = delete;
    SectorBuffer& operator=(const SectorBuffer&) = delete;
    void* data() const { return data_; }

  private:
    std::size_t align_;
    void* data_;
};

}  // namespace

BlockFile open_block_file(const std::string& path, DeviceOptions options) {
    return BlockFile::open(path,
                           options.write ? BlockFile::Access::read_write : BlockFile::Access::read,
                           options.uncached);
}

DevicePtr BlockDevice::open(const std::string& path, DeviceOptions options,
                            std::uint32_t sector_size) {
    // raw keeps its default of false here, so a device opened by path has its offsets and lengths
    // checked only when uncached.
    return std::make_unique<BlockDevice>(open_block_file(path, options), sector_size,
                                         options.uncached);
}

BlockDevice::BlockDevice(BlockFile file, std::uint32_t sector_size, bool uncached, bool raw,
                         std::function<void(BlockFile&)> before_close)
    : file_(std::move(file)),
      sector_size_(sector_size),
      uncached_(uncached),
      raw_(raw),
      before_close_(std::move(before_close)) {}

BlockDevice::~BlockDevice() {
    try {
        // close() can throw, and an exception leaving a destructor would end the program.
        close();
    } catch (...) {
    }
}

void BlockDevice::check_open() const {
    if (!file_.is_open()) throw OsError(EBADF, "Gerät geschlossen", false);
}

bool BlockDevice::needs_bounce(const void* buf) const {
    // With 512-byte sectors, a buffer at address 4112 leaves a remainder of 16 and is bounced,
    // while one at 4096 is used directly.
    return uncached_ && reinterpret_cast<std::uintptr_t>(buf) % sector_size_ != 0;
}

void BlockDevice::check_aligned(const char* what, std::uint64_t offset, std::size_t size) const {
    if (!uncached_ && !raw_) return;
    const std::uint64_t s = sector_size_;
    // Offset and length must both fit: 700 bytes at offset 1024 leave a remainder of 188 with
    // 512-byte sectors and throw. The buffer's address is not judged here, since bouncing can cure
    // that.
    if (offset % s == 0 && size % s == 0) return;
    throw OsError(INVALID_ARGUMENT,
                  std::string(what) + " auf " + file_.path() + " bei Byte " +
                      std::to_string(offset) + ": " + std::to_string(size) + " Bytes nicht an " +
                      std::to_string(s) + "-Byte-Sektoren ausgerichtet",
                  false);
}

std::size_t BlockDevice::read_at(std::uint64_t offset, void* buf, std::size_t size) {
    check_open();
    check_aligned("Lesefehler", offset, size);
    if (!needs_bounce(buf)) return file_.read_at(offset, buf, size);
    // The table code reads single sectors into plain vectors; uncached I/O
    // needs an aligned buffer, so such a read goes through one.
    SectorBuffer bounce(size, sector_size_);
    const std::size_t n = file_.read_at(offset, bounce.data(), size);
    // Only the n bytes actually read are copied, so after a short read the rest of buf keeps its
    // old content.
    std::memcpy(buf, bounce.data(), n);
    return n;
}

void BlockDevice::write_all_at(std::uint64_t offset, const void* buf, std::size_t size) {
    check_open();
    check_aligned("Schreibfehler", offset, size);
    if (!needs_bounce(buf)) return file_.write_all_at(offset, buf, size);
    SectorBuffer bounce(size, sector_size_);
    // The bounce buffer starts uninitialised, so it must be filled before the write.
    std::memcpy(bounce.data(), buf, size);
    file_.write_all_at(offset, bounce.data(), size);
}

void BlockDevice::flush() {
    check_open();
    file_.sync();
}

bool BlockDevice::discard(std::uint64_t offset, std::uint64_t length) {
    return discard_ranges({{offset, length}});
}

bool BlockDevice::discard_ranges(const std::vector<ByteRange>& ranges) {
    check_open();
    const std::vector<ByteRange> inside = whole_sectors_inside(ranges, sector_size_);
    // A request too small to hold a whole sector, such as 300 bytes at offset 100, leaves nothing
    // to discard and counts as success.
    if (inside.empty()) return true;
    return file_.discard(inside);
}

void BlockDevice::update_properties() {
    // Unlike the transfers, this does nothing on a closed device instead of throwing.
    if (raw_ && file_.is_open()) file_.update_properties();
}

std::uint64_t BlockDevice::size() {
    check_open();
    return file_.size();
}

void BlockDevice::close() {
    if (!file_.is_open()) return;
    if (before_close_) {
        // The hook is taken out of the member before it runs, so even one that throws is not
        // called again.
        auto hook = std::exchange(before_close_, {});
        try {
            hook(file_);
        } catch (...) {
        }
    }
    // A failure here reaches an explicit caller of close(); only the destructor swallows it.
    file_.close();
}

}  // namespace velmora
