// The "SSH Host Keys" page of the global options: the accepted host keys,
// with view, import, export and delete, the host-key folder and the
// revocation-list switch. Imports and deletions act on disk at once; the two
// settings wait for UpdateData.
#pragma once

#include <QList>

#include "widgets/property_tree/property_tree_page.h"
#include "options/key_tools/host_keys_page_base.h"

class IPropertyTreeDialog;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace SSH2 {

class HostKeysPage : public VPropertyTreePage, public HostKeysPageBase {
    Q_OBJECT
public:
    explicit HostKeysPage(IGlobalHostKeyConfig* config);
    ~HostKeysPage() override;

    bool OnSetActive() override;
    bool UpdateData() override;

public slots:
    void OnItemChanged();
    void OnViewKey(QTreeWidgetItem* item, int column);
    void OnViewKey();
    void OnImportKey();
    void OnExportKey();
    void OnDeleteKey();
    void OnBrowseHostKeyFolder();
    void OnHostKeyLocationEditFinished();

protected:
    int AddListItem(const HostKeyListEntry& entry) override;
    void ClearList() override;
    int NextSelectedEntry(int cursor, HostKeyListEntry** entry, QString& displayText) override;
    QWidget* GetWindow() override { return this; }

private:
    void BuildForm();
    void SelectRow(int row);
    void ReloadFromEdit();

    QTreeWidget* ptreeHostKeys;
    QPushButton* pbtnViewKey;
    QPushButton* pbtnImportKey;
    QPushButton* pbtnExportKey;
    QPushButton* pbtnDelete;
    QLineEdit* peditHostKeyDbLocation;
    QToolButton* pbtnBrowse;
    QCheckBox* pcheckCertificateRevokeList;
    QList<QTreeWidgetItem*> m_walk;
};

// The page for the dialog; the caller adds it.
HostKeysPage* CreateHostKeysPage(IPropertyTreeDialog* dialog, IGlobalHostKeyConfig* config);

}  // namespace SSH2
