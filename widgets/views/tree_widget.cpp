/*
 * Brackets each key-started or programmatic label edit with two signals: the receiver may refuse
 * it before the editor opens, and gets the typed text, or null, once it has closed.
 */
#include "widgets/views/tree_widget.h"

#include <QLineEdit>

#include <string>

bool VTreeWidget::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // An editor is already open: reporting success keeps m_editItem on the item that closeEditor
    // will name.
    if (m_editItem)
        return true;
    if (trigger != QAbstractItemView::EditKeyPressed && trigger != QAbstractItemView::AllEditTriggers)
        return QTreeWidget::edit(index, trigger, event);
    QTreeWidgetItem* item = itemFromIndex(index);
    bool refuse = false;
    emit OnBeginLabelEdit(item, &refuse);
    if (refuse)
        return false;
    bool opened = QTreeWidget::edit(index, trigger, event);
    if (opened)
        m_editItem = item;
    return opened;
}

bool TakeEditedText(QWidget* editor, QAbstractItemDelegate::EndEditHint hint, QString* text)
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || (hint != QAbstractItemDelegate::NoHint && hint != QAbstractItemDelegate::SubmitModelCache))
        return false;
    *text = line->text();
    return true;
}

void VTreeWidget::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QString text;
    bool taken = TakeEditedText(editor, hint, &text);
    QTreeWidget::closeEditor(editor, hint);
    QTreeWidgetItem* item = m_editItem;
    // Cleared before the signal, so a receiver's slot finds no edit pending.
    m_editItem = nullptr;
    // The receiver's pointer is into this local, so it must copy the text.
    std::wstring wide = text.toStdWString();
    emit OnEndLabelEdit(item, taken ? wide.c_str() : nullptr);
}
