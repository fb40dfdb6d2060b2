// What the toolkit halves of the list and the tree share: a VTreeView that
// takes no drags or drops unless the half handles them, the steps of a
// drag and a drop through the document, and the busy cursor.
#pragma once

#include "portage/documents/explorer_document.h"
#include "widgets/mdi/child_window.h"
#include "widgets/views/tree_view.h"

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
    // Runs the toolkit drag of the items with the document's data.
    void DragItems(ExplorerDocument* document, const ItemList& items);
    // The document's effect for a drop on the target (null: the document's
    // shown folder); the right button is remembered for the drop.
    int AnswerDragOver(ExplorerDocument* document, const QMimeData* data, uint32_t buttonsAndModifiers,
                       FileAttributes* target);
    // The document's drop, or its menu after a right-button drag.
    int DropOnTarget(ExplorerDocument* document, TemplateFrame* frame, const QMimeData* data, int effect,
                     FileAttributes* target, const QPoint* point);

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

private:
    bool m_rightDrop = false;
};
