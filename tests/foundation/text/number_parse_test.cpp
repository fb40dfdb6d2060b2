/*
 * Checks the functions that turn narrow and wide text into integers, and one that formats a double
 * as wide text. Tables drive most tests: a row's ASCII text is parsed as it stands and again
 * through its widened twin, so both character types must agree. Outputs are preset to values such
 * as 99 or 77 that no row expects, which makes an unwanted write visible. Two families are told
 * apart: strict parsers judge the whole text and allow a blank tail, while prefix parsers stop at
 * the first foreign character and can report how far they got.
 */
#include "foundation/text/number_parse.h"

#include "foundation/text/vunicode_string.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

// The wide twin of an ASCII text.
std::wstring Widen(const char* s)
{
    // Converts char by char, so it suits ASCII only; the zero terminator ends the text. Callers
    // use c_str() on the temporary, which lives until the full expression ends.
    return std::wstring(s, s + strlen(s));
}

// The value counts only in rows with ok set; in failing rows it is a filler.
struct Strict32Case {
    const char* text;
    bool ok;
    uint32_t value;
};

TEST(NumberParse, StringToUInt32AcceptsOnlyANumberInRangeWithBlankTail)
{
    const Strict32Case cases[] = {
        {"4294967295", true, 4294967295u},
        {" 12 ", true, 12},
        {"0", true, 0},
        {"+7", true, 7},
        {"4294967296", false, 0},
        {"18446744073709551616", false, 0},  // beyond 64 bits too
        {"-1", false, 0},
        {" -0", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"x", false, 0},
    };
    for (const Strict32Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both narrow parsers write to the same variable. After a refused text, 99 shows that
        // neither wrote; after an accepted one, the value seen is the one StringToULong stored
        // last.
        uint32_t narrow = 99, wide = 99;
        EXPECT_EQ(c.ok, StringToUInt32(c.text, &narrow));
        EXPECT_EQ(c.ok, StringToUInt32(Widen(c.text).c_str(), &wide));
        EXPECT_EQ(c.ok, StringToULong(c.text, &narrow));
        if (c.ok) {
            EXPECT_EQ(c.value, narrow);
            EXPECT_EQ(c.value, wide);
        } else {
            EXPECT_EQ(99u, narrow) << "a failed parse must not write";
            EXPECT_EQ(99u, wide);
        }
    }
}

// A false result does not always mean an untouched output: "12x" is refused yet leaves 12 behind,
// while text out of range, as tested above, leaves the old value.
TEST(NumberParse, StrictParserStoresTheValueBeforeRejectingTheTail)
{
    uint32_t value = 0;
    EXPECT_FALSE(StringToUInt32("12x", &value));
    EXPECT_EQ(12u, value);
    int32_t signedValue = 0;
    EXPECT_FALSE(StringToInt32(L"-3 4", &signedValue));
    EXPECT_EQ(-3, signedValue);
}

TEST(NumberParse, NullTextFailsEverywhere)
{
    uint32_t u = 5;
    uint64_t u64 = 5;
    int32_t i = 5;
    size_t used = 5;
    // The casts pick the overload; a bare nullptr would fit the narrow and the wide form equally
    // well.
    EXPECT_FALSE(StringToUInt32((const char*)nullptr, &u));
    EXPECT_FALSE(ParseUInt64((const wchar_t*)nullptr, &u64, &used));
    EXPECT_FALSE(ParseInt32((const char*)nullptr, &i));
    EXPECT_FALSE(IsDecimalNumber((const char*)nullptr));
    EXPECT_EQ(5u, u);
    EXPECT_EQ(5u, used);
}

TEST(NumberParse, SignedAndSixteenAndSixtyFourBitRanges)
{
    int32_t i = 0;
    EXPECT_TRUE(StringToInt32("-2147483648", &i));
    EXPECT_EQ(INT32_MIN, i);
    EXPECT_TRUE(StringToInt32("2147483647", &i));
    EXPECT_EQ(INT32_MAX, i);
    EXPECT_FALSE(StringToInt32("2147483648", &i));
    EXPECT_FALSE(StringToInt32("-2147483649", &i));
    EXPECT_FALSE(StringToInt32("99999999999999999999", &i));  // strtoll overflow

    uint16_t s = 0;
    EXPECT_TRUE(StringToUInt16("65535", &s));
    EXPECT_EQ(65535, s);
    EXPECT_FALSE(StringToUInt16("65536", &s));
    // A minus sign is refused, not wrapped round to 65535.
    EXPECT_FALSE(StringToUInt16(L"-1", &s));

    uint64_t v = 0;
    EXPECT_TRUE(StringToUInt64("18446744073709551615", &v));
    EXPECT_EQ(UINT64_MAX, v);
    EXPECT_FALSE(StringToUInt64("18446744073709551616", &v));
    EXPECT_FALSE(StringToUInt64(L"18446744073709551616", &v));
    EXPECT_FALSE(StringToUInt64("-5", &v));
    EXPECT_TRUE(HexStringToUInt64("FFFFFFFFFFFFFFFF", &v));
    EXPECT_EQ(UINT64_MAX, v);
    // The 0x prefix and the trailing blank are both accepted: 1 * 16 + 15 = 31.
    EXPECT_TRUE(HexStringToUInt64(L"0x1f ", &v));
    EXPECT_EQ(31u, v);
}

// The consumed count starts at the beginning of the text, so it includes leading blanks and the
// base prefix: "  42" uses 4 characters, and so does "0x10z".
struct PrefixCase {
    const char* text;
    int base;
    bool ok;
    uint32_t value;
    size_t consumed;
};

TEST(NumberParse, PrefixParsersReportTheCharactersUsed)
{
    // In base 8, "779" stops at the 9 after 7 * 8 + 7 = 63. The last row is 2^32, one more than 32
    // bits hold.
    const PrefixCase cases[] = {
        {"12abc", 10, true, 12, 2},
        {"  42", 10, true, 42, 4},
        {"5-3", 10, true, 5, 1},  // the '-' after the number is no sign
        {"-5", 10, false, 0, 0},
        {"ff", 16, true, 255, 2},
        {"0x10z", 16, true, 16, 4},
        {"779", 8, true, 63, 2},
        {"abc", 10, false, 0, 0},
        {"100000000", 16, false, 0, 0},
    };
    for (const PrefixCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " base " + std::to_string(c.base));
        uint32_t value = 77;
        size_t used = 77;
        EXPECT_EQ(c.ok, ParseUInt32(c.text, &value, &used, c.base));
        EXPECT_EQ(c.ok ? c.value : 77u, value);
        EXPECT_EQ(c.ok ? c.consumed : 77u, used);
        // Reset, or the wide call could pass on what the narrow one left.
        value = used = 77;
        EXPECT_EQ(c.ok, ParseUInt32(Widen(c.text).c_str(), &value, &used, c.base));
        EXPECT_EQ(c.ok ? c.value : 77u, value);
        EXPECT_EQ(c.ok ? c.consumed : 77u, used);
    }

    uint32_t value = 0;
    size_t used = 0;
    EXPECT_TRUE(ParseOctalULong("17 ", &value, &used));
    EXPECT_EQ(15u, value);
    EXPECT_TRUE(ParseHexUInt32(L"Beef!", &value, &used));
    EXPECT_EQ(0xBEEFu, value);
    EXPECT_EQ(4u, used);
    int32_t i = 0;
    EXPECT_TRUE(ParseInt32("-12 apples", &i));
    EXPECT_EQ(-12, i);
    uint16_t s = 0;
    EXPECT_TRUE(ParseUInt16("80/tcp", &s, &used));
    EXPECT_EQ(80, s);
    EXPECT_EQ(2u, used);
}

// A leading 0x selects hexadecimal, another leading 0 octal, anything else decimal, so "017" is 1
// * 8 + 7 = 15 but "17" is 17.
TEST(NumberParse, AnyBaseChoosesTheBaseFromThePrefix)
{
    const Strict32Case cases[] = {
        {"0x1F", true, 31},
        {"017", true, 15},
        {"17", true, 17},
        {"0", true, 0},
        {"08", false, 0},  // octal stops at 8, which is then a non-blank tail
    };
    for (const Strict32Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t value = 0;
        EXPECT_EQ(c.ok, AnyBaseStringToUInt32(c.text, &value));
        if (c.ok) {
            EXPECT_EQ(c.value, value);
        }
        EXPECT_EQ(c.ok, AnyBaseStringToULong(Widen(c.text).c_str(), &value));
    }
    uint32_t value = 0;
    EXPECT_TRUE(OctalStringToUInt32("777", &value));
    EXPECT_EQ(511u, value);
    EXPECT_FALSE(OctalStringToULong("8", &value));
}

// True does not promise a digit: text of blanks alone passes, though empty text fails. Signs are
// refused here, unlike in the strict parsers, which take "+7".
TEST(NumberParse, IsDecimalNumberAndBlankTests)
{
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"", false}, {"   ", true}, {" 42 ", true}, {"42", true},
        {"4 2", false}, {"-4", false}, {"+4", false}, {"4a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, IsDecimalNumber(c.text));
        EXPECT_EQ(c.expected, IsDecimalNumber(Widen(c.text).c_str()));
    }
    EXPECT_TRUE(IsBlankFrom("ab \t\n", 2));
    EXPECT_FALSE(IsBlankFrom("ab \tx", 2));
    // A start index equal to the length leaves nothing to look at, and that counts as blank.
    EXPECT_TRUE(IsBlankFrom(L"ab", 2));
    EXPECT_TRUE(IsSpaceChar('\v'));
    EXPECT_FALSE(IsSpaceChar((char)0xA0));  // not space in the C locale as a byte
    EXPECT_FALSE(IsDigitChar('a'));
}

TEST(NumberParse, FormatDoubleUsesTheWideFormat)
{
    EXPECT_STREQ(L"1.50 KB/s", FormatDouble(L"%.2f KB/s", 1.5).GetString());
    EXPECT_STREQ(L"2", FormatDouble(L"%.0f", 2.4).GetString());
    // 1e300 in fixed notation needs more than 256 characters.
    EXPECT_TRUE(FormatDouble(L"%f", 1e300).IsEmpty());
    // The zero flag pads "1.0" to a width of 255, a length that still comes back whole, where the
    // longer text above gave an empty string.
    EXPECT_EQ(255, FormatDouble(L"%0255.1f", 1.0).GetLength());
}

}  // namespace
