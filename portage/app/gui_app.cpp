#include "portage/app/gui_app.h"
#include "portage/app/tools_commands.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QEventLoop>
#include <QTimer>

#include "connection/prompts/authenticator_ui.h"
#include "engine/base/log_text.h"
#include "engine/queue/transfer_request.h"
#include "foundation/reports/report_router.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/resolver.h"
#include "foundation/runtime/turn_end.h"
#include "widgets/environment/app_environment.h"
#include "portage/app/app_commands.h"
#include "widgets/dialogs/message_box_destination.h"
#include "portage/app/recent_sessions.h"
#include "config/model/global_config.h"
#include "portage/transfers/transfer_queue_frame.h"
#include "portage/transfers/transfer_queue_view.h"
#include "portage/core/argument_memory.h"
#include "portage/core/stored_command_line.h"
#include "portage/dialogs/config_callbacks.h"
#include "portage/dialogs/prompt_forms.h"
#include "widgets/crash/crash_reporter.h"
#include "widgets/dialogs/message_box.h"
#include "options/session_manager/connect_library.h"
#include "options/session_manager/connect_view.h"
#include "options/session_tree/session_tree_host.h"
#include "config/model/connect_config.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "widgets/mdi/client_area.h"
#include "portage/frames/child_frame.h"
#include "portage/documents/local_document.h"
#include "portage/documents/remote_document.h"
#include "portage/documents/remote_editing.h"
#include "portage/explorer/explorer_frame.h"
#include "portage/explorer/explorer_tri_frame.h"
#include "portage/synchronize/synchronize_session_properties.h"
#include "portage/mainframe/main_frame.h"
#include "portage/app/window_routing.h"
#include "protocols/modules/module_table.h"
#include "protocols/modules/product_modules.h"
#include "protocols/widgets/module_windows.h"
#include "config/config_save_lock.h"
#include "widgets/widgets/icon_manager.h"

const char kPortageVersion[] = "0.1.0 (build 1)";

namespace {

const int kIdleIntervalMs = 500;
// How long the connections' ends may take at exit.
const int kClosingMs = 300;
const uint32_t kOperationLine = 0x613D00C6;

}  // namespace

GuiApp::GuiApp()
{
    // Only when the main window asks for it does its closing end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &GuiApp::OnLastWindowClosed);
    // The engine's questions come as forms here, and the protocols bring their editors and pages.
    InstallDialogPromptForms();
    InstallProtocolWindows();
}

GuiApp::~GuiApp()
{
    if (VIconManager::GetShared() == m_icons.get())
        VIconManager::SetShared(nullptr);
    SetSynchronizePathSource(nullptr);
    if (m_messageBoxes)
        GetReportMessageRouter()->RemoveDestination(m_messageBoxes.get());
}

bool GuiApp::LoadStockIcons()
{
    if (m_icons)
        return true;
    auto icons = std::make_unique<VIconManager>(GetFileTypeManager());
    if (!icons->LoadStockIcons())
        return false;
    m_icons = std::move(icons);
    VIconManager::SetShared(m_icons.get());
    return true;
}

std::unique_ptr<MessageBoxDestination> GuiApp::CreateMessageBoxes()
{
    return std::make_unique<MessageBoxDestination>();
}

int GuiApp::Run(int argc, const char* const* argv)
{
    m_argc = argc;
    m_argv = argv;
    QCoreApplication::setApplicationName("Portage");
    QCoreApplication::setOrganizationName("Tarnwick");
    QCoreApplication::setOrganizationDomain("tarnwick.example");
    QTimer::singleShot(0, this, &GuiApp::OnInitInstance);
    m_running = true;
    int loopCode = qApp->exec();
    // What the last pass of the loop left waiting.
    EndTurnNow();
    m_running = false;
    int exitCode = ExitInstanceCode();
    return ExitStatusOf(loopCode != 0 ? uint32_t(loopCode) : uint32_t(exitCode));
}

ChildFrameHost* GuiApp::GetFrameHost() const
{
    return m_mainWindow.data();
}

MainFrame* GuiApp::GetMainFrame() const
{
    return m_mainWindow.data();
}

QMainWindow* GuiApp::GetMainWindow() const
{
    return m_mainWindow.data();
}

FileSystemDocumentBase* GuiApp::GetActiveSessionWindow() const
{
    MainFrame* frame = GetMainFrame();
    auto* active = frame ? qobject_cast<ChildFrame*>(frame->Area()->GetActiveSubWindow()) : nullptr;
    return FindRemoteDocumentOfFrame(active ? active->AsTemplateFrame() : nullptr);
}

void GuiApp::SaveAndAnnounceGlobalOptions()
{
    if (MainFrame* frame = GetMainFrame())
        frame->SaveAndAnnounceGlobalOptions(false);
    else
        GuiAppBase::SaveAndAnnounceGlobalOptions();
}

void GuiApp::DetachMainFrame()
{
    m_recentList.reset();
    AttachTransferQueueView(nullptr);
}

void GuiApp::CreateSessionManager()
{
    // The pane finds the window's sink itself and attaches to it.
    if (m_mainWindow)
        ShowConnectView(m_mainWindow.data(), true);
}

IRoutedWindow* GuiApp::RoutingFor(ChildFrame* frame)
{
    // The local window this application opened; a session window by the
    // document it owns.
    m_routing.reset();
    if (m_localFrame && frame == m_localFrame.data() && m_localDocument)
        m_routing = ExplorerRouting::For(frame, m_localDocument.data());
    else if (RemoteDocument* remote = frame ? frame->findChild<RemoteDocument*>(QString(), Qt::FindDirectChildrenOnly)
                                            : nullptr)
        m_routing = ExplorerRouting::For(frame, remote);
    return m_routing.get();
}

TemplateDocument* GuiApp::NewSessionDocument(DocumentTemplate* owner)
{
    SessionConfig* pending = m_commands ? m_commands->GetPendingSession() : nullptr;
    if (pending == nullptr || m_mainWindow == nullptr)
        return nullptr;
    m_madeSession = new RemoteDocument(nullptr, owner, pending, this);
    return m_madeSession;
}

namespace {

// The session windows' documents the template holds, in its order.
std::vector<RemoteDocument*> RemoteSessions(DocumentTemplate* remotes)
{
    std::vector<RemoteDocument*> sessions;
    DocumentTemplate::Position position = remotes ? remotes->GetFirstDocPosition() : nullptr;
    while (position) {
        TemplateDocument* listed = remotes->GetNextDoc(position);
        if (RemoteDocument* session = listed ? listed->AsRemoteDocument() : nullptr)
            sessions.push_back(session);
    }
    return sessions;
}

}  // namespace

TemplateFrame* GuiApp::NewSessionFrame()
{
    if (m_madeSession == nullptr)
        return nullptr;
    ExplorerTriFrame* frame = NewExplorerTriFrame(m_madeSession, m_mainWindow.data());
    // The window owns its document and takes it along when it goes.
    m_madeSession->setParent(frame);
    return frame;
}

bool GuiApp::OpenMadeSessionWindow(const VString& description)
{
    RemoteDocument* document = m_madeSession;
    m_madeSession = nullptr;
    if (document == nullptr)
        return false;
    bool opened = document->OpenSessionWindow(description.GetString());
    document->DistinguishTitle(RemoteSessions(GetRemoteTemplate()));
    if (auto* frame = qobject_cast<ExplorerTriFrame*>(document->QObject::parent())) {
        frame->SetTitle(document->GetTitle().GetString());
        // A tab shows its window whole, as the local window's does.
        if (IsTabbedView()) {
            frame->showNormal();
            frame->showMaximized();
        }
        frame->Activate();
    }
    return opened;
}

bool GuiApp::CanCloseAllDocuments()
{
    // The open connections are asked about once, before any window closes.
    const std::vector<RemoteDocument*> sessions = RemoteSessions(GetRemoteTemplate());
    if (!RemoteDocument::ConfirmCloseAll(sessions))
        return false;
    // The session windows first: they may ask about running work.
    bool closing = true;
    for (DocumentTemplate* owner : {GetRemoteTemplate(), GetLocalTemplate()})
        if (closing && owner && !owner->CanCloseAllDocuments())
            closing = false;
    for (RemoteDocument* session : sessions)
        session->ClearCloseConfirmed();
    return closing;
}

void GuiApp::CloseAllDocuments()
{
    for (DocumentTemplate* owner : {GetLocalTemplate(), GetRemoteTemplate()})
        if (owner)
            owner->CloseAllDocuments();
}

void GuiApp::OpenLocalWindow()
{
    if (m_mainWindow == nullptr || GetLocalTemplate() == nullptr || GetLocalDocument() != nullptr)
        return;
    auto* document = new LocalDocument(nullptr, GetLocalTemplate());
    // Drops and pastes of session entries download through the application.
    document->SetApp(this);
    m_localDocument = document;
    ExplorerFrame* frame = NewExplorerFrame(document, m_mainWindow.data());
    m_localFrame = frame;
    // The window owns its document and takes it along when it goes.
    document->setParent(frame);
    // Showing the window runs the event loop: a session typed into the
    // connect bar meanwhile has opened in front, and keeps the front.
    VMdiClientArea* area = m_mainWindow->GetClientArea();
    QMdiSubWindow* opened = area->GetActiveSubWindow();
    // A tab shows its window whole: the default place set above left the
    // window's maximised state in place but not its size.
    if (area->IsTabbedMode()) {
        frame->showNormal();
        frame->showMaximized();
    }
    if (opened && opened != frame)
        area->ActivateSubWindow(opened);
}

void GuiApp::CloseLocalWindow()
{
    FileSystemDocumentBase* document = GetLocalDocument();
    TemplateFrame* frame = document ? document->GetFrame() : nullptr;
    if (frame == nullptr || m_mainWindow == nullptr)
        return;
    ChildFrameIterator frames(m_mainWindow.data());
    while (ChildFrame* window = frames.Next())
        if (window->AsTemplateFrame() == frame)
            window->close();
}

bool GuiApp::IsTabbedView()
{
    return m_mainWindow && m_mainWindow->GetClientArea()->IsTabbedMode();
}

void GuiApp::ActivateDocumentWindow(uint32_t sessionId)
{
    FileSystemDocumentBase* document = sessionId ? FindRemoteDocument(sessionId) : GetLocalDocument();
    TemplateFrame* wanted = document ? document->GetFrame() : nullptr;
    if (wanted == nullptr || m_mainWindow == nullptr)
        return;
    ChildFrameIterator frames(m_mainWindow.data());
    while (ChildFrame* frame = frames.Next())
        if (frame->AsTemplateFrame() == wanted) {
            frame->Activate();
            return;
        }
}

FileSystemDocumentBase* GuiApp::GetCurrentRemoteDocument() const
{
    if (m_mainWindow == nullptr)
        return nullptr;
    // The window the user is in; another only when a local one is active.
    if (FileSystemDocumentBase* active = GetActiveSessionWindow())
        return active;
    ChildFrameIterator frames(m_mainWindow.data());
    while (ChildFrame* frame = frames.Next()) {
        if (frame->IsLocalWindow())
            continue;
        return frame->findChild<RemoteDocument*>(QString(), Qt::FindDirectChildrenOnly);
    }
    return nullptr;
}

void GuiApp::QuitEventLoop(int code)
{
    qApp->exit(code);
}

void GuiApp::OnInitInstance()
{
    if (!InitInstance())
        QuitEventLoop(0);
}

bool GuiApp::InitInstance()
{
    InitUserDataDirectories();
    // The report dialog's own copy has no command line to parse.
    StoredCommandLine& commandLine = GetStoredCommandLine();
    if (IsCrashReportRun(commandLine.GetCount(), commandLine.GetArgv()))
        return StartCrashReporter(commandLine.GetCount(), commandLine.GetArgv());
    // The login prompts and the engine's deferred calls run through the
    // global dispatcher; it reports its own failure in a box.
    if (StartRuntime() != kRuntimeStarted)
        return false;
    InstallKeyToolRunners();
    InstallSettingsTransferRunner();
    m_messageBoxes = CreateMessageBoxes();
    m_messageBoxes->AddTopic(kTopicCritical, "CRITICAL");
    m_messageBoxes->AddTopic(kTopicWarning, "WARNING");
    m_messageBoxes->AddTopic(kTopicInformation, "INFORMATION");
    if (!m_messageBoxes->Create())
        return false;
    GetReportMessageRouter()->AddDestination(m_messageBoxes.get());

    VReportMessageParams message;
    if (!InitCore(message) || !LoadFileClientModules(message, ReportProtocolModuleError)) {
        Fail(kTopicCritical, message);
        return false;
    }
    bool processed = ProcessCommandLine(m_argc, m_argv, kPortageVersion, message);
    // The parsed record holds the secrets now: ps no longer shows them, nor
    // the stored copy.
    std::vector<VString> secrets;
    for (int index : GetCommandLine().secretWords)
        if (index > 0 && index < m_argc)
            secrets.emplace_back(m_argv[index]);
    if (m_argumentMemory == m_argv)
        HideSecretArguments(m_argc, m_argumentMemory, GetCommandLine().secretWords);
    commandLine.HideSecrets(secrets);
    if (!processed)
        return false;
    // Once the /F folder's options are read: the session tree's Properties,
    // multi-edit and New Session open the session options dialog through it.
    InitializeConnectDialogLibrary(EditSessionOptionsFromTree, NewFirewallCallback);
    // The other client, started from the session tree, opens the same folder.
    VString folder;
    bool portable = false;
    if (GetConfigurationFolder(folder, portable))
        SetSiblingLaunchPrefix({"/F", QString::fromUtf8(folder.GetString())});
    if (!RunCommandLine(message))
        return false;
    if (!StartCrashReporter(commandLine.GetCount(), commandLine.GetArgv()))
        return false;

    if (GetLocalTemplate() == nullptr)
        SetDocumentTemplates(
            std::make_unique<DocumentTemplate>(nullptr, nullptr),
            std::make_unique<DocumentTemplate>(
                [this](DocumentTemplate* owner) { return NewSessionDocument(owner); },
                [this](TemplateDocument*) -> TemplateFrame* { return NewSessionFrame(); }));
    m_commands = std::make_unique<AppCommands>(*this);
    SetSynchronizePathSource([this] { return GetSynchronizePrePopulateInfo(); });
    auto* window = new MainFrame(this, this, GetGlobalConfig());
    m_mainWindow = window;
    AttachTransferQueueView(window->Queue()->GetView());
    window->InitializeLayout();
    // Placed and shown, then the local window and the sessions asked for.
    bool sessionsOpened = false;
    if (!m_commands->Sessions().ProcessStartupCommandLine(GetCommandLine(), 1, sessionsOpened) && !sessionsOpened)
        return false;
    QTimer::singleShot(0, this, &GuiApp::OnIdle);
    return true;
}

bool GuiApp::CreateRecentFileList(QMenu* menu, QAction* place)
{
    if (m_mainWindow == nullptr)
        return false;
    m_recentList = CreateRecentSessionList(menu, place, m_recentStorage);
    return true;
}

void GuiApp::OnIdle()
{
    if (!m_running)
        return;
    // The actions' enabled and checked states follow the documents.
    if (m_mainWindow)
        m_mainWindow->OnFrameworkStateChanged();
    PollRemoteEditing();
    QTimer::singleShot(kIdleIntervalMs, this, &GuiApp::OnIdle);
}

void GuiApp::OnLastWindowClosed()
{
    if (m_quitOnLastWindow)
        QuitEventLoop(0);
}

int GuiApp::ExitInstanceCode()
{
    // Reports queued at the end are still shown.
    if (m_messageBoxes)
        m_messageBoxes->ShowPending();
    m_recentList.reset();
    AttachTransferQueueView(nullptr);
    delete m_mainWindow.data();
    m_commands.reset();
    FinishRemoteEditing();
    // The connections the closed windows let go end through posted work and
    // their servers' answers; they get a moment before the dispatcher goes,
    // or their transports stay behind.
    QEventLoop closing;
    QTimer::singleShot(kClosingMs, &closing, &QEventLoop::quit);
    closing.exec();
    ExitInstance();
    StopRuntime();
    return int(GetResultCode());
}

bool GuiApp::SetUpTransportAuthentication(SSH2::ITransport* transport, IConnectConfig* config, int32_t traceLevel,
                                          SSH2::IAuthenticatorUI** ui)
{
    // The engine's transport sink hands the prompts to the login service.
    return AttachSessionAuthenticatorUI(transport, config, traceLevel, ui);
}

bool GuiApp::PromptForHostname(SessionConfig* config)
{
    if (!config)
        return true;
    VString before = config->GetActiveConnectConfig() ? config->GetActiveConnectConfig()->GetHostName() : VString();
    if (!PromptForMissingHostname(config->GetActiveConnectConfig(), config->GetSessionName().GetString(),
                                  m_mainWindow.data()))
        return false;
    if (config->IsSaved() && config->GetActiveConnectConfig()->GetHostName() != before) {
        ConfigSaveLock hold;
        VProfileStore store(nullptr);
        if (VProfileKey* root = store.GetRootKey())
            SessionDatabase(*root).SaveSession(*config);
    }
    return true;
}

TransferWindow* GuiApp::NewTransferWindow(ITransferFrameSink* sink, uint32_t ownerId)
{
    return new TransferFrame(sink, int32_t(ownerId), this, GetFrameHost());
}

void GuiApp::OnOperationLogLine(uint32_t traceLevel, const LogTextItem* items, unsigned int count, int32_t documentId,
                                uint32_t sessionId)
{
    // The session's window shows them in its log; without one they go to
    // the program's output as "%1: %2" with the window's id.
    if (FindRemoteDocument(sessionId)) {
        ShowTransferLogLines(sessionId, traceLevel, items, count, 0);
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        if (!IsLogLineShown(items[i].level, traceLevel))
            continue;
        VReportMessageParams line(kOperationLine);
        VString id;
        id.FormatMessage("%1!05lu!", uintptr_t(uint32_t(documentId)));
        line.AddArgument(id.GetString());
        VString text(items[i].text ? items[i].text : "", int(items[i].text ? items[i].length : 0), kStringNormal);
        line.AddArgument(text.GetString());
        RouteReportMessage(kTopicInformation, &line);
    }
}
