// Word boundaries for double-click selection and the hooks of the session's
// keyword highlighter.
#include "foundation/base/small_utils.h"
#include "halyard/screen/char_width.h"
#include "halyard/screen/term_screen.h"
#include "halyard/screen/wait_cursor.h"

namespace Halyard {

// Null returns to the built-in character classes. Otherwise each listed byte gets its own value
// and joins only its equals, while the unlisted ones share -1 and run together: with "-" listed,
// "foo-bar" splits into "foo", "-" and "bar".
void TermScreen::SetWordCharacters(const std::string* text) {
    if (!text) {
        wordTable_.reset();
        return;
    }
    if (!wordTable_)
        wordTable_.reset(new int32_t[256]);
    std::fill(wordTable_.get(), wordTable_.get() + 256, -1);
    VString plain = UnescapeBackslashes(VString(text->c_str()));
    for (int i = 0; i < plain.GetLength(); ++i) {
        uint8_t c = (uint8_t)plain.GetString()[i];
        wordTable_[c] = (int8_t)c;   // the byte read as a signed value
    }
}

// Needs the table, so callers check wordTable_ first. Code points from 256 up count as unlisted.
int TermScreen::WordClass(const ITerminalRow& row, int column) const {
    uint32_t ch = row.GetCellText(column)[0];
    return ch < 256 ? wordTable_[ch] : -1;
}

int TermScreen::FindWordStart(int row, int column) {
    if (!wordTable_)
        return FindWordBoundary(-1, row, column);
    const ITerminalRow& r = *GetRow(row);
    int cls = WordClass(r, column);
    // A cell holding combining marks has more than one code point and ends the word.
    while (column > 0 && r.GetCellText(column - 1).size() == 1 && WordClass(r, column - 1) == cls)
        --column;
    return column;
}

int TermScreen::FindWordEnd(int row, int column) {
    if (!wordTable_)
        return FindWordBoundary(1, row, column);
    const ITerminalRow& r = *GetRow(row);
    int cls = WordClass(r, column);
    while (column < r.GetLastColumn() && r.GetCellText(column + 1).size() == 1 && WordClass(r, column + 1) == cls)
        ++column;
    return column;
}

// Finds the word's edge by the built-in classes: towards the start for a negative direction,
// otherwise towards the end. Returns -1 for an empty history row.
int TermScreen::FindWordBoundary(int direction, int row, int column) {
    const ITerminalRow& r = *GetRow(row);
    int last = r.GetLastColumn();
    if (row < 0 && last < 0)
        return -1;
    // Start on the left half, where the character is stored.
    if (r.IsContinuation(column))
        --column;
    uint32_t start = r.GetCellText(column)[0];
    int cls = CharacterClass(start);
    // Punctuation continues only with the same character, so "==" is one word and "=)" two. Class
    // -1 runs to the edge of the row.
    auto continues = [&](uint32_t ch) {
        if (cls == -1)
            return true;
        if (cls == 2)
            return ch == start;
        return CharacterClass(ch) == cls;
    };
    if (direction < 0) {
        while (column > 0) {
            int before = r.IsContinuation(column - 1) ? column - 2 : column - 1;
            if (!continues(r.GetCellText(before)[0]))
                break;
            column = before;
        }
        return column;
    }
    int width;
    for (;;) {
        r.GetCellTextAndWidth(column, &width);
        int next = column + std::max(width, 1);
        // The end includes a wide character's right half: one at column 4 as the last of its word
        // gives 5. Width 0 is taken as 1 so that the loop advances.
        if (next > last || !continues(r.GetCellText(next)[0]))
            return column + std::max(width, 1) - 1;
        column = next;
    }
}

// Takes ownership of the highlighter; null removes it. Returns false when there was none and none
// is given. Screen rows lose their ranges when highlighting starts or stops, but not when one
// highlighter replaces another.
bool TermScreen::SetHighlighter(IKeywordHighlighter* highlighter) {
    if (!highlighter_ && !highlighter)
        return false;
    if (!highlighter_ || !highlighter) {
        for (auto& row : rows_)
            row->ClearExtras();
    }
    highlighter_.reset(highlighter);
    return true;
}

int TermScreen::HighlightRow(int row, int column, int lastColumn) {
    return highlighter_ ? highlighter_->ProcessRow(*this, row, column, lastColumn) : 0;
}

void TermScreen::HighlightAll() {
    if (!highlighter_)
        return;
    BeginWaitCursor();
    // History rows have negative numbers from firstRow_ up, so this covers the history and then
    // the screen.
    for (int row = firstRow_; row < GetRows(); ++row)
        highlighter_->ProcessRow(*this, row, 0, GetRow(row)->GetLastColumn());
    EndWaitCursor();
}

void TermScreen::SetHistoryRowExtras(int row, const ITerminalRow& source) {
    // Row -1 is history index 0 and row -2 index 1. Rows outside the history are ignored.
    if (row < 0 && row >= firstRow_)
        HistoryAt(-1 - row).CopyExtrasFrom(source);
}

}  // namespace Halyard
