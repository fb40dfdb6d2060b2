// The log pane's toolkit half: a scroll area in a monospaced font that
// draws what DebugViewBase decides, with the mouse selection, Ctrl+End to
// follow the end again, and Copy, Select All and Clear.
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QTimer>

#include "portage/views/debug_view_base.h"

class FileSystemDocument;
struct ViewUpdateData;

class DebugView : public QAbstractScrollArea, public DebugViewBase {
    Q_OBJECT

public:
    // With a document, the pane hears its update hints.
    DebugView(FileSystemDocument* document, QWidget* parent);

public slots:
    void OnUpdateView(int hint, ViewUpdateData* data) { DebugViewBase::OnUpdateView(hint, data); }
    void OnCtrlEnd() { FollowEnd(); }
    void OnEditCopy();
    void OnEditSelectAll();
    void OnContextClear() { Clear(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    void SetScrollRanges(int32_t docWidth, int32_t docHeight, PanePoint page, PanePoint step) override;
    void SetScrollPosition(int32_t x, int32_t y) override;
    PanePoint GetScrollPosition() override;
    void DrawText(void* painter, uint32_t fg, uint32_t bg, int32_t x, int32_t y, const char* text,
                  int32_t length) override;
    void GetTextColors(uint32_t& fg, uint32_t& bg) override;
    void GetSelectionColors(uint32_t& fg, uint32_t& bg) override;
    PaneRect GetClientRect() override;
    void Invalidate() override;
    void UpdateNow() override;
    void SetTextCursor() override;
    void BeginCapture() override {}
    bool EndCapture() override { return true; }
    void SetClipboardText(const std::string& text) override;

private:
    void OnRepaintDue();

    int32_t m_lineHeight = 16;
    // A busy log (a big folder logs each of its entries) repaints the pane
    // at most this often rather than at every pass of the event loop.
    QElapsedTimer m_lastPaint;
    QTimer m_repaintDue;
};
