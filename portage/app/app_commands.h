// The application's answers to the main window's global commands: opening
// sessions, the terminal client, and the Tools, Options and Help commands,
// each logic of its own file, here bound to the running program. The window
// lifecycle questions stay with the application object.
#pragma once

#include <memory>

#include "config/model/session_config.h"
#include "portage/app/gui_app.h"
#include "portage/app/startup_sessions.h"
#include "portage/app/terminal_launch.h"
#include "portage/app/tools_commands.h"
#include "portage/mainframe/main_frame_commands.h"
#include "portage/synchronize/synchronize_frame.h"

class AppCommands : public IMainFrameCommands,
                    public ISessionOpenHost,
                    public ITerminalLaunchHost,
                    public IToolsHost,
                    public ISynchronizeWindowHost {
public:
    explicit AppCommands(GuiApp& app) : m_app(app), m_sessions(*this), m_tools(*this) {}

    SessionOpener& Sessions() { return m_sessions; }
    ToolsCommands& Tools() { return m_tools; }
    // The session a new session window is made for, while it is made; the
    // remote document takes it (and the description) in its constructor.
    SessionConfig* GetPendingSession() const { return m_pending.Get(); }
    const VString& GetPendingDescription() const { return m_pendingDescription; }
    int GetPendingConnectionHint() const { return m_connectionHint; }

    // IMainFrameCommands.
    void OnFileConnect() override { m_sessions.Connect(true); }
    void OnFileQuickConnect() override { m_sessions.QuickConnect(); }
    void OnFileOpenURL() override { m_sessions.OpenUrl(); }
    void OnOptionsGlobalOptions() override { m_tools.GlobalOptions(); }
    void OnToolsQuickSynchronize() override { m_tools.QuickSynchronize(); }
    void OnToolsSynchronize() override { m_tools.Synchronize(); }
    void OnToolsKeyGenerationWizard() override { m_tools.KeyGenerationWizard(); }
    void OnToolsConvertPrivateKey() override { m_tools.ConvertPrivateKey(); }
    void OnToolsManageAgentKeys() override { m_tools.ManageAgentKeys(); }
    void OnToolsChangeConfigPassphrase() override { m_tools.ChangeConfigPassphrase(); }
    void OnToolsExportSettings() override { m_tools.ExportSettings(); }
    void OnToolsImportSettings() override { m_tools.ImportSettings(); }
    void OnHelpWebPage() override { m_tools.OpenProductPage(); }
    void OnHelpContactSupport() override { m_tools.OpenSupportPage(); }
    void OnHelpForumsPage() override { m_tools.OpenForumsPage(); }
    void OnHelpAbout() override { m_tools.ShowAbout(); }
    void OnLaunchHalyard() override { LaunchTerminalClientFromWindow(*this); }
    bool CanRunKeyGenerationWizard() override { return m_tools.CanRunKeyGenerationWizard(); }
    bool CanConvertPrivateKey() override { return m_tools.CanConvertPrivateKey(); }
    bool CanManageAgentKeys() override { return m_tools.CanManageAgentKeys(); }
    bool LoadNamedSession(const VString& path, SessionConfig*& session, VString& description) override;
    bool LoadUrlSession(const VString& location, SessionConfig*& session, VString& description) override;
    bool OpenSession(SessionConfig* session, const VString& description) override;
    void CreateSessionManager() override { m_sessions.Connect(false); }
    void ApplyGlobalOptions() override { m_tools.ReloadGlobalOptions(false); }
    void OpenSavedSessions(const std::vector<SessionConfig*>& sessions) override;
    // The window's lifecycle: the application's own answers.
    void OpenLocalWindow() override { Window().OpenLocalWindow(); }
    void CloseLocalWindow() override { Window().CloseLocalWindow(); }
    bool HasLocalWindow() override { return Window().HasLocalWindow(); }
    bool IsTransferRunning() override { return Window().IsTransferRunning(); }
    bool CanCloseAllDocuments() override { return Window().CanCloseAllDocuments(); }
    void CloseAllDocuments() override { Window().CloseAllDocuments(); }
    void RememberOpenSessions() override { Window().RememberOpenSessions(); }
    void QuitWhenLastWindowCloses() override { Window().QuitWhenLastWindowCloses(); }
    void DetachMainFrame() override { Window().DetachMainFrame(); }

    // ISessionOpenHost.
    QWidget* GetMainWindowWidget() override;
    bool CreateSessionWindow(SessionConfig& session, const VString& description) override;
    bool PromptForHostname(SessionConfig& session) override { return m_app.PromptForHostname(&session); }
    void SetPendingConnectionHint(int hint) override { m_connectionHint = hint; }
    void NotifyStateChanged() override;
    void ActivateMainWindow() override;
    bool HasSessionManagerPane() override;
    bool IsSessionManagerPaneVisible() override;
    bool SessionManagerPaneHasFocus() override;
    void FocusSessionManagerPane() override;
    VString GetSessionManagerFolder() override;
    VRecentFileList* GetRecentFileList() override { return m_app.GetRecentFileList(); }
    void CreateRecentFileList() override;
    bool LoadStockIcons() override { return true; }
    void PlaceAndShowMainWindow(int showCommand) override;
    bool OpenLocalWindowAtStart() override;

    // ITerminalLaunchHost.
    bool IsLocalWindowActive() override;
    SessionConfig* GetActiveSessionConfig() override;
    QWidget* GetLaunchParent() override { return GetMainWindowWidget(); }
    VString GetConfigurationFolder() override;

    // IToolsHost.
    ISynchronizeWindowHost* GetSynchronizeHost() override { return this; }
    IImportExportSink* GetImportExportSink() override { return nullptr; }
    VFileTypeManager* GetFileTypes() override { return m_app.GetFileTypeManager(); }
    bool IsConfigurationFolderGiven() override { return !m_app.GetCommandLine().configFolder.IsEmpty(); }
    void CaptureGlobalOptions() override { m_before = m_app.CaptureOptions(); }
    void ApplyGlobalOptions(bool fileTypesChanged) override;
    void AnnounceGlobalOptions(bool fileTypesChanged) override;
    void SaveAndAnnounceGlobalOptions() override;
    void AnnounceSessionChange() override;
    void RefreshSessionTree() override;

    // ISynchronizeWindowHost.
    void AddBusyTransfer() override { m_app.AddBusyTransfer(); }
    void ReleaseBusyTransfer() override { m_app.ReleaseBusyTransfer(); }
    void WriteOperationLog(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                           uint32_t operationId) override
    {
        m_app.OnOperationLogLine(traceLevel, items, count, int32_t(operationId), 0);
    }
    bool IsTabbedView() override { return m_app.IsTabbedView(); }

private:
    IMainFrameCommands& Window() { return m_app; }
    MainFrame* Frame() const { return m_app.GetMainFrame(); }

    GuiApp& m_app;
    SessionOpener m_sessions;
    ToolsCommands m_tools;
    VUnknownPointer<SessionConfig> m_pending;
    VString m_pendingDescription;
    int m_connectionHint = -1;
    GuiApp::OptionsBefore m_before{};
};
