// Screen contents as plain text for the screen and emulator tests.
#pragma once

#include <string>

#include "halyard/screen/term_screen.h"

namespace twtest {

inline std::string Utf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Writes text into a row cell by cell, each spacing character with attr.
inline void PutText(Halyard::TermRow& row, int col, const std::u32string& text, uint8_t attr = 0)
{
    for (char32_t c : text) {
        int w = row.PutCodePoint(col, c);
        if (w > 0)
            row.SetCellAttributes(col, attr);
        col += w;
    }
}

// One row's text without its trailing blanks.
// DEC special graphics shows as its line-drawing stand-ins.
inline std::string RowText(Halyard::TermScreen& screen, int row)
{
    const Halyard::ITerminalRow* r = screen.GetRow(row);
    std::u32string cells;
    r->AppendText(cells, 0, screen.GetColumns(), 1);
    std::string text = Utf8(cells);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Rows first..last joined by '|'.
inline std::string RowsText(Halyard::TermScreen& screen, int first, int last)
{
    std::string out;
    for (int r = first; r <= last; ++r) {
        if (r > first)
            out += '|';
        out += RowText(screen, r);
    }
    return out;
}

}  // namespace twtest
