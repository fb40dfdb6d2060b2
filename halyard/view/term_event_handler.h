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

#include <cstdint>
#include <string>
#include <vector>

#include "config/color_scheme.h"
#include "foundation/base/unknown.h"
#include "halyard/screen/term_display.h"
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
    void OnCursorMoved(bool show);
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

    PaintCounts& Counts() { return counts_; }

private:
    TermScreen* Screen();
    bool IsRowVisible(int row);
    uint32_t GetColor(int attribute, int index, bool bright, const uint32_t table[8], bool rowColors, int which);
    void TranslateRun(const ITerminalRow* row, int first, std::u32string& text, int* flags, bool* translated);
    void PaintRowsBlink(int flags);
    void InvalidateRows(int firstRow, int lastRow);
    void FollowSize(int width, int height);
    void KeepSize(int width, int height);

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
    // Where the cursor was last painted: its row (absolute) and cells.
    bool cursorPainted_ = false;
    int cursorRow_ = 0;
    int cursorFirst_ = 0;
    int cursorLast_ = 0;
    int cursorLineSize_ = 0;
    PaintCounts counts_;
};

}  // namespace Halyard
