/*
 * Pins the byte layout, defaults, copying and comparison of VLogFont and VMarginData. The offsets
 * matter because the records are stored as raw bytes; the later tests feed boundary input to the
 * height-to-size conversion, the 32-byte face area and the inequality operator. Each test builds
 * its own records, so they can run in any order.
 */
#include "foundation/text/font_records.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stddef.h>
#include <string.h>

#include <string>

namespace {

// Subtracts addresses inside a live object. Both arguments must be references into the same
// record: a field passed by value would be a copy with an unrelated address.
template <class R, class F>
size_t OffsetIn(const R& record, const F& field)
{
    return (size_t)((const char*)&field - (const char*)&record);
}

TEST(FontRecords, LayoutMatchesTheStoredBinaryForm)
{
    // The configuration stores these records byte for byte.
    VLogFont f("x");
    EXPECT_EQ(0u, OffsetIn(f, f.lfHeight));
    EXPECT_EQ(16u, OffsetIn(f, f.lfWeight));
    EXPECT_EQ(20u, OffsetIn(f, f.lfItalic));
    EXPECT_EQ(27u, OffsetIn(f, f.lfPitchAndFamily));
    EXPECT_EQ(28u, OffsetIn(f, f.lfFaceName));
    // The face starts at 28 and takes 32 bytes, so the size follows at 60 with no gap.
    EXPECT_EQ(60u, OffsetIn(f, f.size));
    VMarginData m;
    EXPECT_EQ(24u, OffsetIn(m, m.bottom));
}

TEST(FontRecords, FaceNameConstructorDefaults)
{
    VLogFont f("Courier New");
    EXPECT_EQ(0, f.lfHeight);
    EXPECT_EQ(0, f.lfWidth);
    EXPECT_EQ(400, f.lfWeight);
    EXPECT_EQ(1, f.lfCharSet);
    EXPECT_EQ(1, f.lfPitchAndFamily);
    EXPECT_EQ(0, f.lfQuality);
    EXPECT_EQ(0, f.size);
    EXPECT_STREQ("Courier New", f.lfFaceName);
    // Starts at index 11, the terminator itself. Stale bytes after it would end up in the stored
    // configuration.
    for (size_t i = strlen("Courier New"); i < sizeof(f.lfFaceName); i++)
        EXPECT_EQ(0, f.lfFaceName[i]) << "face area is zero-padded at " << i;
}

TEST(FontRecords, PixelHeightGivesNegatedHeightAndTruncatedSize)
{
    // The size is 7.5 times the absolute pixel height with the fraction dropped: 1 gives 7.5,
    // stored as 7. The sign of the input reaches only lfHeight, where it is reversed.
    const struct {
        int pixels;
        int32_t height;
        int32_t size;
    } cases[] = {
        {13, -13, 97},  // 97.5 truncated
        {-13, 13, 97},
        {16, -16, 120},
        {0, 0, 0},
        {1, -1, 7},
    };
    for (const auto& c : cases) {
        VLogFont f(c.pixels, "DejaVu Sans Mono");
        EXPECT_EQ(c.height, f.lfHeight) << c.pixels;
        EXPECT_EQ(c.size, f.size) << c.pixels;
        EXPECT_EQ(400, f.lfWeight);
    }
}

TEST(FontRecords, LongFaceNameKeepsThirtyTwoCharactersUnterminated)
{
    std::string forty(40, 'x');
    for (int i = 0; i < 40; i++)
        forty[i] = (char)('A' + i % 26);
    VLogFont a(forty.c_str());
    EXPECT_EQ(0, memcmp(a.lfFaceName, forty.data(), 32));
    EXPECT_NE(0, a.lfFaceName[31]);
    EXPECT_EQ(0, a.size) << "no terminator may spill into the size";

    // The two names differ only from the 33rd character on, which the record cannot hold, so the
    // records must compare equal.
    std::string otherTail = forty.substr(0, 32) + "different";
    VLogFont b(otherTail.c_str());
    EXPECT_FALSE(a != b);

    // Starts from a short name so that the assignment has to bring over all 32 bytes, with no
    // terminator to stop at.
    VLogFont c("short");
    c = a;
    EXPECT_FALSE(c != a);
    EXPECT_EQ(0, memcmp(c.lfFaceName, forty.data(), 32));
}

TEST(FontRecords, EveryFieldTakesPartInComparison)
{
    VLogFont base("Mono");
    base.Set(100, -13, 7, 1, 2, 700, 1, 0, 1, 0, 3, 2, 5, 49, "Mono");
    // One field changed at a time must show up as a difference.
    void (*changes[])(VLogFont&) = {
        [](VLogFont& f) { f.size++; },
        [](VLogFont& f) { f.lfHeight++; },
        [](VLogFont& f) { f.lfWidth++; },
        [](VLogFont& f) { f.lfEscapement++; },
        [](VLogFont& f) { f.lfOrientation++; },
        [](VLogFont& f) { f.lfWeight++; },
        [](VLogFont& f) { f.lfItalic++; },
        [](VLogFont& f) { f.lfUnderline++; },
        [](VLogFont& f) { f.lfStrikeOut++; },
        [](VLogFont& f) { f.lfCharSet++; },
        [](VLogFont& f) { f.lfOutPrecision++; },
        [](VLogFont& f) { f.lfClipPrecision++; },
        [](VLogFont& f) { f.lfQuality++; },
        [](VLogFont& f) { f.lfPitchAndFamily++; },
        [](VLogFont& f) { f.lfFaceName[0] = 'm'; },
    };
    // An unchanged copy must compare equal first; otherwise an operator that reports every pair as
    // different would pass the loop below.
    VLogFont same(base);
    EXPECT_FALSE(same != base);
    for (size_t i = 0; i < sizeof(changes) / sizeof(changes[0]); i++) {
        // A fresh copy each time keeps one change from hiding or adding to another.
        VLogFont f(base);
        changes[i](f);
        EXPECT_TRUE(f != base) << "change " << i;
    }
}

TEST(FontRecords, SetFromLogFontComputesSizeAndClearsTheOldFace)
{
    LOGFONTA lf;
    memset(&lf, 0, sizeof(lf));
    lf.lfHeight = -20;
    lf.lfWeight = 700;
    lf.lfQuality = 4;
    memcpy(lf.lfFaceName, "Sans", 5);
    VLogFont f("A much longer face name");
    f.SetFromLogFont(lf);
    EXPECT_EQ(150, f.size);
    EXPECT_EQ(-20, f.lfHeight);
    EXPECT_EQ(700, f.lfWeight);
    EXPECT_EQ(4, f.lfQuality);
    EXPECT_STREQ("Sans", f.lfFaceName);
    // Index 10 held the "g" of "longer" in the old name. Copying only up to the terminator of
    // "Sans" would leave it there.
    EXPECT_EQ(0, f.lfFaceName[10]);

    // A full, unterminated face is taken whole.
    memset(lf.lfFaceName, 'z', sizeof(lf.lfFaceName));
    f.SetFromLogFont(lf);
    EXPECT_EQ(0, memcmp(f.lfFaceName, lf.lfFaceName, 32));
}

TEST(FontRecords, Margins)
{
    VMarginData zero;
    EXPECT_FALSE(zero != VMarginData(0, 0, 0, 0));
    VMarginData m(0.5, 0.75, 1, 1.25);
    EXPECT_EQ(0.5, m.left);
    EXPECT_EQ(0.75, m.right);
    EXPECT_EQ(1.0, m.top);
    EXPECT_EQ(1.25, m.bottom);
    VMarginData copy;
    copy = m;
    EXPECT_FALSE(copy != m);
    copy.bottom = 2;
    EXPECT_TRUE(copy != m);
    // NaN is unequal to itself, so margins must be compared as numbers; a bytewise comparison
    // would call these equal.
    VMarginData nan(NAN, 0, 0, 0);
    EXPECT_TRUE(nan != nan);
}

}  // namespace
