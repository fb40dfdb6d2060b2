/*
 * Paints one run of terminal cells in layers: the background rectangle, then text or box-drawing
 * lines, then the underline. Positions come from one cell size, the advance of a space by ascent
 * plus descent, so character i starts at x + i * cellWidth. That size is taken from the metrics
 * passed in, while text is drawn in the painter's own font, so both must describe the same
 * fixed-width font. The painter's pen and brush are left changed.
 */
#include "options/painter/text_run_painter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// 0xFF8000 gives red 255, green 128, blue 0.
QColor Rgb(uint32_t value) { return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF)); }

struct Cell {
    int left, right, top, bottom, midX, midY;
};

// The lines of one box-drawing character; false for any other character.
bool DrawBoxCharacter(QPainter* painter, QChar c, const Cell& k)
{
    auto line = [&](int x1, int y1, int x2, int y2) { painter->drawLine(x1, y1, x2, y2); };
    auto across = [&] { line(k.left, k.midY, k.right, k.midY); };
    auto full = [&] { line(k.midX, k.top, k.midX, k.bottom); };
    switch (c.unicode()) {
    case 0x2500: across(); break;
    case 0x2502: full(); break;
    // Corners run through the middle of the cell. With left 10, top 0, width 8 and height 16, this
    // one goes from (14, 16) up to (14, 8) and on to (18, 8).
    case 0x250C: line(k.midX, k.bottom, k.midX, k.midY); line(k.midX, k.midY, k.right, k.midY); break;
    case 0x2510: line(k.left, k.midY, k.midX, k.midY); line(k.midX, k.midY, k.midX, k.bottom); break;
    case 0x2514: line(k.midX, k.top, k.midX, k.midY); line(k.midX, k.midY, k.right, k.midY); break;
    case 0x2518: line(k.midX, k.top, k.midX, k.midY); line(k.midX, k.midY, k.left, k.midY); break;
    case 0x251C: full(); line(k.midX, k.midY, k.right, k.midY); break;
    case 0x2524: full(); line(k.left, k.midY, k.midX, k.midY); break;
    case 0x252C: across(); line(k.midX, k.midY, k.midX, k.bottom); break;
    case 0x2534: across(); line(k.midX, k.top, k.midX, k.midY); break;
    case 0x253C: across(); full(); break;
    default: return false;
    }
    return true;
}

void DrawLines(QPainter* painter, const QString& text, int x, int y, int cellWidth, int rowHeight)
{
    for (int i = 0; i < text.size(); ++i) {
        int left = x + i * cellWidth;
        // A cell's right edge is the next cell's left edge, and its bottom the next row's top, so
        // lines of neighbouring cells join without a gap.
        Cell cell{left, left + cellWidth, y, y + rowHeight, left + cellWidth / 2, y + rowHeight / 2};
        DrawBoxCharacter(painter, text[i], cell);
    }
}

QPen UnderlinePen(unsigned underline, const QColor& foreground, int thickness)
{
    QPen pen(foreground, thickness);
    if (underline == 2) {
        pen.setStyle(Qt::DashLine);
    } else if (underline == 4) {
        // Black needs a case of its own: lighter() scales the brightness, and zero stays zero.
        if (foreground == Qt::black)
            pen.setColor(Qt::gray);
        else
            pen.setColor(foreground.lightness() < 128 ? foreground.lighter(150) : foreground.darker(200));
    }
    return pen;
}

}  // namespace

int DrawTextRun(const QFontMetrics& metrics, QPainter* painter, uint32_t foreground, uint32_t background,
                unsigned attributes, int x, int y, int underlineOffset, const QString& text)
{
    const int cellWidth = metrics.horizontalAdvance(QLatin1Char(' '));
    const int rowHeight = metrics.ascent() + metrics.descent();
    const int width = text.size() * cellWidth;
    // Returns before the painter is touched, so an empty run changes neither pixels nor pen.
    if (width <= 0)
        return 0;
    const QColor fore = Rgb(foreground), back = Rgb(background);
    painter->fillRect(QRect(x, y, width, rowHeight), back);
    painter->setPen(fore);
    painter->setBrush(back);
    const bool bold = (attributes & kRunBold) != 0;
    if (attributes & kRunLineDrawing) {
        painter->setPen(QPen(fore, std::max(1, metrics.lineWidth())));
        DrawLines(painter, text, x, y, cellWidth, rowHeight);
        if (bold)
            DrawLines(painter, text, x + 1, y, cellWidth, rowHeight);
    } else {
        // drawText expects the baseline, while y is the top of the row; hence the ascent.
        painter->drawText(x, y + metrics.ascent(), text);
        if (bold)
            painter->drawText(x + 1, y + metrics.ascent(), text);
    }
    // Drawn last, over the glyphs, and across the whole run, spaces included.
    if (unsigned underline = attributes & kRunUnderlineMask) {
        painter->setPen(UnderlinePen(underline, fore, std::max(1, metrics.lineWidth())));
        painter->drawLine(x, y + underlineOffset, x + width, y + underlineOffset);
    }
    return width;
}

void GetDefaultTerminalFont(IString& family, int& size)
{
    family.AssignNarrow("DejaVu Sans Mono", 0);
    size = 16;
}
