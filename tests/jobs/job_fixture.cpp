// Test helpers for the jobs.
#include "job_fixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "inventory/queries.h"
#include "inventory/source_lists.h"
#include "os/script_values.h"

namespace velmora::test {

namespace fs = std::filesystem;

// Positions and lengths are passed in UNITs and multiplied out by the two lambdas, so partitions
// start and end on engine chunk boundaries. Each disk keeps its first and last UNIT outside the
// partitions: on disk 1, P covers 1 to 13, Q 13 to 21 and R 21 to 27 of 28. Keep the ranges free
// of overlap when changing them, because the byte helpers below cut volumes straight out of the
// disk image.
SimMachine test_machine() {
    auto part = [](const char* letter, std::uint64_t at, std::uint64_t len, const char* label,
                   bool mounted) {
        SimPartition p;
        p.letter = letter;
        p.offset = at * UNIT;
        p.size = len * UNIT;
        p.label = label;
        p.fs_type = "NTFS";
        p.mounted = mounted;
        return p;
    };
    auto disk = [](std::int64_t n, const char* name, const char* bus, std::uint64_t len) {
        SimDisk d;
        d.number = n;
        d.friendly_name = name;
        d.bus_type = bus;
        d.media_type = "HDD";
        d.size = len * UNIT;
        return d;
    };
    SimMachine m;
    SimDisk d0 = disk(0, "Systemplatte", "NVMe", 16);
    d0.media_type = "SSD";
    d0.partitions = {part("C", 1, 14, "System", true)};
    SimDisk d1 = disk(1, "Quelle", "SATA", 28);
    d1.partitions = {part("P", 1, 12, "Daten", true), part("Q", 13, 8, "Fotos", true),
                     part("R", 21, 6, "Archiv", false)};
    // The sizes are chosen against each other: disk 1 with 28 UNITs fits on disk 2 with 32 but not
    // on disk 3 with 16.
    SimDisk d2 = disk(2, "Ziel", "SATA", 32);
    d2.partitions = {part("T", 1, 30, "Ziel", true)};
    SimDisk d3 = disk(3, "Klein", "USB", 16);
    d3.partitions = {part("S", 1, 14, "Stick", true)};
    m.disks = {d0, d1, d2, d3};
    // Boot disk and system drive have to agree with the disk that holds C:, since
    // protected_bytes() takes its two images from these fields.
    m.boot_disk = 0;
    m.system_drive = "C:";
    return m;
}

std::string read_file(const std::string& path) {
    // Binary mode matters on Windows, where text mode would turn CR LF into LF and the images
    // would no longer compare byte for byte.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void resize_file(const std::string& path, std::uint64_t size) {
    // The fs:: prefix is needed, as the plain name would find this function again and recurse.
    // Growing a file fills the new part with zeros, shrinking cuts its end off, and a failure
    // throws fs::filesystem_error.
    fs::resize_file(path, size);
}

DiskSource disk_source(SimulatedSystem& sys, std::int64_t number) {
    for (const SimDisk& d : sys.machine().disks) {
        if (d.number != number) continue;
        DiskSource s;
        s.display = "Disk " + std::to_string(number) + " — " + d.friendly_name;
        s.path = sys.disk_device_path(number);
        s.size = d.size;
        s.kind = DriveKind::disk;
        s.extra = {{"number", number}, {"name", d.friendly_name}};
        // The identity comes from the disk query's reply, matched by number, and not from the
        // SimDisk. It stays default-constructed if the reply has no such disk.
        for (const DiskRecord& r : disk_records(sys.query_disks()))
            if (r.Number == number) s.identity = disk_identity(r);
        return s;
    }
    throw std::invalid_argument("no disk " + std::to_string(number));
}

// Takes the bare letter, without a colon: "P" gives the display text "P:  Daten" and a size of 12
// * 16384 = 196608 bytes. The mounted flag isn't looked at, so the unmounted R can be listed too.
DiskSource volume_source(SimulatedSystem& sys, const std::string& letter) {
    for (const SimDisk& d : sys.machine().disks) {
        for (const SimPartition& p : d.partitions) {
            if (p.letter != letter) continue;
            DiskSource s;
            s.display = letter + ":  " + p.label;
            s.path = sys.volume_device_path(letter);
            s.size = p.size;
            s.kind = DriveKind::partition;
            s.extra = {{"letter", letter}};
            // The volume path is looked up by disk number and partition offset, so it does not
            // depend on the letter.
            s.identity.volume_path = sys.volume_guid_path(d.number, p.offset);
            s.identity.size = p.fs_size ? p.fs_size : p.size;  // as the volume query lists it
            return s;
        }
    }
    throw std::invalid_argument("no volume " + letter);
}

void RecordingReporter::log(const std::string& msg) {
    // The callback runs before the lock is taken: mu_ is not recursive, so a callback that reads
    // lines() or outcome() would otherwise deadlock. The new line is not yet in lines() at that
    // moment.
    if (on_log) on_log(msg);
    std::lock_guard<std::mutex> lock(mu_);
    after_finish_ |= outcome_.has_value();
    lines_.push_back(msg);
}

void RecordingReporter::job_finished(const JobOutcome& outcome) {
    std::lock_guard<std::mutex> lock(mu_);
    // The test comes before the assignment, so the first call leaves the flag alone. A second call
    // sets it for good and replaces the stored outcome.
    after_finish_ |= outcome_.has_value();
    outcome_ = outcome;
}

std::optional<JobOutcome> RecordingReporter::outcome() const {
    std::lock_guard<std::mutex> lock(mu_);
    return outcome_;
}

bool RecordingReporter::called_after_finish() const {
    std::lock_guard<std::mutex> lock(mu_);
    return after_finish_;
}

void RecordingReporter::clone_progress(std::uint64_t done, std::uint64_t total, double speed) {
    // Clone reports carry pass 0 of 0, which tells them from wipe reports in the shared progress_
    // list.
    ProgressCall c{done, total, speed, 0, 0};
    {
        std::lock_guard<std::mutex> lock(mu_);
        progress_.push_back(c);
    }
    // The inner block has released mu_ by now, so the callback may call progress() and finds its
    // own report as the last entry, unless another thread has added one since.
    if (on_progress) on_progress(c);
}

void RecordingReporter::wipe_progress(std::uint64_t done, std::uint64_t total, double speed,
                                      int pass_idx, int n_passes) {
    ProgressCall c{done, total, speed, pass_idx, n_passes};
    {
        std::lock_guard<std::mutex> lock(mu_);
        progress_.push_back(c);
    }
    if (on_progress) on_progress(c);
}

void RecordingReporter::verify_started(const std::string& label) {
    std::lock_guard<std::mutex> lock(mu_);
    verify_labels_.push_back(label);
}

void RecordingReporter::verify_progress(std::uint64_t done, std::uint64_t total, double speed) {
    std::lock_guard<std::mutex> lock(mu_);
    verify_progress_.push_back(ProgressCall{done, total, speed, 0, 0});
}

std::vector<std::string> RecordingReporter::verify_labels() const {
    std::lock_guard<std::mutex> lock(mu_);
    return verify_labels_;
}

std::vector<ProgressCall> RecordingReporter::verify_progress_calls() const {
    std::lock_guard<std::mutex> lock(mu_);
    return verify_progress_;
}

void RecordingReporter::clone_succeeded() {
    std::lock_guard<std::mutex> lock(mu_);
    after_finish_ |= outcome_.has_value();
    ++clone_ok_;
}

void RecordingReporter::wipe_succeeded() {
    std::lock_guard<std::mutex> lock(mu_);
    after_finish_ |= outcome_.has_value();
    ++wipe_ok_;
}

std::vector<std::string> RecordingReporter::lines() const {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
}

std::vector<ProgressCall> RecordingReporter::progress() const {
    std::lock_guard<std::mutex> lock(mu_);
    return progress_;
}

int RecordingReporter::clone_successes() const {
    std::lock_guard<std::mutex> lock(mu_);
    return clone_ok_;
}

int RecordingReporter::wipe_successes() const {
    std::lock_guard<std::mutex> lock(mu_);
    return wipe_ok_;
}

std::vector<std::string> RecordingReporter::failures() const {
    std::vector<std::string> out;
    // lines() takes the lock and returns a copy. Locking mu_ here as well would deadlock.
    for (const std::string& l : lines()) {
        if (l.rfind("❌", 0) == 0) out.push_back(l);
    }
    return out;
}

// Call this before the job starts and keep sys alive until changed() has run, because the result
// stores a plain pointer to it.
ProtectedBytes protected_bytes(SimulatedSystem& sys) {
    const SimMachine m = sys.machine();
    ProtectedBytes b;
    b.boot_disk_path = sys.disk_device_path(m.boot_disk);
    b.boot_disk = read_file(b.boot_disk_path);
    b.system_letter = system_letter(sys.system_drive());
    b.system_volume = volume_bytes(sys, b.system_letter);
    b.sys = &sys;
    return b;
}

std::string changed(const ProtectedBytes& before) {
    std::string what;
    // C: lies on the boot disk of the test machine, so a stray write into that volume is reported
    // by both checks, while one outside it shows up in the first alone.
    if (read_file(before.boot_disk_path) != before.boot_disk) what += "boot disk image changed; ";
    if (volume_bytes(*before.sys, before.system_letter) != before.system_volume)
        what += "system volume image changed; ";
    return what;
}

}  // namespace velmora::test

namespace velmora::test {

std::vector<std::string> call_args(SimulatedSystem& sys, const std::string& op) {
    std::vector<std::string> out;
    for (const SimCall& c : sys.faults().calls()) {
        if (c.op == op) out.push_back(c.arg);
    }
    return out;
}

std::vector<std::string> state_calls(SimulatedSystem& sys) {
    std::vector<std::string> out;
    for (const SimCall& c : sys.faults().calls()) {
        // Operations not named here are kept, so a new state-changing call appears in the result
        // without an edit, while a new pure query has to be added to this list. Entries have the
        // form "op arg", with the blank present even when the argument is empty.
        if (c.op == "get_boot_disk_number" || c.op == "live_volume_letters" ||
            c.op == "query_disk_partitions" || c.op == "get_size" || c.op == "open_disk" ||
            c.op == "open_volume" || c.op == "open_snapshot" || c.op == "flush" ||
            c.op == "query_disks" || c.op == "query_volumes" || c.op == "query_disk_state" ||
            c.op == "update_properties" || c.op == "volume_disks" || c.op == "volume_start_files")
            continue;
        out.push_back(c.op + " " + c.arg);
    }
    return out;
}

namespace {
// The disk image and partition of volume `letter`.
std::pair<std::string, SimPartition> volume_place(SimulatedSystem& sys, const std::string& letter) {
    // The letter must match exactly, and the partition is returned by value together with its
    // disk's image path.
    for (const SimDisk& d : sys.machine().disks)
        for (const SimPartition& p : d.partitions)
            if (p.letter == letter) return {sys.image_path(d.number), p};
    throw std::invalid_argument("no volume " + letter);
}
}  // namespace

std::string volume_bytes(SimulatedSystem& sys, const std::string& letter) {
    // Q, for example, is cut from byte 13 * 16384 = 212992 with a length of 131072.
    const auto [image, p] = volume_place(sys, letter);
    return slice(read_file(image), p.offset, p.size);
}

void scribble_volume(SimulatedSystem& sys, const std::string& letter, std::uint64_t off,
                     std::uint64_t len, char fill) {
    const auto [image, p] = volume_place(sys, letter);
    // The offset counts from the start of the volume: 512 in Q becomes byte 213504 of the image.
    // Keep off + len within the volume, or the write reaches the bytes behind it.
    scribble(image, p.offset + off, len, fill);
}

std::string source_bytes(SimulatedSystem& sys, const DiskSource& source) {
    if (source.kind == DriveKind::disk) return read_file(source.path);
    return volume_bytes(sys, normalise_drive_letter(source.letter().value_or("?")));
}

std::string slice(const std::string& bytes, std::uint64_t off, std::uint64_t len) {
    // A length that runs past the end gives a shorter string, while an offset beyond the end
    // throws std::out_of_range.
    return bytes.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
}

void scribble(const std::string& path, std::uint64_t off, std::uint64_t len, char fill) {
    // Opening for both reading and writing keeps the existing bytes, where std::ios::out alone
    // would truncate the file. It also demands that the file exists, hence the error for a missing
    // one.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!f) throw std::runtime_error("cannot open " + path);
    f.seekp(static_cast<std::streamoff>(off));
    const std::string bytes(static_cast<std::size_t>(len), fill);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace velmora::test

namespace velmora::test {

SimJobTest::SimJobTest() {
    // The machine has to be built in the folder before SimulatedSystem is opened on it. Members
    // are destroyed in reverse order, so this fixture's hold on sys is released before dir goes.
    build_machine(dir.path(), test_machine());
    sys = std::make_shared<SimulatedSystem>(dir.path());
}

void SimJobTest::clone(DriveKind mode, const DiskSource& src, const DiskSource& dst) {
    CloneJobInput in{mode, src, dst, UNIT};
    // The call returns once the job has ended, and the results are then read from rep. It is not
    // reset between jobs, so a second job in the same test makes called_after_finish() true as
    // soon as it logs or finishes.
    run_clone_job(*sys, in, rep, clone_slot, done_total);
}

void SimJobTest::wipe(const DiskSource& target, const std::string& method) {
    WipeJobInput in{target, method, UNIT};
    run_wipe_job(*sys, in, rep, wipe_slot);
}

}  // namespace velmora::test
