/*
 * Sums cell widths over the first characters of a wide string and checks the total, the -1 result
 * and the early stop at a NUL through one table of cases. Two further tests cover characters whose
 * width follows the ambiguous-width switch. That switch is shared state, so each of them saves it,
 * sets it and puts it back.
 */
#include "halyard/runtime/string_width.h"

#include <gtest/gtest.h>

#include "halyard/screen/char_width.h"

namespace {

using Halyard::StringWidth;

struct WidthCase {
    const char* name;
    const wchar_t* text;
    int count;
    int width;
};
// GoogleTest finds this by argument type and prints the case name in a failure instead of the
// struct's raw bytes.
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class StringWidthCases : public testing::TestWithParam<WidthCase> {};

TEST_P(StringWidthCases, SumsCellWidths)
{
    EXPECT_EQ(StringWidth(GetParam().text, GetParam().count), GetParam().width);
}

// CjkIsTwo adds 2 + 1 = 3. One control inside the count turns the whole sum into -1, but
// StopsAtNul ends before its tab.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringWidthCases,
    testing::Values(WidthCase{"Ascii", L"abc", 3, 3},
                    WidthCase{"CombiningAccentIsZero", L"e\u0301", 2, 1},
                    WidthCase{"CjkIsTwo", L"\u4e00\u00e9", 2, 3},
                    WidthCase{"TabIsAControl", L"a\tb", 3, -1},
                    WidthCase{"DeleteIsAControl", L"a\u007f", 2, -1},
                    WidthCase{"C1IsAControl", L"\u0085", 1, -1},
                    WidthCase{"StopsAtNul", L"ab\0\t", 4, 2},
                    WidthCase{"CountLimits", L"ab\t", 2, 2},
                    WidthCase{"CountZero", L"abc", 0, 0},
                    WidthCase{"Empty", L"", 5, 0}),
    [](const testing::TestParamInfo<WidthCase>& info) { return info.param.name; });

TEST(StringWidth, FollowsTheAmbiguousWidthSwitch)
{
    const bool before = Halyard::IsCjkAmbiguousWide();
    Halyard::SetCjkAmbiguousWide(false);
    EXPECT_EQ(StringWidth(L"\u00a7", 1), 1);
    Halyard::SetCjkAmbiguousWide(true);
    EXPECT_EQ(StringWidth(L"\u00a7", 1), 2);
    Halyard::SetCjkAmbiguousWide(before);
}

TEST(StringWidth, TheCjkRuleCountsAmbiguousCharactersWideWhateverTheSwitch)
{
    const bool before = Halyard::IsCjkAmbiguousWide();
    Halyard::SetCjkAmbiguousWide(false);
    // 2 + 1 + 2 = 5 here; the plain rule below gives 1 + 1 + 2 = 4.
    EXPECT_EQ(Halyard::StringWidthCjk(L"\u00a7a\u4e00", 3), 5);
    EXPECT_EQ(Halyard::StringWidthCjk(L"a\tb", 3), -1);
    EXPECT_EQ(StringWidth(L"\u00a7a\u4e00", 3), 4);
    Halyard::SetCjkAmbiguousWide(before);
}

}  // namespace
