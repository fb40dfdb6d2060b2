// A terminal session over SSH2 as the server plays it from its login: the
// session's connection has a played transport (Connection::
// SetTransportMaker), and its stream opens the session channel with its
// pty and shell requests on the connection service. The input is messages
// (fuzz::Messages). The first picks the options: bit 0 traces, bit 1 runs
// "ls -l" instead of a shell, bit 2 the "netconf" subsystem instead, bit 3
// logs in only when a message says so, bit 4 closes the connection with
// the channel, bit 5 forwards X11, bit 6 plays the user authentication
// too, its questions asked in the terminal and answered by typed lines,
// bit 7 with the password "secret" saved. Each later message is a kind
// byte and its bytes:
//   0 an SSH message (number first) to the running service: the user
//     authentication, or the connection service with the session channel
//     as channel 0;
//   1 the user types the bytes;   2 a resize (rows, columns);
//   3 b[0] even a break, odd a keep-alive;
//   4 the transport goes down, with the report code b[0..3];
//   5 the login ends;             6 a transport message with the text
//     b[1..], flags b[0];
//   7 the user closes the session (a second time ends the connection);
//   8 the user runs a file command over the connection, b[0] picking a
//     download of a file or of a folder and a file, an upload, a refused
//     name or an SFTP tab; the SFTP channel it opens is channel 1, and the
//     user picks a scratch folder to download into and a scratch file to
//     upload.
#include <string>
#include <vector>

#include "connection/session/connection.h"
#include "halyard/sftp/local_file_system.h"
#include "halyard/ssh/transfer_path_dialog.h"
#include "played_session.h"
#include "played_transport.h"
#include "protocols/ssh2/ssh2_config.h"
#include "ssh/settings/ssh2_global_config.h"

namespace {

bool g_loginLater = false;
bool g_authenticate = false;

std::vector<VUnknownPointer<fuzz::PlayedTransport>>& Transports()
{
    static auto* made = new std::vector<VUnknownPointer<fuzz::PlayedTransport>>;
    return *made;
}

SSH2::ITransport* MakeTransport()
{
    VUnknownPointer<fuzz::PlayedTransport> transport(new fuzz::PlayedTransport(g_loginLater, g_authenticate));
    Transports().push_back(transport);
    return transport.Detach();
}

bool Pick(bool upload, const VString&, VString& picked)
{
    static const std::string file =
        fuzz::WriteScratchFile("upload.txt", reinterpret_cast<const uint8_t*>("one\ntwo\n"), 8);
    picked = VString(upload ? file.c_str() : fuzz::Downloads().c_str());
    return true;
}

void Start()
{
    static bool started = [] {
        fuzz::StartTerminalSessions({"SSH2"});
        Halyard::SetTransferPathChooser(Pick);
        LocalFileSystem::SetDiskWorkOnTurns(true);
        Halyard::Connection::SetTransportMaker(MakeTransport);
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
        return true;
    }();
    (void)started;
}

SessionConfig* ConfigFor(uint8_t options)
{
    SessionConfig* config = fuzz::NewSessionConfig("SSH2", "192.0.2.1", 22);
    if (auto* ssh = QueryHeldInterface<SSH2Config>(config->GetTerminalConnectConfig(), IID_SSH2Config)) {
        ssh->SetUserName("user", false);
        ssh->SetTraceLevel(options & 1);
        if (options & 6) {
            ssh->SetUseShellCommand(true);
            ssh->SetShellCommand(options & 4 ? "subsystem::netconf" : "ls -l");
        }
        ssh->SetForceCloseOnExit(options & 0x10);
        ssh->SetForwardX11(options & 0x20);
        ssh->SetAuthPromptsInWindow(options & 0x40);
        if (options & 0x80)
            ssh->SetPassword("secret");
    }
    return config;
}

void Message(fuzz::PlayedSession* session, const uint8_t* bytes, size_t length)
{
    const uint8_t kind = bytes[0];
    const uint8_t* rest = bytes + 1;
    size_t more = length - 1;
    fuzz::PlayedTransport* transport = Transports().empty() ? nullptr : Transports().back().Get();
    switch (kind % 9) {
    case 0:
        if (transport && transport->IsConnected()) {
            transport->pump->Deliver(rest, more);
            if (transport->pump->disconnected)
                transport->GoDown(0);
        }
        break;
    case 1: session->Type(rest, more); break;
    case 2: session->ResizeTo(rest, more); break;
    case 3:
        if (more && rest[0] % 2 == 0)
            session->ExecuteFunction(Halyard::kFunctionSshBreak);
        else
            session->SendKeepalive();
        break;
    case 4:
        if (transport)
            transport->GoDown(rest, more);
        break;
    case 5:
        if (transport)
            transport->LogIn();
        break;
    case 6:
        if (transport && transport->GetSink() && more) {
            VReportMessageParams report(0x61120056);
            report.AddArgument(std::string(reinterpret_cast<const char*>(rest + 1), more - 1).c_str());
            transport->GetSink()->OnMessage(&report, rest[0]);
        }
        break;
    case 7:
        if (VUnknownPointer<Halyard::TermStream> stream = session->GetStream())
            stream->Close(false);
        break;
    default: {
        static const char* const kCommands[] = {
            "sftp-download . notes.txt", "sftp-download . docs notes.txt", "sftp-upload .",
            "sftp-download . ../outside", "sftp-session /tmp"};
        if (VUnknownPointer<Halyard::TermStream> stream = session->GetStream())
            stream->ExecuteCommand(VString(kCommands[(more ? rest[0] : 0) % 5]));
        break;
    }
    }
    session->Settle();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    std::vector<std::pair<const uint8_t*, size_t>> messages = fuzz::BeginInput(data, size);
    if (messages.empty())
        return 0;
    const uint8_t options = messages[0].first[0];
    g_loginLater = options & 8;
    g_authenticate = options & 0x40;
    VUnknownPointer<SessionConfig> config(ConfigFor(options));
    VUnknownPointer<fuzz::PlayedSession> session(new fuzz::PlayedSession(config.Get()));
    VReportMessageParams report;
    if (session->Connect(report)) {
        session->Settle();
        for (size_t i = 1; i < messages.size(); i++)
            if (messages[i].second > 0)
                Message(session, messages[i].first, messages[i].second);
    }
    fuzz::EndSession(session);
    // A server that never hangs up goes down here.
    for (auto& transport : Transports())
        transport->GoDown(0);
    fuzz::RunPosted();
    Transports().clear();
    return 0;
}
