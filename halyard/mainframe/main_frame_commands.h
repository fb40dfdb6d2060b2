// The main window's command states, status fields and caption kept in step
// with the active session, and the key-map menu functions that trigger the
// window's actions. Sessions report their changes to the window's frame,
// which hands them here: nothing is polled.
//
//   window->GetCommands()->Refresh();
//   window->GetCommands()->DoMenuFunction(48, otherSession);
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "foundation/text/vstring.h"
#include "halyard/mainframe/command_states.h"

class QAction;
class QLabel;
class QTimer;
class QMdiSubWindow;

namespace Halyard {

class MainFrameWindow;
class TermSession;
class WindowSessionManager;

// What the window's menus ask of the application, set once by the program:
// the global options dialog, the About box and the settings export and
// import, each over the window that asked.
enum class AppCommand { kGlobalOptions, kAbout, kExportSettings, kImportSettings };
void SetApplicationCommand(AppCommand command, std::function<void(QWidget*)> run);
// False, and nothing shown, when the program set none.
bool RunApplicationCommand(AppCommand command, QWidget* parent);

// The facts the command rules read, taken from a live session.
SessionFacts FactsOf(TermSession* session);

// "Show Window Size Indicator" and the other status field texts.
QString WindowSizeText(bool anySession, bool shown, int rows, int columns);
QString CursorPositionText(bool anySession, bool shown, int row, int column);
// Left-aligned in `width` characters.
QString PaddedText(const QString& text, int width);

// What follows the key map editor for the active session: nothing, the
// question whether to use the file just saved, or a reload of its own file.
enum class KeymapFollowUp { kNothing, kAskToUseSaved, kReload };
KeymapFollowUp KeymapFollowUpOf(bool wasConnected, const VString& sessionFile, const VString& savedFile);

class MainFrameCommands : public QObject {
    Q_OBJECT
public:
    explicit MainFrameCommands(MainFrameWindow* window);
    ~MainFrameCommands() override;
    // The rows and columns of the active session.
    void ShowSizeField(TermSession* session);

    // Every state, field and the caption from the active session (or none).
    void Refresh();
    // The session commands act on: a menu function's while it runs, else the active one.
    TermSession* GetTargetSession() const;
    // Runs a key-map menu function; false for a code that is none (scroll
    // and theme codes among them). A given session that is not the active
    // one is the actions' target only while the action runs.
    bool DoMenuFunction(int code, TermSession* session);
    // The action a menu function code triggers; null for none.
    QAction* ActionOfFunction(int code) const;
    // Set from the command line before the window shows.
    void SetCommandLineFlags(bool noMenu, bool noToolbar, bool noSave);
    // The key map editor for the active session's map (or the default one).
    void ShowKeymapEditor();
    // The TFTP server's state, as the application reports it.
    void SetTftpRunning(bool running);
    // While the focus is outside the terminal (the command window, the
    // session manager) Copy, Paste and Find have no keys, so that the
    // focused pane gets them.
    void ApplyEditShortcuts(bool terminalHasFocus);
    WindowSessionManager* GetSessionManager() const { return m_sessionManager.get(); }
    // The Transfer commands as they stand for `session`, which need not be
    // the active one (files dropped on it); Refresh returns to the active one.
    void ShowTransferStates(TermSession* session);

private slots:
    void OnActivated(bool activated, QMdiSubWindow* window);
    // Every second: the elapsed time and the cursor position of the active session.
    void OnIdleTimer();

private:
    void Apply(const ActionStates& states);
    void ShowNoSession();
    void ShowSession(TermSession* session);
    void UpdateEditShortcuts(TermSession* session);
    void ShowStatusFields(TermSession* session);

    void ShowCursorField(TermSession* session);
    void ShowElapsedField(TermSession* session);
    QLabel* StatusField(int index) const;

    MainFrameWindow* m_window;
    TermSession* m_target = nullptr;
    bool m_noMenu = false;
    bool m_noToolbar = false;
    bool m_noSave = false;
    bool m_tftpRunning = false;
    bool m_terminalHasFocus = true;
    QTimer* m_idleTimer = nullptr;
    std::unique_ptr<WindowSessionManager> m_sessionManager;
};

}  // namespace Halyard
