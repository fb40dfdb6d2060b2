// What the toolkit halves of the list and the tree share: a VTreeView that
// takes no drags or drops unless the half handles them (the list does) and
// shows the busy cursor.
#pragma once

#include "ui/common/mdi/child_window.h"
#include "ui/common/views/tree_view.h"

class ExplorerWidget : public VTreeView {
public:
    using VTreeView::VTreeView;

    void OnBeginDrag(int, int) override {}
    void OnBeginRightDrag(int, int) override {}
    int OnDragEnter(const QMimeData*, uint32_t, const QPoint*) override { return 0; }
    int OnDragMove(const QMimeData*, uint32_t, const QPoint*) override { return 0; }
    void OnDragLeave() override {}
    int OnDrop(const QMimeData*, int, const QPoint*) override { return 0; }
    int OnDropEx(const QMimeData*, int, int, const QPoint*) override { return 0; }

protected:
    void ShowBusyCursor(bool on)
    {
        if (on)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
    }
    // The focused view is the one its window's commands act on.
    void BecomeActiveView()
    {
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* frame = qobject_cast<VMdiChildWindow*>(up)) {
                frame->SetActiveView(this);
                return;
            }
    }
};
