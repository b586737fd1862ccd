// velmora-bench: runs the real clone and wipe engines on files or devices and
// prints one JSON line with the bytes moved, the wall time and the throughput.
//   velmora-bench clone SRC DST [--direct] [--block N]
//   velmora-bench wipe DST KIND [--direct] [--block N] [--threads N]
// KIND is a method key (fast, dod, paranoid) or one pass kind (zero, one, random).
// DST must exist; it is never created or truncated.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engines/clone_engine.h"
#include "engines/wipe_engine.h"
#include "engines/wipe_methods.h"
#include "os/block_file.h"
#include "os/file_device.h"

namespace {

using velmora::BlockFile;

int usage() {
    std::fprintf(stderr,
                 "usage: velmora-bench clone SRC DST [--direct] [--block N]\n"
                 "       velmora-bench wipe DST KIND [--direct] [--block N] [--threads N]\n"
                 "KIND: fast | dod | paranoid | zero | one | random\n");
    return 2;
}

std::uint64_t size_of(const std::string& path) {
    BlockFile f = BlockFile::open(path, BlockFile::Access::read);
    return f.size();
}

void print_result(const std::string& fields, std::uint64_t bytes, double seconds) {
    std::printf("{\"op\":%s,\"bytes\":%llu,\"seconds\":%.6f,\"mb_per_s\":%.1f}\n", fields.c_str(),
                static_cast<unsigned long long>(bytes), seconds,
                seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> pos;
    bool direct = false;
    std::uint64_t block = velmora::DEFAULT_BLOCK;
    unsigned threads = 0;  // the engine's default
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--direct") {
            direct = true;
        } else if (a == "--block" && i + 1 < argc) {
            block = std::stoull(argv[++i]);
        } else if (a == "--threads" && i + 1 < argc) {
            threads = static_cast<unsigned>(std::stoul(argv[++i]));
        } else if (a.rfind("--", 0) == 0) {
            return usage();
        } else {
            pos.push_back(a);
        }
    }
    if (pos.size() != 3 || block == 0) return usage();
    using clock = std::chrono::steady_clock;

    try {
        if (pos[0] == "clone") {
            const std::uint64_t total = std::min(size_of(pos[1]), size_of(pos[2]));
            if (direct && (total % 4096 != 0 || block % 4096 != 0)) {
                std::fprintf(stderr, "--direct needs sizes and block in multiples of 4096\n");
                return 2;
            }
            const velmora::DevicePtr src =
                velmora::FileDevice::open(pos[1], velmora::DeviceOptions{false, direct});
            const velmora::DevicePtr dst =
                velmora::FileDevice::open(pos[2], velmora::DeviceOptions{true, direct});
            velmora::CloneEngine engine(*src, *dst, total, {}, block);
            const auto t0 = clock::now();
            engine.run([](std::uint64_t, std::uint64_t, double) {}, [](const std::string&) {});
            const double s = std::chrono::duration<double>(clock::now() - t0).count();
            print_result("\"clone\"", total, s);
            return 0;
        }
        if (pos[0] == "wipe") {
            const std::string& kind = pos[2];
            std::vector<std::string> passes;
            if (const velmora::WipeMethod* m = velmora::find_wipe_method(kind))
                passes = m->passes;
            else if (!velmora::pass_label(kind).empty())
                passes = {kind};
            else
                return usage();
            const std::uint64_t total = size_of(pos[1]);
            if (direct && (total % 4096 != 0 || block % 4096 != 0)) {
                std::fprintf(stderr, "--direct needs sizes and block in multiples of 4096\n");
                return 2;
            }
            const velmora::DevicePtr dst =
                velmora::FileDevice::open(pos[1], velmora::DeviceOptions{true, direct});
            velmora::WipeEngine engine(*dst, total, passes, block);
            engine.random_threads = threads;
            const auto t0 = clock::now();
            engine.run([](std::uint64_t, std::uint64_t, double, int, int) {},
                       [](const std::string&) {});
            const double s = std::chrono::duration<double>(clock::now() - t0).count();
            print_result(
                "\"wipe\",\"kind\":\"" + kind + "\",\"passes\":" + std::to_string(passes.size()),
                total * passes.size(), s);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-bench: %s\n", e.what());
        return 1;
    }
    return usage();
}
