// Cell widths by the Unicode 5.0 rules, plain and with East Asian
// ambiguous characters wide, and the switch between the two.
#include <gtest/gtest.h>

#include <cstdint>

#include "halyard/screen/char_width.h"

namespace {

using namespace Halyard;

// One code point with its expected width under both rules; -1 marks a control character, 0 one
// that takes no cell.
struct WidthCase {
    const char* name;
    uint32_t ch;
    int plain;
    int cjk;
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

// The rows sit on the edges where rules meet: U+3FFFD is still wide while U+3FFFE is 1, and U+1100
// takes two cells while U+1160 takes none. A width from a later Unicode version would break rows
// such as U+1F600, which stays 1 here.
const WidthCase kWidths[] = {
    {"nul", 0x0000, 0, 0},
    {"c0_control", 0x0001, -1, -1},
    {"tab", 0x0009, -1, -1},
    {"del", 0x007F, -1, -1},
    {"c1_control", 0x009F, -1, -1},
    {"letter", 'a', 1, 1},
    {"no_break_space", 0x00A0, 1, 1},
    {"inverted_exclamation", 0x00A1, 1, 2},
    {"section_sign", 0x00A7, 1, 2},
    {"soft_hyphen", 0x00AD, 1, 1},
    {"e_acute", 0x00E9, 1, 2},
    {"combining_acute", 0x0301, 0, 0},
    {"greek_alpha", 0x03B1, 1, 2},
    {"arabic_rub_el_hizb_was_a_mark", 0x06DE, 0, 0},
    {"hangul_choseong", 0x1100, 2, 2},
    {"hangul_jungseong", 0x1160, 0, 0},
    {"mongolian_vowel_separator_was_a_space", 0x180E, 1, 1},
    {"mongolian_ali_gali_was_a_letter", 0x1885, 1, 1},
    {"zero_width_space", 0x200B, 0, 0},
    {"left_angle_bracket", 0x2329, 2, 2},
    {"umbrella_was_ambiguous", 0x2614, 1, 2},
    {"box_drawing", 0x2500, 1, 2},
    {"ideographic_half_fill_space", 0x303F, 1, 1},
    {"ideographic_mark", 0x302E, 0, 0},
    {"cjk_ideograph", 0x4E00, 2, 2},
    {"yi_end", 0xA4CF, 2, 2},
    {"syloti_dvisvara_was_spacing", 0xA802, 1, 1},
    {"hangul_syllable", 0xAC00, 2, 2},
    {"private_use", 0xE000, 1, 2},
    {"fullwidth_a", 0xFF21, 2, 2},
    {"replacement_character", 0xFFFD, 1, 2},
    {"emoji_not_wide_in_5_0", 0x1F600, 1, 1},
    {"cjk_extension_b", 0x20000, 2, 2},
    {"plane_3_end", 0x3FFFD, 2, 2},
    {"plane_3_noncharacter", 0x3FFFE, 1, 1},
    {"language_tag", 0xE0001, 0, 0},
    {"variation_selector_17", 0xE0100, 0, 0},
    {"private_use_b_end", 0x10FFFD, 1, 2},
};

class CharWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(CharWidths, PlainAndCjk)
{
    // Both rules are called directly, so these cases don't set the switch or restore it.
    const WidthCase& c = GetParam();
    EXPECT_EQ(CharWidthPlain(c.ch), c.plain);
    EXPECT_EQ(CharWidthCjk(c.ch), c.cjk);
}

// The names become part of the test names, so they must be unique and use just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Unicode50, CharWidths, ::testing::ValuesIn(kWidths),
                         [](const ::testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.name); });

// Over every code point: 142 runs of zero-width characters from U+0300 on,
// and the CJK rule differs in 156 runs, each time making a 1 a 2.
TEST(CharWidthTables, TheRangeCountsOfTheTables)
{
    int zeroRuns = 0, ambiguousRuns = 0;
    bool inZero = false, inAmbiguous = false;
    for (uint32_t ch = 0; ch <= 0x10FFFF; ++ch) {
        int plain = CharWidthPlain(ch), cjk = CharWidthCjk(ch);
        // Starting at U+0300 keeps NUL, which also has width 0, from adding a run.
        bool zero = ch >= 0x300 && plain == 0;
        bool ambiguous = cjk != plain;
        if (ambiguous) {
            // ASSERT ends the test at the first bad code point; EXPECT could report the same fault
            // for thousands of them.
            ASSERT_EQ(plain, 1) << std::hex << ch;
            ASSERT_EQ(cjk, 2) << std::hex << ch;
        }
        // A run counts at its first code point only, when the previous one was outside. Three
        // neighbours in a row add 1 + 0 + 0, so adjoining table ranges count as one run.
        zeroRuns += zero && !inZero;
        ambiguousRuns += ambiguous && !inAmbiguous;
        inZero = zero;
        inAmbiguous = ambiguous;
    }
    EXPECT_EQ(zeroRuns, 142);
    EXPECT_EQ(ambiguousRuns, 156);
}

TEST(CharWidthSwitch, SelectsTheRuleForCharWidth)
{
    bool before = IsCjkAmbiguousWide();
    SetCjkAmbiguousWide(false);
    EXPECT_EQ(CharWidth(0x00A7), 1);
    EXPECT_EQ(CharWidth(0x4E00), 2);
    SetCjkAmbiguousWide(true);
    EXPECT_EQ(CharWidth(0x00A7), 2);
    // Turning the switch on must not widen a combining mark; just the ambiguous characters change.
    EXPECT_EQ(CharWidth(0x0301), 0);
    SetCjkAmbiguousWide(before);
}

}  // namespace
