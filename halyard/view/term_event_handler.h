// The display of one terminal view: it receives the screen's change
// notices, keeps the view's scroll position, and decides what every cell
// looks like (runs of alike cells, their colours, line-drawing characters,
// the cursor and blinking text). It reaches the widget only through
// ITermSurface, so it paints the same way into a test's stand-in.
//
//   TermEventHandler display(&surface, -1);
//   display.SetSession(session);     // the screen now reports to it
//   display.Paint(&painter);         // from the view's paint handler
#pragma once

#include <QPoint>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "config/color_scheme.h"
#include "foundation/base/unknown.h"
#include "foundation/text/font_records.h"
#include "halyard/screen/term_display.h"
#include "halyard/view/link_scan.h"
#include "halyard/view/term_surface.h"

class TerminalConfig;

namespace Halyard {

class ITerminalRow;
class TermScreen;
class TermSession;

// Paint flags of a row.
const int kPaintSelected = 0x01;
const int kPaintCursor = 0x02;
const int kPaintBlinkShown = 0x04;
const int kPaintBlinkHidden = 0x08;
const int kPaintHiddenPhase = 0x10;

// Mouse buttons and keys of the mouse handlers.
const int kMouseLeft = 0x01;
const int kMouseRight = 0x02;
const int kMouseShift = 0x04;
const int kMouseControl = 0x08;
const int kMouseMiddle = 0x10;
// Selection modes.
enum SelectionMode { kSelectNone = 0, kSelectStream = 1, kSelectWord = 2, kSelectLine = 3, kSelectBlock = 4 };

// "Resize Mode": the terminal follows the view, the font scales to fit, or both stay.
const int kResizeSynchronize = 0;
const int kResizeScale = 1;
const int kResizeRetain = 2;
// The fewest rows and columns a following terminal gets.
const int kMinRows = 5;
const int kMinColumns = 20;
// Why the view's size changed.
const int kResizedRestored = 0;
const int kResizedMinimized = 1;
const int kResizedMaximized = 2;

// A session's settings changed (sent by the tab manager and the main window).
enum SettingsChangeKind { kChangeResizeMode = 0, kChangeColumnCount = 1, kChangeFont = 2, kChangeColorScheme = 3 };
struct SettingsChange {
    int kind;
    int a;         // the new resize mode, or the old column count
    uint16_t b;    // the new column count
};

// What the display painted, for tests and benchmarks of painting only what changed.
struct PaintCounts {
    int paints = 0;        // Paint calls
    int rows = 0;          // rows drawn by Paint
    int runs = 0;          // DrawText calls with a painter
    int requests = 0;      // repaint requests made without a painter
};

class TermEventHandler : public ITermDisplay {
public:
    TermEventHandler(ITermSurface* view, int tag);
    ~TermEventHandler() override;
    TermEventHandler(const TermEventHandler&) = delete;
    TermEventHandler& operator=(const TermEventHandler&) = delete;

    void SetSession(TermSession* session);
    TermSession* GetSession() { return session_.Get(); }
    void SetColorScheme(const ColorScheme& scheme) { colors_ = scheme; }
    const ColorScheme& GetColorScheme() const { return colors_; }
    void SetUnicodeLineDrawing(bool on) { unicodeLineDrawing_ = on; }
    int GetTag() const { return tag_; }

    // --- ITermDisplay ---
    void OnCellsChanged(int row, int firstColumn, int lastColumn) override;
    void OnStatusLineChanged() override;
    void OnRegionChanged(int firstRow, int firstColumn, int lastRow, int lastColumn) override;
    void OnLinesScrolledOff(int count, int dropped) override;
    void OnRegionScrolledDown() override;
    void OnScreenReset() override;
    void OnLinesInserted(int row, int count) override;
    void OnLinesDeleted(int row, int count) override;
    void OnRowsChanged(int firstRow, int lastRow) override;
    void OnScreenChanged() override;
    int GetScrollOffset() override;
    int GetVisibleColumns() override;

    // --- cursor ---
    // With clearSelection, a selection on the cursor's row goes.
    void OnCursorMoved(bool show, bool clearSelection);
    // After a parse: the cursor is repainted where it was and where it is.
    void SyncCursor();
    void ShowCursor(bool active);

    // --- scrolling and size ---
    int GetScrollPosition();
    void SetScrollPosition(int row);
    int GetHorizontalOffset() { return horizontalOffset_; }
    void SetHorizontalOffset(int column);
    int GetFirstVisibleRow() { return GetScrollPosition() + GetScrollOffset(); }
    bool HasStatusLine();
    int GetVisibleRows();
    int GetFitRows();
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    void SetWidth(int width);
    void SetHeight(int height);
    // Scroll-bar codes: 0 line up, 1 line down, 2 page up, 3 page down, 4 and 5 thumb, 6-8 nothing.
    void OnVScroll(int position, int code);
    void OnHScroll(int position, int code);
    // Keyboard scroll commands 5 to 16; false when not one of them.
    bool ScrollCommand(int command, TermSession* session);
    void FollowOutput();
    void RefreshAll();
    void ClearScrollback();

    // --- sizing and appearance ---
    // The view's pixel size changed; the rows and columns follow by "Resize Mode".
    void OnViewResized(int reason, int width, int height);
    void ApplySettingsChange(const SettingsChange& change);
    void ApplyResizeMode(int mode);
    // The host switched between column counts (80/132).
    void ApplyColumnCount(int oldColumns, int newColumns);
    bool ColorSchemeEquals(const ColorScheme& scheme) const;
    // The session's "Color Scheme" after its options changed; true when the colours changed.
    bool ApplyConfigColorScheme(TerminalConfig& terminal);
    // The command line's scheme when one was given, else the session's.
    void ReloadColorScheme();
    void ApplyColorScheme(const ColorScheme& scheme);
    // Cursor shape and blinking, the colour scheme and the background from the session's options.
    void ApplyAppearance();

    // --- painting ---
    void Paint(QPainter* painter);
    void PaintRows(QPainter* painter, int firstRow, int lastRow, uint32_t defaultBackground, int flags);
    void PaintRowCells(QPainter* painter, int row, const ITerminalRow* rowObject, int first, int last, int flags);
    void DrawCursorCell(QPainter* painter, bool on);
    QRectF GetCursorRect();
    void OnBlinkTimer(bool hiddenPhase);
    void OnFocusIn();
    void OnFocusOut();
    uint32_t GetDefaultForeground();
    uint32_t GetDefaultBackground();
    bool IsAnsiColorActive();
    bool IsBlinkActive();

    // --- mouse and selection (document pixels: x from column 0's left edge, y = row x cell height) ---
    // Buttons and keys: kMouseLeft, kMouseRight, kMouseShift, kMouseControl, kMouseMiddle.
    void OnMouseDown(int buttons, int x, int y, int64_t sinceFocus);
    void OnDoubleClick(int buttons, int x, int y, int64_t sinceFocus);
    void OnMouseMove(int buttons, int x, int y);
    void OnLeftButtonUp(int buttons, int x, int y);
    // The view's select timer fired: the remembered position, to be passed back to OnMouseMove.
    QPoint OnSelectTimer() const { return timerPoint_; }
    void BeginSelection(int mode, int x, int y);
    void StartSelection(int x, int y);
    void SelectAll();
    bool IsSelecting() const { return selecting_; }
    void SetSelecting(bool on) { selecting_ = on; }
    bool IsSelectionShown() const { return selectionShown_; }
    void ShowSelection(bool show);
    bool HasSelection();
    int GetSelectionMode();
    void ClearSelection();
    // Output rewrote these rows: a selection on any of them is no longer shown.
    void ClearSelectionOnRow(int row) { ClearSelectionOnRows(row, row); }
    void ClearSelectionOnRows(int firstRow, int lastRow);
    // A new size or font: the selection goes and the window fits the view.
    void ClearSelectionAndFit(bool flag);
    // Around a change of font or cell size: the selection stays on its cells.
    void SaveSelection();
    void RestoreSelection();
    // Cells in the anchors' order; false when the selection is empty.
    bool GetSelectionCells(int* row1, int* column1, int* row2, int* column2);
    // Ordered so that (row1, column1) is not after (row2, column2); block columns ordered too.
    bool GetSortedSelectionCells(int* row1, int* column1, int* row2, int* column2);
    bool IsPointInSelection(int x, int y);
    // The selection as text, or as an RTF document when `rtfFont` is given.
    std::u32string GetSelectedText(bool newlines, bool trim, const VLogFont* rtfFont = nullptr);
    std::u32string GetSelectionText() override { return GetSelectedText(true, false); }
    bool GetSelectionSpan(int* startRow, int* startColumn, int* endRow, int* endColumn, bool* block) override;
    // To the selection buffer, and with "Copy On Select" to the clipboard; false without a selection.
    bool CopySelection();
    void CopyIfSelecting();
    // --- links (document pixels) ---
    // The first link of the row whose scheme starts at or after the column.
    bool FindLinkAt(int row, int column, LinkExtent* link);
    bool FindLinkCovering(int row, int column, LinkExtent* link);
    bool FindLinkStart(int* row, int* column, int x, int y);
    // The link under the point, a piece per row; or the selected text when the point is in the selection.
    bool GetLinkAt(std::vector<std::u32string>* pieces, int x, int y);
    bool OpenLinkAt(const QPoint& point);
    // View pixels to document pixels (the scrolled-off rows and columns added).
    QPoint ToDocument(int x, int y);
    // The context menu's link entry for the point: its label and whether it is enabled.
    bool GetLinkMenuLabel(VString* label, int x, int y);
    // From the session's find position, down with kFindForward, else up; true on a hit.
    bool FindText(const std::u32string& pattern, int flags);
    // The last hit selected and scrolled into view.
    void ShowFoundText();

    // Middle (1) and right (2) buttons: reports to the host while it asks for
    // them, else paste or the context menu.
    void OnMiddleButtonDown(int buttons, int x, int y) { OnOtherButton(1, true, buttons, x, y); }
    void OnMiddleButtonUp(int buttons, int x, int y) { OnOtherButton(1, false, buttons, x, y); }
    void OnRightButtonDown(int buttons, int x, int y) { OnOtherButton(2, true, buttons, x, y); }
    void OnRightButtonUp(int buttons, int x, int y) { OnOtherButton(2, false, buttons, x, y); }
    // The second press of a fast double click: reported as a press while
    // the host asks for the mouse, else nothing.
    void OnMiddleDoubleClick(int buttons, int x, int y) { OnOtherDoubleClick(1, buttons, x, y); }
    void OnRightDoubleClick(int buttons, int x, int y) { OnOtherDoubleClick(2, buttons, x, y); }
    // amount > 0 is away from the user; lines are the rows of one step.
    void OnWheel(int amount, int lines, int x, int y, bool shift);

    PaintCounts& Counts() { return counts_; }

private:
    TermScreen* Screen();
    bool IsRowVisible(int row);
    uint32_t GetColor(int attribute, int index, bool bright, const uint32_t table[8], bool rowColors, int which);
    void TranslateRun(const ITerminalRow* row, int first, std::u32string& text, int* flags, bool* translated);
    void PaintRowsBlink(int flags);
    void InvalidateRows(int firstRow, int lastRow);
    // False when the tab's layout was resizing the view: nothing more follows.
    bool FollowSize(int width, int height);
    // `changing`: the main window's tab mode is changing.
    void KeepSize(int width, int height, bool changing);
    // Selection helpers.
    bool AnchorToCell(int x, int y, int* row, int* column, bool* leftPart);
    void HoldOutput(bool held);
    void DragSelection(int x, int y, bool buttonDown);
    void ExtendSelection(const QPoint& point);
    void RepaintSelectionRows(int row1, int row2);
    void EndGesture();
    void PaintSelection(QPainter* painter, int row, const ITerminalRow* rowObject);
    bool SelectedColumnsOnRow(int row, const ITerminalRow*& rowObject, int* first, int* last);
    bool ReportsMouse();
    bool ShiftIsLocal(int buttons);
    // Mouse reports (view pixels).
    int MouseMode();
    int ReportModifiers(int buttons);
    void SendMouseReport(int code, int x, int y);
    void SendPressReport(int button, int buttons, int x, int y);
    bool SendMotionReport(int buttons, int x, int y);
    void SendReleaseReport(int buttons, int x, int y);
    void OnOtherButton(int button, bool pressed, int buttons, int x, int y);
    void OnOtherDoubleClick(int button, int buttons, int x, int y);
    // Paste, the one-time question or the context menu, by the global options.
    void OnRightButton(bool pressed, int x, int y);

    ITermSurface* view_;
    VUnknownPointer<TermSession> session_;
    ColorScheme colors_;
    bool unicodeLineDrawing_ = false;
    bool cursorDrawn_ = false;
    bool blinkHidden_ = false;
    int tag_;
    int width_ = 0;
    int height_ = 0;
    int horizontalOffset_ = 0;
    int shownOffset_ = 0;   // the scroll offset the view was last drawn with
    // Where the cursor was last painted: its row (absolute) and cells.
    bool cursorPainted_ = false;
    int cursorRow_ = 0;
    int cursorFirst_ = 0;
    int cursorLast_ = 0;
    int cursorLineSize_ = 0;
    PaintCounts counts_;
    bool selecting_ = false;
    bool selectionShown_ = false;
    QPoint lastMouse_{-1, -1};
    QPoint timerPoint_{-1, -1};
    int64_t doubleClickTime_ = -100000;
    bool savedSelection_ = false;
    int saved_[4] = {0, 0, 0, 0};
    int savedMode_ = 0;
    int foundRow_ = INT32_MIN;
    int foundFirst_ = 0;
    int foundLast_ = 0;
};

}  // namespace Halyard
