// The rebinding of the document-bound actions to the active child window,
// the coalesced idle refresh and the edit commands' routing by focus area.
#include "portage/mainframe/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <QTimer>

#include "config/model/global_config.h"
#include "foundation/runtime/qt_selector.h"
#include "portage/mainframe/command_routes.h"
#include "portage/mainframe/main_frame_commands.h"
#include "portage/transfers/transfer_queue_frame.h"
#include "portage/transfers/transfer_queue_view.h"
#include "widgets/mdi/client_area.h"
#include "options/session_manager/connect_view.h"

namespace {

bool HasSlot(QObject* target, const char* slot)
{
    // SLOT() texts carry a leading code digit.
    QByteArray signature = QMetaObject::normalizedSignature(slot + 1);
    return target->metaObject()->indexOfSlot(signature.constData()) >= 0;
}

}  // namespace

void MainFrame::BindAction(bool enabled, QObject* action, QObject* target, const char* slot)
{
    if (action == nullptr)
        return;
    QObject::disconnect(action, SIGNAL(triggered()), nullptr, nullptr);
    if (auto* qaction = qobject_cast<QAction*>(action))
        qaction->setEnabled(enabled);
    if (enabled && target && HasSlot(target, slot))
        QObject::connect(action, SIGNAL(triggered()), target, slot);
}

void MainFrame::OnActivateChildFrame(ChildFrame* frame)
{
    QMdiSubWindow* window = frame;
    auto* child = qobject_cast<ChildFrame*>(window);
    IRoutedWindow* routed = window ? qobject_cast<IRoutedWindow*>(window) : nullptr;
    if (routed == nullptr && child)
        routed = GetCommands()->RoutingFor(child);
    EditState edit = child ? child->GetEditState() : EditState();
    QObject* explorer = routed ? routed->GetRouteTarget(kTargetExplorer) : nullptr;

    for (const CommandRoute& route : CommandRoutes()) {
        QObject* action = m_actions.value(route.action);
        if (action == nullptr)
            action = findChild<QObject*>(route.action, Qt::FindDirectChildrenOnly);
        RouteBinding binding = ResolveRoute(route, child, routed, edit);
        if (route.checkMark)
            if (auto* qaction = qobject_cast<QAction*>(action))
                qaction->setChecked(binding.checked);
        BindAction(binding.enabled, action, binding.target, route.slot);
    }

    QMenu* bookmarks = Menu("menuOpenBookmark");
    disconnect(bookmarks, &QMenu::aboutToShow, nullptr, nullptr);
    if (explorer && HasSlot(explorer, SLOT(OnUpdateFileOpenBookmarkMenu())))
        connect(bookmarks, SIGNAL(aboutToShow()), explorer, SLOT(OnUpdateFileOpenBookmarkMenu()));

    QAction* substitute = Action("actionToolsSubstituteUser");
    QString text = m_substituteUserText;
    if (routed && routed->GetRouteTarget(kTargetRemote))
        text = routed->SubstituteUserText(text);
    substitute->setText(text);

    // Each edit action holds one refresh connection however often this runs.
    for (const char* name : {"actionEditSelectAll", "actionEditInvertSelection"})
        connect(Action(name), &QAction::triggered, this, &MainFrame::OnFrameworkStateChanged);
    if (!m_editRefreshConnected) {
        for (const char* name : {"actionEditCut", "actionEditCopy", "actionEditPaste"})
            connect(Action(name), &QAction::triggered, this, &MainFrame::OnFrameworkStateChanged);
        m_editRefreshConnected = true;
    }
}

void MainFrame::OnChildFrameActivated(ChildFrame* frame)
{
    OnChildFrameActivatedBase(frame);
}

void MainFrame::OnFocusChanged(QWidget*, QWidget*)
{
    QTimer::singleShot(0, this, &MainFrame::OnFrameworkStateChanged);
}

void MainFrame::OnFrameworkStateChanged()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, &MainFrame::OnIdleProcessing);
}

void MainFrame::OnIdleProcessing()
{
    m_refreshPending = false;
    OnActivateChildFrame(qobject_cast<ChildFrame*>(m_area->GetActiveSubWindow()));
    GlobalConfig* global = GetGlobal();
    Action("actionViewToolbar")->setChecked(m_toolbar->isVisible());
    Action("actionViewConnectBar")->setChecked(global->GetFlag("Show Connect Bar"));
    Action("actionViewConnectBar")->setEnabled(m_toolbar->isVisible());
    Action("actionViewStatusBar")->setChecked(global->GetFlag("Show Status Bar"));
    Action("actionViewLocalWindow")->setChecked(GetCommands()->HasLocalWindow());
    bool queueShown = IsTransferQueueShown();
    bool queueEnabled = !GetCommands()->IsTransferRunning() && m_queue->CanHide();
    for (QAction* queue : {Action("actionViewTransferQueue"), m_queue->toggleViewAction()}) {
        queue->setChecked(queueShown);
        queue->setEnabled(queueEnabled);
    }
    Action("actionViewSessionManager")->setChecked(global->GetFlag("Show Session Manager"));
    Action("actionViewSessionManager")->setEnabled(IsSessionManagerAvailable());
    Action("actionWindowTabs")->setChecked(IsTabbedView());
}

void MainFrame::SetFocusArea(int32_t area)
{
    MainFrameBase::SetFocusArea(area);
    bool child = area == kFocusChildWindow;
    Action("actionEditCopy")->setShortcut(child ? QKeySequence(QKeySequence::Copy) : QKeySequence());
    Action("actionEditCut")->setShortcut(child ? QKeySequence(QKeySequence::Cut) : QKeySequence());
    Action("actionEditPaste")->setShortcut(child ? QKeySequence(QKeySequence::Paste) : QKeySequence());
    RelabelGotoActions();
}

void MainFrame::RelabelGotoActions()
{
    GlobalConfig* global = GetGlobal();
    QAction* queue = Action("actionEditGotoTransferQueue");
    queue->setEnabled(true);
    QWidget* view = m_queue->GetView();
    bool inQueue = global->GetFlag("Show Transfer Queue Window") && GetFocusArea() == kFocusTransferQueue && view &&
                   view->hasFocus();
    queue->setText(inQueue ? tr("&Go To Session Window") : tr("&Go To Transfer Queue"));
    QAction* manager = Action("actionEditGotoSessionManager");
    bool dockable = global->GetFlag("Use Dockable Session Manager");
    manager->setEnabled(dockable);
    bool inManager = dockable && global->GetFlag("Show Session Manager") && GetFocusArea() == kFocusSessionManager;
    manager->setText(inManager ? tr("Go &To Session Window") : tr("Go &To Session Manager"));
}

void MainFrame::OnEditCut()
{
    if (GetFocusArea() == kFocusChildWindow)
        m_cutEmitter->Emit();
    else if (GetFocusArea() == kFocusSessionManager)
        ConnectViewEditCommand(GetConnectView(), 0);
}

void MainFrame::OnEditCopy()
{
    if (GetFocusArea() == kFocusChildWindow)
        m_copyEmitter->Emit();
    else if (GetFocusArea() == kFocusSessionManager)
        ConnectViewEditCommand(GetConnectView(), 1);
}

void MainFrame::OnEditPaste()
{
    if (GetFocusArea() == kFocusChildWindow)
        m_pasteEmitter->Emit();
    else if (GetFocusArea() == kFocusSessionManager)
        ConnectViewEditCommand(GetConnectView(), 2);
}
