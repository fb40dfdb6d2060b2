#include "options/global_options/filters_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/model/filter_config.h"
#include "config/profile_key_iterator.h"
#include "config/profile_store.h"
#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "options/dialogs/dialog_runners.h"
#include "options/global_options/page_form.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kTextName = 0x6138009Bu;
const uint32_t kTextType = 0x6138009Cu;
const uint32_t kTextCriteria = 0x613800A5u;
const uint32_t kTextNewFilter = 0x613800A0u;
const uint32_t kQuestionDelete = 0x613800A6u;
const unsigned kQuestionBox = 0x24;

// The store is opened for each change, so every change is written at once.
template <class F>
void WithRoot(F use)
{
    VProfileStore store(nullptr);
    if (VProfileKey* root = store.GetRootKey())
        use(*root);
}

FilterConfig* RowFilter(QTreeWidgetItem* item)
{
    return item ? static_cast<FilterConfig*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

void ShowFilter(QTreeWidgetItem* item, FilterConfig* filter)
{
    item->setText(0, ToQString(filter->GetName()));
    item->setText(1, ToQString(filter->GetTypeText()));
    item->setText(2, ToQString(filter->GetCriteriaText()));
}

}  // namespace

const int GlobalFilterPageBase::kColumnPercent[3] = {28, 14, 58};

GlobalFilterPageBase::GlobalFilterPageBase() = default;

bool GlobalFilterPageBase::RunProperties(FilterConfig* filter, bool isNew, VProfileKey& root)
{
    return RunFilterPropertiesDialog(filter, isNew, root, GetWindow());
}

void GlobalFilterPageBase::InitFilterPage()
{
    const uint32_t headings[] = {kTextName, kTextType, kTextCriteria};
    for (int i = 0; i < 3; ++i)
        InsertColumn(i, VString(OneLineMessage(headings[i]).c_str()), kColumnPercent[i]);
    WithRoot([this](VProfileKey& root) {
        const VString path = GetFilterKeyPath(nullptr);
        if (!root.SubKeyExists(path.GetString()))
            return;
        VProfileKey filters(root, path.GetString(), 0);
        VProfileKeyIterator names(filters, false);
        VString name;
        while (names.NextName(name)) {
            VUnknownPointer<FilterConfig> filter(LoadFilterConfig(root, name.GetString()));
            if (filter)
                AddFilterItem(filter.Get());
        }
        SelectFilter(0);
        FocusList();
    });
    UpdateButtons();
}

void GlobalFilterPageBase::OnAddFilter()
{
    VUnknownPointer<FilterConfig> filter(new FilterConfig(OneLineMessage(kTextNewFilter).c_str()));
    WithRoot([&](VProfileKey& root) {
        if (RunProperties(filter.Get(), true, root))
            AddFilterItem(filter.Get());
    });
}

void GlobalFilterPageBase::OnEditFilter()
{
    const int row = GetCurrentFilter();
    FilterConfig* held = nullptr;
    if (row < 0 || !GetFilterAt(row, &held))
        return;
    VUnknownPointer<FilterConfig> filter(held);
    WithRoot([&](VProfileKey& root) { RunProperties(filter.Get(), false, root); });
    UpdateFilterItem(row, filter.Get());
}

void GlobalFilterPageBase::OnDeleteFilter()
{
    const int row = GetCurrentFilter();
    FilterConfig* held = nullptr;
    if (row >= 0)
        GetFilterAt(row, &held);
    VUnknownPointer<FilterConfig> filter(held);
    VReportMessageParams question(kQuestionDelete);
    const int answer = VReportMessageBox(GetWindow(), question, kQuestionBox, nullptr);
    if (answer != kResultNo && filter) {
        WithRoot([&](VProfileKey& root) { DeleteFilterConfig(root, filter->GetName().GetString()); });
        DeleteFilterItem(row);
    }
    const int count = GetFilterCount();
    if (count > 0) {
        const bool deleted = answer != kResultNo && filter;
        SelectFilter(deleted ? (row < count ? row : count - 1) : -1);
        FocusList();
    } else {
        FocusAdd();
    }
    UpdateButtons();
}

GlobalFilterPage::GlobalFilterPage()
{
    setObjectName("GlobalFilterPage");
    setWindowTitle("Filters:Filters");
    QVBoxLayout* page = PageLayout(this);
    QGroupBox* group = FormGroup("Synchronize &filters", "groupBox", this);
    auto* grid = FormGroupLayout<QGridLayout>(group, "gridLayout");
    list_ = NamedWidget<QTreeWidget>("plistFilter", group);
    list_->setColumnCount(3);
    list_->setRootIsDecorated(false);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    add_ = TextWidget<QPushButton>("&Add...", "pbtnAdd", group);
    edit_ = TextWidget<QPushButton>("&Edit...", "pbtnEdit", group);
    delete_ = TextWidget<QPushButton>("&Delete", "pbtnDelete", group);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    buttons->addStretch();
    grid->addWidget(list_, 0, 0);
    grid->addLayout(buttons, 1, 0);
    page->addWidget(group);
    page->addStretch();
    QWidget* chain[] = {list_, add_, edit_, delete_};
    ChainTabOrder(chain, 4);

    InitFilterPage();

    connect(add_, &QPushButton::clicked, this, [this] { OnAddFilter(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEditFilter(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDeleteFilter(); });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { OnItemChanged(); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnDblclkFilterList(); });
    deleteKey_ = new QShortcut(QKeySequence(Qt::Key_Delete), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(deleteKey_, &QShortcut::activated, this, [this] { OnDeleteFilter(); });
}

GlobalFilterPage::~GlobalFilterPage()
{
    while (list_->topLevelItemCount() > 0)
        DeleteFilterItem(0);
}

bool GlobalFilterPage::OnSetActive()
{
    const int width = list_->width();
    for (int i = 0; i < 2; ++i)
        list_->setColumnWidth(i, width * kColumnPercent[i] / 100);
    // The last column takes what the others leave, without a scroll bar.
    list_->header()->setStretchLastSection(true);
    return GlobalFilterPageBase::OnSetActive();
}

void GlobalFilterPage::InsertColumn(int column, const VString& heading, int)
{
    QTreeWidgetItem* header = list_->headerItem();
    header->setText(column, ToQString(heading));
}

int GlobalFilterPage::GetFilterCount() { return list_->topLevelItemCount(); }

void GlobalFilterPage::AddFilterItem(FilterConfig* filter)
{
    filter->AddRef();
    auto* item = new QTreeWidgetItem();
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(filter)));
    ShowFilter(item, filter);
    list_->addTopLevelItem(item);
    list_->setCurrentItem(item);
}

void GlobalFilterPage::DeleteFilterItem(int row)
{
    QTreeWidgetItem* item = list_->takeTopLevelItem(row);
    VUnknownPointer<FilterConfig> filter(RowFilter(item));  // the row's reference
    delete item;
}

void GlobalFilterPage::SelectFilter(int row)
{
    QTreeWidgetItem* item = row >= 0 ? list_->topLevelItem(row) : nullptr;
    list_->setCurrentItem(item);
    if (item)
        list_->scrollToItem(item);
}

void GlobalFilterPage::UpdateFilterItem(int row, FilterConfig* filter)
{
    if (QTreeWidgetItem* item = list_->topLevelItem(row))
        ShowFilter(item, filter);
}

bool GlobalFilterPage::GetFilterAt(int row, FilterConfig** filter)
{
    FilterConfig* held = RowFilter(list_->topLevelItem(row));
    if (!held)
        return false;
    held->AddRef();
    *filter = held;
    return true;
}

int GlobalFilterPage::GetCurrentFilter()
{
    QTreeWidgetItem* item = list_->currentItem();
    return item ? list_->indexOfTopLevelItem(item) : -1;
}

void GlobalFilterPage::FocusList() { list_->setFocus(); }
void GlobalFilterPage::FocusAdd() { add_->setFocus(); }

void GlobalFilterPage::EnableEditDelete(bool on)
{
    edit_->setEnabled(on);
    delete_->setEnabled(on);
}
