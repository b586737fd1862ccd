// MemoryDevice: a Device over a byte vector, for engine tests that need no
// files. Counts reads and flushes and can fail reads or writes in chosen byte
// ranges, always or for the first few reads (flaky), or every flush.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "os/device.h"
#include "os/os_error.h"

namespace velmora::test {

class MemoryDevice final : public Device {
  public:
    explicit MemoryDevice(std::vector<std::uint8_t> bytes, std::uint32_t sector = 512,
                          std::string path = "mem")
        : bytes_(std::move(bytes)), sector_(sector), path_(std::move(path)) {}

    std::size_t read_at(std::uint64_t offset, void* buf, std::size_t size) override {
        if (closed_) throw OsError(9, path_ + ": geschlossen", false);
        ++read_calls;
        const bool flaky = flaky_hit(offset, size);  // every read that touches it counts
        if (flaky || overlaps(bad_reads_, offset, size))
            throw OsError(EIO, path_ + ": E/A-Fehler", false, OsErrorSource::posix);
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = std::min<std::size_t>(size, bytes_.size() - offset);
        std::memcpy(buf, bytes_.data() + offset, n);
        ++reads;
        return n;
    }
    void write_all_at(std::uint64_t offset, const void* buf, std::size_t size) override {
        if (closed_) throw OsError(9, path_ + ": geschlossen", false);
        if (overlaps(bad_writes_, offset, size) || offset + size > bytes_.size())
            throw OsError(5, path_ + ": Schreibfehler", false);
        std::memcpy(bytes_.data() + offset, buf, size);
        dirty = true;
    }
    void flush() override {
        if (fail_flush) throw OsError(5, path_ + ": Schreibfehler beim Leeren", false);
        ++flushes;
        dirty = false;
    }
    std::uint64_t size() override { return bytes_.size(); }
    // With discard_supported, a discard is recorded and fills the range with
    // 0xDD (its bytes are undefined afterwards, as on an SSD).
    bool discard(std::uint64_t offset, std::uint64_t length) override {
        if (!discard_supported) return false;
        discards.push_back({offset, length});
        std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                    static_cast<std::ptrdiff_t>(length), std::uint8_t{0xDD});
        return true;
    }
    std::uint32_t sector_size() const override { return sector_; }
    bool uncached() const override { return uncached_; }
    const std::string& path() const override { return path_; }
    void close() override { closed_ = true; }

    void fail_reads(std::uint64_t offset, std::uint64_t length) {
        bad_reads_.push_back({offset, length});
    }
    void fail_writes(std::uint64_t offset, std::uint64_t length) {
        bad_writes_.push_back({offset, length});
    }
    // Reads that touch [offset, offset + length) fail until `failures` of them
    // have failed; later ones succeed (a weak sector that reads on a retry).
    void flaky_reads(std::uint64_t offset, std::uint64_t length, int failures = 1) {
        flaky_.push_back({{offset, length}, failures});
    }
    void set_uncached(bool on) { uncached_ = on; }
    bool closed() const { return closed_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

    int reads = 0;       // reads that succeeded
    int read_calls = 0;  // every read_at call, failed ones too
    int flushes = 0;
    bool dirty = false;       // written since the last flush
    bool fail_flush = false;  // flush() throws
    bool discard_supported = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> discards;

  private:
    using Range = std::pair<std::uint64_t, std::uint64_t>;
    static bool overlaps(const std::vector<Range>& ranges, std::uint64_t off, std::size_t n) {
        for (const auto& [start, len] : ranges)
            if (off < start + len && start < off + n) return true;
        return false;
    }

    bool flaky_hit(std::uint64_t off, std::size_t n) {
        bool hit = false;
        for (auto& [range, left] : flaky_)
            if (left > 0 && off < range.first + range.second && range.first < off + n) {
                --left;
                hit = true;
            }
        return hit;
    }

    std::vector<std::uint8_t> bytes_;
    std::uint32_t sector_;
    std::string path_;
    bool uncached_ = false;
    bool closed_ = false;
    std::vector<Range> bad_reads_;
    std::vector<Range> bad_writes_;
    std::vector<std::pair<Range, int>> flaky_;  // range, failures still to come
};

}  // namespace velmora::test
