// The display's change notices, scroll position and size.
#include "halyard/view/term_event_handler.h"

#include <algorithm>
#include <cmath>

#include "config/model/terminal_config.h"
#include "halyard/session/term_session.h"

namespace Halyard {

// The surface is kept as a plain pointer and used without null tests, so it must be non-null and
// stay alive as long as the display is in use.
TermEventHandler::TermEventHandler(ITermSurface* view, int tag) : view_(view), colors_(), tag_(tag) {}

// Takes the display off its screen, which would otherwise keep a pointer to a destroyed object.
// The body runs before the members are destroyed, so session_ can still lead to the screen here.
TermEventHandler::~TermEventHandler()
{
    if (TermScreen* screen = Screen())
        screen->SetDisplay(nullptr);
}

// Null while no session is attached, which is why the notice handlers test the result before using
// it.
TermScreen* TermEventHandler::Screen() { return session_ ? session_->GetScreen() : nullptr; }

void TermEventHandler::SetSession(TermSession* session)
{
    // Setting the same session again changes nothing, so the remembered cursor cells stay valid.
    if (session == session_.Get())
        return;
    // The old screen has to be released before session_ changes, because Screen() finds it through
    // session_.
    if (TermScreen* screen = Screen())
        screen->SetDisplay(nullptr);
    if (session)
        session->AddRef();
    session_ = session;
    // The remembered cursor cells belong to the previous session's screen. Clearing the flag keeps
    // SyncCursor from invalidating them on the new one.
    cursorPainted_ = false;
    if (TermScreen* screen = Screen())
        screen->SetDisplay(this);
}

// --- the screen's notices ---

void TermEventHandler::OnCellsChanged(int row, int firstColumn, int lastColumn)
{
    ClearSelectionOnRow(row);
    // Following the output can move the scroll position, so it comes before the origin update and
    // before PaintRowCells tests whether the row is visible.
    FollowOutput();
    view_->UpdateScrollOrigin();
    if (TermScreen* screen = Screen())
        PaintRowCells(nullptr, row, screen->GetRow(row), firstColumn, lastColumn, 0);
}

void TermEventHandler::OnStatusLineChanged()
{
    TermScreen* screen = Screen();
    if (!screen || !HasStatusLine())
        return;
    // Screen rows count from 0, so the index equal to GetRows() is the one just below the last of
    // them: with 24 rows, 0 to 23 are the screen and 24 is the status line.
    int row = screen->GetRows();
    ClearSelectionOnRow(row);
    view_->UpdateScrollOrigin();
    PaintRowCells(nullptr, row, screen->GetRow(row), 0, screen->GetColumns(), 0);
}

void TermEventHandler::OnRegionChanged(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    int top = GetFirstVisibleRow();
    int r1 = firstRow - top, r2 = lastRow - top;
    // Both ends lie above the first visible row, so nothing on show has changed. The test comes
    // before the sorting because the two rows may arrive in either order.
    if (std::max(r1, r2) < 0)
        return;
    if (r1 > r2)
        std::swap(r1, r2);
    ClearSelectionOnRows(firstRow, lastRow);
    r1 = std::max(r1, 0);
    int c1 = std::min(firstColumn, lastColumn), c2 = std::max(firstColumn, lastColumn);
    // Each row can widen the column range to its own dirty cells, and the result carries on into
    // the next row. The rectangle invalidated at the end therefore covers the union of all the
    // rows' ranges.
    for (int r = r1; r <= r2; ++r) {
        if (TermRow* row = screen->GetWritableRow(r + top)) {
            int first = c1, last = c2;
            row->GetDirtyRange(&first, &last);
            c1 = std::min(c1, first);
            c2 = std::max(c2, last);
        }
    }
    FollowOutput();
    const ITerminalRow* row = screen->GetRow(r1 + top);
    view_->InvalidateCells(r1, c1, r2, c2, row ? row->GetLineSize() : 0);
    ++counts_.requests;
}

// Takes absolute rows in either order and turns them into view rows before asking for a repaint.
// With the first visible row at -5, rows 0 to 2 become view rows 5 to 7. The bottom edge is the
// top of the row after the last, so the last row is covered in full.
void TermEventHandler::InvalidateRows(int firstRow, int lastRow)
{
    int top = GetFirstVisibleRow();
    int r1 = std::max(std::min(firstRow, lastRow) - top, 0);
    int r2 = std::max(firstRow, lastRow) - top;
    if (r2 < 0 || r1 >= GetVisibleRows())
        return;
    QRectF rect(0, view_->RowToY(r1), width_, view_->RowToY(r2 + 1) - view_->RowToY(r1));
    view_->InvalidateRect(&rect);
    ++counts_.requests;
}

void TermEventHandler::OnLinesScrolledOff(int count, int /*dropped*/)
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    double cell = view_->GetCellHeight();
    int position = screen->GetScrollPosition();
    // The cursor's old image moves up with the text, so its remembered row moves too. Otherwise
    // SyncCursor would invalidate the wrong row.
    cursorRow_ -= count;
    // The selection stays on its text, which moved up: the region's rows and
    // the scrollback's; rows above a lower region stay where they are.
    int regionTop = screen->GetScrollTop();
    const int32_t* current = screen->GetSelectionAnchors();
    int upperBefore = view_->YToRow(std::min(current[1], current[3]));
    if (screen->GetSelectionMode() != 0 && (regionTop == 0 || upperBefore < 0 || upperBefore >= regionTop)) {
        int32_t anchors[4];
        std::copy(current, current + 4, anchors);
        // Anchors hold x and y pairs in document pixels, so only elements 1 and 3 move. With
        // 20-pixel cells and a count of 3, both go up by 60.
        anchors[1] -= int32_t(count * cell);
        anchors[3] -= int32_t(count * cell);
        screen->SetSelection(anchors, screen->GetSelectionMode());
        // Its text left the scrollback, or left the region's top for the scrollback.
        int upper = view_->YToRow(std::min(anchors[1], anchors[3]));
        if (selectionShown_ && (upper < screen->GetFirstRow() || (upper >= 0 && upper < regionTop))) {
            selectionShown_ = false;
            selecting_ = false;
            view_->RefreshEditState();
        }
    }
    if (position != 0) {
        // Scrolled back: the same text stays in view, its rows renumbered.
        int wanted = position - count;
        // Positions are zero at the bottom and negative when scrolled back. At -5, two new lines
        // give -7, which shows the same text as long as the scrollback still reaches that far.
        if (wanted >= screen->GetFirstRow() - GetScrollOffset()) {
            screen->SetScrollPosition(wanted);
        } else {
            int lowest = screen->GetFirstRow() - GetScrollOffset();
            screen->SetScrollPosition(lowest);
            // The scrollback is too short to keep the text still, so the picture moves up by the
            // shortfall. If the lowest position is -100 and -102 was wanted, it moves two rows and
            // only the rows uncovered at the bottom are repainted.
            int moved = lowest - wanted;
            view_->ScrollPixels(0, -moved * cell, nullptr);
            InvalidateRows(GetFirstVisibleRow() + GetFitRows() - moved, GetFirstVisibleRow() + GetFitRows());
        }
    } else {
        int top = screen->GetScrollTop(), bottom = screen->GetScrollBottom();
        int offset = GetScrollOffset();
        QRectF region(0, view_->RowToY(top - offset), width_, view_->RowToY(bottom + 1) - view_->RowToY(top));
        view_->ScrollPixels(0, -count * cell, &region);
        // Only the rows uncovered at the region's bottom need drawing: for a region of rows 0 to
        // 23 and a count of 3, rows 21 to 23. The lower bound keeps a count larger than the region
        // from reaching above its top.
        InvalidateRows(std::max(bottom + 1 - count, top), bottom);
    }
    view_->UpdateVScrollRange();
    view_->SetVScrollPos(screen->GetScrollPosition());
}

void TermEventHandler::OnRegionScrolledDown()
{
    TermScreen* screen = Screen();
    FollowOutput();
    if (screen)
        ClearSelectionOnRow(screen->GetScrollTop());
    // Scrolled back by a full screen or more, the view shows only scrollback, so a change to the
    // live rows needs no repaint.
    if (!screen || -screen->GetScrollPosition() >= GetVisibleRows())
        return;
    int top = screen->GetScrollTop(), bottom = screen->GetScrollBottom();
    // A selection inside the region follows its text down one row; the bottom row's text is gone.
    if (screen->GetSelectionMode() != 0) {
        int32_t anchors[4];
        std::copy(screen->GetSelectionAnchors(), screen->GetSelectionAnchors() + 4, anchors);
        // These are the last pixel of the region's top row and the last pixel of its bottom row.
        // With 20-pixel cells and rows 0 to 23 they are 19 and 479.
        int32_t below = int32_t(view_->RowToY(top + 1)) - 1, last = int32_t(view_->RowToY(bottom + 1)) - 1;
        if (anchors[1] >= below && anchors[1] <= last) {
            int32_t cell = int32_t(view_->GetCellHeight());
            // Pushed off the region's bottom: nothing of the text is left to show.
            bool pushedOut = anchors[1] + cell > last && anchors[3] + cell > last;
            // Anchors stop at the region's last pixel: with a limit of 479 and 20-pixel cells, 465
            // becomes 479 instead of 485. Whether both went past the limit has to be worked out
            // first, since clamping hides it.
            anchors[1] = std::min(anchors[1] + cell, last);
            anchors[3] = std::min(anchors[3] + cell, last);
            if (pushedOut && selectionShown_) {
                selectionShown_ = false;
                selecting_ = false;
                view_->RefreshEditState();
            }
            screen->SetSelection(anchors, screen->GetSelectionMode());
        }
    }
    SetScrollPosition(0);
    int offset = GetScrollOffset();
    QRectF region(0, view_->RowToY(top - offset), width_, view_->RowToY(bottom + 1) - view_->RowToY(top));
    view_->ScrollPixels(0, view_->GetCellHeight(), &region);
    InvalidateRows(top, top);
    view_->InvalidateAll();
}

void TermEventHandler::OnScreenReset()
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    // The position is brought into range before the scroll bar is given its range and then its
    // position.
    screen->EnsureScrollPositionValid();
    view_->UpdateHScrollRange();
    view_->UpdateVScrollRange();
    view_->SetVScrollPos(screen->GetScrollPosition());
    view_->SetHScrollPos(horizontalOffset_);
}

void TermEventHandler::OnLinesInserted(int row, int /*count*/)
{
    TermScreen* screen = Screen();
    FollowOutput();
    ClearSelectionOnRow(row);
    if (!screen || -screen->GetScrollPosition() >= GetVisibleRows())
        return;
    SetScrollPosition(0);
    // The rows from the change to the region's bottom all show new text.
    InvalidateRows(row, screen->GetScrollBottom());
}

// Deleting changes the same rows as inserting, from the given row to the region's bottom, so one
// handler serves both. The count plays no part.
void TermEventHandler::OnLinesDeleted(int row, int count) { OnLinesInserted(row, count); }

void TermEventHandler::OnRowsChanged(int firstRow, int lastRow)
{
    ClearSelectionOnRows(firstRow, lastRow);
    FollowOutput();
    view_->UpdateScrollOrigin();
    InvalidateRows(firstRow, lastRow);
}

void TermEventHandler::OnScreenChanged()
{
    FollowOutput();
    view_->InvalidateRect(nullptr);
    view_->InvalidateAll();
    ++counts_.requests;
}

int TermEventHandler::GetScrollOffset()
{
    if (!session_)
        return 0;
    // Rows a retained size cannot show lie above the scrolled-to-bottom position.
    int fit = GetFitRows();
    // Mode 2 is kResizeRetain. With 40 configured rows and room for 24, the offset is 16.
    if (session_->Terminal().m_resizeMode.GetValue() == 2)
        return std::max(0, int(session_->Terminal().m_rows.GetValue()) - fit);
    // A view shorter than its session otherwise (a tile keeps its session's
    // rows, bars took some of a tab's height) follows the cursor: the rows
    // above it scroll out of sight only as far as it needs.
    int hidden = session_->GetRows() - fit;
    TermScreen* screen = Screen();
    if (hidden <= 0 || !screen)
        return 0;
    // With 30 rows and room for 20, a cursor on row 24 gives an offset of 5, so rows 5 to 24 show
    // and the cursor is on the last one. A cursor on row 10 gives a negative value, which becomes
    // 0.
    return std::max(0, std::min(screen->GetCursorRow() - fit + 1, hidden));
}

int TermEventHandler::GetVisibleColumns() { return view_->XToColumn(std::min(width_, view_->GetShownWidth()), 0); }

// --- cursor ---

void TermEventHandler::OnCursorMoved(bool show, bool clearSelection)
{
    if (clearSelection) {
        if (TermScreen* screen = Screen())
            ClearSelectionOnRow(screen->GetCursorRow());
    }
    // Records only whether the cursor is wanted. SyncCursor combines this with the screen's own
    // visibility flag and requests the repaint.
    cursorDrawn_ = show;
    SyncCursor();
}

void TermEventHandler::SyncCursor()
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    // The cursor moved the rows a short view shows: all of it is drawn again.
    int offset = GetScrollOffset();
    if (offset != shownOffset_) {
        shownOffset_ = offset;
        // The whole view is invalidated just below, so the old cursor cells need no request of
        // their own.
        cursorPainted_ = false;
        view_->UpdateVScrollRange();
        view_->InvalidateAll();
        ++counts_.requests;
    }
    int row = screen->GetCursorRow();
    // A cursor column past the right edge is drawn on the last column: 80 becomes 79 on an
    // 80-column screen.
    int column = std::min(screen->GetCursorColumn(), screen->GetColumns() - 1);
    int first = column, last = column, lineSize = 0;
    if (const ITerminalRow* object = screen->GetRow(row)) {
        object->GetCellExtent(column, &first, &last);
        lineSize = object->GetLineSize();
    }
    bool shown = cursorDrawn_ && screen->IsCursorVisible();
    // Nothing differs from what was last requested, so frequent calls cost no repaint.
    if (shown == cursorPainted_ && row == cursorRow_ && first == cursorFirst_ && last == cursorLast_ &&
        lineSize == cursorLineSize_)
        return;
    int top = GetFirstVisibleRow();
    // The old cells are invalidated with the values remembered from last time, so this must come
    // before the fields are overwritten below.
    if (cursorPainted_)
        view_->InvalidateCells(cursorRow_ - top, cursorFirst_, cursorRow_ - top, cursorLast_, cursorLineSize_);
    if (shown)
        view_->InvalidateCells(row - top, first, row - top, last, lineSize);
    counts_.requests += int(cursorPainted_) + int(shown);
    cursorPainted_ = shown;
    cursorRow_ = row;
    cursorFirst_ = first;
    cursorLast_ = last;
    cursorLineSize_ = lineSize;
}

void TermEventHandler::ShowCursor(bool active)
{
    OnCursorMoved(active && session_ && session_->IsConnected(), true);
}

// --- scrolling and size ---

int TermEventHandler::GetScrollPosition()
{
    TermScreen* screen = Screen();
    return screen ? screen->GetScrollPosition() : 0;
}

void TermEventHandler::SetScrollPosition(int row)
{
    TermScreen* screen = Screen();
    // The position goes in by pointer, so the scroll bar below gets the value after clamping. A
    // false result ends the call with no repaint.
    if (!screen || !screen->ClampScrollPosition(&row))
        return;
    view_->SetVScrollPos(row);
    view_->InvalidateAll();
    ++counts_.requests;
}

void TermEventHandler::SetHorizontalOffset(int column)
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    // With 132 columns of which 80 are visible, the offset stays within 0 to 52. A view wider than
    // the screen makes the upper limit negative, and the outer maximum turns that into 0.
    column = std::max(0, std::min(column, screen->GetColumns() - GetVisibleColumns()));
    if (column == horizontalOffset_)
        return;
    horizontalOffset_ = column;
    view_->SetHScrollPos(column);
    view_->InvalidateAll();
    ++counts_.requests;
}

bool TermEventHandler::HasStatusLine()
{
    TermScreen* screen = Screen();
    return screen && session_->Terminal().m_emulation.GetValue() == "VT320" && screen->IsStatusLineEnabled();
}

// Counts the session's rows plus the status line, whether or not the view has room for them.
// GetFitRows gives the number that fits.
int TermEventHandler::GetVisibleRows()
{
    if (!session_)
        return 0;
    return session_->GetRows() + (HasStatusLine() ? 1 : 0);
}

int TermEventHandler::GetFitRows()
{
    if (!session_)
        return 0;
    int configured = session_->Terminal().m_rows.GetValue();
    double cell = view_->GetCellHeight();
    // Without a usable cell height the division below has no meaning, so the configured rows stand
    // in.
    if (cell <= 0)
        return configured;
    // Only whole rows count: 500 pixels at 18 per row give 27. With 24 configured rows that
    // becomes 24 unless the window is maximized.
    int fit = int(std::min(height_, view_->GetShownHeight()) / cell);
    return std::min(fit, view_->IsWindowMaximized() ? GetVisibleRows() : configured);
}

void TermEventHandler::SetWidth(int width)
{
    // A zero, or a size arriving while the window is maximized, leaves the earlier width in place.
    // SetHeight keeps the same rule.
    if (width != 0 && !view_->IsWindowMaximized())
        width_ = width;
}

void TermEventHandler::SetHeight(int height)
{
    if (height != 0 && !view_->IsWindowMaximized())
        height_ = height;
}

void TermEventHandler::OnVScroll(int position, int code)
{
    int current = GetScrollPosition(), offset = GetScrollOffset(), rows = GetVisibleRows();
    switch (code) {
    case 0: SetScrollPosition(current - 1); break;
    case 1: SetScrollPosition(current + 1); break;
    // A page is the visible rows less the scroll offset: 24 rows with an offset of 4 move by 20.
    case 2: SetScrollPosition(current + offset - rows); break;
    case 3: SetScrollPosition(current + rows - offset); break;
    case 4:
    case 5: SetScrollPosition(position); break;
    default: break;
    }
}

void TermEventHandler::OnHScroll(int position, int code)
{
    int current = horizontalOffset_, columns = GetVisibleColumns();
    switch (code) {
    case 0: SetHorizontalOffset(current - 1); break;
    case 1: SetHorizontalOffset(current + 1); break;
    case 2: SetHorizontalOffset(current - columns); break;
    case 3: SetHorizontalOffset(current + columns); break;
    case 4:
    case 5: SetHorizontalOffset(position); break;
    default: break;
    }
}

bool TermEventHandler::ScrollCommand(int command, TermSession* session)
{
    // A command for another session counts as handled, so true does not mean that this view
    // scrolled.
    if (session != session_.Get())
        return true;
    if (command < 5 || command > 16)
        return false;
    int position = GetScrollPosition(), offset = GetScrollOffset(), rows = GetVisibleRows();
    int half = (rows - offset) / 2;
    switch (command) {
    case 5: SetScrollPosition(position - 1); break;
    case 6: SetScrollPosition(position + 1); break;
    case 7: SetScrollPosition(position + offset - rows); break;
    case 8: SetScrollPosition(position + rows - offset); break;
    case 9: SetScrollPosition(position - half); break;
    case 10: SetScrollPosition(position + half); break;
    case 11: SetScrollPosition(Screen() ? Screen()->GetFirstRow() : 0); break;
    case 12: SetScrollPosition(0); break;
    case 13: SetHorizontalOffset(horizontalOffset_ - 1); break;
    case 14: SetHorizontalOffset(horizontalOffset_ + 1); break;
    case 15: SetHorizontalOffset(horizontalOffset_ - GetVisibleColumns()); break;
    case 16: SetHorizontalOffset(horizontalOffset_ + GetVisibleColumns()); break;
    }
    return true;
}

void TermEventHandler::FollowOutput()
{
    // Called by many of the notices, so with the option on, any such output brings a scrolled-back
    // view to the bottom.
    if (session_ && session_->Terminal().m_scrollOnOutput.GetValue())
        SetScrollPosition(0);
}

void TermEventHandler::RefreshAll()
{
    FollowOutput();
    OnScreenChanged();
}

void TermEventHandler::ClearScrollback()
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    screen->ClearHistory();
    // With the history gone the old position may no longer exist, so it is corrected before the
    // repaint is requested.
    OnScreenReset();
    OnScreenChanged();
}

}  // namespace Halyard
