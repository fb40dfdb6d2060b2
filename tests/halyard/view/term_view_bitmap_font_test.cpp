// The zoom and font-scaling branches for fonts that come in listed sizes
// only. The installed fonts are all scalable, so the test makes a bitmap
// family of three sizes and a fontconfig file that admits bitmap fonts.
#include "halyard/view/term_view.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "widgets/helpers/font_conversion.h"
#include "view_bed.h"

namespace {

using twtest::ViewBed;

const char kFamily[] = "Tw Listed Mono";

// A character-cell font of `pixels` height: every printable character a filled box.
void WriteBdf(const std::string& path, int pixels)
{
    int width = pixels / 2, ascent = pixels * 3 / 4, descent = pixels - ascent;
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "STARTFONT 2.1\nFONT -tw-%s-medium-r-normal--%d-%d-75-75-c-%d-iso10646-1\n", kFamily, pixels,
            pixels * 10, width * 10);
    fprintf(f, "SIZE %d 75 75\nFONTBOUNDINGBOX %d %d 0 %d\n", pixels, width, pixels, -descent);
    fprintf(f, "STARTPROPERTIES 10\nFAMILY_NAME \"%s\"\nWEIGHT_NAME \"Medium\"\nSLANT \"R\"\n", kFamily);
    fprintf(f, "PIXEL_SIZE %d\nPOINT_SIZE %d\nSPACING \"C\"\nAVERAGE_WIDTH %d\n", pixels, pixels * 10, width * 10);
    fprintf(f, "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nFONT_ASCENT %d\nFONT_DESCENT %d\n", ascent,
            descent);
    fprintf(f, "ENDPROPERTIES\nCHARS 95\n");
    for (int ch = 32; ch < 127; ++ch) {
        fprintf(f, "STARTCHAR c%d\nENCODING %d\nSWIDTH 500 0\nDWIDTH %d 0\nBBX %d %d 0 %d\nBITMAP\n", ch, ch, width,
                width, pixels, -descent);
        int bytes = (width + 7) / 8;
        for (int row = 0; row < pixels; ++row) {
            for (int b = 0; b < bytes; ++b)
                fprintf(f, "%02X", ch == ' ' || row == 0 || row == pixels - 1 ? 0 : 0x7E);
            fprintf(f, "\n");
        }
        fprintf(f, "ENDCHAR\n");
    }
    fprintf(f, "ENDFONT\n");
    fclose(f);
}

// Before the toolkit reads its fonts: the three sizes and a configuration that admits them.
bool InstallListedFamily()
{
    static twtest::TempDir* folder = &twtest::ProgramTempDir("bitmapfonts");
    std::string dir = folder->path();
    for (int pixels : {12, 16, 20})
        WriteBdf(dir + "/listed" + std::to_string(pixels) + ".bdf", pixels);
    std::string conf = dir + "/fonts.conf";
    FILE* f = fopen(conf.c_str(), "w");
    if (!f)
        return false;
    fprintf(f, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
               "<dir>%s</dir>\n<dir>/usr/share/fonts</dir>\n<cachedir>%s/cache</cachedir>\n</fontconfig>\n",
            dir.c_str(), dir.c_str());
    fclose(f);
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    return true;
}

VLogFont Spec(const QFont& font)
{
    VLogFont spec("");
    QFontToLogFont(spec, font);
    return spec;
}

TEST(TermViewListedSizes, ZoomStepsAndScalingUseTheListedSizes)
{
    if (qApp)
        GTEST_SKIP() << "the toolkit read its fonts before this test: run it in a process of its own";
    ASSERT_TRUE(InstallListedFamily());
    ViewBed bed([](TerminalConfig& t) { t.m_resizeMode.SetValue(2); });
    QFontDatabase database;
    if (!database.families().contains(kFamily))
        GTEST_SKIP() << "fontconfig did not take the bitmap family " << kFamily;
    ASSERT_FALSE(database.isSmoothlyScalable(kFamily));
    QList<int> sizes = database.smoothSizes(kFamily, QString());
    ASSERT_EQ(sizes.size(), 3) << "the three bitmap sizes";
    std::sort(sizes.begin(), sizes.end());

    QFont font(kFamily);
    // Zoom from a listed size, from one between two listed sizes, and past the ends.
    struct Case {
        const char* name;
        int from, step, to;   // to 0: no change
    };
    const Case cases[] = {
        {"up one listed size", sizes[0], 1, sizes[1]},
        {"down one listed size", sizes[2], -1, sizes[1]},
        {"from between two sizes, up: one beyond the next", sizes[1] + 1, 1, sizes[2]},
        {"from between two sizes, down: held at the smallest", sizes[1] - 1, -1, sizes[0]},
        {"the largest, up: nothing", sizes[2], 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        font.setPointSize(c.from);
        bed.view->SetFont(Spec(font));
        ASSERT_EQ(bed.view->GetFont().family(), QString(kFamily));
        EXPECT_EQ(bed.view->ZoomFontBy(c.step), c.to != 0);
        EXPECT_EQ(bed.view->GetFont().pointSize(), c.to ? c.to : c.from);
    }

    // "Resize Mode" 1: the largest listed size whose cells fit.
    bed.session()->Terminal().m_resizeMode.SetValue(1);
    font.setPointSize(sizes[2]);
    bed.view->SetFont(Spec(font));
    double largest = bed.view->GetCellHeight();
    bed.view->resize(int(bed.view->GetCellWidth() * 80), int(largest * 24 - 1));
    twtest::UntilQueuedRan();
    EXPECT_EQ(bed.view->GetFont().pointSize(), sizes[1]);
    EXPECT_LE(bed.view->GetCellHeight() * 24, largest * 24 - 1);
    bed.Type("seq 1 12");
    EXPECT_TRUE(bed.WaitFor("12\n")) << bed.Screen();
    bed.Shot("listed_size_scaled");
    // Nothing fits: the smallest listed size stays.
    bed.view->resize(200, 40);
    twtest::UntilQueuedRan();
    EXPECT_EQ(bed.view->GetFont().pointSize(), sizes[0]);
}

}  // namespace
