// velmora-bench: runs the real clone and wipe engines on files or devices and
// prints one JSON line with the bytes moved, the wall time and the throughput.
//   velmora-bench clone SRC DST [--direct] [--block N] [--hash] [--verify]
//   velmora-bench wipe DST KIND [--direct] [--block N] [--hash] [--verify]
// KIND is a method key (fast, dod, paranoid) or one pass kind (zero, one, random).
// --hash records the chunk hashes while writing; --verify also reads the
// target back past the page cache (O_DIRECT) afterwards and checks it (a wipe
// checks its last pass). DST must exist; it is never created or truncated.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines/clone_engine.h"
#include "engines/verifier.h"
#include "engines/wipe_engine.h"
#include "engines/wipe_methods.h"
#include "os/block_device.h"
#include "os/block_file.h"
#include "os/device.h"

namespace {

using velmora::BlockFile;

// The read-back device of --verify: a file opened with O_DIRECT.
class DirectFile final : public velmora::Device {
  public:
    // The file is opened from the parameter, not from path_: members are initialised in
    // declaration order, so path_ is still empty at this point.
    explicit DirectFile(const std::string& path)
        : file_(BlockFile::open(path, BlockFile::Access::read, true)), path_(path) {}
    std::size_t read_at(std::uint64_t offset, void* buf, std::size_t size) override {
        return file_.read_at(offset, buf, size);
    }
    void write_all_at(std::uint64_t offset, const void* buf, std::size_t size) override {
        file_.write_all_at(offset, buf, size);
    }
    void flush() override { file_.sync(); }
    std::uint64_t size() override { return file_.size(); }
    // Matches the multiple of 4096 that main demands of the size and the block before it allows
    // --verify.
    std::uint32_t sector_size() const override { return 4096; }
    // Holds because the constructor passes true for direct access; the two have to change
    // together.
    bool uncached() const override { return true; }
    const std::string& path() const override { return path_; }
    void close() override { file_.close(); }

  private:
    BlockFile file_;
    std::string path_;
};

// Runs the check and turns anything but a pass into a failure.
double verify(velmora::Verifier& verifier) {
    // A steady clock, so setting the system time during a long read-back can't distort the
    // duration.
    const auto t0 = std::chrono::steady_clock::now();
    // Stays false for the whole run, so the check is never cancelled from here.
    std::atomic<bool> never{false};
    const velmora::VerifyResult r = verifier.run(never, {});
    // Any state other than passed ends here, a read error included, whose text closes the message.
    // The exception reaches the handler in main, so a failed check prints no JSON line and exits
    // with 1.
    if (r.state != velmora::VerifyResult::State::passed)
        throw std::runtime_error("verification failed: " + std::to_string(r.mismatched_chunks) +
                                 " chunks differ, first at " + std::to_string(r.first_bad_offset) +
                                 " " + r.read_error);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int usage() {
    std::fprintf(stderr,
                 "usage: velmora-bench clone SRC DST [--direct] [--block N] [--hash] [--verify]\n"
                 "       velmora-bench wipe DST KIND [--direct] [--block N] [--hash] [--verify]\n"
                 "KIND: fast | dod | paranoid | zero | one | random\n");
    return 2;
}

// Measures through a short-lived read handle, so main knows the size before it opens the device
// for the engine. It is called inside main's try block, where a path that can't be opened ends in
// exit code 1.
std::uint64_t size_of(const std::string& path) {
    BlockFile f = BlockFile::open(path, BlockFile::Access::read);
    return f.size();
}

// The fields text is pasted in unescaped right after the op key, so it must start with the op's
// quoted value and may go on with further members, as in "wipe","kind":"zero","passes":1. A
// negative verify_seconds means that no check ran.
void print_result(const std::string& fields, std::uint64_t bytes, double seconds,
                  double verify_seconds) {
    // The rate uses decimal megabytes: 500000000 bytes in 2 seconds give 250.0. A duration of zero
    // prints 0.0 instead of dividing by it.
    std::printf("{\"op\":%s,\"bytes\":%llu,\"seconds\":%.6f,\"mb_per_s\":%.1f", fields.c_str(),
                static_cast<unsigned long long>(bytes), seconds,
                seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0);
    // The key is left out without a check, so readers of the JSON can't mistake a missing check
    // for one that took no time.
    if (verify_seconds >= 0) std::printf(",\"verify_seconds\":%.6f", verify_seconds);
    std::printf("}\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> pos;
    bool direct = false;
    std::uint64_t block = velmora::DEFAULT_BLOCK;
    bool hash = false;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--direct") {
            direct = true;
        } else if (a == "--block" && i + 1 < argc) {
            block = std::stoull(argv[++i]);
        } else if (a == "--hash") {
            hash = true;
        } else if (a == "--verify") {
            // Checking a clone or a random pass compares against the hashes recorded while
            // writing, so --verify has to switch them on too.
            hash = check = true;
        } else if (a.rfind("--", 0) == 0) {
            // Also reached by --block as the last argument: its own branch needs a value after it,
            // so it falls through to this test.
            return usage();
        } else {
            pos.push_back(a);
        }
    }
    // The command and its two operands make three; options may stand anywhere between them.
    if (pos.size() != 3 || block == 0) return usage();
    using clock = std::chrono::steady_clock;

    try {
        if (pos[0] == "clone") {
            // Only the range that both sides have is copied: a source of 10 GiB and a target of 8
            // GiB give a total of 8 GiB.
            const std::uint64_t total = std::min(size_of(pos[1]), size_of(pos[2]));
            // O_DIRECT needs aligned offsets and lengths. --verify reads back that way even when
            // the writing went through the cache, so it is held to the same rule. A size of
            // 1000000 leaves a remainder of 576 and is refused before anything is written.
            if ((direct || check) && (total % 4096 != 0 || block % 4096 != 0)) {
                std::fprintf(stderr,
                             "--direct and --verify need sizes and block in multiples of 4096\n");
                return 2;
            }
            const velmora::DevicePtr src =
                velmora::BlockDevice::open(pos[1], velmora::DeviceOptions{false, direct});
            const velmora::DevicePtr dst =
                velmora::BlockDevice::open(pos[2], velmora::DeviceOptions{true, direct});
            // The engine is handed the dereferenced devices, so src and dst are declared before it
            // and outlive it.
            velmora::CloneEngine engine(*src, *dst, total, {}, block);
            // Must be set before run, which fills the hashes that the verifier below takes.
            engine.record_hashes = hash;
            const auto t0 = clock::now();
            // Both callbacks do nothing, so no output of progress or log text enters the timing.
            engine.run([](std::uint64_t, std::uint64_t, double) {}, [](const std::string&) {});
            double v = -1;
            if (check) {
                // Opens the target a second time with O_DIRECT, independent of how dst was opened.
                DirectFile back(pos[2]);
                velmora::Verifier verifier(back, engine.hashes);
                v = verify(verifier);
            }
            const double s = std::chrono::duration<double>(clock::now() - t0).count();
            print_result("\"clone\"", total, s, v);
            return 0;
        }
        if (pos[0] == "wipe") {
            const std::string& kind = pos[2];
            std::vector<velmora::PassKind> passes;
            // Method keys are tried first, so a name known to both lookups would mean the method.
            // A single pass kind becomes a list of one, and the code below needs no second case.
            if (const velmora::WipeMethod* m = velmora::find_wipe_method(kind))
                passes = m->passes;
            else if (const std::optional<velmora::PassKind> one = velmora::find_pass_kind(kind))
                passes = {*one};
            else
                return usage();
            const std::uint64_t total = size_of(pos[1]);
            if ((direct || check) && (total % 4096 != 0 || block % 4096 != 0)) {
                std::fprintf(stderr,
                             "--direct and --verify need sizes and block in multiples of 4096\n");
                return 2;
            }
            const velmora::DevicePtr dst =
                velmora::BlockDevice::open(pos[1], velmora::DeviceOptions{true, direct});
            velmora::WipeEngine engine(*dst, total, passes, block);
            // Each pass overwrites the one before, so only the last one's hashes can still match
            // the target.
            if (hash) engine.keep_hashes = velmora::WipeEngine::KeepHashes::last;
            const auto t0 = clock::now();
            engine.run([](std::uint64_t, std::uint64_t, double, int, int) {},
                       [](const std::string&) {});
            double v = -1;
            if (check) {
                DirectFile back(pos[1]);
                // The last pass decides how to check. A pass with a fixed fill byte is compared
                // with that byte; one without, such as random, can only be compared with its
                // recorded hashes.
                const std::optional<std::uint8_t> fill = velmora::pass_info(passes.back()).fill;
                if (!fill) {
                    velmora::Verifier verifier(back, engine.pass_hashes.back());
                    v = verify(verifier);
                } else {
                    velmora::Verifier verifier(back, total, *fill, block);
                    v = verify(verifier);
                }
            }
            const double s = std::chrono::duration<double>(clock::now() - t0).count();
            // Bytes count every pass: three passes over 1 GiB are reported as 3 GiB. The kind goes
            // into the JSON unescaped, which works because only names found by the lookups get
            // this far.
            print_result(
                "\"wipe\",\"kind\":\"" + kind + "\",\"passes\":" + std::to_string(passes.size()),
                total * passes.size(), s, v);
            return 0;
        }
    } catch (const std::exception& e) {
        // Failures to open, write or verify end here with 1, while wrong usage and unaligned sizes
        // return 2, so scripts can tell them apart.
        std::fprintf(stderr, "velmora-bench: %s\n", e.what());
        return 1;
    }
    // Reached when three operands were given but the first is neither clone nor wipe.
    return usage();
}
