// The texts of progress reports, log lines and result figures.
#include "jobs/progress_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

// Only the clock fields are set, so the expected stamps depend on neither the day nor the time
// zone. The date fields stay zero and do not form a valid date.
std::tm at(int h, int m, int s) {
    std::tm t{};
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

TEST(LogLine, StampsOnlyTheFirstLineOfAMessage) {
    EXPECT_EQ(log_line("Nehme Platte (Disk 2) offline …", at(9, 5, 7)),
              "[09:05:07] Nehme Platte (Disk 2) offline …\n");
    // A zero second still takes two digits, and the line ends with one added newline.
    EXPECT_EQ(log_line("x", at(23, 59, 0)), "[23:59:00] x\n");
    // diskpart's output is carried on the following lines unchanged
    EXPECT_EQ(log_line("❌ Konnte Platte nicht offline nehmen:\nZeile 1\nZeile 2", at(0, 0, 1)),
              "[00:00:01] ❌ Konnte Platte nicht offline nehmen:\nZeile 1\nZeile 2\n");
}

TEST(LogLine, LocalTimeNowIsAValidClockTime) {
    // The current time cannot be compared with a fixed text, so only its ranges and the length of
    // the stamped line are checked. A stamp without leading zeros would come out too short at some
    // hours.
    const std::tm t = local_time_now();
    EXPECT_GE(t.tm_hour, 0);
    EXPECT_LE(t.tm_hour, 23);
    EXPECT_GE(t.tm_min, 0);
    EXPECT_LE(t.tm_min, 59);
    EXPECT_EQ(log_line("m", t).size(), std::string("[00:00:00] m\n").size());
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {{0.0, "0"}, {0.4, "0"},  {0.5, "0"},    {1.5, "2"},  {2.5, "2"},
                 {3.5, "4"}, {2.51, "3"}, {99.5, "100"}, {-0.4, "0"}, {1e12, "1000000000000"}};
    for (const Case& c : cases) EXPECT_EQ(whole_number_text(c.x), c.text) << c.x;
    // Infinity and NaN have no whole number to show, so both give "0".
    EXPECT_EQ(whole_number_text(std::numeric_limits<double>::infinity()), "0");
    EXPECT_EQ(whole_number_text(std::nan("")), "0");
}

TEST(Fraction, TotalZeroGivesZeroAndIsNotClamped) {
    EXPECT_EQ(progress_fraction(0, 0), 0.0);
    // A total of zero would mean a division by zero, so the result is 0 even with bytes done.
    EXPECT_EQ(progress_fraction(5, 0), 0.0);
    EXPECT_DOUBLE_EQ(progress_fraction(1, 4), 0.25);
    EXPECT_DOUBLE_EQ(progress_fraction(6, 4), 1.5);
    EXPECT_EQ(percent_text(0.0), "0 %");
    EXPECT_EQ(percent_text(0.125), "12 %");  // 12.5 → even
    // Here the even neighbour of 13.5 lies above it; cutting off the fraction would give 13.
    EXPECT_EQ(percent_text(0.135), "14 %");
    EXPECT_EQ(percent_text(1.5), "150 %");
}

// The time is cut, not rounded: 59.9 s stays "59 s" and 119.9 s is still "1 min". Two hours remain
// "120 min".
TEST(RemainingTime, MinutesFromSixtySecondsOnNoHourForm) {
    struct Case {
        double eta_s;
        const char* text;
    } cases[] = {{0.0, "0 s"},     {0.9, "0 s"},     {59.9, "59 s"},     {60.0, "1 min"},
                 {119.9, "1 min"}, {120.0, "2 min"}, {7200.0, "120 min"}};
    for (const Case& c : cases) EXPECT_EQ(remaining_time_text(c.eta_s), c.text) << c.eta_s;
}

TEST(RemainingTime, FromBytesLeftAndSpeed) {
    EXPECT_EQ(eta_text(0, 599, 10.0), "59 s");  // 59.9 s
    // 600 bytes left at 10 bytes per second make 60 s, the first value shown in minutes.
    EXPECT_EQ(eta_text(400, 1000, 10.0), "1 min");
    // Without a positive speed no time can be worked out, so a dash stands in its place.
    EXPECT_EQ(eta_text(0, 1000, 0.0), "—");
    EXPECT_EQ(eta_text(0, 1000, -3.0), "—");
    EXPECT_EQ(eta_text(1000, 1000, 5.0), "0 s");
    EXPECT_EQ(eta_text(2000, 1000, 5.0), "0 s");  // past the end: nothing left, no wrap-around
}

// A megabyte is 1,000,000 bytes here. 2,500,000 is an exact tie and goes down to 2, but one byte
// more per second gives 3.
TEST(Speed, MegabytesPerSecondRoundedHalfToEven) {
    struct Case {
        double bps;
        const char* text;
    } cases[] = {{0.0, "0 MB/s"},         {400'000.0, "0 MB/s"},   {1'500'000.0, "2 MB/s"},
                 {2'500'000.0, "2 MB/s"}, {2'500'001.0, "3 MB/s"}, {187'654'321.0, "188 MB/s"}};
    for (const Case& c : cases) EXPECT_EQ(speed_text(c.bps), c.text) << c.bps;
}

// Parts are cut, not rounded, so 3599.9 s stays below the hour. 3725 s is one hour and 125 s,
// which leaves 2 minutes and drops 5 s. Hours run on past 24 without a day form.
TEST(Duration, DropsSecondsOnceThereAreHours) {
    struct Case {
        double s;
        const char* text;
    } cases[] = {{0.001, "0 s"},
                 {59.0, "59 s"},
                 {59.99, "59 s"},
                 {60.0, "1 Min. 0 s"},
                 {61.0, "1 Min. 1 s"},
                 {3599.9, "59 Min. 59 s"},
                 {3600.0, "1 Std. 0 Min."},
                 {3725.0, "1 Std. 2 Min."},
                 {90000.0, "25 Std. 0 Min."}};
    for (const Case& c : cases) EXPECT_EQ(duration_text(c.s), c.text) << c.s;
}

TEST(Duration, ElapsedIsAtLeastOneMillisecond) {
    using clock = std::chrono::steady_clock;
    const clock::time_point now = clock::now();
    // No start time, a start equal to now and a start in the future all give the floor, so a speed
    // divided by this value stays finite and is never negative.
    EXPECT_DOUBLE_EQ(elapsed_seconds(std::nullopt, now), 0.001);
    EXPECT_DOUBLE_EQ(elapsed_seconds(now, now), 0.001);
    EXPECT_DOUBLE_EQ(elapsed_seconds(now + std::chrono::seconds(5), now), 0.001);
    EXPECT_NEAR(elapsed_seconds(now - std::chrono::milliseconds(61'500), now), 61.5, 1e-9);
}

TEST(AverageSpeed, PlannedLengthOverElapsed) {
    EXPECT_EQ(average_speed_text(500'000'000, 2.0), "250 MB/s");
    EXPECT_EQ(average_speed_text(5'000'000, 2.0), "2 MB/s");  // 2.5 → even
    EXPECT_EQ(average_speed_text(0, 10.0), "0 MB/s");
    // 1,000,000 bytes over the floor of 0.001 s are 1e9 bytes per second, shown as 1000 MB/s.
    EXPECT_EQ(average_speed_text(1'000'000, 0.0), "1000 MB/s");  // elapsed floor 0.001 s
}

TEST(ProgressView, CloneReport) {
    // The arguments are bytes done, bytes in total and bytes per second. The ring shows the share
    // and the total size, and the figures beside it show what is done.
    const CloneProgressView v = clone_progress_view(250'000'000'000, 500'107'862'016, 150'000'000);
    EXPECT_NEAR(v.ring_fraction, 0.49989, 1e-5);
    EXPECT_EQ(v.ring_line1, "50 %");
    EXPECT_EQ(v.ring_line2, "500.1 GB");
    EXPECT_EQ(v.stat_done, "250.0 GB");
    EXPECT_EQ(v.stat_speed, "150 MB/s");
    EXPECT_EQ(v.stat_eta, "27 min");  // 250.1e9 / 150e6 = 1667 s

    // With nothing to copy and no speed, each text still has a defined value: zeros, and a dash
    // for the time.
    const CloneProgressView empty = clone_progress_view(0, 0, 0.0);
    EXPECT_EQ(empty.ring_fraction, 0.0);
    EXPECT_EQ(empty.ring_line1, "0 %");
    EXPECT_EQ(empty.ring_line2, "0 GB");
    EXPECT_EQ(empty.stat_done, "0 GB");
    EXPECT_EQ(empty.stat_speed, "0 MB/s");
    EXPECT_EQ(empty.stat_eta, "—");
}

TEST(ProgressView, WipeReportCountsAllPassesAndShowsThePass) {
    // pass 2 of 3 over a 1 GB disk, half-way through it
    const WipeProgressView v = wipe_progress_view(1'500'000'000, 3'000'000'000, 100'000'000, 2, 3);
    EXPECT_DOUBLE_EQ(v.ring_fraction, 0.5);
    EXPECT_EQ(v.ring_line1, "50 %");
    EXPECT_EQ(v.ring_line2, "Durchgang 2/3");
    EXPECT_EQ(v.stat_pass, "2 / 3");
    EXPECT_EQ(v.stat_speed, "100 MB/s");
    EXPECT_EQ(v.stat_eta, "15 s");  // 1.5e9 left over all passes at the pass's speed

    // The same rules hold for a wipe with no total and no speed.
    const WipeProgressView idle = wipe_progress_view(0, 0, 0.0, 1, 1);
    EXPECT_EQ(idle.ring_line1, "0 %");
    EXPECT_EQ(idle.stat_eta, "—");
}

}  // namespace
}  // namespace velmora
