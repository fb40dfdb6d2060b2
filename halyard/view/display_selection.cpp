// The display's mouse gestures and the selection they make over the screen
// and the scrollback, and the selected text.
#include <algorithm>

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "halyard/emulation/terminal_emulator.h"
#include "halyard/session/term_session.h"
#include "halyard/view/rtf_writer.h"
#include "halyard/view/term_event_handler.h"

namespace Halyard {

const uint32_t kMsgCurrentSelection = 0xE1000009;   // "Current selection: %1, %2 to %3, %4"
// A click this soon after the focus or a double click is no ordinary click.
const int64_t kClickGuardMs = 500;

static bool CopyOnSelect()
{
    GlobalConfig* global = GetGlobalConfig();
    return global && global->GetFlag("Copy On Select");
}

QPoint TermEventHandler::ToDocument(int x, int y)
{
    int left = int(view_->ColumnToXInRow(horizontalOffset_, 0)) - view_->GetLeftMargin();
    return QPoint(x + left, y + int(view_->RowToY(GetFirstVisibleRow())));
}

bool TermEventHandler::AnchorToCell(int x, int y, int* row, int* column, bool* leftPart)
{
    TermScreen* screen = Screen();
    if (!screen)
        return false;
    int r = view_->YToRow(y);
    if (r < screen->GetFirstRow() || r >= screen->GetRows() + (HasStatusLine() ? 1 : 0))
        return false;
    const ITerminalRow* object = r == screen->GetRows() ? screen->GetStatusRow() : screen->GetRow(r);
    if (!object)
        return false;
    int lineSize = object->GetLineSize();
    int c = std::max(0, std::min(view_->XToColumn(x, lineSize), screen->GetColumns() - 1));
    int first = c, last = c;
    object->GetCellExtent(c, &first, &last);
    double centre = (view_->ColumnToXInRow(c, lineSize) + view_->ColumnToXInRow(c + 1, lineSize)) / 2;
    *row = r;
    *column = c;
    *leftPart = (last > first && c == first) || x <= centre;
    return true;
}

bool TermEventHandler::GetSelectionCells(int* row1, int* column1, int* row2, int* column2)
{
    TermScreen* screen = Screen();
    if (!screen)
        return false;
    int mode = screen->GetSelectionMode();
    if (mode == kSelectNone)
        return false;
    const int32_t* a = screen->GetSelectionAnchors();
    bool left1, left2;
    if (mode == kSelectBlock) {
        if (a[0] == a[2] && a[1] == a[3])
            return false;
        return AnchorToCell(a[0], a[1], row1, column1, &left1) && AnchorToCell(a[2], a[3], row2, column2, &left2);
    }
    // The one higher on the screen (or further left on the same row) first.
    int y1 = view_->YToRow(a[1]), y2 = view_->YToRow(a[3]);
    bool swapped = y2 < y1 || (y1 == y2 && a[2] < a[0]);
    QPoint p(a[0], a[1]), q(a[2], a[3]);
    if (swapped)
        std::swap(p, q);
    int r1, c1, r2, c2;
    if (!AnchorToCell(p.x(), p.y(), &r1, &c1, &left1) || !AnchorToCell(q.x(), q.y(), &r2, &c2, &left2))
        return false;
    if (left2)
        --c2;
    if (mode == kSelectWord) {
        c1 = screen->FindWordStart(r1, std::max(c1, 0));
        c2 = screen->FindWordEnd(r2, std::max(c2, 0));
    } else if (mode == kSelectLine) {
        c1 = 0;
        const ITerminalRow* end = screen->GetRow(r2);
        c2 = end ? end->GetLastColumn() : -1;
    }
    c1 = std::max(c1, 0);
    if (c2 < 0)
        c2 = r2 != r1 ? -1 : c2;
    bool empty;
    if (mode == kSelectWord || mode == kSelectLine)
        empty = !(r1 < r2 || c2 >= c1);
    else
        empty = (a[0] == a[2] && a[1] == a[3]) || (r1 == r2 && c2 < c1);
    if (empty)
        return false;
    if (swapped) {
        std::swap(r1, r2);
        std::swap(c1, c2);
    }
    *row1 = r1;
    *column1 = c1;
    *row2 = r2;
    *column2 = c2;
    return true;
}

bool TermEventHandler::GetSortedSelectionCells(int* row1, int* column1, int* row2, int* column2)
{
    if (!GetSelectionCells(row1, column1, row2, column2))
        return false;
    if (*row2 < *row1 || (*row1 == *row2 && *column2 < *column1)) {
        std::swap(*row1, *row2);
        std::swap(*column1, *column2);
    }
    if (GetSelectionMode() == kSelectBlock && *column2 < *column1)
        std::swap(*column1, *column2);
    return true;
}

bool TermEventHandler::GetSelectionSpan(int* startRow, int* startColumn, int* endRow, int* endColumn, bool* block)
{
    if (!selectionShown_ || !GetSortedSelectionCells(startRow, startColumn, endRow, endColumn))
        return false;
    *block = GetSelectionMode() == kSelectBlock;
    return true;
}

int TermEventHandler::GetSelectionMode()
{
    TermScreen* screen = Screen();
    return screen ? screen->GetSelectionMode() : 0;
}

bool TermEventHandler::HasSelection()
{
    int r1, c1, r2, c2;
    return selectionShown_ && GetSelectionCells(&r1, &c1, &r2, &c2);
}

void TermEventHandler::ShowSelection(bool show)
{
    selectionShown_ = show;
    if (show)
        selecting_ = false;
    view_->RefreshEditState();
}

void TermEventHandler::RepaintSelectionRows(int row1, int row2) { InvalidateRows(row1, row2); }

void TermEventHandler::ClearSelection()
{
    TermScreen* screen = Screen();
    if (!screen || (!selecting_ && !selectionShown_))
        return;
    int r1, c1, r2, c2;
    if (GetSortedSelectionCells(&r1, &c1, &r2, &c2))
        RepaintSelectionRows(r1, r2);
    selectionShown_ = false;
    selecting_ = false;
    screen->ClearSelection();
    view_->RefreshEditState();
}

void TermEventHandler::ClearSelectionOnRows(int firstRow, int lastRow)
{
    TermScreen* screen = Screen();
    int r1, c1, r2, c2;
    if (!screen || !selectionShown_ || !GetSortedSelectionCells(&r1, &c1, &r2, &c2) || r2 < 0)
        return;
    if (std::max(firstRow, lastRow) < r1 || std::min(firstRow, lastRow) > r2)
        return;
    RepaintSelectionRows(r1, r2);
    selectionShown_ = false;
    selecting_ = false;
    int32_t anchors[4] = {0, 0, 0, 0};
    screen->SetSelection(anchors, screen->GetSelectionMode());
    view_->RefreshEditState();
}

void TermEventHandler::SaveSelection()
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    screen->SetCountScrollbackAdditions(true);
    savedMode_ = screen->GetSelectionMode();
    savedSelection_ = selectionShown_ && GetSortedSelectionCells(&saved_[0], &saved_[1], &saved_[2], &saved_[3]);
}

void TermEventHandler::RestoreSelection()
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    if (savedSelection_ && (saved_[0] != saved_[2] || saved_[1] != saved_[3])) {
        int r1, c1, r2, c2;
        if (GetSortedSelectionCells(&r1, &c1, &r2, &c2))
            RepaintSelectionRows(r1, r2);
        // Rows pushed into the scrollback by the relayout moved the text up.
        int moved = screen->GetScrollbackAdditions();
        int row1 = saved_[0] - moved, row2 = saved_[2] - moved;
        auto centre = [&](int column) {
            return (view_->ColumnToXInRow(column, 0) + view_->ColumnToXInRow(column + 1, 0)) / 2;
        };
        double half = view_->GetCellHeight() / 2;
        int32_t anchors[4] = {int32_t(std::min(centre(saved_[1]) - 1, double(width_))),
                              int32_t(view_->RowToY(row1) + half),
                              int32_t(std::min(centre(saved_[3]) + 1, double(width_))),
                              int32_t(view_->RowToY(row2) + half)};
        screen->SetSelection(anchors, savedMode_);
        selectionShown_ = true;
        RepaintSelectionRows(row1, row2);
    }
    savedSelection_ = false;
    screen->SetCountScrollbackAdditions(false);
}

void TermEventHandler::HoldOutput(bool held)
{
    if (session_)
        session_->SetOutputHeld(held);
}

void TermEventHandler::BeginSelection(int mode, int x, int y)
{
    TermScreen* screen = Screen();
    if (!screen || view_->IsNoSelect())
        return;
    QPoint point = ToDocument(x, y);
    if (mode == kSelectNone) {
        screen->SetSelectionMode(0);
        return;
    }
    HoldOutput(true);
    int r1, c1, r2, c2;
    if (GetSortedSelectionCells(&r1, &c1, &r2, &c2))
        RepaintSelectionRows(r1, r2);
    if (mode == kSelectStream || mode == kSelectBlock)
        selectionShown_ = false;
    selecting_ = true;
    int32_t anchors[4] = {point.x(), point.y(), point.x(), point.y()};
    if (mode == kSelectLine) {
        int row = view_->YToRow(point.y());
        anchors[0] = view_->GetLeftMargin();
        anchors[1] = anchors[3] = int(view_->RowToY(row));
        anchors[2] = int(view_->ColumnToXInRow(screen->GetColumns(), 0));
    }
    screen->SetSelection(anchors, mode);
    if (mode == kSelectWord || mode == kSelectLine) {
        selectionShown_ = true;
        if (GetSortedSelectionCells(&r1, &c1, &r2, &c2))
            RepaintSelectionRows(r1, r2);
    }
}

void TermEventHandler::StartSelection(int x, int y)
{
    BeginSelection(view_->IsModifierKeyDown(18) ? kSelectBlock : kSelectStream, x, y);
}

void TermEventHandler::SelectAll()
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    int32_t anchors[4] = {0, int(view_->RowToY(screen->GetFirstRow())),
                          int(view_->ColumnToXInRow(screen->GetColumns(), 0)) - 1,
                          int(view_->RowToY(GetVisibleRows())) - 1};
    screen->SetSelection(anchors, std::max(screen->GetSelectionMode(), int(kSelectStream)));
    view_->InvalidateAll();
    ShowSelection(true);
}

void TermEventHandler::ExtendSelection(const QPoint& point)
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    int o1, oc1, o2, oc2;
    bool had = GetSortedSelectionCells(&o1, &oc1, &o2, &oc2);
    int32_t anchors[4];
    std::copy(screen->GetSelectionAnchors(), screen->GetSelectionAnchors() + 4, anchors);
    anchors[2] = point.x();
    anchors[3] = point.y();
    screen->SetSelection(anchors, screen->GetSelectionMode());
    selectionShown_ = true;
    int r1, c1, r2, c2;
    if (GetSelectionCells(&r1, &c1, &r2, &c2)) {
        VReportMessageParams status(kMsgCurrentSelection);
        for (int value : {r1 >= 0 ? r1 + 1 : r1, c1 + 1, r2 >= 0 ? r2 + 1 : r2, c2 + 1})
            status.AddFormattedArgument("%1!d!", uint32_t(value));
        view_->ShowStatusText(VString(status.GetTextNoNewline()));
        GetSortedSelectionCells(&r1, &c1, &r2, &c2);
        // Only the rows between the old and the new extent change.
        if (had)
            RepaintSelectionRows(std::min(o1, r1), std::max(o2, r2));
        else
            RepaintSelectionRows(r1, r2);
    } else if (had) {
        RepaintSelectionRows(o1, o2);
    }
}

bool TermEventHandler::ReportsMouse()
{
    TerminalEmulator* emulator = session_ ? session_->GetEmulator() : nullptr;
    return emulator && emulator->GetMouseMode() != 0;
}

bool TermEventHandler::ShiftIsLocal(int buttons)
{
    if (!(buttons & kMouseShift) || !session_)
        return false;
    TerminalEmulator* emulator = session_->GetEmulator();
    return session_->Terminal().m_shiftForcesLocalMouse.GetValue() || (emulator && emulator->GetMouseMode() == 9);
}

void TermEventHandler::OnMouseDown(int buttons, int x, int y, int64_t sinceFocus)
{
    if (sinceFocus < kClickGuardMs) {
        // The click that gives the view the focus only selects.
        StartSelection(x, y);
        return;
    }
    if (sinceFocus - doubleClickTime_ < kClickGuardMs) {
        BeginSelection(kSelectLine, x, y);
        return;
    }
    GlobalConfig* global = GetGlobalConfig();
    if (global && global->GetFlag("Open URL with CTRL+click") && (buttons & kMouseControl))
        OpenLinkAt(ToDocument(x, y));
    if (ReportsMouse()) {
        if (!ShiftIsLocal(buttons)) {
            SendPressReport(0, buttons, x, y);
            return;
        }
        buttons &= ~kMouseShift;
    }
    if (view_->IsNoSelect())
        return;
    if (buttons == (kMouseLeft | kMouseShift)) {
        HoldOutput(true);
        ExtendSelection(ToDocument(x, y));
        selecting_ = true;
    } else if (buttons == kMouseLeft) {
        StartSelection(x, y);
    }
}

void TermEventHandler::OnDoubleClick(int buttons, int x, int y, int64_t sinceFocus)
{
    doubleClickTime_ = sinceFocus;
    if (ReportsMouse() && !ShiftIsLocal(buttons)) {
        SendPressReport(0, buttons, x, y);
        return;
    }
    BeginSelection(kSelectWord, x, y);
}

void TermEventHandler::OnMouseMove(int buttons, int x, int y)
{
    int mode = MouseMode();
    if (!selecting_ && (mode < 1001 || mode > 1003))
        return;
    x = std::max(0, std::min(x, width_ - 1));
    QPoint point(x, y);
    if (point == lastMouse_)
        return;
    lastMouse_ = point;
    if (SendMotionReport(buttons, x, y))
        return;
    if (selecting_)
        DragSelection(x, y, buttons & kMouseLeft);
}

void TermEventHandler::DragSelection(int x, int y, bool buttonDown)
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    int docX = ToDocument(x, 0).x();
    int docY;
    bool autoscroll = false;
    int height = int(view_->RowToY(GetFitRows()));
    if (y >= 0 && y < height) {
        docY = ToDocument(0, y).y();
        const int32_t* a = screen->GetSelectionAnchors();
        if (docX == a[2] && docY == a[3])
            return;
    } else if (y < 0) {
        SetScrollPosition(GetScrollPosition() - 1);
        docY = int(view_->RowToY(GetFirstVisibleRow()));
        autoscroll = true;
    } else {
        SetScrollPosition(GetScrollPosition() + 1);
        docY = int(view_->RowToY(GetFirstVisibleRow() + GetFitRows())) - 1;
        autoscroll = true;
    }
    // Never below the last screen row.
    docY = std::min(docY, int(view_->RowToY(GetVisibleRows())) - 1);
    if (buttonDown) {
        ExtendSelection(QPoint(docX, docY));
        if (autoscroll) {
            // The timer brings this point back while the pointer stays outside.
            timerPoint_ = QPoint(x, y);
            lastMouse_ = QPoint(-1, -1);
            view_->StartSelectTimer();
        }
        return;
    }
    EndGesture();
}

void TermEventHandler::EndGesture()
{
    bool copied = CopySelection();
    ShowSelection(copied);
    HoldOutput(false);
    selecting_ = false;
}

void TermEventHandler::OnLeftButtonUp(int buttons, int x, int y)
{
    bool plainClick = !selecting_;
    if (selecting_) {
        view_->StopSelectTimer();
        int r1, c1, r2, c2;
        bool something = GetSelectionCells(&r1, &c1, &r2, &c2);
        EndGesture();
        plainClick = !something;
        if (!something)
            selectionShown_ = false;
    }
    if (plainClick && !ShiftIsLocal(buttons))
        SendReleaseReport(buttons, x, y);
    if (plainClick && session_) {
        TerminalConfig& terminal = session_->Terminal();
        int position = terminal.m_positionCursorOnClick.GetValue();
        bool wanted = position == 1 || (position == 2 && view_->IsModifierKeyDown(18));
        if (wanted && !HasSelection() && !ReportsMouse() && session_->IsConnected())
            session_->MoveCursorTo(view_->YToRow(y) + GetFirstVisibleRow(), view_->XToColumn(x, 0));
    }
    lastMouse_ = QPoint(-1, -1);
    view_->ShowStatusText(VString());
}

bool TermEventHandler::SelectedColumnsOnRow(int row, const ITerminalRow*& rowObject, int* first, int* last)
{
    int r1, c1, r2, c2;
    if (!selectionShown_ || !GetSortedSelectionCells(&r1, &c1, &r2, &c2) || row < r1 || row > r2)
        return false;
    // The anchors were placed through rows of their own: a scrollback row
    // is a copy the screen reuses, so the row is asked for again.
    if (row < 0)
        rowObject = Screen()->GetRow(row);
    if (!rowObject)
        return false;
    int written = rowObject->GetLastColumn();
    if (GetSelectionMode() == kSelectBlock) {
        *first = c1;
        *last = std::min(c2, written);
    } else {
        *first = row == r1 ? c1 : 0;
        *last = row == r2 ? std::min(c2, written) : written;
    }
    return *first <= *last;
}

void TermEventHandler::PaintSelection(QPainter* painter, int row, const ITerminalRow* rowObject)
{
    int first, last;
    if (SelectedColumnsOnRow(row, rowObject, &first, &last))
        PaintRowCells(painter, row, rowObject, first, last, kPaintSelected);
}

bool TermEventHandler::IsPointInSelection(int x, int y)
{
    TermScreen* screen = Screen();
    int row, column;
    bool left;
    if (!screen || !selectionShown_ || !AnchorToCell(x, y, &row, &column, &left))
        return false;
    const ITerminalRow* object = screen->GetRow(row);
    int first, last;
    if (!object || !SelectedColumnsOnRow(row, object, &first, &last))
        return false;
    return column >= first && column <= last;
}

std::u32string TermEventHandler::GetSelectedText(bool newlines, bool trim, const VLogFont* rtfFont)
{
    TermScreen* screen = Screen();
    int r1, c1, r2, c2;
    if (!screen || !GetSortedSelectionCells(&r1, &c1, &r2, &c2))
        return std::u32string();
    int columns = screen->GetColumns();
    if (r1 >= screen->GetRows() || r2 >= screen->GetRows() || c1 >= columns || c2 >= columns)
        return std::u32string();
    TerminalConfig& terminal = session_->Terminal();
    int lineDraw = terminal.m_copyTranslatesLineDrawing.GetValue() ? 2 : 1;
    std::unique_ptr<RtfWriter> rtf;
    if (rtfFont) {
        rtf.reset(new RtfWriter(rtfFont, colors_, session_.Get(), trim));
        const ITerminalRow* firstRow = screen->GetRow(r1);
        rtf->SetPaletteLimit(firstRow && firstRow->HasColors() && terminal.m_schemeOverridesAnsi.GetValue());
    }
    bool block = GetSelectionMode() == kSelectBlock;
    std::u32string text;
    if (!rtf)
        text.reserve(size_t(columns * 5 + 2) * size_t(std::min(r2 - r1 + 1, 4096)) + 1);
    auto trimmed = [](std::u32string s) {
        size_t a = s.find_first_not_of(U" \t");
        if (a == std::u32string::npos)
            return std::u32string();
        size_t b = s.find_last_not_of(U" \t");
        return s.substr(a, b - a + 1);
    };
    for (int r = r1; r <= r2; ++r) {
        const ITerminalRow* object = screen->GetRow(r);
        if (!object)
            continue;
        int written = object->GetLastColumn();
        int from, to;
        bool breakAfter;
        if (block) {
            int extent;
            from = c1;
            to = c2;
            object->GetCellExtent(from, &from, &extent);
            object->GetCellExtent(to, &extent, &to);
            to = std::min(to, written);
            breakAfter = r < r2;
        } else {
            from = r == r1 ? c1 : 0;
            to = r == r2 ? std::min(c2, written) : written;
            breakAfter = r < r2 && !object->IsWrapped();
        }
        int count = to - from + 1;
        if (rtf) {
            if (count > 0)
                object->RenderCells(*rtf, from, count, lineDraw, breakAfter || r == r2);
            else
                rtf->EndOfLine(true);
        } else {
            std::u32string part;
            if (count > 0)
                object->AppendText(part, from, count, lineDraw);
            text += trim ? trimmed(part) : part;
        }
        if (!rtf && newlines && breakAfter)
            text += U'\n';
    }
    return rtf ? rtf->Finish() : text;
}

bool TermEventHandler::CopySelection()
{
    if (!session_)
        return false;
    int r1, c1, r2, c2;
    if (!GetSelectionCells(&r1, &c1, &r2, &c2))
        return false;
    std::u32string text = GetSelectedText(true, false);
    if (text.empty())
        return true;
    if (CopyOnSelect()) {
        TerminalConfig& terminal = session_->Terminal();
        std::u32string rich;
        if (terminal.m_copyRtf.GetValue()) {
            VLogFont font = terminal.m_useNarrowFont.GetValue() ? terminal.m_narrowFont.GetValue()
                                                                : terminal.m_normalFont.GetValue();
            rich = GetSelectedText(true, false, &font);
        }
        view_->CopyText(text, rich);
    }
    view_->SetSelectionText(text);
    return true;
}

void TermEventHandler::CopyIfSelecting()
{
    if (selecting_ && CopyOnSelect())
        CopySelection();
}

}  // namespace Halyard
