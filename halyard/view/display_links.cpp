// Links in the text of the screen and the scrollback, found when the user
// asks for one: Control+click and the context menu open the link under the
// pointer.
#include <algorithm>
#include <cmath>

#include "halyard/session/term_session.h"
#include "halyard/view/link_scan.h"
#include "halyard/view/term_event_handler.h"

namespace Halyard {

const uint32_t kMsgOpenUrlFailed = 0xA100000B;   // "Failed to open selection as URL\n"
// How far up a link's start is looked for.
const int kLinkStartRows = 8;

// The namespace has to be spelled out in the call, since the member's own name hides the free
// function. Without a screen there is no link.
bool TermEventHandler::FindLinkAt(int row, int column, LinkExtent* link)
{
    TermScreen* screen = Screen();
    return screen && Halyard::FindLinkAt(*screen, GetVisibleRows(), row, column, link);
}

bool TermEventHandler::FindLinkCovering(int row, int column, LinkExtent* link)
{
    TermScreen* screen = Screen();
    return screen && Halyard::FindLinkCovering(*screen, GetVisibleRows(), row, column, link);
}

// Compares positions in reading order with both ends included. For a link from row 3, column 70 to
// row 4, column 5, the cell at row 4, column 2 is inside and row 4, column 6 is not.
static bool ExtentContains(const LinkExtent& link, int row, int column)
{
    auto before = [](int r1, int c1, int r2, int c2) { return r1 < r2 || (r1 == r2 && c1 <= c2); };
    return before(link.startRow, link.startColumn, row, column) && before(row, column, link.endRow, link.endColumn);
}

// Tries cells backwards from the end of the pointer's row, then up the rows above, until one
// yields a link whose extent covers the pointer. The outputs are written only on success.
bool TermEventHandler::FindLinkStart(int* row, int* column, int x, int y)
{
    TermScreen* screen = Screen();
    if (!screen)
        return false;
    int pointRow = view_->YToRow(y), pointColumn = view_->XToColumn(x, 0);
    // With the pointer on row 20 the search goes no higher than row 12, or the first row the
    // screen still has if that is lower down.
    int lowest = std::max(screen->GetFirstRow(), pointRow - kLinkStartRows);
    for (int r = pointRow; r >= lowest; --r) {
        const ITerminalRow* object = screen->GetRow(r);
        if (!object)
            continue;
        for (int c = object->GetLastColumn(); c >= 0; --c) {
            LinkExtent link;
            // A link found at an earlier cell may end before the pointer, so being found is not
            // enough.
            if (FindLinkAt(r, c, &link) && ExtentContains(link, pointRow, pointColumn)) {
                *row = link.startRow;
                *column = link.startColumn;
                return true;
            }
        }
    }
    return false;
}

// Gives the text under the pointer as one piece per row. A selection under the pointer wins and is
// returned whole as a single piece, without checking that it looks like a link.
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
    // Two steps: the pointer may be in the middle of a link, so its start is found first and the
    // full extent is then taken from there.
    if (!FindLinkStart(&startRow, &startColumn, x, y) || !FindLinkCovering(startRow, startColumn, &link))
        return false;
    for (int r = link.startRow; r <= link.endRow; ++r) {
        const ITerminalRow* object = screen->GetRow(r);
        if (!object)
            break;
        int first = r == link.startRow ? link.startColumn : 0;
        // Rows before the last are taken to their last column. A link from row 5, column 60 to row
        // 6, column 9 gives row 5 from column 60 on, then 9 - 0 + 1 = 10 characters of row 6.
        int last = r == link.endRow ? link.endColumn : object->GetLastColumn();
        pieces->push_back(object->GetTextAt(first, last - first + 1));
    }
    return !pieces->empty();
}

// The result tells whether there is anything to open; the label is set even when it is false.
bool TermEventHandler::GetLinkMenuLabel(VString* label, int x, int y)
{
    if (IsPointInSelection(x, y)) {
        *label = VString("&Open Selection as URL");
        return true;
    }
    *label = VString("&Open URL");
    std::vector<std::u32string> pieces;
    return GetLinkAt(&pieces, x, y);
}

bool TermEventHandler::OpenLinkAt(const QPoint& point)
{
    std::vector<std::u32string> pieces;
    if (!GetLinkAt(&pieces, point.x(), point.y()))
        return false;
    // The pieces are joined with nothing between them, so a link wrapped over several rows becomes
    // one string again.
    std::u32string url;
    for (const std::u32string& piece : pieces)
        url += piece;
    // False is returned both for no link and for a failed open, but only the failed open shows a
    // warning.
    if (view_->OpenUrl(url))
        return true;
    VReportMessageParams report(kMsgOpenUrlFailed);
    view_->ShowWarning(VString(report.GetTextNoNewline()));
    return false;
}

// --- find ---

bool TermEventHandler::FindText(const std::u32string& pattern, int flags)
{
    TermScreen* screen = Screen();
    if (!screen || !session_ || pattern.empty())
        return false;
    bool forward = flags & kFindForward;
    // A backward search hands the row its pattern back to front.
    std::u32string wanted = pattern;
    if (!forward)
        std::reverse(wanted.begin(), wanted.end());
    // The session keeps the place where the next search begins, so repeated calls step from match
    // to match. The search does not wrap: when it runs out of rows, the find position and the last
    // match stay as they were.
    int column = session_->GetFindColumn();
    for (int row = session_->GetFindRow(); row >= screen->GetFirstRow() && row < GetVisibleRows();
         row += forward ? 1 : -1) {
        const ITerminalRow* object = screen->GetRow(row);
        int start = column, end = 32000;
        if (object && object->FindText(wanted, flags, &start, &end)) {
            foundRow_ = row;
            // The two ends may come back in either order, so they are sorted before being kept.
            foundFirst_ = std::min(start, end);
            foundLast_ = std::max(start, end);
            // Going forward, the next search begins one column after this match's start, not after
            // its end, so overlapping matches count: "aa" in "aaa" is found at column 0 and then
            // at column 1.
            session_->SetFindPosition(row, forward ? start + 1 : start - 1);
            return true;
        }
        // The stored column applies to the first row only; later rows are searched from their
        // edge.
        column = forward ? 0 : 32000;
    }
    return false;
}

void TermEventHandler::ShowFoundText()
{
    TermScreen* screen = Screen();
    if (!screen || foundRow_ < screen->GetFirstRow())
        return;
    ClearSelection();
    int margin = view_->GetLeftMargin();
    int y = int(view_->RowToY(foundRow_)) + 1;
    // The anchors are pixels measured from the left margin, and the right one is the last pixel
    // before the following column. With cells 10 pixels wide, columns 5 to 7 give 50 and 79.
    int32_t anchors[4] = {int(std::ceil(view_->ColumnToXInRow(foundFirst_, 0))) - margin, y,
                          int(view_->ColumnToXInRow(foundLast_ + 1, 0)) - margin - 1, y};
    screen->SetSelection(anchors, std::max(screen->GetSelectionMode(), int(kSelectStream)));
    int top = GetFirstVisibleRow();
    // The view scrolls only when the match is out of sight: with top 100 and 24 rows that fit,
    // rows 100 to 123 leave it alone.
    if (foundRow_ < top || foundRow_ >= top + GetFitRows())
        SetScrollPosition(foundRow_ - GetScrollOffset());
    ShowSelection(true);
    InvalidateRows(foundRow_, foundRow_);
}

}  // namespace Halyard
