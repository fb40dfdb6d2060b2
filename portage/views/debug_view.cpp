/*
 * Puts DebugViewBase on screen with Qt: mouse, paint and resize events go to the base class, which
 * calls back through its virtual operations to scroll, draw and ask for repaints. The base class
 * works in document pixels while events and the painter use viewport pixels, and the scroll bar
 * values convert between the two. Invalidate and OnRepaintDue share m_lastPaint and m_repaintDue
 * to space out the repaints that new log lines ask for.
 */
#include "portage/views/debug_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>

#include <cmath>

namespace {

const int kRepaintEveryMs = 40;

}  // namespace

#include "portage/documents/file_system_document.h"

namespace {

// The low byte is red: 0x000080FF becomes red 255, green 128, blue 0, fully opaque.
QColor FromColorRef(uint32_t value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF), 0xFF);
}

uint32_t ToColorRef(const QColor& color)
{
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

}  // namespace

DebugView::DebugView(FileSystemDocument* document, QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName("DebugView");
    QFont font("DejaVu Sans Mono", 10);
    font.setStyleHint(QFont::Monospace);
    viewport()->setFont(font);
    QFontMetricsF metrics(font);
    m_lineHeight = int32_t(std::ceil(metrics.ascent() + metrics.descent()));
    // Called here because it reaches SetScrollRanges and SetTextCursor, which have no
    // implementation yet while DebugViewBase is being built. The width stays fractional so that
    // far columns do not drift.
    SetCharSize(metrics.horizontalAdvance(' '), m_lineHeight);
    m_repaintDue.setSingleShot(true);
    connect(&m_repaintDue, &QTimer::timeout, this, &DebugView::OnRepaintDue);
    auto* end = new QShortcut(QKeySequence(QKeySequence::MoveToEndOfDocument), this);
    end->setContext(Qt::WindowShortcut);
    connect(end, &QShortcut::activated, this, &DebugView::OnCtrlEnd);
    if (document)
        connect(document, &FileSystemDocument::UpdateView, this, &DebugView::OnUpdateView);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

void DebugView::OnEditCopy()
{
    // CopySelection takes the whole log when no selection was started, so this check keeps Copy to
    // a real selection.
    if (HasSelection())
        CopySelection();
}

void DebugView::OnEditSelectAll()
{
    if (HasLines())
        SelectAll();
}

void DebugView::paintEvent(QPaintEvent* event)
{
    QAbstractScrollArea::paintEvent(event);
    m_lastPaint.start();
    QPainter painter(viewport());
    // The exposed rectangle moves into document pixels because Paint compares it with line
    // positions; DrawText subtracts the scroll offset again.
    QRect area = event->rect().translated(horizontalScrollBar()->value(), verticalScrollBar()->value());
    Paint(&painter, area.top(), area.bottom());
}

void DebugView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    OnSize();
}

void DebugView::mousePressEvent(QMouseEvent* event)
{
    // A right click must not reach OnMouseDown, which would replace the selection that the context
    // menu's Copy is about to use.
    if (event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    OnMouseDown(qRound(event->localPos().x()), qRound(event->localPos().y()));
}

void DebugView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    OnMouseUp(qRound(event->localPos().x()), qRound(event->localPos().y()));
}

void DebugView::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(qRound(event->localPos().x()), qRound(event->localPos().y()));
}

void DebugView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(tr("&Copy"), this, &DebugView::OnEditCopy)->setEnabled(HasSelection());
    menu.addAction(tr("Select &All"), this, &DebugView::OnEditSelectAll)->setEnabled(HasLines());
    menu.addSeparator();
    menu.addAction(tr("C&lear"), this, &DebugView::OnContextClear)->setEnabled(HasLines());
    menu.exec(event->globalPos());
}

void DebugView::SetScrollRanges(int32_t docWidth, int32_t docHeight, PanePoint page, PanePoint step)
{
    // 50 lines of 16 pixels with a page of 320 give a maximum of 800 - 320 = 480; a document
    // shorter than the page gives 0.
    verticalScrollBar()->setRange(0, std::max(0, docHeight - page.y));
    verticalScrollBar()->setPageStep(page.y);
    verticalScrollBar()->setSingleStep(step.y);
    horizontalScrollBar()->setRange(0, std::max(0, docWidth - page.x));
    horizontalScrollBar()->setPageStep(page.x);
    horizontalScrollBar()->setSingleStep(step.x);
}

void DebugView::SetScrollPosition(int32_t x, int32_t y)
{
    // QScrollBar clamps to its range, so callers may pass the full document height to reach the
    // end, provided SetScrollRanges ran first.
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

PanePoint DebugView::GetScrollPosition()
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void DebugView::DrawText(void* painter, uint32_t fg, uint32_t bg, int32_t x, int32_t y, const char* text,
                         int32_t length)
{
    auto* p = static_cast<QPainter*>(painter);
    QString string = QString::fromUtf8(text, length);
    QFontMetrics metrics(viewport()->font());
    int vx = x - horizontalScrollBar()->value();
    int vy = y - verticalScrollBar()->value();
    p->fillRect(QRect(vx, vy, metrics.horizontalAdvance(string), m_lineHeight), FromColorRef(bg));
    p->setPen(FromColorRef(fg));
    p->drawText(vx, vy + metrics.ascent(), string);
}

void DebugView::GetTextColors(uint32_t& fg, uint32_t& bg)
{
    fg = ToColorRef(palette().color(QPalette::WindowText));
    bg = ToColorRef(palette().color(QPalette::Base));
}

void DebugView::GetSelectionColors(uint32_t& fg, uint32_t& bg)
{
    fg = ToColorRef(palette().color(QPalette::HighlightedText));
    bg = ToColorRef(palette().color(QPalette::Highlight));
}

PaneRect DebugView::GetClientRect()
{
    // right and bottom are the last pixels inside: a viewport 400 wide gives right = 399.
    return {0, 0, viewport()->width() - 1, viewport()->height() - 1};
}

void DebugView::Invalidate()
{
    if (m_repaintDue.isActive())
        return;
    // A paint 15 ms ago starts the timer for 25 ms; with no paint yet the elapsed time counts as
    // the full 40 and the update is requested at once. Calls made while the timer runs are covered
    // by its one repaint.
    qint64 since = m_lastPaint.isValid() ? m_lastPaint.elapsed() : kRepaintEveryMs;
    if (since >= kRepaintEveryMs)
        viewport()->update();
    else
        m_repaintDue.start(int(kRepaintEveryMs - since));
}

void DebugView::OnRepaintDue()
{
    viewport()->update();
}

void DebugView::scrollContentsBy(int, int)
{
    // Following the end scrolls at each added line: drawn with the lines.
    Invalidate();
}

void DebugView::UpdateNow()
{
    // Unlike update(), repaint() draws before it returns, so a drag shows its selection at once.
    viewport()->repaint();
}

void DebugView::SetTextCursor()
{
    viewport()->setCursor(Qt::IBeamCursor);
}

void DebugView::SetClipboardText(const std::string& text)
{
    QApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
}
