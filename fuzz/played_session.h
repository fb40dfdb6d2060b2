// A terminal session for the targets that play a host: the terminal
// client's own session with its screen, emulator and connection stream of
// the protocol the target picks, without a window. Its notices, deferred
// calls and receive passes run when the harness settles it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "foundation/runtime/dispatcher.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/stream_factories.h"
#include "protocols/modules/module_table.h"

namespace fuzz {

// The tab around the session: a document, view and tab manager that refuse
// what a host request may ask of a main window.
class PlayedTab : public Halyard::ITermDoc, public Halyard::ITermView, public Halyard::ITabManager {
public:
    // ITermDoc
    void CloseTab() override {}
    void RequestClose() override {}
    Halyard::ITermView* GetView() override { return this; }
    bool IsActive() override { return true; }
    void UpdateTitle() override {}
    Halyard::ITabManager* GetTabManager() override { return this; }
    // ITermView
    void StartIdleTimer() override {}
    void StopIdleTimer() override {}
    void SetMainWindowTitle(const VString&) override {}
    void RefreshConnectionIcon() override {}
    void ShowStatusMessage(const VString&) override {}
    void AlertMainWindow() override {}
    void SetKeyHandled(bool handled) override { m_keyHandled = handled; }
    bool IsKeyHandled() override { return m_keyHandled; }
    // ITabManager
    bool IsActive(Halyard::TermSession*) override { return true; }
    void Refresh() override {}
    void UpdateTab(Halyard::TermSession*) override {}
    VString ComputeTitle(SessionConfig*) override { return VString("host"); }
    void ExecuteKeyFunction(Halyard::TermSession*, int, const VString&, const VString&, bool) override {}

private:
    bool m_keyHandled = false;
};

class PlayedSession : public Halyard::TermSession {
public:
    explicit PlayedSession(SessionConfig* config) : TermSession(config, 24, 80) {}
    Halyard::ITermDoc* GetDocument() override { return &tab; }
    void OnDataReady() override { ready = true; }
    void ReportError(VReportMessageParams&) override {}

    // The user types the bytes, each as the character of its value.
    void Type(const uint8_t* bytes, size_t length)
    {
        std::wstring typed(bytes, bytes + length);
        SendText(typed.c_str(), int(typed.size()));
    }
    // The window takes the rows and columns of the first two bytes.
    void ResizeTo(const uint8_t* bytes, size_t length)
    {
        if (length >= 2)
            Resize(bytes[0] % 60 + 1, bytes[1] % 200 + 1, 100, true);
    }

    // Runs what was posted and the receive passes the data asks for, a
    // bounded number of times.
    void Settle()
    {
        for (int round = 0; round < 6; round++) {
            RunPosted();
            for (int passes = 0; ready && passes < 32;) {
                ready = false;
                while (passes++ < 32 && OnDataAvailable()) {
                }
            }
        }
    }

    PlayedTab tab;
    bool ready = false;
};

// Where the session's downloads go: a scratch folder, emptied for each
// input by BeginInput.
inline const std::string& Downloads()
{
    static const std::string folder = [] {
        std::string made = ScratchFolder() + "/downloads";
        mkdir(made.c_str(), 0700);
        return made;
    }();
    return folder;
}

// The input's messages as a session target reads them; empty when the
// first, the options, is missing.
inline std::vector<std::pair<const uint8_t*, size_t>> BeginInput(const uint8_t* data, size_t size)
{
    std::vector<std::pair<const uint8_t*, size_t>> messages = MessageList(data, size);
    if (messages.empty() || messages[0].second == 0)
        return {};
    EmptyFolder(Downloads());
    return messages;
}

// The terminal client's configuration and its protocols with their
// streams, once; `names` are the protocols the target uses.
inline void StartTerminalSessions(std::initializer_list<const char*> names)
{
    static bool started = [&] {
        StartTransportRuntime();
        TerminalConfiguration();
        Halyard::InstallStreamFactories();
        for (const char* name : names) {
            int index = -1;
            VReportMessageParams error;
            if (!RegisterProtocolModule(GetProtocolModuleRegistry(), "/usr/lib/tarnwick", name, name,
                                        kProductTerminalClient, 0, index, ResolveProtocolModule, nullptr, nullptr,
                                        error))
                abort();
        }
        return true;
    }();
    (void)started;
}

// A new session configuration of the protocol to the host (one reference).
inline SessionConfig* NewSessionConfig(const char* protocol, const char* host, uint16_t port)
{
    SessionConfig* config = new SessionConfig;
    config->SetSessionPath("Fuzz/host");
    config->SetTerminalProtocolName(protocol);
    IConnectConfig* connect = config->GetTerminalConnectConfig();
    connect->SetHostName(host);
    connect->SetPort(port);
    return config;
}

// Disconnects and lets the session go once its last notices ran.
inline void EndSession(VUnknownPointer<PlayedSession>& session)
{
    if (session->GetStream())
        session->Disconnect();
    session->Settle();
    session->KillTimer(Halyard::kTimerReconnect);
    session.Reset();
    RunPosted();
}

}  // namespace fuzz
