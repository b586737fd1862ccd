// Reading the mark a log line opens with.
#include "os/log_marks.h"

namespace velmora {
namespace {

// U+FE0F, which asks for a glyph's emoji form.
constexpr std::string_view EMOJI_SELECTOR = "\xEF\xB8\x8F";

// Each row sits at its mark's place, so a mark finds its row by index.
constexpr bool rows_in_mark_order() {
    for (std::size_t i = 0; i < LOG_MARKS.size(); ++i)
        if (static_cast<std::size_t>(LOG_MARKS[i].mark) != i) return false;
    return true;
}
static_assert(rows_in_mark_order());

}  // namespace

std::optional<MarkedLine> split_mark(std::string_view line) {
    for (const LogMarkInfo& m : LOG_MARKS) {
        if (!line.starts_with(m.glyph)) continue;
        std::string_view rest = line.substr(m.glyph.size());
        if (rest.starts_with(EMOJI_SELECTOR)) rest.remove_prefix(EMOJI_SELECTOR.size());
        if (!rest.starts_with(' ')) return std::nullopt;
        return MarkedLine{m.mark, rest.substr(1)};
    }
    return std::nullopt;
}

bool is_problem_line(std::string_view line) {
    const std::optional<MarkedLine> m = split_mark(line);
    return m && LOG_MARKS[static_cast<std::size_t>(m->mark)].problem;
}

}  // namespace velmora
