/*
 * Ties the recent entries kept in the configuration store to one window's File and Script menus.
 * Each list pairs a storage with a VRecentFileList that refreshes when its menu is about to show.
 * AddSession and AddScript feed the lists; a chosen session comes back through OnFileRecentSession
 * to OpenSession, which loads it from the database and passes it to the window's opening code. The
 * script half exists only with scripting enabled, so its pointers may be null.
 */
#include "halyard/mainframe/recent_lists.h"

#include <QMenu>

#include <algorithm>

#include "config/model/connect_config.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/reports/report_message.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/session_opening.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "widgets/widgets/recent_file_storage.h"

namespace Halyard {

namespace {

const int kDisplayWidth = 30;
const uint32_t kMessageSessionNotFound = 0xE100001B;

// The fallback serves both a missing configuration and a missing option. The bounds apply to
// whatever comes out: for "MRU Count" a stored 25 becomes 9 and a stored -3 becomes 0.
int Clamped(const char* option, int fallback, int most)
{
    GlobalConfig* global = GetGlobalConfig();
    int count = global && global->FindOption(option) ? global->GetNumber(option) : fallback;
    return std::min(std::max(count, 0), most);
}

}  // namespace

int RecentSessionShownCount() { return Clamped("MRU Count", 4, 9); }
int RecentScriptShownCount() { return Clamped("Script MRU Count", 10, 10); }

RecentLists::RecentLists(MainFrameWindow* window, bool scriptingDisabled) : QObject(window), m_window(window)
{
    // The window must have its menu bar by now, as the lists attach to menus and placeholder
    // actions found there by name.
    MainMenuBar* bar = window->GetMenuBar();
    // Made before the list, which is handed a bare pointer to it and does not own it.
    m_sessionStorage = std::make_unique<ProfileRecentFileStorage>("Recent File List Halyard");
    m_sessions = std::make_unique<VRecentFileList>(bar->Menu("menuFile"), bar->Action("actionFileRecentSession"),
                                                   m_sessionStorage.get(), "File%1!d!", RecentSessionShownCount(),
                                                   kDisplayWidth);
    connect(bar->Menu("menuFile"), &QMenu::aboutToShow, m_sessions.get(), &VRecentFileList::UpdateMenu);
    connect(m_sessions.get(), &VRecentFileList::EntryTriggered, this, &RecentLists::OnFileRecentSession);
    // The flag has to be tested by itself: without scripting the menu bar still holds the Script
    // menu and only takes its title off the bar.
    if (scriptingDisabled || !bar->Menu("menuScript"))
        return;
    m_scriptStorage = std::make_unique<ProfileRecentFileStorage>("Recent Script List");
    m_scripts = std::make_unique<VRecentFileList>(bar->Menu("menuScript"), bar->Action("actionScriptRecentScript"),
                                                  m_scriptStorage.get(), "Script%1!d!", RecentScriptShownCount(),
                                                  kDisplayWidth);
    connect(bar->Menu("menuScript"), &QMenu::aboutToShow, m_scripts.get(), &VRecentFileList::UpdateMenu);
}

// The lists save themselves before their storage goes.
RecentLists::~RecentLists()
{
    m_scripts.reset();
    m_sessions.reset();
}

void RecentLists::AddSession(SessionConfig* config)
{
    // A session made for this connection only (quick connect, the command line) is in no database.
    if (!config || !config->IsSaved() || RecentSessionShownCount() == 0)
        return;
    VString path = config->GetSessionPath();
    VString protocol = config->GetTerminalProtocolName();
    // The protocol is compared without regard to case, so "none" is turned away like "None". Such
    // a session has nothing to connect to.
    if (path.IsEmpty() || protocol.IsEmpty() || protocol.CompareNoCase("None") == 0)
        return;
    IConnectConfig* connect = config->GetTerminalConnectConfig();
    if (!connect || connect->GetHostName().IsEmpty())
        return;
    m_sessions->AddEntry(path);
}

void RecentLists::AddScript(const QString& path)
{
    // Without scripting there is no list and the path is dropped silently.
    if (m_scripts)
        m_scripts->AddEntry(VString(path.toUtf8().constData()));
}

void RecentLists::OnFileRecentSession(QObject* action)
{
    VString path = RecentEntryText(action);
    // An action that yields no path is ignored, so no error box appears for it.
    if (!path.IsEmpty())
        OpenSession(QString::fromUtf8(path.GetString()));
}

void RecentLists::OpenSession(const QString& path)
{
    QByteArray utf8 = path.toUtf8();
    VProfileStore store(nullptr);
    // Stays null when the store has no root key, so an unavailable database is reported in the
    // same way as a session that is gone.
    VUnknownPointer<SessionConfig> config;
    if (store.GetRootKey())
        config = SessionDatabase(*store.GetRootKey()).LoadSession(utf8.constData());
    // The entry is removed in its escaped form: a path "Lab/R&D" is looked for as "Lab/R&&D", and
    // the bare path would not match it.
    if (!config.Get()) {
        VReportMessageParams message(kMessageSessionNotFound);
        message.AddArgument(utf8.constData());
        VReportMessageBox(m_window, message, kBoxOk | kBoxIconError, nullptr);
        // The list holds the path in its menu form.
        m_sessions->RemoveEntry(VString(QString(path).replace("&", "&&").toUtf8().constData()));
        return;
    }
    // TN3270 sessions open in windows whatever the option says. Others open here while "Open
    // Sessions In Tab" is on, which is also the default, and in windows when it is off.
    bool tn3270 = config->GetTerminalConfig().m_emulation.GetValue().CompareNoCase("TN3270") == 0;
    int mode = tn3270 || !GlobalOptionOn("Open Sessions In Tab", true) ? kOpenInWindows : kOpenHere;
    m_window->GetOpening()->OpenSession(config.Get(), mode, false);
}

}  // namespace Halyard
