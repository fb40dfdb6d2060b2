/*
 * Finds links in the cells of a terminal screen. FindLinkAt guesses a scheme from one cell,
 * matches it within that row, follows the body across wrapped rows and then takes punctuation off
 * the end. FindLinkCovering repeats that search along a row until a link covers the wanted column.
 * Nothing is kept between calls; the result lives in the caller's LinkExtent.
 */
#include "halyard/view/link_scan.h"

#include <algorithm>
#include <cstring>

#include "halyard/screen/term_screen.h"

namespace Halyard {

// A link runs over at most this many cells past its first row.
const int kMaxLinkWrapCells = 2082;

static char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The column check lets ChooseScheme look ahead near the row's end without reading past it.
static bool CellIs(const ITerminalRow& row, int column, char32_t c)
{
    if (column > row.GetLastColumn())
        return false;
    std::u32string text = row.GetCellText(column);
    return text.size() == 1 && text[0] == c;
}

// The scheme a link starting with this cell would have, or null.
static const char* ChooseScheme(const ITerminalRow& row, int column, char32_t first)
{
    switch (Lower(first)) {
    case 'f': return "ftp://";
    case 'g': return "gopher://";
    case 'h': return CellIs(row, column + 4, 's') && CellIs(row, column + 5, ':') ? "https://" : "http://";
    case 'r': return "rlogin://";
    case 's':
        if (CellIs(row, column + 3, '1') && CellIs(row, column + 4, ':'))
            return "ssh1://";
        if (CellIs(row, column + 3, '2') && CellIs(row, column + 4, ':'))
            return "ssh2://";
        return "ssh://";
    case 't': return "telnet://";
    case 'w': return "www.";
    default: return nullptr;
    }
}

static bool ContinuesLink(const std::u32string& text)
{
    // An empty cell, or one with several code points, does not end a link.
    if (text.size() != 1)
        return true;
    char32_t c = text[0];
    bool blank = c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000;
    return !blank && (c >= 256 || (c >= 32 && c != 127));
}

static bool IsTrailingPunctuation(const std::u32string& text)
{
    static const char kPunctuation[] = "\\\"&<>^`{|}~()?!;.:,";
    // strchr also finds the string's closing zero, so code 0 has to be ruled out first.
    return text.size() == 1 && text[0] < 128 && text[0] != 0 && strchr(kPunctuation, char(text[0])) != nullptr;
}

bool FindLinkAt(TermScreen& screen, int visibleRows, int row, int column, LinkExtent* link)
{
    const ITerminalRow* object = screen.GetRow(row);
    if (!object)
        return false;
    int last = object->GetLastColumn();
    const char* scheme = nullptr;
    size_t matched = 0;
    int start = -1, c = std::max(column, 0);
    // The scheme text.
    while (!scheme || matched < strlen(scheme)) {
        if (c > last)
            return false;
        std::u32string text = object->GetCellText(c);
        if (!scheme) {
            if (text.size() == 1 && (scheme = ChooseScheme(*object, c, text[0])) != nullptr) {
                start = c;
                matched = 1;
            }
            ++c;
        } else if (text.size() == 1 && Lower(text[0]) == char32_t(scheme[matched])) {
            ++matched;
            ++c;
        } else {
            scheme = nullptr;
            c = start + 1;
        }
    }
    link->startRow = row;
    link->startColumn = start;
    link->endRow = row;
    link->endColumn = c - 1;
    // The body, on into the next row while a row wrapped.
    int current = row;
    for (;;) {
        if (c > last) {
            bool wrapped = object->IsWrapped();
            int next = current + 1;
            // With 80 columns the body may enter the 27th row after the first, since 80 * 26 =
            // 2080 is within the limit, but no further.
            if (!wrapped || next >= visibleRows || screen.GetColumns() * (current - row) > kMaxLinkWrapCells)
                break;
            object = screen.GetRow(next);
            if (!object)
                break;
            current = next;
            last = object->GetLastColumn();
            c = 0;
            continue;
        }
        if (!object->IsContinuation(c) && !ContinuesLink(object->GetCellText(c)))
            break;
        link->endRow = current;
        link->endColumn = c;
        ++c;
    }
    link->extentEndColumn = link->endColumn;
    const ITerminalRow* end = screen.GetRow(link->endRow);
    while (end && link->endColumn > 0 && IsTrailingPunctuation(end->GetCellText(link->endColumn)))
        --link->endColumn;
    return true;
}

bool FindLinkCovering(TermScreen& screen, int visibleRows, int row, int column, LinkExtent* link)
{
    int from = 0;
    while (FindLinkAt(screen, visibleRows, row, from, link)) {
        if (link->endRow != row) {
            const ITerminalRow* object = screen.GetRow(row);
            return object && column >= link->startColumn && column <= object->GetLastColumn();
        }
        if (column >= link->startColumn && column <= link->endColumn)
            return true;
        // Skipping the punctuation too starts each search further right, so the loop ends.
        from = link->extentEndColumn + 1;
    }
    return false;
}

}  // namespace Halyard
