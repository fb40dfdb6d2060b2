#include "portage/app/app_commands.h"

#include <QApplication>

#include "config/model/global_config.h"
#include "engine/session/session.h"
#include "engine/session/session_cache.h"
#include "portage/mainframe/main_frame.h"
#include "widgets/mdi/client_area.h"
#include "widgets/widgets/recent_file_list.h"
#include "options/session_manager/connect_view.h"

bool AppCommands::LoadNamedSession(const VString& path, SessionConfig*& session, VString& description)
{
    session = m_sessions.LoadNamedSession(path, description);
    return session != nullptr;
}

bool AppCommands::LoadUrlSession(const VString& location, SessionConfig*& session, VString& description)
{
    session = m_sessions.LoadUrlSession(location, description);
    return session != nullptr;
}

bool AppCommands::OpenSession(SessionConfig* session, const VString& description)
{
    VUnknownPointer<SessionConfig> held(session);
    return held && m_sessions.OpenSession(*held, description);
}

void AppCommands::OpenSavedSessions(const std::vector<SessionConfig*>& sessions)
{
    HeldSessions held;
    for (SessionConfig* session : sessions)
        if (session)
            held.push_back(AddRefPointer(session));
    m_sessions.OpenSavedSessions(held);
}

QWidget* AppCommands::GetMainWindowWidget()
{
    return m_app.GetMainWindow();
}

bool AppCommands::CreateSessionWindow(SessionConfig& session, const VString& description)
{
    DocumentTemplate* remote = m_app.GetRemoteTemplate();
    if (remote == nullptr)
        return false;
    m_pending = VUnknownPointer<SessionConfig>(AddRefPointer(&session));
    m_pendingDescription = description;
    // The window shows itself as it is made; made visible a second time it
    // would be wrapped anew.
    TemplateDocument* document = remote->CreateDocument(false);
    m_pending.Reset();
    m_pendingDescription = VString();
    return document != nullptr && m_app.OpenMadeSessionWindow(description);
}

void AppCommands::NotifyStateChanged()
{
    if (MainFrame* frame = Frame())
        frame->OnFrameworkStateChanged();
}

void AppCommands::ActivateMainWindow()
{
    if (MainFrame* frame = Frame()) {
        frame->raise();
        frame->activateWindow();
    }
}

bool AppCommands::HasSessionManagerPane()
{
    return Frame() && Frame()->GetConnectView();
}

bool AppCommands::IsSessionManagerPaneVisible()
{
    return HasSessionManagerPane() && Frame()->GetConnectView()->isVisible();
}

bool AppCommands::SessionManagerPaneHasFocus()
{
    return HasSessionManagerPane() && ConnectViewHasFocus(Frame()->GetConnectView(), true);
}

void AppCommands::FocusSessionManagerPane()
{
    if (HasSessionManagerPane())
        ConnectViewFocus(Frame()->GetConnectView());
}

VString AppCommands::GetSessionManagerFolder()
{
    return HasSessionManagerPane() ? ConnectViewGetCurrentFolder(Frame()->GetConnectView()) : VString();
}

void AppCommands::CreateRecentFileList()
{
    MainFrame* frame = Frame();
    if (frame == nullptr || !m_app.CreateRecentFileList(frame->FileMenu(), frame->RecentPlace()))
        return;
    QObject::connect(m_app.GetRecentFileList(), &VRecentFileList::EntryTriggered,
                     [this](QObject* action) { m_sessions.OnFileRecentFile(action); });
}

void AppCommands::PlaceAndShowMainWindow(int showCommand)
{
    if (MainFrame* frame = Frame())
        frame->ShowAtStart(showCommand);
}

bool AppCommands::OpenLocalWindowAtStart()
{
    m_app.OpenLocalWindow();
    return true;
}

// The explorer windows tell the application on focus-in which kind was
// active last; the document area's current sub-window can lag behind that.
bool AppCommands::IsLocalWindowActive()
{
    return m_app.IsLocalWindowActive();
}

SessionConfig* AppCommands::GetActiveSessionConfig()
{
    FileSystemDocumentBase* document = m_app.GetActiveRemoteDocument();
    if (document == nullptr)
        return nullptr;
    VUnknownPointer<Session> session(GetSessionCache()->Find(document->GetSessionId()));
    // The cache keeps the session, and the session its configuration,
    // while the window is open.
    return session ? session->GetConfig() : nullptr;
}

VString AppCommands::GetConfigurationFolder()
{
    VString folder;
    bool portable = false;
    m_app.GetConfigurationFolder(folder, portable);
    return folder;
}

void AppCommands::ApplyGlobalOptions(bool)
{
    m_app.ApplyGlobalOptions(m_before);
    if (MainFrame* frame = Frame()) {
        frame->ApplyViewSettings();
        frame->ApplyToolbarStyle();
    }
}

void AppCommands::AnnounceGlobalOptions(bool fileTypesChanged)
{
    if (MainFrame* frame = Frame())
        frame->AnnounceGlobalOptions(fileTypesChanged);
}

void AppCommands::SaveAndAnnounceGlobalOptions()
{
    if (MainFrame* frame = Frame())
        frame->SaveAndAnnounceGlobalOptions(false);
}

void AppCommands::AnnounceSessionChange()
{
    if (MainFrame* frame = Frame())
        frame->BroadcastSessionChange(false, false);
}

void AppCommands::RefreshSessionTree()
{
    if (MainFrame* frame = Frame())
        frame->RefreshConnectView();
}
