// The log pane's toolkit-independent half: a ring of marked one-line
// entries, the geometry of the column of lines, the selection, and what is
// drawn where. The toolkit half implements the twelve operations below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/log_text.h"

struct ViewUpdateData;

// One stored line: its mark and bytes, never a line break.
struct LogLine {
    std::string text;   // empty for an empty line
    int32_t kind = 0;
};

class LogLineRing {
public:
    explicit LogLineRing(uint32_t capacity = 50);

    // Line 0 is the oldest.
    const LogLine& Line(uint32_t index) const { return m_slots[(m_head + index) % m_capacity]; }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetLongestLength() const { return m_longestLength; }
    // The batch, items above `level` left out; whether the line count or
    // the longest length changed.
    bool Add(uint32_t level, const LogTextItem* items, unsigned int count);
    // Whether lines were dropped.
    bool SetCapacity(uint32_t capacity);
    void Clear() { Drop(m_count); }

private:
    void Drop(uint32_t lines);
    void FindLongest();

    uint32_t m_capacity;
    int32_t m_longestSlot = -1;
    uint32_t m_longestLength = 0;
    uint32_t m_count = 0;
    std::vector<LogLine> m_slots;
    uint32_t m_head = 0;
};

struct PanePoint {
    int32_t x;
    int32_t y;
};
struct PaneRect {
    int32_t left, top, right, bottom;
};

class DebugViewBase {
public:
    DebugViewBase();
    virtual ~DebugViewBase() = default;

    void OnUpdateView(int hint, ViewUpdateData* data);
    void AddLines(uint32_t level, const LogTextItem* items, unsigned int count);
    void SetMaxLines(uint32_t lines);
    bool HasSelection() const;
    bool HasLines() const { return m_ring.GetCount() != 0; }
    bool IsFollowing() const { return m_caret.y < 0; }
    const LogLineRing& Lines() const { return m_ring; }

    void SetCharSize(double charWidth, int32_t lineHeight);
    void Paint(void* painter, int32_t top, int32_t bottom);
    void OnSize();
    void CopySelection();
    void SelectAll();
    void Clear();
    void FollowEnd();
    void OnMouseDown(int32_t x, int32_t y);
    void OnMouseUp(int32_t x, int32_t y);
    void OnMouseMove(int32_t x, int32_t y);

    // The selection as {column, line} pairs, normalised; false without one.
    bool GetSelection(PanePoint& start, PanePoint& end) const;
    // The text from (firstLine, firstColumn) to (lastLine, lastColumn), -1
    // standing for the start or the end; lines end in CR LF.
    std::string GetText(int32_t firstLine, int32_t firstColumn, int32_t lastLine, int32_t lastColumn) const;
    // 0x00BBGGRR colours; -1 is the default.
    static uint32_t ColorSettingForKind(int32_t kind, bool* found);

protected:
    // The toolkit's operations. Colours are 0x00BBGGRR.
    virtual void SetScrollRanges(int32_t docWidth, int32_t docHeight, PanePoint page, PanePoint step) = 0;
    virtual void SetScrollPosition(int32_t x, int32_t y) = 0;
    virtual PanePoint GetScrollPosition() = 0;
    virtual void DrawText(void* painter, uint32_t fg, uint32_t bg, int32_t x, int32_t y, const char* text,
                          int32_t length) = 0;
    virtual void GetTextColors(uint32_t& fg, uint32_t& bg) = 0;
    virtual void GetSelectionColors(uint32_t& fg, uint32_t& bg) = 0;
    virtual PaneRect GetClientRect() = 0;
    virtual void Invalidate() = 0;
    virtual void UpdateNow() = 0;
    virtual void SetTextCursor() = 0;
    virtual void BeginCapture() = 0;
    virtual bool EndCapture() = 0;
    // Where Copy puts its text.
    virtual void SetClipboardText(const std::string& text) = 0;

private:
    int32_t ColumnToX(int32_t column) const { return int32_t(column * m_charWidth); }
    int32_t XToColumn(int32_t x) const { return m_charWidth > 0 ? int32_t(x / m_charWidth) : 0; }
    void UpdateRanges();
    void ClearSelection() { m_anchor = m_selectionEnd = {-1, -1}; }
    uint32_t ColorForKind(int32_t kind, uint32_t normal) const;

    double m_charWidth = 8;
    int32_t m_lineHeight = 16;
    PanePoint m_pageSize{0, 0};
    PanePoint m_stepSize{8, 16};
    LogLineRing m_ring;
    PanePoint m_caret{-1, -1};
    bool m_selecting = false;
    PanePoint m_anchor{-1, -1};
    PanePoint m_selectionEnd{-1, -1};
    int32_t m_lastSelection[4] = {0, 0, 0, 0};
};
