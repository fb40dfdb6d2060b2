// A toolkit tree widget whose in-place edits go to a receiver instead of
// changing the item.
#pragma once

#include <QTreeWidget>

// The text of a line-edit editor closed with no hint or submitted; false
// for a cancelled edit or another kind of editor.
bool TakeEditedText(QWidget* editor, QAbstractItemDelegate::EndEditHint hint, QString* text);

class VTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;

signals:
    void OnBeginLabelEdit(QTreeWidgetItem* pItem, bool* pbResult);
    // Null text: the edit was cancelled.
    void OnEndLabelEdit(QTreeWidgetItem* pItem, const wchar_t* wszNewLabel);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget*) override {}

private:
    QTreeWidgetItem* m_editItem = nullptr;
};
