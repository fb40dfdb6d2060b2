/*
 * Shows a session frame and passes focus that lands on it to the remembered view, so
 * InitialUpdateFrame picks a view before it activates the frame.
 */
#include "widgets/mdi/child_window.h"

#include <QAbstractScrollArea>

bool VMdiChildWindow::ShowChild()
{
    show();
    return OnChildShown(0, 0);
}

void VMdiChildWindow::ActivateChild(int showCommand)
{
    if (showCommand == -1 && isVisible() && !isMinimized())
        return;
    show();
    setFocus();
}

void VMdiChildWindow::InitialUpdateFrame(void*, bool show)
{
    if (!GetActiveView()) {
        // Direct children first, then deeper.
        QAbstractScrollArea* area = findChild<QAbstractScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
        if (!area)
            area = findChild<QAbstractScrollArea*>();
        SetActiveView(area);
    }
    if (show) {
        OnInitialUpdate();
        ActivateChild(1);
    }
}

void VMdiChildWindow::focusInEvent(QFocusEvent* event)
{
    // The frame's own handling runs only without a remembered view; the QPointer reads null once
    // that view is destroyed.
    if (QWidget* view = GetActiveView()) {
        view->setFocus(Qt::OtherFocusReason);
        return;
    }
    QMdiSubWindow::focusInEvent(event);
}
