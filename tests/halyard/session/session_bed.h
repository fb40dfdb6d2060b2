// A terminal session over the real streams, with stand-ins for the view,
// the document and the tab manager that record what they are told, and a
// frame timer that runs receive passes while data waits.
#pragma once

#include <gtest/gtest.h>

#include <QTimer>

#include <string>
#include <vector>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "foundation/qt_test_loop.h"
#include "foundation/reports/message_table.h"
#include "foundation/runtime/resolver.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/local_stream.h"
#include "halyard/streams/stream_factories.h"
#include "protocols/modules/module_table.h"
#include "protocols/widgets/module_windows.h"
#include "screen_dump.h"
#include "shell_prompt.h"
#include "widgets/keys/key_info.h"

namespace twtest {

// One key press as the view describes it.
class TestKey : public IKeyInfo {
public:
    TestKey(uint32_t virtualKey, uint16_t character, bool ctrl = false, bool alt = false, bool shift = false)
        : vk_(virtualKey), ch_(character), ctrl_(ctrl), alt_(alt), shift_(shift) {}
    bool IsValid() const override { return true; }
    uint32_t GetVirtualKey() const override { return vk_; }
    uint16_t GetCharacter() const override { return ch_; }
    bool IsExtendedKey() const override { return extended; }
    bool IsModifierKey() const override { return false; }
    void ClearModifiers() override { ctrl_ = alt_ = shift_ = false; }
    void SetAlt(bool on) override { alt_ = on; }
    void SetCtrl(bool on) override { ctrl_ = on; }
    void SetShift(bool on) override { shift_ = on; }
    void SetMeta(bool) override {}
    bool IsAlt() const override { return alt_; }
    bool IsCtrl() const override { return ctrl_; }
    bool IsShift() const override { return shift_; }
    bool IsMeta() const override { return false; }
    bool IsLetter() const override { return vk_ >= 'A' && vk_ <= 'Z'; }
    bool IsDigit() const override { return vk_ >= '0' && vk_ <= '9'; }
    uint32_t GetModifierMask() const override { return (ctrl_ ? 1 : 0) | (shift_ ? 2 : 0) | (alt_ ? 4 : 0); }

    bool extended = false;

private:
    uint32_t vk_;
    uint16_t ch_;
    bool ctrl_, alt_, shift_;
};

class StandInView : public Halyard::ITermView {
public:
    void StartIdleTimer() override { Note("idle-start"); }
    void StopIdleTimer() override { Note("idle-stop"); }
    void SetMainWindowTitle(const VString& title) override { windowTitle = title.GetString(); }
    void RefreshConnectionIcon() override { Note("icon"); }
    void ShowStatusMessage(const VString& text) override { status = text.GetString(); }
    void AlertMainWindow() override { ++alerts; }
    void SetKeyHandled(bool handled) override { keyHandled = handled; }
    bool IsKeyHandled() override { return keyHandled; }
    void OnConnected() override { Note("connected"); }
    void OnDisconnected() override { Note("disconnected"); }
    void ShowTransferProgress(bool showing) override { Note(showing ? "transfer-on" : "transfer-off"); }
    bool GetClipboardText(const VString&, std::u32string* text) override
    {
        *text = clipboard;
        return hasClipboard;
    }
    void Note(const std::string& what) { notes.push_back(what); }
    bool Saw(const std::string& what) const { return std::find(notes.begin(), notes.end(), what) != notes.end(); }

    bool keyHandled = false;
    std::string windowTitle, status;
    std::u32string clipboard;
    bool hasClipboard = true;
    int alerts = 0;
    std::vector<std::string> notes;
};

class StandInTabManager : public Halyard::ITabManager {
public:
    bool IsActive(Halyard::TermSession*) override { return active; }
    void Refresh() override {}
    // Each state the tab is told, as a timer may move it on before a test looks.
    void UpdateTab(Halyard::TermSession* session) override
    {
        ++tabUpdates;
        states.push_back(session->GetTabState());
    }
    VString ComputeTitle(SessionConfig*) override { return VString(title.c_str()); }
    void ExecuteKeyFunction(Halyard::TermSession* session, int function, const VString& argument, const VString&,
                            bool meta) override
    {
        if (function == Halyard::kFunctionSend)
            session->SendKeyString(argument, meta);
        else
            session->ExecuteFunction(function);
    }
    bool active = true;
    int tabUpdates = 0;
    std::vector<int> states;
    std::string title = "host";
};

class StandInDoc : public Halyard::ITermDoc {
public:
    void CloseTab() override { ++closes; }
    void RequestClose() override { ++closes; }
    Halyard::ITermView* GetView() override { return &view; }
    bool IsActive() override { return tabs.active; }
    void UpdateTitle() override { ++titles; }
    Halyard::ITabManager* GetTabManager() override { return &tabs; }
    // Opens only the one name it is told to accept.
    bool Open(const VString& path) override { return !opens.empty() && path == VString(opens.c_str()); }
    void ShowHostMessage(const VString& text) override { hostMessage = text.GetString(); }

    StandInView view;
    std::string opens, hostMessage;
    StandInTabManager tabs;
    int closes = 0;
    int titles = 0;
};

// The session with the toolkit side filled in by the stand-ins.
class BedSession : public Halyard::TermSession {
public:
    BedSession(SessionConfig* config, int rows = 24, int columns = 80) : TermSession(config, rows, columns)
    {
        frame_.setInterval(10);
        QObject::connect(&frame_, &QTimer::timeout, [this] {
            if (!OnDataAvailable())
                frame_.stop();
        });
    }
    Halyard::ITermDoc* GetDocument() override { return withDocument ? &doc : nullptr; }
    // The main window's frame timer.
    void OnDataReady() override
    {
        if (!frame_.isActive())
            frame_.start();
    }
    void ReportError(VReportMessageParams& report) override { reports.push_back(report.GetTextNoNewline()); }
    void Beep() override { ++beeps; }
    // A visual bell's flash may be over before a test looks: each end is
    // noted with whether the screen was still reversed by it.
    int OnTimer(unsigned int id) override
    {
        if (id == Halyard::kTimerVisualBell)
            flashEnds.push_back(GetScreen() && GetScreen()->IsReverseScreen());
        return TermSession::OnTimer(id);
    }

    // The screen's rows, scrollback included, trailing blanks cut, one a line.
    std::string ScreenText()
    {
        std::string all;
        Halyard::TermScreen* screen = GetScreen();
        for (int row = screen->GetFirstRow(); row < screen->GetRows(); ++row) {
            const Halyard::ITerminalRow* line = screen->GetRow(row);
            std::string text = line ? Utf8(line->GetText(line->GetUsedLength())) : "";
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            all += text + "\n";
        }
        while (all.size() > 1 && all[all.size() - 1] == '\n' && all[all.size() - 2] == '\n')
            all.pop_back();
        return all;
    }
    // A generous bound: a loaded machine under the thread checker is slow.
    bool WaitScreen(const std::string& text, int ms = 60000)
    {
        return PumpUntil([&] { return ScreenText().find(text) != std::string::npos; }, ms);
    }
    bool WaitState(int state, int ms = 20000)
    {
        return PumpUntil([&] { return GetState() == state; }, ms);
    }
    void Press(TestKey key)
    {
        OnKeyDown(key, false);
        OnCharacter(key);
    }

    StandInDoc doc;
    bool withDocument = true;
    int beeps = 0;
    std::vector<bool> flashEnds;
    std::vector<std::string> reports;

private:
    QTimer frame_;
};

// The terminal client's protocol modules with their streams, registered once.
inline void RegisterTerminalProtocols()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QtApp();
    if (!GetProcessResolver())
        StartProcessResolver();
    SetStoredProductId(kProductTerminalClient);
    SetOwnMessageModule(GetProgramMessageModule("halyard"));
    Halyard::InstallStreamFactories();
    InstallProtocolWindows();
    for (const char* name : {"Telnet", "Raw", "Local Shell", "Serial"}) {
        ProtocolModuleEntry entry;
        entry.protocolName = entry.displayName = name;
        entry.productId = kProductTerminalClient;
        VReportMessageParams error;
        if (ResolveProtocolModule(entry, error) == 0)
            GetProtocolModuleRegistry().Append(entry);
    }
    // A protocol the terminal client lists without a terminal stream.
    ProtocolModuleEntry none;
    none.protocolName = none.displayName = "Streamless";
    none.productId = kProductTerminalClient;
    GetProtocolModuleRegistry().Append(none);
}

// A fresh session configuration of the protocol (one reference).
inline SessionConfig* NewSessionConfig(const char* protocol)
{
    RegisterTerminalProtocols();
    SessionConfig* config = new SessionConfig;
    config->SetSessionPath("Tests/bed");
    config->SetTerminalProtocolName(protocol);
    return config;
}

// Local shells run /bin/sh with `home` as their home folder while it lives.
class ShellHome {
public:
    explicit ShellHome(const std::string& home)
    {
        Path() = home;
        Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
            account.shell = "/bin/sh";
            account.home = Path();
            return true;
        });
    }
    ~ShellHome() { Halyard::LocalStream::SetAccountLookup(nullptr); }

private:
    static std::string& Path()
    {
        static std::string path;
        return path;
    }
};

// The text as typed into the session.
inline void TypeText(Halyard::TermSession* session, const std::string& text)
{
    std::wstring wide(text.begin(), text.end());
    session->SendText(wide.c_str(), static_cast<int>(wide.size()));
}

// Connects the session and waits for the connected state; false with the
// failure added to the test's record.
inline bool ConnectAndWait(BedSession* session)
{
    VReportMessageParams report;
    if (!session->Connect(report)) {
        ADD_FAILURE() << report.GetText();
        return false;
    }
    if (!session->WaitState(Halyard::kStateConnected)) {
        ADD_FAILURE() << session->ScreenText();
        return false;
    }
    return true;
}

// Ends a session the test made: disconnected, its notices handled, released.
inline void EndSession(BedSession*& session)
{
    if (!session)
        return;
    session->KillTimer(Halyard::kTimerReconnect);
    if (session->GetStream())
        session->Disconnect();
    PumpUntil([&] { return !session->GetStream(); }, 5000);
    UntilQueuedRan();
    session->Release();
    session = nullptr;
}

}  // namespace twtest
