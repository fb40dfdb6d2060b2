// Turns a row's cells into an RTF document for the rich-text copy: bold,
// underline and the foreground colour of each run, in the copy's font.
//
//   RtfWriter writer(&font, colors, session, false);
//   row->RenderCells(writer, 0, count, 1, true);
//   std::u32string document = writer.Finish();
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/color_scheme.h"
#include "foundation/text/font_records.h"
#include "halyard/screen/term_row.h"

namespace Halyard {

class TermSession;

class RtfWriter : public ICellWriter {
public:
    // `font` may be null (no font table).
    RtfWriter(const VLogFont* font, const ColorScheme& colors, TermSession* session, bool trim);
    // Colours outside the 16 ANSI colours are written as the default.
    void SetPaletteLimit(bool on) { paletteLimit_ = on; }

    void AddCell(uint32_t codePoint, const Cell& cell, uint32_t color, bool highlighted) override;
    void EndOfLine(bool endOfLine) override;
    std::u32string Finish();

private:
    void WriteRun(const Cell& cell, uint32_t color, bool explicitColor);
    void WriteCharacter(uint32_t codePoint);
    int ColorIndex(uint32_t color);

    ColorScheme colors_;
    TermSession* session_;
    bool trim_;
    bool paletteLimit_ = false;
    int flags_ = 0;
    bool runOpen_ = false;
    uint32_t color_ = 0;
    std::string line_;
    std::string header_;
    std::string body_;
    std::vector<uint32_t> table_;
};

}  // namespace Halyard
