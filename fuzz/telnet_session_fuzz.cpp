// A terminal session over Telnet (or raw TCP) as the host plays it: the
// stream's socket is scripted, and the session runs its receive passes
// with the logon list, keyword highlighting, a script waiting for strings,
// the session log and the file transfers over what the host sends. The
// input is messages (fuzz::Messages). The first picks the options: bit 0
// raw instead of Telnet, bit 1 the logon list ("ogin:" user, "assword:"
// secret, "$ " ls), bit 2 its initial return, bit 3 the eighth bit
// stripped, bit 4 keyword highlighting, bit 5 a synchronous script, bit 6
// window-size and local-flow offers, bit 7 the Xterm emulation; its
// second byte: bit 0 go-ahead suppressed at connect, bit 1 character mode
// forced, bit 2 bare returns, bit 3 a text log, bit 4 a raw log, bit 5 no
// Zmodem start detection, bit 6 Zmodem with CRC-32, bit 7 the host's
// requests executed (within the scratch download and upload folders; the
// tab refuses URLs, programs and scripts). Each later message is a kind
// byte and its bytes:
//   0 host output;              1 the user types the bytes;
//   2 a resize (rows, columns); 3 the script waits for the strings between
//     new lines (b[0]: bit 0 any case, bit 1 keep the text, bit 2 time out);
//   4 the script's wait times out;
//   5 a Telnet function (abort output, are you there, break, interrupt,
//     synch) or a keep-alive;
//   6 the host closes;          7 the script asks: b[0] picks a question
//     answered at once, the screen text of a rectangle (b[1..4]), a wait
//     for the cursor or a key, a special key by name, or a send (or a send
//     to the screen only) of the rest;
//   8 the user starts a transfer: b[0] picks a Zmodem upload, an Xmodem,
//     Ymodem or Kermit send of a scratch file, their receive, or a send
//     over the upload list;
//   9 a stored string with its escapes is sent: b[0] bits 0-1 pick a
//     button's send, a key map's send, the same as a meta key, or the
//     anti-idle string; bit 2 lines paced, bit 3 each line waits for the
//     prompt "$ ", bit 4 characters paced, bit 5 local echo, bit 6 meta
//     keys as 8-bit bytes; the rest is the string;
//  10 the send's pause ends (its delay or prompt wait times out).
#include <string>
#include <vector>

#include "config/model/config_passphrase.h"
#include "config/model/expect_send_list.h"
#include "config/model/keyword_lists.h"
#include "halyard/scripting/logon_script.h"
#include "halyard/scripting/script_requests.h"
#include "halyard/scripting/script_session.h"
#include "halyard/runtime/threaded_selector.h"
#include "halyard/session/keyword_scan.h"
#include "halyard/session/session_log.h"
#include "halyard/transfers/session_transfer_commands.h"
#include "halyard/transfers/zmodem_session.h"
#include "fuzz_pump.h"
#include "net/scripted_socket.h"
#include "played_session.h"
#include "protocols/telnet/telnet_config.h"

namespace {

using nettest::ScriptedSocket;

std::vector<VUnknownPointer<ScriptedSocket>>& Sockets()
{
    static auto* made = new std::vector<VUnknownPointer<ScriptedSocket>>;
    return *made;
}

ISocket* MakeSocket()
{
    VUnknownPointer<ScriptedSocket> socket(new ScriptedSocket);
    socket->peerAddress = "192.0.2.1";
    socket->deferWrites = true;
    Sockets().push_back(socket);
    return socket.Detach();
}

const std::string& Upload()
{
    static const std::string path = fuzz::WriteScratchFile("upload.txt", reinterpret_cast<const uint8_t*>("one\ntwo\n"), 8);
    return path;
}

void Start()
{
    static bool started = [] {
        fuzz::StartTerminalSessions({"Telnet", "Raw"});
        Halyard::SetPollThreadSocketMaker(MakeSocket);
        Halyard::InstallLogonScripts();
        Halyard::InstallZmodemEngine();
        SetConfigPassphrase(L"fuzz");
        return true;
    }();
    (void)started;
}

ExpectSendPair Pair(const char* expect, const char* send)
{
    ExpectSendPair pair;
    pair.expect = VString(expect, kStringSecure);
    pair.send = VString(send, kStringSecure);
    return pair;
}

// The configuration of the options (one reference): a copy of one of four
// made once, raw or Telnet with or without the logon list, which is
// stored encrypted.
SessionConfig* ConfigFor(uint8_t options, uint8_t telnetFlags)
{
    static SessionConfig* made[4];
    SessionConfig*& first = made[options & 3];
    if (!first) {
        first = fuzz::NewSessionConfig(options & 1 ? "Raw" : "Telnet", "192.0.2.1", 23);
        TerminalConfig& terminal = first->GetTerminalConfig();
        terminal.m_useLoginScript.SetValue(options & 2);
        terminal.m_downloadDirectory.SetValue(VString(fuzz::Downloads().c_str()));
        terminal.m_uploadDirectory.SetValue(VString(fuzz::ScratchFolder().c_str()));
        if (options & 2)
            terminal.m_loginScript.SetList({Pair("ogin:", "user"), Pair("assword:", "secret"), Pair("$ ", "ls")});
    }
    SessionConfig* config = first->Clone();
    TerminalConfig& terminal = config->GetTerminalConfig();
    terminal.m_sendInitialCr.SetValue(options & 4);
    terminal.m_strip8thBit.SetValue(options & 8);
    terminal.m_terminalType.SetValue(VString(options & 0x80 ? "xterm" : "vt100"));
    terminal.m_emulation.SetValue(VString(options & 0x80 ? "Xterm" : "VT100"));
    terminal.m_disableZmodem.SetValue(telnetFlags & 0x20);
    terminal.m_zmodemCrc32.SetValue(telnetFlags & 0x40);
    if (auto* telnet = QueryHeldInterface<TelnetConfig>(config->GetTerminalConnectConfig(), IID_TelnetConfig)) {
        telnet->SetFlag(TelnetConfig::kEnableNaws, options & 0x40);
        telnet->SetFlag(TelnetConfig::kWillLflow, options & 0x40);
        telnet->SetFlag(TelnetConfig::kSendSga, telnetFlags & 1);
        telnet->SetFlag(TelnetConfig::kForceCharMode, telnetFlags & 2);
        telnet->SetFlag(TelnetConfig::kServerRequiresBareCr, telnetFlags & 4);
    }
    return config;
}

Halyard::KeywordHighlighter* Keywords()
{
    VUnknownPointer<HighlightConfig> list(new HighlightConfig("fuzz", nullptr));
    list->SetKeywords({{VString("error"), 0xff, 0}, {VString("ok"), 0xff00, 0}, {VString("login:"), 0xff0000, 0},
                       {VString("\xe6\x97\xa5\xe6\x9c\xac"), 0xff, 0}, {VString("a-b"), 0xff, 0}});
    list->SetMatchCase(false);
    return Halyard::KeywordHighlighter::Create(*list);
}

std::u32string Wide(const uint8_t* bytes, size_t length)
{
    return std::u32string(bytes, bytes + length);
}

class Run {
public:
    Run(fuzz::PlayedSession* session, Halyard::ScriptSession* script) : m_session(session), m_script(script) {}

    void Message(const uint8_t* bytes, size_t length)
    {
        const uint8_t kind = bytes[0];
        const uint8_t* rest = bytes + 1;
        size_t more = length - 1;
        ScriptedSocket* socket = Sockets().empty() ? nullptr : Sockets().back().Get();
        switch (kind % 11) {
        case 0:
            if (socket && more)
                socket->Feed(std::string(reinterpret_cast<const char*>(rest), more));
            break;
        case 1: m_session->Type(rest, more); break;
        case 2: m_session->ResizeTo(rest, more); break;
        case 3: Wait(rest, more); break;
        case 4: m_script->OnTimer(3); break;
        case 5: {
            static const int kFunctions[] = {Halyard::kFunctionTnAbortOutput, Halyard::kFunctionTnAreYouThere,
                                             Halyard::kFunctionTnBreak, Halyard::kFunctionTnInterruptProcess,
                                             Halyard::kFunctionTnSynch};
            if (more && rest[0] < 5)
                m_session->ExecuteFunction(kFunctions[rest[0]]);
            else
                m_session->SendKeepalive();
            break;
        }
        case 6:
            if (socket)
                socket->Feed("");
            break;
        case 7: Ask(rest, more); break;
        case 8: StartTransfer(more ? rest[0] : 0); break;
        case 9: SendStored(rest, more); break;
        default:
            for (unsigned timer : {Halyard::kTimerSendDelay, Halyard::kTimerPromptWait})
                if (m_session->HasTimer(timer))
                    m_session->OnTimer(timer);
            break;
        }
        for (auto& made : Sockets())
            made->CompleteWrites();
        m_session->Settle();
    }

private:
    // As a button bar, a key map or the anti-idle check sends what they store.
    void SendStored(const uint8_t* rest, size_t more)
    {
        uint8_t flags = more ? rest[0] : 0;
        VString text;
        if (more)
            text = VString(reinterpret_cast<const char*>(rest + 1), int(more - 1), kStringNormal);
        TerminalConfig& terminal = m_session->Terminal();
        terminal.m_lineSendDelay.SetValue(flags & 4 ? 20 : 0);
        terminal.m_waitForPrompt.SetValue(flags & 8);
        terminal.m_waitForPromptText.SetValue(VString("$ "));
        terminal.m_waitForPromptTimeout.SetValue(3000);
        terminal.m_charSendDelay.SetValue(flags & 0x10 ? 5 : 0);
        terminal.m_localEcho.SetValue(flags & 0x20);
        terminal.m_emacsMode8Bit.SetValue(flags & 0x40);
        switch (flags & 3) {
        case 0: m_session->SendEscapedString(text, false); break;
        case 1:
        case 2: m_session->SendKeyString(text, flags & 2); break;
        default:
            terminal.m_idleCheck.SetValue(true);
            terminal.m_idleTimeout.SetValue(0);
            terminal.m_idleString.SetValue(text);
            m_session->SendAntiIdle();
            break;
        }
    }
    void StartTransfer(uint8_t which)
    {
        switch (which % 10) {
        case 0:
            m_session->UploadList().push_back(Upload());
            Halyard::StartZmodemUpload(m_session);
            break;
        case 1: Halyard::StartXmodemSend(m_session, Upload()); break;
        case 2: Halyard::StartXmodemReceive(m_session, fuzz::Downloads() + "/xmodem.bin"); break;
        case 3: Halyard::StartYmodemSend(m_session, {Upload()}); break;
        case 4: Halyard::StartYmodemReceive(m_session); break;
        case 5: Halyard::StartKermitSend(m_session, {Upload()}); break;
        case 6: Halyard::StartKermitReceive(m_session); break;
        case 7:
            m_session->UploadList().push_back(Upload());
            Halyard::StartYmodemUploadList(m_session);
            break;
        case 8:
            m_session->UploadList().push_back(Upload());
            Halyard::StartKermitUploadList(m_session);
            break;
        default: Halyard::SendFileXmodem(m_session, Upload()); break;
        }
    }
    void Wait(const uint8_t* rest, size_t more)
    {
        auto* request = new Halyard::WaitForStringsRequest;
        uint8_t flags = more ? rest[0] : 0;
        request->ignoreCase = flags & 1;
        request->readString = flags & 2;
        request->timeoutSeconds = flags & 4 ? 5 : 0;
        std::u32string strings = more ? Wide(rest + 1, more - 1) : std::u32string();
        size_t start = 0;
        for (size_t end; (end = strings.find(U'\n', start)) != std::u32string::npos; start = end + 1)
            request->strings.push_back(strings.substr(start, end - start));
        request->strings.push_back(strings.substr(start));
        m_script->Dispatch(Halyard::kNotifyCommandRequest, Halyard::kRequestWaitForStrings, request);
    }
    void Ask(const uint8_t* rest, size_t more)
    {
        using namespace Halyard;
        uint8_t which = more ? rest[0] : 0;
        std::u32string text = more ? Wide(rest + 1, more - 1) : std::u32string();
        // The questions answered at once, by number.
        static const int kImmediate[] = {kRequestRows, kRequestColumns, kRequestCursorRow, kRequestCursorColumn,
                                         kRequestGetSynchronous, kRequestSleep, kRequestClear,
                                         kRequestGetIgnoreEscape, kRequestDownloadFolder};
        const int immediateCount = int(sizeof kImmediate / sizeof kImmediate[0]);
        int choice = which % (immediateCount + 7);
        if (choice < immediateCount) {
            m_script->Dispatch(kNotifyImmediateRequest, kImmediate[choice], new IntegerRequest(which >> 4));
            return;
        }
        switch (choice - immediateCount) {
        case 0:
        case 1: {
            // Get2 and Get over a rectangle from the rest's first four bytes.
            auto* request = new RectangleRequest;
            request->r1 = text.size() > 0 ? int(text[0]) - 8 : 1;
            request->c1 = text.size() > 1 ? int(text[1]) : 1;
            request->r2 = text.size() > 2 ? int(text[2]) : 24;
            request->c2 = text.size() > 3 ? int(text[3]) : 80;
            m_script->Dispatch(kNotifyImmediateRequest, choice == immediateCount ? kRequestGet2 : kRequestGet,
                               request);
            break;
        }
        case 2:
        case 3:
            m_script->Dispatch(kNotifyCommandRequest, choice == immediateCount + 2 ? kRequestWaitForCursor
                                                                                  : kRequestWaitForKey,
                               new IntegerRequest(which & 0x80 ? 3 : 0));
            break;
        case 4: {
            auto* request = new TextRequest;
            request->text = text;
            m_script->Dispatch(kNotifyImmediateRequest, kRequestSendSpecial, request);
            break;
        }
        default: {
            auto* request = new SendRequest;
            request->text = text;
            request->toScreenOnly = choice == immediateCount + 6;
            m_script->Dispatch(kNotifyCommandRequest, kRequestSend, request);
            break;
        }
        }
    }

    fuzz::PlayedSession* m_session;
    Halyard::ScriptSession* m_script;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    std::vector<std::pair<const uint8_t*, size_t>> messages = fuzz::BeginInput(data, size);
    if (messages.empty())
        return 0;
    const uint8_t options = messages[0].first[0];
    const uint8_t telnetFlags = messages[0].second > 1 ? messages[0].first[1] : 0;
    GetGlobalConfig()->SetFlag("Execute Escape Sequence", telnetFlags & 0x80);
    VUnknownPointer<SessionConfig> config(ConfigFor(options, telnetFlags));
    VUnknownPointer<fuzz::PlayedSession> session(new fuzz::PlayedSession(config.Get()));
    if (options & 0x10)
        session->GetScreen()->SetHighlighter(Keywords());
    if (telnetFlags & 0x18) {
        auto* log = new Halyard::SessionLog;
        log->Configure(VString("connected to %H"), VString("closed"), VString("%H: "), VString("192.0.2.1"),
                       VString("host"), 23, false, VString("/dev/null"), false);
        bool cancelled = false;
        if (log->Open(VString("/dev/null"), Halyard::SessionLog::MakeFlags(true, telnetFlags & 0x10, false, false, false),
                      &cancelled, false, false, false))
            session->SetSessionLog(log);
        else
            delete log;
    }
    {
        Halyard::ScriptSession script(session);
        if (options & 0x20) {
            auto* synchronous = new Halyard::IntegerRequest(1);
            script.Dispatch(Halyard::kNotifyImmediateRequest, Halyard::kRequestSetSynchronous, synchronous);
        }
        VReportMessageParams report;
        if (session->Connect(report)) {
            session->Settle();
            Run run(session, &script);
            for (size_t i = 1; i < messages.size(); i++)
                if (messages[i].second > 0)
                    run.Message(messages[i].first, messages[i].second);
        }
    }
    fuzz::EndSession(session);
    for (auto& socket : Sockets())
        socket->SetSink(nullptr);
    Sockets().clear();
    return 0;
}
