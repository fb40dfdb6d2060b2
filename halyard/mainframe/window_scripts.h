// The scripts of one main window: the script end of each tab, made when a
// script first runs there and gone with the tab (it follows a tab moved to
// another window); what the window answers a script (its tabs, its state,
// its dialogs); the Script menu's recorder.
//
//   window->GetScripts()->RunScriptFile(session, "/home/ann/login.py");
#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "halyard/scripting/script_host.h"

namespace Halyard {

class CommandWindow;
class MainFrameWindow;
class ScriptRecorder;
class ScriptSession;
class TermSession;
class TermView;

// The missing file's question, and the title of a tab opened to run a script.
const uint32_t kMsgScriptFileMissing = 0x6100029E;
const uint32_t kMsgScriptTabTitle = 0x6100029F;
// The Run dialog's title and accept button.
const uint32_t kMsgSelectScript = 0x61000298;
const uint32_t kMsgRunLabel = 0x61000299;

// A script runs in the session's tab, in any main window.
bool IsScriptRunningIn(TermSession* session);
// Ends the tab's script and recorder, in any window; a closing window
// calls it before its sessions disconnect.
void StopSessionScript(TermSession* session);

// Connects the recent-script list to the window's Script menu slots.
void WireScriptActions(MainFrameWindow* window);

class WindowScripts : public QObject, public IScriptHost {
    Q_OBJECT
public:
    explicit WindowScripts(MainFrameWindow* window);
    ~WindowScripts() override;

    // The script ends of every main window answer through their own window.
    static void Install();
    // Stops every tab's script, in any window (before the interpreter ends).
    static void StopAll();

    // Runs the file in the session's tab, which remembers it as the last
    // script run; a missing file asks whether to drop it from the recent
    // list. False when nothing started (the reason was shown).
    bool RunScriptFile(TermSession* session, const std::string& path);
    // In the active tab, or in a new tab opened for it.
    bool RunScript(const std::string& path);
    // The Script menu's Run: a file chosen in the open dialog, which
    // proposes the last script run.
    bool ChooseAndRunScript();
    // A tab on the "Default" session, not connected, titled for the script.
    TermSession* OpenScriptTab();
    bool IsScriptRunning(TermSession* session) const;
    // The user ends the session's script.
    void CancelScript(TermSession* session);

    // The recorder of the Script menu, on the active tab (a new one when
    // the window has none).
    bool StartRecording();
    // Detaches the recorder and asks where to save it; false when nothing was saved.
    bool StopRecording();
    void CancelRecording();
    // The recorder's file question, replaced by tests.
    using SaveRecording = bool (*)(ScriptRecorder& recorder);
    static void SetSaveRecording(SaveRecording save);

    // --- IScriptHost ---
    int GetTabCount() override;
    TermSession* GetTab(int index) override;
    int GetTabIndex(TermSession* session) override;
    TermSession* GetActiveTab() override;
    ScriptSession* GetScriptSession(TermSession* session) override;
    void ActivateTab(TermSession* session) override;
    void CloseTab(TermSession* session) override;
    TermSession* CloneTab(TermSession* session, bool sftp) override;
    TermSession* OpenTab(SessionConfig* config) override;
    bool IsWindowActive() override;
    std::u32string GetWindowCaption() override;
    void SetWindowCaption(const std::u32string& caption) override;
    int GetWindowState() override;
    void ShowWindow(int state) override;
    void ActivateWindow() override;
    std::u32string GetCommandText() override;
    void SetCommandText(const std::u32string& text) override;
    bool IsCommandWindowVisible() override;
    void ToggleCommandWindow() override;
    bool GetSendToAll() override;
    bool SetSendToAll(bool on) override;
    void SendCommandWindow() override;
    std::u32string Prompt(const std::u32string& prompt, const std::u32string& title, const std::u32string& answer,
                          bool password) override;

private:
    TermView* ViewOf(TermSession* session) const;
    CommandWindow* Pane() const;
    // The session of the tab added since `before` tabs were counted.
    TermSession* NewestTab(const std::vector<TermSession*>& before);
    std::vector<TermSession*> Sessions() const;

    MainFrameWindow* m_window;
};

}  // namespace Halyard
