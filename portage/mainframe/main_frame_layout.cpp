// The tab groups and the Window menu, the window's placement between runs
// and the close sequence.
#include "portage/mainframe/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSplitter>

#include "config/model/global_config.h"
#include "portage/mainframe/main_frame_commands.h"
#include "portage/transfers/transfer_queue_frame.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"
#include "options/session_manager/connect_view.h"

namespace {

// Whether any screen shows part of the rectangle.
bool IsOnSomeScreen(const QRect& rect)
{
    // One overlapping pixel on one screen is enough. availableGeometry() leaves out task bars and
    // docks, so a window lying wholly under one counts as off screen.
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(rect))
            return true;
    return false;
}

}  // namespace

// ---- tab groups

void MainFrame::SetViewMode(bool tabbed)
{
    // Starts from the area's present options, so that only the close button follows the
    // configuration and the rest stay as they are.
    TabOptions options = m_area->GetTabOptions();
    options.tabsClosable = GetGlobal()->GetFlag("Close Button On Tabs");
    m_area->SetTabbedMode(tabbed, options);
}

bool MainFrame::IsTabbedView()
{
    return m_area->IsTabbedMode();
}

std::vector<TabGroupInfo> MainFrame::GetTabGroups()
{
    // Outside tabbed mode the list is empty, so callers must not take a first group for granted.
    std::vector<TabGroupInfo> groups;
    if (!m_area->IsTabbedMode())
        return groups;
    const VArray<VMdiArea*>& areas = m_area->GetGroups();
    for (unsigned i = 0; i < areas.GetCount(); ++i) {
        TabGroupInfo info;
        VMdiArea* area = areas[i];
        // Creation order does not change when a window is activated, as the stacking order would.
        for (QMdiSubWindow* window : area->subWindowList(QMdiArea::CreationOrder))
            info.windows.push_back(window);
        info.geometry = area->geometry();
        groups.push_back(info);
    }
    return groups;
}

void MainFrame::MoveActiveToGroup(bool next)
{
    m_area->MoveActiveSubWindow(next);
}

void MainFrame::SplitTabGroups(bool sideBySide)
{
    // Splits only a single group, so a repeated call while two exist changes nothing, not even the
    // direction of the divider.
    if (m_area->GetGroups().GetCount() == 1)
        m_area->NewTabGroup(sideBySide);
}

void MainFrame::ActivateChildFrame(ChildHandle window)
{
    m_area->ActivateSubWindow(static_cast<QMdiSubWindow*>(window));
}

ChildHandle MainFrame::GetActiveChildFrame(bool* maximized)
{
    QMdiSubWindow* active = m_area->GetActiveSubWindow();
    if (maximized)
        *maximized = active && active->isMaximized();
    return active;
}

bool MainFrame::IsLocalChild(ChildHandle window)
{
    // A handle must have been made from a QMdiSubWindow pointer, as GetTabGroups and
    // GetActiveChildFrame do, because the way back from void* has to name the same type. A null
    // handle, or a subwindow that is no ChildFrame, answers false.
    auto* frame = qobject_cast<ChildFrame*>(static_cast<QMdiSubWindow*>(window));
    return frame && frame->IsLocalWindow();
}

bool MainFrame::IsDividerSideBySide()
{
    return m_area->Splitter()->orientation() == Qt::Horizontal;
}

void MainFrame::SetGroupGeometry(int group, const QRect&)
{
    // The splitter owns the groups' geometry: the first group's stored size
    // is given to it, the second takes the rest.
    if (group != 0)
        return;
    QSplitter* splitter = m_area->Splitter();
    QList<int> sizes = splitter->sizes();
    VProfileTabState* tabs = TabState();
    if (sizes.size() != 2 || tabs == nullptr)
        return;
    int total = sizes[0] + sizes[1];
    // The stored size is clamped to the room there is now. With sizes 300 and 500 the total is
    // 800: a stored 600 gives 600 and 200, a stored 1000 gives 800 and 0.
    int first = qBound(0, tabs->GetAt(0), total);
    splitter->setSizes({first, total - first});
}

void MainFrame::BeginWaitAndSuspend()
{
    // Each call needs its EndWaitAndResume. Override cursors stack but the updates flag does not,
    // so in a nested pair the inner end would already resume painting while the wait cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setUpdatesEnabled(false);
}

void MainFrame::EndWaitAndResume()
{
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

void MainFrame::OnWindowCascade()
{
    m_area->CascadeWindows();
}

void MainFrame::OnWindowTile()
{
    m_area->TileWindows();
}

void MainFrame::OnWindowSingleTabGroup()
{
    SingleTabGroup();
}

void MainFrame::OnWindowTabHorizontally()
{
    TabSplit(false);
}

void MainFrame::OnWindowTabVertically()
{
    TabSplit(true);
}

void MainFrame::OnWindowTabs()
{
    ToggleTabs();
    // The check mark is read back from the area after the toggle, so it shows the mode really in
    // force.
    Action("actionWindowTabs")->setChecked(IsTabbedView());
}

void MainFrame::AdaptExplorerLayouts()
{
    ChildFrameIterator frames(this);
    while (ChildFrame* frame = frames.Next())
        frame->SaveFrameState();
}

void MainFrame::RestoreExplorerLayouts()
{
    ChildFrameIterator frames(this);
    while (ChildFrame* frame = frames.Next())
        frame->RestoreFrameState();
}

// Cascade and tile show only for free windows, the tab group commands only for tabs; both sets are
// greyed while no child window is active.
void MainFrame::OnShowWindowMenu()
{
    bool tabbed = IsTabbedView();
    bool active = m_area->GetActiveSubWindow() != nullptr;
    for (const char* name : {"actionWindowCascade", "actionWindowTile"}) {
        Action(name)->setVisible(!tabbed);
        Action(name)->setEnabled(!tabbed && active);
    }
    for (const char* name : {"actionWindowSingleTabGroup", "actionWindowTabHorizontally", "actionWindowTabVertically"}) {
        Action(name)->setVisible(tabbed);
        Action(name)->setEnabled(tabbed && active);
    }
    Action("actionWindowTabs")->setChecked(tabbed);
    m_area->UpdateWindowMenu();
}

// ---- placement

bool MainFrame::ApplyPlacement(const VWindowPlacement& placement)
{
    // Right and bottom are exclusive here: left 100 and right 900 make a width of 800. move()
    // places the frame while resize() sizes the inside, the same mix of pos() and size() that the
    // tracked rectangle holds. The geometry is set before the state, so that it serves as the
    // normal size to return to.
    move(placement.left, placement.top);
    resize(placement.right - placement.left, placement.bottom - placement.top);
    if (placement.showCommand == kShowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (placement.showCommand == kShowMinimized)
        setWindowState(windowState() | Qt::WindowMinimized);
    return true;
}

void MainFrame::ShowWithState(int state)
{
    // These numbers are not those of the placement record: minimized is 2 here, while
    // kShowMinimized is 6 and would fall through to the default, which leaves the window alone.
    switch (state) {
    case 0:
        hide();
        break;
    case 1:
        showNormal();
        break;
    case 2:
        showMinimized();
        break;
    case 3:
        showMaximized();
        break;
    default:
        break;
    }
}

void MainFrame::ShowAtStart(int requested)
{
    // The record's exclusive right and bottom become QRect's inclusive corners: left 0 and right
    // 800 give a last column of 799 and a width of 800.
    QRect stored(QPoint(m_stored.left, m_stored.top), QPoint(m_stored.right - 1, m_stored.bottom - 1));
    // A placement no screen shows any more is as good as none.
    bool usable = m_haveStored && m_stored.right > m_stored.left && m_stored.bottom > m_stored.top &&
                  IsOnSomeScreen(stored);
    bool maximized = usable && m_stored.showCommand == kShowMaximized;
    if (!usable) {
        // Clearing this makes event() track the rectangle the window really gets instead of
        // applying the rejected record.
        m_haveStored = false;
        QScreen* screen = QGuiApplication::primaryScreen();
        QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // Without any screen the assumed 1024 by 768 gives a window of 768 by 576.
        resize(ThreeQuartersOf(available));
    } else {
        // A stored maximized state wins over the requested one; otherwise the request replaces
        // what was stored.
        if (m_stored.showCommand != kShowMaximized)
            m_stored.showCommand = uint32_t(requested);
        ApplyPlacement(m_stored);
    }
    SetPlacementValid(true);
    ShowWithState(maximized ? 3 : requested);
}

bool MainFrame::InitializeLayout()
{
    addDockWidget(Qt::BottomDockWidgetArea, m_queue);
    ApplyViewSettings();
    return true;
}

void MainFrame::NotifyConnectViewOfMove(bool shown)
{
    ConnectViewShowAutoHide(GetConnectView(), shown);
}

bool MainFrame::event(QEvent* e)
{
    // Runs when the window is shown. Without a record, the real position and size become the
    // tracked rectangle; a normal record is applied again. Only afterwards is m_shownOnce set,
    // which lets moveEvent and resizeEvent start tracking, so geometry changes before the first
    // show do not overwrite the tracked rectangle.
    if (e->type() == QEvent::ShowToParent && (!m_haveStored || m_stored.showCommand == kShowNormal)) {
        if (!m_haveStored)
            SetTrackedRect(QRect(pos(), size()));
        else
            ApplyPlacement(m_stored);
        m_shownOnce = true;
    } else if (e->type() == QEvent::ShowToParent) {
        m_shownOnce = true;
    }
    return QMainWindow::event(e);
}

void MainFrame::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    // The tracked rectangle is the normal one, so maximized and minimized geometry must not reach
    // it.
    if (isMaximized() || isMinimized() || !m_shownOnce)
        return;
    QRect tracked = TrackedRect();
    // Only the position changes here, and resizeEvent handles the size. pos() includes the window
    // frame, which the position in the event does not.
    tracked.moveTo(pos());
    SetTrackedRect(tracked);
    NotifyConnectViewOfMove(true);
}

void MainFrame::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (isMaximized() || isMinimized() || !m_shownOnce)
        return;
    QRect tracked = TrackedRect();
    tracked.setSize(size());
    SetTrackedRect(tracked);
    NotifyConnectViewOfMove(true);
}

void MainFrame::changeEvent(QEvent* e)
{
    // The move and resize handlers return early for a minimized window, so the connect view learns
    // of it here.
    if (e->type() == QEvent::WindowStateChange && isMinimized())
        NotifyConnectViewOfMove(false);
    QMainWindow::changeEvent(e);
}

// ---- closing

void MainFrame::OnFileExit()
{
    // Goes through closeEvent, so the menu command meets the same checks as the window's close
    // button and may be refused.
    close();
}

void MainFrame::closeEvent(QCloseEvent* e)
{
    IMainFrameCommands* commands = GetCommands();
    // Catches the case where only the queue is busy. If the application itself reports a transfer,
    // the decision falls to the checks below.
    if (!m_queue->CanHide() && !commands->IsTransferRunning()) {
        // The queue's own transfers count as running ones too.
        ShowMessage(kMsgTransferInProgress);
        e->ignore();
        return;
    }
    if (!CanCloseMainWindow() || !commands->CanCloseAllDocuments()) {
        e->ignore();
        return;
    }
    // Nothing is saved or closed before all checks have passed, so a refused close leaves
    // everything as it was. The window state is taken while the child windows still exist. The
    // global configuration is written after the queue and the connect view have saved, so that
    // whatever they put into it is included.
    SaveWindowState();
    commands->CloseAllDocuments();
    m_queue->SaveState();
    ConnectViewSaveState(GetConnectView());
    SaveGlobalConfig();
    commands->QuitWhenLastWindowCloses();
    e->accept();
}
