// CliReporter and the outcome's JSON line.
#include "tools/cli_reporter.h"

#include "inventory/fmt_size.h"
#include "jobs/progress_text.h"

namespace velmora {

// Turns a job's callbacks into stderr output and keeps what is needed to describe the job's end.
// Log lines and progress lines share one stream, and line_shown_ records whether a progress line
// is still open there. The callbacks store the byte count, the success flag and the job's own
// outcome under mu_. outcome() then merges these into one JobOutcome, which outcome_json and
// outcome_exit_status translate for the caller.
CliReporter::CliReporter(std::FILE* err, bool progress_line)
    : err_(err), progress_line_(progress_line) {}

// The text is built before mu_ is taken, so the lock covers only the stream and line_shown_. The
// next progress report draws the line again below the log line.
void CliReporter::log(const std::string& msg) {
    const std::string line = log_line(msg, local_time_now());
    std::lock_guard<std::mutex> lock(mu_);
    if (line_shown_) {
        std::fputs("\r\033[K", err_);  // the log line replaces the progress line
        line_shown_ = false;
    }
    std::fwrite(line.data(), 1, line.size(), err_);
    std::fflush(err_);
}

// The line carries no newline, so the cursor stays on it and the next draw can overwrite it. That
// is also why it is flushed by hand.
void CliReporter::draw(const std::string& line) {
    if (!progress_line_) return;
    std::fputs(("\r\033[K" + line).c_str(), err_);
    std::fflush(err_);
    line_shown_ = true;
}

void CliReporter::clone_progress(std::uint64_t done, std::uint64_t total, double speed) {
    const CloneProgressView v = clone_progress_view(done, total, speed);
    std::lock_guard<std::mutex> lock(mu_);
    // Stored even when draw() returns at once because no progress line is wanted: outcome() needs
    // the count in both cases.
    bytes_ = done;
    draw(v.ring_line1 + "  " + v.stat_done + " von " + v.ring_line2 + "  " + v.stat_speed +
         "  noch " + v.stat_eta);
}

void CliReporter::wipe_progress(std::uint64_t done, std::uint64_t total, double speed, int pass_idx,
                                int n_passes) {
    const WipeProgressView v = wipe_progress_view(done, total, speed, pass_idx, n_passes);
    std::lock_guard<std::mutex> lock(mu_);
    bytes_ = done;
    draw(v.ring_line1 + "  " + v.ring_line2 + "  " + v.stat_speed + "  noch " + v.stat_eta);
}

void CliReporter::clone_succeeded() {
    std::lock_guard<std::mutex> lock(mu_);
    succeeded_ = true;
}

void CliReporter::wipe_succeeded() {
    std::lock_guard<std::mutex> lock(mu_);
    succeeded_ = true;
}

void CliReporter::job_finished(const JobOutcome& outcome) {
    std::lock_guard<std::mutex> lock(mu_);
    finished_ = outcome;
    // Ends an open progress line with a newline rather than erasing it, so its last state stays
    // readable and later output starts on a fresh line.
    if (line_shown_) {
        std::fputs("\n", err_);
        line_shown_ = false;
    }
}

JobOutcome CliReporter::outcome(bool cancelled, double seconds) const {
    std::lock_guard<std::mutex> lock(mu_);
    if (finished_) return *finished_;
    JobOutcome o;
    // Success outranks `cancelled`: a cancel that comes after the job reported success still gives
    // ok. Without success, a cancel after a last report of 4096 bytes gives cancelled with bytes
    // 4096.
    o.result = succeeded_ ? JobResult::ok : cancelled ? JobResult::cancelled : JobResult::failed;
    o.bytes = bytes_;
    o.seconds = seconds;
    return o;
}

nlohmann::ordered_json outcome_json(const JobOutcome& outcome) {
    const char* result = outcome.result == JobResult::ok          ? "ok"
                         : outcome.result == JobResult::cancelled ? "cancelled"
                                                                  : "failed";
    nlohmann::ordered_json j;
    j["result"] = result;
    j["bytes"] = outcome.bytes;
    j["seconds"] = outcome.seconds;
    // null: nothing was read back (switched off, or the job never got there).
    j["verified"] = outcome.verify == VerifyState::not_checked
                        ? nlohmann::ordered_json(nullptr)
                        : nlohmann::ordered_json(outcome.verify == VerifyState::passed);
    j["mismatches"] = outcome.mismatches;
    j["unreadable_bytes"] = outcome.unreadable_bytes;
    // Begun as an array, so a job without unreadable ranges writes [] and not null.
    nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
    for (const ByteRange& r : outcome.unreadable)
        ranges.push_back(nlohmann::ordered_json::array({r.offset, r.length}));
    j["unreadable_ranges"] = std::move(ranges);
    // The optional members are left out when the outcome has no value for them, so a reader must
    // test for their presence.
    if (outcome.disk_ids) j["disk_ids"] = disk_ids_name(*outcome.disk_ids);
    if (outcome.boot_entries) j["boot_entries"] = boot_entries_name(*outcome.boot_entries);
    if (outcome.used_only) {
        j["used_only"] = true;
        j["bytes_skipped"] = outcome.bytes_skipped;
    }
    if (outcome.online) j["online"] = *outcome.online;
    if (outcome.kept_offline) j["kept_offline"] = true;
    // Volumes whose copy holds their BitLocker data decrypted ("C:").
    if (!outcome.unencrypted_copies.empty()) j["unencrypted_copies"] = outcome.unencrypted_copies;
    // Null when the report could not be saved (stderr says why).
    if (outcome.report_path.empty()) {
        j["report"] = nullptr;
    } else {
        j["report"] = outcome.report_path;
    }
    return j;
}

int outcome_exit_status(const JobOutcome& outcome) {
    // Tested before the general failure below, which would otherwise turn this 2 into 1. A
    // cancelled job gets 1 even if nothing was written.
    if (outcome.result == JobResult::failed && outcome.refused_before_writing) return 2;
    if (outcome.result != JobResult::ok) return 1;
    return outcome.finished_with_warning() ? 3 : 0;
}

}  // namespace velmora
