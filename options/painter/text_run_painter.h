// The sample painter of the colour-scheme list and the library's default
// terminal font: one run of terminal cells drawn with its colours and
// attributes.
#pragma once

#include <cstdint>

#include <QString>

#include "foundation/text/istring.h"

class QFontMetrics;
class QPainter;

// Attribute bits of a run.
const unsigned kRunUnderlineMask = 0x07;   // 0 none, 2 dashed, 4 a shade of the foreground, else solid
const unsigned kRunBold = 0x08;            // everything again one pixel to the right
const unsigned kRunLineDrawing = 0x10;     // box-drawing characters drawn as lines

// Colours are 0xRRGGBB (higher bits ignored). Draws the run with its top
// left corner at (x, y), one cell per character, and answers the width
// drawn, rounded up to a whole pixel.
int DrawTextRun(const QFontMetrics& metrics, QPainter* painter, uint32_t foreground, uint32_t background,
                unsigned attributes, int x, int y, int underlineOffset, const QString& text);

// "DejaVu Sans Mono", 16.
void GetDefaultTerminalFont(IString& family, int& size);
