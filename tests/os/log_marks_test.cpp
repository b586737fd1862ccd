// The marks log lines open with: which lines count as problems and what text
// follows a mark.
#include "os/log_marks.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(LogMarks, AMarkIsItsGlyphAndASpaceAtTheStart) {
    const struct {
        std::string line;
        std::optional<LogMark> mark;
        std::string text;  // after the mark
        bool problem;
    } cases[] = {
        {"❌ Zugriff verweigert", LogMark::failure, "Zugriff verweigert", true},
        {"⚠ Ziel bleibt offline", LogMark::warning, "Ziel bleibt offline", true},
        {"⚠️ Ziel bleibt offline", LogMark::warning, "Ziel bleibt offline",
         true},  // emoji form
        {"✅ Kopie überprüft", LogMark::done, "Kopie überprüft", false},
        {"🔒 Erstelle Schattenkopie", LogMark::lock, "Erstelle Schattenkopie", false},
        {"🔎 C: wird ganz kopiert", LogMark::search, "C: wird ganz kopiert", false},
        {"🧹 Räume auf", LogMark::cleanup, "Räume auf", false},
        {"❌", std::nullopt, "", false},  // the glyph without its space
        {"❌Fehler", std::nullopt, "", false},
        {" ❌ Fehler", std::nullopt, "", false},  // only at the very start
        {"Durchgang 1/3: 0x00 überschreiben ❌ ", std::nullopt, "", false},
        {"", std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        const std::optional<MarkedLine> m = split_mark(c.line);
        ASSERT_EQ(m.has_value(), c.mark.has_value()) << c.line;
        if (m) {
            EXPECT_EQ(m->mark, *c.mark) << c.line;
            EXPECT_EQ(m->text, c.text) << c.line;
        }
        EXPECT_EQ(is_problem_line(c.line), c.problem) << c.line;
    }
}

}  // namespace
}  // namespace velmora
