#include "widgets/property_tree/property_tree_page.h"

#include <QTreeWidgetItem>

#include "widgets/helpers/string_bridges.h"
#include "widgets/property_tree/hostname_changed.h"
#include "widgets/property_tree/property_tree_dialog.h"
#include "widgets/tab_order.h"

VPropertyTreePage::VPropertyTreePage() : QWidget(nullptr)
{
}

bool VPropertyTreePage::OnSetActive()
{
    return true;
}

bool VPropertyTreePage::OnKillActive()
{
    return UpdateData();
}

bool VPropertyTreePage::DestroyNativeWindow()
{
    setAcceptDrops(false);
    destroy(true, true);
    return true;
}

bool VPropertyTreePage::UpdateData()
{
    return true;
}

VPropertyTreeDialog* VPropertyTreePage::GetDialog()
{
    QWidget* stack = parentWidget();
    return stack ? qobject_cast<VPropertyTreeDialog*>(stack->parentWidget()) : nullptr;
}

IPropertyTreeDialog* VPropertyTreePage::GetPropertyTreeDialog()
{
    return GetDialog();
}

VString VPropertyTreePage::GetTitle()
{
    VString title;
    VStringFromQString(title, windowTitle());
    return title;
}

void VPropertyTreePage::ComputeFocusEnds()
{
    FindFocusChainEnds(this, firstFocus_, lastFocus_);
}

void VPropertyTreePage::AddSubPage(VPropertyTreePage* child)
{
    VPropertyTreeDialog* dialog = GetDialog();
    if (!dialog || !item_)
        return;
    child->ComputeFocusEnds();
    QTreeWidgetItem* item = dialog->CreatePageItem(child);
    item_->addChild(item);
    child->LoadState();
    if (child->IsSelected())
        dialog->SelectPage(child);
    item->setExpanded(child->IsExpanded());
}

VPluginDialog::VPluginDialog(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void VPluginDialog::SetTabOrder(QWidget*, QWidget*)
{
}

void VPluginDialog::SetInitialFocus()
{
}

void VPluginDialog::ReportHostnameChanged()
{
    if (hostnameSink_)
        hostnameSink_->HostnameChanged();
}
