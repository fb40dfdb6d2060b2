// Size texts in English and French numeric locales.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/text/size_text.h"
#include "support/peer.h"

namespace {

// Sets LC_NUMERIC for one test and puts the old one back.
class NumericLocale {
public:
    // A null name only asks for the current locale. The answer is copied because a later setlocale
    // call may overwrite the storage it points to.
    explicit NumericLocale(const char* name) : m_old(setlocale(LC_NUMERIC, nullptr))
    {
        // For a locale that is not installed, setlocale returns null and changes nothing, so ok()
        // must be asked before any text is compared.
        m_ok = setlocale(LC_NUMERIC, name) != nullptr;
    }
    // The locale belongs to the whole process. Restoring it in the destructor also covers a test
    // that returns early.
    ~NumericLocale() { setlocale(LC_NUMERIC, m_old.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok;
};

// The last field is the expected return value: true when the text carries a unit, false for a bare
// count such as "1023".
struct SizeCase {
    uint64_t n;
    bool alwaysKb;
    bool grouped;
    const char* text;
    bool unit;
};

void Check(const SizeCase& c)
{
    // The preset text shows that the function replaces its output and does not append to it.
    VString out("junk");
    EXPECT_EQ(FormatSizeText(c.n, out, c.alwaysKb, c.grouped), c.unit) << c.n;
    EXPECT_STREQ(out.GetString(), c.text) << c.n << (c.alwaysKb ? " KB" : "") << (c.grouped ? " grouped" : "");
}

// Each unit is 1024 times the one before and is built from it, so the order matters. EB is 2^60,
// which leaves room for 3 * EB in 64 bits.
const uint64_t KB = 1024, MB = KB * KB, GB = MB * KB, TB = GB * KB, PB = TB * KB, EB = PB * KB;

TEST(SizeText, English)
{
    NumericLocale locale("en_US.UTF-8");
    if (!locale.ok())
        TW_SKIP_WITHOUT_PEER("locale en_US.UTF-8 is not generated (scripts/setup makes it)");
    // The byte count picks the unit, not the rounded figure: MB - 1 stays in kilobytes and reads
    // "1024.0 KB". Any partial kilobyte moves on to the next tenth, so 1536 bytes, exactly 1.5 KB,
    // reads 1.6, while 1.5 TB stays "1.50 TB".
    const SizeCase cases[] = {
        {0, false, false, "0", false},
        {1023, false, false, "1023", false},
        {1024, false, false, "1.0 KB", true},
        {1536, false, false, "1.6 KB", true},        // partial kilobyte shown upward
        {1025, false, false, "1.1 KB", true},
        {MB - 1, false, false, "1024.0 KB", true},
        {MB, false, false, "1.00 MB", true},
        {MB + 1, false, false, "1.01 MB", true},
        {5 * GB, false, false, "5.00 GB", true},
        {TB + TB / 2, false, false, "1.50 TB", true},
        {PB, false, false, "1.00 PB", true},
        {3 * EB, false, false, "3.00 EB", true},
        {100, true, false, "0.1 KB", true},
        {0, true, true, "0.0 KB", true},
        {MB, true, true, "1,024.0 KB", true},
        {5 * GB, true, true, "5,242,880.0 KB", true},
        {2 * MB + 5000, false, true, "2.01 MB", true},
    };
    for (const auto& c : cases)
        Check(c);
}

TEST(SizeText, French)
{
    NumericLocale locale("fr_FR.UTF-8");
    if (!locale.ok())
        TW_SKIP_WITHOUT_PEER("locale fr_FR.UTF-8 is not generated (scripts/setup makes it)");
    // The numeric locale changes the unit letters as well as the decimal sign: KB becomes Ko, MB
    // becomes Mo. A bare count stays without a unit.
    const SizeCase cases[] = {
        {1023, false, true, "1023", false},
        {1536, false, true, "1,6 Ko", true},
        {1536, false, false, "1,6 Ko", true},
        {MB, false, false, "1,00 Mo", true},
        {7 * GB, false, true, "7,00 Go", true},
        {TB, false, true, "1,00 To", true},
        {PB, false, true, "1,00 Po", true},
        {EB, false, true, "1,00 Eo", true},
    };
    for (const auto& c : cases)
        Check(c);

    // Grouping follows the locale's own separator.
    VString grouped;
    FormatGroupedNumber(1234567, grouped);
    // The separator is not spelled out, as it depends on the installed locale data and may take
    // several bytes. The checks look at both ends of the text and at its length: seven digits
    // alone would make exactly 7.
    const std::string text = grouped.GetString();
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    EXPECT_EQ(text.substr(0, 1), "1");
    EXPECT_EQ(text.substr(text.size() - 3), "567");
    EXPECT_GT(text.size(), 7u) << "digits are grouped";
}

TEST(SizeText, ByteCountStyles)
{
    NumericLocale locale("en_US.UTF-8");
    if (!locale.ok())
        TW_SKIP_WITHOUT_PEER("locale en_US.UTF-8 is not generated (scripts/setup makes it)");
    struct Case {
        uint64_t n;
        int style;
        const char* suffix;
        const char* text;
    };
    // Style 1 groups the digits, styles 2 and 3 switch to a size text, and 0 and 7 print plain
    // digits. Style 2 keeps 100 as bytes and rounds to the nearest tenth: 1587 / 1024 is about
    // 1.55, just under the tie, hence 1.5. A null suffix adds nothing.
    const Case cases[] = {
        {1234567, 1, " bytes", "1,234,567 bytes"},
        {100, 2, " bytes", "100 bytes"},
        {2048, 2, " bytes", "2.0 KB"},
        {1536, 2, " bytes", "1.5 KB"},  // nearest, where the size texts round up
        {1587, 2, " bytes", "1.5 KB"},
        {512, 3, " bytes", "0.6 KB"},
        {1234567, 0, " bytes", "1234567 bytes"},
        {1234567, 7, nullptr, "1234567"},
        {18446744073709551615ull, 0, nullptr, "18446744073709551615"},
    };
    for (const auto& c : cases) {
        VString out;
        FormatByteCount(c.n, out, c.style, c.suffix);
        EXPECT_STREQ(out.GetString(), c.text) << c.n << " style " << c.style;
    }
}

// "C" stands for the user's default locale from the environment.
TEST(SizeText, NumericLocaleOfTheProcess)
{
    {
        NumericLocale locale("fr_FR.UTF-8");
        if (!locale.ok())
            TW_SKIP_WITHOUT_PEER("locale fr_FR.UTF-8 is not generated (scripts/setup makes it)");
        EXPECT_EQ(GetNumericLocale().name(), std::locale("fr_FR.UTF-8").name());
    }
    NumericLocale c("C");
    // The expected name comes from the environment, so it differs between machines and cannot be a
    // literal.
    EXPECT_EQ(GetNumericLocale().name(), std::locale("").name());
}

// The transfer lines' seconds and rates: what printf's "%.2f" writes, in
// both decimal points, for halves that tie, values a step either side of a
// hundredth, the large and the ones printf is left to.
TEST(SizeText, FixedHundredthsAreThoseOfPrintf)
{
    std::vector<double> values = {0,     0.004,  0.005,   0.0049999, 0.015, 0.125, 0.375, 0.625, 0.875,
                                  1.005, 2.675,  1.115,   0.995,     9.995, 99.995, 1e-300, 4000.0, 1333.3333333,
                                  1e12,  9.99999999999e12, 1e13, 1e20, -0.5, -0.001, -0.0, 5e-324};
    // Adds each value and its three nearest representable neighbours on both sides, where a
    // rounding shortcut is most likely to part from printf.
    for (double v : {0.01, 0.125, 2.675, 12345.675, 9.995e11})
        for (int step = -3; step <= 3; step++) {
            double near = v;
            for (int k = 0; k < (step < 0 ? -step : step); k++)
                near = std::nextafter(near, step < 0 ? 0.0 : 1e300);
            values.push_back(near);
        }
    // The fixed seed gives the same values on each run; the unsigned product wraps modulo 2^64 by
    // definition.
    uint64_t seed = 12345;
    for (int i = 0; i < 2000; i++) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The shift leaves 53 bits, as many as a double holds exactly, so unit lies in [0, 1). The
        // power of ten below runs from -3 to 10.
        double unit = double(seed >> 11) / double(1ull << 53);
        values.push_back(unit * std::pow(10.0, double(i % 14) - 3));
    }
    values.push_back(std::nan(""));
    values.push_back(HUGE_VAL);
    for (const char* name : {"C", "fr_FR.UTF-8"}) {
        NumericLocale locale(name);
        if (!locale.ok())
            TW_SKIP_WITHOUT_PEER("locale fr_FR.UTF-8 is not generated (scripts/setup makes it)");
        for (double v : values) {
            char expected[512];
            // snprintf follows LC_NUMERIC too, so the expected text gets its decimal comma from
            // the same locale.
            snprintf(expected, sizeof expected, "%.2f", v);
            std::string out = "x";
            AppendFixedHundredths(out, v);
            // Neighbouring doubles can look alike in decimal, so a failure prints the value in
            // hexadecimal floating point. The leading "x" proves that the text is appended.
            EXPECT_EQ(out, std::string("x") + expected) << name << " " << std::hexfloat << v;
        }
    }
}

}  // namespace
