// The texts of progress reports, log lines and result figures.
#include "jobs/progress_text.h"

#include <cfenv>
#include <cmath>
#include <cstdio>

#include "inventory/fmt_size.h"

namespace velmora {

namespace {

std::string two_digits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

std::string log_line(const std::string& msg, const std::tm& t) {
    return "[" + two_digits(t.tm_hour) + ":" + two_digits(t.tm_min) + ":" + two_digits(t.tm_sec) +
           "] " + msg + "\n";
}

std::tm local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm out{};
#ifdef _WIN32
    localtime_s(&out, &now);
#else
    localtime_r(&now, &out);
#endif
    return out;
}

double progress_fraction(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 0.0;
    return static_cast<double>(done) / static_cast<double>(total);
}

std::string whole_number_text(double x) {
    if (!std::isfinite(x)) return "0";
    // Ties to even whatever the caller's rounding mode; printf-style "%.0f"
    // is not reliable for that on every C runtime.
    const int old_mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(x);
    std::fesetround(old_mode);
    if (r == 0.0) r = 0.0;  // no "-0"
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", r);
    return buf;
}

std::string percent_text(double frac) {
    return whole_number_text(frac * 100.0) + " %";
}

std::string remaining_time_text(double eta_s) {
    if (!std::isfinite(eta_s) || eta_s < 0) eta_s = 0;
    if (eta_s >= 60.0) {
        return whole_number_text(std::floor(eta_s / 60.0)) + " min";
    }
    return whole_number_text(std::trunc(eta_s)) + " s";
}

std::string eta_text(std::uint64_t done, std::uint64_t total, double speed) {
    if (!(speed > 0)) return "—";
    const std::uint64_t remaining = done < total ? total - done : 0;
    return remaining_time_text(static_cast<double>(remaining) / speed);
}

std::string speed_text(double bytes_per_second) {
    return whole_number_text(bytes_per_second / 1'000'000.0) + " MB/s";
}

double elapsed_seconds(const std::optional<std::chrono::steady_clock::time_point>& t0,
                       std::chrono::steady_clock::time_point now) {
    if (!t0) return 0.001;
    const double s = std::chrono::duration<double>(now - *t0).count();
    return s > 0.001 ? s : 0.001;
}

std::string duration_text(double elapsed_s) {
    if (!std::isfinite(elapsed_s) || elapsed_s < 0) elapsed_s = 0;
    const auto total_s = static_cast<std::uint64_t>(elapsed_s);
    const std::uint64_t hrs = total_s / 3600;
    const std::uint64_t rem = total_s % 3600;
    const std::uint64_t mins = rem / 60;
    const std::uint64_t secs = rem % 60;
    if (hrs > 0) return std::to_string(hrs) + " Std. " + std::to_string(mins) + " Min.";
    if (mins > 0) return std::to_string(mins) + " Min. " + std::to_string(secs) + " s";
    return std::to_string(secs) + " s";
}

std::string average_speed_text(std::uint64_t done_total, double elapsed_s) {
    if (!(elapsed_s >= 0.001)) elapsed_s = 0.001;
    return speed_text(static_cast<double>(done_total) / elapsed_s);
}

CloneProgressView clone_progress_view(std::uint64_t done, std::uint64_t total, double speed) {
    CloneProgressView v;
    v.ring_fraction = progress_fraction(done, total);
    v.ring_line1 = percent_text(v.ring_fraction);
    v.ring_line2 = fmt_size(total);
    v.stat_done = fmt_size(done);
    v.stat_speed = speed_text(speed);
    v.stat_eta = eta_text(done, total, speed);
    return v;
}

WipeProgressView wipe_progress_view(std::uint64_t done, std::uint64_t total, double speed,
                                    int pass_idx, int n_passes) {
    WipeProgressView v;
    v.ring_fraction = progress_fraction(done, total);
    v.ring_line1 = percent_text(v.ring_fraction);
    v.ring_line2 = "Durchgang " + std::to_string(pass_idx) + "/" + std::to_string(n_passes);
    v.stat_pass = std::to_string(pass_idx) + " / " + std::to_string(n_passes);
    v.stat_speed = speed_text(speed);
    v.stat_eta = eta_text(done, total, speed);
    return v;
}

}  // namespace velmora
