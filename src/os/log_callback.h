// LogCallback: how the engines and the platform calls hand one log line to
// whoever runs them.
#pragma once

#include <functional>
#include <string>

namespace velmora {

using LogCallback = std::function<void(const std::string& msg)>;

}  // namespace velmora
