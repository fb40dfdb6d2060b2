#include "options/global_options/firewall_page.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "config/model/firewall_config.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "widgets/helpers/string_bridges.h"
#include "options/firewall/firewall_runners.h"
#include "options/global_options/page_form.h"

namespace {

const uint32_t kTextName = 0x6138009Bu;
const uint32_t kTextType = 0x6138009Cu;
const uint32_t kTextHostname = 0x6138009Du;
const uint32_t kTextPort = 0x6138009Eu;
const uint32_t kMessageDelete = 0x6138009Fu;
const uint32_t kTextNewFirewall = 0x613800A0u;
// Percent of the list's width, per column.
const int kColumnPercent[] = {20, 41, 27, 12};

FirewallConfig* RowFirewall(QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<FirewallConfig*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// Name, type, host and port only: the credentials are never listed.
void ShowFirewall(QTreeWidgetItem* item, FirewallConfig& firewall)
{
    item->setText(0, ToQString(firewall.GetName()));
    item->setText(1, ToQString(firewall.GetTypeDisplayName()));
    item->setText(2, ToQString(firewall.GetHost()));
    item->setText(3, QString::number(firewall.GetPort()));
}

}  // namespace

GlobalNewFirewall::GlobalNewFirewall() : store_(nullptr), root_(&FirewallStoreRoot(store_)) {}

void GlobalNewFirewall::LoadList()
{
    // The list's first name is the built-in "None", which is no stored key.
    VStringArray names = ListFirewalls(Root());
    int row = 0;
    for (unsigned i = 1; i < names.GetSize(); ++i) {
        VUnknownPointer<FirewallConfig> firewall(LoadFirewall(Root(), names[i].GetString()));
        if (firewall)
            AddItem(row++, firewall.Get());
    }
}

bool GlobalNewFirewall::AddFirewall(int row)
{
    VUnknownPointer<FirewallConfig> firewall(new FirewallConfig(OneLineMessage(kTextNewFirewall).c_str()));
    if (!RunFirewallPropertiesDialog(firewall.Get(), true, Root(), GetWindow()))
        return false;
    AddItem(row, firewall.Get());
    return true;
}

bool GlobalNewFirewall::EditFirewall()
{
    FirewallConfig* firewall = nullptr;
    if (!GetSelectedFirewall(firewall))
        return false;
    if (!RunFirewallPropertiesDialog(firewall, false, Root(), GetWindow()))
        return false;
    UpdateItem(GetSelectedIndex());
    return true;
}

int GlobalNewFirewall::RemoveFirewall()
{
    FirewallConfig* firewall = nullptr;
    if (!GetSelectedFirewall(firewall))
        return -1;
    VReportMessageParams question(kMessageDelete);
    if (VReportMessageBox(GetWindow(), question, kBoxYesNo, nullptr) != kResultYes)
        return -1;
    DeleteFirewall(Root(), firewall->GetName().GetString());
    const int row = GetSelectedIndex();
    RemoveItem(row);
    return row;
}

GlobalNewFirewallPage::GlobalNewFirewallPage()
{
    setWindowTitle("Firewall:Firewall");
    BuildForm();
    list_->setHeaderLabels({QString::fromStdString(OneLineMessage(kTextName)),
                            QString::fromStdString(OneLineMessage(kTextType)),
                            QString::fromStdString(OneLineMessage(kTextHostname)),
                            QString::fromStdString(OneLineMessage(kTextPort))});
    list_->sortItems(0, Qt::AscendingOrder);
    LoadList();
    if (list_->topLevelItemCount() > 0) {
        list_->scrollToTop();
        list_->setCurrentItem(list_->topLevelItem(0));
    }
    UpdateButtons();
    auto* deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    deleteKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteKey, &QShortcut::activated, this, &GlobalNewFirewallPage::OnDelete);
    connect(add_, &QPushButton::clicked, this, &GlobalNewFirewallPage::OnAdd);
    connect(edit_, &QPushButton::clicked, this, &GlobalNewFirewallPage::OnEdit);
    connect(delete_, &QPushButton::clicked, this, &GlobalNewFirewallPage::OnDelete);
    connect(list_, &QTreeWidget::doubleClicked, this, &GlobalNewFirewallPage::OnDoubleClicked);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &GlobalNewFirewallPage::UpdateButtons);
}

GlobalNewFirewallPage::~GlobalNewFirewallPage()
{
    for (int row = list_->topLevelItemCount() - 1; row >= 0; --row)
        RemoveItem(row);
}

void GlobalNewFirewallPage::BuildForm()
{
    QVBoxLayout* page = PageLayout(this);
    QGroupBox* group = FormGroup("Firewalls", "pgrpFirewalls", this);
    auto* grid = FormGroupLayout<QGridLayout>(group, "gridLayout");
    list_ = new QTreeWidget(group);
    list_->setObjectName("plistFirewalls");
    list_->setColumnCount(4);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSortingEnabled(false);
    list_->header()->setSectionsClickable(false);
    list_->header()->setSortIndicatorShown(true);
    grid->addWidget(list_, 0, 0, 1, 5);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    add_ = new QPushButton("&Add...", group);
    add_->setObjectName("pbtnAdd");
    grid->addWidget(add_, 1, 1);
    edit_ = new QPushButton("&Edit...", group);
    edit_->setObjectName("pbtnEdit");
    grid->addWidget(edit_, 1, 2);
    delete_ = new QPushButton("&Delete", group);
    delete_->setObjectName("pbtnDelete");
    grid->addWidget(delete_, 1, 3);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 4);
    page->addWidget(group);
    QWidget* chain[] = {list_, add_, edit_, delete_};
    ChainTabOrder(chain, 4);
}

bool GlobalNewFirewallPage::OnSetActive()
{
    const int width = list_->width() - 1;
    for (int column = 0; column < 4; ++column)
        list_->setColumnWidth(column, width * kColumnPercent[column] / 100);
    return true;
}

void GlobalNewFirewallPage::AddItem(int row, FirewallConfig* firewall)
{
    firewall->AddRef();
    auto* item = new QTreeWidgetItem();
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(firewall)));
    ShowFirewall(item, *firewall);
    list_->insertTopLevelItem(row, item);
}

void GlobalNewFirewallPage::RemoveItem(int row)
{
    QTreeWidgetItem* item = list_->takeTopLevelItem(row);
    if (!item)
        return;
    VUnknownPointer<FirewallConfig> firewall(RowFirewall(item));  // the row's reference
    delete item;
}

void GlobalNewFirewallPage::UpdateItem(int row)
{
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (FirewallConfig* firewall = RowFirewall(item))
        ShowFirewall(item, *firewall);
}

int GlobalNewFirewallPage::GetSelectedIndex()
{
    QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.size() == 1 ? list_->indexOfTopLevelItem(selected.first()) : -1;
}

bool GlobalNewFirewallPage::GetSelectedFirewall(FirewallConfig*& firewall)
{
    firewall = RowFirewall(list_->topLevelItem(GetSelectedIndex()));
    return firewall != nullptr;
}

void GlobalNewFirewallPage::OnAdd()
{
    const int row = list_->topLevelItemCount();
    if (AddFirewall(row))
        list_->setCurrentItem(list_->topLevelItem(row));
}

void GlobalNewFirewallPage::OnDelete()
{
    const int row = RemoveFirewall();
    if (row < 0)
        return;
    const int count = list_->topLevelItemCount();
    if (count == 0) {
        add_->setFocus(Qt::OtherFocusReason);
        return;
    }
    list_->setCurrentItem(list_->topLevelItem(std::min(row, count - 1)));
    list_->setFocus(Qt::OtherFocusReason);
}

void GlobalNewFirewallPage::UpdateButtons()
{
    const bool one = list_->selectedItems().size() == 1;
    edit_->setEnabled(one);
    delete_->setEnabled(one);
}
