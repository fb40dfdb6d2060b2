// The TLS context over memory BIOs: against openssl s_server over a plain
// blocking TCP connection that the test pumps, and against a server
// context of its own, fed byte block by byte block.
#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "config/report_capture.h"
#include "net/tls_context.h"
#include "support/tls_server_peer.h"
#include "support/peer.h"

namespace {

const uint32_t kClientFlags = kSslRefuseSsl3;

// A client context driven over a blocking TCP connection.
class TcpTlsClient {
public:
    // If the connection fails, fd_ is negative: the destructor then skips close, and Handshake
    // ends with 0xFFFFFFFF because nothing can be received.
    TcpTlsClient(int port, const char* target, uint32_t flags)
        : fd_(twtest::ConnectTcp("127.0.0.1", port)), context_(new VSslUserContext(false, nullptr, flags))
    {
        context_->SetTargetName(target);
    }
    ~TcpTlsClient()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    VSslUserContext* context() { return context_.Get(); }
    // s_server serves one connection at a time.
    void CloseSocket()
    {
        // Setting fd_ to -1 keeps the destructor from closing the number again after the system
        // may have given it to another descriptor. The context lives on, so its session can still
        // be asked for.
        close(fd_);
        fd_ = -1;
    }

    // Steps until complete or failed; the failing step's code, or 0.
    uint32_t Handshake()
    {
        // Holds what was received but not yet consumed. A step may take only part of it, so the
        // rest stays at the front and the next block is added behind it.
        std::string input;
        // The limit turns an exchange that makes no progress into 0xFFFFFFFE. A closed or silent
        // connection gives 0xFFFFFFFF instead, so the two can be told apart in a failure message.
        for (int round = 0; round < 20; ++round) {
            const uint8_t* out = nullptr;
            uint32_t outLength = 0, consumed = 0;
            bool ok = context_->InitContext(reinterpret_cast<const uint8_t*>(input.data()), uint32_t(input.size()),
                                            &out, &outLength, &consumed);
            if (!ok)
                return context_->GetLastError().GetCode();
            input.erase(0, consumed);
            // Output goes out before the completion check because the client's last step can both
            // complete the handshake and produce a message the server still needs. The token is
            // released only after it was sent.
            if (outLength) {
                Send(out, outLength);
                context_->FreeToken(outLength, out);
            }
            if (context_->IsComplete())
                return 0;
            std::string more = Receive();
            if (more.empty())
                return 0xFFFFFFFF;
            input += more;
        }
        return 0xFFFFFFFE;
    }

    bool Write(const std::string& plain)
    {
        VBasicBuffer in(plain.data(), uint32_t(plain.size()));
        // Starts with no room: Encrypt makes the space that the records need, which is more than
        // the clear text.
        VBasicBuffer out(0);
        if (!context_->Encrypt(&in, &out))
            return false;
        Send(out.GetData(), out.GetDataLength());
        return true;
    }

    // Decrypts until `until` appears, the peer ends the session or the
    // connection closes; the clear text, with `state` the last state.
    std::string ReadUntil(const std::string& until, uint32_t* state)
    {
        std::string text;
        *state = kDecryptNeedInput;
        // The search runs over all text so far, so a marker split between two blocks is still
        // found.
        while (text.find(until) == std::string::npos) {
            std::string block = Receive();
            // The room is larger than a 4096-byte block and a buffered TLS record of 16384 bytes
            // together, so no input is left behind for want of space and `consumed` needs no
            // handling.
            VBasicBuffer out(65536);
            uint32_t consumed = 0;
            if (!context_->Decrypt(reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size()), &out,
                                   &consumed, state))
                break;
            text.append(reinterpret_cast<const char*>(out.GetData()), out.GetDataLength());
            // A timeout or a closed connection makes Receive return an empty block, which Decrypt
            // reports as kDecryptEmptyInput; that is how the loop ends when the marker never
            // comes.
            if (*state == kDecryptPeerClosed || *state == kDecryptEmptyInput)
                break;
        }
        return text;
    }

private:
    void Send(const uint8_t* data, uint32_t length)
    {
        while (length) {
            // MSG_NOSIGNAL makes a connection closed by the server an ordinary error; without it
            // SIGPIPE could end the whole test program. One send may take only part of the data,
            // hence the loop.
            ssize_t n = send(fd_, data, length, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            data += n;
            length -= uint32_t(n);
        }
    }
    std::string Receive()
    {
        // Waits at most five seconds. Timeout, error and orderly close all give an empty string,
        // which the callers treat as the end of input.
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return std::string();
        char buffer[4096];
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }

    int fd_;
    VUnknownPointer<VSslUserContext> context_;
};

// Makes the certificates once per suite and points the context code at their trusted roots.
// TlsPairTest inherits the static functions, so they run again for that suite with a fresh set.
// The roots path is shared by all contexts: a test that changes it has to put it back.
class TlsContextTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certs_ = new twtest::TestCertificates;
        // The steps run in order and stop at the first failure. "cn-only" has no alternative
        // names, and "self" is not signed by the test authority, which makes it the untrusted
        // case.
        ok_ = certs_->MakeSigned("server", "/CN=localhost/O=Tarnwick Tests", "DNS:localhost,IP:127.0.0.1") &&
              certs_->MakeSigned("cn-only", "/CN=localhost", "") &&
              certs_->MakeSigned("expired", "/CN=localhost", "DNS:localhost", -1) &&
              certs_->MakeSelfSigned("self", "/CN=localhost", "DNS:localhost") &&
              certs_->MakeTrustedRoots(certs_->folder() + "/TrustedRootCertificates") &&
              certs_->ExportPkcs12("server", certs_->folder() + "/server.p12", "");
        if (!ok_)
            why_ = certs_->why();
        SetTrustedRootsPath((certs_->folder() + "/TrustedRootCertificates").c_str());
    }
    static void TearDownTestSuite()
    {
        // The path is cleared before certs_ goes, as it names a folder that certs_ provided.
        SetTrustedRootsPath(nullptr);
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override
    {
        // Skipping returns from this function only. A derived SetUp that calls it must check
        // IsSkipped() before it uses the certificates.
        if (!ok_)
            TW_SKIP_WITHOUT_PEER("openssl could not make the certificates: " << why_);
    }

    static twtest::TestCertificates* certs_;
    static bool ok_;
    static std::string why_;
};

twtest::TestCertificates* TlsContextTest::certs_ = nullptr;
bool TlsContextTest::ok_ = false;
std::string TlsContextTest::why_;

TEST_F(TlsContextTest, ServerIsJudgedByTrustAndName)
{
    // `code` is the result of the handshake; `trusted` is compared only when that is 0. The whole
    // target is matched, so "host@localhost" is not cut down to "localhost". The last two rows
    // show that with verification off the handshake passes either way, and that `trusted` then
    // speaks of the issuer alone: a certificate from the trusted authority stays trusted under a
    // wrong name.
    struct Case {
        const char* cert;
        const char* target;
        uint32_t flags;
        uint32_t code;
        bool trusted;
    } cases[] = {
        {"server", "localhost", kClientFlags, 0, true},
        // Names compare without regard to case, addresses as addresses.
        {"server", "LocalHost", kClientFlags, 0, true},
        {"server", "127.0.0.1", kClientFlags, 0, true},
        {"server", "host@localhost", kClientFlags, kStatusWrongPrincipal, false},
        {"server", "other.tarnwick.example", kClientFlags, kStatusWrongPrincipal, false},
        {"server", "127.0.0.2", kClientFlags, kStatusWrongPrincipal, false},
        // Without alternative names the common name serves.
        {"cn-only", "localhost", kClientFlags, 0, true},
        {"self", "localhost", kClientFlags, kStatusUntrustedRoot, false},
        {"self", "localhost", kClientFlags | kSslNoServerVerify, 0, false},
        {"server", "wrong.example", kClientFlags | kSslNoServerVerify, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " as " + c.target + (c.flags & kSslNoServerVerify ? " unverified" : ""));
        twtest::TlsServerPeer server({certs_->Cert(c.cert), certs_->Key(c.cert), {"-www"}});
        TW_START_PEER_OR_SKIP(server);
        TcpTlsClient client(server.port(), c.target, c.flags);
        EXPECT_EQ(client.Handshake(), c.code) << client.context()->GetLastError().GetText();
        // Complete means that no further step will come, not that the handshake succeeded, so it
        // holds for the failing rows as well. Only the error code tells them apart.
        EXPECT_TRUE(client.context()->IsComplete());
        VUnknownPointer<VCertificate> peer;
        // Starts as true so that the rows expecting false prove that the call wrote it.
        bool trusted = true;
        VReportMessageParams status;
        bool got = client.context()->GetPeerCertificateTrusted(peer.Receive(), &trusted, &status);
        if (c.code != 0) {
            // The failed connection is gone.
            EXPECT_FALSE(got);
            EXPECT_EQ(status.GetCode(), kStatusInvalidHandle);
            EXPECT_FALSE(client.context()->HasConnection());
            continue;
        }
        ASSERT_TRUE(got) << status.GetText();
        EXPECT_EQ(trusted, c.trusted);
        VString cn;
        EXPECT_TRUE(peer->GetSubjectField(NID_commonName, &cn));
        EXPECT_STREQ(cn.GetString(), "localhost");
        peer.Reset();
        EXPECT_TRUE(client.context()->HasEncryptingCipher());
    }
}

// An untrusted certificate has the status of an untrusted authority, an
// expired one from the trusted authority its own; the library's reason
// comes with each and goes to the log.
TEST_F(TlsContextTest, VerificationFailuresNameTheirReason)
{
    // The reasons are OpenSSL's own wording and are compared exactly, so a library that phrases
    // them differently fails this test.
    struct Case {
        const char* cert;
        const char* reason;
        uint32_t code;
    } cases[] = {
        {"self", "self-signed certificate", kStatusUntrustedRoot},
        {"expired", "certificate has expired", kStatusCertificateExpired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cert);
        twtest::TlsServerPeer server({certs_->Cert(c.cert), certs_->Key(c.cert), {"-www"}});
        TW_START_PEER_OR_SKIP(server);
        // Has to exist before the handshake, as the report is logged during it.
        twtest::ReportCapture reports;
        TcpTlsClient client(server.port(), "localhost", kClientFlags);
        EXPECT_EQ(client.Handshake(), c.code);
        VReportMessageParams& status = client.context()->GetLastError();
        ASSERT_EQ(status.GetArguments().GetCount(), 1u);
        EXPECT_EQ(std::string(status.GetArguments()[0].GetString()), c.reason);
        // One failed handshake logs one report, not one for each problem found along the chain.
        ASSERT_EQ(reports.Count(kStatusCertificateNotVerified), 1);
        const twtest::ReportCapture::Entry& logged = reports.entries.back();
        // The reason, then what the user checks before trusting it.
        ASSERT_EQ(logged.arguments.size(), 2u);
        EXPECT_EQ(logged.arguments[0], "localhost");
        // rfind with position 0 tests for a prefix: the argument must begin with, for instance,
        // "certificate has expired; subject /CN=".
        EXPECT_EQ(logged.arguments[1].rfind(std::string(c.reason) + "; subject /CN=", 0), 0u) << logged.arguments[1];
        EXPECT_NE(logged.arguments[1].find(", SHA-256 fingerprint "), std::string::npos) << logged.arguments[1];
        // The failure can still be fetched after the handshake has ended, and its text equals the
        // logged one apart from the line end.
        VReportMessageParams failure;
        ASSERT_TRUE(client.context()->GetVerificationFailure(&failure));
        EXPECT_EQ(std::string(failure.GetTextNoNewline()), logged.text);
    }
}

TEST_F(TlsContextTest, SecondConnectionResumesTheSession)
{
    // Both versions are run because they hand over the session differently: in TLS 1.2 it is
    // settled within the handshake, while TLS 1.3 sends tickets afterwards.
    for (const char* version : {"-tls1_2", "-tls1_3"}) {
        SCOPED_TRACE(version);
        twtest::TlsServerPeer server({certs_->Cert("server"), certs_->Key("server"), {"-www", version}});
        TW_START_PEER_OR_SKIP(server);

        VUnknownPointer<VSslSessionCache> cache;
        uint32_t state = 0;
        std::string page;
        {
            TcpTlsClient control(server.port(), "localhost", kClientFlags);
            // Before the handshake there is no session to take, which must be a clean refusal with
            // its own status.
            VSslSessionCache* early = nullptr;
            EXPECT_FALSE(control.context()->GetSessionCache(&early));
            EXPECT_EQ(control.context()->GetLastError().GetCode(), kStatusNoSessionCache);
            ASSERT_EQ(control.Handshake(), 0u) << control.context()->GetLastError().GetText();
            ASSERT_TRUE(control.Write("GET / HTTP/1.0\r\n\r\n"));
            // Reading the page matters beyond its text: under TLS 1.3 the tickets arrive with the
            // data after the handshake, and the client only has them once it has decrypted what
            // the server sent. The -www page says "New, " for a full handshake and "Reused, " for
            // a resumed one.
            page = control.ReadUntil("</HTML>", &state);
            EXPECT_NE(page.find("New, "), std::string::npos) << page;
            // An orderly end (unless the server's close-notify came first):
            // the library makes a session that ends otherwise unresumable.
            VBasicBuffer closeNotify(0);
            control.context()->Shutdown(&closeNotify);
            control.CloseSocket();
            ASSERT_TRUE(control.context()->GetSessionCache(cache.Receive()));
        }
        // The cache holds what it needs: the control context is gone.
        TcpTlsClient data(server.port(), "localhost", kClientFlags);
        // Must come before the handshake, since a client offers the old session in its very first
        // message.
        ASSERT_TRUE(data.context()->UseSessionCache(cache));
        // The test's reference is dropped before the session is used, so the new context has to
        // manage without it.
        cache.Reset();
        ASSERT_EQ(data.Handshake(), 0u) << data.context()->GetLastError().GetText();
        ASSERT_TRUE(data.Write("GET / HTTP/1.0\r\n\r\n"));
        page = data.ReadUntil("</HTML>", &state);
        EXPECT_NE(page.find("Reused, "), std::string::npos) << page;
    }
}

TEST_F(TlsContextTest, ConnectionInfoNamesTheNegotiatedSuite)
{
    // GCM suites protect records without a separate MAC, so what is expected as `mac` there is the
    // hash in the suite's name. TLS 1.3 suite names say nothing of the key exchange, which is
    // reported as "any".
    struct Case {
        const char* version;
        const char* cipher;
        const char* protocol;
        const char* mac;
        uint32_t macBits;
        const char* keyExchange;
    } cases[] = {
        {"-tls1_3", "TLS_AES_256_GCM_SHA384", "TLSv1.3", "SHA384", 384, "any"},
        {"-tls1_2", "ECDHE-RSA-AES256-GCM-SHA384", "TLSv1.2", "SHA384", 384, "ECDH"},
        {"-tls1_2", "ECDHE-RSA-AES128-SHA256", "TLSv1.2", "SHA256", 256, "ECDH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cipher);
        // s_server takes TLS 1.3 suites and older ones through different options; a suite given to
        // the wrong one would not limit the negotiation.
        std::string option = std::string(c.version) == "-tls1_3" ? "-ciphersuites" : "-cipher";
        twtest::TlsServerPeer server(
            {certs_->Cert("server"), certs_->Key("server"), {"-www", c.version, option, c.cipher}});
        TW_START_PEER_OR_SKIP(server);
        TcpTlsClient client(server.port(), "localhost", kClientFlags);
        ASSERT_EQ(client.Handshake(), 0u);
        VString protocol, cipher, mac, keyExchange;
        uint32_t cipherBits = 0, macBits = 0, keyExchangeBits = 0;
        ASSERT_TRUE(client.context()->GetConnectionInfo(&protocol, &cipher, &cipherBits, &mac, &macBits,
                                                        &keyExchange, &keyExchangeBits));
        EXPECT_STREQ(protocol.GetString(), c.protocol);
        EXPECT_STREQ(cipher.GetString(), c.cipher);
        // The key size is read off the suite name: "ECDHE-RSA-AES128-SHA256" contains 128, while
        // "TLS_AES_256_GCM_SHA384" does not and so counts as 256.
        EXPECT_EQ(cipherBits, std::string(c.cipher).find("128") != std::string::npos ? 128u : 256u);
        EXPECT_STREQ(mac.GetString(), c.mac);
        EXPECT_EQ(macBits, c.macBits);
        EXPECT_STREQ(keyExchange.GetString(), c.keyExchange);
        // The same figure is expected in each row, the ECDH ones included, so it does not follow
        // the protocol or the suite.
        EXPECT_EQ(keyExchangeBits, 2048u);

        VString protocols, ciphers;
        uint32_t minimum = 0, maximum = 0;
        // This list describes what the client supports and not what was agreed: TLSv1.3 has to
        // appear even in the rows that negotiated TLS 1.2.
        ASSERT_TRUE(client.context()->GetCipherList(&protocols, &ciphers, &minimum, &maximum));
        EXPECT_NE(std::string(protocols.GetString()).find("TLSv1.3"), std::string::npos);
        EXPECT_NE(std::string(ciphers.GetString()).find(c.cipher), std::string::npos);
        EXPECT_LE(minimum, 128u);
        EXPECT_EQ(maximum, 256u);
    }
}

// A trusted-roots path that is not a folder fails the first step; a folder
// not made yet trusts nothing, as an empty one does, and the handshake starts.
TEST_F(TlsContextTest, BadTrustedRootsFolderFailsTheFirstStep)
{
    // An existing file serves as the bad path, so the failure is about its kind and not about a
    // missing name.
    const std::string file = certs_->Cert("server");
    SetTrustedRootsPath(file.c_str());
    VUnknownPointer<VSslUserContext> client(new VSslUserContext(false, nullptr, kClientFlags));
    const uint8_t* out = nullptr;
    uint32_t outLength = 0, consumed = 0;
    EXPECT_FALSE(client->InitContext(nullptr, 0, &out, &outLength, &consumed));
    EXPECT_EQ(client->GetLastError().GetCode(), kStatusTrustedRootsPath);
    EXPECT_EQ(std::string(client->GetLastError().GetText()),
              "The specified path for trusted roots is not valid: " + file + ".\n");
    // A failed first step also counts as complete, so a loop that steps until completion ends
    // here.
    EXPECT_TRUE(client->IsComplete());

    SetTrustedRootsPath((certs_->folder() + "/no-such-folder").c_str());
    VUnknownPointer<VSslUserContext> absent(new VSslUserContext(false, nullptr, kClientFlags));
    // With no input the first step produces the client's opening message, so a non-zero length
    // shows that the handshake really started.
    EXPECT_TRUE(absent->InitContext(nullptr, 0, &out, &outLength, &consumed)) << absent->GetLastError().GetText();
    EXPECT_GT(outLength, 0u);
    // Put back for the tests that follow, which share this setting.
    SetTrustedRootsPath((certs_->folder() + "/TrustedRootCertificates").c_str());
}

// A client and a server context of our own, bytes carried by the test.
class TlsPairTest : public TlsContextTest {
protected:
    void SetUp() override
    {
        TlsContextTest::SetUp();
        // The base class may have skipped because there are no certificates; loading server.p12
        // would then turn the skip into a failure.
        if (IsSkipped())
            return;
        VReportMessageParams status;
        ASSERT_TRUE(LoadCertificateFile((certs_->folder() + "/server.p12").c_str(), "", serverCert_.Receive(), &status));
        client_ = new VSslUserContext(false, nullptr, kClientFlags);
        server_ = new VSslUserContext(true, serverCert_, 0);
        client_->SetTargetName("localhost");
    }
    void TearDown() override
    {
        serverCert_.Reset();
    }

    // One step of `side` with `input`; its output, or "!" on failure.
    static std::string Step(VSslUserContext* side, const std::string& input)
    {
        // "!" cannot be mistaken for output, because a TLS record begins with a type byte in the
        // low twenties and is longer than one byte.
        const uint8_t* out = nullptr;
        uint32_t outLength = 0, consumed = 0;
        if (!side->InitContext(reinterpret_cast<const uint8_t*>(input.data()), uint32_t(input.size()), &out,
                               &outLength, &consumed))
            return "!";
        // `out` may be null when the step has nothing to send, and a string must not be built from
        // a null pointer. The bytes are copied here because the token is released on the next
        // line.
        std::string token(reinterpret_cast<const char*>(out ? out : reinterpret_cast<const uint8_t*>("")), outLength);
        side->FreeToken(outLength, out);
        return token;
    }
    // Passes tokens back and forth until both sides are complete. Under TLS 1.3 the client's hello
    // brings the server's answer, the client completes with its reply, and the server completes on
    // reading that, leaving only tickets in toClient. The limit of six rounds stops a pair that
    // never finishes. A failed ASSERT leaves this function but not the calling test.
    void Handshake()
    {
        std::string toServer = Step(client_, "");
        // A step that succeeded but needs more leaves this code as the last error, so a non-zero
        // code alone does not mean failure.
        EXPECT_EQ(client_->GetLastError().GetCode(), kStatusTlsContinue);
        std::string toClient;
        for (int i = 0; i < 6 && !(client_->IsComplete() && server_->IsComplete()); ++i) {
            if (!server_->IsComplete()) {
                toClient = Step(server_, toServer);
                ASSERT_NE(toClient, "!") << server_->GetLastError().GetText();
                // Cleared once delivered, so that a token is never passed to the same side twice.
                toServer.clear();
            }
            if (!client_->IsComplete()) {
                toServer = Step(client_, toClient);
                ASSERT_NE(toServer, "!") << client_->GetLastError().GetText();
                toClient.clear();
            }
        }
        ASSERT_TRUE(client_->IsComplete());
        ASSERT_TRUE(server_->IsComplete());
        // Session tickets that follow the server's last step.
        if (!toClient.empty()) {
            // The tickets have to be decrypted even though they hold no text: records are
            // numbered, and if these were dropped the client could not decrypt the next one from
            // the server.
            Read tickets = Decrypt(client_, &toClient, 4096);
            ASSERT_TRUE(tickets.ok);
            EXPECT_EQ(tickets.text, "");
            EXPECT_EQ(tickets.state, kDecryptNeedInput);
        }
        ASSERT_EQ(toServer, "");
    }
    static std::string Encrypt(VSslUserContext* side, const std::string& plain)
    {
        VBasicBuffer in(plain.data(), uint32_t(plain.size()));
        VBasicBuffer out(0);
        EXPECT_TRUE(side->Encrypt(&in, &out));
        return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetDataLength());
    }
    struct Read {
        std::string text;
        uint32_t state;
        uint32_t consumed;
        bool ok;
    };
    // A null `input` asks for what the context still holds from earlier calls, whereas an empty
    // string passes a valid pointer with length 0 and is reported as empty input. `room` limits
    // the text that one call can return.
    static Read Decrypt(VSslUserContext* side, const std::string* input, uint32_t room)
    {
        VBasicBuffer out(room);
        Read r{};
        r.ok = side->Decrypt(input ? reinterpret_cast<const uint8_t*>(input->data()) : nullptr,
                             input ? uint32_t(input->size()) : 0, &out, &r.consumed, &r.state);
        r.text.assign(reinterpret_cast<const char*>(out.GetData()), out.GetDataLength());
        return r;
    }

    VUnknownPointer<VCertificate> serverCert_;
    VUnknownPointer<VSslUserContext> client_;
    VUnknownPointer<VSslUserContext> server_;
};

TEST_F(TlsPairTest, LargeRecordIsDeliveredOverSeveralCallsWithoutNewInput)
{
    Handshake();
    std::string record(10000, 'x');
    // The alphabet repeats every 26 bytes and 4096 is not a multiple of 26 (remainder 14), so a
    // piece lost, repeated or swapped shows up as wrong letters.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = char('a' + i % 26);
    std::string wire = Encrypt(server_, record);

    // The 10000 bytes fit into one TLS record, which can only be decrypted whole. The context
    // therefore takes all of the input at once and keeps the text that does not fit.
    Read first = Decrypt(client_, &wire, 4096);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.consumed, wire.size());
    EXPECT_EQ(first.state, kDecryptData);
    std::string got = first.text;
    EXPECT_EQ(got.size(), 4096u);
    // After the first 4096 bytes, 5904 remain and come as 4096 and 1808, so two more calls are
    // enough; the limit of four keeps a context that returns nothing from looping forever.
    for (int i = 0; i < 4 && got.size() < record.size(); ++i) {
        Read next = Decrypt(client_, nullptr, 4096);
        ASSERT_TRUE(next.ok);
        EXPECT_EQ(next.consumed, 0u);
        got += next.text;
    }
    EXPECT_EQ(got, record);
    // Nothing left: more input is needed.
    Read empty = Decrypt(client_, nullptr, 4096);
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.state, kDecryptNeedInput);
    // An empty string, unlike the null above, stands for a read that brought nothing, and has its
    // own state.
    std::string none;
    EXPECT_EQ(Decrypt(client_, &none, 4096).state, kDecryptEmptyInput);
}

TEST_F(TlsPairTest, InputBeyondAFullRoomIsLeftToTheCaller)
{
    Handshake();
    // Sealed one statement at a time: in their order.
    std::string first = Encrypt(server_, "one record");
    std::string wire = first;
    wire += Encrypt(server_, "and another");
    wire += Encrypt(server_, "and a third");

    // The room of 10 is exactly the length of "one record". With the buffer full at a record
    // boundary, Decrypt stops there and does not take the second record.
    Read r = Decrypt(client_, &wire, 10);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, "one record");
    EXPECT_EQ(r.consumed, first.size());
    // Nothing kept back in the context: the caller passes the rest again.
    EXPECT_FALSE(client_->HasSpilledData());
    std::string rest = wire.substr(r.consumed);
    Read next = Decrypt(client_, &rest, 4096);
    ASSERT_TRUE(next.ok);
    // With ample room, one call decrypts both remaining records and joins their text; the caller
    // sees no boundary between them.
    EXPECT_EQ(next.text, "and anotherand a third");
    EXPECT_EQ(next.consumed, rest.size());
    EXPECT_EQ(next.state, kDecryptNeedInput);
}

TEST_F(TlsPairTest, CloseNotifyThenClearText)
{
    Handshake();
    // Builds a single block holding an encrypted record, the close-notify and then plain text, as
    // when a server drops TLS but keeps the connection for clear commands.
    std::string toClient = Encrypt(server_, "last secret line\n");
    VBasicBuffer closing(0);
    ASSERT_TRUE(server_->Shutdown(&closing));
    // Shutdown ends the sender's own session too: it does not wait for the other side's
    // close-notify.
    EXPECT_FALSE(server_->HasConnection());
    toClient.append(reinterpret_cast<const char*>(closing.GetData()), closing.GetDataLength());
    toClient += "220 clear text follows\r\n";

    Read r = Decrypt(client_, &toClient, 4096);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.state, kDecryptPeerClosed);
    // The clear text behind the close-notify counts as consumed as well, so the caller must not
    // pass it again. It may come with this call or with the next one without input, which is why
    // the test joins both.
    EXPECT_EQ(r.consumed, toClient.size());
    std::string text = r.text;
    EXPECT_FALSE(client_->HasConnection());
    Read rest = Decrypt(client_, nullptr, 4096);
    text += rest.text;
    EXPECT_EQ(text, "last secret line\n220 clear text follows\r\n");

    // Both directions are clear text now.
    EXPECT_EQ(Encrypt(client_, "QUIT\r\n"), "QUIT\r\n");
    std::string more = "221 bye\r\n";
    EXPECT_EQ(Decrypt(client_, &more, 4096).text, more);
    VBasicBuffer after(0);
    // The client never shut down itself: receiving the peer's close-notify already removed its
    // connection, so there is nothing left to close.
    EXPECT_FALSE(client_->Shutdown(&after));
    EXPECT_EQ(client_->GetLastError().GetCode(), kStatusInvalidHandle);
}

TEST_F(TlsPairTest, OperationsOutsideAnEstablishedSession)
{
    VBasicBuffer out(0);
    // No handshake yet: no shutdown, no cache, no certificate.
    EXPECT_FALSE(client_->Shutdown(&out));
    // Before any handshake Shutdown fails without setting an error, unlike after a closed session,
    // where the code is kStatusInvalidHandle.
    EXPECT_EQ(client_->GetLastError().GetCode(), 0u);
    VCertificate* peer = nullptr;
    VReportMessageParams status;
    EXPECT_FALSE(client_->GetPeerCertificate(&peer, &status));
    EXPECT_EQ(status.GetCode(), kStatusInvalidHandle);
    const uint8_t* mic = nullptr;
    uint32_t micLength = 0;
    // GetMic depends on the connection: kStatusInvalidHandle without one, 95 once the session is
    // established. GetMechanisms gives 95 even before the handshake.
    EXPECT_FALSE(client_->GetMic(nullptr, 0, &mic, &micLength));
    EXPECT_EQ(client_->GetLastError().GetCode(), kStatusInvalidHandle);
    VStringArray mechanisms;
    EXPECT_FALSE(client_->GetMechanisms(&mechanisms));
    EXPECT_EQ(client_->GetLastError().GetCode(), 95u);

    Handshake();
    EXPECT_FALSE(client_->GetMic(nullptr, 0, &mic, &micLength));
    EXPECT_EQ(client_->GetLastError().GetCode(), 95u);
    // The server asked for no client certificate.
    EXPECT_FALSE(server_->GetPeerCertificate(&peer, &status));
    EXPECT_EQ(status.GetCode(), kStatusNoCredentials);
    // TLS 1.3 has no renegotiation.
    EXPECT_EQ(Step(client_, ""), "!");
    EXPECT_EQ(client_->GetLastError().GetCode(), kStatusNoRenegotiation);
}

TEST_F(TlsPairTest, GarbageFromThePeerFailsTheHandshake)
{
    // The first step is needed so that the client is waiting for a server answer when the garbage
    // arrives.
    std::string hello = Step(client_, "");
    ASSERT_FALSE(hello.empty());
    // A plain HTTP reply, as from a server that does not speak TLS on this port; its first byte,
    // 'H', is no TLS record type.
    EXPECT_EQ(Step(client_, "HTTP/1.0 400 Bad Request\r\n\r\n"), "!");
    EXPECT_EQ(client_->GetLastError().GetCode(), kStatusTlsInvalidToken);
    // The failure is final: the context counts as complete and its connection is gone, so trying
    // again takes a new context.
    EXPECT_TRUE(client_->IsComplete());
    EXPECT_FALSE(client_->HasConnection());
}

}  // namespace
