// The System of the machine this program runs on: WindowsSystem on Windows,
// LinuxSystem on Linux (the demo and the tests use the simulated machine).
#pragma once

#include <memory>

#include "platform/system.h"

namespace velmora {

std::shared_ptr<System> make_os_system();

// What a console user must do to get the rights that raw disk access needs.
const char* rights_required_message();

}  // namespace velmora
