// Terminal rows: the live screen's row of cells and the compact scrollback
// row, read through one interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Halyard {

// Attribute byte of a cell.
const uint8_t kAttrBold = 0x01;
const uint8_t kAttrUnderline = 0x02;
const uint8_t kAttrBlink = 0x04;
const uint8_t kAttrReverse = 0x08;
const uint8_t kAttrConcealed = 0x10;
const uint8_t kAttrProtected = 0x20;
const uint8_t kAttrSpecialGraphics = 0x40;
const uint8_t kAttrBoxGraphics = 0x80;

// Row flags; the high four bits hold the line size.
const uint8_t kRowWrapped = 0x01;
const uint8_t kRowBlink = 0x02;
const uint8_t kRowColors = 0x04;

const int kMaxCombining = 4;

struct HighlightRange {
    int16_t first;
    int16_t last;
    uint32_t value;
};

struct Cell;

// Receives a row's cells one by one (the copy-as-rich-text writer).
class ICellWriter {
public:
    virtual ~ICellWriter() = default;
    virtual void AddCell(uint32_t codePoint, const Cell& cell, uint32_t color, bool highlighted) = 0;
    virtual void EndOfLine(bool endOfLine) = 0;
};

// FindText flags.
const int kFindForward = 0x01;
const int kFindWholeWord = 0x02;
const int kFindNoCase = 0x04;

class ITerminalRow {
public:
    virtual ~ITerminalRow() = default;
    virtual int16_t GetLastColumn() const = 0;
    int GetUsedLength() const { return GetLastColumn() + 1; }
    virtual uint8_t GetCellAttributes(int col) const = 0;
    virtual uint8_t GetCellMarks(int col) const = 0;
    std::u32string GetCellText(int col) const { int w; return GetCellTextAndWidth(col, &w); }
    virtual std::u32string GetCellTextAndWidth(int col, int* width) const = 0;
    virtual bool IsWrapped() const = 0;
    virtual int GetLineSize() const = 0;
    virtual bool HasBlink() const = 0;
    virtual void GetCellExtent(int col, int* first, int* last) const = 0;
    std::u32string GetText(int count) const { return GetTextAt(0, count); }
    std::u32string GetTextAt(int col, int count) const {
        std::u32string text;
        AppendText(text, col, count, 0);
        return text;
    }
    virtual void AppendText(std::u32string& text, int col, int count, int lineDrawMode) const = 0;
    // A backward search takes the pattern with its clusters reversed; start is
    // where the match began in the scan, end where it ended.
    bool FindText(const std::u32string& pattern, int flags, int* start, int* end) const;
    virtual void RenderCells(ICellWriter& writer, int col, int count, int lineDrawMode, bool endOfLine) const = 0;
    // One entry per code point AppendText gives for the same cells (0 for a
    // combining mark, first); *count is the cells to visit, then the columns.
    virtual int GetCodePointWidths(std::vector<uint8_t>& out, int col, int* count) const = 0;
    virtual int16_t GetBackColor(int col) const = 0;
    virtual int16_t GetForeColor(int col) const = 0;
    virtual bool HasColors() const = 0;
    virtual int16_t GetWidth() const = 0;
    virtual bool IsContinuation(int col) const = 0;
    virtual const std::vector<HighlightRange>& GetExtras() const = 0;
    virtual void GetDirtyRange(int* first, int* last) = 0;
    virtual void MarkDirty(int first, int last) = 0;
    virtual bool IsSpecialCell(int col) const = 0;
    bool IsHighlighted(int col) const { uint32_t v; return GetHighlight(col, &v); }
    bool GetHighlight(int col, uint32_t* value) const;
    virtual void ClearExtras() = 0;
};

class TermRow;

// A scrollback line: only its used part, as code points (each base followed
// by its combining marks) and one attribute byte and colour pair per cell.
// Compact forms: code points below 256 take a byte each, and a line of one
// attribute and one colour pair (most of them) keeps that once.
class HistoryRow : public ITerminalRow {
public:
    HistoryRow() = default;
    HistoryRow(int16_t width, bool colors);
    HistoryRow(const HistoryRow&) = default;
    HistoryRow& operator=(const HistoryRow&) = default;

    int16_t GetLastColumn() const override { return lastColumn_; }
    uint8_t GetCellAttributes(int) const override { return 0; }
    uint8_t GetCellMarks(int) const override { return 0; }
    std::u32string GetCellTextAndWidth(int, int* width) const override { *width = 0; return {}; }
    bool IsWrapped() const override { return flags_ & kRowWrapped; }
    int GetLineSize() const override;
    bool HasBlink() const override { return flags_ & kRowBlink; }
    void GetCellExtent(int, int*, int*) const override {}
    void AppendText(std::u32string&, int, int, int) const override {}
    void RenderCells(ICellWriter&, int, int, int, bool) const override {}
    int GetCodePointWidths(std::vector<uint8_t>&, int, int* count) const override { *count = 0; return 0; }
    int16_t GetBackColor(int col) const override;
    int16_t GetForeColor(int col) const override;
    bool HasColors() const override { return flags_ & kRowColors; }
    int16_t GetWidth() const override { return width_; }
    bool IsContinuation(int) const override { return false; }
    const std::vector<HighlightRange>& GetExtras() const override { return extras_; }
    void GetDirtyRange(int*, int*) override {}
    void MarkDirty(int, int) override {}
    bool IsSpecialCell(int) const override { return false; }
    void ClearExtras() override { extras_.clear(); }

    void EnableColors(bool on);
    void SetWrapped(bool on) { SetFlag(kRowWrapped, on); }
    void SetBlink(bool on) { SetFlag(kRowBlink, on); }
    void SetLineSize(int size);
    void SetLastColumn(int col) { lastColumn_ = (int16_t)col; }
    void SetCellColors(int col, int16_t fore, int16_t back);
    void Reset(int16_t fore, int16_t back);
    void CompactFrom(const TermRow& row);
    void CopyExtrasFrom(const ITerminalRow& row) { extras_ = row.GetExtras(); }
    std::vector<HighlightRange>& Extras() { return extras_; }

    // The stored line, read back by TermRow::ExpandFrom.
    size_t CodePointCount() const { return (form_ & kWideText) ? wide_.size() : text_.size(); }
    uint32_t CodePointAt(size_t i) const { return (form_ & kWideText) ? wide_[i] : (uint8_t)text_[i]; }
    uint8_t AttributeAt(int col) const;
    // A cell's stored colours, or the given ones where the line keeps none.
    int16_t StoredFore(int col, int16_t otherwise) const;
    int16_t StoredBack(int col, int16_t otherwise) const;
    bool HasStoredColors() const { return (form_ & kUniform) ? (form_ & kUniformColors) : !fore_.empty(); }
    uint8_t Flags() const { return flags_; }
    // Heap bytes the line holds beyond the object.
    size_t HeapBytes() const;

protected:
    void SetFlag(uint8_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }

    // Colours: a TermRow grows them with its cells, a HistoryRow holds the used length.
    std::vector<int16_t> fore_;
    std::vector<int16_t> back_;
    std::vector<HighlightRange> extras_;
    int16_t width_ = 0;
    int16_t lastColumn_ = -1;
    uint8_t flags_ = 0x10;

private:
    static const uint8_t kWideText = 0x01;       // wide_ holds the code points, else text_
    static const uint8_t kUniform = 0x02;        // one attribute (and colour pair) for the line
    static const uint8_t kUniformColors = 0x04;  // with kUniform: the pair is stored

    // The per-cell form again, before a cell's colours change.
    void SpreadUniform();

    std::string text_;
    std::vector<uint32_t> wide_;
    std::vector<uint8_t> attributes_;
    uint8_t form_ = 0;
    uint8_t uniformAttr_ = 0;
    int16_t uniformFore_ = 7;
    int16_t uniformBack_ = 0;
};

struct Cell {
    uint32_t combining[kMaxCombining] = {0, 0, 0, 0};
    uint32_t codePoint = 32;
    uint8_t attributes = 0;
    uint8_t combiningCount = 0;
    uint8_t width = 1;
    uint8_t marks = 0;
};

// A row of the live screen, "width" cells wide. Storage grows with the
// columns written, so a wide maximum costs nothing until it is used.
class TermRow : public HistoryRow {
public:
    TermRow(int16_t width, bool colors);
    TermRow(const TermRow&) = default;
    TermRow& operator=(const TermRow&) = default;

    uint8_t GetCellAttributes(int col) const override { return CellAt(col).attributes; }
    uint8_t GetCellMarks(int col) const override { return CellAt(col).marks; }
    std::u32string GetCellTextAndWidth(int col, int* width) const override;
    void GetCellExtent(int col, int* first, int* last) const override;
    void AppendText(std::u32string& text, int col, int count, int lineDrawMode) const override;
    void RenderCells(ICellWriter& writer, int col, int count, int lineDrawMode, bool endOfLine) const override;
    int GetCodePointWidths(std::vector<uint8_t>& out, int col, int* count) const override;
    int16_t GetBackColor(int col) const override;
    int16_t GetForeColor(int col) const override;
    bool IsContinuation(int col) const override { return col > 0 && CellAt(col - 1).width > 1; }
    void GetDirtyRange(int* first, int* last) override;
    void MarkDirty(int first, int last) override;
    bool IsSpecialCell(int col) const override;

    const Cell& CellAt(int col) const;
    int StoredCells() const { return (int)cells_.size(); }

    int PutCodePoint(int col, uint32_t ch);
    // Writes a run of count characters of one or two columns each (widths,
    // as Width gives them, null for one each; columns in all) from col,
    // inside the row, with one attribute and colour pair, as PutCodePoint
    // and the setters would cell by cell; false, with nothing written, where
    // a wide character is cut at either end of the run (the caller then goes
    // cell by cell).
    bool PutText(int col, const uint32_t* text, const uint8_t* widths, int count, int columns, uint8_t attr,
                 int16_t fore, int16_t back);
    void SetCellAttributes(int col, uint8_t attr);
    void SetCellMark(int col, uint8_t mask, bool on);
    void SetCharMark(int col, uint8_t mask, bool on);
    void SetCellColors(int col, int16_t fore, int16_t back);
    void EraseCells(int first, int last, int16_t fore, int16_t back, bool eraseProtected);
    void EraseCellsAndSize(int first, int last, int16_t fore, int16_t back, bool eraseProtected);
    void ClearRow(int16_t fore, int16_t back, bool eraseProtected);
    void InsertCells(int first, int last, int limit, int16_t fore, int16_t back);
    void DeleteCells(int first, int last, int limit, int16_t fore, int16_t back);
    void ExpandFrom(int16_t width, bool colorSwitch, int16_t defaultFore, int16_t defaultBack,
                    const HistoryRow& history);
    void EnableColors(bool on);
    // One step of the keyword highlighter's walk over the row's ranges, in
    // column order; *cursor is the index of the walk's current range.
    void MergeHighlight(const HighlightRange& range, size_t* cursor, bool limitRemoval, int minLast);

private:
    // Grows the storage up to col.
    Cell& Writable(int col) {
        if (col < (int)cells_.size() && (!HasColors() || fore_.size() >= cells_.size()))
            return cells_[col];
        return Grow(col);
    }
    Cell& Grow(int col);
    void AppendCells(const uint32_t* text, const uint8_t* widths, int count, int end, uint8_t attr, int16_t fore,
                     int16_t back);
    void Blank(Cell& cell) const;
    static uint32_t LineDrawChar(uint32_t ch, uint8_t attr, int mode);

    friend class HistoryRow;   // compacts the cells directly

    std::vector<Cell> cells_;
    // Colours of the cells beyond the stored ones, as the last full erase left them.
    int16_t fillFore_ = 7;
    int16_t fillBack_ = 0;
    int16_t dirtyFirst_ = -1;
    int16_t dirtyLast_ = -1;
};

}  // namespace Halyard
