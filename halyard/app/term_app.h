// The terminal client's application object: start-up in a fixed order
// before the event loop, the sessions the command line asks for, the
// hand-over of a command line to a running instance, and shutdown with an
// exit status that says whether the start worked.
//
//   QApplication toolkit(argc, argv);
//   TermApp app(argc, argv);
//   return app.Run();
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/unknown.h"
#include "foundation/runtime/broadcast.h"
#include "foundation/text/version_text.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/app/term_command_line.h"
#include "halyard/runtime/connect_arguments.h"

class GlobalConfig;
class QMenu;
class MessageBoxDestination;
class SessionConfig;

namespace Halyard {


// Results of a start that did not reach the event loop; the exit status
// is the low byte of the code (255 when that is 0).
const uint32_t kMessageInitFailed = 0xE10000A8;
const uint32_t kMessageConfigPathInaccessible = 0xE10000B8;
const uint32_t kMessageNewProcessFailed = 0x61000281;
const uint32_t kMessageProcessorUnsupported = 0xE1000084;
const uint32_t kMessageMaxColumnsChanged = 0x61000291;
const uint32_t kMessageProtocolUnusable = 0xE1000053;
const uint32_t kMessageUsage = 0x61000323;

// "/?", and "-?", "/help", "--help" and the like (letter case ignored).
bool IsHelpSwitch(const std::string& word);
const uint32_t kResultStartFailed = 0xE00000FF;

// The program's version and release, as the About box shows them.
extern const VVersionInfo kHalyardVersion;
extern const char kHalyardRelease[];

// Sessions to open, each with one reference.
using SessionList = std::vector<VUnknownPointer<SessionConfig>>;

class TermApp : public QObject, public VBroadcastSink {
    Q_OBJECT
public:
    TermApp(int argc, char** argv);
    ~TermApp() override;

    // Start-up, the event loop when it succeeded, shutdown: the exit status.
    int Run();

    bool InitInstance();
    // The code the run ends with.
    uint32_t ExitInstance();
    uint32_t GetResultCode() const { return m_resultCode; }

    TermCommandLine& GetCommandLine() { return m_commandLine; }
    const VString& GetConfigFolder() const { return m_configFolder; }
    // Empty while the personal values stay in the configuration folder.
    const VString& GetPersonalFolder() const { return m_personalFolder; }
    // Settings files leave the personal values out; never when /F named the folder.
    bool UsesPersonalDataFolder() const { return !m_folderGiven && !m_personalFolder.IsEmpty(); }
    bool IsScriptingAllowed() const { return m_pythonAllowed; }
    MainFrameWindow* GetWindow() const { return m_window.data(); }

    // Hands this run's arguments to another running instance; true when
    // one took them.
    bool ForwardCommandLine();
    // News from the other instances: changed options and sessions.
    void OnBroadcast(uint32_t id, bool flag, IPacket* packet) override;
    // Kind 2048 on the hand-over channel: the forwarded sessions open in this
    // instance's window while "Single Instance" is set; otherwise it declines.
    void OnHandOver(uint32_t id, IPacket* packet);
    // The arguments of a forwarded or typed command line, as at start-up.
    void ProcessForwardedArguments(const std::vector<std::string>& arguments);

    // Help > About, modal.
    void ShowAboutDialog(QWidget* parent);
    // Tools > Export Settings and Import Settings: the settings dialog over
    // the configuration folder; an import is read anew here and announced.
    void RunSettingsDialog(bool import, QWidget* parent);
    // The global options dialog, opened again while it asks for that; false
    // when it was cancelled. A changed "Max Columns" is said to take effect
    // at the next start. With "Auto Save Options" the accepted options are
    // saved before the other instances hear of them.
    bool RunGlobalOptionsDialog();
    // Whether the system names a default printer.
    bool HasDefaultPrinter() const;

    // The Window menu's list of main windows, oldest first, `current`'s
    // entry checked, rebuilt under `widget` and added to `menu` when given;
    // a chosen entry reaches `current`'s OnWindowMenuList.
    void BuildWindowMenu(QWidget* widget, MainFrameWindow* current, QMenu* menu);
    // 135-144: that entry of the list is chosen.
    void ActivateWindowMenuEntry(int code, MainFrameWindow* current);
    // The window `step` entries after `current`, wrapping.
    void ActivateNextWindow(int step, MainFrameWindow* current);

    // A copy of this program with the relaunch arguments and `extra`, each
    // one argument: a session name can never become a switch.
    bool LaunchNewProcess(const QStringList& extra);

    // The sessions the items name, or the ad-hoc session on "Default" they
    // describe; every failure is shown. False when one failed.
    bool CollectCommandLineSessions(CommandLineItems& items, SessionList& sessions);
    // Protocol switch or "name:" prefix, then the protocol's own parser.
    bool ApplyConnectionArguments(CommandLineItems& items, bool firewall, const std::string& firewallName,
                                  SessionConfig* session, const std::string& logName);

public slots:
    // The key tools installed at start-up, without a parent window; nothing without one.
    void OnToolsCreatePublicKey();
    void OnToolsConvertPrivateKey();

protected:
    // A message box without parent; tests record instead.
    virtual void ShowReport(VReportMessageParams& report);
    // The same with the information icon.
    virtual void ShowInformation(VReportMessageParams& report);
    // The dispatcher made before anything else; false with the reason.
    virtual bool CreateDispatcher(VReportMessageParams& failure);
    // The configuration folder dialog for a folder that failed its check;
    // false when the user cancelled.
    virtual bool AskConfigFolder(const VString& failed, VString& chosen);
    // The processor offers what the program needs (MMX, SSE, SSE2).
    virtual bool IsProcessorSupported();
    // The per-user data folder of the application.
    virtual VString GetDataFolder();

private:
    // Where the instances' broadcast sockets live: the messages folder of
    // the per-user folders, which a test program sets to its own.
    VString GetBroadcastFolder();
    bool InitializeConfiguration(SessionList& sessions);
    void InstallPlatformHooks();
    bool SetUpConfigurationFolder(const VString& given);
    VString ResolvePersonalFolder();
    bool ParseCommandLine(CommandLineItems& items);
    bool RunSettingsTransfer();
    void StartPythonEngine();
    void OpenStartupSessions(CommandLineItems& items, SessionList& sessions);
    void Fail(uint32_t code);
    void InstallScriptServices();
    // Opens each session in a tab; `script` (may be empty) runs in each.
    void OpenSessions(SessionList& sessions, const std::string& script);

    std::vector<std::string> m_arguments;   // after the program
    std::string m_program;
    TermCommandLine m_commandLine;
    std::string m_menuToolbar;
    VString m_configFolder;
    VString m_personalFolder;
    bool m_folderGiven = false;
    int m_startMaxColumns = 0;
    bool m_handOver = false;
    uint32_t m_resultCode = 0;
    bool m_pythonAllowed = false;
    bool m_dispatcherMade = false;
    bool m_resolverStarted = false;
    bool m_runtimeReady = false;
    QPointer<MainFrameWindow> m_window;
    std::unique_ptr<MessageBoxDestination> m_boxes;
    // The channel of this configuration folder's instances that command
    // lines are handed over through.
    std::unique_ptr<VBroadcastSink> m_handOverSink;
};

}  // namespace Halyard
