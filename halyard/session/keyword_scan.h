// Keyword highlighting: finds a session's keywords in the screen's rows and
// keeps each row's highlight spans in step with its text. A word that the
// automatic wrap splits over two rows is found as one word, and its spans
// sit on both rows.
//
//   screen.SetHighlighter(KeywordHighlighter::Create(config));   // the screen owns it
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "halyard/screen/term_screen.h"

class HighlightConfig;

namespace Halyard {

struct Keyword {
    std::u32string text;   // lower case when the case is not matched
    uint32_t value;        // the span's colour
};

// One scan of one row, with the wrapped neighbours it needs.
class KeywordScan {
public:
    // Without a range (end column below the start column, or a range that
    // covers the whole row) the row is scanned whole; a range is widened to
    // the words it touches.
    KeywordScan(int row, TermScreen& screen, int startColumn, int endColumn);
    // The highlight flags kHighlightRowBefore / kHighlightRowAfter of the
    // neighbours whose spans changed.
    int Run(const std::vector<Keyword>& keywords, bool matchCase);

private:
    enum Slot { kPrevious, kCurrent, kNext, kSlots };
    struct RowSlot {
        int index = 0;
        TermRow* row = nullptr;      // the live row, or `copy` for a scrollback row
        TermRow copy{0, false};
        bool loaded = false;
        int first = 0, last = -1;    // the columns this scan answers for
        std::vector<HighlightRange> found;
    };
    struct ScanCell {
        Slot slot;
        int column;
        int lastColumn;              // a wide character covers two
        std::u32string text;
        int cls;
    };

    bool Load(RowSlot& slot, int index);
    void Collect(bool matchCase);
    int Follower(size_t end) const;
    bool Matches(const Keyword& keyword, size_t at, size_t* end) const;
    void Record(size_t from, size_t to, uint32_t value);
    bool Apply(RowSlot& slot);

    TermScreen& screen_;
    RowSlot rows_[kSlots];
    std::vector<ScanCell> cells_;
    int scanFirst_ = 0, scanLast_ = -1;   // the current row's cells to scan
    bool nextCells_ = false;              // the word goes on in the next row
    int followClass_ = 1;                 // the class of what follows the last cell
    bool followAtRowEnd_ = true;
};

// The screen's highlighter over a keyword list.
class KeywordHighlighter : public IKeywordHighlighter {
public:
    // Null when the list holds no keyword.
    static KeywordHighlighter* Create(const HighlightConfig& config);
    KeywordHighlighter(std::vector<Keyword> keywords, bool matchCase);

    int ProcessRow(TermScreen& screen, int row, int column, int lastColumn) override;
    void Release() override { delete this; }

private:
    std::vector<Keyword> keywords_;
    bool matchCase_;
};

}  // namespace Halyard
