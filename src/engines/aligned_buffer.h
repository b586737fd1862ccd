// A heap buffer aligned for unbuffered device I/O (sector and page size), so
// the same buffer serves plain files, raw disks and O_DIRECT alike.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace velmora {

class AlignedBuffer {
  public:
    // 4096 covers every sector size we meet and the page size of x86-64.
    static constexpr std::size_t ALIGNMENT = 4096;

    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t size)
        : data_(size ? static_cast<std::byte*>(::operator new (size, std::align_val_t{ALIGNMENT}))
                     : nullptr),
          size_(size) {}
    ~AlignedBuffer() { release(); }

    AlignedBuffer(AlignedBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), align_(other.align_) {}
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            align_ = other.align_;
        }
        return *this;
    }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    std::byte* data() { return data_; }
    const std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    void release() {
        if (data_) ::operator delete (data_, std::align_val_t{ALIGNMENT});
        data_ = nullptr;
        size_ = 0;
    }

    std::byte* data_ = nullptr;  // aligned to ALIGNMENT, or null when size_ is 0
    std::size_t size_ = 0;
    std::size_t align_ = ALIGNMENT;
};

}  // namespace velmora
