#include "options/forwarding/port_forward_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/model/connect_config.h"
#include "connection/config/ssh2_config_interfaces.h"
#include "foundation/base/unknown.h"
#include "protocols/widgets/port_forward_page_creators.h"
#include "widgets/dialogs/result_codes.h"
#include "options/forwarding/local_forward_dialog.h"
#include "options/forwarding/port_forward_rows.h"
#include "options/forwarding/remote_forward_dialog.h"

namespace {

// The list with Add, Edit and Delete to its right, inside the group.
QTreeWidget* BuildList(QGroupBox* group, const char* listName, const QStringList& headers, QPushButton*& add,
                       QPushButton*& edit, QPushButton*& remove)
{
    auto* row = new QHBoxLayout(group);
    auto* list = new QTreeWidget(group);
    list->setObjectName(listName);
    list->setColumnCount(headers.size());
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setSortingEnabled(true);
    // Ascending from the start, so the first row selected is the first shown.
    list->sortByColumn(0, Qt::AscendingOrder);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    row->addWidget(list, 1);
    auto* buttons = new QVBoxLayout;
    add = new QPushButton(QObject::tr("&Add..."), group);
    add->setObjectName("pbtnAdd");
    edit = new QPushButton(QObject::tr("&Edit..."), group);
    edit->setObjectName("pbtnEdit");
    remove = new QPushButton(QObject::tr("&Delete"), group);
    remove->setObjectName("pbtnDelete");
    for (QPushButton* b : {add, edit, remove})
        buttons->addWidget(b);
    buttons->addStretch();
    row->addLayout(buttons);
    return list;
}

ISSH2ConnectConfig* Ssh2Of(IConnectConfig* config)
{
    return QueryHeldInterface<ISSH2ConnectConfig>(config, IID_ISSH2ConnectConfig);
}

}  // namespace

PortForwardListPage::PortForwardListPage(ProfilePortForwardTable* table, IConnectConfig* config, uint8_t flag,
                                         VProfile<bool>* setting)
    : SessionPortForwardPageBase(table, config, flag, setting)
{
}

PortForwardListPage::~PortForwardListPage()
{
    if (!m_list)
        return;
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i)
        delete m_list->takeTopLevelItem(i);
}

void PortForwardListPage::SetList(QTreeWidget* list, QPushButton* add, QPushButton* edit, QPushButton* remove)
{
    m_list = list;
    m_edit = edit;
    m_delete = remove;
    LoadEntries();
    if (m_list->topLevelItemCount() > 0) {
        m_list->scrollToTop();
        m_list->topLevelItem(0)->setSelected(true);
    }
    UpdateButtons();
    m_list->sortByColumn(0, Qt::AscendingOrder);
    FitColumns();
    connect(add, &QPushButton::clicked, this, &PortForwardListPage::AddEntry);
    connect(edit, &QPushButton::clicked, this, &PortForwardListPage::EditEntry);
    connect(remove, &QPushButton::clicked, this, &PortForwardListPage::DeleteEntry);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &PortForwardListPage::UpdateButtons);
    connect(m_list, &QTreeWidget::doubleClicked, this, &PortForwardListPage::EditEntry);
}

void PortForwardListPage::LoadEntries()
{
    if (!GetTable())
        return;
    const VArray<SSH2::PortForwardItem>& entries = GetTable()->Entries();
    for (unsigned i = 0; i < entries.GetCount(); ++i)
        InsertEntry(int(i), std::make_unique<SSH2::PortForwardItem>(entries[i]), false);
}

void PortForwardListPage::InsertEntry(int index, std::unique_ptr<SSH2::PortForwardItem> entry, bool addToTable)
{
    const SSH2::PortForwardItem copy = *entry;
    SessionPortForwardItem* row = MakeRow(std::move(entry));
    m_list->insertTopLevelItem(index, row);
    if (addToTable && GetTable()) {
        GetTable()->AddUnique(copy);
        m_list->setCurrentItem(row);
        FitColumns();
    }
}

void PortForwardListPage::FitColumns()
{
    m_list->header()->resizeSections(QHeaderView::ResizeToContents);
}

void PortForwardListPage::RemoveEntryAt(int index, bool removeFromTable)
{
    auto* row = static_cast<SessionPortForwardItem*>(m_list->takeTopLevelItem(index));
    if (!row)
        return;
    if (removeFromTable && GetTable())
        GetTable()->RemoveByName(*row->GetEntry());
    delete row;
}

int PortForwardListPage::GetSelectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void PortForwardListPage::UpdateButtons()
{
    const bool one = m_list->selectedItems().size() == 1;
    m_edit->setEnabled(one);
    m_delete->setEnabled(one);
}

void PortForwardListPage::AddEntry()
{
    auto entry = std::make_unique<SSH2::PortForwardItem>();
    if (RunEditDialog(entry.get()) == kResultOk)
        InsertEntry(m_list->topLevelItemCount(), std::move(entry), true);
}

void PortForwardListPage::EditEntry()
{
    const int index = GetSelectedIndex();
    if (index < 0)
        return;
    auto* row = static_cast<SessionPortForwardItem*>(m_list->topLevelItem(index));
    auto copy = std::make_unique<SSH2::PortForwardItem>(*row->GetEntry());
    if (RunEditDialog(copy.get()) != kResultOk)
        return;
    RemoveEntryAt(index, true);
    InsertEntry(index, std::move(copy), true);
}

void PortForwardListPage::DeleteEntry()
{
    const int index = GetSelectedIndex();
    if (index < 0)
        return;
    RemoveEntryAt(index, true);
    const int count = m_list->topLevelItemCount();
    if (count == 0)
        return;
    m_list->clearSelection();
    QTreeWidgetItem* next = m_list->topLevelItem(index < count ? index : count - 1);
    next->setSelected(true);
    m_list->setCurrentItem(next);
}

// The local page.

SessionPortForwardGeneralPage::SessionPortForwardGeneralPage(ProfilePortForwardTable* table,
                                                             VProfile<bool>* requestShell)
    : PortForwardListPage(table, nullptr, 0, requestShell)
{
    setObjectName("SessionPortForwardGeneralPage");
    setWindowTitle(tr("Port Forwarding:Local Port Forwarding"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Locally &forwarded connections"), this);
    group->setObjectName("pgroupConnections");
    QPushButton *add, *edit, *remove;
    QTreeWidget* list =
        BuildList(group, "ptreeLocalList", {tr("Name"), tr("Local Address"), tr("Remote Host"), tr("Application")},
                  add, edit, remove);
    layout->addWidget(group, 1);
    m_noShell = new QCheckBox(tr("Do not request a &shell"), this);
    m_noShell->setObjectName("pchkDoNotRequestShell");
    layout->addWidget(m_noShell);
    m_noShell->setChecked(requestShell && !requestShell->GetValue());
    SetList(list, add, edit, remove);
}

bool SessionPortForwardGeneralPage::UpdateData()
{
    if (GetSetting())
        GetSetting()->SetValue(!m_noShell->isChecked());
    return true;
}

int SessionPortForwardGeneralPage::RunEditDialog(SSH2::PortForwardItem* entry)
{
    PortForwardEditLocalDialog dialog(entry, this);
    return dialog.DoModal();
}

SessionPortForwardItem* SessionPortForwardGeneralPage::MakeRow(std::unique_ptr<SSH2::PortForwardItem> entry)
{
    QStringList texts = LocalForwardRowTexts(*entry);
    return new LocalSessionPortForwardItem(texts, std::move(entry));
}

// The remote page.

SessionPortForwardRemotePage::SessionPortForwardRemotePage(ProfilePortForwardTable* table, IConnectConfig* config,
                                                           uint8_t flag)
    : PortForwardListPage(table, config, flag, &m_unused)
{
    setObjectName("SessionPortForwardRemotePage");
    setWindowTitle(tr("Remote/X11:Remote Port Forwarding / X11 Forwarding"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("&Remotely forwarded connections"), this);
    group->setObjectName("groupBox");
    QPushButton *add, *edit, *remove;
    QTreeWidget* list = BuildList(group, "plistRemoteForwardConnections",
                                  {tr("Name"), tr("Remote Address"), tr("Local Host")}, add, edit, remove);
    layout->addWidget(group, 1);
    auto* x11 = new QGroupBox(tr("&X11 forwarding"), this);
    x11->setObjectName("groupBox_2");
    auto* inner = new QVBoxLayout(x11);
    auto* text = new QLabel(tr("Selecting this option causes %1 to request that the remote machine forward X11 "
                               "data to the X server running on the local machine.")
                                .arg(QString::fromUtf8("Halyard\u00ae")),
                            x11);
    text->setObjectName("label");
    text->setWordWrap(true);
    inner->addWidget(text);
    m_forwardX11 = new QCheckBox(tr("&Forward X11 packets"), x11);
    m_forwardX11->setObjectName("pchkForwardX11Packets");
    m_enforceX11 = new QCheckBox(tr("E&nforce X11 authentication"), x11);
    m_enforceX11->setObjectName("pchkboxEnforceX11Auth");
    inner->addWidget(m_forwardX11);
    inner->addWidget(m_enforceX11);
    layout->addWidget(x11);
    SetList(list, add, edit, remove);
    if (ISSH2ConnectConfig* ssh2 = Ssh2Of(config)) {
        m_forwardX11->setChecked(ssh2->GetForwardX11());
        m_enforceX11->setChecked(ssh2->GetEnforceX11Authentication());
    }
    OnForwardX11Packets();
    connect(m_forwardX11, &QCheckBox::clicked, this, &SessionPortForwardRemotePage::OnForwardX11Packets);
}

void SessionPortForwardRemotePage::OnForwardX11Packets() { m_enforceX11->setEnabled(m_forwardX11->isChecked()); }

bool SessionPortForwardRemotePage::UpdateData()
{
    if (ISSH2ConnectConfig* ssh2 = Ssh2Of(GetConnectConfig())) {
        ssh2->SetForwardX11(m_forwardX11->isChecked());
        ssh2->SetEnforceX11Authentication(m_enforceX11->isChecked());
    }
    if (ProfilePortForwardTable* table = GetTable()) {
        table->Entries().RemoveAll();
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            table->AddUnique(*static_cast<SessionPortForwardItem*>(m_list->topLevelItem(i))->GetEntry());
    }
    return true;
}

int SessionPortForwardRemotePage::RunEditDialog(SSH2::PortForwardItem* entry)
{
    PortForwardEditRemoteDialog dialog(entry, this);
    return dialog.DoModal();
}

SessionPortForwardItem* SessionPortForwardRemotePage::MakeRow(std::unique_ptr<SSH2::PortForwardItem> entry)
{
    QStringList texts = RemoteForwardRowTexts(*entry);
    return new RemoteSessionPortForwardItem(texts, std::move(entry));
}

VPropertyTreePage* CreateSessionPortForwardGeneralPage(QWidget*, ProfilePortForwardTable* table,
                                                       VProfile<bool>* requestShell)
{
    return new SessionPortForwardGeneralPage(table, requestShell);
}

VPropertyTreePage* CreateSessionPortForwardRemotePage(QWidget*, ProfilePortForwardTable* table,
                                                      IConnectConfig* config, uint8_t flag)
{
    return new SessionPortForwardRemotePage(table, config, flag);
}

void InstallPortForwardPages()
{
    PortForwardPageCreators creators;
    creators.local = CreateSessionPortForwardGeneralPage;
    creators.remote = CreateSessionPortForwardRemotePage;
    SetPortForwardPageCreators(creators);
}
