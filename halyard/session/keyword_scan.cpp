#include "halyard/session/keyword_scan.h"

#include <algorithm>
#include <cwctype>

#include "config/model/keyword_lists.h"
#include "foundation/text/utf8_strings.h"
#include "halyard/screen/char_width.h"

namespace Halyard {

namespace {

const int kWord = 0;
const int kSpace = 1;
const int kPunctuation = 2;
const int kWholeRow = 0x7FFF;

// The terminal's word rule, with '_' a token of its own.
int KeywordClass(uint32_t ch)
{
    return ch == '_' ? kPunctuation : CharacterClass(ch);
}

int CellClass(const ITerminalRow& row, int column)
{
    if (column > row.GetLastColumn())
        return kSpace;
    return KeywordClass(row.GetCellText(column)[0]);
}

// Start of the run of non-space cells that ends at `column`.
int RunStart(const ITerminalRow& row, int column)
{
    while (column > 0 && CellClass(row, column - 1) != kSpace)
        --column;
    return column;
}

int RunEnd(const ITerminalRow& row, int column)
{
    while (column < row.GetLastColumn() && CellClass(row, column + 1) != kSpace)
        ++column;
    return column;
}

bool SameRange(const HighlightRange& a, const HighlightRange& b)
{
    return a.first == b.first && a.last == b.last && a.value == b.value;
}

}  // namespace

KeywordScan::KeywordScan(int row, TermScreen& screen, int startColumn, int endColumn) : screen_(screen)
{
    RowSlot& current = rows_[kCurrent];
    Load(current, row);
    const TermRow& text = *current.row;
    int last = text.GetLastColumn();
    bool whole = endColumn < startColumn || (startColumn <= 0 && endColumn >= last);
    int start = 0, end = last;
    if (whole) {
        current.first = 0;
        current.last = kWholeRow;
    } else {
        start = RunStart(text, std::max(0, std::min(startColumn, last)));
        end = RunEnd(text, std::max(0, std::min(endColumn, last)));
        // The changed cells themselves may have lost a span.
        current.first = std::min(start, std::max(startColumn, 0));
        current.last = std::max(end, endColumn);
    }
    current.first = std::max(current.first, 0);
    scanFirst_ = start;
    scanLast_ = end;

    RowSlot& previous = rows_[kPrevious];
    if (start == 0 && row - 1 >= screen.GetFirstRow() && Load(previous, row - 1)) {
        if (previous.row->IsWrapped()) {
            int prevLast = previous.row->GetLastColumn();
            previous.first = CellClass(*previous.row, prevLast) == kSpace ? prevLast + 1 : RunStart(*previous.row, prevLast);
            previous.last = kWholeRow;
        } else {
            previous.loaded = false;
        }
    }
    RowSlot& next = rows_[kNext];
    if (end >= last && text.IsWrapped() && row + 1 < screen.GetRows() && Load(next, row + 1)) {
        next.first = 0;
        if (CellClass(*next.row, 0) == kSpace) {
            // A span that began there is left from a word that no longer wraps.
            next.last = 0;
        } else if (CellClass(text, last) != kSpace) {
            next.last = RunEnd(*next.row, 0);
            nextCells_ = true;
        } else {
            next.loaded = false;   // its first word is its own
        }
    }
}

bool KeywordScan::Load(RowSlot& slot, int index)
{
    slot.index = index;
    slot.loaded = true;
    if (index >= 0) {
        slot.row = screen_.GetWritableRow(index);
    } else {
        // A scrollback row is an expanded copy that the next GetRow replaces.
        slot.copy = *static_cast<const TermRow*>(screen_.GetRow(index));
        slot.row = &slot.copy;
    }
    return slot.row != nullptr;
}

void KeywordScan::Collect(bool matchCase)
{
    auto add = [&](Slot slot, int from, int to) {
        const TermRow& row = *rows_[slot].row;
        to = std::min(to, (int)row.GetLastColumn());
        for (int column = from; column <= to; ++column) {
            if (row.IsContinuation(column))
                continue;
            int width = 1;
            ScanCell cell{slot, column, column, row.GetCellTextAndWidth(column, &width), 0};
            cell.lastColumn = column + std::max(width, 1) - 1;
            if (!matchCase)
                for (char32_t& ch : cell.text)
                    ch = (char32_t)towlower((wint_t)ch);
            cell.cls = cell.text.empty() ? kSpace : KeywordClass(cell.text[0]);
            cells_.push_back(cell);
        }
    };
    const RowSlot& previous = rows_[kPrevious];
    if (previous.loaded)
        add(kPrevious, previous.first, kWholeRow);
    add(kCurrent, scanFirst_, scanLast_);
    if (rows_[kNext].loaded && nextCells_)
        add(kNext, 0, rows_[kNext].last);

    // What follows the last cell, and whether a row ends there.
    const RowSlot& tail = rows_[kNext].loaded && nextCells_ ? rows_[kNext] : rows_[kCurrent];
    int after = (&tail == &rows_[kNext] ? tail.last : scanLast_) + 1;
    followAtRowEnd_ = after > tail.row->GetLastColumn();
    if (!followAtRowEnd_) {
        followClass_ = CellClass(*tail.row, after);
    } else if (tail.row->IsWrapped() && tail.index + 1 < screen_.GetRows()) {
        followClass_ = CellClass(*screen_.GetRow(tail.index + 1), 0);
    } else {
        followClass_ = kSpace;
    }
}

bool KeywordScan::Matches(const Keyword& keyword, size_t at, size_t* end) const
{
    if (keyword.text.empty())
        return false;
    size_t used = 0, cell = at;
    while (used < keyword.text.size()) {
        if (cell >= cells_.size())
            return false;
        const std::u32string& text = cells_[cell].text;
        if (text.empty() || keyword.text.compare(used, text.size(), text) != 0)
            return false;
        used += text.size();
        ++cell;
    }
    *end = cell - 1;
    int lastClass = KeywordClass(keyword.text.back());
    if (lastClass == kPunctuation)
        return true;
    if (lastClass != kWord)
        return false;
    int follower;
    bool rowEnd;
    if (cell < cells_.size()) {
        follower = cells_[cell].cls;
        rowEnd = cells_[cell].slot != cells_[cell - 1].slot;
    } else {
        follower = followClass_;
        rowEnd = followAtRowEnd_;
    }
    // Across a row end only a word character continues the word.
    return rowEnd ? follower != kWord : (follower == kSpace || follower == kPunctuation);
}

void KeywordScan::Record(size_t from, size_t to, uint32_t value)
{
    for (int slot = kPrevious; slot < kSlots; ++slot) {
        int first = -1, last = -1;
        for (size_t i = from; i <= to; ++i) {
            if (cells_[i].slot != slot)
                continue;
            if (first < 0)
                first = cells_[i].column;
            last = cells_[i].lastColumn;
        }
        if (first >= 0)
            rows_[slot].found.push_back(HighlightRange{(int16_t)first, (int16_t)last, value});
    }
}

int KeywordScan::Run(const std::vector<Keyword>& keywords, bool matchCase)
{
    Collect(matchCase);
    size_t i = 0;
    while (i < cells_.size() && cells_[i].cls == kSpace)
        ++i;
    while (i < cells_.size()) {
        for (const Keyword& keyword : keywords) {
            size_t end;
            if (Matches(keyword, i, &end)) {
                Record(i, end, keyword.value);
                i = end;
                break;
            }
        }
        // On to the next token: past the word (or the one other character),
        // then past white space.
        if (cells_[i].cls == kWord) {
            while (i < cells_.size() && cells_[i].cls == kWord)
                ++i;
        } else {
            ++i;
        }
        while (i < cells_.size() && cells_[i].cls == kSpace)
            ++i;
    }
    int flags = 0;
    if (rows_[kPrevious].loaded && Apply(rows_[kPrevious]))
        flags |= kHighlightRowBefore;
    Apply(rows_[kCurrent]);
    if (rows_[kNext].loaded && Apply(rows_[kNext]))
        flags |= kHighlightRowAfter;
    return flags;
}

bool KeywordScan::Apply(RowSlot& slot)
{
    std::vector<HighlightRange>& spans = slot.row->Extras();
    std::vector<HighlightRange> updated;
    for (const HighlightRange& span : spans)
        if (span.last < slot.first || span.first > slot.last)
            updated.push_back(span);
    updated.insert(updated.end(), slot.found.begin(), slot.found.end());
    std::sort(updated.begin(), updated.end(),
              [](const HighlightRange& a, const HighlightRange& b) { return a.first < b.first; });
    bool same = updated.size() == spans.size() && std::equal(updated.begin(), updated.end(), spans.begin(), SameRange);
    if (same)
        return false;
    auto mark = [&](const std::vector<HighlightRange>& from, const std::vector<HighlightRange>& in) {
        for (const HighlightRange& span : from)
            if (std::none_of(in.begin(), in.end(), [&](const HighlightRange& r) { return SameRange(r, span); }))
                slot.row->MarkDirty(span.first, span.last);
    };
    mark(spans, updated);
    mark(updated, spans);
    spans = std::move(updated);
    if (slot.index < 0)
        screen_.SetHistoryRowExtras(slot.index, *slot.row);
    return true;
}

KeywordHighlighter* KeywordHighlighter::Create(const HighlightConfig& config)
{
    std::vector<Keyword> keywords;
    for (const HighlightKeyword& entry : config.GetKeywords()) {
        VUnicodeString wide = Utf8ToUnicode(entry.keyword.GetString(), (size_t)entry.keyword.GetLength());
        std::u32string text;
        for (int i = 0; i < wide.GetLength(); ++i)
            text += (char32_t)wide.GetString()[i];
        if (!text.empty())
            keywords.push_back(Keyword{text, entry.color});
    }
    if (keywords.empty())
        return nullptr;
    return new KeywordHighlighter(std::move(keywords), config.GetMatchCase());
}

KeywordHighlighter::KeywordHighlighter(std::vector<Keyword> keywords, bool matchCase)
    : keywords_(std::move(keywords)), matchCase_(matchCase)
{
}

int KeywordHighlighter::ProcessRow(TermScreen& screen, int row, int column, int lastColumn)
{
    return KeywordScan(row, screen, column, lastColumn).Run(keywords_, matchCase_);
}

}  // namespace Halyard
