// The end states of a job and the sentences its result screen shows.
#include "jobs/end_state.h"

#include <string_view>

#include "jobs/clone_advice.h"
#include "os/log_marks.h"

namespace velmora {
namespace {

// Turns a finished job's outcome into an end state and the German sentences of its result screen.
// end_state() picks the state, and clone_end_texts() and wipe_end_texts() branch on it, choosing
// their wording by whether bytes reached the drive. The reason for a failure comes out of the
// logged problem lines through failure_reason(), with a fixed sentence when no such line exists.
// offline_sentence() stands apart and explains a drive that did not come back online. Everything
// is computed from the arguments and nothing is kept between calls.
std::string trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    // Text of blanks alone must leave here: with b at npos, the substr below would throw.
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    // Both ends are inclusive, hence the + 1: for "  ab \r", b is 2 and e is 3, so two characters
    // are kept.
    return std::string(s.substr(b, e - b + 1));
}

// The last line of a tool's answer that says something: diskpart ends with
// what went wrong, after its banner.
std::string last_line(std::string_view text) {
    std::string last;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        // Without a newline nl is npos and substr takes the whole rest. Trimming also removes the
        // '\r' of a CRLF line.
        std::string line = trimmed(text.substr(0, nl));
        // Blank lines do not replace an earlier hit: "Banner\r\nFehler\r\n\r\n" gives "Fehler".
        if (!line.empty()) last = std::move(line);
        // Has to come before remove_prefix: npos + 1 wraps to 0, nothing would be removed and the
        // loop would not end.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return last;
}

// "… ." at the end of a sentence, unless it already ends in a stop.
std::string sentence(std::string s) {
    // Empty stays empty, because the callers test for that to put in their fallback sentence;
    // back() on an empty string would also be undefined.
    if (s.empty()) return s;
    const char last = s.back();
    if (last != '.' && last != '!' && last != '?' && last != ':') s += '.';
    return s;
}

// These go to the screen as they are, without passing through sentence(), so each carries its own
// full stop.
const char* const PARTIAL_COPY = "Das Ziel enthält jetzt eine unvollständige Kopie.";
const char* const TARGET_UNTOUCHED = "Auf das Ziel wurde nichts geschrieben.";
const char* const PARTIAL_WIPE = "Die Platte ist nur teilweise überschrieben.";
const char* const DISK_UNTOUCHED =
    "Auf die Platte wurde nichts geschrieben; ihre Daten sind unverändert.";

}  // namespace

EndState end_state(const JobOutcome& outcome) {
    switch (outcome.result) {
        case JobResult::ok:
            // An unset `online` counts as fine; just an explicit false turns ok into a warning.
            // JobOutcome::finished_with_warning() looks at unreadable areas alone, so the two can
            // differ for a disk left offline.
            return outcome.unreadable.empty() && outcome.online.value_or(true) ? EndState::success
                                                                               : EndState::warning;
        // Decided before `verify` is looked at, so a cancelled job stays cancelled whatever its
        // verification says.
        case JobResult::cancelled:
            return EndState::cancelled;
        case JobResult::failed:
            break;
    }
    return outcome.verify == VerifyState::failed ? EndState::verify_failed : EndState::failed;
}

std::string failure_reason(const JobOutcome& outcome) {
    for (const std::string& line : outcome.problems) {
        const std::optional<MarkedLine> marked = split_mark(line);
        // `problems` holds "⚠ " lines too, in log order; they are passed over, and the first
        // failure line decides the result.
        if (!marked || marked->mark != LogMark::failure) continue;
        const std::string_view text = marked->text;
        const auto nl = text.find('\n');
        std::string head = trimmed(text.substr(0, nl));
        // A single-line message is complete as it stands. Text after the first line is used just
        // when the head ends in a colon, that is, announces an answer.
        if (nl == std::string_view::npos || head.empty() || head.back() != ':') return head;
        const std::string last = last_line(text.substr(nl + 1));
        // "diskpart meldet:\nBanner\nZugriff verweigert" becomes "diskpart meldet: Zugriff
        // verweigert". If the answer is blank, the dangling colon is cut off instead.
        return last.empty() ? head.substr(0, head.size() - 1) : head + " " + last;
    }
    return {};
}

std::string offline_sentence(const JobOutcome& outcome, bool wipe) {
    if (outcome.online.value_or(true)) return {};
    // A finished copy is "die Kopie" and usable once online; anything else is
    // the target that no one should use as it is.
    const bool finished = outcome.result == JobResult::ok;
    // A 1:1 copy left offline on purpose says why and until when.
    if (!wipe && outcome.kept_offline) return clone_offline_reason(outcome);
    // Tested before the general wording, because a collision has a known cause and needs no quote
    // from Windows' answer. An unfinished target gets its own sentence, which does not call it a
    // copy.
    if (!wipe && outcome.id_collision) {
        if (finished) return clone_offline_reason(outcome);
        return "Windows hat das Ziel offline gelassen, weil ein anderer angeschlossener "
               "Datenträger (meist die Quelle) dieselbe Kennung trägt.";
    }
    const std::string why = last_line(outcome.online_message);
    // Brings its own leading space, so the sentences below read correctly with and without a
    // quote.
    const std::string said = why.empty() ? "" : " („" + why + "“)";
    if (!wipe && !finished)
        return "Windows hat das Ziel offline gelassen" + said +
               " — schalte es in der Datenträgerverwaltung online, bevor du es wieder "
               "beschreibst.";
    return std::string("Windows hat ") + (wipe ? "die Platte" : "die Kopie") + " offline gelassen" +
           said + " — schalte sie in der Datenträgerverwaltung online, bevor du sie verwendest.";
}

EndTexts clone_end_texts(const JobOutcome& outcome, std::uint64_t planned) {
    EndTexts t;
    // Any written byte means that the target's old content can no longer be relied on.
    const bool wrote = outcome.bytes > 0;
    switch (end_state(outcome)) {
        case EndState::cancelled:
            t.title = "Klon abgebrochen";
            t.reason = "Du hast den Klon abgebrochen.";
            // With an unknown length, planned is 0 and 0 >= 0 would report a full copy, hence the
            // first test. With planned 1000, a cancel at 1000 bytes stopped just the check; at 999
            // the copy is partial.
            if (planned > 0 && outcome.bytes >= planned) {
                t.meaning = "Die Kopie ist ganz geschrieben, ihre Prüfung aber nicht beendet.";
                t.next = "Starte den Klon erneut, wenn du eine geprüfte Kopie brauchst.";
            } else {
                t.meaning = wrote ? PARTIAL_COPY : TARGET_UNTOUCHED;
                t.next = wrote ? "Verwende das Ziel so nicht: starte den Klon erneut, bis er "
                                 "vollständig durchläuft."
                               : "Du kannst den Klon jederzeit neu starten.";
            }
            return t;
        case EndState::verify_failed:
            t.title = "Klon fehlgeschlagen";
            t.reason = sentence(failure_reason(outcome));
            // sentence() passes an empty reason through unchanged, which is what makes this test
            // work.
            if (t.reason.empty()) t.reason = "Die Überprüfung der Kopie ist fehlgeschlagen.";
            t.meaning =
                "Die Kopie wurde geschrieben, liest sich aber nicht so zurück: das Ziel ist "
                "keine verlässliche Kopie.";
            t.next =
                "Verwende das Ziel nicht. Starte den Klon erneut; schlägt die Prüfung wieder "
                "fehl, ist das Ziel womöglich defekt.";
            return t;
        // Takes `failed`, but success and warning would land here too and read as a failure, so
        // callers must sort those out first.
        default:
            t.title = "Klon fehlgeschlagen";
            t.reason = sentence(failure_reason(outcome));
            if (t.reason.empty()) t.reason = "Der Klon ist nicht bis zum Ende gelaufen.";
            t.meaning = wrote ? PARTIAL_COPY : TARGET_UNTOUCHED;
            t.next = wrote ? "Verwende das Ziel so nicht: behebe die Ursache und starte den Klon "
                             "erneut."
                           : "Behebe die Ursache und starte den Klon erneut.";
            return t;
    }
}

EndTexts wipe_end_texts(const JobOutcome& outcome) {
    EndTexts t;
    // The count runs over all passes, so the first byte of the first pass already selects the
    // "partly overwritten" wording.
    const bool wrote = outcome.bytes > 0;
    switch (end_state(outcome)) {
        case EndState::cancelled:
            t.title = "Löschen abgebrochen";
            t.reason = "Du hast das Löschen abgebrochen.";
            t.meaning = wrote ? PARTIAL_WIPE : DISK_UNTOUCHED;
            t.next = wrote ? "Bereits überschriebene Bereiche bleiben gelöscht, der Rest enthält "
                             "noch die alten Daten: lösche die Platte erneut, bevor du sie "
                             "weitergibst."
                           : "Du kannst das Löschen jederzeit neu starten.";
            return t;
        case EndState::verify_failed:
            t.title = "Löschen fehlgeschlagen";
            t.reason = sentence(failure_reason(outcome));
            if (t.reason.empty()) t.reason = "Die Überprüfung der Platte ist fehlgeschlagen.";
            // Claims no more than the read-back supports: the overwrite ran, but it is unproven
            // that the old data is gone.
            t.meaning =
                "Die Platte wurde überschrieben, liest sich aber nicht so zurück: es ist nicht "
                "belegt, dass keine alten Daten mehr darauf sind.";
            t.next =
                "Lösche die Platte erneut; schlägt die Prüfung wieder fehl, ist die Platte "
                "womöglich defekt.";
            return t;
        default:
            t.title = "Löschen fehlgeschlagen";
            t.reason = sentence(failure_reason(outcome));
            if (t.reason.empty()) t.reason = "Das Löschen ist nicht bis zum Ende gelaufen.";
            t.meaning = wrote ? PARTIAL_WIPE : DISK_UNTOUCHED;
            t.next = wrote ? "Die übrigen Bereiche enthalten noch die alten Daten: behebe die "
                             "Ursache und lösche die Platte erneut."
                           : "Behebe die Ursache und starte das Löschen erneut.";
            return t;
    }
}

}  // namespace velmora
