/*
 * Keeps a terminal's visible rows, its scrollback and its stored pages, with the cursor, scroll
 * region and current colours that act on them. Row indexes run from firstRow_, zero or negative,
 * up through the live rows in rows_, and -1 is the newest scrollback line. Lines leaving the top
 * are compacted into the history_ ring at historyHead_, and reading or pulling one back expands it
 * into a full row again. PushToHistory moves only the head, so its callers must adjust firstRow_
 * to match. Page switches swap the live rows and leave the scrollback, region and colours shared.
 */
#include "halyard/screen/term_screen.h"

#include <algorithm>

namespace Halyard {

NullDisplay* NullDisplay::Instance() {
    static NullDisplay display;
    return &display;
}

// The null display stands in at first, so later code calls display_ without a null check. History
// slots start empty and get their row when first used.
TermScreen::TermScreen(int rows, int columns, int maxColumns, int scrollbackLines, bool clearToScrollback,
                       bool colorArrays, bool keepDefaultColour)
    : display_(NullDisplay::Instance()),
      scratch_((int16_t)maxColumns, colorArrays),
      columns_((int16_t)columns),
      maxColumns_((int16_t)maxColumns),
      scrollBottom_(rows - 1),
      colorArrays_(colorArrays),
      keepDefault_(keepDefaultColour),
      clearToScrollback_(clearToScrollback) {
    rows_.resize(std::max(rows, 1));
    for (auto& row : rows_)
        row = NewRow();
    history_.resize(std::max(scrollbackLines, 0));
    SetForeground(-1);
    SetBackground(-1);
    savedFore_ = fore_;
    savedBack_ = back_;
}

TermScreen::~TermScreen() = default;

std::unique_ptr<TermRow> TermScreen::NewRow() const {
    return std::make_unique<TermRow>(maxColumns_, colorArrays_);
}

// Finds the line k steps older than the newest. The ring must have at least one slot, since its
// size is the divisor. The remainder is taken twice because % keeps a negative sign: with 5 slots,
// head 1 and k 3, -2 becomes 3.
HistoryRow& TermScreen::HistoryAt(int k) {
    int cap = (int)history_.size();
    int slot = ((historyHead_ - k) % cap + cap) % cap;
    if (!history_[slot])
        history_[slot] = std::make_unique<HistoryRow>();
    return *history_[slot];
}

const ITerminalRow* TermScreen::GetRow(int index) {
    if (index < 0) {
        // Every scrollback read expands into the one scratch row, so the returned pointer shows
        // this line only until the next call with a negative index.
        scratch_.ExpandFrom(maxColumns_, colorArrays_, fore_, back_, HistoryAt(-1 - index));
        return &scratch_;
    }
    if (index == GetRows() && statusEnabled_)
        return statusRow_.get();
    return rows_[index].get();
}

TermRow* TermScreen::GetWritableRow(int index) {
    if (index == GetRows())
        return statusRow_.get();
    return rows_[index].get();
}

// --- cursor and region ---

void TermScreen::SetCursorRow(int row) { cursorRow_ = std::max(0, std::min(row, GetRows() - 1)); }

// Without clamp the column is stored as given, even past the last cell. With it, 80 columns allow
// 0 to 79, or 0 to 39 on a double-size line.
void TermScreen::SetCursorColumn(int column, bool clamp) {
    if (clamp) {
        // A double-size line holds half the cells, but never fewer than one.
        int limit = columns_;
        if (rows_[cursorRow_]->GetLineSize() != 0)
            limit /= 2;
        column = std::max(0, std::min(column, std::max(limit, 1) - 1));
    }
    cursorColumn_ = column;
}

void TermScreen::SaveCursor() {
    savedRow_ = cursorRow_;
    savedColumn_ = cursorColumn_;
}

void TermScreen::RestoreCursor() {
    // The row goes first, because the column's limit depends on the line size of the row the
    // cursor is on.
    SetCursorRow(savedRow_);
    SetCursorColumn(savedColumn_, true);
}

void TermScreen::SetScrollRegion(int top, int bottom) {
    top = std::max(top, 0);
    bottom = std::min(bottom, GetRows() - 1);
    // A region that is inverted after clamping becomes the whole screen: top 10 and bottom 5 on 24
    // rows give 0 to 23.
    if (bottom < top) {
        top = 0;
        bottom = GetRows() - 1;
    }
    scrollTop_ = top;
    scrollBottom_ = bottom;
}

// --- colours ---

void TermScreen::SetForeground(int c) { fore_ = (int16_t)(c == -1 && !keepDefault_ ? 7 : c); }
// As in SetForeground, -1 asks for the default: it turns into 0 here and 7 there, unless
// keepDefault_ is set, when -1 itself is stored.
void TermScreen::SetBackground(int c) { back_ = (int16_t)(c == -1 && !keepDefault_ ? 0 : c); }

void TermScreen::SaveColors() {
    savedFore_ = fore_;
    savedBack_ = back_;
}

void TermScreen::RestoreColors() {
    fore_ = savedFore_;
    back_ = savedBack_;
}

void TermScreen::SetColorMode(bool colorArrays, bool keepDefaultColour) {
    if (colorArrays == colorArrays_ && keepDefaultColour == keepDefault_)
        return;
    colorArrays_ = colorArrays;
    keepDefault_ = keepDefaultColour;
    if (colorArrays) {
        SetForeground(-1);
        SetBackground(-1);
    } else {
        fore_ = back_ = 0;
    }
    for (int i = firstRow_; i < GetRows(); ++i) {
        HistoryRow& row = i < 0 ? HistoryAt(-1 - i) : *rows_[i];
        if (i < 0) {
            row.EnableColors(colorArrays);
            for (int c = 0; colorArrays && c < row.GetUsedLength(); ++c)
                row.SetCellColors(c, fore_, back_);
        } else {
            // EnableColors and SetCellColors are not virtual, so a live row must be reached as a
            // TermRow to get that class's versions.
            TermRow& screenRow = *rows_[i];
            screenRow.EnableColors(colorArrays);
            for (int c = 0; colorArrays && c < screenRow.StoredCells(); ++c)
                screenRow.SetCellColors(c, fore_, back_);
        }
    }
    scratch_.EnableColors(colorArrays);
}

void TermScreen::SetReverseScreen(bool on) {
    if (on == reverseScreen_)
        return;
    reverseScreen_ = on;
    display_->OnScreenChanged();
}

// Position 0 is the live screen and negative values look back. With firstRow_ at -100 and a
// display offset of 0, a request for -150 becomes -100. The caller's value is corrected too, and
// the result tells whether the stored position moved.
bool TermScreen::ClampScrollPosition(int* position) {
    int lowest = firstRow_ - display_->GetScrollOffset();
    *position = std::max(std::min(*position, 0), lowest);
    bool changed = *position != scrollPosition_;
    scrollPosition_ = *position;
    return changed;
}

void TermScreen::EnsureScrollPositionValid() { scrollPosition_ = std::max(scrollPosition_, firstRow_); }

// --- scrollback ---

bool TermScreen::PushToHistory(const TermRow& row) {
    int cap = (int)history_.size();
    if (cap == 0)
        return false;
    // A head of -1, as in an empty ring, makes slot 0 the first one filled.
    int slot = (historyHead_ + 1) % cap;
    bool reused = history_[slot] != nullptr;
    // The compact copy replaces all a reused slot held.
    if (!reused)
        history_[slot] = std::make_unique<HistoryRow>();
    history_[slot]->CompactFrom(row);
    historyHead_ = slot;
    if (countAdditions_)
        ++additions_;
    // True means only that the slot already had a row object, which may be left from a cleared or
    // pulled-back line; the caller works out whether a line was really lost.
    return reused;
}

bool TermScreen::ScrollRegionIntoHistory(int top) {
    bool dropped = PushToHistory(*rows_[top]);
    // A reused slot dropped a line only when the scrollback was full.
    if (firstRow_ > -GetHistoryCapacity()) {
        --firstRow_;
        dropped = false;
    }
    // The row must be in the history before it is cleared. The rotation then moves the blank row
    // to scrollBottom_ and the rows between up by one, without copying cells.
    rows_[top]->ClearRow(fore_, back_, true);
    std::rotate(rows_.begin() + top, rows_.begin() + top + 1, rows_.begin() + scrollBottom_ + 1);
    return dropped;
}

// The row objects stay in their slots for later pushes to overwrite; resetting the two indexes is
// what empties the scrollback.
void TermScreen::ClearHistory() {
    firstRow_ = 0;
    historyHead_ = -1;
}

void TermScreen::SetHistoryCapacity(int lines) {
    lines = std::max(lines, 0);
    if (lines == GetHistoryCapacity())
        return;
    // When shrinking, the oldest lines are the ones let go. With 5 slots, head 1 and 3 lines kept,
    // old slots 4, 0 and 1 move to 0, 1 and 2, and the head becomes 2.
    int keep = std::min(HistoryUsed(), lines);
    std::vector<std::unique_ptr<HistoryRow>> ring(lines);
    // Oldest first, so the newest ends at the head.
    for (int k = keep - 1, slot = 0; k >= 0; --k, ++slot) {
        int cap = (int)history_.size();
        int old = ((historyHead_ - k) % cap + cap) % cap;
        ring[slot] = std::move(history_[old]);
    }
    history_ = std::move(ring);
    historyHead_ = keep > 0 ? keep - 1 : -1;
    firstRow_ = -keep;
}

void TermScreen::SetCountScrollbackAdditions(bool on) {
    countAdditions_ = on;
    if (!on)
        additions_ = 0;
}

// --- size and pages ---

void TermScreen::Resize(int rows, int columns, int scrollbackLines) {
    rows = std::max(rows, 1);
    int oldRows = GetRows();
    // A region reaching the last row keeps doing so: on 24 rows a bottom of 23 becomes 29 when
    // growing to 30, while a bottom of 20 stays.
    scrollBottom_ = scrollBottom_ == oldRows - 1 ? rows - 1 : std::min(rows - 1, scrollBottom_);
    scrollTop_ = std::min(scrollTop_, scrollBottom_);
    columns_ = (int16_t)columns;
    if (cursorColumn_ >= columns)
        SetCursorColumn(columns - 1, true);
    if (statusColumn_ >= columns)
        statusColumn_ = std::max(columns - 1, 0);
    if (rows == oldRows && scrollbackLines == GetHistoryCapacity())
        return;
    if (rows > oldRows) {
        std::vector<std::unique_ptr<TermRow>> fresh;
        int pulled = 0;
        for (int i = 0; i < rows - oldRows; ++i) {
            auto row = NewRow();
            if (firstRow_ < 0) {
                // The newest scrollback line comes back onto the screen.
                HistoryRow& line = HistoryAt(0);
                row->ExpandFrom(maxColumns_, colorArrays_, fore_, back_, line);
                line.Reset(fore_, back_);
                int cap = GetHistoryCapacity();
                historyHead_ = (historyHead_ - 1 + cap) % cap;
                ++firstRow_;
                ++pulled;
                // Each pulled line is older than the one before, so it goes in front. Once the
                // history runs out only blanks follow, which keeps the pulled lines as the first
                // entries of fresh.
                fresh.insert(fresh.begin(), std::move(row));
            } else {
                row->ClearRow(fore_, back_, true);
                fresh.push_back(std::move(row));
            }
        }
        // Pulled lines above the old screen, blank rows below it.
        auto blanksBegin = fresh.begin() + pulled;
        rows_.insert(rows_.begin(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(blanksBegin));
        rows_.insert(rows_.end(), std::make_move_iterator(blanksBegin), std::make_move_iterator(fresh.end()));
        cursorRow_ += pulled;
        if (countAdditions_)
            additions_ -= pulled;
    } else if (rows < oldRows) {
        int excess = oldRows - rows;
        // Empty rows below the cursor are given up before any text scrolls off. Going from 24 to
        // 20 rows with the cursor on row 10 and three empty rows at the end drops those three,
        // pushes row 0 to the history and leaves the cursor on row 9.
        if (cursorRow_ < oldRows - 1) {
            while (excess > 0 && (int)rows_.size() - 1 > cursorRow_ && rows_.back()->GetLastColumn() == -1) {
                rows_.pop_back();
                --excess;
            }
        }
        int cut = (int)rows_.size() - rows;
        for (int i = 0; i < cut; ++i) {
            if (GetHistoryCapacity() > 0) {
                PushToHistory(*rows_[i]);
                firstRow_ = std::max(firstRow_ - 1, -GetHistoryCapacity());
            }
        }
        rows_.erase(rows_.begin(), rows_.begin() + cut);
        cursorRow_ = std::max(cursorRow_ - cut, 0);
    }
    cursorRow_ = std::min(cursorRow_, rows - 1);
    // The capacity changes last, so the lines pulled or pushed above used the old ring.
    SetHistoryCapacity(scrollbackLines);
}

void TermScreen::EraseColumns(int from, int to) {
    if (from >= to)
        return;
    // The end column is exclusive here but inclusive in EraseCells, hence the minus one. Protected
    // cells are erased too.
    for (auto& row : rows_)
        row->EraseCells(from, std::min(to, (int)maxColumns_) - 1, fore_, back_, true);
}

void TermScreen::SelectPage(int page, bool keepCursor) {
    page = std::max(0, std::min(page, 7));
    auto& current = pages_[currentPage_];
    if (!current)
        current = std::make_unique<ScreenPage>();
    current->rows.resize(GetRows());
    // The page leaving the screen is stored as copies before the target is read. This also refills
    // the entries that the move below left null when the page was last shown.
    for (int i = 0; i < GetRows(); ++i)
        current->rows[i] = std::make_unique<TermRow>(*rows_[i]);
    current->cursorRow = cursorRow_;
    current->cursorColumn = cursorColumn_;
    current->savedRow = savedRow_;
    current->savedColumn = savedColumn_;

    currentPage_ = page;
    auto& target = pages_[page];
    if (!target)
        target = std::make_unique<ScreenPage>();
    // The stored page may date from another screen height: surplus rows are cut from its bottom,
    // and added ones are null until filled with blanks.
    target->rows.resize(GetRows());
    for (auto& row : target->rows)
        if (!row) {
            row = NewRow();
            row->ClearRow(fore_, back_, true);
        }
    // The saved cursor belongs to the page and is switched even when keepCursor leaves the cursor
    // itself in place.
    savedRow_ = target->savedRow;
    savedColumn_ = target->savedColumn;
    if (!keepCursor) {
        cursorRow_ = std::min(target->cursorRow, GetRows() - 1);
        cursorColumn_ = target->cursorColumn;
    }
    for (int i = 0; i < GetRows(); ++i)
        rows_[i] = std::move(target->rows[i]);
    display_->OnScreenChanged();
}

// The alternate screen is page 1, shown with whatever it last held, as nothing is erased here. The
// flag makes a repeated call do nothing.
void TermScreen::EnterAlternateScreen() {
    if (alternate_)
        return;
    SelectPage(1, true);
    alternate_ = true;
}

void TermScreen::LeaveAlternateScreen() {
    if (!alternate_)
        return;
    // Leaving goes to page 0, whichever page was selected in the meantime, and the cursor stays
    // where it is.
    SelectPage(0, true);
    alternate_ = false;
}

}  // namespace Halyard
