// The confirmation before chosen rows leave the transfer queue: the rows'
// file names, OK or Cancel.
#pragma once

#include <vector>

#include "widgets/dialogs/vdialog.h"

class TransferQueueItem;

class DeleteQueueItemsDlg : public VDialog {
    Q_OBJECT
public:
    // The caller owns the items, which are listed in the given order.
    DeleteQueueItemsDlg(const std::vector<TransferQueueItem*>& items, QWidget* parent = nullptr);

public slots:
    void OnOK() override { VDialog::OnOK(); }
};
