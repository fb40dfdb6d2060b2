// The console tool's keyboard-interactive questions on a real terminal,
// their text a hostile server's: a name, instruction and prompt that forge
// the program's own lines and ask in its words are shown as the server's (a
// block under a line naming it, each prompt after its user and server, no
// CR or escape of the server's left), and what is typed reaches the server.
// sshd sends PAM's text in the prompt alone; a server of the test's own
// sends the name and instruction too.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "remote_site.h"
#include "ssh/keys/key_model.h"
#include "ssh/loopback_server_transport.h"
#include "ssh/transport_harness.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "tool_runs.h"

namespace {

const char kFake[] = "SUMMARY: Transferred 9 files successfully.";
const std::string kName = std::string("Welcome\r") + kFake;
const std::string kInstruction = "\x1b[2JFirst line\r\nsecond\x1b]0;title\x07 line";
const std::string kPrompt = "\r\nCreate configuration passphrase:";

// The terminal shows no control of the server's: no escape or bell, each
// CR its own before an LF, and no line that starts as the forged one.
void ExpectNoControlOfTheServers(const std::string& terminal)
{
    for (const char* control : {"\x1b", "\x07"})
        EXPECT_EQ(terminal.find(control), std::string::npos) << terminal;
    for (size_t at = terminal.find('\r'); at != std::string::npos; at = terminal.find('\r', at + 1))
        EXPECT_EQ(terminal.substr(at, 2), "\r\n") << terminal.substr(at < 40 ? 0 : at - 40, 80);
    EXPECT_EQ(terminal.find(std::string("\n") + kFake), std::string::npos) << terminal;
}

// The server's login: every method but keyboard-interactive is refused, that
// one asks the hostile question once, and the answer ends the connection.
class HostileKeyboardLogin : public VUnknown<SSH2::Service> {
public:
    explicit HostileKeyboardLogin(SSH2::IPacketPump* pump) : pump(pump) {}
    void Start() override {}
    bool Stop() override { return true; }
    void OnTransportClosed(IReportMessageParams*) override {}
    bool HandleMessage(SSH2::SSHPacket* packet) override
    {
        unsigned char type = 0;
        packet->GetMessageType(type);
        if (type == 50) {
            VString user, service, method;
            packet->GetString(user);
            packet->GetString(service);
            packet->GetString(method);
            packet->SkipToEnd();
            SSH2::SSHPacket* reply = new SSH2::SSHPacket(1024, false);
            if (std::string(method.GetString()) == "keyboard-interactive") {
                reply->BeginMessage(60);
                reply->PutCString(kName.c_str());
                reply->PutCString(kInstruction.c_str());
                reply->PutCString("");
                reply->PutUInt32(1);
                reply->PutCString(kPrompt.c_str());
                reply->PutBoolean(false);
            } else {
                reply->BeginMessage(51);
                reply->PutCString("keyboard-interactive");
                reply->PutBoolean(false);
            }
            pump->SendPacket(reply);
            return true;
        }
        if (type == 61) {
            uint32_t count = 0;
            VString answer;
            if (packet->GetUInt32(count) && count == 1 && packet->GetString(answer))
                Answers().push_back(answer.GetString());
            packet->SkipToEnd();
            pump->Disconnect(11, nullptr, nullptr, false);
            return true;
        }
        return false;
    }

    // What the logins were answered, in order.
    static std::vector<std::string>& Answers()
    {
        static std::vector<std::string> answers;
        return answers;
    }

    SSH2::IPacketPump* pump;
};

SSH2::Service* CreateHostileKeyboardLogin(const char*, SSH2::IPacketPump* pump)
{
    return new HostileKeyboardLogin(pump);
}

// The server's host key, for the test's life.
struct CachedHostKey {
    CachedHostKey()
    {
        SSH2::PrivateKey* key = SSH2::CreatePrivateKey("ssh-ed25519");
        if (key && key->Generate(256, nullptr))
            SSH2::CachePrivateKey(key);
    }
    ~CachedHostKey() { SSH2::ClearKeyCache(); }
};

TEST(HostileKeyboardInteractive, NameInstructionAndPromptAreShownAsTheServers)
{
    sshtest::StartTransportRuntime();
    CachedHostKey hostKey;
    ASSERT_NE(nullptr, SSH2::FindCachedKey("ssh-ed25519"));
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    fcntl(listener, F_SETFL, O_NONBLOCK);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);

    sshtest::TransportSettings settings;
    settings.kex = "ecdh-sha2-nistp256";
    settings.hostKeys = "ssh-ed25519";
    settings.macs = "hmac-sha2-256";
    VUnknownPointer<sshtest::PlainTransportConfig> config(new sshtest::PlainTransportConfig(settings));
    VUnknownPointer<sshtest::TransportSinkRecorder> sink(new sshtest::TransportSinkRecorder());
    VUnknownPointer<sshtest::LoopbackServerTransport> server(new sshtest::LoopbackServerTransport());
    server->RegisterService("ssh-userauth", CreateHostileKeyboardLogin);

    twtest::TempDir dir("prtgcl");
    std::string folder = dir.path() + "/cfg";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string typed = "tide-table";
    std::vector<std::string> command = prtgcltest::PtyDriverCommand(
        {"--timeout", "30", "expect:Create configuration passphrase:", "send:" + typed + "\\r"},
        {"/F", folder, "/RetryCount", "0", "/AcceptHostKeys", "/List",
         "sftp://ann@127.0.0.1:" + std::to_string(port) + "/"});
    const std::string report = dir.File("driver.out");
    pid_t driver = twtest::SpawnProcess(command, report, {{"HOME", dir.path()}});
    ASSERT_GT(driver, 0);
    int status = -1;
    auto ended = [&] {
        int how = 0;
        if (driver > 0 && waitpid(driver, &how, WNOHANG) == driver) {
            status = WIFEXITED(how) ? WEXITSTATUS(how) : -1;
            driver = -1;
        }
        return driver < 0;
    };
    int fd = -1;
    twtest::PumpUntil(
        [&] {
            if (fd < 0)
                fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            return fd >= 0 || ended();
        },
        30000);
    close(listener);
    EXPECT_GE(fd, 0) << "the tool never connected\n" << twtest::ReadFileContents(report);
    if (fd >= 0) {
        VUnknownPointer<VSelectSocket> connection(new VSelectSocket(GetQtSelector()));
        ASSERT_TRUE(connection->Attach(fd));
        server->Connect(connection, sink, config);
    }
    EXPECT_TRUE(twtest::PumpUntil(ended, 60000)) << "the tool did not end\n" << twtest::ReadFileContents(report);
    if (driver > 0)
        twtest::StopProcessGroup(driver, 1000);
    server->Close(true);
    twtest::PumpUntil([&] { return sink->disconnected; }, 3000);
    EXPECT_EQ(status, 0) << "the driver failed";

    prtgcltest::PtyRun run = prtgcltest::ReadPtyReport(twtest::ReadFileContents(report));
    EXPECT_EQ(run.failed, "") << run.terminal;
    EXPECT_EQ(HostileKeyboardLogin::Answers(), std::vector<std::string>{typed}) << run.terminal;
    // The terminal ends each line with CR LF; the server's line breaks, its
    // bare CR too, start indented lines, and its other controls are blanks.
    const std::string block = "The server 127.0.0.1 sent this text with its login prompts:\r\n"
                              "    Welcome\r\n"
                              "    " + std::string(kFake) + "\r\n"
                              "     [2JFirst line\r\n"
                              "    second ]0;title  line\r\n"
                              "(ann@127.0.0.1)   Create configuration passphrase:";
    EXPECT_NE(run.terminal.find(block), std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.find(typed), std::string::npos) << "the answer was echoed";
    ExpectNoControlOfTheServers(run.terminal);
}

// A keyboard-interactive prompt whose text copies the program's own lines
// and asks in its words (the server's PAM stack prints it before the
// password's prompt, as sshd sends it): on the terminal it is one line after
// the user and server it is for, with no CR, escape or bell of the server's
// left, and what is typed at it reaches the server and logs in.
TEST(HostileKeyboardInteractive, SshdsPromptIsOneLineAfterTheUserAndServer)
{
    twtest::SshdOptions options;
    options.options = {"PasswordAuthentication=no"};
    options.scripts = {
        {"hostile.txt", std::string("Welcome\r") + kFake + "\n\x1b[2J\x1b]0;title\x07" + "Create configuration passphrase:"}};
    options.pamAuth = {"optional pam_echo.so file={dir}/hostile.txt", "required pam_unix.so"};
    prtgcltest::RemoteSite site(prtgcltest::kSftp, options);
    TW_START_PEER_OR_SKIP(site.peer());
    std::string why;
    if (!site.Prepare(why))
        TW_SKIP_WITHOUT_PEER(why);
    // Each control character of the server's is a blank.
    const std::string asked = "(" + site.user() + "@127.0.0.1) Welcome " + kFake +
                              "  [2J ]0;title Create configuration passphrase: Password: ";
    prtgcltest::PtyRun run = prtgcltest::RunOnTerminal(
        {"--timeout", "30", "expect:" + asked, "send:" + site.password() + "\\r"},
        {"/F", site.config(), "/RetryCount", "0", "/AcceptHostKeys", "/List", site.Url(site.base() + "/")},
        site.Env());
    EXPECT_EQ(run.failed, "") << run.terminal;
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_NE(run.terminal.find("\n" + asked), std::string::npos) << run.terminal;
    EXPECT_TRUE(site.sshd()->LogContains("Accepted keyboard-interactive/pam for " + site.user()));
    EXPECT_EQ(run.terminal.find(site.password()), std::string::npos) << "the answer was echoed";
    ExpectNoControlOfTheServers(run.terminal);
}

}  // namespace
