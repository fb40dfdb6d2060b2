// Links in the text of the screen and the scrollback, found when the user
// asks for one: Control+click and the context menu open the link under the
// pointer.
#include <algorithm>
#include <cstring>

#include "halyard/session/term_session.h"
#include "halyard/view/term_event_handler.h"

namespace Halyard {

const uint32_t kMsgOpenUrlFailed = 0xA100000B;   // "Failed to open selection as URL\n"
// A link runs over at most this many cells past its first row.
const int kMaxLinkWrapCells = 2082;
// How far up a link's start is looked for.
const int kLinkStartRows = 8;

static char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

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
    if (text.size() != 1)
        return true;
    char32_t c = text[0];
    bool blank = c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000;
    return !blank && (c >= 256 || (c >= 32 && c != 127));
}

static bool IsTrailingPunctuation(const std::u32string& text)
{
    static const char kPunctuation[] = "\\\"&<>^`{|}~()?!;.:,";
    return text.size() == 1 && text[0] < 128 && text[0] != 0 && strchr(kPunctuation, char(text[0])) != nullptr;
}

bool TermEventHandler::FindLinkAt(int row, int column, LinkExtent* link)
{
    TermScreen* screen = Screen();
    const ITerminalRow* object = screen ? screen->GetRow(row) : nullptr;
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
            if (!wrapped || next >= GetVisibleRows() || screen->GetColumns() * (current - row) > kMaxLinkWrapCells)
                break;
            object = screen->GetRow(next);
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
    const ITerminalRow* end = screen->GetRow(link->endRow);
    while (end && link->endColumn > 0 && IsTrailingPunctuation(end->GetCellText(link->endColumn)))
        --link->endColumn;
    return true;
}

bool TermEventHandler::FindLinkCovering(int row, int column, LinkExtent* link)
{
    TermScreen* screen = Screen();
    int from = 0;
    while (screen && FindLinkAt(row, from, link)) {
        if (link->endRow != row) {
            const ITerminalRow* object = screen->GetRow(row);
            return object && column >= link->startColumn && column <= object->GetLastColumn();
        }
        if (column >= link->startColumn && column <= link->endColumn)
            return true;
        from = link->extentEndColumn + 1;
    }
    return false;
}

static bool ExtentContains(const LinkExtent& link, int row, int column)
{
    auto before = [](int r1, int c1, int r2, int c2) { return r1 < r2 || (r1 == r2 && c1 <= c2); };
    return before(link.startRow, link.startColumn, row, column) && before(row, column, link.endRow, link.endColumn);
}

bool TermEventHandler::FindLinkStart(int* row, int* column, int x, int y)
{
    TermScreen* screen = Screen();
    if (!screen)
        return false;
    int pointRow = view_->YToRow(y), pointColumn = view_->XToColumn(x, 0);
    int lowest = std::max(screen->GetFirstRow(), pointRow - kLinkStartRows);
    for (int r = pointRow; r >= lowest; --r) {
        const ITerminalRow* object = screen->GetRow(r);
        if (!object)
            continue;
        for (int c = object->GetLastColumn(); c >= 0; --c) {
            LinkExtent link;
            if (FindLinkAt(r, c, &link) && ExtentContains(link, pointRow, pointColumn)) {
                *row = link.startRow;
                *column = link.startColumn;
                return true;
            }
        }
    }
    return false;
}

bool TermEventHandler::GetLinkAt(std::vector<std::u32string>* pieces, int x, int y)
{
    pieces->clear();
    TermScreen* screen = Screen();
    if (!screen)
        return false;
    if (IsPointInSelection(x, y)) {
        pieces->push_back(GetSelectedText(false, true));
        return true;
    }
    int row = view_->YToRow(y), column = view_->XToColumn(x, 0);
    if (row < screen->GetFirstRow() || row >= GetVisibleRows() || column < 0 || column >= screen->GetColumns())
        return false;
    int startRow, startColumn;
    LinkExtent link;
    if (!FindLinkStart(&startRow, &startColumn, x, y) || !FindLinkCovering(startRow, startColumn, &link))
        return false;
    for (int r = link.startRow; r <= link.endRow; ++r) {
        const ITerminalRow* object = screen->GetRow(r);
        if (!object)
            break;
        int first = r == link.startRow ? link.startColumn : 0;
        int last = r == link.endRow ? link.endColumn : object->GetLastColumn();
        pieces->push_back(object->GetTextAt(first, last - first + 1));
    }
    return !pieces->empty();
}

bool TermEventHandler::OpenLinkAt(const QPoint& point)
{
    std::vector<std::u32string> pieces;
    if (!GetLinkAt(&pieces, point.x(), point.y()))
        return false;
    std::u32string url;
    for (const std::u32string& piece : pieces)
        url += piece;
    if (view_->OpenUrl(url))
        return true;
    VReportMessageParams report(kMsgOpenUrlFailed);
    view_->ShowWarning(VString(report.GetTextNoNewline()));
    return false;
}

}  // namespace Halyard
