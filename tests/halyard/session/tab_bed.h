// A terminal tab for tests: stand-ins for the view, the main window and its
// tab manager that record what they are told, around a real document and
// session; and session configurations for the raw and local-shell peers.
#pragma once

#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "config/model/session_config.h"
#include "config/ini_backend.h"
#include "config/profile_store.h"
#include "foundation/qt_test_loop.h"
#include "foundation/runtime/resolver.h"
#include "halyard/session/term_doc.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/streams/stream_factories.h"
#include "tests/protocols/protocol_test_support.h"
#include "tests/support/temp_dir.h"

namespace twtest {

// One widget application per test program, in a configuration folder of its own.
inline void TabTestApp()
{
    // QApplication keeps references to argc and argv for its whole life, so they must outlive this
    // call.
    static int argc = 1;
    static char name[] = "tw_tab_test";
    static char* argv[] = {name, nullptr};
    static TempDir* folder = nullptr;
    // The folder pointer also marks the set-up as done, so later calls return without doing
    // anything and callers needn't know who came first.
    if (!folder) {
        folder = &ProgramTempDir("tabconfig");
        // Comes before the other steps so that a profile store opened from here on reads and
        // writes in the temporary folder.
        SetIniFileStoreFactory(new VIniFileStoreFactory(folder->path().c_str(), folder->path().c_str()));
        // A test may have made the application already (a second one would
        // take over the first's globals).
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        if (!GetProcessResolver())
            StartProcessResolver();
        Halyard::InstallStreamFactories();
        RegisterModules({"Raw", "Local Shell"}, 3);
    }
}

// The screen's rows, each ended by "\n"; characters past ASCII as "?".
inline std::string ScreenText(Halyard::TermScreen* screen)
{
    std::string text;
    for (int r = 0; r < screen->GetRows(); ++r) {
        const Halyard::ITerminalRow* row = screen->GetRow(r);
        // Goes by code point, so a character past ASCII gives one "?" and not one for each of its
        // UTF-8 bytes.
        for (char32_t c : row->GetText(row->GetUsedLength()))
            text += c < 128 ? char(c) : '?';
        text += "\n";
    }
    return text;
}

// The row the cursor is on, without trailing blanks; characters past ASCII as "?".
inline std::string CursorRowText(Halyard::TermScreen* screen)
{
    const Halyard::ITerminalRow* row = screen->GetRow(screen->GetCursorRow());
    std::string text;
    for (char32_t c : row->GetText(row->GetUsedLength()))
        text += c < 128 ? char(c) : '?';
    // On a blank row the search gives npos, and npos + 1 wraps to 0, which erases everything. For
    // "$ " it gives 0, so the text is cut from index 1 and "$" stays.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Calls are kept as text in the order they came, and tests compare whole lists. Recording one of
// the methods that are silent now would therefore break tests that expect an exact list.
class StandInTabManager : public Halyard::ITabManager {
public:
    bool IsActive(Halyard::TermSession*) override { return active; }
    void Refresh() override { calls.push_back("refresh"); }
    void UpdateTab(Halyard::TermSession*) override {}
    VString ComputeTitle(SessionConfig*) override { return "tab"; }
    // Only the function's number is kept; its text arguments are dropped.
    void ExecuteKeyFunction(Halyard::TermSession*, int function, const VString&, const VString&, bool) override
    {
        calls.push_back("function " + std::to_string(function));
    }
    void ResizeTab(Halyard::TermSession*, int rows, int columns) override
    {
        calls.push_back("resize " + std::to_string(rows) + "x" + std::to_string(columns));
    }

    bool active = true;
    std::vector<std::string> calls;
};

// The main window; its frame timer runs the session's receive passes.
class StandInFrame : public Halyard::ITermMainFrame {
public:
    // Each tick runs one receive pass. The timer stops itself when a pass returns false or there
    // is no session, and StartFrameTimer sets it going again when more data comes.
    StandInFrame()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (!session || !session->OnDataAvailable())
                timer.stop();
        });
    }
    bool IsActive() override { return true; }
    void Activate(int) override {}
    bool IsTabbed() override { return true; }
    void Update() override {}
    bool IsClosing() override { return false; }
    void Close() override { calls.push_back("close"); }
    void UpdateTitle(Halyard::TermSession*) override {}
    void RefreshStatusBar() override {}
    void StartFrameTimer() override
    {
        // Starting a running QTimer begins its interval afresh, so frequent calls could keep
        // putting off the next pass.
        if (!timer.isActive())
            timer.start();
    }
    void RefreshMenus() override {}
    void UpdateActions(Halyard::TermSession*, bool) override {}
    void SetTabText(Halyard::TermSession*, const VString&) override {}
    bool IsCommandWindowVisible() override { return commandWindow; }
    void ToggleCommandWindow() override
    {
        // The state really flips, so one toggle too many hides the window again and can be seen by
        // a test.
        commandWindow = !commandWindow;
        calls.push_back("toggle-command-window");
    }
    Halyard::TermSession* GetActiveSession() override { return session; }
    void DetachSession(Halyard::TermSession*) override { calls.push_back("detach"); }
    void Relayout() override { calls.push_back("relayout"); }
    Halyard::ITabManager* GetTabManager() override { return &tabs; }
    bool IsLastSession(Halyard::TermSession*) override { return last; }
    bool ConfirmTabClose(Halyard::TermSession*) override { return true; }
    void ShowHostMessage(Halyard::TermSession*, const VString& text) override
    {
        calls.push_back(std::string("host-message ") + text.GetString());
    }

    StandInTabManager tabs;
    // Not owned. TabBed sets it once the document has made its session and clears it before the
    // document goes.
    Halyard::TermSession* session = nullptr;
    QTimer timer;
    bool commandWindow = false;
    // With the default the tab counts as the last one, which lets the exit-with-last-session
    // setting close the window.
    bool last = true;
    std::vector<std::string> calls;
};

class StandInView : public Halyard::ITermTabView {
public:
    explicit StandInView(StandInFrame* frame) : frame_(frame) {}
    void StartIdleTimer() override { calls.push_back("idle-on"); }
    void StopIdleTimer() override { calls.push_back("idle-off"); }
    void SetMainWindowTitle(const VString&) override {}
    void RefreshConnectionIcon() override {}
    void ShowStatusMessage(const VString&) override {}
    void AlertMainWindow() override {}
    void SetKeyHandled(bool handled) override { keyHandled_ = handled; }
    bool IsKeyHandled() override { return keyHandled_; }
    // Counted apart from `calls`, so that repaints don't upset comparisons of the whole list.
    void Repaint() override { ++repaints; }
    Halyard::ITermMainFrame* GetMainFrame() override { return frame_; }
    QWidget* GetWidget() override { return nullptr; }
    void CloseDocument() override { calls.push_back("close-document"); }
    void ClearScrollback() override { calls.push_back("clear-scrollback"); }
    void SelectFont(bool narrow) override { calls.push_back(narrow ? "font narrow" : "font normal"); }

    std::vector<std::string> calls;
    int repaints = 0;

private:
    StandInFrame* frame_;
    bool keyHandled_ = false;
};

// The three objects of a tab.
struct TabBed {
    // The members, the frame's QTimer among them, are built before this body runs. A configuration
    // from MakeSessionConfig has already brought up the application by then, and the call here
    // finds nothing left to do.
    explicit TabBed(SessionConfig* config, int rows = 24, int columns = 80)
    {
        TabTestApp();
        doc.reset(new Halyard::TermDoc(&view, config, rows, columns));
        frame.session = doc->GetSession();
    }
    // The order matters: disconnect, stop the timer, then run what is queued while the document
    // and session still exist. Only after that is the frame's pointer cleared and the document
    // destroyed, so no late call meets a dead session.
    ~TabBed()
    {
        if (session()->IsConnected())
            session()->Disconnect();
        frame.timer.stop();
        twtest::UntilQueuedRan();
        frame.session = nullptr;
        doc.reset();
    }
    Halyard::TermSessionQt* session() { return doc->GetSession(); }
    // The screen's rows joined by "\n", trailing blanks dropped.
    std::string Screen()
    {
        std::string text = ScreenText(session()->GetScreen());
        // Only the end is trimmed, so blank rows above the text stay and a blank screen gives "".
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    // The view keeps a pointer to the frame, and the document one to the view, so they are
    // declared in that order and destroyed in the reverse.
    StandInFrame frame;
    StandInView view{&frame};
    std::unique_ptr<Halyard::TermDoc> doc;
};

// A session of the named protocol; one reference for the caller.
inline SessionConfig* MakeSessionConfig(const char* protocol, const char* name, int port = 0)
{
    TabTestApp();
    SessionConfig* config = new SessionConfig();
    config->SetSessionName(name);
    config->SetTerminalProtocolName(protocol);
    // Port 0 leaves host and port unset, as a local shell needs neither.
    if (port) {
        config->GetTerminalConnectConfig()->SetHostName("127.0.0.1");
        config->GetTerminalConnectConfig()->SetPort(uint16_t(port));
    }
    return config;
}

}  // namespace twtest
