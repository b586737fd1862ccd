// The BitLocker boot-sector signature, shared by the used-area maps (which
// cannot read an encrypted volume) and the clone's unencrypted-copy check.
#include "filesystems/bitlocker_sector.h"

#include <cstring>

namespace velmora {

namespace {
constexpr char SIGNATURE[] = "-FVE-FS-";
constexpr std::size_t SIGNATURE_AT = 3;  // behind the boot sector's jump instruction
}  // namespace

bool is_bitlocker_boot_sector(const unsigned char* sector, std::size_t size) {
    constexpr std::size_t n = sizeof SIGNATURE - 1;
    return sector != nullptr && size >= SIGNATURE_AT + n &&
           std::memcmp(sector + SIGNATURE_AT, SIGNATURE, n) == 0;
}

}  // namespace velmora
