// The texts a running job shows: timestamped log lines, the ring and stat
// card values of one progress report, and the result screens' duration and
// average speed. Pure functions, so the screens only copy texts into widgets.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace velmora {

// "[HH:MM:SS] {msg}\n" (24-hour clock). A message with line breaks is kept
// as it is, so only its first line carries the time.
std::string log_line(const std::string& msg, const std::tm& local_time);

// The local wall-clock time now (thread-safe).
std::tm local_time_now();

// done / total; 0 when total is 0. Not clamped.
double progress_fraction(std::uint64_t done, std::uint64_t total);

// x rounded to a whole number, an exact half to the even neighbour ("2" for
// 2.5); non-finite values give "0".
std::string whole_number_text(double x);

// "{p} %" with p = frac × 100 rounded as whole_number_text.
std::string percent_text(double frac);

// Seconds left as shown: "{m} min" from 60 s on (whole minutes, rounded
// down), else "{s} s" (fraction cut off). No hour form.
std::string remaining_time_text(double eta_s);

// The "NOCH ETWA" value: remaining_time_text((total − done) / speed), or "—"
// when speed is not above 0. Bytes beyond total count as none left.
std::string eta_text(std::uint64_t done, std::uint64_t total, double speed);

// "{speed / 1,000,000 rounded} MB/s".
std::string speed_text(double bytes_per_second);

// Seconds since the job started, at least 0.001; 0.001 when never started.
double elapsed_seconds(const std::optional<std::chrono::steady_clock::time_point>& t0,
                       std::chrono::steady_clock::time_point now);

// "{h} Std. {m} Min." / "{m} Min. {s} s" / "{s} s" from whole elapsed seconds.
std::string duration_text(double elapsed_s);

// The clone result's average: done_total / elapsed_s as speed_text.
std::string average_speed_text(std::uint64_t done_total, double elapsed_s);

// What the clone progress screen shows for one report.
struct CloneProgressView {
    double ring_fraction = 0;  // not clamped; the ring clamps to 0..1
    std::string ring_line1;    // "{p} %"
    std::string ring_line2;    // fmt_size(total)
    std::string stat_done;     // "ÜBERTRAGEN": fmt_size(done)
    std::string stat_speed;    // "GESCHWINDIGKEIT": speed_text
    std::string stat_eta;      // "NOCH ETWA": eta_text
    // The read-back of the copy: the ring and the figures count the bytes
    // read, and the cards say so.
    bool reading = false;
};
CloneProgressView clone_progress_view(std::uint64_t done, std::uint64_t total, double speed);

// What the wipe progress screen shows for one report; done and total count
// all passes, speed is the current pass's.
struct WipeProgressView {
    double ring_fraction = 0;
    std::string ring_line1;  // "{p} %"
    std::string ring_line2;  // "Durchgang {i}/{n}"
    std::string stat_pass;   // "DURCHGANG": "{i} / {n}"
    std::string stat_speed;
    std::string stat_eta;
    bool reading = false;  // a pass read back: the speed is the reading speed
};
WipeProgressView wipe_progress_view(std::uint64_t done, std::uint64_t total, double speed,
                                    int pass_idx, int n_passes);

}  // namespace velmora
