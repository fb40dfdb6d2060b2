// The TLS socket: over a selector socket to openssl s_server, and over a
// lower socket the test drives by hand with a server context of its own
// on the far side (for the orders and endings a real server will not
// produce on demand).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "net/net_status.h"
#include "net/select_socket.h"
#include "net/tls_socket.h"
#include "net_test_util.h"
#include "support/tls_server_peer.h"
#include "support/peer.h"

using nettest::RecordingSink;

namespace {

// Drives a TLS client socket through connect, read, write, shutdown and close, and checks what its
// sinks are told. The first group of tests uses Connection, which layers the TLS socket on a
// selector socket and talks to an openssl server process. The second uses CookieSocket as the
// lower layer: Make starts the handshake, Converse carries bytes between the lower socket and a
// server context, and the test then encrypts records itself and chooses which outstanding read
// receives them. Callbacks arrive while the event queue is pumped, so a test waits on the sink
// before it looks at a result. Certificates and the trusted roots path are set once for the suite.
const uint32_t kFlags = kSslRefuseSsl3;

// A scripted lower socket whose reads are completed by cookie, in any order.
class CookieSocket : public nettest::ScriptedSocket {
public:
    // Completes the index-th outstanding read.
    bool FeedAt(size_t index, const std::string& bytes)
    {
        // A test that asks for a read the socket has not posted gets false, which its assertion
        // turns into a failure.
        if (index >= reads.size())
            return false;
        // The buffer is held here because its entry leaves the list before the sink is called.
        VUnknownPointer<IBuffer> b(reads[index]);
        uint32_t cookie = readCookies[index];
        // Both lists are cut at the same index, so a buffer and its cookie stay paired. It happens
        // before OnRead, because the callback may post a new read and must find the finished one
        // gone.
        reads.erase(reads.begin() + long(index));
        readCookies.erase(readCookies.begin() + long(index));
        // The caller keeps the bytes within the size of the posted buffer. Empty bytes give a
        // successful read of length zero, which is how a lower socket reports the end of the
        // stream.
        memcpy(b->GetData(), bytes.data(), bytes.size());
        b->SetDataLength(uint32_t(bytes.size()));
        if (sink)
            sink->OnRead(cookie, 0, b);
        b.Reset();
        return true;
    }
    // Feeds in pieces of at most 4096 bytes, each to the oldest read.
    bool FeedAll(const std::string& bytes)
    {
        // FeedAt removes the read it completes, so index 0 is the next oldest on each pass. A
        // piece uses up one read: 10,000 bytes need three, of 4096, 4096 and 1808. An empty string
        // completes no read at all, unlike FeedAt with an empty string.
        for (size_t at = 0; at < bytes.size(); at += 4096)
            if (!FeedAt(0, bytes.substr(at, 4096)))
                return false;
        return true;
    }
    std::string TakeWritten()
    {
        // Taking also clears, so a test can discard earlier traffic and then look at just the
        // bytes that one call produced.
        std::string w = written;
        written.clear();
        return w;
    }
};

class SslSinkRecorder : public VUnknown<ISslSocketSink> {
public:
    void OnSslShutdown(uint32_t cookie, uint32_t status) override { shutdowns.push_back({cookie, status}); }
    void OnPeerShutdown() override { ++peerShutdowns; }
    std::vector<std::pair<uint32_t, uint32_t>> shutdowns;
    int peerShutdowns = 0;
};

// A recording sink that also answers for the shutdown interface. Reference counting goes to
// RecordingSink for both bases, so a reference taken through either interface keeps the one object
// alive.
class ShutdownRecorder : public RecordingSink, public IShutdownSocketSink {
public:
    int32_t AddRef() override { return RecordingSink::AddRef(); }
    int32_t Release() override { return RecordingSink::Release(); }
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        // The shutdown interface lies at a different base of the object, so it is answered here
        // with its own cast; other ids are left to RecordingSink.
        if (iid == IID_IShutdownSocketSink)
            return AnswerQueryInterface(static_cast<IReadFromSocketSink*>(this),
                                        static_cast<IShutdownSocketSink*>(this), out);
        return RecordingSink::QueryInterface(iid, out);
    }
    void OnShutdown(uint32_t status) override { shutdownStatus.push_back(status); }
    std::vector<uint32_t> shutdownStatus;
};

class TlsSocketTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certs_ = new twtest::TestCertificates;
        // The chain stops at the first step that fails, and why_ then keeps the reason for the
        // skip message. The exports come last because they need the certificates made before them.
        // "self" is the one the tests expect to be rejected as untrusted.
        ok_ = certs_->MakeSigned("server", "/CN=localhost", "DNS:localhost,IP:127.0.0.1") &&
              certs_->MakeSelfSigned("self", "/CN=localhost", "DNS:localhost") &&
              certs_->MakeTrustedRoots(certs_->folder() + "/TrustedRootCertificates") &&
              certs_->ExportPkcs12("server", certs_->folder() + "/server.p12", "") &&
              certs_->ExportPkcs12("self", certs_->folder() + "/self.p12", "");
        if (!ok_)
            why_ = certs_->why();
        SetTrustedRootsPath((certs_->folder() + "/TrustedRootCertificates").c_str());
    }
    static void TearDownTestSuite()
    {
        // The path is set for the whole process, so it is withdrawn before the certificates'
        // object goes and before other suites run.
        SetTrustedRootsPath(nullptr);
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override
    {
        // Skipping here, and not in the suite set-up, makes each test report itself as skipped
        // with the reason.
        if (!ok_)
            TW_SKIP_WITHOUT_PEER("openssl could not make the certificates: " << why_);
        nettest::StartRuntime();
    }

    static twtest::TestCertificates* certs_;
    static bool ok_;
    static std::string why_;
};

twtest::TestCertificates* TlsSocketTest::certs_ = nullptr;
bool TlsSocketTest::ok_ = false;
std::string TlsSocketTest::why_;

// A TLS socket over a selector socket, with its recording sink.
struct Connection {
    Connection(const char* target, uint32_t flags)
    {
        VUnknownPointer<VSelectSocket> lower(NewSelectSocket());
        socket = new VSslSocket(lower, false, target, nullptr, flags);
        // The local reference is dropped so that the lower socket's life depends on the TLS socket
        // alone.
        lower.Reset();
        sink = new RecordingSink;
        socket->SetSink(sink);
    }
    ~Connection()
    {
        // Close may queue callbacks, so the queue is run while the socket and its sink both still
        // exist; only then are they released.
        socket->Close();
        twtest::UntilQueuedRan();
        socket.Reset();
        sink.Reset();
    }
    // Reads until the peer ends the stream.
    std::string ReadAll()
    {
        // One read is outstanding at a time, and the limit of 100 reads of 4096 bytes keeps a
        // server that never ends the stream from hanging the test. An error status or an empty
        // read ends the loop.
        for (int i = 0; i < 100; ++i) {
            int before = sink->Count("read");
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(4096));
            socket->Read(100 + uint32_t(i), buffer);
            if (!sink->WaitFor("read", before + 1))
                break;
            const nettest::Event& e = sink->events.back();
            if (e.status != 0 || e.data.empty())
                break;
        }
        // This is everything the sink has received since it was last cleared, not just what this
        // call read.
        return sink->received;
    }
    VUnknownPointer<VSslSocket> socket;
    VUnknownPointer<RecordingSink> sink;
};

// Every data connection resumes the control connection's session, also
// when the cache was taken before the control connection's tickets came
// (they replace what it held) and in TLS 1.3, where a ticket resumes only
// once: each data connection's own new ticket serves the next one.
TEST_F(TlsSocketTest, ConnectsAndResumesAgainstOpensslServer)
{
    // Both versions are run because the session arrives differently: TLS 1.3 sends its tickets
    // after the handshake, as data the client has to read.
    for (const char* version : {"-tls1_2", "-tls1_3"}) {
        SCOPED_TRACE(version);
        twtest::TlsServerPeer server({certs_->Cert("server"), certs_->Key("server"), {"-www", version}});
        TW_START_PEER_OR_SKIP(server);

        {
            Connection control("localhost", kFlags);
            control.socket->ConnectByName(7, "127.0.0.1", uint16_t(server.port()), nullptr);
            // Too early: no handshake yet.
            VUnknownPointer<IBuffer> early(new VBasicBuffer(64));
            // The read is posted before the queue has run the connect. It must be refused on its
            // own, without disturbing the connect that follows.
            control.socket->Read(8, early);
            ASSERT_TRUE(control.sink->WaitFor("connect"));
            EXPECT_EQ(control.sink->ConnectStatus(), 0u);
            EXPECT_EQ(control.sink->First("connect")->cookie, 7u);
            // The refusal must already be recorded when the connect is reported, so there is no
            // separate wait for it.
            const nettest::Event* refused = control.sink->First("read");
            ASSERT_NE(refused, nullptr);
            EXPECT_EQ(refused->status, kStatusSocketNotReady);
            EXPECT_TRUE(control.socket->IsEncrypted());

            VUnknownPointer<ISocketCredentials> credentials;
            ASSERT_EQ(control.socket->QueryInterface(IID_ISocketCredentials, credentials.ReceiveVoid()),
                      S_OK);
            // A second pointer keeps the control connection's interface, because credentials is
            // reused below for each data connection.
            VUnknownPointer<ISocketCredentials> controlCredentials(credentials);
            // Before the first read, so before any TLS 1.3 ticket.
            VSslSessionCache* cache = nullptr;
            ASSERT_TRUE(controlCredentials->GetSessionCache(&cache));
            VUnknownPointer<VSslSessionCache> earlyCache(cache);

            VUnknownPointer<IBuffer> request(nettest::BufferOf("GET / HTTP/1.0\r\n\r\n"));
            control.socket->Write(9, request);
            ASSERT_TRUE(control.sink->WaitFor("write"));
            EXPECT_EQ(control.sink->First("write")->status, 0u);
            // The sink is told the count of plain bytes, 14 for the request line and 4 for the two
            // line ends, not the larger size of the encrypted record.
            EXPECT_EQ(control.sink->First("write")->data, "18");
            // ReadAll returns the sink's accumulated text, so the page has to start from an empty
            // string.
            control.sink->received.clear();
            std::string page = control.ReadAll();
            // The status page of s_server says "New, " for a full handshake and "Reused, " for a
            // resumed one; the checks here and in the loop rest on that wording.
            EXPECT_NE(page.find("New, "), std::string::npos) << page;

            // Data connections one after another, while the control
            // connection lives: the first with the early cache.
            for (int n = 0; n < 3; ++n) {
                SCOPED_TRACE("data connection " + std::to_string(n + 1));
                VUnknownPointer<VSslSessionCache> now;
                if (n == 0) {
                    // Round 0 uses the cache fetched before any page was read; rounds 1 and 2 ask
                    // the control connection again.
                    now = std::move(earlyCache);
                } else {
                    ASSERT_TRUE(controlCredentials->GetSessionCache(&cache));
                    now = cache;
                }
                Connection data("localhost", kFlags);
                ASSERT_EQ(data.socket->QueryInterface(IID_ISocketCredentials, credentials.ReceiveVoid()),
                          S_OK);
                // The cache has to be in place before the connect, since the client offers its
                // session in the first handshake message.
                ASSERT_TRUE(credentials->UseSessionCache(now.Get()));
                // Released now, so that this pointer, which outlives the data connection, does not
                // keep its socket alive.
                credentials.Reset();
                data.socket->ConnectByName(1, "127.0.0.1", uint16_t(server.port()), nullptr);
                ASSERT_TRUE(data.sink->WaitFor("connect"));
                ASSERT_EQ(data.sink->ConnectStatus(), 0u);
                data.socket->Write(2, request);
                // Reading to the end does more than fetch the page: in TLS 1.3 it also takes in
                // the new ticket that the next round resumes with.
                page = data.ReadAll();
                EXPECT_NE(page.find("Reused, "), std::string::npos) << page;
            }
        }
    }
}

TEST_F(TlsSocketTest, UntrustedServerFailsTheConnect)
{
    twtest::TlsServerPeer server({certs_->Cert("self"), certs_->Key("self"), {"-www"}});
    TW_START_PEER_OR_SKIP(server);
    Connection c("localhost", kFlags);
    c.socket->ConnectByName(3, "127.0.0.1", uint16_t(server.port()), nullptr);
    ASSERT_TRUE(c.sink->WaitFor("connect"));
    // The certificate error itself must reach the sink as the connect status, not a general
    // negotiation failure.
    EXPECT_EQ(c.sink->ConnectStatus(), kStatusUntrustedRoot);
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(64));
    c.socket->Read(4, buffer);
    ASSERT_TRUE(c.sink->WaitFor("read"));
    // The lower socket is gone.
    EXPECT_EQ(c.sink->First("read")->status, kStatusNetNameDeleted);
}

// The TLS socket over a scripted lower socket; the far side is a server
// context the test feeds.
class ScriptedTlsTest : public TlsSocketTest {
protected:
    void SetUp() override
    {
        TlsSocketTest::SetUp();
        // A skip in the base set-up returns only from that function, so it has to be checked again
        // here.
        if (IsSkipped())
            return;
        lower = new CookieSocket;
        sink = new ShutdownRecorder;
    }
    void TearDown() override
    {
        // The socket is null when the test was skipped or never called Make. Otherwise the order
        // is that of Connection: close, run the queue, then release, with the sink after the
        // socket.
        if (socket) {
            socket->Close();
            twtest::UntilQueuedRan();
            socket.Reset();
        }
        lower.Reset();
        sink.Reset();
        serverCert.Reset();
    }
    void Make(const char* certName, ISslSocketSink* sslSink = nullptr)
    {
        VReportMessageParams status;
        ASSERT_TRUE(LoadCertificateFile((certs_->folder() + "/" + certName + ".p12").c_str(), "", serverCert.Receive(),
                                        &status));
        // The far side of the handshake is a context in server mode with no socket of its own; its
        // bytes are moved by Converse and the helpers below.
        server = new VSslUserContext(true, serverCert, 0);
        socket = new VSslSocket(lower, false, "localhost", nullptr, kFlags);
        socket->SetSink(sink);
        // The TLS sink is set before the connect because its presence decides what happens to the
        // lower socket when the handshake fails.
        if (sslSink)
            socket->SetSslSink(sslSink);
        socket->ConnectByName(0, "localhost", 990, nullptr);
        // The TLS socket keeps five reads posted on its lower socket. Waiting for all of them lets
        // a test use FeedAt by index straight away.
        ASSERT_TRUE(twtest::PumpUntil([&] { return lower->reads.size() == 5; }));
    }
    // Carries bytes both ways until the socket reports its connect and the
    // server's side of the handshake is done too.
    void Converse()
    {
        // Both ends are checked because they need not finish in the same round. Ten rounds bound
        // the loop when the handshake fails and the server never completes, so callers check the
        // connect status themselves.
        for (int i = 0; i < 10 && !(sink->Count("connect") && server->IsComplete()); ++i) {
            std::string toServer = lower->TakeWritten();
            // Nothing to carry yet: the queue gets time to run, and the wait counts as one of the
            // ten rounds.
            if (toServer.empty()) {
                twtest::PumpFor(5);
                continue;
            }
            const uint8_t* out = nullptr;
            uint32_t outLength = 0, consumed = 0;
            ASSERT_TRUE(server->AcceptContext(reinterpret_cast<const uint8_t*>(toServer.data()),
                                              uint32_t(toServer.size()), &out, &outLength, &consumed));
            // The reply is copied before FreeToken gives the context's memory back.
            std::string toClient(reinterpret_cast<const char*>(out), outLength);
            server->FreeToken(outLength, out);
            // After the handshake this is the session tickets' block.
            if (!toClient.empty()) {
                ASSERT_TRUE(lower->FeedAll(toClient));
            }
            twtest::PumpFor(2);
        }
    }
    std::string ServerEncrypt(const std::string& plain)
    {
        // TLS numbers its records, so whatever is encrypted here has to reach the client in the
        // same order and with none left out, or decryption fails.
        VBasicBuffer in(plain.data(), uint32_t(plain.size()));
        VBasicBuffer out(0);
        EXPECT_TRUE(server->Encrypt(&in, &out));
        return nettest::BytesOf(&out);
    }
    std::string ServerDecrypt(const std::string& wire, uint32_t* state)
    {
        // The wire bytes have to be whole records that the server has not yet seen. The state
        // tells the caller whether a closing alert was among them.
        VBasicBuffer out(65536);
        uint32_t consumed = 0;
        EXPECT_TRUE(server->Decrypt(reinterpret_cast<const uint8_t*>(wire.data()), uint32_t(wire.size()), &out,
                                    &consumed, state));
        return nettest::BytesOf(&out);
    }
    void ReadOnce(uint32_t cookie, uint32_t size = 4096)
    {
        VUnknownPointer<IBuffer> buffer(new VBasicBuffer(size));
        // The local pointer ends with this call, so a pending read lives on the socket's own
        // reference to the buffer.
        socket->Read(cookie, buffer);
    }

    VUnknownPointer<CookieSocket> lower;
    VUnknownPointer<ShutdownRecorder> sink;
    VUnknownPointer<VSslSocket> socket;
    VUnknownPointer<VCertificate> serverCert;
    VUnknownPointer<VSslUserContext> server;
};

TEST_F(ScriptedTlsTest, CertificateFailureClosesLowerOnlyWithoutTlsSink)
{
    for (bool withSslSink : {false, true}) {
        SCOPED_TRACE(withSslSink ? "with TLS sink" : "without TLS sink");
        if (withSslSink) {
            // The fixture sets up only once per test, so the second round clears the first and
            // builds a fresh lower socket and sink by hand.
            TearDown();
            socket = nullptr;
            serverCert = nullptr;
            lower = new CookieSocket;
            sink = new ShutdownRecorder;
        }
        VUnknownPointer<SslSinkRecorder> sslSink(new SslSinkRecorder);
        Make("self", withSslSink ? sslSink.Get() : nullptr);
        Converse();
        // Exactly one report is expected, although Converse may go on pumping after the failure.
        ASSERT_EQ(sink->Count("connect"), 1);
        EXPECT_EQ(sink->ConnectStatus(), kStatusUntrustedRoot);
        // Without a TLS sink the socket closes the lower one itself. With one, the lower socket is
        // left open.
        EXPECT_EQ(lower->closed, !withSslSink);
    }
}

TEST_F(ScriptedTlsTest, PeerClosingDuringHandshakeFailsTheConnect)
{
    Make("server");
    ASSERT_FALSE(lower->TakeWritten().empty());  // the client hello
    // An empty read is the end of the stream. FeedAll could not stand in here, as it completes no
    // read for an empty string.
    ASSERT_TRUE(lower->FeedAt(0, ""));
    ASSERT_TRUE(sink->WaitFor("connect"));
    EXPECT_EQ(sink->ConnectStatus(), kStatusTlsNegotiation);
    EXPECT_TRUE(lower->closed);
}

TEST_F(ScriptedTlsTest, ReadsCompletedOutOfOrderAreDecryptedInPostingOrder)
{
    Make("server");
    Converse();
    ASSERT_EQ(sink->ConnectStatus(), 0u);
    std::string wire = ServerEncrypt("first record;");
    wire += ServerEncrypt("second record;");
    // With the same overhead o on both records, the wire is 13 + 14 + 2o bytes and half is 13 + o,
    // the end of the first record. The later block then holds the whole second record, which must
    // still not be decrypted first.
    size_t half = wire.size() / 2;
    // Outstanding reads in posting order; the later one completes first.
    ASSERT_GE(lower->reads.size(), 2u);
    ReadOnce(1, 64);
    ASSERT_TRUE(lower->FeedAt(1, wire.substr(half)));
    twtest::UntilQueuedRan();
    // The later block alone must produce nothing, neither data nor an error.
    EXPECT_EQ(sink->Count("read"), 0);
    ASSERT_TRUE(lower->FeedAt(0, wire.substr(0, half)));
    ASSERT_TRUE(sink->WaitFor("read"));
    // The 27 plain bytes may come in one read or in several, so up to three more are posted. The
    // waits are not asserted; the comparison below catches anything missing.
    for (int i = 0; i < 3 && sink->received.size() < 27; ++i) {
        ReadOnce(2 + uint32_t(i), 64);
        sink->WaitFor("read", 2 + i, 1000);
    }
    EXPECT_EQ(sink->received, "first record;second record;");
    for (const nettest::Event& e : sink->events)
        if (e.what == "read") {
            EXPECT_EQ(e.status, 0u);
        }
    // Consumed blocks are read again: five stay outstanding.
    EXPECT_EQ(lower->reads.size(), 5u);
}

TEST_F(ScriptedTlsTest, RecordLargerThanTheReadIsDeliveredWithoutNewInput)
{
    Make("server");
    Converse();
    ASSERT_EQ(sink->ConnectStatus(), 0u);
    // The record fits in a single TLS record, whose limit is 16,384 plain bytes, but needs three
    // reads: 4096 + 4096 + 1808. The running alphabet exposes a lost or repeated piece, since 4096
    // bytes shift it by 14 letters.
    std::string record(10000, 'r');
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = char('A' + i % 26);
    ReadOnce(1);
    ASSERT_TRUE(lower->FeedAll(ServerEncrypt(record)));
    ASSERT_TRUE(sink->WaitFor("read"));
    // The rest waits decrypted in the context; no further bytes arrive.
    for (int i = 0; i < 3 && sink->received.size() < record.size(); ++i) {
        ReadOnce(2 + uint32_t(i));
        ASSERT_TRUE(sink->WaitFor("read", 2 + i, 2000)) << "read " << i + 2 << " never completed";
    }
    EXPECT_EQ(sink->received, record);
}

TEST_F(ScriptedTlsTest, RecordsBeyondAFullReadWaitInTheirBlockForTheNextReads)
{
    Make("server");
    Converse();
    ASSERT_EQ(sink->ConnectStatus(), 0u);
    const std::string records[] = {"the first record", "then the second", "and the third"};
    std::string wire;
    for (const std::string& r : records)
        wire += ServerEncrypt(r);
    // The read is exactly as long as the first record, 16 bytes, so it is full before the second
    // is reached.
    ReadOnce(1, uint32_t(records[0].size()));
    ASSERT_TRUE(lower->FeedAt(0, wire));
    ASSERT_TRUE(sink->WaitFor("read"));
    EXPECT_EQ(sink->received, records[0]);
    // The block still holds the later records: it is not read into again.
    EXPECT_EQ(lower->reads.size(), 4u);
    // Each read again matches its record, 15 and then 13 bytes. No more input is fed, so both have
    // to be served from the held block.
    for (uint32_t i = 1; i < 3; ++i) {
        ReadOnce(1 + i, uint32_t(records[i].size()));
        ASSERT_TRUE(sink->WaitFor("read", int(1 + i), 2000)) << "read " << 1 + i << " never completed";
    }
    EXPECT_EQ(sink->received, records[0] + records[1] + records[2]);
    EXPECT_EQ(lower->reads.size(), 5u);
}

TEST_F(ScriptedTlsTest, PeerShutdownWithTlsSinkLeavesClearText)
{
    VUnknownPointer<SslSinkRecorder> sslSink(new SslSinkRecorder);
    Make("server", sslSink);
    Converse();
    ASSERT_EQ(sink->ConnectStatus(), 0u);
    // One block carries three things in a row: an encrypted record, the server's closing alert and
    // clear text. The socket has to stop decrypting exactly where the alert ends and pass on the
    // rest as it is.
    std::string wire = ServerEncrypt("200 CCC done\r\n");
    VBasicBuffer alert(0);
    ASSERT_TRUE(server->Shutdown(&alert));
    wire += nettest::BytesOf(&alert);
    wire += "220 plain now\r\n";
    ReadOnce(1);
    ASSERT_TRUE(lower->FeedAt(0, wire));
    ASSERT_TRUE(twtest::PumpUntil([&] { return sslSink->peerShutdowns == 1; }));
    // The two lines are 14 and 15 bytes, 29 together, and may arrive in separate reads on either
    // side of the alert.
    for (int i = 0; i < 3 && sink->received.size() < 29; ++i) {
        ReadOnce(2 + uint32_t(i));
        sink->WaitFor("read", 2 + i, 1000);
    }
    EXPECT_EQ(sink->received, "200 CCC done\r\n220 plain now\r\n");
    EXPECT_FALSE(lower->closed);
    EXPECT_FALSE(socket->IsEncrypted());

    // Later traffic passes unchanged both ways.
    lower->TakeWritten();
    VUnknownPointer<IBuffer> command(nettest::BufferOf("PWD\r\n"));
    socket->Write(9, command);
    ASSERT_TRUE(sink->WaitFor("write"));
    EXPECT_EQ(lower->TakeWritten(), "PWD\r\n");
    // The number of reads used above varies, so the wait below counts from the current total.
    int reads = sink->Count("read");
    ReadOnce(20);
    ASSERT_TRUE(lower->FeedAt(0, "257 \"/\"\r\n"));
    ASSERT_TRUE(sink->WaitFor("read", reads + 1));
    EXPECT_EQ(sink->events.back().data, "257 \"/\"\r\n");
}

TEST_F(ScriptedTlsTest, CloseSendsCloseNotifyBeforeClosingLower)
{
    Make("server");
    Converse();
    ASSERT_EQ(sink->ConnectStatus(), 0u);
    // Drops leftovers of the handshake, so that what is decrypted below was written by Close.
    lower->TakeWritten();
    socket->Close();
    // Checked without pumping: both the alert and the closing happen inside the call to Close.
    EXPECT_TRUE(lower->closed);
    uint32_t state = 0;
    ServerDecrypt(lower->TakeWritten(), &state);
    EXPECT_EQ(state, kDecryptPeerClosed);
}

TEST_F(ScriptedTlsTest, ShutdownNeedsAShutdownSinkAndReportsThroughIt)
{
    Make("server");
    Converse();
    ASSERT_EQ(sink->ConnectStatus(), 0u);
    VUnknownPointer<RecordingSink> plain(new RecordingSink);
    // The plain sink does not answer for the shutdown interface, so there would be nowhere to
    // report the result and the call is refused at once.
    socket->SetSink(plain);
    EXPECT_EQ(socket->Shutdown(SHUT_WR), kStatusBadParameter);
    socket->SetSink(sink);
    lower->TakeWritten();
    // Pending means the outcome comes later through OnShutdown, which is why the sink able to
    // receive it is put back first.
    EXPECT_EQ(socket->Shutdown(SHUT_WR), kStatusIoPending);
    ASSERT_TRUE(twtest::PumpUntil([&] { return !sink->shutdownStatus.empty(); }));
    EXPECT_EQ(sink->shutdownStatus, std::vector<uint32_t>{0u});
    uint32_t state = 0;
    ServerDecrypt(lower->TakeWritten(), &state);
    EXPECT_EQ(state, kDecryptPeerClosed);
    // The session is over; the next shutdown goes straight to the lower socket.
    EXPECT_EQ(socket->Shutdown(SHUT_RD), 0u);
}

TEST_F(ScriptedTlsTest, OutOfBandAndDatagramsAreUnsupported)
{
    // There is no Converse here: the handshake is still open, and these calls have to be answered
    // all the same.
    Make("server");
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(16));
    socket->ReadOob(1, buffer);
    socket->WriteTo(2, nullptr, buffer);
    VUnknownPointer<ISslSocket> ssl;
    EXPECT_EQ(socket->QueryInterface(IID_ISslSocket, ssl.ReceiveVoid()), S_OK);
    ssl.Reset();
    // Starts as a non-null value, so the null check below proves that QueryInterface cleared it on
    // refusal.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(socket->QueryInterface(IID{}, &other),
              E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    ASSERT_TRUE(sink->WaitFor("readoob"));
    ASSERT_TRUE(sink->WaitFor("write"));
    EXPECT_EQ(sink->First("readoob")->status, 95u);
    EXPECT_EQ(sink->First("write")->status, 95u);
}

}  // namespace
