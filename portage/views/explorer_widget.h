// What the toolkit halves of the list and the tree share: a VTreeView that
// takes no drags or drops unless the half handles them, the steps of a
// drag and a drop through the document, and the busy cursor.
#pragma once

#include <QMetaObject>

#include <functional>
#include <vector>

#include "portage/documents/explorer_document.h"
#include "portage/views/explorer_view_base.h"
#include "widgets/mdi/child_window.h"
#include "widgets/views/tree_view.h"

class ChildFrameHost;
class QMenu;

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

    // The main window whose menus and actions the context menus show.
    void SetHost(ChildFrameHost* host) { m_host = host; }
    ChildFrameHost* GetHost() const { return m_host; }

protected:
    // A new context menu of the entries: the main window's menu or action
    // where an entry names one the window has, else an action of the
    // view's own that runs `run` with the command. The main window's
    // states are brought up to date first.
    QMenu* NewContextMenu(const std::vector<ContextMenuEntry>& entries, const std::function<void(ExplorerCommand)>& run);
    // Runs the menu at the point; "Folder in Browser" in the main window's
    // "Go To" belongs to `run` while it is open.
    void RunContextMenu(QMenu* menu, const QPoint& point, bool browserEnabled,
                        const std::function<void(ExplorerCommand)>& run);
    // A submenu of the view's own for a main-window entry when there is no
    // main window; false when the view has none for it.
    virtual bool AddOwnSubmenu(QMenu*, const ContextMenuEntry&) { return false; }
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
    ChildFrameHost* m_host = nullptr;
};
