// The read-back check of a job: runs a Verifier over a device the job opened
// past every OS cache, reports it as its own phase, logs its one result line
// and folds the result into the job's outcome.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engines/verifier.h"
#include "jobs/job_outcome.h"
#include "jobs/job_reporter.h"
#include "os/log_callback.h"

namespace velmora {

// Which wipe passes are read back.
enum class VerifyPasses { none, last, all };

// "none", "last", "all" and back; parse gives nothing for any other word.
std::optional<VerifyPasses> parse_verify_passes(std::string_view word);
const char* verify_passes_word(VerifyPasses passes);

// One read-back: opens the device past every OS cache, builds the Verifier
// and runs it with the progress callback it is given (and the job's cancel
// flag). It may throw: std::invalid_argument for a device that would be read
// through the cache, OsError when the device cannot be opened or read.
using VerifyCheck = std::function<VerifyResult(const VerifyProgressCallback& progress)>;

// Runs `check` as its own phase for `subject` ("Kopie", "Durchgang 2"): logs
// "Prüfe {subject} …" before and one line after: "✅ {subject} überprüft …",
// "❌ Überprüfung fehlgeschlagen: …" (how many chunks differ and the first
// bad byte, the read error, or why the check could not run), or the cancel
// line. Folds the result into `outcome`: a failure stays a failure,
// mismatches add up, the first bad offset is kept. Returns this check's
// state; a check that could not run counts as failed.
VerifyResult::State run_verify_step(const std::string& subject, const VerifyCheck& check,
                                    JobReporter& reporter, const LogCallback& log,
                                    JobOutcome& outcome);

// The line a cancel during the check logs.
inline constexpr const char* VERIFY_CANCELLED_LINE =
    "Überprüfung abgebrochen — das Geschriebene wurde nicht vollständig geprüft.";

}  // namespace velmora
