// The read-back phase of the clone and wipe jobs: its log lines and how its
// result enters the outcome.
#include "jobs/verify_step.h"

#include <exception>
#include <stdexcept>

#include "engines/gb_text.h"
#include "os/os_error.h"

namespace velmora {

std::optional<VerifyPasses> parse_verify_passes(std::string_view word) {
    if (word == "none") return VerifyPasses::none;
    if (word == "last") return VerifyPasses::last;
    if (word == "all") return VerifyPasses::all;
    return std::nullopt;
}

const char* verify_passes_word(VerifyPasses passes) {
    switch (passes) {
        case VerifyPasses::none:
            return "none";
        case VerifyPasses::all:
            return "all";
        case VerifyPasses::last:
            break;
    }
    return "last";
}

namespace {

void fold_failure(JobOutcome& outcome, std::uint64_t mismatches, std::uint64_t first_bad) {
    outcome.verify = VerifyState::failed;
    outcome.mismatches += mismatches;
    if (first_bad != VerifyResult::NO_OFFSET && !outcome.first_mismatch)
        outcome.first_mismatch = first_bad;
}

std::string result_line(const std::string& subject, const VerifyResult& r) {
    if (!r.read_error.empty()) {
        std::string line = "❌ Überprüfung fehlgeschlagen: Lesefehler";
        if (r.first_bad_offset != VerifyResult::NO_OFFSET)
            line += " bei Byte " + std::to_string(r.first_bad_offset);
        return line + " — " + r.read_error + " (" + subject + ")";
    }
    if (r.state == VerifyResult::State::failed) {
        std::string line = "❌ Überprüfung fehlgeschlagen: " + std::to_string(r.mismatched_chunks) +
                           (r.mismatched_chunks == 1 ? " Block weicht" : " Blöcke weichen") + " ab";
        if (r.first_bad_offset != VerifyResult::NO_OFFSET)
            line += ", erster bei Byte " + std::to_string(r.first_bad_offset);
        return line + " (" + subject + ") — das Ziel enthält NICHT, was geschrieben wurde.";
    }
    // Read back past the OS cache after a flush of the device's own cache:
    // no more than that can be said of where the bytes came from.
    return "✅ " + subject + " überprüft (" + gb_two_decimals(r.bytes_checked) +
           " GB nach dem Leeren des Gerätecaches gelesen, alles stimmt überein).";
}

}  // namespace

VerifyResult::State run_verify_step(const std::string& subject, const VerifyCheck& check,
                                    JobReporter& reporter, const LogCallback& log,
                                    JobOutcome& outcome) {
    log("Prüfe " + subject + " …");
    reporter.verify_started("Prüfe " + subject + " …");
    VerifyResult r;
    try {
        r = check([&reporter](std::uint64_t done, std::uint64_t total, double speed) {
            reporter.verify_progress(done, total, speed);
        });
    } catch (const std::invalid_argument&) {
        // The only device the check refuses: one read through the OS cache,
        // which would show what was written, not what the medium holds.
        fold_failure(outcome, 0, VerifyResult::NO_OFFSET);
        log("❌ Überprüfung fehlgeschlagen: das Ziel ließ sich nicht am Zwischenspeicher "
            "vorbei lesen (" +
            subject +
            ") — ein Vergleich mit zwischengespeicherten Daten "
            "beweist nichts.");
        return VerifyResult::State::failed;
    } catch (const std::exception& e) {
        fold_failure(outcome, 0, VerifyResult::NO_OFFSET);
        log("❌ Überprüfung fehlgeschlagen: " + std::string(e.what()) + " (" + subject + ")");
        return VerifyResult::State::failed;
    }
    switch (r.state) {
        case VerifyResult::State::cancelled:
            log(VERIFY_CANCELLED_LINE);
            return r.state;
        case VerifyResult::State::failed:
            fold_failure(outcome, r.mismatched_chunks, r.first_bad_offset);
            break;
        case VerifyResult::State::passed:
            if (outcome.verify == VerifyState::not_checked) outcome.verify = VerifyState::passed;
            break;
    }
    log(result_line(subject, r));
    return r.state;
}

}  // namespace velmora
