// One run of terminal cells painted into an image and read back pixel by
// pixel: background, glyphs, bold, the three underlines and the box lines.
#include "options/painter/text_run_painter.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <functional>
#include <string>

#include "widgets/widget_test_support.h"

namespace {

// Colours are 0xRRGGBB, as Rgb() unpacks them. Background, foreground and the white of the
// untouched image all differ, so a pixel's exact value tells who painted it.
const uint32_t kFore = 0x102030, kBack = 0x00C0FF;
const QRgb kWhite = qRgb(255, 255, 255);
// The run starts away from the image's corner, so pixels outside it can be checked too. kOffset
// counts down from kY: the underline is looked for on row 4 + 12 = 16.
const int kX = 5, kY = 4, kOffset = 12;

struct Painted {
    QImage image;
    int width = 0;
    int cell = 0;
    int row = 0;
};

// Paints one run on a white image and keeps what the checks measure with: `width` is DrawTextRun's
// own answer, `cell` the advance of a blank, `row` ascent plus descent without leading.
Painted Paint(const QString& text, unsigned attributes, uint32_t fore = kFore)
{
    twtest::App();
    QFont font("DejaVu Sans Mono", 12);
    // Without antialiasing a glyph pixel is exactly the foreground colour. Blended edge pixels
    // would break the equality checks and the pixel counts below.
    font.setStyleStrategy(QFont::NoAntialias);
    Painted p;
    p.image = QImage(200, 40, QImage::Format_RGB32);
    p.image.fill(kWhite);
    QPainter painter(&p.image);
    painter.setFont(font);
    QFontMetrics metrics(painter.font());
    p.cell = metrics.horizontalAdvance(QLatin1Char(' '));
    p.row = metrics.ascent() + metrics.descent();
    p.width = DrawTextRun(metrics, &painter, fore, kBack, attributes, kX, kY, kOffset, text);
    return p;
}

// Opaque like the pixels of a Format_RGB32 image, so the two compare directly: 0x102030 becomes
// red 16, green 32, blue 48.
QRgb Rgb(uint32_t c) { return qRgb(int(c >> 16) & 255, int(c >> 8) & 255, int(c) & 255); }

TEST(DrawTextRun, PlainTextFillsTheRunAndAnswersItsWidth)
{
    Painted p = Paint("ab", 0);
    EXPECT_EQ(p.width, 2 * p.cell);
    EXPECT_EQ(p.image.pixel(kX, kY), Rgb(kBack));
    // The far corner is the last pixel inside the run. One column or one row further the image
    // must still be white, which pins both extents exactly.
    EXPECT_EQ(p.image.pixel(kX + p.width - 1, kY + p.row - 1), Rgb(kBack));
    EXPECT_EQ(p.image.pixel(kX + p.width, kY), kWhite);
    EXPECT_EQ(p.image.pixel(kX, kY + p.row), kWhite);
    int glyph = 0;
    for (int y = kY; y < kY + p.row; ++y)
        for (int x = kX; x < kX + p.width; ++x)
            glyph += p.image.pixel(x, y) == Rgb(kFore);
    // A loose lower bound: the exact number of glyph pixels depends on the font rendering.
    EXPECT_GT(glyph, 10);

    Painted empty = Paint("", 0);
    EXPECT_EQ(empty.width, 0);
    QImage blank(200, 40, QImage::Format_RGB32);
    blank.fill(kWhite);
    EXPECT_EQ(empty.image, blank);
}

TEST(DrawTextRun, BoldDrawsTheGlyphsAgainOnePixelRight)
{
    Painted plain = Paint("ab", 0), bold = Paint("ab", kRunBold);
    // A bold pixel is set where the plain run has one at x or at x - 1. The loop starts at kX + 1
    // so that x - 1 stays inside the run.
    for (int y = kY; y < kY + plain.row; ++y)
        for (int x = kX + 1; x < kX + plain.width; ++x) {
            bool expected = plain.image.pixel(x, y) == Rgb(kFore) || plain.image.pixel(x - 1, y) == Rgb(kFore);
            ASSERT_EQ(bold.image.pixel(x, y) == Rgb(kFore), expected) << x << "," << y;
        }
}

TEST(DrawTextRun, Underlines)
{
    // `value` goes in as the attributes. 1 and 3 give a solid line and 2 a dashed one; with 4 the
    // line's colour depends on the text colour.
    struct Case {
        const char* name;
        unsigned value;
        uint32_t fore;
        QRgb line;
        bool dashed;
    } cases[] = {
        {"solid", 1, kFore, Rgb(kFore), false},
        {"other_values_are_solid", 3, kFore, Rgb(kFore), false},
        {"dashed", 2, kFore, Rgb(kFore), true},
        {"gray_under_black", 4, 0x000000, QColor(Qt::gray).rgb(), false},
        {"half_bright_under_white", 4, 0xFFFFFF, QColor(Qt::white).darker(200).rgb(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Blanks: nothing but the line on the underline row.
        Painted p = Paint("    ", c.value, c.fore);
        int on = 0;
        for (int x = kX; x < kX + p.width; ++x)
            on += p.image.pixel(x, kY + kOffset) == c.line;
        // A dashed line has to leave gaps: some pixels of the row carry the line's colour, but not
        // the whole width.
        if (c.dashed) {
            EXPECT_GT(on, 0);
            EXPECT_LT(on, p.width);
        } else {
            EXPECT_EQ(on, p.width);
        }
        EXPECT_EQ(p.image.pixel(kX, kY + kOffset - 1), Rgb(kBack));
    }
}

TEST(DrawTextRun, BoxCharactersAreLinesToTheCellEdges)
{
    // Which arms each character has: left, right, up, down from the middle.
    struct Case {
        const char* name;
        char16_t c;
        bool left, right, up, down;
    } cases[] = {
        {"horizontal", 0x2500, true, true, false, false}, {"vertical", 0x2502, false, false, true, true},
        {"down_right", 0x250C, false, true, false, true}, {"down_left", 0x2510, true, false, false, true},
        {"up_right", 0x2514, false, true, true, false},   {"up_left", 0x2518, true, false, true, false},
        {"vertical_right", 0x251C, false, true, true, true}, {"vertical_left", 0x2524, true, false, true, true},
        {"horizontal_down", 0x252C, true, true, false, true}, {"horizontal_up", 0x2534, true, true, true, false},
        {"cross", 0x253C, true, true, true, true},
    };
    for (const Case& c : cases) {
        for (bool bold : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bold ? " bold" : ""));
            // The character in the second cell, after a blank.
            Painted p = Paint(QString(" ") + QChar(c.c), kRunLineDrawing | (bold ? kRunBold : 0));
            // With a cell 10 wide, `left` is 15 and midX 20; the side arms are then probed at x =
            // 16 and x = 23, just inside the cell.
            const int left = kX + p.cell, midX = left + p.cell / 2, midY = kY + p.row / 2;
            auto fore = [&](int x, int y) { return p.image.pixel(x, y) == Rgb(kFore); };
            EXPECT_TRUE(fore(midX, midY));
            EXPECT_EQ(fore(left + 1, midY), c.left);
            EXPECT_EQ(fore(left + p.cell - 2, midY), c.right);
            EXPECT_EQ(fore(midX, kY + 1), c.up);
            EXPECT_EQ(fore(midX, kY + p.row - 1), c.down);
            // Bold is looked for as a second column right of the vertical arm. The probe sits at
            // the end of an arm because on the middle row a right arm would cover midX + 1 anyway.
            if (c.up || c.down) {
                EXPECT_EQ(fore(midX + 1, c.up ? kY + 1 : kY + p.row - 1), bold);
            }
            // The blank before it is only background.
            for (int x = kX; x < left - 1; ++x)
                ASSERT_EQ(p.image.pixel(x, midY), Rgb(kBack)) << x;
        }
    }
}

TEST(DrawTextRun, ALetterInALineDrawingRunLeavesOnlyTheBackground)
{
    Painted p = Paint(QString(QChar(0x2500)) + "a" + QChar(0x2500), kRunLineDrawing);
    for (int y = kY; y < kY + p.row; ++y)
        for (int x = kX + p.cell + 1; x < kX + 2 * p.cell; ++x)
            ASSERT_EQ(p.image.pixel(x, y), Rgb(kBack)) << x << "," << y;
}

TEST(DefaultTerminalFont, DejaVuSansMonoSixteen)
{
    VStringI family;
    // Starts at 0, so the 16 can only come from the call.
    int size = 0;
    GetDefaultTerminalFont(family, size);
    EXPECT_STREQ(family.GetString(), "DejaVu Sans Mono");
    EXPECT_EQ(size, 16);
}

}  // namespace
