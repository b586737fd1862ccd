// The end state of a job and the sentences of its result screen: which
// outcome is which state, the reason taken from the first failure line, and
// what the target is said to hold (never "untouched" once anything was written).
#include "jobs/end_state.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Leaves all other fields at their defaults, so each test sets just what it is about. The clean
// case below depends on those defaults meaning no unreadable areas and no online state.
JobOutcome outcome(JobResult r) {
    JobOutcome o;
    o.result = r;
    return o;
}

// Several fields can point to different states at once, so the cases also pin which one wins: the
// job result comes first, and the other fields only refine it.
TEST(EndState, EveryOutcomeHasOneState) {
    struct Case {
        const char* name;
        JobOutcome o;
        EndState state;
    };
    std::vector<Case> cases;
    cases.push_back({"clean", outcome(JobResult::ok), EndState::success});
    JobOutcome online = outcome(JobResult::ok);
    // The online field has three states: unset when the disk was never taken offline, true when it
    // came back, and false when it stayed offline. Only false lowers a good result to a warning.
    online.online = true;
    cases.push_back({"back online", online, EndState::success});
    JobOutcome unreadable = outcome(JobResult::ok);
    // A single unreadable area is enough to turn an ok result into a warning.
    unreadable.unreadable = {{4096, 512}};
    cases.push_back({"unreadable", unreadable, EndState::warning});
    JobOutcome offline = outcome(JobResult::ok);
    offline.online = false;
    cases.push_back({"left offline", offline, EndState::warning});
    cases.push_back({"failed", outcome(JobResult::failed), EndState::failed});
    JobOutcome bad_check = outcome(JobResult::failed);
    // A failed check refines a failed job into its own state.
    bad_check.verify = VerifyState::failed;
    cases.push_back({"verify failed", bad_check, EndState::verify_failed});
    cases.push_back({"cancelled", outcome(JobResult::cancelled), EndState::cancelled});
    // A cancel during the read-back is a cancel, whatever was checked so far.
    JobOutcome cancelled_check = outcome(JobResult::cancelled);
    // The same verify value as in the case before, but the cancelled result takes precedence over
    // it.
    cancelled_check.verify = VerifyState::failed;
    cases.push_back({"cancelled check", cancelled_check, EndState::cancelled});
    for (const Case& c : cases) EXPECT_EQ(end_state(c.o), c.state) << c.name;
}

TEST(EndState, ReasonIsTheFirstFailureLineWithoutItsMark) {
    // The first case skips the warning and ignores the later failure. A line ending in a colon is
    // joined with the last non-blank line of the answer, trimmed: the DiskPart heading is dropped
    // and "Zugriff verweigert." kept. With no answer the colon goes too. Warnings alone, or no
    // lines, give an empty reason.
    const struct {
        std::vector<std::string> problems;
        std::string reason;
    } cases[] = {
        {{"⚠ Schattenkopie von F: fehlgeschlagen", "❌ Größe der Quelle unbekannt — Abbruch.",
          "❌ später"},
         "Größe der Quelle unbekannt — Abbruch."},
        // A tool's answer after the colon: its last line says what failed.
        {{"❌ Konnte Zielplatte nicht offline nehmen:\nMicrosoft DiskPart\n\n  Zugriff "
          "verweigert.  \n"},
         "Konnte Zielplatte nicht offline nehmen: Zugriff verweigert."},
        {{"❌ Konnte Platte nicht offline nehmen:\n"}, "Konnte Platte nicht offline nehmen"},
        {{"⚠ nur eine Warnung"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        JobOutcome o = outcome(JobResult::failed);
        o.problems = c.problems;
        EXPECT_EQ(failure_reason(o), c.reason);
    }
}

TEST(EndState, WhatTheTargetHoldsFollowsWhatWasWritten) {
    // The byte counts are chosen around this value: 0 is untouched, 400 is partial, and 1000 is
    // fully written.
    const std::uint64_t planned = 1000;
    struct Case {
        const char* name;
        JobResult result;
        VerifyState verify;
        std::uint64_t bytes;
        std::string clone_title, clone_meaning, wipe_title, wipe_meaning;
    };
    const std::string partial_copy = "Das Ziel enthält jetzt eine unvollständige Kopie.";
    const std::string untouched = "Auf das Ziel wurde nichts geschrieben.";
    const std::string partial_wipe = "Die Platte ist nur teilweise überschrieben.";
    const std::string disk_untouched =
        "Auf die Platte wurde nichts geschrieben; ihre Daten sind unverändert.";
    // The last case separates the two jobs. The clone compares its 1000 bytes with the plan and
    // calls the copy complete but unchecked; the wipe texts get no planned size, so the same count
    // still reads as partly overwritten.
    const Case cases[] = {
        {"failed midway", JobResult::failed, VerifyState::not_checked, 400, "Klon fehlgeschlagen",
         partial_copy, "Löschen fehlgeschlagen", partial_wipe},
        {"stopped before writing", JobResult::failed, VerifyState::not_checked, 0,
         "Klon fehlgeschlagen", untouched, "Löschen fehlgeschlagen", disk_untouched},
        {"cancelled midway", JobResult::cancelled, VerifyState::not_checked, 400,
         "Klon abgebrochen", partial_copy, "Löschen abgebrochen", partial_wipe},
        {"cancelled at once", JobResult::cancelled, VerifyState::not_checked, 0, "Klon abgebrochen",
         untouched, "Löschen abgebrochen", disk_untouched},
        {"cancelled in the check", JobResult::cancelled, VerifyState::not_checked, planned,
         "Klon abgebrochen", "Die Kopie ist ganz geschrieben, ihre Prüfung aber nicht beendet.",
         "Löschen abgebrochen", partial_wipe},
    };
    for (const Case& c : cases) {
        JobOutcome o = outcome(c.result);
        o.verify = c.verify;
        o.bytes = c.bytes;
        const EndTexts clone = clone_end_texts(o, planned);
        EXPECT_EQ(clone.title, c.clone_title) << c.name;
        EXPECT_EQ(clone.meaning, c.clone_meaning) << c.name;
        // Both texts must be non-empty. No problems are set here, and failure_reason gives an
        // empty string for that, so the end texts need a reason of their own.
        EXPECT_FALSE(clone.reason.empty() || clone.next.empty()) << c.name;
        const EndTexts wipe = wipe_end_texts(o);
        EXPECT_EQ(wipe.title, c.wipe_title) << c.name;
        EXPECT_EQ(wipe.meaning, c.wipe_meaning) << c.name;
        EXPECT_FALSE(wipe.reason.empty() || wipe.next.empty()) << c.name;
    }
}

TEST(EndState, AFailedCheckNamesItsFindingAndWarnsOffTheTarget) {
    JobOutcome o = outcome(JobResult::failed);
    o.verify = VerifyState::failed;
    // Equal to the planned size passed below: everything was written, and only the check failed.
    o.bytes = 1000;
    o.problems = {
        "❌ Überprüfung fehlgeschlagen: 1 Block weicht ab, erster bei Byte 4096 (Kopie) "
        "— das Ziel enthält NICHT, was geschrieben wurde."};
    const EndTexts clone = clone_end_texts(o, 1000);
    EXPECT_EQ(clone.title, "Klon fehlgeschlagen");
    // The mark is cut by its length in bytes, since it takes several in UTF-8. The colon inside
    // this line does not shorten the reason, because no further line follows it.
    EXPECT_EQ(clone.reason, o.problems[0].substr(std::string("❌ ").size()));
    EXPECT_NE(clone.next.find("Verwende das Ziel nicht"), std::string::npos);
    const EndTexts wipe = wipe_end_texts(o);
    EXPECT_EQ(wipe.title, "Löschen fehlgeschlagen");
    // A wipe whose check failed may not claim that the data is gone, only that this is unproven.
    EXPECT_NE(wipe.meaning.find("nicht belegt"), std::string::npos);
}

TEST(EndState, OfflineSentenceNamesWindowsReason) {
    // The second argument picks the wording: true speaks of "die Platte", false of "das Ziel" and,
    // for an ID collision, of the copy.
    JobOutcome o = outcome(JobResult::ok);
    EXPECT_EQ(offline_sentence(o, false), "");  // never taken offline
    o.online = true;
    EXPECT_EQ(offline_sentence(o, true), "");
    o.online = false;
    // Only the last non-blank line is quoted, without its indentation; the heading above it and
    // the blank lines after it are dropped.
    o.online_message = "DiskPart-Fehler:\n  Der Datenträger ist schreibgeschützt.\n\n";
    EXPECT_EQ(offline_sentence(o, true),
              "Windows hat die Platte offline gelassen („Der Datenträger ist schreibgeschützt.“) — "
              "schalte sie in der Datenträgerverwaltung online, bevor du sie verwendest.");
    // The message stays set, yet the collision replaces it as the reason when the argument is
    // false. With true the collision is ignored.
    o.id_collision = true;
    EXPECT_NE(offline_sentence(o, false).find("dieselbe Kennung"), std::string::npos);
    EXPECT_NE(offline_sentence(o, false).find("dann ist die Kopie nutzbar"), std::string::npos);
    EXPECT_EQ(offline_sentence(o, true).find("dieselbe Kennung"), std::string::npos);
    // A copy that did not finish is never called usable, only the target left offline.
    o.result = JobResult::failed;
    EXPECT_EQ(offline_sentence(o, false),
              "Windows hat das Ziel offline gelassen, weil ein anderer angeschlossener "
              "Datenträger (meist die Quelle) dieselbe Kennung trägt.");
    // Without the collision the sentence falls back to quoting the message, so the opening
    // quotation mark is part of the expected prefix.
    o.id_collision = false;
    EXPECT_EQ(offline_sentence(o, false).rfind("Windows hat das Ziel offline gelassen („", 0), 0u);
}

}  // namespace
}  // namespace velmora
