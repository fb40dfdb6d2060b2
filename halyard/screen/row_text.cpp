// Reading a row as text for find, rich-text copy and painting, and the
// keyword highlighter's merge of its ranges.
#include <algorithm>
#include <cwctype>

#include "halyard/screen/char_width.h"
#include "halyard/screen/term_row.h"

namespace Halyard {

namespace {

// A code point followed by the zero-width code points after it.
std::vector<std::u32string> Clusters(const std::u32string& pattern) {
    // "e", a combining accent and "x" give two clusters, matching the way a cell keeps its marks
    // with its base character. A zero-width code point at the very start still opens a cluster, so
    // back() has something to refer to.
    std::vector<std::u32string> clusters;
    for (char32_t c : pattern) {
        if (clusters.empty() || CharWidth(c) != 0)
            clusters.emplace_back();
        clusters.back() += c;
    }
    return clusters;
}

// Case is folded one code point at a time, so texts of different length cannot match.
bool SameText(const std::u32string& a, const std::u32string& b, bool noCase) {
    if (!noCase)
        return a == b;
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (towupper((wint_t)a[i]) != towupper((wint_t)b[i]))
            return false;
    return true;
}

}  // namespace

// Looks for the pattern cell by cell from *start in the direction of the flags. *start and *end
// are written on a match and left alone otherwise. Going forward, *end is the last column of the
// match, including the right half of a wide character; going backward, clusters[0] is matched at
// *start, later clusters to its left, and *end is the leftmost column.
bool ITerminalRow::FindText(const std::u32string& pattern, int flags, int* start, int* end) const {
    std::vector<std::u32string> clusters = Clusters(pattern);
    if (clusters.empty())
        return false;
    int last = GetLastColumn();
    int step = (flags & kFindForward) ? 1 : -1;
    if (step > 0 && *start > last)
        return false;
    if (step < 0 && *start < 0)
        return false;
    // A start outside the row on the side the search comes from is pulled in to the first or last
    // used column.
    int from = step < 0 ? std::min(*start, last) : std::max(*start, 0);
    bool noCase = flags & kFindNoCase;
    // The right half of a wide character is the same character: step over it.
    auto next = [&](int col) {
        col += step;
        while (col >= 0 && col <= last && IsContinuation(col))
            col += step;
        return col;
    };
    for (int c = from; c >= 0 && c <= last; c += step) {
        if (IsContinuation(c) || !SameText(GetCellText(c), clusters[0], noCase))
            continue;
        int at = c;
        size_t k = 1;
        for (; k < clusters.size(); ++k) {
            at = next(at);
            if (at < 0 || at > last || !SameText(GetCellText(at), clusters[k], noCase))
                break;
        }
        if (k < clusters.size())
            continue;
        int left = std::min(c, at), right = std::max(c, at);
        int first, rightEnd;
        GetCellExtent(right, &first, &rightEnd);
        // The match must not touch a letter or digit on either side. The right neighbour is looked
        // up after rightEnd, since the match may end in a wide character.
        if (flags & kFindWholeWord) {
            if (left > 0 && iswalnum((wint_t)GetCellText(left - 1)[0]))
                continue;
            if (rightEnd + 1 <= last && iswalnum((wint_t)GetCellText(rightEnd + 1)[0]))
                continue;
        }
        *start = c;
        *end = step > 0 ? rightEnd : at;
        return true;
    }
    return false;
}

// `count` is in columns: the right half of a wide character uses up one but hands nothing to the
// writer.
void TermRow::RenderCells(ICellWriter& writer, int col, int count, int lineDrawMode, bool endOfLine) const {
    for (int visited = 0; col < width_ && visited < count; ++col, ++visited) {
        if (IsContinuation(col))
            continue;
        const Cell& cell = CellAt(col);
        uint32_t ch = lineDrawMode ? LineDrawChar(cell.codePoint, cell.attributes, lineDrawMode) : cell.codePoint;
        // Going through uint16_t stops a negative colour from being sign-extended: -1 becomes
        // 0xFFFF. GetHighlight overwrites the colour when a range covers the column and leaves it
        // otherwise.
        uint32_t color = (uint32_t)(uint16_t)GetForeColor(col);
        bool highlighted = !extras_.empty() && GetHighlight(col, &color);
        writer.AddCell(ch, cell, color, highlighted);
    }
    writer.EndOfLine(endOfLine);
}

// Appends one entry per code point, 0 for each combining mark, and returns how many were added.
// *count goes in as columns to visit and comes out as columns covered, which can be one more:
// asking for 3 over two narrow cells and a wide one gives 4.
int TermRow::GetCodePointWidths(std::vector<uint8_t>& out, int col, int* count) const {
    int cells = *count, columns = 0, written = 0;
    for (int visited = 0; col < width_ && visited < cells; ++col, ++visited) {
        if (IsContinuation(col))
            continue;
        const Cell& cell = CellAt(col);
        out.insert(out.end(), cell.combiningCount, 0);
        out.push_back(cell.width);
        written += cell.combiningCount + 1;
        columns += cell.width;
    }
    *count = columns;
    return written;
}

// Called with ranges in ascending order while *cursor walks the stored ones. With 2-4 and 10-12
// stored, merging 3-6 erases 2-4, stops at 10-12 because it starts after 6, inserts 3-6 before it
// and leaves the cursor on 10-12.
void TermRow::MergeHighlight(const HighlightRange& range, size_t* cursor, bool limitRemoval, int minLast) {
    for (;;) {
        if (*cursor < extras_.size()) {
            const HighlightRange& current = extras_[*cursor];
            // An unchanged range is not marked dirty, so it causes no repaint.
            if (current.first == range.first && current.last == range.last && current.value == range.value) {
                ++*cursor;
                return;
            }
            if (current.first <= range.last) {
                // Stale: the new ranges reach past it.
                if (limitRemoval && current.last < minLast) {
                    ++*cursor;
                } else {
                    // Must come before the erase, as `current` refers into the vector.
                    MarkDirty(current.first, current.last);
                    extras_.erase(extras_.begin() + (long)*cursor);
                }
                continue;
            }
        }
        extras_.insert(extras_.begin() + (long)std::min(*cursor, extras_.size()), range);
        ++*cursor;
        MarkDirty(range.first, range.last);
        return;
    }
}

}  // namespace Halyard
