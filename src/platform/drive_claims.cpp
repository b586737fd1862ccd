// The System's default machine-wide drive claims: the names a drive is
// claimed under, and lock files or named kernel objects holding them.
#include <stdexcept>
#include <utility>
#include <vector>

#include "os/script_values.h"
#include "platform/system.h"

namespace velmora {

namespace {

// All claims of one drive, given back together.
class ClaimSet final : public DriveClaim {
  public:
    explicit ClaimSet(std::vector<std::unique_ptr<DriveClaim>> claims)
        : claims_(std::move(claims)) {}

  private:
    std::vector<std::unique_ptr<DriveClaim>> claims_;
};

// The GUID of a volume GUID path "\\?\Volume{…}\", or "".
std::string volume_guid(const std::string& path) {
    const std::size_t open = path.find('{');
    const std::size_t close = path.find('}', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return {};
    return path.substr(open, close - open + 1);
}

template <class Claim>
std::unique_ptr<DriveClaim> claim_all(const std::vector<std::string>& names, Claim claim) {
    if (names.empty()) throw std::invalid_argument("Laufwerk ohne Nummer und Buchstaben");
    std::vector<std::unique_ptr<DriveClaim>> held;
    for (const std::string& name : names) {
        std::unique_ptr<DriveClaim> c = claim(name);
        if (!c) return nullptr;  // the ones taken so far are given back
        held.push_back(std::move(c));
    }
    return std::make_unique<ClaimSet>(std::move(held));
}

}  // namespace

std::vector<std::string> System::claim_names(const DiskSource& drive) {
    std::vector<std::string> names;
    if (drive.kind == DriveKind::disk) {
        if (const auto n = drive.number(); n && *n >= 0)
            names.push_back("disk-" + std::to_string(*n));
        return names;
    }
    if (const auto l = drive.letter(); l && is_drive_letter(*l))
        names.push_back("vol-" + normalise_drive_letter(*l));
    const std::string guid = volume_guid(drive.identity.volume_path);
    if (!guid.empty()) names.push_back("volume-" + guid);
    return names;
}

std::unique_ptr<DriveClaim> System::claim_drive_in(const std::string& folder,
                                                   const DiskSource& drive) {
    return claim_all(claim_names(drive),
                     [&](const std::string& name) { return claim_lock_file(folder, name); });
}

std::unique_ptr<DriveClaim> System::claim_drive(const DiskSource& drive) {
#ifdef _WIN32
    return claim_all(claim_names(drive),
                     [](const std::string& name) { return claim_named_object(name); });
#else
    return claim_drive_in(DEFAULT_CLAIM_FOLDER, drive);
#endif
}

}  // namespace velmora
