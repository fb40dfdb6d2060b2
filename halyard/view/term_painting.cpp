// The display's painting: runs of alike cells, their colours and line
// drawing, the cursor and blinking text.
#include <algorithm>
#include <cmath>

#include "config/model/terminal_config.h"
#include "halyard/session/term_session.h"
#include "halyard/view/line_drawing.h"
#include "halyard/view/term_event_handler.h"

namespace Halyard {

// Uses session_ without a test, so callers must make sure that a session is attached.
bool TermEventHandler::IsAnsiColorActive()
{
    TerminalConfig& terminal = session_->Terminal();
    return terminal.m_ansiColor.GetValue() && !terminal.m_schemeOverridesAnsi.GetValue();
}

// The session test comes first because IsAnsiColorActive needs one. Without a session nothing
// blinks.
bool TermEventHandler::IsBlinkActive() { return session_ && (IsAnsiColorActive() || colors_.blink); }

uint32_t TermEventHandler::GetColor(int attribute, int index, bool bright, const uint32_t table[8], bool rowColors,
                                    int which)
{
    // Only the low three attribute bits are passed on. PaintRowCells gives 0 as the last argument
    // for the text colour and 1 for the background.
    return session_->ResolveColor(attribute & 7, index, bright, table, rowColors, which);
}

// Chooses the colour in a fixed order: the colour scheme without a session, the palette while ANSI
// colours are active, then the session's override, and last the scheme again. A reverse screen
// takes the foreground's sources instead, so palette entry 7 replaces 0. GetDefaultForeground
// mirrors this.
uint32_t TermEventHandler::GetDefaultBackground()
{
    if (!session_)
        return colors_.background[0];
    bool reverse = Screen()->IsReverseScreen();
    if (IsAnsiColorActive())
        return session_->GetPaletteColor(reverse ? 7 : 0);
    uint32_t color;
    if (!reverse)
        return session_->GetBackgroundOverride(&color) ? color : colors_.background[0];
    return session_->GetForegroundOverride(&color) ? color : colors_.foreground[0];
}

uint32_t TermEventHandler::GetDefaultForeground()
{
    if (!session_)
        return colors_.foreground[0];
    bool reverse = Screen()->IsReverseScreen();
    if (IsAnsiColorActive())
        return session_->GetPaletteColor(reverse ? 0 : 7);
    uint32_t color;
    if (!reverse)
        return session_->GetForegroundOverride(&color) ? color : colors_.foreground[0];
    return session_->GetBackgroundOverride(&color) ? color : colors_.background[0];
}

bool TermEventHandler::IsRowVisible(int row)
{
    int top = GetFirstVisibleRow();
    // The upper bound includes top plus the fitting rows, one more than fit in full, so a row cut
    // off by the view's bottom edge still counts. With top at 0 and 24 fitting rows, row 24 passes
    // if the session has one.
    return row >= top && row <= top + GetFitRows() && row < GetVisibleRows();
}

// Replaces characters one for one, so the text keeps its length and the widths gathered by
// PaintRowCells still match it. The first cell's attributes stand for the whole run, because a run
// ends where attributes or the special-cell state change.
void TermEventHandler::TranslateRun(const ITerminalRow* row, int first, std::u32string& text, int* flags,
                                    bool* translated)
{
    TerminalConfig& terminal = session_->Terminal();
    uint8_t attributes = row->GetCellAttributes(first);
    bool graphic = terminal.m_drawLinesGraphically.GetValue() && row->IsSpecialCell(first);
    if (attributes & kAttrSpecialGraphics) {
        const CharacterMap& userMap = terminal.GetLineDrawingMap();
        if (graphic)
            *flags |= kDrawSpecialGraphics;
        else
            *translated = !unicodeLineDrawing_;
        for (char32_t& ch : text) {
            if (ch >= 128)
                continue;
            // Graphic drawing and Unicode line drawing both need the Unicode character. Otherwise
            // the user's map is asked first, and the built-in legacy table serves only characters
            // beyond the map's end.
            if (graphic || unicodeLineDrawing_)
                ch = SpecialGraphicsToUnicode(ch);
            else if (ch < userMap.size())
                ch = userMap[ch];
            else
                ch = SpecialGraphicsToLegacy(ch);
        }
    } else if (attributes & kAttrBoxGraphics) {
        if (graphic)
            *flags |= kDrawBoxGraphics;
        for (char32_t& ch : text)
            ch = graphic || unicodeLineDrawing_ ? BoxGraphicsToUnicode(ch) : BoxGraphicsToLegacy(ch);
    } else {
        const CharacterMap& userMap = terminal.GetFontMap();
        // Ordinary text goes through the font map. Characters beyond its end stay as they are, and
        // an empty map changes nothing.
        if (!userMap.empty())
            for (char32_t& ch : text)
                if (ch < userMap.size())
                    ch = userMap[ch];
    }
}

void TermEventHandler::PaintRowCells(QPainter* painter, int row, const ITerminalRow* rowObject, int first, int last,
                                     int flags)
{
    TermScreen* screen = Screen();
    if (!screen || !rowObject)
        return;
    // Gathered for the pass's end: the row's band, clipped to the view then.
    if (!painter && view_->IsHoldingRequests()) {
        QRectF band(0, view_->RowToY(row) + view_->GetScrollOriginY(), width_, view_->GetCellHeight());
        view_->InvalidateRect(&band);
        ++counts_.requests;
        return;
    }
    if (!IsRowVisible(row))
        return;
    first = std::max(first, horizontalOffset_);
    if (first > last)
        return;
    int lineSize = rowObject->GetLineSize();
    // A double-width row shows half the screen's columns.
    if (lineSize != 0)
        last = std::min(last, screen->GetColumns() / 2 - 1);
    if (first > last)
        return;
    view_->SelectFont(painter, lineSize);
    int extentLast;
    // Both ends are widened to whole characters, so a range that begins or ends in the middle of a
    // wide one does not cut it in half. In the second call extentLast only receives a value that
    // is not needed.
    rowObject->GetCellExtent(first, &first, &extentLast);
    rowObject->GetCellExtent(last, &extentLast, &last);
    TerminalConfig& terminal = session_->Terminal();
    bool ansi = IsAnsiColorActive();
    bool blinkActive = IsBlinkActive();
    bool graphics = terminal.m_drawLinesGraphically.GetValue();
    bool rowColors = rowObject->HasColors();
    // Rows above 0 belong to the scrollback. Past their last written cell there are no attributes
    // to read, so the rest of the range becomes one run with the screen's current colours.
    bool history = row < 0;
    int lastWritten = rowObject->GetLastColumn();
    int width = rowObject->GetWidth();
    int column = first;
    while (column <= last) {
        uint8_t attributes = 0, marks = 0;
        int16_t fore = screen->GetForeground(), back = screen->GetBackground();
        uint32_t highlight = 0;
        bool highlighted = false;
        int end = last;
        if (!history || column <= lastWritten) {
            attributes = rowObject->GetCellAttributes(column);
            marks = rowObject->GetCellMarks(column);
            fore = rowObject->GetForeColor(column);
            back = rowObject->GetBackColor(column);
            highlighted = rowObject->GetHighlight(column, &highlight);
            bool special = graphics && rowObject->IsSpecialCell(column);
            end = column;
            // The run grows while the next cell looks the same. A continuation cell joins without
            // any comparison, which keeps a wide character in one run. Highlight colours are
            // compared only when the run is highlighted, since otherwise the value means nothing.
            while (end < last) {
                int next = end + 1;
                uint32_t value = 0;
                if (!rowObject->IsContinuation(next)) {
                    if (history && next > lastWritten)
                        break;
                    bool nextHighlighted = rowObject->GetHighlight(next, &value);
                    if (rowObject->GetCellAttributes(next) != attributes || rowObject->GetCellMarks(next) != marks ||
                        rowObject->GetForeColor(next) != fore || rowObject->GetBackColor(next) != back ||
                        nextHighlighted != highlighted || (highlighted && value != highlight) ||
                        (graphics && rowObject->IsSpecialCell(next) != special))
                        break;
                }
                end = next;
            }
        }
        int cells = end - column + 1;
        int start = column;
        // Moves on before the run is drawn, so the continue statements below cannot repeat the
        // same run forever.
        column = end + 1;
        if ((flags & kPaintCursor) && rowColors && fore != -1 && back != -1)
            fore = int16_t(back ^ 0xFF);
        bool blinks = attributes & kAttrBlink;
        // A blink pass redraws only the blinking runs and leaves the others on the row untouched.
        if ((flags & (kPaintBlinkShown | kPaintBlinkHidden)) && blinkActive && !blinks)
            continue;
        bool bold = attributes & kAttrBold;
        bool highlightBold = highlighted && terminal.m_highlightBold.GetValue();
        // Only the parity counts: a reversed cell inside a selection has two inversions and looks
        // normal again, and on a reverse screen a third one inverts it once more.
        int inversions = ((attributes & kAttrReverse) ? 1 : 0) + ((flags & kPaintSelected) ? 1 : 0) +
                         (screen->IsReverseScreen() ? 1 : 0) +
                         (highlighted && terminal.m_highlightReverse.GetValue() ? 1 : 0);
        // Bold brightens the text; on a light (reverse) screen the brightened
        // colour would become the cell's background, so the strokes are doubled instead.
        bool screenInverted = screen->IsReverseScreen() && (inversions & 1);
        bool brighten = (bold || highlightBold) && !screenInverted;
        uint32_t foreground = GetColor(attributes, fore, brighten, colors_.foreground, rowColors, 0);
        if (highlighted && terminal.m_highlightColor.GetValue())
            foreground = highlight;
        // Where blinking is not active, the blink attribute shows as a bright background instead.
        bool brightBack = blinks && !ansi && !colors_.blink;
        uint32_t background = GetColor(attributes, back, brightBack, colors_.background, rowColors, 1);
        if (inversions & 1)
            std::swap(foreground, background);
        // Text in its hidden phase is drawn in its own background colour. This follows the swap,
        // so it copies the colour that really lies behind the text.
        if ((flags & (kPaintBlinkHidden | kPaintHiddenPhase)) && blinkActive && blinks)
            foreground = background;
        // Applied after the inversions so that they cannot move the cursor colour to the text. The
        // session's override comes last and wins over the configured colour.
        if (flags & kPaintCursor) {
            if (terminal.m_useCursorColor.GetValue())
                background = terminal.m_cursorColor.GetValue();
            uint32_t color;
            if (session_->GetCursorColorOverride(&color))
                background = color;
        }
        int drawFlags = 0;
        if ((bold || highlightBold) && ((colors_.overstrikeBold && !ansi) || screenInverted))
            drawFlags |= kDrawBold;
        if ((attributes & kAttrUnderline) && (ansi || colors_.showUnderline))
            drawFlags |= kDrawUnderline;
        // The multiplication moves the three low mark bits up to the flags that start at
        // kDrawMark1: marks of 5 give kDrawMark1 plus four times kDrawMark1.
        drawFlags |= (marks & 0x07) * kDrawMark1;
        // A run that starts beyond the row's width has no text to draw, so only its background is
        // filled.
        if (start >= width) {
            QRectF rect(view_->ColumnToXInRow(start, lineSize) + view_->GetScrollOriginX(),
                        view_->RowToY(row) + view_->GetScrollOriginY(),
                        view_->ColumnToXInRow(start + cells, lineSize) - view_->ColumnToXInRow(start, lineSize),
                        view_->GetCellHeight());
            view_->FillRect(painter, rect, background);
            continue;
        }
        std::u32string text;
        std::vector<uint8_t> widths;
        for (int c = start; c < start + cells; ++c) {
            if (rowObject->IsContinuation(c))
                continue;
            int w = 1;
            std::u32string cell = history && c > lastWritten ? std::u32string(U" ")
                                                             : rowObject->GetCellTextAndWidth(c, &w);
            // Besides giving the cell something to draw, the space keeps the size at 1 or more.
            // With an empty string, the size less one below would wrap round to a huge count.
            if (cell.empty())
                cell = U" ";
            text += cell;
            widths.push_back(uint8_t(std::max(w, 1)));
            // There is one width per character of the text, and only a cell's first character
            // carries the cell's width. A letter with a combining accent gives 1 and 0, and a wide
            // character gives 2.
            widths.insert(widths.end(), cell.size() - 1, 0);
        }
        bool translated = false;
        TranslateRun(rowObject, start, text, &drawFlags, &translated);
        view_->DrawText(painter, foreground, background, drawFlags, row, start, lineSize, text, widths, cells);
        if (painter)
            ++counts_.runs;
        else
            ++counts_.requests;
    }
}

void TermEventHandler::PaintRows(QPainter* painter, int firstRow, int lastRow, uint32_t defaultBackground, int flags)
{
    TermScreen* screen = Screen();
    double originY = view_->GetScrollOriginY();
    // The bottom is the top edge of the row after the last, so both side strips cover the last row
    // in full.
    double top = view_->RowToY(firstRow) + originY, bottom = view_->RowToY(lastRow + 1) + originY;
    int margin = view_->GetLeftMargin();
    if (margin > 0)
        view_->FillRect(painter, QRectF(0, top, margin, bottom - top), defaultBackground);
    int columns = screen->GetColumns();
    double right = view_->ColumnToXInRow(columns, 0) + view_->GetScrollOriginX();
    if (right < width_)
        view_->FillRect(painter, QRectF(right, top, width_ - right, bottom - top), defaultBackground);
    for (int row = firstRow; row <= lastRow; ++row) {
        // The index just past the screen's rows stands for the status line, which is fetched by
        // its own call.
        const ITerminalRow* object = row == screen->GetRows() ? screen->GetStatusRow() : screen->GetRow(row);
        if (!object)
            continue;
        int used = object->GetUsedLength();
        if (painter)
            ++counts_.rows;
        if (used > 0) {
            PaintRowCells(painter, row, object, 0, used - 1, flags);
            PaintSelection(painter, row, object);
        }
        // The cells already reach the right edge, so there is no remainder to fill.
        if (used >= columns)
            continue;
        uint32_t fill = defaultBackground;
        // The remainder of a coloured row continues the background of the first cell after the
        // used ones. On a reverse screen the text colour plays that part. A negative index means
        // no palette colour, so the default is used.
        if (row >= 0 && object->HasColors()) {
            int16_t index = screen->IsReverseScreen() ? object->GetForeColor(used) : object->GetBackColor(used);
            fill = index >= 0 ? session_->GetPaletteColor(index) : defaultBackground;
        }
        double y = view_->RowToY(row) + originY;
        double x = view_->ColumnToXInRow(std::max(used, horizontalOffset_), object->GetLineSize()) +
                   view_->GetScrollOriginX();
        // The start may lie right of the screen's edge, and the maximum then makes the width zero
        // instead of negative.
        view_->FillRect(painter, QRectF(x, y, std::max(right, x) - x, view_->GetCellHeight()), fill);
    }
}

void TermEventHandler::Paint(QPainter* painter)
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    ++counts_.paints;
    view_->UpdateScrollOrigin();
    QRectF rect = view_->GetPaintRect();
    int top = GetFirstVisibleRow();
    int first = std::max(view_->YToRow(rect.top()) + top, screen->GetFirstRow());
    // The rectangle's bottom edge is the first pixel row below it.
    int last = std::min(view_->YToRow(std::max(rect.bottom() - 1, rect.top())) + top, GetVisibleRows() - 1);
    last = std::min(last, top + view_->YToRow(std::max(height_ - 1, 0)));
    int flags = 0;
    if (IsBlinkActive() && blinkHidden_)
        flags |= kPaintHiddenPhase;
    uint32_t background = GetDefaultBackground();
    if (first <= last)
        PaintRows(painter, first, last, background, flags);
    // Whatever the rows did not reach is filled down to the rectangle's bottom. If no row was
    // painted, the larger of the two values starts the fill at the first row.
    double below = view_->RowToY(std::max(last + 1, first)) + view_->GetScrollOriginY();
    if (below < rect.bottom())
        view_->FillRect(painter, QRectF(0, below, std::max<double>(rect.right(), width_), rect.bottom() - below), background);
    // The cursor comes last because the rows would paint over it. In the hidden phase of a
    // blinking cursor the cell is still drawn, but without the cursor.
    if (cursorDrawn_ && screen->IsCursorVisible() && view_->HasFocusAndConnected())
        DrawCursorCell(painter, !(session_->GetCursorBlink() && blinkHidden_));
}

QRectF TermEventHandler::GetCursorRect()
{
    TermScreen* screen = Screen();
    if (!screen)
        return QRectF();
    int row = screen->GetCursorRow();
    int column = std::min(screen->GetCursorColumn(), screen->GetColumns() - 1);
    const ITerminalRow* object = screen->GetRow(row);
    // Covers every column of a wide character. Without a row object, the rectangle falls back to
    // the cursor's single column.
    int first = column, last = column;
    if (object)
        object->GetCellExtent(column, &first, &last);
    return view_->GetCursorRect(row, first, last, object ? object->GetLineSize() : 0);
}

void TermEventHandler::DrawCursorCell(QPainter* painter, bool on)
{
    TermScreen* screen = Screen();
    if (!screen)
        return;
    int row = screen->GetCursorRow();
    if (!IsRowVisible(row))
        return;
    view_->UpdateScrollOrigin();
    int column = std::min(screen->GetCursorColumn(), screen->GetColumns() - 1);
    const ITerminalRow* object = screen->GetRow(row);
    if (!object)
        return;
    int first, last;
    object->GetCellExtent(column, &first, &last);
    int style = session_->GetCursorStyle();
    // Styles outside 1 to 4 paint the cell again with its colours inverted. When the cursor is
    // off, the flags are 0 and the cell gets its plain look back. Styles 1 to 4 go on to a filled
    // rectangle.
    if (!on || style < 1 || style > 4) {
        PaintRowCells(painter, row, object, first, last, on ? kPaintSelected | kPaintCursor : 0);
        return;
    }
    uint32_t a = colors_.foreground[0], b = colors_.background[0];
    uint8_t attributes = object->GetCellAttributes(first);
    int16_t fore = object->GetForeColor(first), back = object->GetBackColor(first);
    if (object->HasColors() && fore >= 0 && back >= 0) {
        // The cursor takes the complement of the cell's background index. A background of 250
        // gives 5, and a bold cell raises that to 13.
        int ia = back ^ 0xFF;
        if (ia <= 7 && (attributes & kAttrBold))
            ia += 8;
        int ib = back;
        if (ib <= 7 && (attributes & kAttrBlink) && !IsAnsiColorActive() && !colors_.blink)
            ib += 8;
        a = session_->GetPaletteColor(ia);
        b = session_->GetPaletteColor(ib);
    }
    if (attributes & kAttrReverse)
        std::swap(a, b);
    // The two colours change places on a reverse screen, as they do for a reversed cell, so both
    // together cancel out. A configured cursor colour replaces the result, and the session's
    // override replaces that.
    uint32_t color = screen->IsReverseScreen() ? b : a;
    if (session_->Terminal().m_useCursorColor.GetValue())
        color = session_->Terminal().m_cursorColor.GetValue();
    uint32_t override;
    if (session_->GetCursorColorOverride(&override))
        color = override;
    view_->FillRect(painter, view_->GetCursorRect(row, first, last, object->GetLineSize()), color);
}

void TermEventHandler::OnBlinkTimer(bool hiddenPhase)
{
    // Stored before anything is requested, because Paint reads it to decide whether blinking text
    // and the cursor are in their hidden phase.
    blinkHidden_ = hiddenPhase;
    TermScreen* screen = Screen();
    if (!screen)
        return;
    if (IsBlinkActive()) {
        int top = GetFirstVisibleRow();
        int last = std::min(top + GetFitRows(), GetVisibleRows() - 1);
        for (int row = std::max(top, screen->GetFirstRow()); row <= last; ++row) {
            const ITerminalRow* object = row == screen->GetRows() ? screen->GetStatusRow() : screen->GetRow(row);
            // Rows without blinking text are skipped, so a tick costs little on an ordinary
            // screen.
            if (object && object->HasBlink())
                PaintRowCells(nullptr, row, object, 0, object->GetLastColumn(),
                              hiddenPhase ? kPaintBlinkHidden : kPaintBlinkShown);
        }
    }
    if (cursorDrawn_ && screen->IsCursorVisible() && view_->HasFocusAndConnected() && session_->GetCursorBlink()) {
        int row = screen->GetCursorRow() - GetFirstVisibleRow();
        view_->InvalidateCells(row, cursorFirst_, row, cursorLast_, cursorLineSize_);
        ++counts_.requests;
    }
}

void TermEventHandler::OnFocusIn()
{
    if (cursorDrawn_)
        SyncCursor();
}

void TermEventHandler::OnFocusOut()
{
    view_->ShowMousePointer(true);
    if (cursorDrawn_) {
        int row = cursorRow_ - GetFirstVisibleRow();
        // Paint draws the cursor only while HasFocusAndConnected is true, so repainting the
        // remembered cells without the focus removes it.
        view_->InvalidateCells(row, cursorFirst_, row, cursorLast_, cursorLineSize_);
    }
}

}  // namespace Halyard
