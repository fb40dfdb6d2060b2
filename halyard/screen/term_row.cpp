/*
 * Keeps terminal rows in two forms: an editable one with a cell per column, and a compact one for
 * history that shares one attribute and colour pair across the row where it can. The editable row
 * stores cells only as far as they are needed; columns past them read as blanks in the fill
 * colours, so reads go through CellAt and writes through Writable or Grow. A wide character lies
 * in its left cell with width 2, followed by a blank right half, and edits must keep the two
 * together. lastColumn_ is the last used column, -1 for an empty row, and the dirty range gathers
 * changed columns until GetDirtyRange collects it. CompactFrom and ExpandFrom convert between the
 * forms.
 */
#include "halyard/screen/term_row.h"

#include <algorithm>

#include "halyard/screen/char_width.h"

namespace Halyard {

namespace {

// Control characters, width -1, take one column so that they still get a cell. Combining marks
// stay at 0.
int Width(uint32_t ch) {
    int w = CharWidth(ch);
    return w < 0 ? 1 : w;
}

// Shared by all reads past the stored cells, so CellAt can return a reference without allocating.
const Cell kBlankCell;

}  // namespace

// Both ends of a range are included and the first range that covers the column wins. On false
// *value is untouched, so a caller can preset a default.
bool ITerminalRow::GetHighlight(int col, uint32_t* value) const {
    for (const HighlightRange& r : GetExtras())
        if (r.first <= col && col <= r.last) {
            *value = r.value;
            return true;
        }
    return false;
}

// --- HistoryRow ---

HistoryRow::HistoryRow(int16_t width, bool colors) : width_(width) { EnableColors(colors); }

// The size is one bit in the upper half of the flags: 0x10, 0x20 and 0x40 are sizes 0 to 2,
// anything else is 3. SetLineSize writes the same bits.
int HistoryRow::GetLineSize() const {
    switch (flags_ & 0xF0) {
    case 0x10: return 0;
    case 0x20: return 1;
    case 0x40: return 2;
    default: return 3;
    }
}

int16_t HistoryRow::GetForeColor(int col) const {
    return StoredFore(col, HasColors() ? 7 : 0);
}

int16_t HistoryRow::GetBackColor(int col) const {
    return StoredBack(col, 0);
}

// In the uniform form one value stands for every used column; columns beyond the used or stored
// ones have attribute 0.
uint8_t HistoryRow::AttributeAt(int col) const {
    if (form_ & kUniform)
        return col >= 0 && col < GetUsedLength() ? uniformAttr_ : 0;
    return col >= 0 && col < (int)attributes_.size() ? attributes_[col] : 0;
}

// `otherwise` is returned for columns with no stored colour, including a uniform row that was
// saved without colours. StoredBack follows the same rule.
int16_t HistoryRow::StoredFore(int col, int16_t otherwise) const {
    if (form_ & kUniform)
        return (form_ & kUniformColors) && col >= 0 && col < GetUsedLength() ? uniformFore_ : otherwise;
    return (col >= 0 && col < (int)fore_.size()) ? fore_[col] : otherwise;
}

int16_t HistoryRow::StoredBack(int col, int16_t otherwise) const {
    if (form_ & kUniform)
        return (form_ & kUniformColors) && col >= 0 && col < GetUsedLength() ? uniformBack_ : otherwise;
    return (col >= 0 && col < (int)back_.size()) ? back_[col] : otherwise;
}

size_t HistoryRow::HeapBytes() const {
    // Text with a capacity of up to 15 is taken to lie inside the string object and adds no heap;
    // longer text adds its terminator.
    size_t bytes = (text_.capacity() > 15 ? text_.capacity() + 1 : 0) + wide_.capacity() * sizeof(uint32_t) +
                   attributes_.capacity() + (fore_.capacity() + back_.capacity()) * sizeof(int16_t) +
                   extras_.capacity() * sizeof(HighlightRange);
    return bytes;
}

// Writes the shared values out to one per column. It has to run before any single column is
// changed, since in the uniform form the per-column arrays are not read.
void HistoryRow::SpreadUniform() {
    if (!(form_ & kUniform))
        return;
    int n = std::max(0, GetUsedLength());
    attributes_.assign(n, uniformAttr_);
    if (form_ & kUniformColors) {
        fore_.assign(n, uniformFore_);
        back_.assign(n, uniformBack_);
    }
    form_ &= ~(kUniform | kUniformColors);
}

// Turning colours off discards them. Turning them on fills the used columns with 7 on 0, unless
// colours are stored already.
void HistoryRow::EnableColors(bool on) {
    SpreadUniform();
    SetFlag(kRowColors, on);
    if (!on) {
        fore_.clear();
        back_.clear();
    } else if (fore_.empty()) {
        fore_.assign(std::max(0, GetUsedLength()), 7);
        back_.assign(std::max(0, GetUsedLength()), 0);
    }
}

void HistoryRow::SetLineSize(int size) {
    static const uint8_t kSizes[] = {0x10, 0x20, 0x40};
    // The lower half of the flags is kept. A size outside 0 to 2 is stored as 0x80, which reads
    // back as 3.
    flags_ = (flags_ & 0x0F) | (size >= 0 && size < 3 ? kSizes[size] : 0x80);
}

// Never lengthens the arrays: columns past the stored colours are ignored.
void HistoryRow::SetCellColors(int col, int16_t fore, int16_t back) {
    SpreadUniform();
    if (!HasColors() || col < 0 || col >= (int)fore_.size())
        return;
    fore_[col] = fore;
    back_[col] = back;
}

void HistoryRow::Reset(int16_t fore, int16_t back) {
    if (HasColors()) {
        std::fill(fore_.begin(), fore_.end(), fore);
        std::fill(back_.begin(), back_.end(), back);
        uniformFore_ = fore;
        uniformBack_ = back;
    }
    std::fill(attributes_.begin(), attributes_.end(), 0);
    uniformAttr_ = 0;
    // Counted before the text is cleared, so the row keeps its number of code points, now all
    // blanks.
    size_t count = CodePointCount();
    wide_.clear();
    text_.assign(count, ' ');
    form_ &= ~kWideText;
    lastColumn_ = -1;
    flags_ = (flags_ & kRowColors) | 0x10;
}

// Makes a compact copy of a screen row in whichever form fits. The text takes one byte per column
// if every code point is at most 0xFF and has no marks, otherwise 32-bit code points. Attributes
// and colours shrink to a single set if they agree over the whole used length.
void HistoryRow::CompactFrom(const TermRow& row) {
    int n = row.GetUsedLength();
    flags_ = row.flags_;
    lastColumn_ = row.lastColumn_;
    form_ = 0;
    text_.clear();
    wide_.clear();
    attributes_.clear();
    fore_.clear();
    back_.clear();
    int stored = std::min(n, row.StoredCells());
    const Cell* cells = row.cells_.data();
    // The forms the line takes: narrow text, one attribute.
    bool narrow = true, uniform = true;
    for (int j = 0; j < stored && (narrow || uniform); ++j) {
        const Cell& cell = cells[j];
        if (cell.codePoint > 0xFF || cell.combiningCount)
            narrow = false;
        if (cell.attributes != cells[0].attributes)
            uniform = false;
    }
    // Used columns past the stored cells have attribute 0, so a row that was not stored to its end
    // is uniform only if the stored part has 0 too.
    uint8_t first = stored > 0 ? cells[0].attributes : 0;
    if (stored < n && first != 0)
        uniform = false;   // the cells past the stored ones have none
    if (narrow) {
        text_.resize(n, ' ');
        for (int j = 0; j < stored; ++j)
            text_[j] = (char)cells[j].codePoint;
    } else {
        form_ |= kWideText;
        wide_.reserve(n);
        for (int j = 0; j < stored; ++j) {
            const Cell& cell = cells[j];
            // The right half of a wide character is left out: a narrow, a wide and a narrow
            // character fill four columns but give three code points. ExpandFrom finds the columns
            // again from the widths.
            if (j > 0 && cells[j - 1].width > 1)
                continue;
            wide_.push_back(cell.codePoint);
            if (cell.combiningCount)
                wide_.insert(wide_.end(), cell.combining, cell.combining + cell.combiningCount);
        }
        // Cells past the stored ones are blanks.
        wide_.resize(wide_.size() + (n - stored), 32);
    }
    // Counts code points here, not columns.
    width_ = (int16_t)CodePointCount();
    int have = 0;
    if (row.HasColors()) {
        // Colours may be stored for fewer than n columns, and the rest show the fill pair. With n
        // = 10 and 6 stored, the row is uniform only if those six agree and the fill pair equals
        // them.
        have = std::min(n, (int)row.fore_.size());
        int16_t fore = have > 0 ? row.fore_[0] : row.fillFore_;
        int16_t back = have > 0 ? row.back_[0] : row.fillBack_;
        for (int j = 1; uniform && j < have; ++j)
            uniform = row.fore_[j] == fore && row.back_[j] == back;
        if (have < n)
            uniform = uniform && row.fillFore_ == fore && row.fillBack_ == back;
    }
    if (uniform) {
        form_ |= kUniform;
        uniformAttr_ = first;
        if (row.HasColors() && n > 0) {
            form_ |= kUniformColors;
            uniformFore_ = have > 0 ? row.fore_[0] : row.fillFore_;
            uniformBack_ = have > 0 ? row.back_[0] : row.fillBack_;
        }
    } else {
        attributes_.resize(n, 0);
        // A right half takes its attributes from the left half, so both columns of a character
        // agree.
        for (int j = 0; j < stored; ++j)
            attributes_[j] = j > 0 && cells[j - 1].width > 1 ? cells[j - 1].attributes : cells[j].attributes;
        if (row.HasColors()) {
            fore_.assign(row.fore_.begin(), row.fore_.begin() + have);
            back_.assign(row.back_.begin(), row.back_.begin() + have);
            // Columns past the stored colours get the fill pair written out, as this form has no
            // fill of its own.
            fore_.resize(n, row.fillFore_);
            back_.resize(n, row.fillBack_);
        }
    }
    CopyExtrasFrom(row);
}

// --- TermRow ---

TermRow::TermRow(int16_t width, bool colors) {
    // No cells are allocated yet; the first write grows the row.
    width_ = width;
    if (colors)
        flags_ |= kRowColors;
}

const Cell& TermRow::CellAt(int col) const {
    return (col >= 0 && col < (int)cells_.size()) ? cells_[col] : kBlankCell;
}

// Makes column `col` exist and returns its cell. A row of width 80 written cell by cell grows to
// 32, 64 and then 80 cells. Growing can move the cells, so references taken earlier must not be
// used afterwards.
Cell& TermRow::Grow(int col) {
    if (col >= (int)cells_.size()) {
        // In steps, so writing a row cell by cell does not grow it each time.
        size_t target = std::max<size_t>(col + 1, std::max<size_t>(cells_.size() * 2, 32));
        cells_.resize(std::min<size_t>(target, std::max<int>(width_, col + 1)));
    }
    // The colour arrays are kept as long as the cells; new columns get the fill pair they were
    // already showing.
    if (HasColors() && fore_.size() < cells_.size()) {
        fore_.resize(cells_.size(), fillFore_);
        back_.resize(cells_.size(), fillBack_);
    }
    return cells_[col];
}

// Clears the character and marks but keeps the attributes, unlike assigning Cell(). Colours lie in
// separate arrays and stay as well.
void TermRow::Blank(Cell& cell) const {
    cell.codePoint = 32;
    cell.combiningCount = 0;
    cell.width = 1;
    cell.marks = 0;
}

int16_t TermRow::GetForeColor(int col) const {
    if (!HasColors())
        return 0;
    // The right half of a wide character shows the colour of its left half.
    if (IsContinuation(col))
        --col;
    return col < (int)fore_.size() ? fore_[col] : fillFore_;
}

int16_t TermRow::GetBackColor(int col) const {
    if (!HasColors())
        return 0;
    if (IsContinuation(col))
        --col;
    return col < (int)back_.size() ? back_[col] : fillBack_;
}

// Every call discards the existing colours: switching on gives 7 on 0 to stored and later cells
// alike.
void TermRow::EnableColors(bool on) {
    SetFlag(kRowColors, on);
    fore_.assign(on ? cells_.size() : 0, 7);
    back_.assign(on ? cells_.size() : 0, 0);
    fillFore_ = 7;
    fillBack_ = 0;
}

// Either half of a wide character returns the whole character with its marks. The text always has
// at least one code point, so callers can read [0] without a check.
std::u32string TermRow::GetCellTextAndWidth(int col, int* width) const {
    if (col > 0 && IsContinuation(col))
        --col;
    const Cell& cell = CellAt(col);
    std::u32string text(1, (char32_t)cell.codePoint);
    text.append(cell.combining, cell.combining + cell.combiningCount);
    *width = Width(cell.codePoint);
    return text;
}

// Gives both columns of a wide character, whichever half is asked for. A negative column is handed
// back unchanged.
void TermRow::GetCellExtent(int col, int* first, int* last) const {
    if (col < 0) {
        *first = *last = col;
    } else if (IsContinuation(col)) {
        *first = col - 1;
        *last = col;
    } else {
        *first = col;
        *last = CellAt(col).width > 1 ? col + 1 : col;
    }
}

// Replaces line-drawing characters by plain ASCII. With the special-graphics attribute 'q' becomes
// '-', 'x' becomes '|' and 'l' becomes '+'. Mode 2 also replaces the box codes 179 to 218; the
// straight lines are tested first because their codes lie inside that range.
uint32_t TermRow::LineDrawChar(uint32_t ch, uint8_t attr, int mode) {
    if ((attr & kAttrSpecialGraphics) && ch >= 'j' && ch <= 'x') {
        if (ch == 'x')
            ch = '|';
        else if (ch >= 'o' && ch <= 'q')
            ch = '-';
        else if (ch == 'r' || ch == 's')
            ch = '_';
        else
            ch = '+';
    }
    if (mode == 2) {
        if (ch == 186 || ch == 179)
            ch = '|';
        else if (ch == 205 || ch == 196)
            ch = '-';
        else if (ch >= 179 && ch <= 218)
            ch = '+';
    }
    return ch;
}

// `count` is in columns, so a wide character uses two of them and adds one code point plus its
// marks.
void TermRow::AppendText(std::u32string& text, int col, int count, int lineDrawMode) const {
    for (int visited = 0; col < width_ && visited < count; ++col, ++visited) {
        if (IsContinuation(col))
            continue;
        const Cell& cell = CellAt(col);
        text.push_back((char32_t)(lineDrawMode ? LineDrawChar(cell.codePoint, cell.attributes, lineDrawMode)
                                               : cell.codePoint));
        text.append(cell.combining, cell.combining + cell.combiningCount);
    }
}

// Widens the caller's range to include the dirty columns, then forgets them, so a change is handed
// out once. A negative *first counts as unset.
void TermRow::GetDirtyRange(int* first, int* last) {
    if (dirtyFirst_ >= 0 && (*first < 0 || dirtyFirst_ < *first))
        *first = dirtyFirst_;
    if (dirtyLast_ >= 0 && dirtyLast_ > *last)
        *last = dirtyLast_;
    dirtyFirst_ = dirtyLast_ = -1;
}

void TermRow::MarkDirty(int first, int last) {
    if (dirtyFirst_ < 0 || first < dirtyFirst_)
        dirtyFirst_ = (int16_t)first;
    if (last > dirtyLast_)
        dirtyLast_ = (int16_t)last;
}

// Tells whether a cell holds a line-drawing shape. With special graphics that is 0x6A to 0x78, the
// 'j' to 'x' of LineDrawChar; with box graphics the low four bits of the code select the entry.
bool TermRow::IsSpecialCell(int col) const {
    static const bool kBoxShapes[16] = {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0, 0};
    const Cell& cell = CellAt(col);
    if (cell.attributes & kAttrSpecialGraphics)
        return cell.codePoint >= 0x6A && cell.codePoint <= 0x78;
    if (cell.attributes & kAttrBoxGraphics)
        return kBoxShapes[cell.codePoint & 0x0F];
    return false;
}

// Stores a character, or adds a combining mark to the one before, and returns the columns it
// takes. Attributes and colours are left to the caller. The width is returned even when the
// character did not fit and nothing was written.
int TermRow::PutCodePoint(int col, uint32_t ch) {
    int w = Width(ch);
    if (w > 0) {
        if (col < 0 || col + w > width_)
            return w;   // the caller wraps first; never write past the row
        // Writing over the left half of a wide character orphans its right half, which is blanked
        // unless protected. The dirty range grows because that column may lie outside what the
        // caller reports.
        if (CellAt(col).width > 1 && col < lastColumn_) {
            Cell& right = Writable(col + 1);
            if (!(right.attributes & kAttrProtected))
                Blank(right);
            dirtyLast_ = std::max<int16_t>(dirtyLast_, (int16_t)(col + 1));
        }
        // Likewise, writing over a right half blanks the left one before it.
        if (IsContinuation(col)) {
            Cell& left = Writable(col - 1);
            if (!(left.attributes & kAttrProtected))
                Blank(left);
            if (dirtyFirst_ < 0 || col - 1 < dirtyFirst_)
                dirtyFirst_ = (int16_t)(col - 1);
        }
        // Grows the row through the character's last column before the reference below is taken.
        Writable(col + w - 1);
        Cell& cell = cells_[col];
        cell.codePoint = ch;
        cell.combiningCount = 0;
        cell.width = (uint8_t)w;
        for (int c = col + 1; c < col + w; ++c) {
            cells_[c].codePoint = 32;
            cells_[c].combiningCount = 0;
            cells_[c].width = 1;
        }
        if (lastColumn_ < col + w - 1)
            lastColumn_ = (int16_t)(col + w - 1);
        return w;
    }
    if (col < 0) {
        dirtyFirst_ = 0;
        return 0;
    }
    // A mark belongs to the character before the column. At column 5 after a wide character in 3
    // and 4 that is column 3; at columns 0 and 1 it is column 0.
    int target = col <= 1 ? 0 : (IsContinuation(col - 1) ? col - 2 : col - 1);
    Cell& cell = Writable(target);
    // Marks beyond kMaxCombining are dropped.
    if (cell.combiningCount < kMaxCombining)
        cell.combining[cell.combiningCount++] = ch;
    // The changed cell lies left of the write position, so it is marked dirty to be painted again.
    dirtyFirst_ = (int16_t)target;
    return 0;
}

// Writes a whole run; `columns` must be the sum of its widths. It refuses, with nothing changed,
// if the run starts on a right half or ends on a left half, because a cell outside the run would
// then need blanking. The caller writes such runs through PutCodePoint.
bool TermRow::PutText(int col, const uint32_t* text, const uint8_t* widths, int count, int columns, uint8_t attr,
                      int16_t fore, int16_t back) {
    int end = col + columns - 1;
    if (count <= 0 || IsContinuation(col) || CellAt(end).width > 1)
        return false;
    // The run starts exactly where the stored cells end, so there is nothing old to clean up.
    if (col == (int)cells_.size() && (!HasColors() || (int)fore_.size() == col)) {
        AppendCells(text, widths, count, end, attr, fore, back);
        return true;
    }
    Writable(end);
    Cell* cells = cells_.data();
    for (int i = 0, c = col; i < count; ++i) {
        Cell& cell = cells[c];
        if (cell.width > 1 && c < lastColumn_) {
            // The right half of a wide character written over goes too.
            if (!(cells[c + 1].attributes & kAttrProtected))
                Blank(cells[c + 1]);
            if (dirtyLast_ < c + 1)
                dirtyLast_ = (int16_t)(c + 1);
        }
        uint8_t w = widths ? widths[i] : 1;
        // Noted before the marks are cleared, as the right half's marks are cleared only if this
        // cell had some.
        bool marked = cell.marks != 0;
        cell.codePoint = text[i];
        cell.combiningCount = 0;
        cell.width = w;
        cell.attributes = attr;
        // Drops the three character marks that PutChar sets; others, such as 0x08, stay.
        cell.marks &= ~0x07;
        if (w > 1) {
            Cell& right = cells[c + 1];
            right.codePoint = 32;
            right.combiningCount = 0;
            right.width = 1;
            right.attributes = attr;
            if (marked)
                right.marks &= ~0x07;
        }
        c += w;
    }
    if (HasColors()) {
        std::fill(fore_.begin() + col, fore_.begin() + end + 1, fore);
        std::fill(back_.begin() + col, back_.begin() + end + 1, back);
    }
    if (lastColumn_ < end)
        lastColumn_ = (int16_t)end;
    return true;
}

void TermRow::AppendCells(const uint32_t* text, const uint8_t* widths, int count, int end, uint8_t attr,
                          int16_t fore, int16_t back) {
    // Past the stored cells, as after a clear: the new cells are blanks, so
    // only what the run sets is written, with nothing of theirs to look at.
    size_t col = cells_.size();
    // Resized before the pointer is taken. New cells start as blanks of width 1, so a right half
    // needs nothing but its attributes.
    cells_.resize(end + 1);
    Cell* cell = cells_.data() + col;
    for (int i = 0; i < count; ++i) {
        cell->codePoint = text[i];
        cell->attributes = attr;
        if (widths && widths[i] > 1) {
            cell->width = widths[i];
            cell[1].attributes = attr;
            cell += 2;
        } else {
            ++cell;
        }
    }
    if (HasColors()) {
        fore_.resize(end + 1, fore);
        back_.resize(end + 1, back);
    }
    if (lastColumn_ < end)
        lastColumn_ = (int16_t)end;
}

// Both halves of a wide character get the attributes, whichever one is named. The column also
// counts as used from now on.
void TermRow::SetCellAttributes(int col, uint8_t attr) {
    if (col < 0 || col >= width_)
        return;
    if (lastColumn_ < col)
        lastColumn_ = (int16_t)col;
    Writable(col).attributes = attr;
    if (cells_[col].width > 1 && col < width_ - 1)
        Writable(col + 1).attributes = attr;
    else if (IsContinuation(col))
        cells_[col - 1].attributes = attr;
}

// Marks one column and leaves the last used column alone. SetCharMark extends it and marks both
// halves.
void TermRow::SetCellMark(int col, uint8_t mask, bool on) {
    if (col < 0 || col >= width_)
        return;
    Cell& cell = Writable(col);
    cell.marks = on ? (cell.marks | mask) : (cell.marks & ~mask);
}

void TermRow::SetCharMark(int col, uint8_t mask, bool on) {
    if (col < 0 || col >= width_)
        return;
    if (lastColumn_ < col)
        lastColumn_ = (int16_t)col;
    SetCellMark(col, mask, on);
    if (cells_[col].width > 1 && col < width_ - 1)
        SetCellMark(col + 1, mask, on);
    else if (IsContinuation(col))
        SetCellMark(col - 1, mask, on);
}

void TermRow::SetCellColors(int col, int16_t fore, int16_t back) {
    if (!HasColors() || col < 0 || col >= width_)
        return;
    // Makes sure the colour arrays reach this column before they are indexed.
    Writable(col);
    fore_[col] = fore;
    back_[col] = back;
}

// Clears a range of columns, both ends included; a range that ends past the row is ignored, so
// callers cut it first. The row also stops counting as wrapped.
void TermRow::EraseCells(int first, int last, int16_t fore, int16_t back, bool eraseProtected) {
    if (last < 0 || last < first || last >= width_)
        return;
    first = std::max(first, 0);
    SetWrapped(false);
    // When protected cells are kept, the others lose their text but not their attributes or
    // colours, and the last used column does not move.
    if (!eraseProtected) {
        int end = std::min(last, (int)cells_.size() - 1);
        for (int c = first; c <= end; ++c)
            if (!(cells_[c].attributes & kAttrProtected))
                Blank(cells_[c]);
        return;
    }
    // Possible only if the erase starts within or right after the stored cells: from further on,
    // resizing would add cells, and the new fill would recolour the gap before `first`.
    if (last == width_ - 1 && first <= (int)cells_.size()) {
        // Through the row's end: drop the storage and remember the colours.
        cells_.resize(first);
        if (HasColors()) {
            fore_.resize(first);
            back_.resize(first);
            fillFore_ = fore;
            fillBack_ = back;
        }
    } else {
        // With colours the cells must exist to hold the new ones. Without, columns past the
        // storage are blank already.
        if (HasColors() || last < (int)cells_.size())
            Writable(last);
        int end = std::min(last, (int)cells_.size() - 1);
        for (int c = first; c <= end; ++c) {
            cells_[c] = Cell();
            if (HasColors()) {
                fore_[c] = fore;
                back_[c] = back;
            }
        }
    }
    // Erasing through the last used column shortens the row: with 10 as the last, erasing 5 to 20
    // leaves 4, while erasing 3 to 8 leaves 10. A row left empty loses its blink flag.
    if (last >= lastColumn_) {
        lastColumn_ = (int16_t)(first - 1);
        if (lastColumn_ < 0)
            SetBlink(false);
    }
}

void TermRow::EraseCellsAndSize(int first, int last, int16_t fore, int16_t back, bool eraseProtected) {
    EraseCells(first, last, fore, back, eraseProtected);
    SetLineSize(0);
}

void TermRow::ClearRow(int16_t fore, int16_t back, bool eraseProtected) {
    EraseCellsAndSize(0, width_ - 1, fore, back, eraseProtected);
}

// Opens the columns first to last and pushes the text after them right, up to and including
// `limit`. With first 2, last 3, limit 9 and text through column 5, cells 2 to 5 move to 4 to 7
// and the last used column becomes 7. Whatever passes the limit is lost.
void TermRow::InsertCells(int first, int last, int limit, int16_t fore, int16_t back) {
    limit = std::min(limit, width_ - 1);
    if (limit < first || first < 0)
        return;
    if (lastColumn_ < first - 1)
        lastColumn_ = (int16_t)(first - 1);
    int c = std::min(last, limit);
    int moved = std::max(0, std::min(lastColumn_ - first + 1, limit - c));
    // Read before the move: the opened cells take the attributes of the cell that stood there.
    uint8_t attr = CellAt(first).attributes;
    Writable(std::max(c, c + moved));
    // Copied from the right end, because source and target overlap and going left to right would
    // overwrite cells not yet moved.
    for (int k = moved - 1; k >= 0; --k) {
        cells_[c + 1 + k] = cells_[first + k];
        if (HasColors()) {
            fore_[c + 1 + k] = fore_[first + k];
            back_[c + 1 + k] = back_[first + k];
        }
    }
    // A wide character whose right half was pushed past the limit is blanked, since half of it
    // cannot be shown.
    if (limit < (int)cells_.size() && cells_[limit].width > 1) {
        Blank(cells_[limit]);
        cells_[limit].attributes = attr;
    }
    for (int k = first; k <= c; ++k) {
        cells_[k] = Cell();
        cells_[k].attributes = attr;
        if (HasColors()) {
            fore_[k] = fore;
            back_[k] = back;
        }
    }
    lastColumn_ = (int16_t)std::max<int>(lastColumn_, c + moved);
}

// Closes the columns first to last by moving the later cells left. Unlike in InsertCells, `limit`
// is the column after the last one affected. With 2 to 3 deleted and text through column 7, cells
// 4 to 7 move to 2 to 5, and 6 and 7 are blanked.
void TermRow::DeleteCells(int first, int last, int limit, int16_t fore, int16_t back) {
    limit = std::min(limit, (int)width_);
    int e = HasColors() ? std::min(last, limit - 1) : std::min(last, (int)lastColumn_);
    if (e < first || first < 0)
        return;
    // The range is widened at both ends so that no wide character is cut in half.
    if (CellAt(e).width > 1 && e + 1 < limit)
        ++e;
    if (IsContinuation(first))
        --first;
    // Cells past the stored ones are blanks already; move only what is stored.
    int end = HasColors() ? limit - 1 : lastColumn_;
    end = std::min(end, (int)cells_.size() - 1);
    int count = e - first + 1;
    int k = first;
    for (; k + count <= end; ++k) {
        cells_[k] = cells_[k + count];
        if (HasColors()) {
            fore_[k] = fore_[k + count];
            back_[k] = back_[k + count];
        }
    }
    // The vacated cells take the attributes of the last used column.
    uint8_t attr = CellAt(lastColumn_).attributes;
    for (; k <= end; ++k) {
        Blank(cells_[k]);
        cells_[k].attributes = attr;
        if (HasColors()) {
            fore_[k] = fore;
            back_[k] = back;
        }
    }
}

// Rebuilds an editable row from a history row by writing its code points again, which restores the
// widths and right halves. The width must be set first, since PutCodePoint refuses columns outside
// it.
void TermRow::ExpandFrom(int16_t width, bool colorSwitch, int16_t defaultFore, int16_t defaultBack,
                         const HistoryRow& history) {
    width_ = width;
    lastColumn_ = -1;
    flags_ = 0x10;
    extras_.clear();
    cells_.clear();
    fore_.clear();
    back_.clear();
    dirtyFirst_ = dirtyLast_ = -1;
    size_t points = history.CodePointCount();
    int last = history.GetLastColumn();
    // `i` counts code points and `g` columns: a narrow, a wide and a narrow character land at
    // columns 0, 1 and 3. A mark has width 0, so `g` stays and the mark joins the character
    // before.
    for (size_t g = 0, i = 0; (int)g <= last && i < points; ++i) {
        int w = PutCodePoint((int)g, history.CodePointAt(i));
        if (w > 0)
            SetCellAttributes((int)g, history.AttributeAt((int)g));
        g += w;
    }
    // Set again from the history, as the writes above moved it.
    lastColumn_ = (int16_t)last;
    // The row gets colours if the history row stored some or the caller's switch asks for them;
    // columns without a stored colour get the defaults.
    bool colors = history.HasStoredColors() || colorSwitch;
    flags_ = (uint8_t)(history.Flags() & ~kRowColors);
    fillFore_ = defaultFore;
    fillBack_ = defaultBack;
    if (colors) {
        flags_ |= kRowColors;
        int n = std::max(0, last + 1);
        // Grows the colour arrays to the last used column before the loop indexes them; the colour
        // flag must be set by then.
        if (n > 0)
            Writable(n - 1);
        for (int c = 0; c < n; ++c) {
            fore_[c] = history.StoredFore(c, defaultFore);
            back_[c] = history.StoredBack(c, defaultBack);
        }
    }
    extras_ = history.GetExtras();
}

}  // namespace Halyard
