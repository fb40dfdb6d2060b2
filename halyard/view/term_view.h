// The widget that shows one terminal session. It owns the tab's document
// (and through it the session) and the session's display; it measures its
// font's cells, converts between pixels and cells, draws the display's runs
// and turns the display's drawing outside a paint event into repaint
// requests. Resizes follow the session's "Resize Mode".
//
//   TermView* view = new TermView(config, frame, rows, columns, parent);
//   view->GetDocument()->Connect(report);
#pragma once

#include <QClipboard>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "foundation/text/font_records.h"
#include "halyard/session/term_doc.h"
#include "halyard/view/term_event_handler.h"
#include "halyard/view/main_frame.h"
#include "halyard/view/term_surface.h"
#include "halyard/view/term_view_tab.h"

class QDragEnterEvent;
class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QWheelEvent;
class VKeyInfoQt;
class SessionConfig;

namespace Halyard {

class MainFrame;

// Cursor styles.
enum CursorStyle { kCursorBlock = 0, kCursorShortBlock = 1, kCursorUnderline = 2, kCursorBar = 3,
                   kCursorWideBar = 4 };

class TermView : public QWidget, public ITermTabView, public ITermSurface {
    Q_OBJECT

public:
    TermView(SessionConfig* config, MainFrame* frame, int rows, int columns, QWidget* parent = nullptr);
    ~TermView() override;

    TermDoc* GetDocument() { return doc_.get(); }
    // The tab the view is shown in; a view shown without one stands for its own tab.
    ITermViewTab* GetTab();
    TermSessionQt* GetSession();
    TermEventHandler* GetDisplay() { return display_.get(); }
    // A font change: metrics, the fixed-pitch check, the logical size kept.
    void SetFont(const VLogFont& spec);
    const QFont& GetFont() const { return font_; }
    double GetCellWidth(int lineSize = 0) const { return cellWidth_[lineSize & 3]; }
    double GetAscent() const { return ascent_; }
    QSize sizeHint() const override;

    // --- ITermView / ITermTabView ---
    // The main window's once-a-second timer drives the session's idle checks.
    void StartIdleTimer() override;
    void StopIdleTimer() override;
    void SetMainWindowTitle(const VString& title) override;
    void RefreshConnectionIcon() override {}
    // The window's status bar reads the session's text anew.
    void ShowStatusMessage(const VString&) override
    {
        if (frame_)
            frame_->RefreshStatusBar();
    }
    void AlertMainWindow() override {}
    void HideMousePointer() override { ShowMousePointer(false); }
    // The Menu key: the context menu at the text cursor.
    void ShowContextMenu() override;
    void ScrollToBottom() override { display_->SetScrollPosition(0); }
    // Around a receive pass: repaint requests and scroll-bar changes are
    // held, then made once, so a flood costs one paint per frame, not one
    // per line.
    void EndUpdate() override { holding_ = true; }
    void BeginUpdate() override;
    void SetKeyHandled(bool handled) override { keyHandled_ = handled; }
    bool IsKeyHandled() override { return keyHandled_; }
    void OnConnected() override { display_->ShowCursor(true); }
    void OnDisconnected() override { display_->ShowCursor(false); }
    // Files can be dropped while the session is connected.
    void SetConnected(bool connected) override { setAcceptDrops(connected); }
    void Repaint() override;
    ITermMainFrame* GetMainFrame() override;
    QWidget* GetWidget() override { return this; }
    // The window closes the view's tab.
    void CloseDocument() override;
    // Hands the view, with its session, to another window's frame.
    void MoveToFrame(MainFrame* frame);
    void ClearScrollback() override { display_->ClearScrollback(); }
    void SelectFont(bool narrow) override;

    // --- ITermSurface ---
    void SelectFont(QPainter* painter, int lineSize) override;
    void DrawText(QPainter* painter, uint32_t foreground, uint32_t background, int flags, int row, int column,
                  int lineSize, const std::u32string& text, const std::vector<uint8_t>& widths, int cells) override;
    void FillRect(QPainter* painter, const QRectF& rect, uint32_t color) override;
    void InvalidateCells(int row1, int column1, int row2, int column2, int lineSize) override;
    void InvalidateRect(const QRectF* rect) override;
    void InvalidateAll() override { Request(rect()); }
    void ScrollPixels(double dx, double dy, const QRectF* rect) override;
    double GetCellHeight() override { return cellHeight_; }
    int YToRow(double y) override;
    double RowToY(int row) override { return row * cellHeight_; }
    int XToColumn(double x, int lineSize) override;
    double ColumnToXInRow(int column, int lineSize) override;
    QRectF GetCursorRect(int row, int column, int lastColumn, int lineSize) override;
    int GetLeftMargin() override;
    void UpdateScrollOrigin() override;
    double GetScrollOriginX() override { return originX_; }
    double GetScrollOriginY() override { return originY_; }
    QRectF GetPaintRect() override { return paintRect_; }
    int GetShownHeight() override { return height() > 0 ? height() : INT_MAX; }
    int GetShownWidth() override { return width() > 0 ? width() : INT_MAX; }
    void SetVScrollPos(int position) override;
    void SetHScrollPos(int position) override { emit ScrollPosChanged(Qt::Horizontal, position); }
    void UpdateVScrollRange() override;
    void UpdateHScrollRange() override;
    bool HasFocusAndConnected() override;
    bool IsWindowMaximized() override;
    bool IsHoldingRequests() override { return holding_; }
    // "Resize Mode" 1: a font whose cells fit the session's rows and columns into the size.
    void ScaleFontToFit(int width, int height) override;
    // The session and its configuration take the rows and columns.
    void SetLogicalSize(int rows, int columns) override;
    // The session's working font again.
    void ReloadFont() override;
    bool IsResizeSuppressed() override;
    bool IsMainResizeSuppressed() override;
    bool IsLeavingTabbedMode() override;
    bool IsSwitchingTabMode() override;
    bool IsUntabbed() override { return untabbed_; }
    bool IsTabbed() override;
    bool HasSingleTab() override;
    void MarkUntabbed() { untabbed_ = true; }
    // Whether automatic tiling placed the view's sub-window. Clearing it
    // also switches the window's automatic tiling off (tile mode 0).
    void SetTiled(bool tiled);
    bool IsTiled() const { return tiled_; }
    bool IsTiledOrMaximized() { return tiled_ || IsWindowMaximized(); }
    // The resizes until the event loop turns again are the layout's (a
    // re-tile, scroll bars shown or hidden): the session keeps its size and
    // the sub-window's resize is not the user's.
    void MarkRelayout();
    bool IsRelayoutMarked() override { return relayout_; }
    // The window's arrangement is about to change: the view keeps its
    // session's rows and columns through the resizes that follow.
    void PrepareRearrangement() { MarkRelayout(); }
    // The sub-window holding the view was resized from `old` to `now` (by the
    // user's drag, or else by the toolkit: a re-tile, a maximise or restore).
    // The user's resize of a tile in the sub-window arrangement ends its tiling.
    void OnFrameResized(const QSize& old, const QSize& now, bool byUser);
    // The view's sub-window came back from maximised: the session takes its
    // configured rows and columns again, and an untiled sub-window fits them.
    void ReturnToConfiguredSize();
    // The child window holding the view sets this around its own resize.
    void SetFrameResizing(bool on) { frameResizing_ = on; }
    // A fixed size was asked for: a tabbed frame's resize reaches the display in "Resize Mode" 0 too.
    void RequestFixedSize() { fixedSizeRequested_ = true; }
    // A changed configuration for this view's session: the session takes what
    // changed, the display the colour scheme, cursor and appearance, then the
    // resize mode and the font when those changed. Nothing during a font zoom.
    void ApplySessionConfig(SessionConfig* changed);
    // The session's options were applied to `changed`: every tab whose session
    // uses the view's configuration takes it (the view itself without a
    // window); with `save` it is stored in the session database. Then the
    // window tells the application.
    void PropagateSessionConfig(SessionConfig* changed, bool save);
    bool IsWindowZooming() override;
    bool IsFontZooming() override;
    int GetMaxColumns() override;
    bool GetCommandLineColorScheme(VString* name) override;
    // Tabbed: the layout learns that the size hint changed. Otherwise the
    // child window takes the size hint, except inside the view's own resize.
    void FitFrameToView(bool flag) override;
    bool IsScalingForTabs() override { return scalingForTabs_; }

    // --- sizing, font scaling and zoom ---
    // After the main window made the view: its first size, the scaled font of
    // "Resize Mode" 1 and the scroll range.
    void FinishSetup();
    // The first pixel or logical size; nothing once the display has a size.
    void InitViewSize();
    // After a font change: the main window is fitted so that the session keeps its rows and columns.
    void KeepLogicalSize();
    // The view's pixel size for a logical size (the status line a row more).
    QSize PixelsForLogicalSize(int rows, int columns);
    int RowsForHeight(int height) const;
    int ColumnsForWidth(int width) const;
    // One step through the family's listed sizes; false when there is none that way.
    bool ZoomFontBy(int step);
    // Zoom in (step > 0) or out: a font step, or the main window grows or
    // shrinks by 10 pixels (never below 300 pixels high).
    void Zoom(int step);
    // Undoes every zoom: the profile's font, the window's size before the first zoom.
    void ZoomReset();
    void ZoomIn() { Zoom(1); }
    void ZoomOut() { Zoom(-1); }
    void ZoomResetCommand() { ZoomReset(); }
    // Font steps taken in place of window zooms, not yet undone.
    int GetZoomSteps() const;
    void AddZoomSteps(int steps);
    void ClearZoomSteps();
    // A size the main window applies later, in tabbed mode: written into the
    // configuration, or given to the session. Below one row or column it is no size.
    void SetPendingSize(int rows, int columns);
    void ApplyPendingSize(bool toConfig);

    // --- selection and input (ITermSurface) ---
    bool IsModifierKeyDown(int virtualKey) override;
    bool IsNoSelect() override { return frame_ && frame_->IsNoSelect(); }
    void SetSelectionText(const std::u32string& text) override;
    void CopyText(const std::u32string& text, const std::u32string& rich) override;
    void StartSelectTimer() override { selectTimer_.start(25); }
    void StopSelectTimer() override { selectTimer_.stop(); }
    void ShowStatusText(const VString& text) override;
    void RefreshEditState() override;
    bool OpenUrl(const std::u32string& url) override;
    void ShowWarning(const VString& text) override;
    bool HasSelectionBuffer() override;
    void PasteFromMouse(bool middle) override;
    void ShowContextMenu(int x, int y) override;
    // An arrow, or (only while the view has the focus) no pointer at all.
    void ShowMousePointer(bool show) override;
    void ShowRightClickPopup() override;
    // --- clipboard and paste (ITermView) ---
    bool GetClipboardText(const VString& format, std::u32string* text) override;
    void SetClipboardText(const std::u32string* text) override;
    // Connected, not locked and text on the clipboard.
    bool CanPaste();
    // A selection, and the session connected and not locked.
    bool CanCopyPaste();
    // A printer to print to, and a selection.
    bool CanPrintSelection();
    // The session pastes the clipboard, each line after the prefix.
    void PasteClipboard(const std::u32string& prefix);
    // The context menu's point, document pixels.
    QPoint GetContextPoint() const { return contextPoint_; }
    // Puts the text (and the rich text under "text/richtext" when not empty) on
    // the clipboard; false with the report filled when that fails.
    bool SetClipboardContents(const std::u32string& text, const std::u32string& rich, VReportMessageParams& report);
    // "CF_UNICODETEXT" (or empty) 0, "TWK_TEXT" 2.
    static bool LookupClipboardFormat(const VString& name, int* id);
    void SetAcceptDropsOn(bool on) { setAcceptDrops(on); }
    void CancelPreedit();
    void RedrawPreedit();
    int GetWheelRemainder() const { return wheelAccumulator_; }
    // The wheel's rows per step: the toolkit's setting, 3 when it gives none.
    int GetWheelRows() const;

public slots:
    void KeyDownEvent(VKeyInfoQt* key);
    void CharEvent(VKeyInfoQt* key);
    void OnSelectTimer();
    void OnEditCopy();
    void OnEditSelectAll();
    void OnEditPaste();
    void OnEditPasteAsQuotation();
    void OnEditCopyPaste();
    void OnClipboardChange(QClipboard::Mode mode);
    void OnPopupOpenURL();
    void OnIdleTimer();
    // The session's options, run by the window (the tab menu's entry).
    void OnSessionOptions();
    // The Print commands for this view's session (view_printing.cpp); the
    // forms ending in WithDialog ask for the printer first.
    void OnPrintScreen();
    void OnPrintScreenWithDialog();
    void OnPrintAuto();
    void OnPrintAutoWithDialog();
    void OnPrintSelection();
    void OnPrintSelectionWithDialog();
    void OnPrintEjectPage();
    void OnPrintCancel();
    // The scroll bars' positions (thumb tracking).
    void OnVScroll(int position) { display_->OnVScroll(position, 5); }
    void OnHScroll(int position) { display_->OnHScroll(position, 5); }
    // While a scroll bar is held the session leaves received data waiting.
    void OnVScrollPressed() { HoldScrollBar(true); }
    void OnVScrollReleased() { HoldScrollBar(false); }
    void OnHScrollPressed() { HoldScrollBar(true); }
    void OnHScrollReleased() { HoldScrollBar(false); }

signals:
    void UpdateEditCopy(bool enable);
    void UpdateEditCopyPaste(bool enable);
    void UpdateEditPaste(bool enable);
    void UpdateEditPasteAsQuotation(bool enable);
    void UpdatePrintSelection(bool enable);
    // A drop prepared or ended an upload.
    void UpdateFileTransfer();
    // The session took new rows or columns.
    void LogicalSizeChanged();
    void ScrollPosChanged(Qt::Orientation orientation, int position);
    void ScrollRangeChanged(Qt::Orientation orientation, int minimum, int maximum, int pageStep);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A repaint of `area` now, or at the end of the pass while held.
    void Request(const QRect& area);
    void Request(const QRectF& area);
    void SetMetrics();
    void HoldScrollBar(bool held);
    void StoreWorkingFont(bool profileToo);
    void ResetFontFromProfile();
    void ZoomFontWithFrame(int step);
    bool UsesFrameZoomSteps() const;

    class LoneTab : public ITermViewTab {
    public:
        explicit LoneTab(TermView* view) : view_(view) {}
        ITermDoc* GetDocument() override;

    private:
        TermView* view_;
    };

    MainFrame* frame_;
    LoneTab loneTab_{this};
    std::unique_ptr<TermEventHandler> display_;
    std::unique_ptr<TermDoc> doc_;
    QFont font_;
    double cellWidth_[4] = {0, 0, 0, 0};
    double cellHeight_ = 0;
    double ascent_ = 0;
    double originX_ = 0;
    double originY_ = 0;
    QRectF paintRect_;
    bool holding_ = false;
    QRect heldArea_;
    bool heldWhole_ = false;   // heldArea_ covers the view
    bool heldRange_ = false;
    bool heldPosition_ = false;
    int heldPositionValue_ = 0;
    bool keyHandled_ = false;
    int pendingRows_ = 0;
    int pendingColumns_ = 0;
    int zoomSteps_ = 0;
    // The host asked for 132 columns: the session's narrow font is in use when it has one.
    bool narrow_ = false;
    // The session's fonts as the profile holds them; zooming changes only the working copies.
    VLogFont profileNormal_{""};
    VLogFont profileNarrow_{""};
    // The next resize is the window zoom asked for.
    bool windowZoomPending_ = false;
    bool inResize_ = false;
    // Whether a resize event reaches the display (the window's tab and suppression states).
    bool ResizeReachesDisplay();
    bool untabbed_ = false;
    bool tiled_ = false;
    bool relayout_ = false;
    bool frameResizing_ = false;
    bool fixedSizeRequested_ = false;
    bool scalingForTabs_ = false;
    // Input.
    int MouseButtons(const QMouseEvent* event);
    QTimer selectTimer_;
    QElapsedTimer focusTime_;
    int wheelAccumulator_ = 0;
    Qt::KeyboardModifiers eventModifiers_;
    bool clearingPreedit_ = false;
    std::u32string preedit_;
    std::vector<uint16_t> preeditAttributes_;
    int preeditCursor_ = -1;
    int preeditCursorVisible_ = -1;
    QPoint contextPoint_;
    bool idleTimerConnected_ = false;
};

}  // namespace Halyard
