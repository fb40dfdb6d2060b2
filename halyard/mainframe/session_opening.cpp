#include "halyard/mainframe/session_opening.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QTimer>

#include "config/model/connect_config.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "foundation/reports/report_message.h"
#include "halyard/mainframe/geometry_warning.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/recent_lists.h"
#include "halyard/mainframe/resize_lock.h"
#include "halyard/mainframe/session_lifecycle.h"
#include "halyard/mainframe/startup_prompts.h"
#include "halyard/mainframe/window_session_manager.h"
#include "halyard/session/term_doc.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "options/session_manager/connect_view.h"
#include "options/session_manager/quick_connect_dialog.h"
#include "options/session_tree/session_tree_widget.h"

namespace Halyard {

namespace {

const uint32_t kMessageProtocolUnusable = 0xE1000053;
const char kProgramName[] = "Halyard";
const char kLocalShell[] = "Local Shell";

std::function<bool(const QStringList&)>& Launcher()
{
    static std::function<bool(const QStringList&)> launch;
    return launch;
}

bool IsTn3270(SessionConfig* config)
{
    return config->GetTerminalConfig().m_emulation.GetValue().CompareNoCase("TN3270") == 0;
}

// Connected, connecting, or waiting to reconnect.
bool InUse(TermSession* session)
{
    return session->IsConnected() || session->HasStreamOrCountdown() || session->IsLocked();
}

}  // namespace

void SetNewInstanceLauncher(std::function<bool(const QStringList& arguments)> launch)
{
    Launcher() = std::move(launch);
}

bool GlobalOptionOn(const char* name, bool fallback)
{
    GlobalConfig* global = GetGlobalConfig();
    return global && global->FindOption(name) ? global->GetFlag(name) : fallback;
}

QStringList SessionArguments(SessionConfig* config)
{
    QStringList arguments;
    IConnectConfig* connect = config->GetActiveConnectConfig();
    VString firewall = connect ? connect->GetFirewallName() : VString("None");
    if (!firewall.IsEmpty() && firewall.CompareNoCase("None") != 0)
        arguments << "/FIREWALL" << QString::fromUtf8(firewall.GetString());
    return arguments << "/S" << QString::fromUtf8(config->GetSessionPath().GetString());
}

SessionOpening::SessionOpening(MainFrameWindow* window) : m_window(window), m_onTop(window) {}

SessionOpening::~SessionOpening() = default;

bool SessionOpening::IsWindowEmpty() const
{
    std::vector<TermViewTab*> tabs = m_window->GetTabs();
    if (tabs.empty())
        return true;
    if (tabs.size() > 1)
        return false;
    TermSession* only = tabs.front()->GetView()->GetSession();
    return !only->IsConnected() && only->GetState() != kStateConnecting && !only->HasStreamOrCountdown();
}

bool SessionOpening::OpenSessionInWindow(SessionConfig* config, int mode, bool newTab, bool reuse)
{
    if (!config)
        return false;
    if (!config->IsTerminalUsable()) {
        VReportMessageParams unusable(kMessageProtocolUnusable);
        unusable.AddArgument(config->GetTerminalProtocolName().GetString());
        unusable.AddArgument(config->GetSessionPath().GetString());
        unusable.AddArgument(kProgramName);
        VReportMessageBox(m_window, unusable, kBoxOk | kBoxIconInformation, nullptr);
        return false;
    }
    if (!GlobalOptionOn("Reuse Disconnected Tabs", true) && !reuse)
        newTab = true;
    m_onTop.Apply(config->GetTerminalConfig().m_alwaysOnTop);
    bool opened;
    if (m_window->GetSessionCount() == 0) {
        opened = CreateSessionTab(config, newTab);
        // Placed once the tab has sized the window, so an edge distance holds for the frame it has.
        PlaceEmptyWindowFor(config);
        // Full screen is a window's state: only the tabbed arrangement takes it from a session.
        if (opened && m_window->IsTabbedArrangement() && config->GetTerminalConfig().m_isFullScreen &&
            !m_window->isFullScreen() && m_window->GetSessionCount() == 1)
            m_window->OnViewFullScreen();
    } else if (IsWindowEmpty() && !newTab) {
        opened = CreateSessionTab(config, newTab);
    } else if (mode == kOpenHere) {
        WarnGeometryDiffers(m_window, config);
        opened = CreateSessionTab(config, newTab);
    } else if (GlobalOptionOn("Launch New Windows in a Separate Process", false)) {
        opened = LaunchInNewInstance({config});
        if (opened)
            m_window->GetRecentLists()->AddSession(config);
    } else {
        MainFrameWindow* window = MakeWindowFor(config);
        return window->GetOpening()->OpenSession(config, kOpenHere, false);
    }
    if (opened && m_window->GetSessionCount() == 1)
        UpdateArrangementUi(m_window, true);
    return opened;
}

void SessionOpening::PlaceEmptyWindowFor(SessionConfig* config)
{
    if (!m_window->IsTabbedArrangement())
        return;
    const TerminalConfig& terminal = config->GetTerminalConfig();
    bool savedStates = GlobalOptionOn("Save Session Window State", false);
    const VWindowPlacement& saved = terminal.m_windowPlacement.GetValue();
    if (savedStates && saved.showCommand == 3)
        return;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (terminal.m_usePosition) {
        if (m_window->HasCommandLinePosition() || !primary)
            return;
        // A coordinate not marked as from the left or top counts from the other edge.
        QRect screen = primary->availableGeometry();
        QSize frame = m_window->frameGeometry().size();
        int x = terminal.m_xFromLeft ? int(terminal.m_xPosition)
                                     : screen.width() - frame.width() - int(terminal.m_xPosition);
        int y = terminal.m_yFromTop ? int(terminal.m_yPosition)
                                    : screen.height() - frame.height() - int(terminal.m_yPosition);
        m_window->MoveKeepingOnScreen(QPoint(x, y));
    } else if (savedStates && !m_window->isFullScreen() && (saved.right != 0 || saved.bottom != 0)) {
        m_window->MoveKeepingOnScreen(QPoint(saved.left, saved.top));
    }
}

bool SessionOpening::CreateSessionTab(SessionConfig* config, bool newTab)
{
    TermSession* active = m_window->GetActiveSession();
    TermView* reused = nullptr;
    if (active && !newTab && !InUse(active))
        for (TermViewTab* tab : m_window->GetTabs())
            if (tab->GetView()->GetSession() == active)
                reused = tab->GetView();
    VReportMessageParams report;
    bool connected;
    if (reused) {
        active->ApplyConfig(config, true);
        std::string name = m_window->MakeUniqueTabName(active, "");
        active->SetTitle(VString(name.c_str()), true, true);
        m_window->RefreshTitle(active);
        m_window->ShowCaptionOf(active);
        m_window->GetRecentLists()->AddSession(config);
        reused->setFocus();
        connected = reused->GetDocument()->Connect(report);
    } else {
        connected = m_window->OpenSession(config, report);
    }
    // The tab stays when its connection could not start; the reason is shown.
    if (!connected && report.GetCode())
        VReportMessageBox(m_window, report, kBoxOk | kBoxIconError, nullptr);
    return true;
}

MainFrameWindow* SessionOpening::MakeWindowFor(SessionConfig* config)
{
    if (m_window->isMaximized() || m_window->isFullScreen()) {
        auto* window = new MainFrameWindow(false, m_window->GetFrame()->GetMaxColumns());
        if (m_window->isFullScreen()) {
            window->show();
            window->OnViewFullScreen();
        } else {
            window->showMaximized();
        }
        return window;
    }
    // A session that places its own window, or saved window states, keep the first placement.
    bool ownPlace = (m_window->IsTabbedArrangement() && config->GetTerminalConfig().m_usePosition) ||
                    GlobalOptionOn("Save Session Window State", false);
    if (!ownPlace)
        return m_window->MakeWindowBeside();
    auto* window = new MainFrameWindow(false, m_window->GetFrame()->GetMaxColumns());
    window->show();
    return window;
}

void SessionOpening::ConnectSessions(const std::vector<SessionConfig*>& sessions, int mode)
{
    if (sessions.size() > 1 && mode == kOpenInWindows && !IsWindowEmpty()) {
        if (GlobalOptionOn("Launch New Windows in a Separate Process", false))
            LaunchInNewInstance(sessions);
        else
            OpenSessionsInNewWindow(sessions);
        return;
    }
    m_window->activateWindow();
    m_window->raise();
    ConnectSessionList(sessions, mode);
}

void SessionOpening::ConnectSessionList(const std::vector<SessionConfig*>& list, int mode)
{
    size_t count = list.size();
    bool serialize = GlobalOptionOn("Serialize Connections", false);
    for (SessionConfig* config : list) {
        if (!config)
            continue;
        if (serialize) {
            m_pending.push_back(AddRefPointer(config));
            continue;
        }
        // Several sessions for new windows go together into this one.
        int own = IsTn3270(config) ? kOpenInWindows : (mode == kOpenInWindows && count > 1 ? kOpenHere : mode);
        OpenSession(config, own, false);
        if (mode == kOpenFirstElsewhere)
            mode = kOpenHere;
    }
    if (m_attempt.Get() || m_pending.empty())
        return;
    VUnknownPointer<SessionConfig> first = std::move(m_pending.front());
    m_pending.pop_front();
    int firstMode = mode == kOpenInWindows && count >= 2 ? kOpenHere : mode;
    if (!OpenQueued(first.Get(), firstMode))
        ConnectNextQueued();
}

bool SessionOpening::OpenQueued(SessionConfig* config, int mode)
{
    bool tn3270 = IsTn3270(config);
    if (!OpenSession(config, tn3270 ? kOpenInWindows : mode, !GlobalOptionOn("Reuse Disconnected Tabs", true)))
        return false;
    // A TN3270 session opens in a window of its own and holds nothing up.
    if (tn3270)
        return false;
    TermSession* opened = m_window->GetActiveSession();
    if (!opened || ConnectionAttemptEnded(opened))
        return false;
    m_attempt = AddRefPointer(opened);
    return true;
}

void SessionOpening::ConnectNextQueued()
{
    while (!m_pending.empty()) {
        VUnknownPointer<SessionConfig> next = std::move(m_pending.front());
        m_pending.pop_front();
        if (OpenQueued(next.Get(), kOpenHere))
            return;
    }
}

void SessionOpening::OnSessionChanged(TermSession* session)
{
    if (!session || m_attempt.Get() != session || !ConnectionAttemptEnded(session))
        return;
    m_attempt = VUnknownPointer<TermSession>();
    ConnectNextQueued();
}

bool SessionOpening::LaunchInNewInstance(const std::vector<SessionConfig*>& list)
{
    QStringList arguments;
    for (SessionConfig* config : list)
        if (config)
            arguments << SessionArguments(config);
    return Launcher() && Launcher()(arguments);
}

MainFrameWindow* SessionOpening::OpenSessionsInNewWindow(const std::vector<SessionConfig*>& list)
{
    MainFrameWindow* window = list.empty() ? m_window->MakeWindowBeside() : MakeWindowFor(list.front());
    window->GetOpening()->ConnectSessionList(list, kOpenInWindows);
    return window;
}

// --- the File menu ---

void SessionOpening::ConnectFromPaneOrDialog(bool inTabs)
{
    WindowSessionManager* manager = m_window->GetCommands()->GetSessionManager();
    QWidget* pane = manager->GetConnectView();
    if (auto* view = qobject_cast<ConnectView*>(pane))
        if (view->isVisible() && ConnectViewHasFocus(view, true)) {
            // The pane's choice opens in this window.
            view->ConnectSelectionInTabs(true);
            return;
        }
    bool chosen = ShowConnectDialog(m_window, inTabs ? "Connect in Tab" : "Connect");
    pane = manager->GetConnectView();
    // Cancelled with a hidden pane: the pane comes forward with the focus,
    // once its bar has laid itself out.
    if (chosen || !pane || pane->isVisible())
        return;
    QPointer<QWidget> hidden(pane);
    QTimer::singleShot(0, m_window, [hidden] {
        auto* view = qobject_cast<ConnectView*>(hidden.data());
        if (!view)
            return;
        if (view->isVisible())
            view->GetTree()->setFocus();
        else
            ConnectViewFocus(view);
    });
}

void SessionOpening::OnFileConnect() { ConnectFromPaneOrDialog(false); }

void SessionOpening::OnTabNew() { ConnectFromPaneOrDialog(true); }

void SessionOpening::OnFileQuickConnect() { QuickConnect(m_window); }

void SessionOpening::OnFileConnectLocalShell()
{
    if (GetProtocolModuleRegistry().Find(kLocalShell) < 0)
        return;
    // Made from "Default" as quick connect makes its session; the dialog is never shown.
    QuickConnectDialog maker("", kProductTerminalClient, m_window, true);
    VUnknownPointer<SessionConfig> config = AddRefPointer(maker.GetSession());
    if (!config)
        return;
    config->SetActiveProtocolName(kLocalShell);
    OpenSession(config.Get(), GlobalOptionOn("Open Sessions In Tab", true) ? kOpenHere : kOpenInWindows, false);
}

void SessionOpening::WireActions()
{
    MainMenuBar* menus = m_window->GetMenuBar();
    auto wire = [this, menus](const char* name, void (SessionOpening::*run)()) {
        if (QAction* action = menus->Action(name))
            QObject::connect(action, &QAction::triggered, m_window, [this, run] { (this->*run)(); });
    };
    wire("actionFileConnect", &SessionOpening::OnFileConnect);
    wire("actionFileConnectGroup", &SessionOpening::OnFileConnect);
    wire("actionTabNew", &SessionOpening::OnTabNew);
    wire("actionFileQuickConnect", &SessionOpening::OnFileQuickConnect);
    wire("actionFileConnectLocalShell", &SessionOpening::OnFileConnectLocalShell);
    m_onTop.Wire();
}

}  // namespace Halyard
