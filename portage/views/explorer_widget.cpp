#include "portage/views/explorer_widget.h"

#include <QCursor>
#include <QDrag>
#include <memory>

#include "portage/dragdrop/drop_data.h"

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
