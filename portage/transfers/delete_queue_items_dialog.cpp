/*
 * Lays out a three-column grid by hand and fills the list once from the items passed in. The items
 * are read only during construction and no pointer to them is kept, so the texts stay as they were
 * when the dialog was built. Nothing here removes an item: the dialog only reports OK or Cancel.
 */
#include "portage/transfers/delete_queue_items_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTreeWidget>

#include "portage/transfers/transfer_queue_item.h"

DeleteQueueItemsDlg::DeleteQueueItemsDlg(const std::vector<TransferQueueItem*>& items, QWidget* parent)
    : VDialog(parent)
{
    setObjectName("DeleteQueueItemsDlg");
    setWindowTitle("Delete queue items");
    resize(511, 191);
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* label = new QLabel("Delete:", this);
    label->setObjectName("label");
    label->setTextFormat(Qt::PlainText);
    grid->addWidget(label, 0, 0);
    // The expanding spacer takes the spare height of column 0, so the label stays at the top
    // beside a list that spans both rows.
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
    auto* list = new QTreeWidget(this);
    list->setObjectName("plistDeleteItems");
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    grid->addWidget(list, 0, 1, 2, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    buttons->setObjectName("pbtnbox");
    grid->addWidget(buttons, 0, 2, 2, 1);
    // Item texts of a tree widget are never read as markup.
    for (TransferQueueItem* item : items)
        new QTreeWidgetItem(list, QStringList{QString::fromUtf8(item->GetSourceText().GetString())});
    connect(buttons, &QDialogButtonBox::accepted, this, &DeleteQueueItemsDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
