// The session's "Port Forwarding" page (local and dynamic forwards, the
// shell request) and its "Remote/X11" page (remote forwards, X11).
#pragma once

#include <memory>

#include "widgets/property_tree/property_tree_page.h"
#include "options/forwarding/port_forward_page_base.h"

class QCheckBox;
class QPushButton;
class QTreeWidget;
class SessionPortForwardItem;

// What both pages do with their list: rows made from entries, the table
// changed at once by Add, Edit and Delete.
class PortForwardListPage : public VPropertyTreePage, public SessionPortForwardPageBase {
    Q_OBJECT
public:
    PortForwardListPage(ProfilePortForwardTable* table, IConnectConfig* config, uint8_t flag,
                        VProfile<bool>* setting);
    // Rows go from the last to the first, with their entries; the table
    // stays.
    ~PortForwardListPage() override;

    QWidget* GetWindow() override { return this; }

    void LoadEntries();
    // The row sorts itself into place; with `addToTable` a copy goes into
    // the table and the row becomes current.
    void InsertEntry(int index, std::unique_ptr<SSH2::PortForwardItem> entry, bool addToTable);
    // With `removeFromTable` the table entry of the row's name goes too.
    void RemoveEntryAt(int index, bool removeFromTable);
    // The first selected row, -1 for none.
    int GetSelectedIndex() const;

public slots:
    void UpdateButtons();
    void AddEntry();
    void EditEntry();
    void DeleteEntry();

protected:
    // The list and its buttons, built by the page.
    void SetList(QTreeWidget* list, QPushButton* add, QPushButton* edit, QPushButton* remove);
    // 1 for OK.
    virtual int RunEditDialog(SSH2::PortForwardItem* entry) = 0;
    virtual SessionPortForwardItem* MakeRow(std::unique_ptr<SSH2::PortForwardItem> entry) = 0;

    QTreeWidget* m_list = nullptr;

private:
    // Every column as wide as its widest text.
    void FitColumns();

    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
};

class SessionPortForwardGeneralPage : public PortForwardListPage {
    Q_OBJECT
public:
    SessionPortForwardGeneralPage(ProfilePortForwardTable* table, VProfile<bool>* requestShell);
    bool UpdateData() override;

public slots:
    void OnPortForwardLocalAdd() { AddEntry(); }
    void OnPortForwardLocalEdit() { EditEntry(); }
    void OnPortForwardLocalDelete() { DeleteEntry(); }

protected:
    int RunEditDialog(SSH2::PortForwardItem* entry) override;
    SessionPortForwardItem* MakeRow(std::unique_ptr<SSH2::PortForwardItem> entry) override;

private:
    QCheckBox* m_noShell;
};

class SessionPortForwardRemotePage : public PortForwardListPage {
    Q_OBJECT
public:
    SessionPortForwardRemotePage(ProfilePortForwardTable* table, IConnectConfig* config, uint8_t flag);
    bool UpdateData() override;

public slots:
    void OnPortForwardRemoteAdd() { AddEntry(); }
    void OnPortForwardRemoteEdit() { EditEntry(); }
    void OnPortForwardRemoteDelete() { DeleteEntry(); }
    void OnForwardX11Packets();

protected:
    int RunEditDialog(SSH2::PortForwardItem* entry) override;
    SessionPortForwardItem* MakeRow(std::unique_ptr<SSH2::PortForwardItem> entry) override;

private:
    // The remote page reads no setting of its own.
    VProfile<bool> m_unused;
    QCheckBox* m_forwardX11;
    QCheckBox* m_enforceX11;
};

// The pages the SSH2 module's page set adds; the parent is not used (the
// dialog adopts the page).
VPropertyTreePage* CreateSessionPortForwardGeneralPage(QWidget* parent, ProfilePortForwardTable* table,
                                                       VProfile<bool>* requestShell);
VPropertyTreePage* CreateSessionPortForwardRemotePage(QWidget* parent, ProfilePortForwardTable* table,
                                                      IConnectConfig* config, uint8_t flag);
// Hands the two creators to the SSH2 page set.
void InstallPortForwardPages();
