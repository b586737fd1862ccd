// The name of this computer, as the report states it.
#pragma once

#include <string>

namespace velmora {

// Windows: GetComputerNameW (the name shown as the device name). Elsewhere:
// gethostname. Empty when it cannot be read. UTF-8.
std::string computer_name();

}  // namespace velmora
