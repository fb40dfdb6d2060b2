/*
 * Exercises the server side of SOCKS 4 and 5, first as a negotiator fed byte strings by hand and
 * then behind a listening socket with curl as the client. VSocksServer does no socket work here:
 * bytes go in through ProcessInput, a complete request is passed to the owner, SendReply answers
 * it, and the bytes for the client are drained with TakeOutput. The caller must therefore move the
 * output itself after each step, as Session does between its reads and writes.
 */
#include "net/socks_server.h"

#include <gtest/gtest.h>

#include "foundation/addresses/address_factory.h"
#include "net/net_status.h"
#include "net_test_util.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/peer.h"

using nettest::BufferOf;
using nettest::BytesOf;

namespace {

// Appends byte by byte, so zeros stay in the string and values such as 0xFF keep their bit pattern
// when narrowed to char.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

class Owner : public VUnknown<ISocksServerControl> {
public:
    void ConnectRequest(const VString& host, uint16_t port) override { Note("connect", host, port); }
    void BindRequest(const VString& host, uint16_t port) override { Note("bind", host, port); }
    void UdpAssociateRequest(const VString& host, uint16_t port) override { Note("udp", host, port); }
    // Hands out a pointer into the vector, which stays valid only while methods is not changed, so
    // a test sets the list before feeding input.
    void GetAuthMethods(const uint8_t** list, uint32_t* count) override
    {
        *list = methods.data();
        *count = uint32_t(methods.size());
    }
    void Note(const char* what, const VString& host, uint16_t port)
    {
        request = std::string(what) + " " + host.GetString() + ":" + std::to_string(port);
    }
    // One element of value 0, the SOCKS 5 method for no authentication, and not an empty list.
    std::vector<uint8_t> methods{0};
    std::string request;
};

// Drains the queue, so a later call returns only what was produced since. The block is reset
// before each TakeOutput so that Receive gets an empty pointer.
std::string Output(VSocksServer* server)
{
    std::string out;
    VUnknownPointer<IBuffer> block;
    while (server->TakeOutput(block.Receive())) {
        out += BytesOf(block);
        block.Reset();
    }
    return out;
}

TEST(SocksServer, NegotiationsFedInPieces)
{
    struct Case {
        const char* name;
        std::string input;
        std::vector<uint8_t> methods;
        bool ok;
        std::string reply;
        std::string request;
        uint32_t error;
    };
    // In the first case 5, 1, 0 offers one method, 0. Then 5, 1, 0, 3 asks to connect to a name, 7
    // is its length, and 0, 22 is the port, high byte first; in the second case 1, 0 is therefore
    // port 256. A SOCKS 4 request puts the port before the address and ends with a user name
    // closed by a zero, and it has no method reply, so its expected output is empty.
    const Case cases[] = {
        {"socks5 connect by name", Bytes({5, 1, 0, 5, 1, 0, 3, 7}) + "example" + Bytes({0, 22}), {0}, true,
         Bytes({5, 0}), "connect example:22", 0},
        {"client prefers 2", Bytes({5, 2, 2, 0, 5, 1, 0, 1, 10, 0, 0, 1, 1, 0}), {0}, true, Bytes({5, 0}),
         "connect 10.0.0.1:256", 0},
        {"only password offered", Bytes({5, 1, 2}), {0}, false, Bytes({5, 0xFF}), "", kStatusSocksMethod},
        {"socks4 connect", Bytes({4, 1, 0, 80, 127, 0, 0, 1}) + "user" + Bytes({0}), {0}, true, "",
         "connect 127.0.0.1:80", 0},
        {"socks4 bind", Bytes({4, 2, 0, 21, 1, 2, 3, 4, 0}), {0}, true, "", "bind 1.2.3.4:21", 0},
        {"socks4 bad command", Bytes({4, 9, 0, 21, 1, 2, 3, 4, 0}), {0}, false, "", "", kStatusSocksCommand},
        {"bad version", Bytes({6, 1, 0}), {0}, false, "", "", kStatusSocksVersion},
        {"udp associate", Bytes({5, 1, 0, 5, 3, 0, 1, 0, 0, 0, 0, 0, 53}), {0}, true, Bytes({5, 0}),
         "udp 0.0.0.0:53", 0},
        {"ipv6 target", Bytes({5, 1, 0, 5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 22}), {0},
         true, Bytes({5, 0}), "connect ::1:22", 0},
        {"unknown address type", Bytes({5, 1, 0, 5, 1, 0, 7, 0}), {0}, false, Bytes({5, 0}), "",
         kStatusSocksAddressFormat},
    };
    for (const Case& c : cases) {
        // One byte at a time cuts every field, three bytes cut across field borders, and the full
        // length gives all in one call. The outcome must be the same for each.
        for (size_t piece : {size_t(1), size_t(3), c.input.size()}) {
            VUnknownPointer<Owner> owner(new Owner());
            owner->methods = c.methods;
            VUnknownPointer<VSocksServer> server(new VSocksServer());
            server->SetIPv6Enabled(true);
            server->SetOwner(owner);
            bool ok = true;
            bool done = false;
            // Feeding stops at the first refusal, so ok keeps that answer. substr shortens the
            // last piece when the length is not a multiple of piece.
            for (size_t i = 0; i < c.input.size() && ok; i += piece) {
                VUnknownPointer<IBuffer> b(BufferOf(c.input.substr(i, piece)));
                ok = server->ProcessInput(b, &done);
            }
            EXPECT_EQ(c.ok, ok) << c.name << " in pieces of " << piece;
            EXPECT_EQ(c.reply, Output(server)) << c.name;
            EXPECT_EQ(c.request, owner->request) << c.name << " in pieces of " << piece;
            EXPECT_EQ(c.error, server->GetError().GetCode()) << c.name;
            // Even an accepted request leaves this false, because the owner here never answers it
            // with SendReply.
            EXPECT_FALSE(done);
        }
    }
}

TEST(SocksServer, RepliesAndWhatFollows)
{
    VUnknownPointer<Owner> owner(new Owner());
    VUnknownPointer<VSocksServer> server(new VSocksServer());
    server->SetOwner(owner);
    server->SetIPv6Enabled(false);
    bool done = false;
    VUnknownPointer<IBuffer> b(BufferOf(Bytes({5, 1, 0, 5, 1, 0, 4}) + std::string(16, '\0') + Bytes({0, 22})));
    ASSERT_TRUE(server->ProcessInput(b, &done));
    b.Reset();
    // After the method reply 5, 0 comes reply code 8, address type not supported, with an all-zero
    // IPv4 address and port. The refusal is not fatal: ProcessInput returned true and the state is
    // back at kRequest.
    EXPECT_EQ(Bytes({5, 0, 5, 8, 0, 1, 0, 0, 0, 0, 0, 0}), Output(server)) << "IPv6 disabled";
    EXPECT_EQ(VSocksServer::kRequest, server->GetState());

    // A second request on the same connection, with no new greeting. The five bytes behind it
    // arrive in the same buffer and are kept, whereas a separate buffer before the reply is
    // refused.
    b = BufferOf(Bytes({5, 1, 0, 1, 10, 0, 0, 2, 0, 22}) + "early");
    ASSERT_TRUE(server->ProcessInput(b, &done));
    b.Reset();
    VUnknownPointer<IBuffer> more(BufferOf("x"));
    EXPECT_FALSE(server->ProcessInput(more, &done)) << "data before the reply";
    EXPECT_EQ(kStatusSocksEarlyData, server->GetError().GetCode());
    VUnknownPointer<IInternetAddress> bound(CreateAddressFromNumericHost("192.0.2.1", 4000));
    server->SendReply(0, bound);
    // Port 4000 is 0x0FA0 and goes out high byte first. The refused early data did not stop the
    // reply from being produced.
    EXPECT_EQ(Bytes({5, 0, 0, 1, 192, 0, 2, 1, 0x0F, 0xA0}), Output(server));
    EXPECT_TRUE(server->ProcessInput(more, &done));
    EXPECT_TRUE(done);
    more.Reset();
    VUnknownPointer<IBuffer> rest;
    // Returns the bytes that trailed the request, without the "x" passed to the call that finished
    // the negotiation.
    ASSERT_TRUE(server->TakeRemainingInput(rest.Receive()));
    EXPECT_EQ("early", BytesOf(rest));
}

// A SOCKS front end in this process: the negotiator answers curl and, once
// the request is known, this side plays the target web server.
class CurlFrontEnd : public VUnknown<IListenSocketSink> {
public:
    class Session : public VUnknown<ISocketSink> {
    public:
        Session(ISocket* s, Owner* owner) : socket(AddRefPointer(s)), server(new VSocksServer())
        {
            socket->SetSink(this);
            // The owner must be in place before the first read, since the negotiator asks it for
            // the methods and passes it the request.
            server->SetOwner(owner);
            Next();
        }
        // One read is outstanding at a time: the constructor queues the first and OnRead the next,
        // after it has handled the last.
        void Next()
        {
            VUnknownPointer<IBuffer> b(new VBasicBuffer(4096));
            socket->Read(0, b);
        }
        void Flush()
        {
            VUnknownPointer<IBuffer> out;
            while (server->TakeOutput(out.Receive())) {
                socket->Write(0, out);
                out.Reset();
            }
        }
        void OnRead(uint32_t, uint32_t status, IBuffer* b) override
        {
            // On an error or the end of the stream no new read is queued, and the session goes
            // quiet.
            if (status != 0 || b->GetDataLength() == 0)
                return;
            // Once the reply is sent, incoming bytes are the HTTP request. The first of them gets
            // the whole page without being parsed, and returning without Next keeps a second
            // fragment from being answered again.
            if (server->GetState() == VSocksServer::kComplete) {
                VUnknownPointer<IBuffer> page(BufferOf("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
                socket->Write(1, page);  // the end of the page ends the stream
                page.Reset();
                return;
            }
            bool done = false;
            if (server->ProcessInput(b, &done) && server->GetState() == VSocksServer::kConnectRequested)
                server->SendReply(0, nullptr);
            // Flush also runs when ProcessInput fails, so a refusal such as 5, 0xFF still reaches
            // the client.
            Flush();
            Next();
        }
        void OnWrite(uint32_t cookie, uint32_t, IBuffer*, uint32_t) override
        {
            // Cookie 1 marks the page; negotiation output uses 0 and must leave the sending side
            // open for what follows.
            if (cookie == 1)
                socket->Shutdown(SHUT_WR);
        }
        void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
        void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
        void OnConnect(uint32_t, uint32_t) override {}
        VUnknownPointer<ISocket> socket;
        VUnknownPointer<VSocksServer> server;
    };

    void OnAccept(uint32_t, uint32_t status, ISocket* s, IInternetAddress*, IInternetAddress*) override
    {
        if (status == 0 && s)
            sessions.emplace_back(new Session(s, owner));
    }
    ~CurlFrontEnd() override
    {
        for (Session* s : sessions)
            s->socket->Close();
    }
    // Held without a reference: the test declares its Owner before the front end and sets this
    // before listening, so it is there for each accept.
    Owner* owner = nullptr;
    std::vector<VUnknownPointer<Session>> sessions;
};

TEST(SocksServer, AnswersCurl)
{
    nettest::StartRuntime();
    if (!twtest::HaveProgram("curl"))
        TW_SKIP_WITHOUT_PEER("curl is not installed (scripts/setup installs it)");
    struct Case {
        const char* option;
        const char* url;
        const char* request;
    };
    // The options differ in who resolves the name. With --socks4 curl resolves localhost itself
    // and sends the address, while --socks5-hostname passes the name on unresolved. No web server
    // is needed at these ports, as the session plays it.
    const Case cases[] = {
        {"--socks4", "http://localhost:8080/", "connect 127.0.0.1:8080"},
        {"--socks5", "http://127.0.0.1:8081/", "connect 127.0.0.1:8081"},
        {"--socks5-hostname", "http://target.tarnwick.example:8082/", "connect target.tarnwick.example:8082"},
    };
    for (const Case& c : cases) {
        VUnknownPointer<Owner> owner(new Owner());
        VUnknownPointer<CurlFrontEnd> front(new CurlFrontEnd());
        front->owner = owner;
        VUnknownPointer<IInternetAddress> local(CreateAddressFromNumericHost("127.0.0.1", 0));
        VUnknownPointer<VListenSocket> listener(new VListenSocket(front, local, &NewSelectSocketAsSocket));
        ASSERT_TRUE(listener->Listen(4));
        VUnknownPointer<IInternetAddress> bound;
        ASSERT_TRUE(listener->GetLocalAddress(bound.Receive()));
        std::string proxy = "127.0.0.1:" + std::to_string(bound->GetPort());
        bound.Reset();
        twtest::TempDir dir("tw-curl");
        std::string log = dir.File("curl.out");
        pid_t pid = twtest::SpawnProcess({"curl", "-s", "--max-time", "10", c.option, proxy, c.url}, log);
        ASSERT_GT(pid, 0);
        // The front end answers only while this process pumps its events, so blocking until curl
        // exits would leave curl without a reply.
        EXPECT_TRUE(twtest::PumpUntil([&] { return !twtest::ProcessRunning(pid); }, 15000)) << c.option;
        EXPECT_EQ("hello", twtest::ReadFileContents(log)) << c.option;
        EXPECT_EQ(c.request, owner->request) << c.option;
        listener->Close();
    }
}

}  // namespace
