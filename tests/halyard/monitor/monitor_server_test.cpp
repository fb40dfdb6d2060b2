// The monitor server against OpenSSH's client as the watcher, on a loopback
// port: the login, the mirror of host output, remote input, refused
// requests and the login limit.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/addresses/address_factory.h"
#include "foundation/containers/buffer.h"
#include "foundation/runtime/dispatcher.h"
#include "halyard/monitor/monitor_server.h"
#include "protocols/telnet/telnet_config.h"
#include "monitor_watcher.h"
#include "recording_session.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_startup.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using Halyard::MonitorServer;
using twtest::PumpUntil;
using twtest::RecordingSession;

// The session's end of the stream: what the watchers type arrives here.
class HostStream : public Halyard::TermStream {
public:
    explicit HostStream(Halyard::ITermSession* owner) : TermStream(owner) {}
    void Close(bool) override {}
    bool Connect() override { return true; }
    // The watchers' typing comes from the poll thread.
    int Write(const uint8_t* data, int length) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        written_.append(reinterpret_cast<const char*>(data), size_t(length));
        return length;
    }
    int Send(const uint8_t* data, int length) override { return Write(data, length); }
    std::string Written()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return written_;
    }

private:
    std::mutex lock_;
    std::string written_;
};

// Called on the poll thread as well as on this one.
class Sink : public VUnknown<Halyard::IMonitorServerSink> {
public:
    void OnMonitorServerIdle() override { ++idle; }
    void OnMonitorClientAttached() override { ++attached; }
    void OnMonitorServerError(IReportMessageParams* message, bool fatal) override
    {
        std::lock_guard<std::mutex> guard(lock);
        (fatal ? fatal_ : client_).push_back(message->GetCode());
    }
    std::vector<uint32_t> fatalCodes()
    {
        std::lock_guard<std::mutex> guard(lock);
        return fatal_;
    }
    std::vector<uint32_t> clientCodes()
    {
        std::lock_guard<std::mutex> guard(lock);
        return client_;
    }
    std::atomic<int> idle{0};
    std::atomic<int> attached{0};

private:
    std::mutex lock;
    std::vector<uint32_t> fatal_;
    std::vector<uint32_t> client_;
};

class MonitorServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        twtest::QtApp();
        if (!GetDeferredProcedureDispatcher())
            CreateDeferredProcedureDispatcher();
        static bool started = false;
        if (!started) {
            VReportMessageParams result;
            SSH2::Initialize(&result);
            started = true;
        }
        {
            SSH2::PrivateKey* key = SSH2::CreatePrivateKey("ssh-ed25519");
            ASSERT_NE(nullptr, key);
            ASSERT_NE(nullptr, key->Generate(256, nullptr));
            SSH2::CachePrivateKey(key);
        }
        if (!twtest::HaveProgram("ssh"))
            TW_SKIP_WITHOUT_PEER("OpenSSH's ssh client is not installed");
        config = new TelnetConfig(nullptr, nullptr);
        config->SetTraceLevel(1);
        session = new RecordingSession(config);
        stream = new HostStream(session);
        session->stream = stream;
        sink = new Sink;
        server = new MonitorServer(stream, sink);
        server->SetUserName("mon");
        server->SetPassword("secret");
    }
    void TearDown() override
    {
        watchers.StopAll();
        if (server)
            server->Stop();
        PumpUntil([&] { return !server || server->GetConnectionCount() == 0; }, 2000);
        server.Reset();
        sink.Reset();
        if (stream) {
            session->stream = nullptr;
            stream->Release();
        }
        PumpUntil([] { return false; }, 20);
        if (session)
            session->Release();
        config.Reset();
        SSH2::ClearKeyCache();
    }

    int Start()
    {
        VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost("127.0.0.1", 0));
        EXPECT_TRUE(server->Start(address));
        VUnknownPointer<IInternetAddress> bound;
        EXPECT_TRUE(server->GetListenAddress(bound.Receive()));
        return bound ? bound->GetPort() : 0;
    }

    pid_t Watch(int port, const std::string& password, const std::string& remote = "",
                const std::string& typing = "true", int delay = 0)
    {
        return watchers.Watch(port, password, remote, typing, delay);
    }
    std::string Log(size_t i) { return watchers.Log(i); }
    void HostSends(const std::string& text)
    {
        VUnknownPointer<IBuffer> bytes(new VBasicBuffer(text.data(), uint32_t(text.size())));
        stream->QueueReceivedData(bytes->GetData(), bytes->GetDataLength(), bytes);
    }

    twtest::TempDir dir{"tw-monitor"};
    VUnknownPointer<TelnetConfig> config;
    RecordingSession* session = nullptr;
    HostStream* stream = nullptr;
    VUnknownPointer<Sink> sink;
    VUnknownPointer<MonitorServer> server;
    twtest::MonitorWatchers watchers{dir};
};

struct InputCase {
    const char* name;
    bool allowInput;
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class MonitorInput : public MonitorServerTest, public testing::WithParamInterface<InputCase> {};

TEST_P(MonitorInput, TwoWatchersSeeTheOutputAndTypeOnlyWhenAllowed)
{
    server->SetAllowRemoteInput(GetParam().allowInput);
    int port = Start();
    ASSERT_NE(0, port);
    EXPECT_EQ(1, sink->idle);
    // More than the first window grant: the window must be given back as input is consumed.
    Watch(port, "secret", "", "printf typed-by-watcher; head -c 10000 /dev/zero | tr '\\0' x; printf end-of-typing", 4);
    Watch(port, "secret");
    ASSERT_TRUE(PumpUntil([&] { return sink->attached == 2; }, 20000)) << Log(0) << Log(1);
    HostSends("output-of-the-host\r\n");
    ASSERT_TRUE(PumpUntil(
        [&] {
            return Log(0).find("output-of-the-host") != std::string::npos &&
                   Log(1).find("output-of-the-host") != std::string::npos;
        },
        10000))
        << Log(0) << Log(1);
    // Well past the typing.
    PumpUntil([&] { return stream->Written().find("end-of-typing") != std::string::npos; }, 8000);
    if (GetParam().allowInput)
        EXPECT_EQ("typed-by-watcher" + std::string(10000, 'x') + "end-of-typing", stream->Written());
    else
        EXPECT_EQ("", stream->Written());
    // The first watcher leaving keeps the server busy; the second brings the idle notice.
    watchers.Stop(0);
    ASSERT_TRUE(PumpUntil([&] { return server->GetConnectionCount() == 1; }, 10000));
    EXPECT_EQ(1, sink->idle);
    HostSends("after-one-left\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Log(1).find("after-one-left") != std::string::npos; }, 10000)) << Log(1);
    watchers.Stop(1);
    EXPECT_TRUE(PumpUntil([&] { return sink->idle == 2; }, 10000));
    EXPECT_NE(std::string::npos, session->local.find("[MONITOR] : Accepting connection from monitor client: 127.0.0.1:"))
        << session->local;
    EXPECT_EQ(std::string::npos, session->local.find("secret"));
}

INSTANTIATE_TEST_SUITE_P(Watchers, MonitorInput,
                         testing::Values(InputCase{"InputAllowed", true}, InputCase{"InputRefused", false}),
                         [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

TEST_F(MonitorServerTest, ExecIsRefusedAndShowsNothing)
{
    int port = Start();
    Watch(port, "secret", "echo hi");
    ASSERT_TRUE(PumpUntil([&] { return Log(0).find("exec request failed") != std::string::npos; }, 20000)) << Log(0);
    HostSends("not-for-exec\r\n");
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(0, sink->attached);
    EXPECT_EQ(std::string::npos, Log(0).find("not-for-exec")) << Log(0);
}

struct LoginCase {
    const char* name;
    const char* configured;
    const char* typed;
};
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class MonitorLogin : public MonitorServerTest, public testing::WithParamInterface<LoginCase> {};

// Each wrong try is refused, and the sixth ends the connection with reason 14.
TEST_P(MonitorLogin, WrongPasswordsEndTheConnectionAtTheLimit)
{
    server->SetFailedLoginDelay(100);
    server->SetPassword(GetParam().configured);
    int port = Start();
    Watch(port, GetParam().typed);
    std::string ended = "Received disconnect from 127.0.0.1 port " + std::to_string(port) + ":14:";
    EXPECT_TRUE(PumpUntil([&] { return Log(0).find(ended) != std::string::npos; }, 30000)) << Log(0);
    EXPECT_EQ(0, sink->attached);
    // The server hears of the end on its own thread, maybe after the watcher.
    EXPECT_TRUE(PumpUntil([&] { return sink->clientCodes().size() == 1; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Logins, MonitorLogin,
                         testing::Values(LoginCase{"WrongPassword", "secret", "guess"},
                                         LoginCase{"CaseDiffers", "secret", "Secret"},
                                         LoginCase{"EmptyPasswordNeverMatches", "", ""}),
                         [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

// After each failed login the next check from that address waits longer,
// however many connections it opens, and the session names who failed.
TEST_F(MonitorServerTest, EachFailedLoginMakesTheNextOneFromThatAddressWaitLonger)
{
    int port = Start();
    auto began = std::chrono::steady_clock::now();
    Watch(port, "guess");
    const std::string failed = "[MONITOR] : Failed login as \"mon\" from 127.0.0.1:";
    auto failures = [&] {
        std::vector<int> waits;
        for (size_t at = session->local.find(failed); at != std::string::npos;
             at = session->local.find(failed, at + 1)) {
            size_t after = session->local.find("checked after ", at);
            waits.push_back(after == std::string::npos ? -1 : atoi(session->local.c_str() + after + 14));
        }
        return waits;
    };
    ASSERT_TRUE(PumpUntil([&] { return failures().size() >= 3; }, 30000)) << session->local << Log(0);
    watchers.Stop(0);
    std::vector<int> waits = failures();
    EXPECT_EQ(1, waits[0]) << session->local;
    EXPECT_GT(waits[1], waits[0]) << session->local;
    EXPECT_GT(waits[2], waits[1]) << session->local;

    // A new connection with the right password waits its turn too: three
    // failures are at least 1 + 2 + 4 seconds from the first.
    Watch(port, "secret");
    ASSERT_TRUE(PumpUntil([&] { return sink->attached == 1; }, 30000)) << session->local << Log(1);
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::seconds(7));
    EXPECT_EQ(std::string::npos, session->local.find("secret"));
    EXPECT_EQ(std::string::npos, session->local.find("guess"));
}

struct WeakCase {
    const char* name;
    const char* clientOptions;
    const char* serverKex;  // what the settings give the server, when not its default
    bool dsaKeyCached;
    const char* refusal;
};
void PrintTo(const WeakCase& c, std::ostream* os) { *os << c.name; }

class MonitorWeakAlgorithm : public MonitorServerTest, public testing::WithParamInterface<WeakCase> {};

// A client that will take only a weak algorithm finds none on offer, even
// where the settings name one or a DSA key is at hand.
TEST_P(MonitorWeakAlgorithm, IsNeitherOfferedNorAccepted)
{
    if (GetParam().dsaKeyCached) {
        SSH2::PrivateKey* key = SSH2::CreatePrivateKey("ssh-dss");
        ASSERT_NE(nullptr, key);
        ASSERT_NE(nullptr, key->Generate(1024, nullptr));
        SSH2::CachePrivateKey(key);
    }
    if (GetParam().serverKex)
        server->SetKexAlgorithms(GetParam().serverKex);
    int port = Start();
    watchers.Watch(port, "secret", "", "true", 0, GetParam().clientOptions);
    std::string refused = std::string("Unable to negotiate with 127.0.0.1 port ") + std::to_string(port) + ": " +
                          GetParam().refusal;
    EXPECT_TRUE(PumpUntil([&] { return Log(0).find(refused) != std::string::npos; }, 20000)) << Log(0);
    EXPECT_EQ(0, sink->attached);
}

INSTANTIATE_TEST_SUITE_P(
    Algorithms, MonitorWeakAlgorithm,
    testing::Values(
        WeakCase{"Group1Sha1", "-o KexAlgorithms=diffie-hellman-group1-sha1", nullptr, false,
                 "no matching key exchange method found."},
        WeakCase{"Group14Sha1", "-o KexAlgorithms=diffie-hellman-group14-sha1", nullptr, false,
                 "no matching key exchange method found."},
        WeakCase{"Group1Sha1Configured", "-o KexAlgorithms=diffie-hellman-group1-sha1",
                 "diffie-hellman-group1-sha1", false, "no matching key exchange method found."},
        WeakCase{"AesCbc", "-o Ciphers=aes128-cbc", nullptr, false, "no matching cipher found."},
        WeakCase{"TripleDes", "-o Ciphers=3des-cbc", nullptr, false, "no matching cipher found."},
        WeakCase{"HmacMd5", "-o MACs=hmac-md5", nullptr, false, "no matching MAC found."},
        WeakCase{"HmacSha196", "-o MACs=hmac-sha1-96", nullptr, false, "no matching MAC found."},
        WeakCase{"DsaHostKey", "-o HostKeyAlgorithms=ssh-dss", nullptr, true, "no matching host key type found."}),
    [](const testing::TestParamInfo<WeakCase>& info) { return std::string(info.param.name); });

TEST_F(MonitorServerTest, APortInUseIsAFatalNoticeAndStopStillReports)
{
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(holder, (sockaddr*)&address, sizeof address));
    ASSERT_EQ(0, listen(holder, 1));
    socklen_t length = sizeof address;
    getsockname(holder, (sockaddr*)&address, &length);
    VUnknownPointer<IInternetAddress> taken(CreateAddressFromNumericHost("127.0.0.1", ntohs(address.sin_port)));
    EXPECT_TRUE(server->Start(taken));
    EXPECT_EQ(1u, sink->fatalCodes().size());
    EXPECT_EQ(0, sink->idle);
    server->Stop();
    PumpUntil([] { return false; }, 50);
    EXPECT_NE(std::string::npos, session->local.find("[MONITOR] : Failed to start listening: ")) << session->local;
    EXPECT_NE(std::string::npos, session->local.find("[MONITOR] : Monitor server stopped listening on 127.0.0.1:"))
        << session->local;
    close(holder);
}

// A client must speak first with its identification line.
TEST_F(MonitorServerTest, TextBeforeTheIdentificationEndsWithReasonTwo)
{
    int port = Start();
    twtest::ProcessResult result;
    pid_t pid = twtest::SpawnProcess({"sh", "-c", "(printf 'hello there\\r\\n'; sleep 3) | socat - TCP:127.0.0.1:" +
                                                      std::to_string(port)},
                                     dir.File("raw.out"));
    watchers.pids.push_back(pid);
    ASSERT_TRUE(PumpUntil([&] { return !sink->clientCodes().empty(); }, 10000));
    EXPECT_EQ(0xE1100058u, sink->clientCodes()[0]);
    EXPECT_TRUE(PumpUntil(
        [&] {
            return session->local.find("[MONITOR] : Monitor client disconnect: Identifier string was not received") !=
                   std::string::npos;
        },
        5000))
        << session->local;
}

// Only the login service is there before a login.
TEST_F(MonitorServerTest, TheConnectionServiceBeforeALoginEndsWithReasonSeven)
{
    if (twtest::RunProcess({"/usr/bin/python3", "-c", "import paramiko"}).exitCode != 0)
        TW_SKIP_WITHOUT_PEER("python3-paramiko is not installed");
    int port = Start();
    twtest::ProcessResult result;
    std::thread client(
        [&] { result = twtest::RunProcess({"/usr/bin/python3", TW_SERVICE_PROBE, std::to_string(port)}); });
    PumpUntil([&] { return !sink->clientCodes().empty(); }, 15000);
    client.join();
    EXPECT_EQ(result.output.rfind("Disconnect (code 7)", 0), 0u) << result.output << result.errors;
    ASSERT_FALSE(sink->clientCodes().empty());
    EXPECT_EQ(0xE1100044u, sink->clientCodes()[0]) << "service not available";
    EXPECT_EQ(0, sink->attached);
}

}  // namespace
