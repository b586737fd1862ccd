// The marks a log line may open with (a glyph and a space), one table of
// them, and the reading of a line's mark: the jobs keep the lines that mark
// a problem, the result screens take a failure's reason from its line, and
// the report draws the problem marks as shapes.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace velmora {

enum class LogMark { done, warning, failure, lock, search, cleanup };

struct LogMarkInfo {
    LogMark mark;
    std::string_view glyph;  // the space after it is not part of it
    bool problem;            // the job keeps the line among its problems
};

inline constexpr std::array<LogMarkInfo, 6> LOG_MARKS{{
    {LogMark::done, "✅", false},
    {LogMark::warning, "⚠", true},
    {LogMark::failure, "❌", true},
    {LogMark::lock, "🔒", false},
    {LogMark::search, "🔎", false},
    {LogMark::cleanup, "🧹", false},
}};

// A line that opens with a mark: the mark and the text after its space.
struct MarkedLine {
    LogMark mark;
    std::string_view text;
};

// The mark `line` opens with, absent for a line without one (or a glyph
// without its space). A glyph followed by the emoji presentation selector
// ("⚠️ ") is the same mark.
std::optional<MarkedLine> split_mark(std::string_view line);

// Whether `line` opens with a mark of a problem ("⚠ ", "❌ ").
bool is_problem_line(std::string_view line);

}  // namespace velmora
