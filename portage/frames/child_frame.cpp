/*
 * Connects a child window to the main window through ChildFrameHost, reporting activation to it
 * and keeping the normal rectangle that placements are read from. OnMDIActivate is entered by the
 * client area's signal and directly from ShowChild; m_activated and m_placed carry the first
 * activation across those calls. The rectangle follows move and resize events only in the normal
 * state. ChildFrameIterator walks a main window's frames from a list taken at its construction.
 */
#include "portage/frames/child_frame.h"

#include <QApplication>
#include <QMdiArea>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTimer>

#include "widgets/choosers/folder_checks.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"

ChildFrame::ChildFrame(ChildFrameHost* host) : VMdiChildWindow(host ? host->GetHostWindow() : nullptr), m_host(host)
{
    if (VMdiClientArea* area = m_host ? m_host->GetClientArea() : nullptr)
        connect(area, &VMdiClientArea::MDIActivate, this, &ChildFrame::OnMDIActivate);
}

ChildFrame::~ChildFrame() = default;

QWidget* ChildFrame::ActiveContentOfGroup() const
{
    VMdiClientArea* area = m_host ? m_host->GetClientArea() : nullptr;
    if (area == nullptr || !area->IsTabbedMode())
        return GetContentWidget();
    bool ok = false;
    int index = property(kTabbedGroupIndexProperty).toInt(&ok);
    const VArray<VMdiArea*>& groups = area->GetGroups();
    // A missing property leaves ok false; then, as for an index past the groups, the frame answers
    // for itself.
    if (!ok || index < 0 || static_cast<unsigned>(index) >= groups.GetCount())
        return GetContentWidget();
    QMdiSubWindow* active = groups[static_cast<unsigned>(index)]->GetCurrentSubWindow();
    auto* frame = qobject_cast<ChildFrame*>(active);
    return frame ? frame->GetContentWidget() : GetContentWidget();
}

int ChildFrame::GetClientSize(QRect& out) const
{
    QWidget* content = ActiveContentOfGroup();
    out = content ? QRect(0, 0, content->width(), content->height()) : QRect(0, 0, 0, 0);
    return out.height();
}

bool ChildFrame::GetWindowPlacement(WindowPlacement& out) const
{
    out.showState = isMaximized() ? WindowPlacement::kMaximized
                                  : (isMinimized() ? WindowPlacement::kMinimized : WindowPlacement::kNormal);
    // The normal rectangle goes out even when maximised. QRect's right is left + width - 1, so
    // left 10 and width 100 give 109, stored as 110.
    out.left = m_normalRect.left();
    out.top = m_normalRect.top();
    out.right = m_normalRect.right() + 1;
    out.bottom = m_normalRect.bottom() + 1;
    return true;
}

bool ChildFrame::SetWindowPlacement(const WindowPlacement& placement)
{
    if (isMaximized() || isMinimized())
        showNormal();
    QRect rect(QPoint(placement.left, placement.top), QPoint(placement.right - 1, placement.bottom - 1));
    setGeometry(rect);
    // Assigned outright, since a widget not yet visible gets its move and resize events only when
    // shown.
    m_normalRect = rect;
    if (placement.showState == WindowPlacement::kMaximized)
        showMaximized();
    else if (placement.showState == WindowPlacement::kMinimized)
        showMinimized();
    return true;
}

void ChildFrame::SetTitle(const char* text)
{
    setWindowTitle(QString::fromUtf8(EscapeAmpersands(VString(text ? text : "")).GetString()));
}

QSize ChildFrame::sizeHint() const
{
    QWidget* main = m_host ? m_host->GetHostWindow() : nullptr;
    if (main == nullptr)
        return VMdiChildWindow::sizeHint();
    // Right less left is the width less one: 1000 wide gives 999, and (999 * 2 + 2) / 3 is 666.
    QRect g = main->geometry();
    // Two thirds of the extent, as ((extent - 1) * 2 + 2) / 3.
    return QSize(((g.right() - g.left()) * 2 + 2) / 3, ((g.bottom() - g.top()) * 2 + 2) / 3);
}

bool ChildFrame::ShowChild()
{
    // With tab groups present this first call tells the host and sets m_activated, leaving the
    // hand-over to the groups to the next activation; without groups the frame counts as placed at
    // once.
    OnMDIActivate(true, this);
    if (VMdiClientArea* area = m_host ? m_host->GetClientArea() : nullptr)
        area->AddSubWindow(this);
    bool shown = VMdiChildWindow::ShowChild();
    QApplication::processEvents();
    return shown;
}

void ChildFrame::OnMDIActivate(bool activated, QMdiSubWindow* window)
{
    if (window != this)
        return;
    if (!activated) {
        if (m_host)
            m_host->OnActivateChildFrame(nullptr);
        return;
    }
    if (m_host)
        m_host->OnActivateChildFrame(this);
    VMdiClientArea* area = m_host ? m_host->GetClientArea() : nullptr;
    bool noGroups = area == nullptr || area->GetGroups().IsEmpty();
    if (!m_placed && (m_activated || noGroups)) {
        // Set before the host is called, so an activation raised from there does not hand the
        // frame over twice.
        m_placed = true;
        if (!noGroups)
            m_host->OnChildFrameActivated(this);
    }
    m_activated = true;
}

void ChildFrame::CloseLater()
{
    // Zero delay runs the slot from the event loop, after the caller has returned; if the frame is
    // deleted before that, Qt drops the call.
    QTimer::singleShot(0, this, &ChildFrame::OnDelayedClose);
}

void ChildFrame::OnDelayedClose()
{
    close();
}

void ChildFrame::Activate()
{
    if (VMdiClientArea* area = m_host ? m_host->GetClientArea() : nullptr)
        area->ActivateSubWindow(this);
}

bool ChildFrame::IsTabbedView() const
{
    VMdiClientArea* area = m_host ? m_host->GetClientArea() : nullptr;
    return area != nullptr && area->IsTabbedMode();
}

void ChildFrame::ShowContent()
{
    if (QWidget* content = ActiveContentOfGroup())
        content->show();
}

bool ChildFrame::AlertUser(QWidget* widget)
{
    // A duration of 0 keeps the alert until the window becomes active.
    QApplication::alert(widget, 0);
    return true;
}

void ChildFrame::moveEvent(QMoveEvent* event)
{
    VMdiChildWindow::moveEvent(event);
    // Adds the distance moved and keeps the size: a rectangle at 10, 10 goes to 15, 10 on a move
    // from 0, 0 to 5, 0.
    if (!isMaximized() && !isMinimized())
        m_normalRect.moveTopLeft(m_normalRect.topLeft() + (event->pos() - event->oldPos()));
}

void ChildFrame::resizeEvent(QResizeEvent* event)
{
    VMdiChildWindow::resizeEvent(event);
    if (!isMaximized() && !isMinimized()) {
        m_normalRect.setRight(m_normalRect.left() + event->size().width() - 1);
        m_normalRect.setBottom(m_normalRect.top() + event->size().height() - 1);
    }
}

ChildFrameIterator::ChildFrameIterator(QWidget* mainWindow)
{
    if (mainWindow == nullptr)
        return;
    for (ChildFrame* frame : mainWindow->findChildren<ChildFrame*>())
        m_frames.append(frame);
}

ChildFrame* ChildFrameIterator::Next()
{
    while (m_next < m_frames.size()) {
        // The QPointer is null once its frame is deleted, so a frame destroyed during the walk is
        // skipped; one opened meanwhile is not in the list.
        ChildFrame* frame = m_frames[m_next++].data();
        if (frame)
            return frame;
    }
    return nullptr;
}
