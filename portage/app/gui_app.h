// The graphical file client's application object: the core's start-up
// steps in the program's order, the main window and the answers to its
// global commands, the report boxes and the exit code.
//
//   QApplication toolkit(argc, argv);
//   GuiApp app;
//   return app.Run(argc, argv);   // the exit status
#pragma once

#include <QObject>

#include <QPointer>

#include <memory>
#include <string>

#include "portage/core/gui_app_base.h"
#include "portage/mainframe/main_frame_commands.h"
#include "portage/transfers/transfer_frame.h"

class AppCommands;
class ChildFrameHost;
class ExplorerFrame;
class ExplorerRouting;
class RemoteDocument;
class LocalDocument;
class QAction;
class MainFrame;
class QMainWindow;
class QMenu;
class MessageBoxDestination;
class RecentFileStorage;
class VIconManager;
class VRecentFileList;

class GuiApp : public QObject, public GuiAppBase, public ITransferWindowHost, public IMainFrameCommands {
    Q_OBJECT
public:
    GuiApp();
    ~GuiApp() override;

    // Runs the event loop from start-up to shutdown; the exit status as the
    // shell sees it.
    int Run(int argc, const char* const* argv);
    // The process's own argument memory (main's argv, as the toolkit left
    // it): once parsed, its secrets are written over there.
    void SetArgumentMemory(char** argv) { m_argumentMemory = argv; }

    QMainWindow* GetMainWindow() const;
    MainFrame* GetMainFrame() const;
    // The recently opened sessions on the main window's File menu; false
    // without a main window.
    bool CreateRecentFileList(QMenu* menu, QAction* place);
    VRecentFileList* GetRecentFileList() const { return m_recentList.get(); }
    // The lists' icons over the file types, made once and shared with the
    // views; false when the stock icons cannot be made.
    bool LoadStockIcons();

    // The options that take effect at once, as they were before a change.
    struct OptionsBefore {
        int mruCount;
        bool logEnabled;
        VString logPath;
        int dataConnectionType;
    };
    OptionsBefore CaptureOptions();
    // After the global options changed: the recent list's size and the log
    // file follow them, and a new FTP data-connection type is offered to
    // every saved session.
    void ApplyGlobalOptions(const OptionsBefore& before);
    // The global commands, answered by the command logic (app_commands.h).
    void OnFileConnect() override;
    void OnFileQuickConnect() override;
    void OnFileOpenURL() override;
    void OnOptionsGlobalOptions() override;
    void OnToolsQuickSynchronize() override;
    void OnToolsSynchronize() override;
    void OnToolsKeyGenerationWizard() override;
    void OnToolsConvertPrivateKey() override;
    void OnToolsManageAgentKeys() override;
    void OnToolsChangeConfigPassphrase() override;
    void OnToolsExportSettings() override;
    void OnToolsImportSettings() override;
    void OnHelpWebPage() override;
    void OnHelpContactSupport() override;
    void OnHelpForumsPage() override;
    void OnHelpAbout() override;
    void OnHelp() override;
    void OnLaunchHalyard() override;
    bool CanRunKeyGenerationWizard() override { return true; }
    bool CanConvertPrivateKey() override { return true; }
    bool CanManageAgentKeys() override { return true; }
    bool LoadNamedSession(const VString& path, SessionConfig*& session, VString& description) override;
    bool LoadUrlSession(const VString& location, SessionConfig*& session, VString& description) override;
    bool OpenSession(SessionConfig* session, const VString& description) override;
    void ApplyGlobalOptions() override;
    void OpenSavedSessions(const std::vector<SessionConfig*>& sessions) override;

    // The main window's questions and the commands built so far; the
    // others keep the interface's defaults.
    bool IsTransferRunning() override { return IsBusy(); }
    bool CanCloseAllDocuments() override;
    void CloseAllDocuments() override;
    void QuitWhenLastWindowCloses() override { SetQuitWhenLastWindowCloses(true); }
    void DetachMainFrame() override;
    // The dockable session manager in the main window.
    void CreateSessionManager() override;
    IRoutedWindow* RoutingFor(ChildFrame* frame) override;
    // The session window the remote template makes for the pending session:
    // its document, its window, then the connection once both exist.
    TemplateDocument* NewSessionDocument(DocumentTemplate* owner);
    TemplateFrame* NewSessionFrame();
    bool OpenMadeSessionWindow(const VString& description);
    bool HasLocalWindow() override { return GetLocalDocument() != nullptr; }
    void OpenLocalWindow() override;
    void CloseLocalWindow() override;
    MessageBoxDestination* GetMessageBoxes() const { return m_messageBoxes.get(); }
    void SetQuitWhenLastWindowCloses(bool quit) { m_quitOnLastWindow = quit; }
    // Ends the event loop with `code`, leaving the run's result as it is.
    void QuitEventLoop(int code);

    // Transfers in foreground windows; while any runs the main window
    // refuses to close.
    void AddBusyTransfer() override { BeginBusy(); }
    void ReleaseBusyTransfer() override { EndBusy(); }
    bool IsTransferBusy() const { return IsBusy(); }

    // The login prompts of an SSH connection, as dialogs.
    // A session without a host asks for one (saved with a saved session).
    bool PromptForHostname(SessionConfig* config) override;
    bool SetUpTransportAuthentication(SSH2::ITransport* transport, IConnectConfig* config, int32_t traceLevel,
                                      SSH2::IAuthenticatorUI** ui) override;

    // The window of the session (0: the local window), when it has one.
    void ActivateDocumentWindow(uint32_t sessionId) override;
    void OnOperationLogLine(uint32_t traceLevel, const LogTextItem* items, unsigned int count, int32_t documentId,
                            uint32_t sessionId) override;
    bool IsTabbedView() override;
    FileSystemDocumentBase* GetCurrentRemoteDocument() const override;
    // The main window as its child frames see it; null before start-up.
    ChildFrameHost* GetFrameHost() const;
    // Kinds of EventSound; nothing for an empty setting.
    void PlayEventSound(int kind) override;
    // Made on first use; its folder follows "Cache Directory" (remote_editing_app.cpp).
    RemoteEditing* GetRemoteEditing() override;
    FileSystemDocumentBase* GetActiveSessionWindow() const override;
    // Through the main window, which broadcasts the change.
    void SaveAndAnnounceGlobalOptions() override;

protected:
    // Replaced by the tests to watch the start-up steps.
    virtual std::unique_ptr<MessageBoxDestination> CreateMessageBoxes();
    TransferWindow* NewTransferWindow(ITransferFrameSink* sink, uint32_t ownerId) override;
    // The reason in a box, then a file dialog at the failed path.
    bool ChooseOtherLogFile(VReportMessageParams& failure, const VString& path, VString& chosen) override;
    // The folder of the personal values, and the move out or back the user
    // asked for at the last run.
    VString ResolvePersonalDataFolder() override;
    void ApplyPersonalDataSettings() override;

private slots:
    void OnInitInstance();
    void OnIdle();
    void OnLastWindowClosed();

private:
    bool InitInstance();
    int ExitInstanceCode();

    int m_argc = 0;
    const char* const* m_argv = nullptr;
    char** m_argumentMemory = nullptr;
    std::unique_ptr<MessageBoxDestination> m_messageBoxes;
    // The answers to the window's global commands.
    std::unique_ptr<AppCommands> m_commands;
    // Deletes itself when it closes.
    QPointer<MainFrame> m_mainWindow;
    std::unique_ptr<RecentFileStorage> m_recentStorage;
    std::unique_ptr<ExplorerRouting> m_routing;
    QPointer<RemoteDocument> m_madeSession;   // between its factory and its opening
    QPointer<ExplorerFrame> m_localFrame;
    QPointer<LocalDocument> m_localDocument;
    std::unique_ptr<VRecentFileList> m_recentList;
    std::unique_ptr<VIconManager> m_icons;
    bool m_quitOnLastWindow = false;
    // The log pane and the transfer windows show the ordinary lines, and
    // the more detailed ones up to the session's trace level.
    LogConsumerScope m_logConsumer{1};
    bool m_running = false;
    std::unique_ptr<RemoteEditing> m_remoteEditing;
    // The idle watch of the editors, and at exit the cache emptied with a
    // list of the edits that never reached the server.
    void PollRemoteEditing();
    std::string RemoteEditCacheFolder();
    void FinishRemoteEditing();
};

extern const char kPortageVersion[];
