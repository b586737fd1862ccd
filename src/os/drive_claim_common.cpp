// The names the machine-wide drive claims may carry.
#include "os/drive_claim.h"

namespace velmora {

std::string claim_safe_name(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '{' || c == '}';
        out += keep ? c : '_';
    }
    return out;
}

}  // namespace velmora
