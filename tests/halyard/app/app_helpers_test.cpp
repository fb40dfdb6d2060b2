// Tab widths, word classes and the screen-layout question.
#include <gtest/gtest.h>

#include <QApplication>

#include <clocale>

#include "app_bed.h"
#include "halyard/app/app_helpers.h"
#include "support/case_names.h"

namespace {

// Runs the width fitting and the two word classifiers over tables of named cases, and asks the
// screen and modifier-key helpers directly. Each table row carries its input and the expected
// answer, and its name labels the case, so a new case is one more row. The last test needs a
// running widget application; the table tests start none.
struct WidthCase {
    std::string name;
    std::vector<int> widths;
    int total, minimum, cap;
};
// googletest finds this by argument type and prints the case's name on a failure instead of the
// struct's raw bytes.
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class FitWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(FitWidths, GiveTheCapThatSharesTheTotal)
{
    const WidthCase& c = GetParam();
    EXPECT_EQ(Halyard::FitWidthsToTotal(c.widths, c.total, c.minimum), c.cap);
}

// With 10, 20 and 300 in 200, the two small widths stay and the cap is what they leave: 200 - 10 -
// 20 = 170. Three of 100 in 150 get 150 / 3 = 50 each; in 30 the share of 10 is raised to the
// minimum, 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitWidths,
    ::testing::Values(WidthCase{"two_small_keep_theirs", {10, 20, 300}, 200, 30, 170},
                      WidthCase{"unsorted_input", {300, 10, 20}, 200, 30, 170},
                      WidthCase{"equal_widths_that_fit", {50, 50, 50}, 300, 10, 200},
                      WidthCase{"nothing_qualifies_shares_equally", {100, 100, 100}, 150, 10, 50},
                      WidthCase{"share_raised_to_minimum", {100, 100, 100}, 30, 40, 40},
                      WidthCase{"one_item_gets_the_total", {500}, 120, 30, 120},
                      WidthCase{"one_item_raised_to_minimum", {500}, 20, 30, 30},
                      WidthCase{"no_item_gives_the_minimum", {}, 500, 30, 30}),
    twtest::NameOfCase());

struct ClassCase {
    std::string name;
    wchar_t c;
    int word, log;
};
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class WordClasses : public ::testing::TestWithParam<ClassCase> {};

TEST_P(WordClasses, SelectionAndTheLogDifferOnlyInTheUnderscore)
{
    // LC_CTYPE governs how wide characters are classified, and the accented case expects a
    // letter's class. The setting holds for the whole process and is not put back.
    setlocale(LC_CTYPE, "C.UTF-8");
    const ClassCase& c = GetParam();
    EXPECT_EQ(Halyard::CharacterWordClass(c.c), c.word);
    EXPECT_EQ(Halyard::LogWordClass(c.c), c.log);
}

INSTANTIATE_TEST_SUITE_P(Cases, WordClasses,
                         ::testing::Values(ClassCase{"underscore", L'_', 0, 2}, ClassCase{"letter", L'a', 0, 0},
                                           ClassCase{"digit", L'7', 0, 0}, ClassCase{"accented", L'\u00e9', 0, 0},
                                           ClassCase{"dash", L'-', 2, 2}, ClassCase{"blank", L' ', 1, 1},
                                           ClassCase{"tab", L'\t', 1, 1}, ClassCase{"line_feed", L'\n', 1, 1},
                                           ClassCase{"bell", L'\a', -1, -1}),
                         twtest::NameOfCase());

TEST(ScreenLayout, OneScreenAtTheOriginHasNoNegativeOrigin)
{
    twtest::HalyardToolkit();
    EXPECT_FALSE(Halyard::HasScreenWithNegativeOrigin());
    EXPECT_FALSE(Halyard::IsModifierKeyDown(17));
    EXPECT_FALSE(Halyard::IsModifierKeyDown(20)) << "only Shift, Control and Alt are answered";
}

}  // namespace
