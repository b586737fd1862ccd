// Test helpers for the jobs: a small simulated machine in a temporary folder,
// drive sources built from it, a reporter that records every call, and the
// byte images that must never change.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "engines/clone_engine.h"
#include "engines/wipe_engine.h"
#include "inventory/disk_source.h"
#include "jobs/clone_job.h"
#include "jobs/engine_slot.h"
#include "jobs/job_reporter.h"
#include "jobs/wipe_job.h"
#include "platform/sim/simulated_system.h"

namespace velmora::test {

// 16 KiB: images of a few hundred KiB, copied in chunks of one UNIT so that a
// copy has enough chunks to be cancelled in the middle.
inline constexpr std::uint64_t UNIT = 16 * 1024;

// The test machine, sizes in UNITs:
//   disk 0: boot disk, 16, C: "System" (the system volume) at 1, 14 long
//   disk 1: source, 28: P: at 1 (12, mounted), Q: at 13 (8, mounted), R: at 21 (6, not mounted)
//   disk 2: target, 32: T: at 1 (30, mounted)
//   disk 3: small, 16: S: at 1 (14, mounted)
SimMachine test_machine();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
void resize_file(const std::string& path, std::uint64_t size);

// Sources as the wizard lists them: the size is the disk's or partition's length.
DiskSource disk_source(SimulatedSystem& sys, std::int64_t number);
DiskSource volume_source(SimulatedSystem& sys, const std::string& letter);

struct ProgressCall {
    std::uint64_t done = 0, total = 0;
    double speed = 0;
    int pass_idx = 0, n_passes = 0;
};

// Records every report; thread-safe, since a job may run on another thread.
class RecordingReporter final : public JobReporter {
  public:
    void log(const std::string& msg) override;
    void clone_progress(std::uint64_t done, std::uint64_t total, double speed) override;
    void wipe_progress(std::uint64_t done, std::uint64_t total, double speed, int pass_idx,
                       int n_passes) override;
    void verify_started(const std::string& label) override;
    void verify_progress(std::uint64_t done, std::uint64_t total, double speed) override;
    void clone_succeeded() override;
    void wipe_succeeded() override;
    void job_finished(const JobOutcome& outcome) override;

    std::vector<std::string> lines() const;
    // The read-back phases begun (their labels) and their progress reports.
    std::vector<std::string> verify_labels() const;
    std::vector<ProgressCall> verify_progress_calls() const;
    std::vector<ProgressCall> progress() const;
    int clone_successes() const;
    int wipe_successes() const;
    // Lines that begin with "❌".
    std::vector<std::string> failures() const;

    // The outcome of job_finished, once it came; and whether any other call
    // came after it (it must be the very last).
    std::optional<JobOutcome> outcome() const;
    bool called_after_finish() const;
    // Called on the job's thread for each log line, before it is recorded.
    std::function<void(const std::string&)> on_log;

    // Called on the job's thread after each progress report is recorded.
    std::function<void(const ProgressCall&)> on_progress;

  private:
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
    std::vector<ProgressCall> progress_;
    std::vector<std::string> verify_labels_;
    std::vector<ProgressCall> verify_progress_;
    int clone_ok_ = 0, wipe_ok_ = 0;
    std::optional<JobOutcome> outcome_;
    bool after_finish_ = false;
};

// The bytes that no job may ever change: the boot disk's image and the
// system volume's image, taken before a job.
struct ProtectedBytes {
    std::string boot_disk_path, boot_disk;
    std::string system_letter, system_volume;
    SimulatedSystem* sys = nullptr;
};
ProtectedBytes protected_bytes(SimulatedSystem& sys);
// Empty when unchanged, else what changed.
std::string changed(const ProtectedBytes& before);

}  // namespace velmora::test

namespace velmora::test {

// The arguments of every logged call of operation `op`, in order.
std::vector<std::string> call_args(SimulatedSystem& sys, const std::string& op);
// The operation names of the call log, in order, leaving out the queries that
// only read (boot disk, letters, partitions, sizes) and the device opens and
// flushes.
std::vector<std::string> state_calls(SimulatedSystem& sys);

// The bytes of volume `letter`: its partition's range of its disk image.
std::string volume_bytes(SimulatedSystem& sys, const std::string& letter);
// Overwrites bytes [off, off + len) of volume `letter` in its disk image.
void scribble_volume(SimulatedSystem& sys, const std::string& letter, std::uint64_t off,
                     std::uint64_t len, char fill);
// The bytes of a disk source's image or of a volume source.
std::string source_bytes(SimulatedSystem& sys, const DiskSource& source);

// Bytes [off, off + len) of a file.
std::string slice(const std::string& bytes, std::uint64_t off, std::uint64_t len);
// Overwrites bytes of a file in place with a recognisable pattern.
void scribble(const std::string& path, std::uint64_t off, std::uint64_t len, char fill);

}  // namespace velmora::test

namespace velmora::test {

// A fresh test machine per test, and one job's worth of App state.
class SimJobTest : public ::testing::Test {
  protected:
    SimJobTest();

    // Run a job to its end on this thread, with engine chunks of one UNIT.
    void clone(DriveKind mode, const DiskSource& src, const DiskSource& dst);
    void wipe(const DiskSource& target, const std::string& method);

    std::string disk_image(std::int64_t n) { return sys->disk_device_path(n); }

    TempDir dir;
    std::shared_ptr<SimulatedSystem> sys;
    RecordingReporter rep;
    EngineSlot<CloneEngine> clone_slot;
    EngineSlot<WipeEngine> wipe_slot;
    std::atomic<std::uint64_t> done_total{0};
};

}  // namespace velmora::test
