/*
 * Keeps the most recent log lines in a ring and works out their scrolling, selection and drawing.
 * OnUpdateView feeds new lines or a new capacity to the ring; when that changes the extent, the
 * scroll ranges are recomputed before the view scrolls or repaints. Mouse positions are stored in
 * document pixels and become lines and columns in GetSelection, on which painting and copying both
 * rely. A caret with a negative y means that the view follows the end: a mouse press ends that and
 * FollowEnd restores it.
 */
#include "portage/views/debug_view_base.h"

#include <algorithm>
#include <cmath>

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "portage/documents/view_update.h"

namespace {

const char* MarkOfKind(int32_t kind)
{
    switch (kind) {
    case 2: return "> ";
    case 3: return "< ";
    case 4: return "i ";
    case 5: return "! ";
    case 6: return "X ";
    default: return "";
    }
}

const char* ColorOptionOfKind(int32_t kind)
{
    switch (kind) {
    case 2: return "Log Topic Request Text Color";
    case 3: return "Log Topic Response Text Color";
    case 4: return "Log Topic Information Text Color";
    case 5: return "Log Topic Warning Text Color";
    case 6: return "Log Topic Error Text Color";
    default: return nullptr;
    }
}

}  // namespace

// A capacity of 0 becomes 1 because slots are found modulo m_capacity. m_slots can use m_capacity
// here only because that member is declared first.
LogLineRing::LogLineRing(uint32_t capacity) : m_capacity(capacity ? capacity : 1), m_slots(m_capacity) {}

// Empties the oldest lines and moves the head past them: with capacity 50 and head 48, dropping 4
// clears slots 48, 49, 0 and 1 and leaves the head at 2. If the longest line goes, m_longestSlot
// becomes -1 and the caller must run FindLongest when lines remain.
void LogLineRing::Drop(uint32_t lines)
{
    lines = std::min(lines, m_count);
    for (uint32_t i = 0; i < lines; i++) {
        uint32_t slot = (m_head + i) % m_capacity;
        m_slots[slot] = LogLine();
        if (int32_t(slot) == m_longestSlot) {
            m_longestSlot = -1;
            m_longestLength = 0;
        }
    }
    m_head = m_capacity ? (m_head + lines) % m_capacity : 0;
    m_count -= lines;
    if (m_count == 0)
        m_head = 0;
}

void LogLineRing::FindLongest()
{
    m_longestSlot = -1;
    m_longestLength = 0;
    for (uint32_t i = 0; i < m_count; i++) {
        uint32_t slot = (m_head + i) % m_capacity;
        // On a tie the newer line wins, as it stays in the ring longer and puts off the next scan.
        if (m_slots[slot].text.size() >= m_longestLength) {
            m_longestLength = uint32_t(m_slots[slot].text.size());
            m_longestSlot = int32_t(slot);
        }
    }
}

bool LogLineRing::Add(uint32_t level, const LogTextItem* items, unsigned int n)
{
    if (n == 0 || items == nullptr)
        return false;
    uint32_t countBefore = m_count, longestBefore = m_longestLength;
    unsigned int first = 0;
    // With capacity 50 and 48 lines held, a batch of 5 first drops 3. A batch of 60 empties the
    // ring and starts at item 10, so only its last 50 are looked at.
    if (m_count + n > m_capacity) {
        if (n < m_capacity) {
            Drop(m_count + n - m_capacity);
        } else {
            Drop(m_count);
            first = n - m_capacity;
        }
        // The surviving lines need their longest length before new ones are compared with it.
        if (m_longestSlot < 0)
            FindLongest();
    }
    for (unsigned int i = first; i < n; i++) {
        const LogTextItem& item = items[i];
        if (!IsLogLineShown(item.level, level))
            continue;
        LogLine line;
        line.kind = int32_t(item.kind);
        line.text = MarkOfKind(int32_t(item.kind));
        if (item.text) {
            // The break that ends a message ends its line here too.
            uint32_t length = item.length;
            // A text ending in CR LF loses both characters; a CR LF in the middle turns into two
            // slashes.
            while (length && (item.text[length - 1] == '\n' || item.text[length - 1] == '\r'))
                length--;
            line.text.append(item.text, length);
        }
        // One entry is one line: line breaks inside it show as '/'.
        std::replace(line.text.begin(), line.text.end(), '\r', '/');
        std::replace(line.text.begin(), line.text.end(), '\n', '/');
        uint32_t slot = (m_head + m_count) % m_capacity;
        m_slots[slot] = std::move(line);
        m_count++;
        if (m_slots[slot].text.size() >= m_longestLength) {
            m_longestLength = uint32_t(m_slots[slot].text.size());
            m_longestSlot = int32_t(slot);
        }
    }
    // A full ring that takes new lines without a new longest length returns false although its
    // contents changed; AddLines then keeps the scroll ranges.
    return m_count != countBefore || m_longestLength != longestBefore;
}

bool LogLineRing::SetCapacity(uint32_t capacity)
{
    if (capacity == 0 || capacity == m_capacity)
        return false;
    bool dropped = capacity < m_count;
    // Dropping comes before the copy, while the head and the modulo still belong to the old
    // capacity.
    if (dropped)
        Drop(m_count - capacity);
    std::vector<LogLine> slots(capacity);
    for (uint32_t i = 0; i < m_count; i++)
        slots[i] = std::move(m_slots[(m_head + i) % m_capacity]);
    m_slots.swap(slots);
    m_capacity = capacity;
    m_head = 0;
    // Lines now start at slot 0, so the remembered slot number is stale.
    FindLongest();
    return dropped;
}

DebugViewBase::DebugViewBase() : m_ring(50) {}

void DebugViewBase::OnUpdateView(int hint, ViewUpdateData* data)
{
    if (data == nullptr)
        return;
    // The hint decides what the fields hold: for lines, logKind is the level limit and logCount
    // the batch size; for the buffer size, logCount is the new capacity.
    if (hint == kHintLogLines)
        AddLines(uint32_t(data->logKind), data->logData, unsigned(data->logCount));
    else if (hint == kHintLogBufferSize)
        SetMaxLines(uint32_t(data->logCount));
}

void DebugViewBase::UpdateRanges()
{
    SetScrollRanges(ColumnToX(int32_t(m_ring.GetLongestLength())), int32_t(m_ring.GetCount()) * m_lineHeight,
                    m_pageSize, m_stepSize);
}

void DebugViewBase::FollowEnd()
{
    m_caret = {-1, -1};
    // The full document height lies past the furthest position and counts on the toolkit to clamp
    // it.
    SetScrollPosition(0, int32_t(m_ring.GetCount()) * m_lineHeight);
    Invalidate();
}

void DebugViewBase::AddLines(uint32_t level, const LogTextItem* items, unsigned int count)
{
    bool changed = m_ring.Add(level, items, count);
    // The ranges are updated before the scroll below, which would otherwise be clamped to the old
    // end.
    if (changed)
        UpdateRanges();
    if (m_caret.y < 0)
        SetScrollPosition(0, int32_t(m_ring.GetCount()) * m_lineHeight);
    if (m_anchor.y >= 0 && !changed && count != 0) {
        int32_t shift = int32_t(count) * m_lineHeight;
        m_anchor.y -= shift;
        m_selectionEnd.y -= shift;
        if (m_anchor.y < 0)
            m_anchor = {0, 0};
        if (m_selectionEnd.y < 0)
            ClearSelection();
    }
    Invalidate();
}

void DebugViewBase::SetMaxLines(uint32_t lines)
{
    if (lines == m_ring.GetCapacity())
        return;
    if (m_ring.SetCapacity(lines)) {
        UpdateRanges();
        ClearSelection();
        Invalidate();
    }
}

void DebugViewBase::SetCharSize(double charWidth, int32_t lineHeight)
{
    m_charWidth = charWidth;
    // The line height is used as a divisor, so it is kept at 1 or more.
    m_lineHeight = lineHeight > 0 ? lineHeight : 1;
    m_pageSize = {0, 0};
    m_stepSize = {int32_t(charWidth), m_lineHeight};
    UpdateRanges();
    SetTextCursor();
}

void DebugViewBase::OnSize()
{
    PaneRect rect = GetClientRect();
    m_pageSize.x = rect.right;
    // Only whole lines count: bottom 330 with 16-pixel lines gives 20 lines, a page of 320.
    m_pageSize.y = m_lineHeight * (rect.bottom / m_lineHeight);
    UpdateRanges();
}

// A press at (80, 40) dragged back to (20, 10) with 8 by 16 cells gives columns and lines (10, 2)
// and (2, 0), returned as start (2, 0) and end (10, 2) if the text reaches that far. A plain click
// also returns true, with start equal to end; HasSelection tells the two apart.
bool DebugViewBase::GetSelection(PanePoint& start, PanePoint& end) const
{
    if (m_anchor.y < 0)
        return false;
    start = {XToColumn(m_anchor.x), m_anchor.y / m_lineHeight};
    end = {XToColumn(m_selectionEnd.x), m_selectionEnd.y / m_lineHeight};
    if (end.y < start.y)
        std::swap(start, end);
    else if (end.y == start.y && end.x < start.x)
        std::swap(start.x, end.x);
    auto cut = [this](PanePoint& p) {
        int32_t length = p.y < int32_t(m_ring.GetCount()) ? int32_t(m_ring.Line(uint32_t(p.y)).text.size()) : 0;
        p.x = std::min(p.x, length);
    };
    cut(start);
    cut(end);
    return true;
}

bool DebugViewBase::HasSelection() const
{
    PanePoint start, end;
    return GetSelection(start, end) && (start.y != end.y || start.x < end.x);
}

uint32_t DebugViewBase::ColorSettingForKind(int32_t kind, bool* found)
{
    const char* option = ColorOptionOfKind(kind);
    GlobalConfig* global = GetApp() ? GetApp()->GetGlobalConfig() : nullptr;
    *found = option && global;
    return *found ? uint32_t(global->GetNumber(option)) : 0xFFFFFFFFu;
}

uint32_t DebugViewBase::ColorForKind(int32_t kind, uint32_t normal) const
{
    bool found = false;
    uint32_t color = ColorSettingForKind(kind, &found);
    return found && color != 0xFFFFFFFFu ? color : normal;
}

void DebugViewBase::Paint(void* painter, int32_t top, int32_t bottom)
{
    PanePoint scroll = GetScrollPosition();
    PaneRect rect = GetClientRect();
    int32_t count = int32_t(m_ring.GetCount());
    int32_t first = scroll.y / m_lineHeight;
    int32_t rows = (scroll.y % m_lineHeight + rect.bottom + m_lineHeight - 1) / m_lineHeight;
    if (first > count)
        return;
    rows = std::min(rows + 1, count - first);
    PanePoint start{0, 0}, end{0, 0};
    bool selected = HasSelection() && GetSelection(start, end);
    uint32_t normalFg, normalBg, selFg, selBg;
    GetTextColors(normalFg, normalBg);
    GetSelectionColors(selFg, selBg);
    for (int32_t line = first; line < first + rows; line++) {
        const LogLine& entry = m_ring.Line(uint32_t(line));
        if (entry.text.empty())
            continue;
        int32_t y = line * m_lineHeight;
        if (y + m_lineHeight < top || y > bottom)
            continue;
        uint32_t fg = ColorForKind(entry.kind, normalFg);
        const char* text = entry.text.data();
        int32_t n = int32_t(entry.text.size());
        auto piece = [&](int32_t from, int32_t to, bool inSelection) {
            if (to > from)
                DrawText(painter, inSelection ? selFg : fg, inSelection ? selBg : normalBg, ColumnToX(from), y,
                         text + from, to - from);
        };
        if (!selected || line < start.y || line > end.y) {
            piece(0, n, false);
        } else if (start.y == end.y) {
            int32_t a = std::min(n, start.x), b = std::min(n, end.x);
            piece(0, a, false);
            piece(a, b, true);
            piece(b, n, false);
        } else if (line == start.y) {
            piece(0, std::min(n, start.x), false);
            piece(std::min(n, start.x), n, true);
        } else if (line == end.y) {
            piece(0, std::min(n, end.x), true);
            piece(std::min(n, end.x), n, false);
        } else {
            piece(0, n, true);
        }
    }
}

// With the lines "> ab" and "i cd", (0, 2) to (1, 3) gives "ab", CR LF, "i c", CR LF. Text from a
// single line gets no line end, and a first line selected from its very end adds nothing, not even
// its line end.
std::string DebugViewBase::GetText(int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                                   int32_t lastColumn) const
{
    int32_t count = int32_t(m_ring.GetCount());
    if (count == 0)
        return std::string();
    if (firstLine < 0)
        firstLine = 0;
    if (lastLine < 0 || lastLine >= count)
        lastLine = count - 1;
    const std::string& head = m_ring.Line(uint32_t(firstLine)).text;
    if (firstColumn < 0 || firstColumn > int32_t(head.size()))
        firstColumn = 0;
    const std::string& tail = m_ring.Line(uint32_t(lastLine)).text;
    if (lastColumn < 0 || lastColumn > int32_t(tail.size()))
        lastColumn = int32_t(tail.size());
    if (firstLine == lastLine)
        return lastColumn > firstColumn ? head.substr(size_t(firstColumn), size_t(lastColumn - firstColumn))
                                        : std::string();
    std::string text;
    if (firstColumn < int32_t(head.size()))
        text += head.substr(size_t(firstColumn)) + "\r\n";
    for (int32_t line = firstLine + 1; line < lastLine; line++)
        text += m_ring.Line(uint32_t(line)).text + "\r\n";
    text += tail.substr(0, size_t(lastColumn)) + "\r\n";
    return text;
}

void DebugViewBase::CopySelection()
{
    if (!HasLines())
        return;
    PanePoint start, end;
    std::string text = GetSelection(start, end) ? GetText(start.y, start.x, end.y, end.x) : GetText(-1, -1, -1, -1);
    SetClipboardText(text);
}

void DebugViewBase::SelectAll()
{
    PaneRect rect = GetClientRect();
    m_anchor = {0, 0};
    m_selectionEnd = {rect.right, int32_t(m_ring.GetCount()) * m_lineHeight - 1};
    Invalidate();
}

void DebugViewBase::Clear()
{
    m_ring.Clear();
    ClearSelection();
    UpdateRanges();
    Invalidate();
    UpdateNow();
}

void DebugViewBase::OnMouseDown(int32_t x, int32_t y)
{
    PanePoint scroll = GetScrollPosition();
    // Document pixels let the selection keep its place while the view scrolls. The caret's y is no
    // longer negative, so new lines stop scrolling the view.
    m_caret = m_anchor = m_selectionEnd = {x + scroll.x, y + scroll.y};
    m_selecting = true;
    std::fill(std::begin(m_lastSelection), std::end(m_lastSelection), 0);
    BeginCapture();
}

void DebugViewBase::OnMouseMove(int32_t x, int32_t y)
{
    if (!m_selecting)
        return;
    PanePoint scroll = GetScrollPosition();
    // A drag above the top is held at 0, since a negative caret y would turn following back on.
    m_caret = m_selectionEnd = {std::max(0, x + scroll.x), std::max(0, y + scroll.y)};
    PaneRect rect = GetClientRect();
    bool scrolled = false;
    if (x < 0) {
        SetScrollPosition(m_selectionEnd.x, scroll.y);
        scrolled = true;
    } else if (x > rect.right) {
        SetScrollPosition(scroll.x + x - rect.right, scroll.y);
        scrolled = true;
    }
    // Read again because the horizontal scroll above may have moved the view or been clamped, and
    // the vertical one must not undo it.
    int32_t hx = GetScrollPosition().x;
    if (y < 0) {
        SetScrollPosition(hx, m_selectionEnd.y);
        scrolled = true;
    } else if (y > rect.bottom) {
        SetScrollPosition(hx, scroll.y + y - rect.bottom);
        scrolled = true;
    }
    if (!scrolled) {
        PanePoint start{0, 0}, end{0, 0};
        GetSelection(start, end);
        int32_t now[4] = {start.x, start.y, end.x, end.y};
        // A move inside the same character cell changes neither column nor line, so it is not
        // drawn again.
        if (std::equal(std::begin(now), std::end(now), std::begin(m_lastSelection)))
            return;
        std::copy(std::begin(now), std::end(now), std::begin(m_lastSelection));
    }
    Invalidate();
    UpdateNow();
}

void DebugViewBase::OnMouseUp(int32_t x, int32_t y)
{
    PanePoint scroll = GetScrollPosition();
    m_caret = m_selectionEnd = {std::max(0, x + scroll.x), std::max(0, y + scroll.y)};
    m_selecting = false;
    EndCapture();
    Invalidate();
    UpdateNow();
}
