// What the application's answers to the main window's global commands run
// on: opening sessions, the terminal client, and the Tools, Options and Help
// commands, each logic of its own file, bound here to the running program
// and its main window. The application forwards the commands to it.
#pragma once

#include <memory>

#include "config/model/session_config.h"
#include "portage/app/gui_app.h"
#include "portage/app/startup_sessions.h"
#include "portage/app/terminal_launch.h"
#include "portage/app/tools_commands.h"
#include "portage/synchronize/synchronize_frame.h"

class AppCommands : public ISessionOpenHost,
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

    // The main window's commands that carry data.
    bool LoadNamedSession(const VString& path, SessionConfig*& session, VString& description);
    bool LoadUrlSession(const VString& location, SessionConfig*& session, VString& description);
    bool OpenSession(SessionConfig* session, const VString& description);
    void OpenSavedSessions(const std::vector<SessionConfig*>& sessions);
    void LaunchTerminalClient() { LaunchTerminalClientFromWindow(*this); }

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
    bool LoadStockIcons() override { return m_app.LoadStockIcons(); }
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
    ChildFrameHost* GetDocumentArea() override { return m_app.GetFrameHost(); }
    // The session windows the synchronize wrote to show what it did.
    void OnSynchronizeItemDone(TransferRequest* request, uint32_t status, bool last) override
    {
        m_app.ProcessTransferCompletion(request, status, last);
    }

private:
    MainFrame* Frame() const { return m_app.GetMainFrame(); }

    GuiApp& m_app;
    SessionOpener m_sessions;
    ToolsCommands m_tools;
    VUnknownPointer<SessionConfig> m_pending;
    VString m_pendingDescription;
    int m_connectionHint = -1;
    GuiApp::OptionsBefore m_before{};
};
