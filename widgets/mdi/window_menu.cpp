#include "widgets/mdi/window_menu.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSignalMapper>
#include <QTreeWidget>

#include "widgets/mdi/client_area.h"

VWindowMenuList::VWindowMenuList(VMdiClientArea* area, QMenu* menu, QAction* placeholder)
    : m_area(area), m_separator(new QAction(this)), m_more(new QAction(tr("&More Windows..."), this)),
      m_mapper(new QSignalMapper(this))
{
    m_separator->setSeparator(true);
    m_separator->setVisible(false);
    menu->insertAction(placeholder, m_separator);
    for (int i = 0; i < kNumbered; ++i) {
        auto* action = new QAction(this);
        action->setVisible(false);
        action->setStatusTip(placeholder->statusTip());
        connect(action, &QAction::triggered, m_mapper, static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map));
        m_mapper->setMapping(action, action);
        menu->insertAction(placeholder, action);
        m_windowActions.Add(action);
    }
    m_more->setVisible(false);
    connect(m_more, &QAction::triggered, this, &VWindowMenuList::OnMoreWindows);
    menu->insertAction(placeholder, m_more);
    placeholder->setVisible(false);
    connect(m_mapper, &QSignalMapper::mappedObject, this, &VWindowMenuList::OnWindowMenuList);
}

VWindowMenuList::~VWindowMenuList() = default;

void VWindowMenuList::Update(const QList<QMdiSubWindow*>& windows)
{
    m_separator->setVisible(!windows.isEmpty());
    m_windows.clear();
    for (QMdiSubWindow* window : windows)
        m_windows.append(window);
    int shown = std::min(windows.size(), int(kNumbered));
    for (int i = 0; i < kNumbered && static_cast<unsigned>(i) < m_windowActions.GetCount(); ++i) {
        QAction* action = m_windowActions[static_cast<unsigned>(i)];
        if (i >= shown) {
            action->setVisible(false);
            continue;
        }
        // The title is shown as written: its "&" is no mnemonic.
        QString title = windows[i]->windowTitle();
        action->setText(QString("&%1 %2").arg(i + 1).arg(title.replace('&', "&&")));
        action->setData(QVariant::fromValue<QObject*>(windows[i]));
        action->setVisible(true);
    }
    m_more->setVisible(windows.size() > kNumbered);
}

void VWindowMenuList::OnWindowMenuList(QObject* action)
{
    auto* chosen = qobject_cast<QAction*>(action);
    if (chosen)
        m_area->ActivateSubWindow(qobject_cast<QMdiSubWindow*>(chosen->data().value<QObject*>()));
}

void VWindowMenuList::OnMoreWindows()
{
    QList<QMdiSubWindow*> windows;
    for (const QPointer<QMdiSubWindow>& window : m_windows)
        if (window)
            windows.append(window);
    VMoreWindowsDialog dialog(windows, m_area->GetActiveSubWindow());
    if (dialog.DoModal() == kResultOk)
        m_area->ActivateSubWindow(dialog.GetSelectedWindow());
}

VMoreWindowsDialog::VMoreWindowsDialog(const QList<QMdiSubWindow*>& windows, QMdiSubWindow* current, QWidget* parent)
    : VDialog(parent), m_list(new QTreeWidget(this))
{
    setObjectName("VMoreWindowsDialog");
    setWindowTitle(tr("Select Window"));
    m_list->setObjectName("ptreeWindowList");
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("pbtnbox");
    connect(buttons, &QDialogButtonBox::accepted, this, &VMoreWindowsDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QGridLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->addWidget(m_list, 0, 0);
    layout->addWidget(buttons, 1, 0);
    QTreeWidgetItem* start = nullptr;
    for (QMdiSubWindow* window : windows) {
        auto* row = new QTreeWidgetItem(m_list, QStringList{window->windowTitle()});
        row->setData(0, Qt::UserRole, QVariant::fromValue<QObject*>(window));
        m_list->setCurrentItem(row);
        if (window == current)
            start = row;
    }
    if (start)
        m_list->setCurrentItem(start);
    m_list->resizeColumnToContents(0);
}

void VMoreWindowsDialog::OnOK()
{
    QTreeWidgetItem* row = m_list->currentItem();
    m_selected = row ? qobject_cast<QMdiSubWindow*>(row->data(0, Qt::UserRole).value<QObject*>()) : nullptr;
    VDialog::OnOK();
}
