// Recognises a BitLocker volume by its first sector, as the raw disk shows it:
// an encrypted volume's boot sector names "-FVE-FS-" where a plain file
// system names itself ("NTFS    ", "MSDOS5.0", …).
#pragma once

#include <cstddef>

namespace velmora {

// True when `sector` (the first bytes of a partition, at least 11 of them)
// is a BitLocker boot sector.
bool is_bitlocker_boot_sector(const unsigned char* sector, std::size_t size);

}  // namespace velmora
