// The engine harness: a scripted terminal side that records what the
// engine prints, the tab's engine over sshd's SFTP server (logged in as
// the test user) and the real local disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_file_system.h"
#include "foundation/qt_test_loop.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/text/message_format.h"
#include "foundation/text/text_codec.h"
#include "halyard/sftp/sftp_tab_engine.h"
#include "ssh/sshd_login.h"
#include "ssh/transport/remote_capabilities.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "tests/support/temp_dir.h"

namespace sftptab {

// Typed lines go through the real parser and engine to a real server, and the answers are
// collected as text. Connect has to come first: it starts sshd, logs in and waits for the first
// prompt. Run and Complete then hand over one command each and pump events until a counter in
// ScriptedTerminal moves, which is how they know the engine has answered. TerminalFaces joins the
// two interfaces into the single base that VUnknown is given here.
class TerminalFaces : public IUserInterface, public IUserInterfaceExpand {};

class ScriptedTerminal : public VUnknown<TerminalFaces> {
public:
    // The object has two interface bases at different addresses, so the cast is needed to hand out
    // the pointer that belongs to IUserInterfaceExpand.
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return AnswerQueryInterface(
            this, iid == IID_IUserInterfaceExpand ? static_cast<IUserInterfaceExpand*>(this) : nullptr, out);
    }
    void SetSink(IUserInterfaceSink* sink) override { this->sink = AddRefPointer(sink); }
    // A counter and not a flag: Run compares it with the value from before its command, so earlier
    // prompts do not end the wait.
    void ReadyForCommand() override { ready++; }
    void PrintV(const char* format, va_list* args) override { Append(format, args, false); }
    void PrintProgressV(const char* format, va_list* args) override { Append(format, args, true); }
    void PrintUnlessCompletingV(const char* format, va_list* args) override { Append(format, args, false); }
    void PrintMessage(IReportMessageParams* message) override { text += message->GetText(); }
    void ReportError(IReportMessageParams* error) override { text += error->GetText(); }
    // Unlike PrintMessage and ReportError, this call takes over the caller's reference and has to
    // release it.
    void PrintStatus(IReportMessageParams* message) override
    {
        text += message->GetText();
        message->Release();
    }
    bool ShowsProgress() override { return showsProgress; }
    // Nothing is answered here. The sink and the cookie are kept so that a test can reply when it
    // chooses.
    void Prompt(IUserInterfacePromptSink* sink, const char* prompt, bool echo, uint32_t cookie) override
    {
        text += prompt;
        promptSink = AddRefPointer(sink);
        promptEcho = echo;
        promptCookie = cookie;
    }
    void Expand(SftpCommand*, int kind, const VString& completion, bool remote) override
    {
        expanded++;
        expandKind = kind;
        expandText = completion.GetString();
        expandRemote = remote;
    }

    std::string text;        // everything printed
    std::string progress;    // the progress lines alone
    int ready = 0;
    bool showsProgress = true;
    VUnknownPointer<IUserInterfaceSink> sink;
    VUnknownPointer<IUserInterfacePromptSink> promptSink;
    bool promptEcho = true;
    uint32_t promptCookie = 0;
    int expanded = 0, expandKind = -1;
    std::string expandText;
    bool expandRemote = false;

private:
    void Append(const char* format, va_list* args, bool isProgress)
    {
        char* out = nullptr;
        unsigned n = FormatMessageFromString(0, format, &out, args);
        // The returned length is used, not a terminator, and a null result is replaced by an empty
        // string.
        std::string piece(out ? out : "", n);
        delete[] out;
        text += piece;
        if (isProgress)
            progress += piece;
    }
};

class Capabilities : public SSH2::IRemoteCapabilities {
public:
    uint32_t GetFlags() override { return SSH2::kCapUnknownSftpExtensions; }
};

// sshd with internal-sftp, the tab's engine attached to it and started in
// `remoteHome` (remote) and the local folder `local`.
class EngineHarness : public ::testing::Test {
protected:
    // `ui` replaces the scripted terminal; `started` says when the first
    // prompt is there.
    void Connect(IUserInterface* ui = nullptr, std::function<bool()> started = nullptr)
    {
        chmod(dir.path().c_str(), 0777);
        // The server runs as the test user: it may write the remote folder.
        mkdir(RemoteDir().c_str(), 0777);
        // The mode given to mkdir is reduced by the umask, so it is set again to let the server's
        // user write.
        chmod(RemoteDir().c_str(), 0777);
        mkdir(LocalDir().c_str(), 0777);
        twtest::SshdOptions options;
        options.subsystems = {{"sftp", "internal-sftp"}};
        sshd = new twtest::SshdPeer(options);
        if (!sshd->Start())
            TW_SKIP_WITHOUT_PEER("sshd could not start: " << sshd->why());
        if (sshd->password().empty())
            TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
        script.user = sshtest::Wide(sshd->user());
        script.passwords = {sshtest::Wide(sshd->password())};
        connection = new sshtest::Connection(*sshd, script);
        ASSERT_TRUE(connection->WaitForLogin()) << connection->Lines() << sshd->Log();
        debug = new VRecordingDebugOutput(0);
        channel = new SSH2::SftpChannel(&caps, debug);
        // As the tab's side wires a session's character set.
        if (sessionCodec)
            channel->SetNameCodec(sessionCodec);
        remote = new SftpFileSystem(GetDeferredProcedureDispatcher(), channel, true);
        terminal = new ScriptedTerminal;
        customUi = AddRefPointer(ui);
        engine = new SftpTabEngine(
            remote, sessionCodec, [this] { exited++; }, [this] { gone++; });
        // The engine is started before the channel is opened, so it is in place when the server's
        // first answer arrives.
        engine->Start(ui ? ui : terminal.Get(), GetDeferredProcedureDispatcher(), VString(RemoteDir().c_str()),
                      VString(LocalDir().c_str()));
        channel->Open(connection->pump);
        // This default watches the scripted terminal, which the engine does not use when ui is
        // given. A caller with its own interface therefore has to pass started as well, or the
        // wait times out.
        if (!started)
            started = [&] { return terminal->ready > 0; };
        ASSERT_TRUE(twtest::PumpUntil(started, 20000)) << terminal->text;
        terminal->text.clear();
    }
    void TearDown() override
    {
        // There is no engine when Connect skipped or failed early; the deletes below then meet
        // null pointers, which is harmless.
        if (engine) {
            if (customUi)
                customUi->SetSink(nullptr);
            engine->Close(3 | 4);
            // Closing finishes through queued events, so they are pumped until the engine has let
            // go of its file system, for at most five seconds.
            twtest::PumpUntil([&] { return !engine->HasFileSystem(); }, 5000);
        }
        twtest::UntilQueuedRan();
        // Users go before what they use: the engine before the file system, that before its
        // channel, and the connection before the server it talks to.
        engine.Reset();
        customUi.Reset();
        terminal.Reset();
        remote.Reset();
        channel.Reset();
        delete connection;
        delete sshd;
    }
    // Runs one typed line through the parser and the engine; the printed
    // text until the engine asks for the next line.
    std::string Run(const std::string& line, int timeoutMs = 60000)
    {
        terminal->text.clear();
        terminal->progress.clear();
        int before = terminal->ready;
        // The engine gets a plain pointer, so the command is kept until the fixture is destroyed.
        // The unique_ptr keeps its address fixed when the vector grows.
        commands.emplace_back(new SftpCommand);
        SftpCommand* command = commands.back().get();
        if (!SftpEngine::ParseCommandLine(VString(line.c_str()), *command, true))
            return "<invalid>";
        engine->Execute(command);
        // A command that ends the session brings no further prompt, so the exit callback ends the
        // wait too.
        bool done = twtest::PumpUntil([&] { return terminal->ready > before || exited > 0; }, timeoutMs);
        EXPECT_TRUE(done) << line << "\n" << terminal->text;
        return terminal->text;
    }
    // The completion answer for a line as typed so far.
    void Complete(const std::string& line)
    {
        terminal->text.clear();
        int before = terminal->expanded;
        commands.emplace_back(new SftpCommand);
        SftpCommand* command = commands.back().get();
        // The result is ignored because a line that is still being typed need not be valid yet.
        SftpEngine::ParseCommandLine(VString(line.c_str()), *command, true);
        // Added after parsing, since the parser fills in the flags itself.
        command->flags |= kCmdFlagCompletion;
        engine->Execute(command);
        EXPECT_TRUE(twtest::PumpUntil([&] { return terminal->expanded > before; }, 20000)) << line;
    }
    std::string RemoteDir() const { return dir.File("remote"); }
    std::string LocalDir() const { return dir.File("local"); }
    std::string R(const std::string& name) const { return RemoteDir() + "/" + name; }
    std::string L(const std::string& name) const { return LocalDir() + "/" + name; }

    twtest::TempDir dir{"sftp-engine"};
    Capabilities caps;
    sshtest::AuthScript script;
    twtest::SshdPeer* sshd = nullptr;
    sshtest::Connection* connection = nullptr;
    VUnknownPointer<VRecordingDebugOutput> debug;
    VUnknownPointer<SSH2::SftpChannel> channel;
    VUnknownPointer<SftpFileSystem> remote;
    VUnknownPointer<ScriptedTerminal> terminal;
    VUnknownPointer<IUserInterface> customUi;
    VUnknownPointer<SftpTabEngine> engine;
    VUnknownPointer<ITextCodec> sessionCodec;   // set before Connect; null: UTF-8
    std::vector<std::unique_ptr<SftpCommand>> commands;
    int exited = 0, gone = 0;
};

// A skip or a failed ASSERT inside Connect returns only from Connect. The macro checks for both
// and leaves the test body, which would otherwise go on with null pointers. A test that calls
// Connect with its own arguments needs the same check. The do-while makes the macro one statement,
// so it also works under an if without braces.
#define CONNECT_OR_STOP()                     \
    do {                                      \
        Connect();                            \
        if (IsSkipped() || HasFatalFailure()) \
            return;                           \
    } while (0)

}  // namespace sftptab
