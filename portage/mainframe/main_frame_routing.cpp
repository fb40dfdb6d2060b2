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

// Replaces whatever the action was bound to before. A null action is ignored, and an empty handler
// leaves the action without a binding and, if it is a QAction, disabled. A QtSignalEmitter has no
// enabled state here: unbound, its signal simply no longer reaches a route.
void MainFrame::BindAction(QObject* action, const RouteHandler& handler)
{
    if (action == nullptr)
        return;
    // Only the binding's own connection goes: a menu showing the action
    // keeps its own.
    QObject::disconnect(m_routeConnections.take(action));
    auto* qaction = qobject_cast<QAction*>(action);
    if (qaction)
        qaction->setEnabled(bool(handler));
    if (!handler)
        return;
    // The lambda captures a copy of the callable, because `handler` is a reference to a local that
    // OnActivateChildFrame discards after each route.
    std::function<void()> run = handler.run;
    // handler.context is the receiver, so Qt drops the connection by itself when that object is
    // destroyed. The handle left in m_routeConnections is then dead, and disconnecting it at the
    // next binding has no effect.
    if (qaction)
        m_routeConnections.insert(action, connect(qaction, &QAction::triggered, handler.context, [run] { run(); }));
    else if (auto* emitter = qobject_cast<QtSignalEmitter*>(action))
        m_routeConnections.insert(action,
                                  connect(emitter, &QtSignalEmitter::triggered, handler.context, [run] { run(); }));
}

// The window itself is asked for the interface first, and only then the commands object. A null
// child gives null, which callers take as no routing.
IRoutedWindow* MainFrame::RoutingOf(ChildFrame* child)
{
    QMdiSubWindow* window = child;
    IRoutedWindow* routed = window ? qobject_cast<IRoutedWindow*>(window) : nullptr;
    if (routed == nullptr && child)
        routed = GetCommands()->RoutingFor(child);
    return routed;
}

// A null frame is valid and means that no child is active: `routed` is null, so no route gets a
// handler and the bound QActions go off. The idle refresh calls this again and again for the same
// window, so each step must bear repetition.
void MainFrame::OnActivateChildFrame(ChildFrame* frame)
{
    auto* child = qobject_cast<ChildFrame*>(static_cast<QMdiSubWindow*>(frame));
    IRoutedWindow* routed = RoutingOf(child);
    EditState edit = child ? child->GetEditState() : EditState();

    for (const CommandRoute& route : CommandRoutes()) {
        // An action missing from m_actions is searched by object name among the frame's direct
        // children. If that fails too, BindAction gets null and skips the route.
        QObject* action = m_actions.value(route.action);
        if (action == nullptr)
            action = findChild<QObject*>(route.action, Qt::FindDirectChildrenOnly);
        RouteBinding binding = ResolveRoute(route, child, routed, edit);
        // An action whose object has no handler for it stays off rather
        // than doing nothing when chosen.
        RouteHandler handler;
        if (binding.enabled && binding.target && routed)
            handler = routed->GetRouteHandler(route, binding.target);
        // The mark needs a handler as well as the checked state, so an action that goes off also
        // loses its mark. setChecked emits toggled but not triggered, so updating the mark does
        // not run the route.
        if (route.checkMark)
            if (auto* qaction = qobject_cast<QAction*>(action))
                qaction->setChecked(handler && binding.checked);
        BindAction(action, handler);
    }

    QAction* substitute = Action("actionToolsSubstituteUser");
    QString text = m_substituteUserText;
    // The text starts from m_substituteUserText each time, so wording supplied by one window does
    // not linger when the next has no remote target.
    if (routed && routed->GetRouteTarget(kTargetRemote))
        text = routed->SubstituteUserText(text);
    substitute->setText(text);

    // Each edit action holds one refresh connection however often this runs.
    if (!m_editRefreshConnected) {
        for (const char* name :
             {"actionEditCut", "actionEditCopy", "actionEditPaste", "actionEditSelectAll", "actionEditInvertSelection"})
            connect(Action(name), &QAction::triggered, this, &MainFrame::OnFrameworkStateChanged);
        m_editRefreshConnected = true;
    }
}

// The menu is rebuilt from the active window whenever this runs. With no window, or no bookmarks
// added, it gets one disabled entry instead of opening blank.
void MainFrame::OnShowBookmarkMenu()
{
    QMenu* bookmarks = Menu("menuOpenBookmark");
    IRoutedWindow* routed = RoutingOf(qobject_cast<ChildFrame*>(m_area->GetActiveSubWindow()));
    bookmarks->clear();
    if (routed)
        routed->FillBookmarkMenu(bookmarks);
    if (bookmarks->isEmpty())
        bookmarks->addAction(tr("<empty>"))->setEnabled(false);
}

void MainFrame::OnChildFrameActivated(ChildFrame* frame)
{
    OnChildFrameActivatedBase(frame);
}

// The refresh lies two posted steps away: this timer calls OnFrameworkStateChanged, which posts
// OnIdleProcessing. The focus change is thus finished before any state is read.
void MainFrame::OnFocusChanged(QWidget*, QWidget*)
{
    QTimer::singleShot(0, this, &MainFrame::OnFrameworkStateChanged);
}

// Requests made while one is pending are dropped: ten calls before the event loop gets to the
// timer lead to one OnIdleProcessing.
void MainFrame::OnFrameworkStateChanged()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, &MainFrame::OnIdleProcessing);
}

void MainFrame::OnIdleProcessing()
{
    // Cleared before the work, so that a change signalled during the refresh posts another run
    // instead of being lost.
    m_refreshPending = false;
    OnActivateChildFrame(qobject_cast<ChildFrame*>(m_area->GetActiveSubWindow()));
    GlobalConfig* global = GetGlobal();
    Action("actionViewToolbar")->setChecked(m_toolbar->isVisible());
    Action("actionViewConnectBar")->setChecked(global->GetFlag("Show Connect Bar"));
    // The mark follows the option while the enabled state follows the toolbar, so with the toolbar
    // hidden the entry can be checked and disabled at once.
    Action("actionViewConnectBar")->setEnabled(m_toolbar->isVisible());
    Action("actionViewStatusBar")->setChecked(global->GetFlag("Show Status Bar"));
    Action("actionViewLocalWindow")->setChecked(GetCommands()->HasLocalWindow());
    bool queueShown = IsTransferQueueShown();
    bool queueEnabled = !GetCommands()->IsTransferRunning() && m_queue->CanHide();
    // The menu's action and the queue frame's own toggle action show the same state, so both are
    // set together.
    for (QAction* queue : {Action("actionViewTransferQueue"), m_queue->toggleViewAction()}) {
        queue->setChecked(queueShown);
        queue->setEnabled(queueEnabled);
    }
    // Without a session manager there is none shown, whatever the option.
    bool manager = IsSessionManagerAvailable();
    Action("actionViewSessionManager")->setChecked(manager && global->GetFlag("Show Session Manager"));
    Action("actionViewSessionManager")->setEnabled(manager);
    Action("actionWindowTabs")->setChecked(IsTabbedView());
}

// The standard keys belong to the three actions only while a child window is the focus area.
// Elsewhere the empty sequence leaves the key press to the focused widget. The base call comes
// first because RelabelGotoActions reads the area through GetFocusArea.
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
    // The focus area alone is not enough: the queue's view must exist and hold the keyboard focus.
    // Otherwise the action still offers to go to the queue.
    bool inQueue = global->GetFlag("Show Transfer Queue Window") && GetFocusArea() == kFocusTransferQueue && view &&
                   view->hasFocus();
    queue->setText(inQueue ? tr("&Go To Session Window") : tr("&Go To Transfer Queue"));
    QAction* manager = Action("actionEditGotoSessionManager");
    bool dockable = global->GetFlag("Use Dockable Session Manager");
    manager->setEnabled(dockable);
    bool inManager = dockable && global->GetFlag("Show Session Manager") && GetFocusArea() == kFocusSessionManager;
    manager->setText(inManager ? tr("Go &To Session Window") : tr("Go &To Session Manager"));
}

// Cut, copy and paste share this pattern: a child window is reached through the command's emitter,
// the session manager through ConnectViewEditCommand with 0, 1 or 2 in that order. In other focus
// areas nothing happens.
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
