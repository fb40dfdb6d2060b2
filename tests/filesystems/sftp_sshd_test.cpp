// The SFTP channel over the real transport, logged in to sshd: OpenSSH's own
// sftp subsystem, the scripted server run as the subsystem, a subsystem that
// cannot start and one that dies mid-request.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_errors.h"
#include "filesystems/sftp_file_system.h"
#include "foundation/runtime/debug_output.h"
#include "ssh/channels/connection_service.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/ssh_test_helpers.h"
#include "ssh/sshd_login.h"
#include "sftp_test_link.h"
#include "support/socat_peer.h"
#include "support/sshd_peer.h"
#include "tests/support/temp_dir.h"
#include "support/peer.h"

namespace {

// Answers the channel's capability query with a fixed flag word, so each test picks the server
// quirks itself, whatever sshd really announces.
class Capabilities : public SSH2::IRemoteCapabilities {
public:
    explicit Capabilities(uint32_t flags) : m_flags(flags) {}
    uint32_t GetFlags() override { return m_flags; }

private:
    uint32_t m_flags;
};

// Helpers skip or fail only themselves: the test must stop too.
#define OPEN_OR_STOP(...)                          \
    do {                                           \
        OpenWith(__VA_ARGS__);                     \
        if (IsSkipped() || HasFatalFailure())      \
            return;                                \
    } while (0)

// Without TW_SOURCE_DIR the path is relative, "./tests/filesystems/scripted_sftp_server.py", which
// resolves only when the tests run from the top of the source tree.
std::string ScriptPath()
{
    const char* source = getenv("TW_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/filesystems/scripted_sftp_server.py";
}

// Each test runs Login, then OpenChannel, then works through channel and reads the outcome from
// sink. The fields extraConfig, throughRelay and receiveWindow are read during those two steps, so
// a test must set them before opening.
class SftpOverSsh : public ::testing::Test {
protected:
    // Starts sshd with `subsystem` as its "sftp" command (null: OpenSSH's
    // own; empty: none) and logs in.
    void Login(const char* subsystem)
    {
        // The subsystem runs as the test user, not as us.
        chmod(dir.path().c_str(), 0777);
        twtest::SshdOptions options;
        // Null leaves the options as they were built. An empty string is not null, so it still
        // replaces the list with an "sftp" entry, one whose command is empty.
        if (subsystem)
            options.subsystems = {{"sftp", subsystem}};
        options.configLines = extraConfig;
        // Stored in the field before Start, so that TearDown deletes it even when the test is
        // skipped on the next lines.
        sshd = new twtest::SshdPeer(options);
        if (!sshd->Start())
            TW_SKIP_WITHOUT_PEER("sshd could not start: " << sshd->why());
        if (sshd->password().empty())
            TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
        // Each byte becomes one wide character, which holds for plain ASCII names and passwords.
        script.user = std::wstring(sshd->user().begin(), sshd->user().end());
        script.passwords = {std::wstring(sshd->password().begin(), sshd->password().end())};
        sshtest::TransportSettings settings;
        settings.host = sshd->host();
        settings.port = uint16_t(sshd->port());
        // The relay forwards to sshd's port and the client is pointed at the relay's port instead.
        // Stopping the relay then cuts the connection while sshd and the client both keep running.
        if (throughRelay) {
            relay = new twtest::SocatPeer(twtest::SocatPeer::Mode::Forward, sshd->port());
            if (!relay->Start())
                TW_SKIP_WITHOUT_PEER("socat could not start: " << relay->why());
            settings.port = uint16_t(relay->port());
        }
        run = new sshtest::ClientRun(settings, sshtest::ScriptedHostKeyPrompt::kAccept, 3);
        // The scripted login and the packet pump are set up before Connect, so nothing the
        // handshake reports can arrive before someone listens.
        auth = sshtest::UseScriptedLogin(*run, script);
        pump = QueryHeldInterface<SSH2::IPacketPump>(run->transport, SSH2::IID_IPacketPump);
        run->Connect();
        // The wait also ends on a disconnect, so a refused login fails at once instead of after 30
        // seconds. LoggedIn is asked again because the wait returns true for either outcome.
        ASSERT_TRUE(twtest::PumpUntil([&] { return auth->disconnected || LoggedIn(); }, 30000) && LoggedIn())
            << auth->disconnectText << run->Lines() << sshd->Log();
    }
    // Opens the SFTP channel and waits for its outcome.
    void OpenChannel(const char* preferred, uint32_t quirks)
    {
        // The channel gets a bare pointer to this object, so caps must outlive it. Replacing caps
        // here is allowed only once an earlier channel has been released.
        caps.reset(new Capabilities(quirks));
        debug = new VRecordingDebugOutput(9);
        channel = new SSH2::SftpChannel(caps.get(), debug);
        channel->SetPreferredVersion(preferred);
        if (receiveWindow)
            channel->SetReceiveWindow(receiveWindow);
        // The sink is attached before Open, so that it hears the outcome however early it comes.
        sink = new twtest::RecordingSink;
        channel->AddSink(sink);
        channel->Open(pump);
        // Ready, error and closed each end the wait. The result is not checked here: some tests
        // expect a failure, so each one asserts the outcome it wants.
        twtest::PumpUntil([&] { return sink->ready || !sink->errors.empty() || !sink->closed.empty(); }, 20000);
    }
    void OpenWith(const char* subsystem, const char* preferred, uint32_t quirks)
    {
        Login(subsystem);
        if (!IsSkipped() && !HasFatalFailure())
            OpenChannel(preferred, quirks);
    }
    bool LoggedIn() { return sshtest::HasConnectionService(pump); }
    void TearDown() override
    {
        // The channel is null when Login skipped or failed. Otherwise it is forced shut and the
        // sink is given time to hear of it; if an end or an error was recorded earlier, the wait
        // finishes at once. The sink is detached only after that.
        if (channel) {
            channel->Close(true);
            twtest::PumpUntil([&] { return !sink->closed.empty() || !sink->errors.empty(); }, 5000);
            channel->RemoveSink(sink);
            channel.Reset();
        }
        if (sink) {
            sink->DropHandles();
            sink.Reset();
        }
        debug.Reset();
        // The client goes before the relay and the server it talks to. Deleting a null pointer
        // does nothing, so a partly finished Login needs no special case. The pointers are not
        // cleared, which matters to a test that calls TearDown itself.
        delete run;
        delete relay;
        delete sshd;
    }
    // The receiver passed with each request. Its answers are then looked up by the request's
    // context number through sink->For.
    IUnknown* U() { return static_cast<SSH2::ISftpChannelSink*>(sink); }
    // The channel's debug lines, for failure messages.
    std::string Lines()
    {
        std::string out;
        VArray<VString> lines = debug->GetLines();
        for (unsigned i = 0; i < lines.GetCount(); i++)
            out += std::string(lines[i].GetString()) + "\n";
        return out;
    }
    // Returns what has been recorded for the context so far. If the channel closes or 20 seconds
    // pass first, the vector may hold fewer than count results.
    std::vector<twtest::SftpResult> Wait(uintptr_t context, size_t count = 1)
    {
        twtest::PumpUntil([&] { return sink->For(context).size() >= count || !sink->closed.empty(); }, 20000);
        return sink->For(context);
    }

    twtest::TempDir dir{"sftp-sshd"};
    uint32_t receiveWindow = 0;   // the channel's default when 0
    std::vector<std::string> extraConfig;   // more sshd_config lines
    sshtest::AuthScript script;
    // The bare pointers sshd, relay and run belong to the fixture and are deleted in TearDown. The
    // pump comes from run's transport and must not be used after run is gone.
    twtest::SshdPeer* sshd = nullptr;
    bool throughRelay = false;   // connect through a relay the test can cut
    twtest::SocatPeer* relay = nullptr;
    sshtest::ClientRun* run = nullptr;
    sshtest::AuthSink* auth = nullptr;
    SSH2::IPacketPump* pump = nullptr;
    std::unique_ptr<Capabilities> caps;
    VUnknownPointer<VRecordingDebugOutput> debug;
    VUnknownPointer<SSH2::SftpChannel> channel;
    VUnknownPointer<twtest::RecordingSink> sink;
};

TEST_F(SftpOverSsh, OpenSshSubsystemServesFiles)
{
    // A window of two reads' worth: the rest only arrive as consumed data is acknowledged.
    receiveWindow = 65536;
    OPEN_OR_STOP(nullptr, "", SSH2::kCapUnknownSftpExtensions);
    ASSERT_EQ(1, sink->ready) << Lines() << run->Lines();
    EXPECT_EQ(3u, channel->GetVersion());
    EXPECT_TRUE(channel->HasExtension("posix-rename@openssh.com"));
    EXPECT_GT(channel->GetMaxWritePayload(), 0u);

    // 40 reads of 32768 bytes make 1310720 bytes, twenty times the window set above, so the
    // transfer cannot finish unless the window is reopened many times.
    const uintptr_t kReads = 40;
    std::string content(kReads * 32768, '\0');
    // i * 31 alone repeats every 256 bytes, which would make all 32768-byte blocks identical.
    // Adding i / 1000 shifts them: block 0 starts with 0 and block 1 with 32, so swapped blocks
    // show up in the comparison.
    for (size_t i = 0; i < content.size(); i++)
        content[i] = char(i * 31 + i / 1000);
    std::string file = dir.Write("blob", content, 0644);
    channel->OpenFile(file.c_str(), 0x1, nullptr, U(), 1);
    Wait(1);
    SSH2::SftpHandle* handle = sink->TakeHandle(1);
    ASSERT_NE(nullptr, handle) << Lines();
    // Contexts from 10 upwards keep the reads apart from the open (1) and the close (2).
    for (uintptr_t i = 0; i < kReads; i++)
        channel->Read(handle, i * 32768, 32768, U(), 10 + i);
    ASSERT_TRUE(twtest::PumpUntil([&] { return channel->GetOutstandingCount() == 0; }, 30000));
    std::string joined;
    // Joined by context, that is by file offset, so the order in which the replies came in does
    // not matter.
    for (uintptr_t i = 0; i < kReads; i++) {
        std::vector<twtest::SftpResult> r = sink->For(10 + i);
        ASSERT_EQ(1u, r.size());
        ASSERT_EQ(0u, r[0].status);
        joined += r[0].data;
    }
    EXPECT_EQ(content, joined);
    handle->AddRef();
    channel->CloseHandle(handle, U(), 2);
    EXPECT_EQ(0u, Wait(2)[0].status);

    // Our own close ends the session channel; the owners hear of it.
    channel->Close(false);
    ASSERT_TRUE(twtest::PumpUntil([&] { return !sink->closed.empty(); }, 10000));
    EXPECT_TRUE(sink->errors.empty());
}

// A write buffer that wants to know when its bytes have left.
class ProgressBuffer : public VBasicBuffer, public SSH2::IQueueProgress {
public:
    ProgressBuffer(const std::string& bytes) : VBasicBuffer(bytes.data(), uint32_t(bytes.size())) {}
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        if (iid != SSH2::IID_IQueueProgress)
            return VBasicBuffer::QueryInterface(iid, out);
        *out = static_cast<SSH2::IQueueProgress*>(this);
        AddRef();
        return S_OK;
    }
    // Both bases are served by VBasicBuffer's single count, so a reference taken through either
    // interface keeps the whole object alive.
    int32_t AddRef() override { return VBasicBuffer::AddRef(); }
    int32_t Release() override { return VBasicBuffer::Release(); }
    // Counts the question and says yes in one step: the first call makes asked 1, and 1 > 0 is
    // true.
    bool ShouldSend() override { return ++asked > 0; }
    void OnSent() override { sent++; }
    int asked = 0;
    int sent = 0;
};

TEST_F(SftpOverSsh, WrittenBufferHearsWhenItsBytesHaveGone)
{
    OPEN_OR_STOP(nullptr, "", SSH2::kCapUnknownSftpExtensions);
    ASSERT_EQ(1, sink->ready) << Lines() << run->Lines();
    // This process creates the file but the login user's server opens it, hence write permission
    // for everyone.
    std::string file = dir.Write("out", "", 0666);
    channel->OpenFile(file.c_str(), 0x1A, nullptr, U(), 1);
    Wait(1);
    SSH2::SftpHandle* handle = sink->TakeHandle(1);
    ASSERT_NE(nullptr, handle) << Lines();
    // Larger than one channel data packet: sent in pieces, told once.
    std::string content(100000, '\0');
    for (size_t i = 0; i < content.size(); i++)
        content[i] = char(i * 7 + i / 251);
    // The test holds its own reference, so the counters can still be read after the channel has
    // finished with the buffer.
    VUnknownPointer<ProgressBuffer> buffer(new ProgressBuffer(content));
    channel->WriteBuffer(handle, 0, buffer, U(), 2);
    std::vector<twtest::SftpResult> r = Wait(2);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(0u, r[0].status);
    EXPECT_EQ(1, buffer->asked);
    EXPECT_EQ(1, buffer->sent);
    buffer.Reset();
    handle->AddRef();
    channel->CloseHandle(handle, U(), 3);
    EXPECT_EQ(0u, Wait(3)[0].status);
    // Read back from disk, not through the channel, so the check does not depend on the code under
    // test.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(content, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// More writes at once than sshd's channel window takes: the rest wait in
// the queue for window adjusts and must still carry their own bytes.
TEST_F(SftpOverSsh, WritesBeyondTheWindowWaitWithTheirBytes)
{
    OPEN_OR_STOP(nullptr, "", SSH2::kCapUnknownSftpExtensions);
    ASSERT_EQ(1, sink->ready) << Lines() << run->Lines();
    std::string file = dir.Write("big", "", 0666);
    channel->OpenFile(file.c_str(), 0x1A, nullptr, U(), 1);
    Wait(1);
    SSH2::SftpHandle* handle = sink->TakeHandle(1);
    ASSERT_NE(nullptr, handle) << Lines();
    const uintptr_t kWrites = 96;   // 3 MiB against a 2 MiB window
    std::string content(kWrites * 32768, '\0');
    // The i / 4093 term makes neighbouring blocks differ: i * 13 gives the same byte at offsets 0
    // and 32768, but the second term adds 8 at the latter.
    for (size_t i = 0; i < content.size(); i++)
        content[i] = char(i * 13 + i / 4093);
    for (uintptr_t i = 0; i < kWrites; i++) {
        // piece dies at the end of each pass while many writes are still queued. A queued write
        // that pointed into it instead of holding its own bytes would spoil the final comparison.
        std::string piece = content.substr(i * 32768, 32768);
        channel->Write(handle, i * 32768, piece.data(), uint32_t(piece.size()), U(), 10 + i);
    }
    // A closed channel ends the wait too, so that the next assertion fails promptly and prints the
    // logs.
    ASSERT_TRUE(twtest::PumpUntil([&] { return channel->GetOutstandingCount() == 0 || !sink->closed.empty(); },
                                  30000));
    ASSERT_TRUE(sink->closed.empty()) << Lines() << run->Lines();
    for (uintptr_t i = 0; i < kWrites; i++) {
        std::vector<twtest::SftpResult> r = sink->For(10 + i);
        ASSERT_EQ(1u, r.size()) << i;
        ASSERT_EQ(0u, r[0].status) << i;
    }
    handle->AddRef();
    channel->CloseHandle(handle, U(), 2);
    EXPECT_EQ(0u, Wait(2)[0].status);
    EXPECT_EQ(content, twtest::ReadFileContents(file));
}

TEST_F(SftpOverSsh, ScriptedServerAsTheSubsystemSelectsVersionSix)
{
    std::string log = dir.File("server.log");
    // The script runs as the login user, and can create its log here because Login opens the
    // directory to everyone.
    std::string command = "/usr/bin/python3 " + ScriptPath() + " --version 3 --versions 3,4,5,6 --log " + log;
    OPEN_OR_STOP(command.c_str(), "6",
             SSH2::kCapUnknownSftpExtensions);
    ASSERT_EQ(1, sink->ready) << Lines() << run->Lines();
    EXPECT_EQ(6u, channel->GetVersion());
    EXPECT_EQ(2, channel->GetSupported().kind);
    dir.Write("a", "abc", 0644);
    // Version 6 attributes come back with owner and group names.
    channel->Stat(dir.File("a").c_str(), 0x1FD, U(), 1);
    std::vector<twtest::SftpResult> r = Wait(1);
    ASSERT_EQ(1u, r.size());
    ASSERT_EQ(0u, r[0].status);
    EXPECT_EQ(3u, r[0].attributes.size);
    EXPECT_TRUE(r[0].attributes.HasOwnerGroup());
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The log shows that the server itself received the version choice; GetVersion gives only the
    // client's view.
    EXPECT_NE(std::string::npos, text.find("select 6\n"));
}

TEST_F(SftpOverSsh, OpeningOnALostConnectionFailsLater)
{
    // OPEN_OR_STOP does not fit here, because the connection has to go down between the login and
    // the opening of the channel.
    Login(nullptr);
    if (IsSkipped() || HasFatalFailure())
        return;
    run->transport->Close(false);
    ASSERT_TRUE(twtest::PumpUntil([&] { return auth->disconnected; }, 10000));
    OpenChannel("", 0);
    ASSERT_EQ(1u, sink->errors.size());
    EXPECT_EQ(SSH2::kSftpErrChannelOpen, sink->errors[0]);
    EXPECT_EQ("Unable to open channel for sftp subsystem.\n\nServer error details:\n"
              "   The channel could not be opened because the connection failed.\n"
              "   Connection lost.\n",
              sink->errorReports[0]);
    // A channel that never opened reports an error only, with neither a ready nor a closed
    // notification.
    EXPECT_TRUE(sink->closed.empty());
    EXPECT_EQ(0, sink->ready);
}

// What a file system's owner hears of its end.
class FileSystemOwner : public VUnknown<IFileSystemStatusSink> {
public:
    void OnConnected(IFileSystem*, uint32_t) override { connected++; }
    void OnDisconnected(IFileSystem*, IReportMessageParams* report, uint32_t) override
    {
        // Counted, not just flagged, so that a second notification of the same end would be
        // noticed.
        ended++;
        // A missing report is recorded as code 0 with empty text, the same code an orderly end
        // gives.
        code = report ? report->GetCode() : 0;
        text = report ? report->GetTextNoNewline() : "";
    }
    int connected = 0;
    int ended = 0;
    uint32_t code = 0;
    std::string text;
};

// A connection that is lost while a file system is open reaches its owners
// as a failure with the transport's reason; only an end the owner asked
// for is orderly.
TEST_F(SftpOverSsh, FileSystemOwnersTellALostConnectionFromALogout)
{
    throughRelay = true;
    // Each round builds a fresh server, relay, login and channel, since the first round destroys
    // its connection.
    for (bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "connection lost" : "owner's logout");
        OPEN_OR_STOP(nullptr, "", SSH2::kCapUnknownSftpExtensions);
        ASSERT_EQ(1, sink->ready) << Lines() << run->Lines();
        VUnknownPointer<SftpFileSystem> fs(new SftpFileSystem(nullptr, channel, true));
        VUnknownPointer<FileSystemOwner> owner(new FileSystemOwner);
        fs->Connect(owner, nullptr, 1);
        EXPECT_EQ(1, owner->connected);
        if (lost)
            relay->Stop();   // the connection is cut
        else
            fs->Close();
        EXPECT_TRUE(twtest::PumpUntil([&] { return owner->ended > 0; }, 20000)) << run->Lines();
        EXPECT_EQ(1, owner->ended);
        if (lost) {
            EXPECT_NE(0u, owner->code) << owner->text;
            EXPECT_FALSE(owner->text.empty());
        } else {
            EXPECT_EQ(0u, owner->code) << owner->text;
        }
        // The file system was built on the channel, so it is let go before TearDown closes and
        // releases that channel.
        fs.Reset();
        owner.Reset();
        // Called by hand to clear the round. The framework calls it once more after the test, so
        // the pointers it deleted must be set to null below, or they would be deleted twice.
        TearDown();
        channel = nullptr;
        sink = nullptr;
        debug = nullptr;
        run = nullptr;
        relay = nullptr;
        sshd = nullptr;
    }
}

TEST_F(SftpOverSsh, RefusedSessionNamesTheServersReason)
{
    // sshd refuses every session, as a failed connection.
    extraConfig = {"MaxSessions 0"};
    OPEN_OR_STOP(nullptr, "", 0);
    ASSERT_EQ(1u, sink->errors.size()) << Lines() << run->Lines();
    EXPECT_EQ(SSH2::kSftpErrChannelOpen, sink->errors[0]);
    const std::string& text = sink->errorReports[0];
    // Finding the text at position 0 pins the start of the report. The reason is searched for
    // separately, which leaves room for further lines from the server.
    EXPECT_EQ(0u, text.find("Unable to open channel for sftp subsystem.\n\nServer error details:\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\n   The channel could not be opened because the connection failed.\n")) << text;
    EXPECT_TRUE(sink->closed.empty());
    EXPECT_FALSE(auth->disconnected);
}

TEST_F(SftpOverSsh, MissingSubsystemIsAnErrorNotAClose)
{
    OPEN_OR_STOP("", "", SSH2::kCapUnknownSftpExtensions);
    ASSERT_EQ(1u, sink->errors.size()) << Lines() << run->Lines();
    // Here the session is accepted and only the subsystem request fails, hence a different code
    // from the one for a refused session.
    EXPECT_EQ(SSH2::kSftpErrSubsystemOpen, sink->errors[0]);
    EXPECT_TRUE(sink->closed.empty());
    EXPECT_EQ(0, sink->ready);
    EXPECT_EQ(SSH2::kSftpErrSubsystemOpen, channel->GetLastError().GetCode());
}

TEST_F(SftpOverSsh, ServerDyingMidRequestFailsEveryOutstandingOne)
{
    dir.Write("a", std::string(5000, 'q'), 0644);
    std::string command = "/usr/bin/python3 " + ScriptPath() + " --fault die-on-read";
    OPEN_OR_STOP(command.c_str(), "4", 0);
    ASSERT_EQ(1, sink->ready) << Lines() << run->Lines();
    channel->OpenFile(dir.File("a").c_str(), 0x1, nullptr, U(), 1);
    Wait(1);
    SSH2::SftpHandle* handle = sink->TakeHandle(1);
    ASSERT_NE(nullptr, handle);
    // The reads at 0, 1000 and 2000 all lie inside the 5000-byte file, so only the server's death
    // can make them fail.
    for (uintptr_t i = 0; i < 3; i++)
        channel->Read(handle, i * 1000, 1000, U(), 10 + i);
    ASSERT_TRUE(twtest::PumpUntil([&] { return !sink->closed.empty(); }, 20000)) << run->Lines();
    EXPECT_EQ(SSH2::kSftpErrUnexpectedClose, sink->closed[0]);
    // Every request gets exactly one answer, a failure, even though the server never replied to
    // it.
    for (uintptr_t i = 0; i < 3; i++) {
        std::vector<twtest::SftpResult> r = sink->For(10 + i);
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(uint32_t(SSH2::kSftpConnectionLost), r[0].status);
    }
    EXPECT_FALSE(auth->disconnected) << "the connection outlives the channel";
}

TEST_F(SftpOverSsh, ForcedCloseFailsTheOutstandingRequests)
{
    std::string command = "/usr/bin/python3 " + ScriptPath() + " --fault reorder-reads";
    OPEN_OR_STOP(command.c_str(), "5", 0);
    ASSERT_EQ(1, sink->ready) << Lines() << run->Lines();
    dir.Write("a", std::string(5000, 'r'), 0644);
    channel->OpenFile(dir.File("a").c_str(), 0x1, nullptr, U(), 1);
    Wait(1);
    SSH2::SftpHandle* handle = sink->TakeHandle(1);
    ASSERT_NE(nullptr, handle);
    // The server holds these until a fourth arrives.
    for (uintptr_t i = 0; i < 3; i++)
        channel->Read(handle, i * 1000, 1000, U(), 10 + i);
    channel->Close(true);
    // Nothing is pumped between Close(true) and these checks, so the closed notification and the
    // three failures must be delivered before Close returns. The orderly Close(false) is waited
    // for instead.
    ASSERT_EQ(1u, sink->closed.size());
    for (uintptr_t i = 0; i < 3; i++) {
        std::vector<twtest::SftpResult> r = sink->For(10 + i);
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(uint32_t(SSH2::kSftpConnectionLost), r[0].status);
    }
    EXPECT_EQ(0u, channel->GetOutstandingCount());
    // The connection carries on without the channel.
    EXPECT_FALSE(auth->disconnected);
}

}  // namespace
