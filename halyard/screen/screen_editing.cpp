// Writing, scrolling, erasing and the status line of the screen buffer; every
// operation ends by telling the display what to repaint.
#include <algorithm>
#include <cstdarg>

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

#include "halyard/screen/char_width.h"
#include "halyard/screen/term_screen.h"

namespace Halyard {

// The target of character output: the status row while it is active and exists, otherwise the
// cursor's row. WriteColumn makes the same choice, so the two always belong together.
TermRow& TermScreen::WriteRow() {
    return (statusActive_ && statusRow_) ? *statusRow_ : *rows_[cursorRow_];
}

// Returned by reference so that Flush can advance whichever column is in use.
int& TermScreen::WriteColumn() { return (statusActive_ && statusRow_) ? statusColumn_ : cursorColumn_; }

// Writes at the write column plus pending_ and leaves the cursor where it is; Flush later moves it
// and reports the whole run at once. Returns the columns taken: 0 for a combining mark, which
// joins the cell before, and for a column outside the row.
int TermScreen::PutChar(uint32_t ch, uint16_t attr, bool insert) {
    TermRow& row = WriteRow();
    int col = WriteColumn() + pending_;
    if (col < 0 || col >= maxColumns_)
        return 0;
    if (insert)
        row.InsertCells(col, col, columns_ - 1, fore_, back_);
    int w = row.PutCodePoint(col, ch);
    if (w > 0) {
        // The cell keeps the low byte of `attr`; the bits 0x800, 0x1000 and 0x2000 are stored
        // apart, as the marks 1, 2 and 4.
        row.SetCellAttributes(col, (uint8_t)attr);
        // Marks are rare: touch them only when setting one or clearing an old one.
        if ((attr & 0x3800) || row.GetCellMarks(col)) {
            row.SetCharMark(col, 0x01, attr & 0x800);
            row.SetCharMark(col, 0x02, attr & 0x1000);
            row.SetCharMark(col, 0x04, attr & 0x2000);
        }
        if (attr & kAttrBlink)
            row.SetBlink(true);
        // A wide character has its colours set on both halves.
        for (int c = col; c < col + w; ++c)
            row.SetCellColors(c, fore_, back_);
        if (row.GetLastColumn() < col + w - 1)
            row.SetLastColumn(col + w - 1);
    }
    pending_ += w;
    return w;
}

// The fast path for a run: the row takes it in one step, or PutChar writes it piece by piece.
// Without `widths` each code point counts as one column. Like PutChar, it leaves the columns
// pending until Flush.
void TermScreen::PutText(const uint32_t* text, const uint8_t* widths, int count, uint16_t attr, bool insert) {
    TermRow& row = *rows_[cursorRow_];
    int col = cursorColumn_ + pending_;
    int columns = widths ? 0 : count;
    for (int i = 0; widths && i < count; ++i)
        columns += widths[i];
    // Marks, insertion and the status line take the cell-by-cell path.
    bool plain = !insert && !(attr & 0x3800) && !(statusActive_ && statusRow_) && col >= 0 &&
                 col + columns <= std::min<int>(maxColumns_, row.GetWidth());
    // The row refuses before it has changed anything, so the run can be written again from its
    // start.
    if (!plain || !row.PutText(col, text, widths, count, columns, (uint8_t)attr, fore_, back_)) {
        for (int i = 0; i < count; ++i)
            PutChar(text[i], attr, insert);
        return;
    }
    if (attr & kAttrBlink)
        row.SetBlink(true);
    pending_ += columns;
}

// Ends a run of pending columns: reports it, then moves the write column past it. With the column
// at 10 and 5 pending, columns 10 to 14 are reported and the column becomes 15. `throughRowEnd` is
// for insertion, where the rest of the row has shifted too; `silent` moves the column without
// highlighting or repainting.
void TermScreen::Flush(bool throughRowEnd, bool silent) {
    if (pending_ == 0)
        return;
    int& column = WriteColumn();
    if (!silent) {
        // The status line is reported as row GetRows(), one past the last screen row. The check
        // below thereby keeps it from the highlighter.
        int row = (statusActive_ && statusRow_) ? GetRows() : cursorRow_;
        int last = throughRowEnd ? WriteRow().GetLastColumn() : column + pending_ - 1;
        if (highlighter_ && row < GetRows()) {
            int changed = HighlightRow(row, column, last);
            // A keyword can run across a row's edge, so new text may change the ranges of the row
            // above or below, which then need their own repaint.
            if ((changed & kHighlightRowBefore) && row > 0)
                ReportHighlightNeighbour(row - 1);
            if ((changed & kHighlightRowAfter) && row + 1 < GetRows())
                ReportHighlightNeighbour(row + 1);
        }
        display_->OnCellsChanged(row, column, last);
    }
    column += pending_;
    pending_ = 0;
}

// Wraps before a character that would not fit whole: with 80 columns, a wide one at column 79
// needs 81 and goes to the next row. Control characters have width -1 and count as 0 here.
void TermScreen::PutCharWrapped(uint32_t ch, uint16_t attr, bool insert) {
    int w = std::max(CharWidth(ch), 0);
    if (GetCursorColumn() + w > columns_) {
        WriteRow().SetWrapped(true);
        // Pending columns are relative to the old position, so they must be flushed before the
        // cursor moves.
        Flush(insert, false);
        SetCursorColumn(0, true);
        // Asked before LineFeed, which may change the cursor row. When the screen scrolls, the
        // composition's text moves up a row and its start has to follow, or the saved copies would
        // go back one row too low.
        bool scrolls = cursorRow_ == GetRows() - 1;
        LineFeed();
        if (overlay_) {
            if (scrolls)
                --overlay_->startRow;
            // The composition now reaches this row, so its content is saved before the next
            // character overwrites it.
            SaveOverlayRow(cursorRow_);
        }
    }
    // The gap is opened here for the character's full width, which is why PutChar is told not to
    // insert.
    if (insert && w > 0)
        WriteRow().InsertCells(GetCursorColumn(), GetCursorColumn() + w - 1, columns_ - 1, fore_, back_);
    PutChar(ch, attr, false);
}

void TermScreen::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VString text;
    text.FormatMessageV(format, args);
    // `args` may not be read after this, so the text is formatted first.
    va_end(args);
    VUnicodeString wide(text);   // from the locale encoding
    std::u32string points;
    for (int i = 0; i < wide.GetLength(); ++i)
        points += (char32_t)wide.GetString()[i];
    WriteText(points);
}

// Carriage return and line feed act separately: a line feed alone keeps the column, so starting a
// new line at the left edge takes both. Each flushes first, because pending columns belong to the
// position being left.
void TermScreen::WriteText(const std::u32string& text) {
    for (char32_t ch : text) {
        if (ch == 13) {
            Flush(false, false);
            SetCursorColumn(0, true);
        } else if (ch == 10) {
            Flush(false, false);
            LineFeed();
        } else {
            PutCharWrapped(ch, 0, false);
        }
    }
    Flush(false, false);
}

// Scrolls when the cursor is on the region's bottom row. Below the region it moves down and stops
// at the last row without scrolling.
void TermScreen::LineFeed() {
    if (cursorRow_ == scrollBottom_)
        ScrollUp(1);
    else if (cursorRow_ < GetRows() - 1)
        ++cursorRow_;
}

// The mirror of LineFeed: scrolls down at the region's top row, and above the region stops at row
// 0.
void TermScreen::ReverseIndex() {
    if (cursorRow_ == scrollTop_)
        ScrollDown();
    else if (cursorRow_ > 0)
        --cursorRow_;
}

void TermScreen::MarkCursorRowWrapped() { rows_[cursorRow_]->SetWrapped(true); }

// Moves the scroll region up n times, with the top row going into history if there is one.
// `dropped` sums what the history reports; without history each line counts as dropped. The
// display is told once, after all n steps.
void TermScreen::ScrollUp(int n) {
    int dropped = 0;
    for (int i = 0; i < n; ++i) {
        if (GetHistoryCapacity() > 0) {
            dropped += ScrollRegionIntoHistory(scrollTop_);
        } else {
            std::rotate(rows_.begin() + scrollTop_, rows_.begin() + scrollTop_ + 1,
                        rows_.begin() + scrollBottom_ + 1);
            ++dropped;
        }
        // The row now at the bottom is a reused one, so its old text and highlight ranges must go.
        rows_[scrollBottom_]->ClearRow(fore_, back_, true);
        rows_[scrollBottom_]->ClearExtras();
    }
    display_->OnLinesScrolledOff(n, dropped);
}

// The region's bottom row is rotated to the top and cleared there; its text is lost and does not
// enter the history.
void TermScreen::ScrollDown() {
    std::rotate(rows_.begin() + scrollTop_, rows_.begin() + scrollBottom_, rows_.begin() + scrollBottom_ + 1);
    rows_[scrollTop_]->ClearRow(fore_, back_, true);
    rows_[scrollTop_]->ClearExtras();
    // The display moves the selection with its text.
    display_->OnRegionScrolledDown();
}

// Does nothing when the cursor is outside the scroll region. The count is cut to the rows from the
// cursor to the region's bottom: cursor 20, bottom 23 and n = 10 give 4.
void TermScreen::InsertLines(int n) {
    if (cursorRow_ < scrollTop_ || cursorRow_ > scrollBottom_ || n <= 0)
        return;
    int count = std::min(n, scrollBottom_ - cursorRow_ + 1);
    // The bottom `count` rows come up to the cursor and are blanked there, while the rows between
    // move down unchanged.
    std::rotate(rows_.begin() + cursorRow_, rows_.begin() + scrollBottom_ + 1 - count,
                rows_.begin() + scrollBottom_ + 1);
    ResetRows(cursorRow_, cursorRow_ + count - 1, false);
    ClearSelection();
    display_->OnLinesInserted(cursorRow_, n);
}

void TermScreen::DeleteLines(int n) {
    if (cursorRow_ < scrollTop_ || cursorRow_ > scrollBottom_ || n <= 0)
        return;
    int count = std::min(n, scrollBottom_ - cursorRow_ + 1);
    // Here the clearing comes first: the rows deleted are those at the cursor, and the rotation
    // then carries them, blank, to the region's bottom.
    ResetRows(cursorRow_, cursorRow_ + count - 1, false);
    std::rotate(rows_.begin() + cursorRow_, rows_.begin() + cursorRow_ + count, rows_.begin() + scrollBottom_ + 1);
    ClearSelection();
    display_->OnLinesDeleted(cursorRow_, n);
}

// Shifts the rest of the cursor's row right within the visible columns, then has the whole row
// repainted, since the cells after the cursor have moved.
void TermScreen::InsertChars(int n) {
    if (n <= 0)
        return;
    int col = GetCursorColumn();
    rows_[cursorRow_]->InsertCells(col, std::min(col + n - 1, (int)maxColumns_), columns_ - 1, fore_, back_);
    RefreshCursorRow();
}

void TermScreen::DeleteChars(int n) {
    if (n <= 0)
        return;
    int col = GetCursorColumn();
    rows_[cursorRow_]->DeleteCells(col, std::min(col + n - 1, (int)maxColumns_), columns_, fore_, back_);
    RefreshCursorRow();
}

// Repaints the cursor's row, and also the row above or below when the highlighter says that its
// ranges changed there.
void TermScreen::RefreshCursorRow() {
    int first = cursorRow_, last = cursorRow_;
    if (highlighter_) {
        int changed = HighlightRow(cursorRow_, GetCursorColumn(), rows_[cursorRow_]->GetLastColumn());
        if ((changed & kHighlightRowBefore) && first > 0)
            --first;
        if ((changed & kHighlightRowAfter) && last + 1 < GetRows())
            ++last;
    }
    display_->OnRowsChanged(first, last);
}

void TermScreen::ReportHighlightNeighbour(int row) {
    TermRow& neighbour = *rows_[row];
    // Starts from an inverted range, last column down to 0, so that GetDirtyRange narrows it to
    // what really changed. With the last column at 20 and columns 5 to 8 dirty, 5 to 8 is
    // reported.
    int first = neighbour.GetLastColumn(), last = 0;
    neighbour.GetDirtyRange(&first, &last);
    display_->OnCellsChanged(row, first, last);
}

void TermScreen::EraseChars(int n, bool eraseProtected) {
    if (n <= 0)
        return;
    int col = GetCursorColumn();
    // Added in 64 bits, so that a huge n is cut to the row's end instead of overflowing.
    int last = (int)std::min<int64_t>(maxColumns_ - 1, (int64_t)col + n - 1);
    rows_[cursorRow_]->EraseCells(col, last, fore_, back_, eraseProtected);
    display_->OnRegionChanged(cursorRow_, col, cursorRow_, last);
}

// Mode 0 erases from the cursor to the line's end, mode 1 from its start through the cursor, and
// other modes the whole line. A cursor beyond the last column is treated as being on it.
void TermScreen::EraseInLine(int mode, bool eraseProtected) {
    int col = std::min(GetCursorColumn(), columns_ - 1);
    int first = 0, last = columns_ - 1;
    if (mode == 0)
        first = col;
    else if (mode == 1)
        last = col;
    TermRow& row = *rows_[cursorRow_];
    // Through the last column the erase reaches the row's stored end too.
    row.EraseCells(first, last == columns_ - 1 ? maxColumns_ - 1 : last, fore_, back_, eraseProtected);
    display_->OnRegionChanged(cursorRow_, first, cursorRow_, last);
}

// Mode 0 erases from the cursor down, 1 from the top through the cursor, 2 the whole screen and 3
// the history. Mode 9999 clears like 2 but does not move the text into the history. Mode 0 with
// the cursor at the top left covers everything and so takes the path of mode 2.
void TermScreen::EraseInDisplay(int mode, bool eraseProtected) {
    int rows = GetRows();
    int col = GetCursorColumn();
    if (mode == 0 && (cursorRow_ != 0 || col != 0)) {
        rows_[cursorRow_]->EraseCellsAndSize(std::min(col, maxColumns_ - 1), maxColumns_ - 1, fore_, back_,
                                             eraseProtected);
        for (int r = cursorRow_ + 1; r < rows; ++r)
            rows_[r]->ClearRow(fore_, back_, eraseProtected);
        display_->OnRegionChanged(cursorRow_, col, rows - 1, columns_ - 1);
        return;
    }
    if (mode == 1) {
        for (int r = 0; r < cursorRow_; ++r)
            rows_[r]->ClearRow(fore_, back_, eraseProtected);
        rows_[cursorRow_]->EraseCellsAndSize(0, std::min(col, maxColumns_ - 1), fore_, back_, eraseProtected);
        display_->OnRegionChanged(0, 0, cursorRow_, col);
        return;
    }
    if (mode == 3) {
        ClearHistory();
        display_->OnScreenReset();
        return;
    }
    if (mode != 0 && mode != 2 && mode != 9999)
        return;
    // The text is kept in the history when that option is on, a history exists, the scroll region
    // is the whole screen and protected cells are erased as well.
    if (mode != 9999 && clearToScrollback_ && GetHistoryCapacity() > 0 && scrollTop_ == 0 &&
        scrollBottom_ == rows - 1 && eraseProtected) {
        // Empty rows at the bottom are not saved: with text down to row 9 of 24, ten rows go into
        // the history. On an empty screen `last` becomes -1 and none do.
        int last = rows - 1;
        while (last >= 0 && rows_[last]->GetLastColumn() == -1)
            --last;
        int dropped = 0;
        // Each call takes the top row and moves the others up, so row 0 is right every time.
        for (int i = 0; i <= last; ++i)
            dropped += ScrollRegionIntoHistory(0);
        for (auto& row : rows_)
            row->ClearRow(fore_, back_, true);
        display_->OnScreenReset();
        display_->OnLinesScrolledOff(last + 1, dropped);
    } else {
        for (auto& row : rows_)
            row->ClearRow(fore_, back_, eraseProtected);
    }
    display_->OnRegionChanged(0, 0, rows - 1, columns_ - 1);
}

void TermScreen::ClearScreen() {
    SetCursorRow(0);
    SetCursorColumn(0, true);
    EraseInDisplay(2, true);
}

void TermScreen::ResetRows(int first, int last, bool notify) {
    for (int r = std::max(first, 0); r <= last && r < GetRows(); ++r)
        rows_[r]->ClearRow(fore_, back_, true);
    if (notify)
        display_->OnRowsChanged(first, last);
}

// Makes no display call, so the caller has to see to the repaint. Pending columns are dropped
// because their cells have been cleared.
void TermScreen::ResetScreen() {
    ResetRows(0, GetRows() - 1, false);
    pending_ = 0;
    cursorRow_ = 0;
    cursorColumn_ = 0;
}

void TermScreen::SetCursorLineSize(int size) {
    TermRow& row = *rows_[cursorRow_];
    if (row.GetLineSize() == size)
        return;
    // An empty row looks the same at any size, so the repaint is left out.
    row.SetLineSize(size);
    if (row.GetLastColumn() >= 0)
        display_->OnScreenChanged();
}

// --- status line ---

void TermScreen::EnableStatusLine() {
    statusEnabled_ = true;
    if (!statusRow_)
        statusRow_ = NewRow();
    if (cursorRow_ == scrollBottom_)
        ScrollUp(1);
}

// Needs statusRow_ to exist; its callers check or create it first.
void TermScreen::EraseStatusRow() {
    statusRow_->EraseCells(0, columns_ - 1, fore_, back_, true);
    display_->OnRegionChanged(GetRows(), 0, GetRows(), columns_ - 1);
    statusColumn_ = 0;
}

// The row is erased while it still exists, so the display is told to repaint the line before its
// storage goes.
void TermScreen::DisableStatusLine() {
    if (statusRow_)
        EraseStatusRow();
    statusRow_.reset();
    statusColumn_ = 0;
    statusEnabled_ = false;
    statusActive_ = false;
}

// Changing who writes the line blanks it either way, so neither side's text stays behind for the
// other.
void TermScreen::SetStatusLineHostWritable(bool on) {
    if (!statusRow_)
        statusRow_ = NewRow();
    EraseStatusRow();
    statusHostWritable_ = on;
}

// The session's own indicator, written while the line is enabled and the host does not own it.
void TermScreen::UpdateStatusLine(const std::string* label, const std::string* text) {
    if (!statusEnabled_ || statusHostWritable_ || !statusRow_)
        return;
    for (int c = 0; c < columns_; ++c)
        statusRow_->SetCellMark(c, 0x08, true);
    WriteStatusLine(label, text);
}

// A null label or text keeps the one from the last call, so either can be updated alone.
void TermScreen::WriteStatusLine(const std::string* label, const std::string* text) {
    if (!statusRow_)
        return;
    // Text beyond the present width is erased first, as the new line covers `columns_` cells at
    // most.
    if (statusRow_->GetLastColumn() >= columns_) {
        int last = statusRow_->GetLastColumn();
        statusRow_->EraseCells(columns_, last, fore_, back_, true);
        display_->OnRegionChanged(GetRows(), columns_, GetRows(), last);
    }
    if (label)
        indicatorLabel_ = *label;
    if (text)
        indicatorText_ = *text;
    // When label and text do not fit, the text is cut at the line's end.
    std::string line = "(" + indicatorLabel_ + ")";
    // Padding puts the text at the right edge: with 80 columns, label "A" and 10 characters of
    // text, 67 blanks follow "(A)" and the text fills columns 70 to 79.
    if ((int)(line.size() + indicatorText_.size()) < columns_)
        line.append(columns_ - line.size() - indicatorText_.size(), ' ');
    line += indicatorText_;
    line.resize(std::min<size_t>(line.size(), columns_));
    for (int c = 0; c < (int)line.size(); ++c) {
        statusRow_->PutCodePoint(c, (unsigned char)line[c]);
        statusRow_->SetCellAttributes(c, kAttrReverse);
        statusRow_->SetCellColors(c, fore_, back_);
    }
    display_->OnStatusLineChanged();
}

}  // namespace Halyard
