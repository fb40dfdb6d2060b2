/*
 * Builds an RTF document from cells handed over one by one. AddCell opens or closes a formatting
 * group when the style changes and appends the escaped text to the current line, EndOfLine moves
 * that line into the body, and Finish joins header, colour table and body. Colours are numbered as
 * they first appear, so the table can be written only at the end. Call Finish once, after the last
 * cell.
 */
#include "halyard/view/rtf_writer.h"

#include <algorithm>
#include <cstdio>

#include "config/model/terminal_config.h"
#include "halyard/session/term_session.h"

namespace Halyard {

RtfWriter::RtfWriter(const VLogFont* font, const ColorScheme& colors, TermSession* session, bool trim)
    : colors_(colors), session_(session), trim_(trim), header_("{\\rtf1")
{
    table_.reserve(3);
    if (font) {
        char text[128];
        // RTF counts \fs in half-points: a size of 100 gives \fs20, which is 10 points. The group
        // opened by the header stays open until Finish.
        snprintf(text, sizeof text, "{\\fonttbl\\f0\\fmodern %.32s;}\\f0 \\fs%d ", font->lfFaceName, font->size / 5);
        header_ += text;
    }
}

// Indexes start at 1 because the colour table opens with an empty entry, number 0, for the default
// colour.
int RtfWriter::ColorIndex(uint32_t color)
{
    auto found = std::find(table_.begin(), table_.end(), color);
    if (found != table_.end())
        return int(found - table_.begin()) + 1;
    if (table_.size() == table_.capacity())
        table_.reserve(table_.capacity() * 2);
    table_.push_back(color);
    return int(table_.size());
}

void RtfWriter::WriteRun(const Cell& cell, uint32_t color, bool explicitColor)
{
    int flags = cell.attributes & (kAttrBold | kAttrUnderline | kAttrBlink);
    // Without an explicit colour the value's low 16 bits are a signed number that the session
    // resolves; with no session it is used as it stands.
    if (!explicitColor && session_) {
        bool ansi = session_->Terminal().m_ansiColor.GetValue();
        color = session_->ResolveColor(cell.attributes & 7, int16_t(color), cell.attributes & kAttrBold,
                                       colors_.foreground, ansi, 0);
    }
    if (paletteLimit_ && !explicitColor && session_) {
        bool ansiColor = false;
        for (int i = 0; i < 16 && !ansiColor; ++i)
            ansiColor = session_->GetPaletteColor(i) == color;
        if (!ansiColor)
            color = 0;
    }
    if (flags == flags_ && color == color_)
        return;
    if (runOpen_) {
        line_ += "}";
        runOpen_ = false;
        // The closing brace restores the state outside the group, so the current colour is the
        // default again. Bold text in a first colour 0xFF then gives "{\b \cf1 ".
        color_ = 0;
    }
    flags_ = flags;
    if (flags == 0 && color == color_)
        return;
    line_ += "{";
    runOpen_ = true;
    if (flags & kAttrBold)
        line_ += "\\b ";
    if (flags & kAttrUnderline)
        line_ += "\\ul ";
    if (color != color_) {
        line_ += "\\cf" + std::to_string(ColorIndex(color)) + " ";
        color_ = color;
    }
}

void RtfWriter::WriteCharacter(uint32_t codePoint)
{
    auto unit = [this](uint32_t value) { line_ += "\\u" + std::to_string(int16_t(uint16_t(value))) + "?"; };
    if (codePoint >= 0x10000) {
        // \u takes a signed 16-bit number: characters beyond it go as their surrogate pair.
        codePoint -= 0x10000;
        unit(0xD800 + (codePoint >> 10));
        unit(0xDC00 + (codePoint & 0x3FF));
    } else if (codePoint >= 128) {
        unit(codePoint);
    } else {
        if (codePoint == '\\' || codePoint == '{' || codePoint == '}')
            line_ += '\\';
        line_ += char(codePoint);
    }
}

void RtfWriter::AddCell(uint32_t codePoint, const Cell& cell, uint32_t color, bool highlighted)
{
    WriteRun(cell, color, highlighted);
    WriteCharacter(codePoint);
    // Combining marks follow their base character inside the same run.
    for (int i = 0; i < cell.combiningCount && i < kMaxCombining; ++i)
        WriteCharacter(cell.combining[i]);
}

void RtfWriter::EndOfLine(bool endOfLine)
{
    if (trim_) {
        size_t a = line_.find_first_not_of(' ');
        size_t b = line_.find_last_not_of(' ');
        // A line of nothing but spaces becomes empty, yet still gets its \par when the line ends.
        line_ = a == std::string::npos ? std::string() : line_.substr(a, b - a + 1);
    }
    body_ += line_;
    if (endOfLine)
        body_ += "\\par ";
    line_.clear();
}

std::u32string RtfWriter::Finish()
{
    if (!line_.empty())
        EndOfLine(true);
    std::string document = header_;
    if (!table_.empty()) {
        document += "{\\colortbl;";
        for (uint32_t color : table_) {
            // White is entered as black, so it stays readable on a white page. The low byte is
            // red: 0x0000FF gives \red255\green0\blue0.
            uint32_t c = color == 0xFFFFFF ? 0 : color;
            document += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
                        std::to_string((c >> 16) & 0xFF) + ";";
        }
        document += "}";
    }
    // A run may stay open across lines; its brace must close before the document's own.
    if (runOpen_)
        body_ += "}";
    document += body_ + "}";
    return std::u32string(document.begin(), document.end());
}

}  // namespace Halyard
