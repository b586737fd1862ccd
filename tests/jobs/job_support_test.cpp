// The jobs' error handlers and the checks on values that reach the system.
#include "jobs/job_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "inventory/source_lists.h"  // same_letter
#include "os/os_error.h"
#include "os/process_runner.h"

namespace velmora {
namespace {

// make_exception_ptr stores a copy of e under its static type E, so each call fixes exactly the
// type the handlers see, and a plain int works as well as an exception class.
template <class E>
std::string line_for(const E& e) {
    return job_error_line(std::make_exception_ptr(e));
}

TEST(JobErrorLine, ThreeHandlersFirstMatchWins) {
    // The flag in the third argument selects this fixed line and drops the message, so the file
    // name in it does not show.
    EXPECT_EQ(line_for(OsError(5, "Zugriff verweigert auf disk2.img", true)),
              "❌ Zugriff verweigert — als Administrator starten.");
    EXPECT_EQ(
        line_for(OsError(2, "Konnte Volume T: nicht aushaengen (evtl. noch in Benutzung).", false)),
        "❌ Konnte Volume T: nicht aushaengen (evtl. noch in Benutzung).");
    // an OS error that is not "access denied" keeps its own message, even when its code is 5
    EXPECT_EQ(line_for(OsError(5, "diskpart: nicht gefunden", false)),
              "❌ diskpart: nicht gefunden");
    // A time-out gets the prefix "Fehler: ", which an OsError goes without.
    EXPECT_EQ(line_for(ProcessTimeout("diskpart lief länger als 60 s")),
              "❌ Fehler: diskpart lief länger als 60 s");
    EXPECT_EQ(line_for(std::runtime_error("kaputt")), "❌ Fehler: kaputt");
    EXPECT_EQ(line_for(42), "❌ Fehler: unbekannter Fehler");
}

TEST(CleanupStep, SwallowsEverySoTheNextStepRuns) {
    std::vector<int> ran;
    cleanup_step([&] {
        ran.push_back(1);
        throw OsError(1, "x", false);
    });
    // An int is not derived from std::exception, so a step that caught only that type would let it
    // out and the third step would not run.
    cleanup_step([&] {
        ran.push_back(2);
        throw 7;
    });
    cleanup_step([&] { ran.push_back(3); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(InputChecks, DiskNumbersAndLetters) {
    DiskSource d;
    EXPECT_FALSE(checked_disk_number(d));
    d.extra["number"] = std::int64_t{-1};
    EXPECT_FALSE(checked_disk_number(d));
    d.extra["number"] = std::string("2");  // a number given as text is not a disk number
    EXPECT_FALSE(checked_disk_number(d));
    // Zero is a valid disk number, so callers must ask whether the optional holds a value, not
    // whether the number is non-zero.
    d.extra["number"] = std::int64_t{0};
    EXPECT_EQ(checked_disk_number(d), 0);
    d.extra["number"] = std::int64_t{12};
    EXPECT_EQ(checked_disk_number(d), 12);

    for (const char* bad : {"", "C:", "CD", "1", "Ä", "C'", " C", "\\"}) {
        DiskSource v;
        v.extra["letter"] = std::string(bad);
        EXPECT_FALSE(checked_letter(v)) << bad;
    }
    DiskSource v;
    EXPECT_FALSE(checked_letter(v));
    // A small letter comes back as it was given, so comparing it with another letter needs
    // same_letter, which ignores case.
    v.extra["letter"] = std::string("e");
    EXPECT_EQ(checked_letter(v), "e");

    EXPECT_TRUE(same_letter("C", "c"));
    EXPECT_TRUE(same_letter("D", "D"));
    EXPECT_FALSE(same_letter("C", "D"));
    EXPECT_FALSE(same_letter("C", ""));
}

}  // namespace
}  // namespace velmora
