// CliReporter: the JobReporter of velmora-cli. The job's German log lines go
// to stderr with their time stamp, a progress line is kept up to date there
// when stderr is a terminal, and the outcome is kept for the one JSON line
// written to stdout at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "jobs/job_reporter.h"

namespace velmora {

class CliReporter final : public JobReporter {
  public:
    // `progress_line`: draw the progress line (stderr is a terminal).
    CliReporter(std::FILE* err, bool progress_line);

    void log(const std::string& msg) override;
    void clone_progress(std::uint64_t done, std::uint64_t total, double speed) override;
    void wipe_progress(std::uint64_t done, std::uint64_t total, double speed, int pass_idx,
                       int n_passes) override;
    void clone_succeeded() override;
    void wipe_succeeded() override;
    void job_finished(const JobOutcome& outcome) override;

    // What the job ended with: its own outcome when it reported one, else
    // what its reports showed — success, or `cancelled` / failure — with the
    // bytes of the last progress report and `seconds` as measured outside.
    JobOutcome outcome(bool cancelled, double seconds) const;

  private:
    void draw(const std::string& line);  // caller holds mu_

    std::FILE* const err_;
    const bool progress_line_;
    mutable std::mutex mu_;
    bool line_shown_ = false;
    bool succeeded_ = false;
    std::uint64_t bytes_ = 0;
    std::optional<JobOutcome> finished_;
};

// The JSON object of the final line: {"result": "ok"|"failed"|"cancelled",
// "bytes": N, "seconds": S, "verified", "mismatches", "unreadable_bytes": N,
// "unreadable_ranges": [[offset, length], …], then for a whole-disk clone
// "disk_ids": "kept"|"new", "online": true|false for a job that took a disk
// offline, "used_only": true and "bytes_skipped": N for a clone of the used
// areas only, and last "report": PATH|null}. New members are added here as the
// outcome grows.
nlohmann::ordered_json outcome_json(const JobOutcome& outcome);

// The exit status for an outcome: 0 ok, 3 ok with unreadable source sectors,
// 1 failed or cancelled.
int outcome_exit_status(const JobOutcome& outcome);

}  // namespace velmora
