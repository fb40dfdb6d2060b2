// What the terminal display asks of its view: cell geometry, coordinate
// conversions, drawing runs and rectangles, repaint requests, the cursor's
// shape and the scroll bars. The display draws only inside the view's paint
// handler; called without a painter, the drawing operations request a
// repaint of what they would have drawn.
#pragma once

#include <climits>

#include <QPoint>
#include <QRectF>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text/vstring.h"

class QPainter;

namespace Halyard {

// Drawing flags of a text run.
const int kDrawBold = 0x0001;
const int kDrawUnderline = 0x0002;
const int kDrawSpecialGraphics = 0x0040;
const int kDrawBoxGraphics = 0x0080;
const int kDrawMark1 = 0x0800;
const int kDrawMark2 = 0x1000;
const int kDrawMark3 = 0x2000;

class ITermSurface {
public:
    virtual ~ITermSurface() = default;
    // Selects the font of a line size (0 normal, 1 double width, 2 and 3 double height).
    virtual void SelectFont(QPainter* painter, int lineSize) = 0;
    // Colours are 0x00BBGGRR; `widths` holds the cells of each character of `text`.
    virtual void DrawText(QPainter* painter, uint32_t foreground, uint32_t background, int flags, int row,
                          int column, int lineSize, const std::u32string& text, const std::vector<uint8_t>& widths,
                          int cells) = 0;
    virtual void FillRect(QPainter* painter, const QRectF& rect, uint32_t color) = 0;
    virtual void InvalidateCells(int row1, int column1, int row2, int column2, int lineSize) = 0;
    // Null: the whole view.
    virtual void InvalidateRect(const QRectF* rect) = 0;
    virtual void InvalidateAll() = 0;
    virtual void ScrollPixels(double dx, double dy, const QRectF* rect) = 0;
    // Repaint requests are gathered for the end of a receive pass: the
    // display need not work out exact areas.
    virtual bool IsHoldingRequests() { return false; }

    virtual double GetCellHeight() = 0;
    virtual int YToRow(double y) = 0;
    virtual double RowToY(int row) = 0;
    virtual int XToColumn(double x, int lineSize) = 0;
    virtual double ColumnToXInRow(int column, int lineSize) = 0;
    virtual QRectF GetCursorRect(int row, int column, int lastColumn, int lineSize) = 0;
    virtual int GetLeftMargin() = 0;
    virtual void UpdateScrollOrigin() = 0;
    virtual double GetScrollOriginX() = 0;
    virtual double GetScrollOriginY() = 0;
    virtual QRectF GetPaintRect() = 0;
    // The height and width the view really has on the screen, which a tile or a
    // retained size can make smaller than the display's own.
    virtual int GetShownHeight() { return INT_MAX; }
    virtual int GetShownWidth() { return INT_MAX; }

    virtual void SetVScrollPos(int position) = 0;
    virtual void SetHScrollPos(int position) = 0;
    virtual void UpdateVScrollRange() = 0;
    virtual void UpdateHScrollRange() = 0;

    virtual bool HasFocusAndConnected() = 0;
    virtual bool IsWindowMaximized() = 0;

    // --- sizing, asked by the display after a resize ---
    virtual void ScaleFontToFit(int width, int height) = 0;
    virtual void SetLogicalSize(int rows, int columns) = 0;
    virtual void ReloadFont() = 0;
    // The main window (tabbed) or the view's child window keeps the terminal's size through this resize.
    virtual bool IsResizeSuppressed() = 0;
    // The main window's own suppression, whatever its mode.
    virtual bool IsMainResizeSuppressed() { return false; }
    // The main window's tab states while its arrangement changes.
    virtual bool IsLeavingTabbedMode() { return false; }
    virtual bool IsSwitchingTabMode() { return false; }
    // The layout, not the user, is resizing the view: the session keeps its size.
    virtual bool IsRelayoutMarked() { return false; }
    // The view was made outside tabbed mode, or moved out of it.
    virtual bool IsUntabbed() { return false; }
    virtual bool IsTabbed() { return false; }
    virtual bool HasSingleTab() { return true; }
    // Inside the view's tabbed fit: the layout's answer is not a user's resize.
    virtual bool IsScalingForTabs() { return false; }
    virtual bool IsWindowZooming() = 0;
    virtual bool IsFontZooming() = 0;
    // The most columns a following terminal gets ("/MAX_COLS" of the command line).
    virtual int GetMaxColumns() = 0;
    // The main window (tabbed) or the child window fits the view's new size.
    virtual void FitFrameToView(bool /*flag*/) {}
    // The command line's colour scheme; false when it gave none.
    virtual bool GetCommandLineColorScheme(VString* name) = 0;

    // --- selection and input (the view answers; a painting stand-in need not) ---
    // 16 Shift, 17 Control, 18 Alt.
    virtual bool IsModifierKeyDown(int /*virtualKey*/) { return false; }
    // The program was started with "/NOSELECT".
    virtual bool IsNoSelect() { return false; }
    // The platform's selection buffer (X11 PRIMARY).
    virtual void SetSelectionText(const std::u32string& /*text*/) {}
    // The clipboard, with rich text when not empty; a failure is shown to the user.
    virtual void CopyText(const std::u32string& /*text*/, const std::u32string& /*rich*/) {}
    virtual void StartSelectTimer() {}
    virtual void StopSelectTimer() {}
    virtual void ShowStatusText(const VString& /*text*/) {}
    // Copy and the other edit commands may have changed state.
    virtual void RefreshEditState() {}
    // Hands a link to the application's link opener; false when it could not.
    virtual bool OpenUrl(const std::u32string& /*url*/) { return false; }
    // The platform has a selection buffer (X11 PRIMARY).
    virtual bool HasSelectionBuffer() { return false; }
    // The middle (true) or right button pastes the clipboard.
    virtual void PasteFromMouse(bool /*middle*/) {}
    // The context menu at the point (view pixels).
    virtual void ShowContextMenu(int /*x*/, int /*y*/) {}
    // The mouse pointer shown as an arrow, or hidden while the view has the focus.
    virtual void ShowMousePointer(bool /*show*/) {}
    // The one-time question about the right button.
    virtual void ShowRightClickPopup() {}
    // A message box with a warning icon.
    virtual void ShowWarning(const VString& /*text*/) {}
};

}  // namespace Halyard
