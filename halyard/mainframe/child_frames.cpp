#include "halyard/mainframe/child_frames.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include "halyard/mainframe/command_states.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/tab_functions.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"

namespace Halyard {

namespace {

struct TabMenuEntry {
    uint32_t text;
    const char* icons;
    bool separatorAfter;
};

const TabMenuEntry kEntries[] = {
    {0x610001A4, "", false},
    {0x610001A5, "reconnect.png,reconnect_24.png,reconnect_32.png", false},
    {0x610001A6, "disconnect.png,disconnect_24.png,disconnect_32.png", false},
    {0x610001A7, "", false},
    {0x610001A8, "", false},
    {0x610001A9, "", true},
    {0x610001AA, "", true},
    {0x610001AB, "", false},
    {0x610001AC, "", false},
    {0x610001AD, "", false},
    {0x610001AE, "", true},
    {0x610001AF, "properties.png,options_24.png,options_32.png", false},
};

}  // namespace

TermView* ViewOfFrame(QMdiSubWindow* frame)
{
    auto* tab = frame ? qobject_cast<TermViewTab*>(frame->widget()) : nullptr;
    return tab ? tab->GetView() : nullptr;
}

TabMenu::TabMenu(MainFrameWindow* window) : QObject(window), m_window(window), m_menu(new QMenu(window))
{
    m_menu->setObjectName("tabMenu");
    int index = 0;
    for (const TabMenuEntry& entry : kEntries) {
        QAction* action = m_menu->addAction(MenuIcon(entry.icons), MenuText(entry.text));
        connect(action, &QAction::triggered, this, [this, index] { Run(index); });
        m_actions.push_back(action);
        if (entry.separatorAfter)
            m_menu->addSeparator();
        ++index;
    }
    m_actions[kClose]->setShortcuts(KeysOfFunction("MENU_TAB_CLOSE"));
    m_actions[kSftp]->setShortcuts(KeysOfFunction("MENU_TAB_NEW_SFTP"));
}

TabMenu::~TabMenu() = default;

void TabMenu::Popup(QMdiSubWindow* frame, const QPoint& global)
{
    Retarget(frame);
    m_menu->popup(global);
}

void TabMenu::Retarget(QMdiSubWindow* frame)
{
    m_target = frame;
    TermView* view = ViewOfFrame(frame);
    TermSession* session = view ? view->GetSession() : nullptr;
    bool connected = session && session->IsConnected();
    for (Entry entry : {kClone, kCloneInNewWindow, kSftp})
        m_actions[entry]->setEnabled(connected);
    // A window's only tab has nowhere better to go.
    m_actions[kSendToNewWindow]->setEnabled(session && m_window->GetSessionCount() >= 2);
    m_actions[kLock]->setText(MenuText(session && session->IsLocked() ? kTextUnlockSession : kTextLockSession));
}

void TabMenu::Run(int index)
{
    QMdiSubWindow* frame = m_target;
    TermView* view = ViewOfFrame(frame);
    if (!view)
        return;
    VReportMessageParams report;
    switch (index) {
    case kClose:
        frame->close();
        break;
    case kClone:
        m_window->CloneSession(view->GetSession(), false, report);
        break;
    case kSftp:
        m_window->CloneSession(view->GetSession(), true, report);
        break;
    case kCloneInNewWindow:
        CloneIntoNewWindow(m_window, view->GetSession());
        break;
    case kSendToNewWindow:
        MoveIntoNewWindow(m_window, view->GetSession());
        break;
    case kRename:
        m_window->GetLifecycle()->RenameTab(view->GetSession());
        break;
    case kReconnect:
        m_window->GetLifecycle()->ReconnectSession(view->GetSession());
        break;
    case kDisconnect:
        m_window->GetLifecycle()->DisconnectSession(view->GetSession());
        break;
    case kCloseAllDisconnected:
    case kCloseAll:
        m_window->GetLifecycle()->CloseAllTabs(index == kCloseAllDisconnected);
        break;
    case kLock:
        m_window->GetLifecycle()->LockOrUnlockSession(view->GetSession());
        break;
    case kSessionOptions:
        view->OnSessionOptions();
        break;
    }
}

ChildFrameFilter::ChildFrameFilter(QMdiSubWindow* frame, TabMenu* menu)
    : QObject(frame), m_frame(frame), m_menu(menu), m_maximized(frame->isMaximized())
{
    frame->setContextMenuPolicy(Qt::CustomContextMenu);
    frame->installEventFilter(this);
}

bool ChildFrameFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_frame)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+W is the terminal's (erase a word), not the frame's close key.
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_W) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::Close) {
        // The tab's close button, the tab menu's Close and its key ask as
        // Disconnect does; the program's own closes have asked already.
        TermView* view = ViewOfFrame(m_frame);
        if (view && !m_frame->property(kClosedByProgram).toBool() && !view->GetDocument()->CanCloseTab()) {
            event->ignore();
            return true;
        }
        // The tab goes with its connection: the session ends (its log with
        // the last line shown) instead of running on without a window.
        if (view)
            view->GetDocument()->OnTabClosing();
    } else if (event->type() == QEvent::Resize) {
        // The user resizes a frame by dragging its border; the area's own
        // re-tiling when it resizes, and a maximise or restore, are not the user's.
        bool byUser = m_dragging && !m_frame->isMaximized() && !m_frame->isMinimized();
        auto* resize = static_cast<QResizeEvent*>(event);
        if (TermView* view = ViewOfFrame(m_frame)) {
            // Restoring from maximised resizes before the state change is told,
            // and a frame made maximised first shows at a stand-in size: the
            // session keeps its size until it returns to its configured one.
            if ((m_maximized || !resize->oldSize().isValid()) && !m_frame->isMaximized())
                view->MarkRelayout();
            view->OnFrameResized(resize->oldSize(), resize->size(), byUser);
        }
    } else if (event->type() == QEvent::WindowStateChange) {
        // Back from maximised: a session that opened meanwhile was not tiled.
        Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState() & ~Qt::WindowActive;
        Qt::WindowStates now = m_frame->windowState() & ~Qt::WindowActive;
        m_maximized = now.testFlag(Qt::WindowMaximized);
        if (old.testFlag(Qt::WindowMaximized) && now == Qt::WindowNoState) {
            // Once the frame has its normal geometry, and before the re-tile.
            if (TermView* view = ViewOfFrame(m_frame))
                QTimer::singleShot(0, view, [view] { view->ReturnToConfiguredSize(); });
            if (auto* window = qobject_cast<MainFrameWindow*>(m_frame->window()))
                QTimer::singleShot(0, window, &MainFrameWindow::AutomaticallyTile);
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_dragging = false;
    } else if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            m_dragging = true;
        if (mouse->button() == Qt::RightButton) {
            m_menu->Popup(m_frame, mouse->globalPos());
            event->accept();
            return true;
        }
    }
    return false;
}

}  // namespace Halyard
