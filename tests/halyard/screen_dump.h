// Screen contents as plain text for the screen and emulator tests.
#pragma once

#include <string>
#include <vector>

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

// DEC special graphics 0x5f-0x7e as the reference terminals show them.
inline char32_t DecGraphic(char32_t c)
{
    static const char32_t kTable[] = {0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0,
                                      0x00B1, 0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C,
                                      0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534,
                                      0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};
    return c >= 0x5f && c <= 0x7e ? kTable[c - 0x5f] : c;
}

inline std::string TrimmedUtf8(std::u32string text)
{
    while (!text.empty() && text.back() == U' ')
        text.pop_back();
    return Utf8(text);
}

// Every screen row as UTF-8 without trailing blanks, DEC graphics as Unicode
// (or as their ASCII codes, as a plain tmux capture shows them).
inline std::vector<std::string> ScreenLines(Halyard::TermScreen& screen, bool graphicsAsUnicode = true)
{
    std::vector<std::string> rows;
    for (int r = 0; r < screen.GetRows(); ++r) {
        const Halyard::ITerminalRow* row = screen.GetRow(r);
        std::u32string text;
        for (int c = 0; c < screen.GetColumns(); ++c) {
            if (row->IsContinuation(c))
                continue;
            std::u32string cell = row->GetCellText(c);
            if (graphicsAsUnicode && (row->GetCellAttributes(c) & Halyard::kAttrSpecialGraphics))
                cell[0] = DecGraphic(cell[0]);
            text += cell;
        }
        rows.push_back(TrimmedUtf8(text));
    }
    return rows;
}

// The whole screen as a harness dump: each row's text, then its cells'
// attributes and colours as runs ("attr/fore/back x count"), then the cursor.
inline std::string FullDump(Halyard::TermScreen& screen)
{
    std::string out;
    std::vector<std::string> lines = ScreenLines(screen);
    for (int r = 0; r < screen.GetRows(); ++r) {
        const Halyard::ITerminalRow* row = screen.GetRow(r);
        out += lines[r] + "\n ";
        std::string run;
        int count = 0;
        for (int c = 0; c < screen.GetColumns(); ++c) {
            std::string cell = std::to_string(row->GetCellAttributes(c)) + "/" + std::to_string(row->GetForeColor(c)) +
                               "/" + std::to_string(row->GetBackColor(c));
            if (cell != run && count) {
                out += run + "x" + std::to_string(count) + " ";
                count = 0;
            }
            run = cell;
            ++count;
        }
        out += run + "x" + std::to_string(count) + (row->IsWrapped() ? " wrapped" : "") + "\n";
    }
    return out + "cursor " + std::to_string(screen.GetCursorRow()) + "," + std::to_string(screen.GetCursorColumn()) +
           (screen.IsCursorVisible() ? "" : " hidden") + "\n";
}

}  // namespace twtest
