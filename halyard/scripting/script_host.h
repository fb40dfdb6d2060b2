// What scripts reach beyond their own session: the tabs of the window, the
// window and its command window, the clipboard and the program's limits.
// The main window serves it; until then a test or a stand-in does. Called
// on the user-interface thread only, except where noted.
#pragma once

#include <string>
#include <vector>

class SessionConfig;

namespace Halyard {

class ScriptSession;
class TermSession;

class IScriptHost {
public:
    virtual ~IScriptHost() = default;

    // Tabs, counted from 0.
    virtual int GetTabCount() = 0;
    virtual TermSession* GetTab(int index) = 0;
    // -1 when the window holds no such tab.
    virtual int GetTabIndex(TermSession* session) = 0;
    virtual TermSession* GetActiveTab() = 0;
    // The script end of a tab the window holds.
    virtual ScriptSession* GetScriptSession(TermSession* session) = 0;
    virtual void ActivateTab(TermSession*) {}
    virtual void CloseTab(TermSession* session) = 0;
    // A new tab with a copy of the session, or an SFTP tab over its
    // connection, already connecting; null when refused.
    virtual TermSession* CloneTab(TermSession*, bool /*sftp*/) { return nullptr; }
    // A new tab connecting with the configuration; null when refused.
    virtual TermSession* OpenTab(SessionConfig*) { return nullptr; }

    // The main window.
    virtual bool IsWindowActive() { return false; }
    virtual std::u32string GetWindowCaption() { return std::u32string(); }
    virtual void SetWindowCaption(const std::u32string&) {}
    // 0 hidden, 1 normal, 2 minimised, 3 maximised.
    virtual int GetWindowState() { return 0; }
    virtual void ShowWindow(int) {}
    virtual void ActivateWindow() {}

    // The command window.
    virtual std::u32string GetCommandText() { return std::u32string(); }
    virtual void SetCommandText(const std::u32string&) {}
    virtual bool IsCommandWindowVisible() { return false; }
    virtual void ToggleCommandWindow() {}
    virtual bool GetSendToAll() { return false; }
    // False when the global options forbid sending to all sessions.
    virtual bool SetSendToAll(bool) { return true; }
    virtual void SendCommandWindow() {}

    // The dialogs a script shows: the button pressed; the text entered and
    // the file chosen, empty when cancelled.
    virtual int MessageBox(const std::u32string& text, const std::u32string& caption, unsigned flags);
    virtual std::u32string Prompt(const std::u32string&, const std::u32string&, const std::u32string&, bool)
    {
        return std::u32string();
    }
    virtual std::u32string FileOpenDialog(const std::u32string&, const std::u32string&, const std::u32string&,
                                          const std::u32string&)
    {
        return std::u32string();
    }

    // The clipboard, as plain text.
    virtual std::u32string GetClipboardText();
    virtual void SetClipboardText(const std::u32string& text);
};

void SetScriptHost(IScriptHost* host);
IScriptHost* GetScriptHost();
// The host of the window that holds the session's tab: each main window
// serves its own tabs. Without a finder, or when it knows no window for
// the session, the host set above.
using ScriptHostFinder = IScriptHost* (*)(TermSession* session);
void SetScriptHostFinder(ScriptHostFinder finder);
IScriptHost* GetScriptHost(TermSession* session);

// The program's script arguments ("/ARG" values, or a button's argument
// text); scripts started by the user see them. User-interface thread.
void SetProgramScriptArguments(const std::vector<std::string>& arguments);
std::vector<std::u32string> GetProgramScriptArguments();

// The "/MAX_COLS" limit of the command line; any thread.
void SetScriptMaxColumns(int columns);
int GetScriptMaxColumns();

// The script arguments of a command line: the word after each "/ARG".
std::vector<std::u32string> ParseScriptArguments(const std::u32string& commandLine);
// An argument text split at blanks and tabs; a quoted part (" or ') keeps
// its blanks and loses its quotes, and "" is an empty argument.
std::vector<std::string> SplitArgumentText(const std::string& text);

}  // namespace Halyard
