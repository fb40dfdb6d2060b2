/*
 * Turns a saved name, an address, a dialog's choice or the start command line into session
 * windows. The loaders return a session with one reference and fill in a description for its log;
 * OpenSession then checks the protocol, asks for a missing host and has the host object make the
 * window. Start-up keeps a fixed order: icons, start dialog, recent-file list, main window, docked
 * session manager, local window, sessions. The command line is held in m_commandLine while
 * ProcessStartupCommandLine runs, and the overrides read it there.
 */
#include "portage/app/startup_sessions.h"

#include <QAction>
#include <QObject>

#include "config/model/connect_config.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/model/session_from_command_line.h"
#include "config/profile_store.h"
#include "engine/session/connect_credentials.h"
#include "foundation/reports/report_router.h"
#include "foundation/text/control_text.h"
#include "foundation/text/tokenize.h"
#include "portage/app/recent_sessions.h"
#include "portage/core/log_file_destination.h"
#include "portage/core/transfer_command_line.h"
#include "portage/dialogs/open_url_dialog.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "widgets/widgets/recent_file_list.h"
#include "options/session_manager/connect_library.h"

namespace {

GlobalConfig* Options() { return ::GetGlobalConfig(); }

// Null when the store cannot be opened.
template <class F>
auto WithSessions(F use) -> decltype(use(std::declval<SessionDatabase&>()))
{
    // The store and the database live for this one call, so a result must not point into either.
    // Without a root key the result is value-initialised: a null session, 0 or false. IsEmpty then
    // reads as false, the same as for a database that has sessions.
    VProfileStore store(nullptr);
    VProfileKey* root = store.GetRootKey();
    if (root == nullptr)
        return decltype(use(std::declval<SessionDatabase&>()))();
    SessionDatabase sessions(*root);
    return use(sessions);
}

VString Describe(const char* format, const VString& insert)
{
    VString text;
    text.FormatMessage(format, insert.GetString());
    return text;
}

// An address as the logs may show it: a password it carries is left out.
VString AddressWithoutPassword(const VString& address)
{
    std::string text = address.GetString();
    size_t scheme = text.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    size_t end = text.find('/', start);
    // The search runs backwards from the first slash after the scheme, so an "@" in the path does
    // not count. Taking the last "@" also covers one inside the password: "ann:p@w@host" becomes
    // "ann@host".
    size_t at = text.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < start)
        return address;
    size_t colon = text.find(':', start);
    // A colon behind the "@" belongs to the port, so "ann@host:22" stays as it is.
    if (colon != std::string::npos && colon < at)
        text.erase(colon, at - colon);
    return VString(text.c_str());
}

// The local window opens unless it was closed when the program last ended;
// a record never stored (empty) opens it too.
bool LocalWindowWasOpen()
{
    // The window stays closed for one kind of record only: showCommand 0 together with a rectangle
    // that has a width or a height. A rectangle of all zeros counts as never stored.
    VWindowPlacement placement;
    return !Options()->GetPlacement("LocalFrame Window Size", placement) || placement.showCommand != 0 ||
           (placement.right <= placement.left && placement.bottom <= placement.top);
}

bool IsDefaultName(const VString& path)
{
    // Matches the top-level name in three spellings and in any case. A session such as
    // "Work/Default" is not matched and opens like others.
    return path.CompareNoCase("default") == 0 || path.CompareNoCase("\\default") == 0 ||
           path.CompareNoCase("/default") == 0;
}

class LibraryDialogs : public ISessionDialogs {
public:
    int RunConnect(bool dockable, QWidget* parent, HeldSessions& chosen) override
    {
        int mode = 0;
        int result = RunConnectDialog("Connect", true, dockable, parent, mode);
        // The selection is read before ClearSelectedSessions empties it. Each pointer goes
        // straight into a holder in `chosen`, which releases it later; null entries are skipped.
        // The clearing also runs after a cancel, so no selection is left over for the next run.
        if (result == kResultOk)
            for (int i = 0; i < GetSelectedSessionCount(); ++i)
                if (SessionConfig* session = GetSelectedSession(i))
                    chosen.emplace_back(session);
        ClearSelectedSessions();
        return result;
    }
    int RunQuickConnect(const VString& folder, QWidget* parent, SessionConfig*& session) override
    {
        return RunQuickConnectDialog(session, folder.GetString(), kProductFileClient, parent, false);
    }
    int RunOpenUrl(QWidget* parent, VString& text) override
    {
        OpenUrlDialog dialog(&text, parent);
        return dialog.DoModal();
    }
};

}  // namespace

ISessionDialogs& GetLibrarySessionDialogs()
{
    // Made at the first call and shared by all openers that use the default argument. It has no
    // members, so sharing it carries nothing from one dialog to the next.
    static LibraryDialogs dialogs;
    return dialogs;
}

void SessionOpener::ShowProtocolUnusable(SessionConfig& session)
{
    // The arguments are added in the order protocol, session, product, which must agree with the
    // inserts in the message's text.
    VReportMessageParams message(kSessionProtocolUnusable);
    message.AddArgument(session.GetTransferProtocolName().GetString());
    message.AddArgument(session.GetSessionName().GetString());
    message.AddArgumentWide(GetProductName(kProductFileClient).GetString());
    VReportMessageBox(m_host.GetMainWindowWidget(), message, kBoxOk | kBoxIconInformation, nullptr);
}

void SessionOpener::ReportNotFound(const VString& name)
{
    VReportMessageParams message(kSessionNotFound);
    message.AddArgument(name.GetString());
    RouteReportMessage(kTopicCritical, &message);
}

bool SessionOpener::OpenSession(SessionConfig& session, const VString& description)
{
    // A session that lacks only its host is asked for it below.
    if (!session.IsTransferUsable()) {
        ShowProtocolUnusable(session);
        return false;
    }
    // A cancelled host question ends the opening before any window is made and before the host
    // object is told of a change.
    if (!m_host.PromptForHostname(session))
        return false;
    session.SetParentWindow(m_host.GetMainWindowWidget());
    bool made = m_host.CreateSessionWindow(session, description);
    // Sent whether or not a window was made; the caller learns the outcome from the return value.
    m_host.NotifyStateChanged();
    return made;
}

bool SessionOpener::OpenSessionWithCommandLineOverrides(SessionConfig& session, const VString& description)
{
    // m_commandLine is null outside start-up, and a session may have no transfer configuration. In
    // both cases the overrides are skipped and the session opens with its own settings.
    IConnectConfig* transfer = session.GetTransferConnectConfig();
    const TransferCommandLine* line = m_commandLine;
    // The value "FIREWALL", in any case, stands for the switch given without a name, so it must be
    // tested before the branch that takes the value as a firewall's name.
    if (transfer && line && line->firewallName.CompareNoCase("FIREWALL") == 0) {
        // A bare FIREWALL: the "Default" session's, for a session without one.
        if (transfer->GetFirewallName().CompareNoCase("None") == 0) {
            // The "Default" session is loaded just to read its firewall and is released at the end
            // of this block. Nothing changes when it cannot be loaded or has no transfer protocol.
            // A session whose firewall is not "None" never gets here and keeps its own.
            VUnknownPointer<SessionConfig> fallback(
                WithSessions([](SessionDatabase& db) { return db.LoadSession("Default"); }));
            IConnectConfig* other = fallback ? fallback->GetTransferConnectConfig() : nullptr;
            if (other && fallback->HasTransferProtocol())
                transfer->SetFirewallName(other->GetFirewallName().GetString());
        }
    } else if (transfer && line && !line->firewallName.IsEmpty()) {
        transfer->SetFirewallName(line->firewallName.GetString());
    }
    // The key file and the passphrase are set through a separate interface of the transfer
    // configuration. A configuration that does not offer it gives null, and both overrides are
    // left out.
    ISshKeyOverrides* keys = transfer && line ? QueryHeldInterface<ISshKeyOverrides>(transfer, IID_ISshKeyOverrides)
                                               : nullptr;
    if (keys && !line->identityFile.IsEmpty())
        keys->SetIdentityFileOverride(line->identityFile.GetString());
    if (keys && !line->passphrase.IsEmpty())
        keys->SetPassphraseOverride(line->passphrase.GetString());
    return OpenSession(session, description);
}

SessionConfig* SessionOpener::LoadNamedSession(const VString& name, VString& description)
{
    // The hint is read by the next session window, so one left from an earlier opening is reset
    // before anything here can return.
    m_host.SetPendingConnectionHint(-1);
    // An empty name gives null without a message, unlike a name that is not found.
    if (name.IsEmpty())
        return nullptr;
    VUnknownPointer<SessionConfig> session(
        WithSessions([&](SessionDatabase& db) { return db.LoadSession(name.GetString()); }));
    if (!session) {
        ReportNotFound(name);
        return nullptr;
    }
    if (!session->HasTransferProtocol()) {
        ShowProtocolUnusable(*session);
        return nullptr;
    }
    // Reached only after the session has loaded and has a transfer protocol, so a name that fails
    // does not get onto the list.
    AddToRecentFiles(name);
    description = Describe("session %1!s!", name);
    // Detach gives the holder's reference to the caller. Returning the plain pointer would let the
    // holder release the session on the way out.
    return session.Detach();
}

SessionConfig* SessionOpener::LoadUrlSession(const VString& text, VString& description)
{
    m_host.SetPendingConnectionHint(-1);
    VReportMessageParams error;
    VProfileStore store(nullptr);
    // The store stays open in this function while the text is read against its root key. On
    // failure `error` carries the reason to the report below.
    SessionConfig* session =
        store.GetRootKey() ? LoadSessionFromCommandLine(*store.GetRootKey(), text.GetString(), error) : nullptr;
    if (session == nullptr) {
        RouteReportMessage(kTopicCritical, &error);
        return nullptr;
    }
    // The description goes to the session's log, so it is built from the shortened address while
    // the session itself was loaded from the full text.
    description = Describe("address %1!s!", AddressWithoutPassword(text));
    return session;
}

bool SessionOpener::OpenSavedSession(SessionConfig& session)
{
    m_host.SetPendingConnectionHint(-1);
    AddToRecentFiles(session.GetSessionPath());
    return OpenSession(session, Describe("session %1!s!", session.GetSessionName()));
}

void SessionOpener::OpenSavedSessions(HeldSessions& sessions)
{
    m_host.ActivateMainWindow();
    for (VUnknownPointer<SessionConfig>& session : sessions) {
        // Moving the reference into a local releases it at the end of each pass, before the next
        // session is opened. The vector keeps empty holders until it is cleared, and an entry that
        // is already null is passed over.
        VUnknownPointer<SessionConfig> held(std::move(session));
        if (held)
            OpenSavedSession(*held);
    }
    sessions.clear();
}

void SessionOpener::Connect(bool focusPane)
{
    // An existing pane counts as dockable even when the option is off, so the dialog may be
    // answered by the pane that is there.
    bool dockable = Options()->GetFlag("Use Dockable Session Manager") || m_host.HasSessionManagerPane();
    HeldSessions chosen;
    if (m_dialogs.RunConnect(dockable, m_host.GetMainWindowWidget(), chosen) == kResultOk) {
        OpenSavedSessions(chosen);
        return;
    }
    chosen.clear();
    // The docked manager answers Cancel and connects later by itself, so this path is also its
    // normal one. Start-up passes false for focusPane and the focus stays where it is.
    if (focusPane && m_host.HasSessionManagerPane() && m_host.IsSessionManagerPaneVisible())
        m_host.FocusSessionManagerPane();
}

void SessionOpener::QuickConnect()
{
    // The pane's folder is used only while the pane has the focus; otherwise the dialog gets an
    // empty folder.
    VString folder = m_host.SessionManagerPaneHasFocus() ? m_host.GetSessionManagerFolder() : VString();
    VUnknownPointer<SessionConfig> session;
    int result = m_dialogs.RunQuickConnect(folder, m_host.GetMainWindowWidget(), session.InOut());
    // Both tests are needed: an OK without a session must not reach the dereference below.
    if (result != kResultOk || !session)
        return;
    m_host.SetPendingConnectionHint(-1);
    // The option decides whether the entry is offered to the list; AddToRecentFiles then still
    // turns away a session that was not saved.
    if (Options()->GetFlag("Save New Connect Entries"))
        AddToRecentFiles(session->GetSessionPath());
    OpenSession(*session, VString("quick connect"));
}

void SessionOpener::OpenUrl()
{
    VString text;
    if (m_dialogs.RunOpenUrl(m_host.GetMainWindowWidget(), text) != kResultOk)
        return;
    VString description;
    VUnknownPointer<SessionConfig> session(LoadUrlSession(text, description));
    if (session)
        OpenSession(*session, description);
}

bool SessionOpener::OpenRecentFile(const VString& name)
{
    VString description;
    VUnknownPointer<SessionConfig> session(LoadNamedSession(name, description));
    return session && OpenSession(*session, description);
}

void SessionOpener::OnFileRecentFile(QObject* action)
{
    // RecentEntryText gives the name to load, while the action's data holds the entry in the form
    // the list keeps. RemoveEntry needs that second form, or a name with "&" would not match.
    VString name = RecentEntryText(action);
    VString description;
    VUnknownPointer<SessionConfig> session(LoadNamedSession(name, description));
    // The entry is kept once its session loads, even if the opening then fails or the host
    // question is cancelled. Only a failed load takes it off the list.
    if (session) {
        OpenSession(*session, description);
        return;
    }
    // The list keeps each entry as its menu text ("&" doubled).
    VRecentFileList* list = m_host.GetRecentFileList();
    auto* entry = qobject_cast<QAction*>(action);
    if (list && entry)
        list->RemoveEntry(VString(entry->data().toString().toUtf8().constData()));
}

void SessionOpener::AddToRecentFiles(const VString& name)
{
    VRecentFileList* list = m_host.GetRecentFileList();
    // Checked before the database is read. There is no list when the "MRU Count" option is 0, and
    // adding is then a no-op.
    if (list == nullptr || name.IsEmpty())
        return;
    VUnknownPointer<SessionConfig> session(
        WithSessions([&](SessionDatabase& db) { return db.LoadSession(name.GetString()); }));
    // A quick-connect entry that was not saved has no name to come back to.
    if (session && session->IsSaved())
        list->AddEntry(name);
}

void SessionOpener::OpenRememberedSessions(bool autoSessions)
{
    VString joined = Options()->GetText(autoSessions ? "Auto Session Name" : "Remembered Sessions List");
    VStringArray names, paths, invalid;
    VArray<VString> parts;
    SplitString(joined.GetString(), parts, ':');
    // Empty parts and the default session are dropped: "A::Default:B" leaves A and B.
    for (const VString& name : parts)
        if (!name.IsEmpty() && !IsDefaultName(name))
            names.Add(name);
    WithSessions([&](SessionDatabase& db) {
        db.ExpandSessionPaths(names, paths, invalid);
        return 0;
    });
    for (const VString& path : paths) {
        // Tested again because the expansion can yield paths that were not in the stored text.
        if (IsDefaultName(path))
            continue;
        VString description;
        VUnknownPointer<SessionConfig> session(LoadNamedSession(path, description));
        if (session)
            OpenSession(*session, description);
        else
            invalid.Add(path);
    }
    // `invalid` holds the names the expansion rejected and the paths that did not load. A session
    // that loaded but did not open is not among them, as the result of OpenSession is not used
    // here.
    if (invalid.GetCount() == 0)
        return;
    VString list;
    for (const VString& name : invalid) {
        VString shown = name;
        // One leading separator is dropped for display, so "/lab/a" is shown as "lab/a".
        if (shown.GetLength() > 0 && (shown[0] == '\\' || shown[0] == '/'))
            shown = shown.Mid(1);
        if (!list.IsEmpty())
            list += "\n";
        // One name a line: the names' own control characters are escaped.
        list += EscapeControlText(shown.GetString());
    }
    VReportMessageParams message(kSessionsNotStarted);
    message.AddTextArgument(list.GetString());
    RouteReportMessage(kTopicCritical, &message);
}

void SessionOpener::OpenStartSessions(const TransferCommandLine& line)
{
    // Sessions named on the command line go through the overrides; those that the options or the
    // dialogs below bring up do not.
    auto openNamed = [&](const VString& name) {
        VString description;
        VUnknownPointer<SessionConfig> session(LoadNamedSession(name, description));
        if (session)
            OpenSessionWithCommandLineOverrides(*session, description);
    };
    switch (line.kind) {
    case kCommandOpenSession:
        openNamed(line.sessionPath);
        return;
    case kCommandOpenFolder: {
        VStringArray names, paths;
        names.Add(line.sessionFolder);
        // Names that are no session fail one by one with their own message.
        WithSessions([&](SessionDatabase& db) {
            db.ExpandSessionPaths(names, paths, paths);
            return 0;
        });
        for (const VString& path : paths)
            openNamed(path);
        return;
    }
    case kCommandOpenLocation: {
        VString description;
        VUnknownPointer<SessionConfig> session(LoadUrlSession(line.location, description));
        if (session)
            OpenSessionWithCommandLineOverrides(*session, description);
        return;
    }
    default:
        break;
    }
    GlobalConfig* options = Options();
    // The auto session wins when both options are set, since the flag passed to
    // OpenRememberedSessions picks which stored list is read.
    bool autoSessions = options->GetFlag("Use Auto Session");
    bool remembered = options->GetFlag("Use Remembered Sessions");
    bool dockable = options->GetFlag("Use Dockable Session Manager");
    bool connectDialog = options->GetFlag("Show Connect Dialog");
    // Asked before any session is opened, so the choice of dialog below rests on the database as
    // it was at start.
    bool empty = WithSessions([](SessionDatabase& db) { return db.IsEmpty(); });
    if (autoSessions || remembered)
        OpenRememberedSessions(autoSessions);
    // With nothing opened automatically and no docked manager, a database with sessions gets the
    // connect dialog. An empty one has nothing to choose from and falls through to quick connect
    // below.
    if (!autoSessions && !remembered && !dockable) {
        if (connectDialog && !empty) {
            Connect(false);
            return;
        }
        if (!connectDialog) {
            if (options->GetFlag("Show Quick Connect Dialog"))
                QuickConnect();
            return;
        }
    }
    // Also reached after auto or remembered sessions and with the docked manager. An empty
    // database brings up quick connect even if that dialog's own option is off; the return keeps
    // it from being shown twice.
    if (connectDialog && empty) {
        QuickConnect();
        return;
    }
    if (options->GetFlag("Show Quick Connect Dialog"))
        QuickConnect();
}

bool SessionOpener::ProcessStartupCommandLine(const TransferCommandLine& line, int showCommand, bool& sessionsOpened)
{
    sessionsOpened = false;
    m_commandLine = &line;
    // Clears the pointer on each way out of the function. The command line belongs to the caller,
    // and a session opened later must not pick up its firewall, key file or passphrase.
    struct Forget {
        const TransferCommandLine*& line;
        ~Forget() { line = nullptr; }
    } forget{m_commandLine};
    if (!m_host.LoadStockIcons())
        return false;

    HeldSessions start;
    // The start dialogs run before the main window is placed and shown, so a cancel ends the
    // program without it appearing. The chosen sessions wait in `start` until the windows are
    // ready.
    if (line.kind == kCommandConnectDialog) {
        if (m_dialogs.RunConnect(false, nullptr, start) != kResultOk)
            return false;
    } else if (line.kind == kCommandQuickConnectDialog) {
        VUnknownPointer<SessionConfig> made;
        if (m_dialogs.RunQuickConnect(VString(), m_host.GetMainWindowWidget(), made.InOut()) != kResultOk || !made)
            return false;
        start.push_back(std::move(made));
    }

    GlobalConfig* options = Options();
    // The list must exist before the first session is opened, because AddToRecentFiles does
    // nothing without one.
    if (options->GetNumber("MRU Count") > 0)
        m_host.CreateRecentFileList();

    m_host.PlaceAndShowMainWindow(showCommand);

    if (options->GetFlag("Use Dockable Session Manager")) {
        // A session, folder or address on the line suppresses the connect dialog's option here,
        // but not "Show Session Manager", which is tested first.
        bool namedOnLine = line.kind == kCommandOpenSession || line.kind == kCommandOpenFolder ||
                           line.kind == kCommandOpenLocation;
        if (options->GetFlag("Show Session Manager"))
            Connect(false);
        else if (options->GetFlag("Show Connect Dialog") && !namedOnLine &&
                 !WithSessions([](SessionDatabase& db) { return db.IsEmpty(); }))
            Connect(false);
    }

    // A local window that was closed last time is not attempted and is no failure; one that should
    // open and does not ends the start.
    if (LocalWindowWasOpen() && !m_host.OpenLocalWindowAtStart())
        return false;

    // The false returned here does not mean failure: sessionsOpened tells the caller that the
    // dialog's sessions were opened. The start options are not consulted in this case.
    if (!start.empty()) {
        for (VUnknownPointer<SessionConfig>& session : start) {
            VUnknownPointer<SessionConfig> held(std::move(session));
            OpenSavedSession(*held);
        }
        sessionsOpened = true;
        return false;
    }
    OpenStartSessions(line);
    return true;
}
