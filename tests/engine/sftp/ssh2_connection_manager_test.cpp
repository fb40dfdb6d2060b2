// The SSH2 connection manager against a real sshd: connections of one
// session share one transport and one login, waiting while the first
// transport connects; SFTP file systems share one channel unless the
// session asks for one per connection; a refused login is not retried.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/connection/connection_manager.h"
#include "engine/session/session.h"
#include "engine/sftp/network_manager_sink.h"
#include "engine/sftp/ssh2_connection_manager.h"
#include "engine/sftp/sshcm_transport.h"
#include "filesystems/remote_file_system.h"
#include "../sshd_site.h"

namespace {

// One connection as the manager sees it.
class User : public VUnknown<INetworkConnectionManagerSink> {
public:
    void OnTransportConnected(uint32_t, uint32_t) override { connected++; }
    // Appends instead of overwriting, so a request answered twice shows up as two entries. The
    // transport is kept as a plain pointer with no reference taken here; a test that needs it past
    // its last user must hold its own.
    void OnTransportReady(uint32_t status, SshcmTransport* t, uint32_t) override
    {
        ready.push_back(status);
        transport = t;
    }
    void OnTransportClosed(uint32_t status, uint32_t) override { closed.push_back(status); }
    void OnLogText(const char* text, uint32_t, uint32_t, uint32_t) override { log += std::string(text) + "\n"; }
    bool QueryRetry(uint32_t* delay, const char*) override
    {
        // Counts the question before comparing, so the last, refused question is counted too. With
        // retriesGranted = 1 the first call gives 1 <= 1, true, and the second 2 <= 1, false,
        // leaving retriesAsked at 2.
        retriesAsked++;
        *delay = 1;
        // Decided here, not by the test between pumps: a refused retry
        // fails and asks again before the test could change its mind.
        return retriesAsked <= retriesGranted;
    }
    void OnConnecting() override { connecting++; }
    void OnConnectStarted() override {}
    void OnConnectUnanswered(const char*) override {}

    int connected = 0;
    std::vector<uint32_t> ready;
    std::vector<uint32_t> closed;
    SshcmTransport* transport = nullptr;
    std::string log;
    int retriesGranted = 0;
    int retriesAsked = 0;
    int connecting = 0;
};

// One instance serves several file systems at once. The counters are totals over all of them and
// do not tell which one reported.
class FsStatus : public VUnknown<IFileSystemStatusSink> {
public:
    void OnConnected(IFileSystem*, uint32_t) override { connected++; }
    void OnDisconnected(IFileSystem*, IReportMessageParams*, uint32_t) override { disconnected++; }
    int connected = 0;
    int disconnected = 0;
};

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search resumes one character past the last hit, so overlapping matches would count as
    // well; the log phrases searched for here cannot overlap themselves.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

class SshConnectionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the server starts and before any session is made, so the configuration goes
        // to this test's temporary folder.
        scope.App().configurationFolder = dir.File("cfg");
        if (!site.Start())
            TW_SKIP_WITHOUT_PEER(site.why());
    }
    void TearDown() override
    {
        // Null when SetUp skipped the test or MakeSession stopped early, since TearDown runs in
        // those cases as well.
        if (manager)
            ReleaseConnectionManager(manager);
        // The condition never holds, so this pumps for the whole time limit. Late completions of
        // the released manager run while the session is still held; dropping the session first
        // would take that reference away from under them.
        twtest::PumpUntil([] { return false; }, 200);
        session.Reset();
    }

    // The ASSERTs in here only leave this helper, not the test that called it. Each caller
    // therefore checks HasFatalFailure() before it touches ssh.
    void MakeSession(bool multipleChannels)
    {
        VUnknownPointer<SessionConfig> config = site.NewSessionConfig("SFTP");
        // Has to be set before AddSession, because the manager is created from the session that
        // results.
        config->m_multipleSftpChannels = multipleChannels;
        uint32_t id = site.AddSession(config.Get());
        ASSERT_NE(id, 0u);
        session = VUnknownPointer<Session>(GetSessionCache()->Find(id));
        manager = CreateConnectionManager("SFTP", session.Get());
        // A second view of the same object as manager. Only manager is released, in TearDown.
        ssh = dynamic_cast<SSH2ConnectionManager*>(manager);
        ASSERT_NE(ssh, nullptr);
    }
    // Asks for a transport for each user; every one must wait.
    void Request(std::vector<VUnknownPointer<User>>& users)
    {
        for (size_t i = 0; i < users.size(); i++) {
            SshcmTransport* transport = nullptr;
            // Starts at 0 so that the 11 expected below must have been written by GetTransport.
            uint32_t status = 0;
            EXPECT_FALSE(ssh->GetTransport(&transport, users[i].Get(), uint32_t(i), &status));
            EXPECT_EQ(status, 11u) << "request " << i;
        }
    }
    // A failure counts as an answer too, so callers still have to check the status in ready. An
    // empty list gives true at once.
    bool AllAnswered(std::vector<VUnknownPointer<User>>& users)
    {
        for (auto& u : users)
            if (u->ready.empty())
                return false;
        return true;
    }

    // Declaration order matters: site keeps a reference to scope and uses it in its destructor.
    // Members are destroyed in reverse, so session goes first, then site, then the folder, and
    // scope last.
    twtest::EngineAppScope scope;
    twtest::TempDir dir{"sshcm"};
    twtest::SshdSite site{scope};
    VUnknownPointer<Session> session;
    NetworkConnectionManager* manager = nullptr;
    SSH2ConnectionManager* ssh = nullptr;
};

TEST_F(SshConnectionManagerTest, ThreeConnectionsShareOneLoginAndOneChannel)
{
    MakeSession(false);
    if (HasFatalFailure())
        return;
    std::vector<VUnknownPointer<User>> users{VUnknownPointer<User>(new User), VUnknownPointer<User>(new User),
                                             VUnknownPointer<User>(new User)};
    // All three requests are made before the first pump, so the second and third arrive while the
    // first transport is still connecting.
    Request(users);
    ASSERT_TRUE(twtest::PumpUntil([&] { return AllAnswered(users); }, 30000)) << users[0]->log << site.peer().Log();
    for (auto& u : users) {
        // Comparing the whole vector checks both that the answer was success and that it came
        // exactly once.
        EXPECT_EQ(u->ready, std::vector<uint32_t>{0});
        EXPECT_EQ(u->transport, users[0]->transport);
    }
    EXPECT_EQ(ssh->GetTransportCount(), 1u);
    SshcmTransport* transport = users[0]->transport;
    ASSERT_NE(transport, nullptr);
    EXPECT_TRUE(transport->IsEncrypted());
    EXPECT_TRUE(transport->HasSocket());
    EXPECT_EQ(transport->GetUserCount(), 3u);
    // sshd writes its log line after it has answered the login.
    twtest::PumpUntil([&] { return site.Logins() >= 1; }, 5000);
    // The pump above stops at the first login seen or at its time limit, without failing. This
    // check then catches a missing login as well as a second one.
    EXPECT_EQ(site.Logins(), 1u) << site.peer().Log();

    // A fourth request on the known, shared transport is answered at once.
    VUnknownPointer<User> late(new User);
    SshcmTransport* direct = nullptr;
    // Preset to the waiting status, so the 0 below proves that the call wrote it.
    uint32_t status = 11;
    ASSERT_TRUE(ssh->GetTransport(&direct, late.Get(), 9, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(direct, transport);
    // Gives back the reference that came with the direct answer. The request made for late is
    // ended separately, by CancelRequests further down.
    direct->Release();

    // Two SFTP file systems over one channel; the server sees one sftp subsystem.
    VUnknownPointer<FsStatus> fsStatus(new FsStatus);
    IFileSystem* first = transport->CreateSftpFileSystem(nullptr);
    IFileSystem* second = transport->CreateSftpFileSystem(nullptr);
    ASSERT_TRUE(first && second);
    // Both file systems count as channel users from their creation, before either has connected.
    EXPECT_EQ(transport->GetSftpChannelUsers(), 2);
    first->Connect(fsStatus.Get(), nullptr, 0);
    second->Connect(fsStatus.Get(), nullptr, 0);
    EXPECT_TRUE(twtest::PumpUntil([&] { return fsStatus->connected == 2; }, 20000)) << users[0]->log;
    EXPECT_EQ(Count(site.peer().Log(), "subsystem request for sftp"), 1u) << site.peer().Log();
    first->RemoveSink(fsStatus.Get());
    second->RemoveSink(fsStatus.Get());
    transport->ReleaseSftpFileSystem(first);
    transport->ReleaseSftpFileSystem(second);
    EXPECT_EQ(transport->GetSftpChannelUsers(), 0);

    // The last user gone closes the transport.
    VUnknownPointer<SshcmTransport> hold(AddRefPointer(transport));
    for (auto& u : users)
        ssh->CancelRequests(u.Get());
    ssh->CancelRequests(late.Get());
    // The state changes within the last CancelRequests call, with no pumping, while the manager's
    // count drops only later. The reference in hold keeps the object valid for this read.
    EXPECT_EQ(transport->GetState(), SshcmTransport::kClosing);
    EXPECT_TRUE(twtest::PumpUntil([&] { return ssh->GetTransportCount() == 0; }, 10000));
}

TEST_F(SshConnectionManagerTest, MultipleChannelsOpenOneSubsystemPerFileSystem)
{
    MakeSession(true);
    if (HasFatalFailure())
        return;
    std::vector<VUnknownPointer<User>> users{VUnknownPointer<User>(new User)};
    Request(users);
    ASSERT_TRUE(twtest::PumpUntil([&] { return AllAnswered(users); }, 30000)) << users[0]->log;
    ASSERT_EQ(users[0]->ready, std::vector<uint32_t>{0});
    SshcmTransport* transport = users[0]->transport;
    VUnknownPointer<FsStatus> fsStatus(new FsStatus);
    std::vector<IFileSystem*> systems;
    for (int i = 0; i < 3; i++) {
        systems.push_back(transport->CreateSftpFileSystem(nullptr));
        ASSERT_NE(systems.back(), nullptr);
        systems.back()->Connect(fsStatus.Get(), nullptr, 0);
    }
    EXPECT_TRUE(twtest::PumpUntil([&] { return fsStatus->connected == 3; }, 20000));
    EXPECT_EQ(Count(site.peer().Log(), "subsystem request for sftp"), 3u) << site.peer().Log();
    // The sink is removed before Close, so closing is not reported to fsStatus.
    for (IFileSystem*& fs : systems) {
        fs->RemoveSink(fsStatus.Get());
        fs->Close();
        transport->ReleaseSftpFileSystem(fs);
    }
    ssh->CancelRequests(users[0].Get());
}

TEST_F(SshConnectionManagerTest, ARefusedLoginIsNotRetriedAndFailsEveryWaitingRequest)
{
    // SetUp has already stored the account's real password in the script. It is replaced before
    // the request, as the login reads it while the transport connects.
    site.login().script.passwords = {L"wrong-password"};
    MakeSession(false);
    if (HasFatalFailure())
        return;
    std::vector<VUnknownPointer<User>> users{VUnknownPointer<User>(new User), VUnknownPointer<User>(new User)};
    // A generous grant makes the later check meaningful: retriesAsked stays 0 because nobody
    // asked, not because the user refused.
    for (auto& u : users)
        u->retriesGranted = 100;
    Request(users);
    ASSERT_TRUE(twtest::PumpUntil([&] { return AllAnswered(users); }, 30000)) << users[0]->log;
    for (auto& u : users) {
        ASSERT_EQ(u->ready.size(), 1u);
        EXPECT_NE(u->ready[0], 0u);
        EXPECT_EQ(u->retriesAsked, 0) << "a login refusal is never retried by itself";
    }
    // Both requests waited on the same transport, so they must get the same failure status.
    EXPECT_EQ(users[0]->ready[0], users[1]->ready[0]);
    EXPECT_TRUE(twtest::PumpUntil([&] { return ssh->GetTransportCount() == 0; }, 10000));
}

TEST_F(SshConnectionManagerTest, AnUnreachableServerIsRetriedWhileAUserAsks)
{
    MakeSession(false);
    if (HasFatalFailure())
        return;
    auto* sftp = dynamic_cast<SFTPConfig*>(session->GetConfig()->GetTransferConnectConfig());
    // Changed on the session's own configuration after the session was made but before
    // GetTransport, so the connection goes to a port with no server of this test behind it.
    sftp->SetPort(uint16_t(twtest::FreeLoopbackPort()));
    VUnknownPointer<User> user(new User);
    user->retriesGranted = 1;
    SshcmTransport* transport = nullptr;
    uint32_t status = 0;
    EXPECT_FALSE(ssh->GetTransport(&transport, user.Get(), 0, &status));
    ASSERT_TRUE(twtest::PumpUntil([&] { return !user->ready.empty(); }, 20000)) << user->log;
    EXPECT_NE(user->ready[0], 0u);
    // The first failed attempt asks and is granted (1 <= 1), the second asks and is refused (2 <=
    // 1 is false), and only then does the failure reach ready.
    EXPECT_EQ(user->retriesAsked, 2);
}

}  // namespace
