// The terminal's text painter: one run of alike cells, its background, its
// characters at their own cells, bold by overstrike, line-drawing characters
// as lines, and four kinds of underline.
#pragma once

#include <QColor>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;

namespace Halyard {

// Style bits: the underline kind in the low three bits (1 solid, 2 dashed,
// 3 solid, 4 contrasting), then these.
const int kTextBold = 8;
const int kTextLineGlyphs = 16;

struct TextCellMetrics {
    double cellWidth;
    double cellHeight;
    double ascent;
    double underlineOffset;   // from the cell top
};

// `widths` has one entry per code point of `text`: 0 for a combining mark,
// else the cells the character takes.
void DrawTerminalText(QPainter& painter, const TextCellMetrics& metrics, QColor foreground, QColor background,
                      int style, double x, double y, const std::u32string& text, int cells,
                      const std::vector<uint8_t>& widths);

// Line-drawing characters drawn as lines: their arms (left 1, right 2, up 4,
// down 8; doubled lines in the high nibble), 0 when drawn as a glyph.
int LineGlyphArms(uint32_t ch);

}  // namespace Halyard
