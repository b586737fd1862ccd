// Size texts: the worked examples, the unit boundary, and the decimal point
// under a German C locale.
#include "inventory/fmt_size.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <locale>
#include <string>

namespace velmora {
namespace {

TEST(FmtSize, WorkedExamples) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 GB"},
        {1, "0.0 GB"},
        {50'000'000, "0.1 GB"},
        {1'250'000'000, "1.2 GB"},  // exact tie, to even
        {1'350'000'000, "1.4 GB"},  // the double lies just above the tie
        {500'107'862'016, "500.1 GB"},
        {999'950'000'000, "1000.0 GB"},
        {999'999'999'999, "1000.0 GB"},
        {1'000'000'000'000, "1.00 TB"},
        {2'000'398'934'016, "2.00 TB"},
        {1'015'000'000'000, "1.01 TB"},
        {1'125'000'000'000, "1.12 TB"},  // exact tie in TB, to even
        {std::numeric_limits<std::uint64_t>::max(), "18446744.07 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt_size(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(fmt_size(std::optional<std::uint64_t>{}), "0 GB");
    EXPECT_EQ(fmt_size(std::optional<std::uint64_t>{500'107'862'016}), "500.1 GB");
}

// The same as the C library's "%.1f"/"%.2f" of the quotient, over a spread of
// values, so rounding matches standard fixed-point formatting everywhere.
TEST(FmtSize, MatchesStandardFixedFormatting) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows C runtime rounds ties its own way; glibc is the reference";
#endif
    std::uint64_t n = 7;
    for (int i = 0; i < 2000; ++i) {
        n = n * 6364136223846793005ULL + 1442695040888963407ULL;
        const std::uint64_t bytes = n >> (i % 40 + 8);
        if (bytes == 0) continue;
        char want[64];
        if (bytes < 1'000'000'000'000ULL) {
            std::snprintf(want, sizeof want, "%.1f GB", static_cast<double>(bytes) / 1e9);
        } else {
            std::snprintf(want, sizeof want, "%.2f TB", static_cast<double>(bytes) / 1e12);
        }
        ASSERT_EQ(fmt_size(bytes), want) << bytes;
    }
}

// A C++ locale whose decimal point is a comma, as a German one has.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(FmtSize, PointEvenUnderACommaLocale) {
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const std::string with_cpp_locale = fmt_size(1'250'000'000);
    const std::string tb_with_cpp_locale = fmt_size(2'000'398'934'016);
    std::locale::global(previous);
    EXPECT_EQ(with_cpp_locale, "1.2 GB");
    EXPECT_EQ(tb_with_cpp_locale, "2.00 TB");

    const char* german = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            german = name;
            break;
        }
    }
    if (german == nullptr) return;  // no German C locale installed here
    const std::string text = fmt_size(500'107'862'016);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, "500.1 GB");
}

}  // namespace
}  // namespace velmora
