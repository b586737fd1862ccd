// JobReporter: how a running clone or wipe job tells the window what happens.
// The job and its engine call it on the worker thread; the window's
// implementation posts every call to the UI thread and returns at once.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/job_outcome.h"

namespace velmora {

class JobReporter {
  public:
    virtual ~JobReporter() = default;

    // One log message as the job or its engine wrote it, without timestamp;
    // it may contain line breaks. Stamp it with log_line(msg, local_time_now())
    // right in this call, so the time is the moment of the report.
    virtual void log(const std::string& msg) = 0;

    // After every chunk of a clone: bytes copied, copy length, average speed in B/s.
    virtual void clone_progress(std::uint64_t done, std::uint64_t total, double speed) = 0;

    // After every chunk of a wipe: bytes over all passes, their total, the
    // current pass's speed in B/s, the pass (from 1) and the number of passes.
    virtual void wipe_progress(std::uint64_t done, std::uint64_t total, double speed, int pass_idx,
                               int n_passes) = 0;

    // The read-back of what was written begins: `label` names it ("Prüfe
    // Kopie …", "Prüfe Durchgang 2 …"); verify_progress follows after every
    // chunk read back, with its own bytes, total and average speed in B/s.
    virtual void verify_started(const std::string& label) { (void)label; }
    virtual void verify_progress(std::uint64_t done, std::uint64_t total, double speed) {
        (void)done;
        (void)total;
        (void)speed;
    }

    // A job that ran to its end says so once, before job_finished. A
    // stopped, failed or cancelled job never calls these. (The window waits
    // for job_finished, whose outcome decides which result it shows.)
    virtual void clone_succeeded() = 0;
    virtual void wipe_succeeded() = 0;

    // The very last call of every job, on every way out (success, failure,
    // safety stop, cancel): what it ended with.
    virtual void job_finished(const JobOutcome& outcome) { (void)outcome; }
};

}  // namespace velmora
