// SimDevice: the machine's checks, then positioned I/O on the image file.
#include "platform/sim/sim_device.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "filesystems/bitlocker_sector.h"
#include "os/os_error.h"
#include "platform/sim/sim_image.h"

namespace velmora {

// Puts the machine's rules and injected faults between the caller and the image file. Reads and
// writes pass the open check, the buffer check and the machine's check, then reach the file
// shifted by the handle's base. The machine is told of a write or flush only after the file
// operation succeeded. Destruction closes the handle if the caller did not, and swallows errors
// because a destructor must not throw.
SimDevice::~SimDevice() {
    try {
        close();
    } catch (...) {
    }
}

void SimDevice::check_open() const {
    if (closed_) throw OsError(EBADF, h_.path + ": Handle geschlossen", false);
}

void SimDevice::check_buffer(const void* buf) const {
    // The disk's sector size decides when it is set: with sector 512 and medium_sector 4096, a
    // buffer at address 512 is refused.
    if (h_.uncached && reinterpret_cast<std::uintptr_t>(buf) % h_.io_sector() != 0)
        throw OsError(EINVAL, h_.path + ": Puffer nicht an Sektoren ausgerichtet", false);
}

std::size_t SimDevice::read_at(std::uint64_t offset, void* buf, std::size_t size) {
    check_open();
    check_buffer(buf);
    const std::size_t n = host_.sim_check_read(h_, offset, size);
    if (n == 0) return 0;
    // An image file shorter than its device (a broken image) ends the reads
    // where it ends.
    const std::size_t got = file_.read_at(h_.base + offset, buf, n);
    if (h_.decrypted && offset < BITLOCKER_PLAIN_AT && got > 0) show_decrypted(offset, buf, got);
    return got;
}

void SimDevice::show_decrypted(std::uint64_t offset, void* buf, std::size_t got) {
    std::vector<std::uint8_t> head(BITLOCKER_PLAIN_AT);
    if (file_.read_at(h_.base, head.data(), head.size()) != head.size()) return;
    // Any other volume keeps the bytes already read.
    if (!is_bitlocker_boot_sector(head.data(), head.size())) return;
    if (file_.read_at(h_.base + BITLOCKER_PLAIN_AT, head.data(), head.size()) != head.size())
        return;
    // A 4096-byte read starting 512 bytes before BITLOCKER_PLAIN_AT has its first 512 bytes
    // replaced; the rest stays as read.
    const std::size_t n = std::min<std::uint64_t>(got, BITLOCKER_PLAIN_AT - offset);
    std::memcpy(buf, head.data() + offset, n);
}

void SimDevice::write_all_at(std::uint64_t offset, const void* buf, std::size_t size) {
    check_open();
    check_buffer(buf);
    host_.sim_check_write(h_, offset, size);
    if (host_.sim_corrupts(h_, offset, size)) {
        // The alteration works on a copy, so the caller's buffer still holds what was meant to be
        // written.
        std::vector<std::byte> landed(static_cast<const std::byte*>(buf),
                                      static_cast<const std::byte*>(buf) + size);
        host_.sim_alter_write(h_, offset, landed.data(), size);
        file_.write_all_at(h_.base + offset, landed.data(), size);
    } else {
        file_.write_all_at(h_.base + offset, buf, size);
    }
    host_.sim_wrote(h_);
}

void SimDevice::update_properties() {
    if (!closed_) host_.sim_update_properties(h_);
}

void SimDevice::flush() {
    check_open();
    // An injected failure throws here, before the sync, and sim_flushed is then never reached.
    host_.sim_flush(h_);
    if (h_.write) file_.sync();
    host_.sim_flushed(h_);
}

std::uint64_t SimDevice::size() {
    check_open();
    return host_.sim_size(h_);
}

void SimDevice::close() {
    if (closed_) return;
    // Set before the calls below, so a second close does nothing even if closing the file throws.
    closed_ = true;
    host_.sim_closed(h_);
    file_.close();
}

}  // namespace velmora
