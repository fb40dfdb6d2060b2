#include "widgets/property_tree/property_tree_dialog.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

#include "widgets/helpers/string_bridges.h"
#include "widgets/property_tree/property_tree_page.h"
#include "widgets/tab_order.h"

namespace {

const QColor kHeaderBand(123, 149, 223);
const int kTreeWidth = 195;

bool ItemIndex(QTreeWidgetItem* item, int& index)
{
    if (!item)
        return false;
    QVariant data = item->data(0, Qt::UserRole);
    if (data.type() != QVariant::Int)
        return false;
    index = data.toInt();
    return true;
}

bool IsBelow(QTreeWidgetItem* item, QTreeWidgetItem* ancestor)
{
    for (QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

}  // namespace

void VPropertyTreeDialogBase::PostSelectionChanged()
{
    int index = 0;
    if (!CurrentItemIndex(index) || index == currentPage_)
        return;
    if (currentPage_ == -1) {
        if (!IsItemHidden(index)) {
            ShowPage(index);
            return;
        }
        if (VPropertyTreePageBase* page = PageAt(index))
            page->SetSelected(false);
        MakeFirstTopLevelCurrent();
        return;
    }
    if (KillActive(currentPage_)) {
        if (VPropertyTreePageBase* page = PageAt(currentPage_))
            page->SetSelected(false);
        ShowPage(index);
        return;
    }
    ExpandAncestors(currentPage_);
    MakeCurrent(currentPage_);
}

void VPropertyTreeDialogBase::ShowPage(int index)
{
    ShowPageAt(index);
    if (VPropertyTreePageBase* page = PageAt(index))
        page->SetSelected(true);
    currentPage_ = index;
}

void VPropertyTreeDialogBase::Ok()
{
    int index = 0;
    if (!CurrentItemIndex(index) || !KillActive(index))
        return;
    StopSelectionSignals();
    EndWith(1);
}

void VPropertyTreeDialogBase::Cancel()
{
    StopSelectionSignals();
    RejectDialog();
}

void VPropertyTreeDialogBase::ExpandedChanged(int index, bool expanded, bool currentIsBelow)
{
    if (VPropertyTreePageBase* page = PageAt(index))
        page->SetExpanded(expanded);
    if (currentIsBelow)
        MakeCurrent(index);
}

VPropertyTreeDialog::VPropertyTreeDialog(const char* title, VPropertyPageStateMap* stateMap, QWidget* parent)
    : VDialog(parent), stateMap_(stateMap)
{
    setObjectName("VPropertyTreeDialogClass");
    layout_ = new QGridLayout(this);
    layout_->setObjectName("playoutPage");
    category_ = new QLabel(tr("Category:"), this);
    category_->setObjectName("plblCategory");
    layout_->addWidget(category_, 0, 0);

    header_ = new QLabel("Header", this);
    header_->setObjectName("plblHeader");
    QFont bold = header_->font();
    bold.setWeight(75);
    header_->setFont(bold);
    header_->setAutoFillBackground(true);
    header_->setMargin(10);
    QPalette palette = header_->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Window, kHeaderBand);
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, kHeaderBand);
    palette.setColor(QPalette::Disabled, QPalette::Window, kHeaderBand);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, Qt::white);
    header_->setPalette(palette);
    layout_->addWidget(header_, 0, 1);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName("ptree");
    tree_->setMinimumWidth(kTreeWidth);
    tree_->setMaximumWidth(kTreeWidth);
    tree_->setFrameShape(QFrame::Box);
    tree_->setFrameShadow(QFrame::Plain);
    tree_->setColumnCount(1);
    tree_->header()->hide();
    layout_->addWidget(tree_, 1, 0);

    stack_ = new QStackedWidget(this);
    stack_->setObjectName("pstack");
    layout_->addWidget(stack_, 1, 1);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName("pbtnbox");
    layout_->addWidget(buttons_, 2, 0, 1, 2);

    setWindowTitle(title ? ToQString(VString(title)) : QString());
    connect(buttons_, &QDialogButtonBox::accepted, this, &VPropertyTreeDialog::OnOk);
    connect(buttons_, &QDialogButtonBox::rejected, this, &VPropertyTreeDialog::OnCancel);
    QPushButton* ok = buttons_->button(QDialogButtonBox::Ok);
    ok->setText(ok->text().remove('&'));
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &VPropertyTreeDialog::OnSelectionChanged);
    connect(tree_, &QTreeWidget::itemCollapsed, this, &VPropertyTreeDialog::OnItemCollapsed);
    connect(tree_, &QTreeWidget::itemExpanded, this, &VPropertyTreeDialog::OnItemExpanded);
}

VPropertyTreeDialog::~VPropertyTreeDialog()
{
    // The pages go with the stack; their items must not report on the way.
    tree_->disconnect(this);
}

QTreeWidgetItem* VPropertyTreeDialog::CreatePageItem(VPropertyTreePage* page)
{
    int index = stack_->addWidget(page);
    VString tree, header;
    SplitPageTitle(page->GetTitle(), tree, header);
    auto* item = new QTreeWidgetItem(QStringList(ToQString(tree)));
    item->setData(0, Qt::UserRole, index);
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    page->SetTreeItem(item);
    return item;
}

void VPropertyTreeDialog::AddPage(VPropertyTreePage* page)
{
    page->ComputeFocusEnds();
    QTreeWidgetItem* item = CreatePageItem(page);
    tree_->addTopLevelItem(item);
    page->LoadState();
    if (page->IsSelected())
        tree_->setCurrentItem(item);
    item->setExpanded(page->IsExpanded());
    EnsureSelection();
}

void VPropertyTreeDialog::showEvent(QShowEvent* event)
{
    FitTreeWidth();
    VDialog::showEvent(event);
}

void VPropertyTreeDialog::FitTreeWidth()
{
    // A larger font than the usual one would cut the longest titles off.
    int widest = 0;
    QFontMetrics metrics(tree_->font());
    std::function<void(QTreeWidgetItem*, int)> measure = [&](QTreeWidgetItem* item, int depth) {
        if (!item->isHidden())
            widest = std::max(widest, (depth + 1) * tree_->indentation() + metrics.horizontalAdvance(item->text(0)));
        for (int i = 0; i < item->childCount(); ++i)
            measure(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        measure(tree_->topLevelItem(i), 0);
    const int frame = 2 * tree_->frameWidth() + tree_->verticalScrollBar()->sizeHint().width() + 8;
    const int width = std::max(kTreeWidth, widest + frame);
    tree_->setMinimumWidth(width);
    tree_->setMaximumWidth(width);
}

void VPropertyTreeDialog::EnsureSelection()
{
    if (!tree_->currentItem() && tree_->topLevelItemCount() > 0)
        tree_->setCurrentItem(tree_->topLevelItem(0));
}

void VPropertyTreeDialog::UnhidePage(VPropertyTreePage* page)
{
    if (QTreeWidgetItem* item = page->GetTreeItem())
        if (item->treeWidget())
            item->setHidden(false);
}

void VPropertyTreeDialog::HidePage(VPropertyTreePage* page)
{
    if (QTreeWidgetItem* item = page->GetTreeItem())
        if (item->treeWidget())
            item->setHidden(true);
}

void VPropertyTreeDialog::SelectPage(VPropertyTreePage* page)
{
    if (QTreeWidgetItem* item = page->GetTreeItem())
        tree_->setCurrentItem(item);
}

void VPropertyTreeDialog::DisableOk()
{
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
}

void VPropertyTreeDialog::OnOk()
{
    Ok();
}

void VPropertyTreeDialog::OnCancel()
{
    Cancel();
}

void VPropertyTreeDialog::OnSelectionChanged()
{
    QTimer::singleShot(0, this, &VPropertyTreeDialog::OnPostSelectionChanged);
}

void VPropertyTreeDialog::OnPostSelectionChanged()
{
    PostSelectionChanged();
}

void VPropertyTreeDialog::ItemExpandedChanged(QTreeWidgetItem* item, bool expanded)
{
    int index = 0;
    if (ItemIndex(item, index))
        ExpandedChanged(index, expanded, IsBelow(tree_->currentItem(), item));
}

void VPropertyTreeDialog::OnItemCollapsed(QTreeWidgetItem* item)
{
    ItemExpandedChanged(item, false);
}

void VPropertyTreeDialog::OnItemExpanded(QTreeWidgetItem* item)
{
    ItemExpandedChanged(item, true);
}

void VPropertyTreeDialog::closeEvent(QCloseEvent* event)
{
    OnCancel();
    event->accept();
}

bool VPropertyTreeDialog::CurrentItemIndex(int& index)
{
    return ItemIndex(tree_->currentItem(), index);
}

VPropertyTreePage* VPropertyTreeDialog::StackPage(int index)
{
    return qobject_cast<VPropertyTreePage*>(stack_->widget(index));
}

bool VPropertyTreeDialog::IsItemHidden(int index)
{
    VPropertyTreePage* page = StackPage(index);
    return page && page->GetTreeItem() && page->GetTreeItem()->isHidden();
}

VPropertyTreePageBase* VPropertyTreeDialog::PageAt(int index)
{
    return StackPage(index);
}

bool VPropertyTreeDialog::KillActive(int index)
{
    VPropertyTreePage* page = StackPage(index);
    return !page || page->OnKillActive();
}

void VPropertyTreeDialog::ShowPageAt(int index)
{
    // The first page shown may not be the one the tree opened on (a page
    // chosen before the dialog settled): only the page shown stays marked.
    if (currentPage_ == -1)
        for (int i = 0; i < stack_->count(); ++i)
            if (VPropertyTreePage* other = StackPage(i))
                if (i != index)
                    other->SetSelected(false);
    stack_->setCurrentIndex(index);
    VPropertyTreePage* page = StackPage(index);
    if (!page)
        return;
    page->OnSetActive();
    ChainTabOrder(tree_, buttons_, page->GetFirstFocus(), page->GetLastFocus(), nullptr);
    VString tree, header;
    SplitPageTitle(page->GetTitle(), tree, header);
    header_->setText(ToQString(header));
}

void VPropertyTreeDialog::MakeCurrent(int index)
{
    VPropertyTreePage* page = StackPage(index);
    if (page && page->GetTreeItem())
        tree_->setCurrentItem(page->GetTreeItem());
}

void VPropertyTreeDialog::MakeFirstTopLevelCurrent()
{
    if (tree_->topLevelItemCount() > 0)
        tree_->setCurrentItem(tree_->topLevelItem(0));
}

void VPropertyTreeDialog::ExpandAncestors(int index)
{
    VPropertyTreePage* page = StackPage(index);
    QTreeWidgetItem* item = page ? page->GetTreeItem() : nullptr;
    for (QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
        p->setExpanded(true);
}

void VPropertyTreeDialog::StopSelectionSignals()
{
    disconnect(tree_, &QTreeWidget::itemSelectionChanged, nullptr, nullptr);
}
