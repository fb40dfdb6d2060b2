// The input method's pre-edit text: written into the screen at the cursor
// over saved copies of the rows it covers, which are put back when it ends.
#include <algorithm>

#include "halyard/screen/char_width.h"
#include "halyard/screen/term_screen.h"

namespace Halyard {

// Copies are appended and later matched by position, so copy i belongs to row startRow + i and
// rows must be saved in downward order. With startRow 5 and two copies, rows 5 and 6 return at
// once and row 7 is added.
void TermScreen::SaveOverlayRow(int row) {
    CompositionOverlay& overlay = *overlay_;
    if (row < overlay.startRow + (int)overlay.rows.size())
        return;   // saved already
    auto copy = std::make_unique<HistoryRow>();
    copy->CompactFrom(*rows_[row]);
    overlay.rows.push_back(std::move(copy));
}

// Puts the saved rows back and returns the cursor to where the composition began. The overlay
// itself stays, so ShowComposition can write a new text from the same start.
void TermScreen::RestoreOverlay() {
    CompositionOverlay& overlay = *overlay_;
    for (size_t i = 0; i < overlay.rows.size(); ++i) {
        int row = overlay.startRow + (int)i;
        if (row < 0 || row >= GetRows())
            continue;   // scrolled off while composing
        // Read before ExpandFrom replaces it: the repaint has to reach the cells the composition
        // wrote beyond the saved text.
        int previousLast = rows_[row]->GetLastColumn();
        rows_[row]->ExpandFrom(maxColumns_, colorArrays_, fore_, back_, *overlay.rows[i]);
        display_->OnCellsChanged(row, 0, previousLast + 1);
    }
    overlay.rows.clear();
    pending_ = 0;
    SetCursorRow(overlay.startRow);
    SetCursorColumn(overlay.startColumn, true);
}

// Each call replaces the whole text: an earlier one is undone first, while a first call records
// the start and the cursor's visibility. Code points without an attribute entry get 0.
void TermScreen::ShowComposition(const std::u32string& text, const std::vector<uint16_t>& attributes) {
    Flush(false, false);
    if (overlay_) {
        RestoreOverlay();
    } else {
        overlay_ = std::make_unique<CompositionOverlay>();
        overlay_->startRow = cursorRow_;
        overlay_->startColumn = GetCursorColumn();
        overlay_->cursorVisible = cursorVisible_;
    }
    SaveOverlayRow(cursorRow_);
    for (size_t i = 0; i < text.size(); ++i)
        PutCharWrapped(text[i], i < attributes.size() ? attributes[i] : 0, true);
    Flush(true, false);
}

void TermScreen::PlaceCompositionCursor(const std::u32string& text, int caret, bool caretVisible) {
    if (!overlay_) {
        overlay_ = std::make_unique<CompositionOverlay>();
        overlay_->startRow = cursorRow_;
        overlay_->startColumn = GetCursorColumn();
        overlay_->cursorVisible = cursorVisible_;
    }
    Flush(false, false);
    int row = overlay_->startRow, column = overlay_->startColumn;
    for (int i = 0; i < caret && i < (int)text.size(); ++i) {
        int w = std::max(CharWidth(text[i]), 0);
        column += w;
        // With 80 columns, a narrow character ending at 80 puts the caret at column 0 of the next
        // row. A wide one starting at 79 would end at 81, so it moves down whole and the caret
        // follows it at column 2.
        if (column >= columns_) {
            column = column == columns_ ? 0 : w;
            if (++row >= GetRows()) {
                SetCursorRow(GetRows() - 1);
                LineFeed();
                --overlay_->startRow;
                row = GetRows() - 1;
            }
        }
    }
    cursorVisible_ = caretVisible;
    SetCursorRow(row);
    SetCursorColumn(column, true);
}

void TermScreen::EndComposition() {
    if (!overlay_)
        return;
    Flush(false, false);
    RestoreOverlay();
    // Must be read before the overlay that holds it is released.
    cursorVisible_ = overlay_->cursorVisible;
    overlay_.reset();
}

}  // namespace Halyard
