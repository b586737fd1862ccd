// The simulated machine's answer to the volume bitmap query: for a volume
// or snapshot of a partition that carries a real file system, the list of
// used clusters its manifest names ("bitmap_file"), written by a test from
// what the file system's own tools report, never from the code under test.
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/sim/sim_image.h"
#include "platform/sim/sim_support.h"
#include "platform/sim/simulated_system.h"

namespace velmora {

using namespace sim_detail;

std::optional<VolumeBitmap> parse_sim_bitmap(const std::string& text) {
    VolumeBitmap bm;
    bool sized = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        std::string rest;
        if (word == "clusters") {
            std::uint64_t n = 0;
            if (sized || !(words >> n) || (words >> rest) || n == 0 || n > (std::uint64_t{1} << 36))
                return std::nullopt;
            bm.clusters = n;
            bm.bits.assign(static_cast<std::size_t>((n + 7) / 8), 0);
            sized = true;
            continue;
        }
        // "A" or "A-B": clusters A to B, both in use.
        std::uint64_t a = 0, b = 0;
        char dash = 0;
        std::istringstream item(word);
        if (!sized || !(item >> a) || (words >> rest)) return std::nullopt;
        b = a;
        if (item >> dash && (dash != '-' || !(item >> b))) return std::nullopt;
        if (b < a || b >= bm.clusters) return std::nullopt;
        for (std::uint64_t n = a; n <= b; ++n)
            bm.bits[static_cast<std::size_t>(n / 8)] |= static_cast<unsigned char>(1u << (n % 8));
    }
    if (!sized) return std::nullopt;
    return bm;
}

std::optional<VolumeBitmap> SimulatedSystem::volume_bitmap(Device& dev) {
    // Only this machine's handles; a disk handle has no file system to ask.
    const auto* sim = dynamic_cast<SimDevice*>(&dev);
    if (!sim) return std::nullopt;
    const SimHandle& h = sim->handle();
    if (h.kind == SimHandle::Kind::disk || h.locks) return std::nullopt;  // dismounted: no driver
    std::string file;
    {
        std::lock_guard lock(mu_);
        if (open_.count(h.id) == 0) return std::nullopt;
        const SimDisk* d = find_disk(h.disk);
        if (!d) return std::nullopt;
        for (const SimPartition& p : d->partitions)
            if (p.offset == h.disk_offset && !p.bitmap_file.empty())
                file = join_path(folder_, p.bitmap_file);
    }
    if (file.empty()) return std::nullopt;
    std::ifstream f(to_path(file), std::ios::binary);
    if (!f) return std::nullopt;
    std::stringstream text;
    text << f.rdbuf();
    return parse_sim_bitmap(text.str());
}

}  // namespace velmora
