/*
 * Paints one run of cells that share colours and style. The background goes down first, then the
 * text is walked one base character at a time, each placed by its column rather than by the font's
 * advance, and the underline comes last, over the characters. Each character is drawn as lines, a
 * scan line, a small control picture, a shaded block or ordinary text, the first that applies. The
 * painter must arrive with the terminal's font set, and its pen is changed on return.
 */
#include "halyard/view/terminal_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace Halyard {

namespace {

// One bit for each arm, so a shape is a sum: left and right make 3. Shifted up four bits the same
// sum means doubled lines, 0x30.
const int kLeft = 1, kRight = 2, kUp = 4, kDown = 8;

QString CharacterString(const std::u32string& text, size_t first, size_t last)
{
    return QString::fromUcs4(reinterpret_cast<const uint*>(text.data() + first), int(last - first));
}

QColor ContrastingColor(QColor color)
{
    // A value of 100 becomes about 150, and one of 200 becomes 100.
    return color.value() < 128 ? color.lighter(150) : color.darker(200);
}

// Shades and the full block fill the cell; the rest are arms from the centre.
bool DrawBlock(QPainter& painter, uint32_t ch, const QRectF& cell, QColor foreground, QColor background)
{
    // The weight of the foreground out of 255. With a foreground channel of 200 over 0, weight 64
    // gives 200 * 64 / 255 = 50. The result is an opaque colour, so it does not depend on what was
    // painted below.
    int alpha;
    switch (ch) {
    case 0x2588: alpha = 255; break;
    case 0x2593: alpha = 192; break;
    case 0x2592: alpha = 128; break;
    case 0x2591: alpha = 64; break;
    default: return false;
    }
    QColor mixed(
        (foreground.red() * alpha + background.red() * (255 - alpha)) / 255,
        (foreground.green() * alpha + background.green() * (255 - alpha)) / 255,
        (foreground.blue() * alpha + background.blue() * (255 - alpha)) / 255);
    painter.fillRect(cell, mixed);
    return true;
}

// The control pictures of the special-graphics set, which fixed-pitch fonts
// seldom hold: their two letters small, one at the top left and one at the
// bottom right of the cell. With `always` clear only when the font lacks the picture.
bool DrawControlPicture(QPainter& painter, uint32_t ch, const QRectF& cell, QColor foreground, bool always)
{
    const char* letters;
    switch (ch) {
    case 0x2409: letters = "HT"; break;
    case 0x240A: letters = "LF"; break;
    case 0x240B: letters = "VT"; break;
    case 0x240C: letters = "FF"; break;
    case 0x240D: letters = "CR"; break;
    case 0x2424: letters = "NL"; break;
    default: return false;
    }
    // Returning false here sends the character on to be drawn as text with the font's own picture.
    if (!always && QFontMetricsF(painter.font()).inFontUcs4(ch))
        return false;
    painter.save();
    QFont font = painter.font();
    // A cell 20 high gives 9 pixel letters; very small cells stop at 4.
    font.setPixelSize(std::max(4, int(cell.height() * 0.45)));
    font.setStretch(QFont::Condensed);
    painter.setFont(font);
    painter.setPen(foreground);
    QRectF top(cell.left(), cell.top(), cell.width() * 0.6, cell.height() * 0.5);
    QRectF bottom(cell.left() + cell.width() * 0.4, cell.top() + cell.height() * 0.5, cell.width() * 0.6,
                  cell.height() * 0.5);
    // Keeps the letters from spilling into neighbouring cells. A clip the caller has set is
    // narrowed, not replaced, and restore() brings it back along with the font and pen.
    painter.setClipRect(cell, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter.drawText(top, Qt::AlignLeft | Qt::AlignTop, QString(QChar(letters[0])));
    painter.drawText(bottom, Qt::AlignRight | Qt::AlignBottom, QString(QChar(letters[1])));
    painter.restore();
    return true;
}

void DrawArms(QPainter& painter, int arms, const QRectF& cell, QColor foreground)
{
    // Whole-pixel centre lines, so adjacent cells join without gaps.
    double cx = std::floor(cell.left() + cell.width() / 2);
    double cy = std::floor(cell.top() + cell.height() / 2);
    QPen pen(foreground, 1);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // Draws the strokes for one set of arms, moved by `offset` from the centre. An arm that is
    // absent ends at the centre pixel, one that is present runs to the cell's edge. For right and
    // down in an 8 by 16 cell at 0,0 the centre is 4,8: the horizontal stroke covers x 4 to 8 and
    // the vertical one y 8 to 16, sharing the corner pixel.
    auto line = [&](double offset, int which) {
        double left = which & kLeft ? cell.left() : cx + offset;
        double right = which & kRight ? cell.right() : cx + offset + 1;
        double top = which & kUp ? cell.top() : cy + offset;
        double bottom = which & kDown ? cell.bottom() : cy + offset + 1;
        if (which & (kLeft | kRight))
            painter.fillRect(QRectF(left, cy + offset, right - left, 1), foreground);
        if (which & (kUp | kDown))
            painter.fillRect(QRectF(cx + offset, top, 1, bottom - top), foreground);
    };
    if (arms & 0x0F)
        line(0, arms & 0x0F);
    // Doubled lines are two strokes one pixel either side of the centre, so with the centre at row
    // 8 they take rows 7 and 9 and leave row 8 open.
    if (arms & 0xF0) {
        line(-1, arms >> 4);
        line(1, arms >> 4);
    }
}

// The horizontal scan lines 1, 3, 7 and 9 (5 is the centre line): a line
// at their height in the cell, 1 at the top and 9 at the bottom.
bool DrawScanLine(QPainter& painter, uint32_t ch, const QRectF& cell, QColor foreground)
{
    int scan;
    switch (ch) {
    case 0x23BA: scan = 0; break;
    case 0x23BB: scan = 1; break;
    case 0x23BC: scan = 3; break;
    case 0x23BD: scan = 4; break;
    default: return false;
    }
    // Quarter steps over height - 1 keep the last line inside the cell. A cell 17 high at 0 gives
    // rows 0, 4, 12 and 16, and the centre line from DrawArms() falls on row 8.
    double y = std::floor(cell.top() + (cell.height() - 1) * scan / 4);
    painter.fillRect(QRectF(cell.left(), y, cell.width(), 1), foreground);
    return true;
}

}  // namespace

// No listed character has an empty set of arms, so 0 can serve as the answer for all others.
int LineGlyphArms(uint32_t ch)
{
    switch (ch) {
    case 0x2500: return kLeft | kRight;
    case 0x2502: return kUp | kDown;
    case 0x250C: return kRight | kDown;
    case 0x2510: return kLeft | kDown;
    case 0x2514: return kRight | kUp;
    case 0x2518: return kLeft | kUp;
    case 0x251C: return kUp | kDown | kRight;
    case 0x2524: return kUp | kDown | kLeft;
    case 0x252C: return kLeft | kRight | kDown;
    case 0x2534: return kLeft | kRight | kUp;
    case 0x253C: return kLeft | kRight | kUp | kDown;
    case 0x2550: return (kLeft | kRight) << 4;
    case 0x2551: return (kUp | kDown) << 4;
    default: return 0;
    }
}

void DrawTerminalText(QPainter& painter, const TextCellMetrics& metrics, QColor foreground, QColor background,
                      int style, double x, double y, const std::u32string& text, int cells,
                      const std::vector<uint8_t>& widths)
{
    // Covers the whole run, including cells past the end of the text, so nothing drawn there
    // before remains.
    painter.fillRect(QRectF(x, y, cells * metrics.cellWidth, metrics.cellHeight), background);
    painter.setPen(foreground);
    double baseline = y + metrics.ascent;
    int column = 0;
    size_t i = 0;
    while (i < text.size() && column < cells) {
        // A base character and the combining marks after it.
        size_t end = i + 1;
        // Marks have width 0 and join the character before them. With widths 1, 0, 1 the first
        // step takes two code points and one column, and the third code point lands in column 1.
        while (end < text.size() && end < widths.size() && widths[end] == 0)
            ++end;
        // A missing entry, or a mark with no base before it, counts as one cell, so the column
        // still advances.
        int width = i < widths.size() && widths[i] > 0 ? widths[i] : 1;
        double left = x + column * metrics.cellWidth;
        QRectF cell(left, y, width * metrics.cellWidth, metrics.cellHeight);
        uint32_t ch = text[i];
        int arms = (style & kTextLineGlyphs) ? LineGlyphArms(ch) : 0;
        bool glyphs = style & kTextLineGlyphs;
        // Without the line-glyph style, lines, scan lines and blocks are left to the font, and a
        // control picture is drawn by hand only if the font lacks it.
        if (arms) {
            DrawArms(painter, arms, cell, foreground);
        } else if (glyphs && DrawScanLine(painter, ch, cell, foreground)) {
            // drawn at its height in the cell
        } else if (DrawControlPicture(painter, ch, cell, foreground, glyphs)) {
            painter.setPen(foreground);
        } else if (!(glyphs && DrawBlock(painter, ch, cell, foreground, background)) && ch != ' ') {
            QString s = CharacterString(text, i, end);
            painter.drawText(QPointF(left, baseline), s);
            // The second strike, one pixel to the right, thickens the strokes without a bold font,
            // whose different advances could upset the cells.
            if (style & kTextBold)
                painter.drawText(QPointF(left + 1, baseline), s);
        }
        column += width;
        i = end;
    }
    // The low three bits hold the underline kind: style 12 is bold (8) with kind 4, the
    // contrasting colour.
    int underline = style & 7;
    if (underline) {
        QPen pen(underline == 4 ? ContrastingColor(foreground) : foreground, 1);
        pen.setCapStyle(Qt::FlatCap);
        if (underline == 2)
            pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        // The half pixel puts a line one pixel wide in the middle of a pixel row when the sum
        // before it is whole, instead of across two rows.
        double uy = y + metrics.underlineOffset + 0.5;
        painter.drawLine(QPointF(x, uy), QPointF(x + cells * metrics.cellWidth, uy));
    }
}

}  // namespace Halyard
