// How a job ended, as its result screen shows it: the five end states, the
// reason of a failure in one sentence, and what a failed or cancelled job
// means for the drive it wrote to and what to do next. Made from the job's
// outcome only, so the window and its tests agree on every word.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/job_outcome.h"

namespace velmora {

enum class EndState {
    success,        // ran to its end, nothing to warn about
    warning,        // ran to its end, but unreadable source sectors or the drive left offline
    failed,         // stopped by an error or a safety check
    verify_failed,  // written, but the read-back found other bytes or could not run
    cancelled,      // the user cancelled it
};

EndState end_state(const JobOutcome& outcome);

// The job's first "❌" line without its symbol. A line that ends in a colon
// and goes on with a tool's answer gets that answer's last line, where
// diskpart says what failed. Empty when there is none.
std::string failure_reason(const JobOutcome& outcome);

// Why the drive stayed offline, in one sentence with the last line of
// Windows' answer, or "" when it came back online (or was never taken
// offline). `wipe`: the wiped disk, else the copy.
std::string offline_sentence(const JobOutcome& outcome, bool wipe);

// The texts of a result screen for a job that did not end in success.
struct EndTexts {
    std::string title;    // "Klon fehlgeschlagen", "Löschen abgebrochen", …
    std::string reason;   // one sentence: why
    std::string meaning;  // what the target holds now
    std::string next;     // what to do next
};

// For the states failed, verify_failed and cancelled. `planned` is the copy
// length of a clone (a cancel after the last byte was written stopped only
// its check); a wipe ignores it.
EndTexts clone_end_texts(const JobOutcome& outcome, std::uint64_t planned);
EndTexts wipe_end_texts(const JobOutcome& outcome);

}  // namespace velmora
