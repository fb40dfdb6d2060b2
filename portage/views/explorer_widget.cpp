#include "portage/views/explorer_widget.h"

#include <QAction>
#include <QCursor>
#include <QDrag>
#include <QMenu>
#include <memory>

#include "portage/dragdrop/drop_data.h"
#include "portage/frames/child_frame.h"

void ExplorerWidget::DragItems(ExplorerDocument* document, const ItemList& items)
{
    if (items.empty() || document == nullptr)
        return;
    auto data = std::make_unique<DragDataSource>(DragDataSource::kDrag);
    if (!document->FillDragData(items, data.get()))
        return;
    QDrag* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

int ExplorerWidget::AnswerDragOver(ExplorerDocument* document, const QMimeData* data, uint32_t buttonsAndModifiers,
                                   FileAttributes* target)
{
    m_rightDrop = (buttonsAndModifiers & Qt::RightButton) != 0;
    if (document == nullptr)
        return 0;
    auto keys = Qt::KeyboardModifiers(buttonsAndModifiers & Qt::KeyboardModifierMask);
    bool highlight = false;
    return document->GetDropAction(data, keys, target, highlight);
}

int ExplorerWidget::DropOnTarget(ExplorerDocument* document, TemplateFrame* frame, const QMimeData* data, int effect,
                                 FileAttributes* target, const QPoint* point)
{
    if (document == nullptr || effect == 0)
        return 0;
    if (m_rightDrop) {
        QPoint at = point ? viewport()->mapToGlobal(*point) : QCursor::pos();
        return document->DropWithMenu(frame, data, target, at);
    }
    return document->Drop(frame, data, target, effect == Qt::MoveAction ? 1 : 0) ? 1 : 0;
}

QMenu* ExplorerWidget::NewContextMenu(const std::vector<ContextMenuEntry>& entries,
                                      const std::function<void(ExplorerCommand)>& run)
{
    if (m_host)
        m_host->RefreshCommandStates();
    auto* menu = new QMenu(this);
    for (const ContextMenuEntry& entry : entries) {
        if (entry.command == kCmdSeparator) {
            menu->addSeparator();
            continue;
        }
        if (entry.shared && m_host) {
            if (QMenu* shared = m_host->GetSharedMenu(entry.shared)) {
                menu->addMenu(shared);
                continue;
            }
            if (QAction* shared = m_host->GetSharedAction(entry.shared)) {
                menu->addAction(shared);
                continue;
            }
        }
        if (entry.shared && AddOwnSubmenu(menu, entry))
            continue;
        QAction* action = menu->addAction(QString::fromUtf8(entry.label));
        // A main-window entry without its window does nothing here.
        action->setEnabled(entry.enabled && entry.shared == nullptr);
        ExplorerCommand command = entry.command;
        connect(action, &QAction::triggered, this, [run, command] { run(command); });
    }
    return menu;
}

void ExplorerWidget::RunContextMenu(QMenu* menu, const QPoint& point, bool browserEnabled,
                                    const std::function<void(ExplorerCommand)>& run)
{
    QAction* browser = m_host ? m_host->GetSharedAction("actionGoFolderInBrowser") : nullptr;
    QMetaObject::Connection bound;
    if (browser) {
        browser->setEnabled(browserEnabled);
        bound = connect(browser, &QAction::triggered, this, [run] { run(kCmdFolderInBrowser); });
    }
    menu->exec(point);
    if (browser) {
        disconnect(bound);
        browser->setEnabled(false);
    }
}
