// The screen model of one terminal session: the live rows, the scrollback,
// the cursor and scrolling region, colours, saved pages and the status line.
// Rows are named by one signed index: 0..rows-1 the screen, -1 downward the
// scrollback (-1 the newest line), rows itself the status row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "halyard/screen/term_display.h"
#include "halyard/screen/term_row.h"

namespace Halyard {

class TermScreen;

// The session's keyword highlighter: marks a row's ranges (MergeHighlight)
// and answers 0x01 when the row before changed, 0x02 when the row after did.
class IKeywordHighlighter {
public:
    virtual int ProcessRow(TermScreen& screen, int row, int column, int lastColumn) = 0;
    virtual void Release() = 0;

protected:
    virtual ~IKeywordHighlighter() = default;
};

// The deleter of a single owner's object that ends by its own Release (the
// highlighter here, the emulator's print job).
struct ReleaseOwned {
    template <class T>
    void operator()(T* object) const
    {
        object->Release();
    }
};

const int kHighlightRowBefore = 0x01;
const int kHighlightRowAfter = 0x02;

class TermScreen {
public:
    TermScreen(int rows, int columns, int maxColumns, int scrollbackLines, bool clearToScrollback,
               bool colorArrays, bool keepDefaultColour);
    ~TermScreen();
    TermScreen(const TermScreen&) = delete;
    TermScreen& operator=(const TermScreen&) = delete;

    // --- rows ---
    int GetRows() const { return (int)rows_.size(); }
    int GetColumns() const { return columns_; }
    void SetColumns(int columns) { columns_ = (int16_t)columns; }
    int GetMaxColumns() const { return maxColumns_; }
    int GetHistoryCapacity() const { return (int)history_.size(); }
    int GetFirstRow() const { return firstRow_; }
    // A scrollback row is an expanded copy, valid until the next call.
    const ITerminalRow* GetRow(int index);
    TermRow* GetWritableRow(int index);
    const TermRow* GetStatusRow() const { return statusRow_.get(); }

    // --- cursor and region ---
    int GetCursorRow() const { return cursorRow_; }
    int GetCursorColumn() const { return cursorColumn_ + pending_; }
    int GetStatusLineColumn() const { return statusColumn_ + pending_; }
    void SetCursorRow(int row);
    void SetCursorColumn(int column, bool clamp);
    void SaveCursor();
    void RestoreCursor();
    int GetScrollTop() const { return scrollTop_; }
    int GetScrollBottom() const { return scrollBottom_; }
    void SetScrollRegion(int top, int bottom);
    bool IsCursorVisible() const { return cursorVisible_; }
    void SetCursorVisible(bool on) { cursorVisible_ = on; }

    // --- colours ---
    int16_t GetForeground() const { return fore_; }
    int16_t GetBackground() const { return back_; }
    void SetForeground(int c);
    void SetBackground(int c);
    void SaveColors();
    void RestoreColors();
    bool HasColorArrays() const { return colorArrays_; }
    bool KeepsDefaultColour() const { return keepDefault_; }
    void SetColorMode(bool colorArrays, bool keepDefaultColour);
    bool IsReverseScreen() const { return reverseScreen_; }
    void SetReverseScreen(bool on);
    // Everything is repainted (the host changed a default colour).
    void RepaintAll() { display_->OnScreenChanged(); }

    // --- view position ---
    int GetScrollPosition() const { return scrollPosition_; }
    void SetScrollPosition(int position) { scrollPosition_ = position; }
    bool ClampScrollPosition(int* position);
    void EnsureScrollPositionValid();

    // --- display ---
    void SetDisplay(ITermDisplay* display) { display_ = display ? display : NullDisplay::Instance(); }
    ITermDisplay* GetDisplay() const { return display_; }

    // --- selection storage ---
    void ClearSelection() { selection_[0] = selection_[1] = selection_[2] = selection_[3] = selectionMode_ = 0; }
    // Anchors in document pixels: start x, start y, end x, end y.
    void SetSelection(const int32_t anchors[4], int mode)
    {
        std::copy(anchors, anchors + 4, selection_);
        selectionMode_ = mode;
    }
    const int32_t* GetSelectionAnchors() const { return selection_; }
    int GetSelectionMode() const { return selectionMode_; }
    void SetSelectionMode(int mode) { selectionMode_ = mode; }

    // --- scrollback ---
    bool PushToHistory(const TermRow& row);
    bool ScrollRegionIntoHistory(int top);
    void ClearHistory();
    void SetHistoryCapacity(int lines);
    void SetCountScrollbackAdditions(bool on);
    int GetScrollbackAdditions() const { return additions_; }
    void SetClearToScrollback(bool on) { clearToScrollback_ = on; }

    // --- word boundaries (double-click selection) ---
    // The word-delimiter characters with backslash escapes, or null for the character classes.
    void SetWordCharacters(const std::string* text);
    int FindWordStart(int row, int column);
    int FindWordEnd(int row, int column);
    int FindWordBoundary(int direction, int row, int column);

    // --- keyword highlighter ---
    // Takes over one reference; false only when both the old and the new are null.
    bool SetHighlighter(IKeywordHighlighter* highlighter);
    bool HasHighlighter() const { return highlighter_ != nullptr; }
    int HighlightRow(int row, int column, int lastColumn);
    void HighlightAll();
    void SetHistoryRowExtras(int row, const ITerminalRow& source);

    // --- size and pages ---
    void Resize(int rows, int columns, int scrollbackLines);
    void EraseColumns(int from, int to);
    void SelectPage(int page, bool keepCursor);
    int GetCurrentPage() const { return currentPage_; }
    void EnterAlternateScreen();
    void LeaveAlternateScreen();
    bool IsAlternateScreen() const { return alternate_; }

    // --- writing (the editing operations) ---
    int PutChar(uint32_t ch, uint16_t attr, bool insert);
    // count characters of one or two columns (widths as CharWidth gives
    // them; null: one each), as count PutChar calls would write them.
    void PutText(const uint32_t* text, const uint8_t* widths, int count, uint16_t attr, bool insert);
    void Flush(bool throughRowEnd, bool silent);
    void PutCharWrapped(uint32_t ch, uint16_t attr, bool insert);
    void WriteText(const std::u32string& text);
    // A session message: numbered inserts ("%1!d!") formatted by the message formatter.
    void Printf(const char* format, ...);

    // --- input-method composition, shown inserted at the cursor and taken away again ---
    void ShowComposition(const std::u32string& text, const std::vector<uint16_t>& attributes);
    void PlaceCompositionCursor(const std::u32string& text, int caret, bool caretVisible);
    void EndComposition();
    bool HasComposition() const { return overlay_ != nullptr; }
    void LineFeed();
    void ReverseIndex();
    void MarkCursorRowWrapped();
    void ScrollUp(int n);
    void ScrollDown();
    void InsertLines(int n);
    void DeleteLines(int n);
    void InsertChars(int n);
    void DeleteChars(int n);
    void RefreshCursorRow();
    void EraseChars(int n, bool eraseProtected);
    void EraseInLine(int mode, bool eraseProtected);
    void EraseInDisplay(int mode, bool eraseProtected);
    void ClearScreen();
    void ResetRows(int first, int last, bool notify);
    void ResetScreen();
    void SetCursorLineSize(int size);

    // --- status line ---
    bool IsStatusLineEnabled() const { return statusEnabled_; }
    // Only the flag, as a Wyse host sets it: no status row is made or removed.
    void SetStatusLineFlag(bool on) { statusEnabled_ = on; }
    void EnableStatusLine();
    void DisableStatusLine();
    void SetStatusLineHostWritable(bool on);
    void SetActiveStatusDisplay(bool on) { statusActive_ = on; }
    void UpdateStatusLine(const std::string* label, const std::string* text);
    void WriteStatusLine(const std::string* label, const std::string* text);

private:
    struct CompositionOverlay {
        int startRow = 0;
        int startColumn = 0;
        bool cursorVisible = true;
        std::vector<std::unique_ptr<HistoryRow>> rows;   // copies from the start row on
    };
    void SaveOverlayRow(int row);
    void RestoreOverlay();

    struct ScreenPage {
        std::vector<std::unique_ptr<TermRow>> rows;
        int cursorRow = 0;
        int cursorColumn = 0;
        int savedRow = 0;
        int savedColumn = 0;
    };

    std::unique_ptr<TermRow> NewRow() const;
    HistoryRow& HistoryAt(int k);   // k = 0 the newest line
    int HistoryUsed() const { return -firstRow_; }
    TermRow& WriteRow();            // the cursor row, or the status row while it is active
    int WordClass(const ITerminalRow& row, int column) const;
    void ReportHighlightNeighbour(int row);
    int& WriteColumn();
    void EraseStatusRow();

    ITermDisplay* display_;
    std::vector<std::unique_ptr<TermRow>> rows_;          // logical order, top first
    std::vector<std::unique_ptr<HistoryRow>> history_;    // ring, head the newest
    int historyHead_ = -1;
    std::unique_ptr<TermRow> statusRow_;
    TermRow scratch_;
    int16_t columns_;
    int16_t maxColumns_;
    int firstRow_ = 0;
    int scrollPosition_ = 0;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    int statusColumn_ = 0;
    int savedRow_ = 0;
    int savedColumn_ = 0;
    int pending_ = 0;
    int32_t selection_[4] = {0, 0, 0, 0};
    int32_t selectionMode_ = 0;
    bool cursorVisible_ = true;
    int scrollTop_ = 0;
    int scrollBottom_;
    bool reverseScreen_ = false;
    bool colorArrays_;
    bool keepDefault_;
    int16_t fore_ = 0;
    int16_t back_ = 0;
    int16_t savedFore_ = 0;
    int16_t savedBack_ = 0;
    int currentPage_ = 0;
    std::unique_ptr<ScreenPage> pages_[8];
    bool clearToScrollback_;
    bool alternate_ = false;
    bool statusEnabled_ = false;
    bool statusHostWritable_ = false;
    bool statusActive_ = false;
    bool countAdditions_ = false;
    int additions_ = 0;
    std::unique_ptr<CompositionOverlay> overlay_;
    std::unique_ptr<int32_t[]> wordTable_;
    std::unique_ptr<IKeywordHighlighter, ReleaseOwned> highlighter_;
    std::string indicatorLabel_;
    std::string indicatorText_ = "Ready";
};

}  // namespace Halyard
