/*
 * Checks the resolver's asynchronous look-ups against the system's getent, and its helper
 * functions against fixed tables. A request carries a sink and a cookie; its answer reaches
 * RecordingSink on the main thread while the test pumps the loop, so the list of answers needs no
 * lock. Tests wait by the number of answers, since a sink gathers them across several requests.
 * The process-wide resolver is started and stopped within each test that uses it, because one left
 * running would break the check that none is published.
 */
#include "foundation/runtime/resolver.h"

#include <gtest/gtest.h>

#include <QThread>

#include <arpa/inet.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/addresses/address_factory.h"
#include "foundation/addresses/address_family.h"
#include "foundation/qt_test_loop.h"
#include "support/peer.h"
#include "support/process.h"

namespace {

// Keeps the low byte of each character, which is enough for the digits, hex letters, dots and
// colons of numeric addresses.
std::string Narrow(const VUnicodeString& text)
{
    std::string out;
    for (int i = 0; i < text.GetLength(); i++)
        out += (char)text.GetString()[i];
    return out;
}

// The default code, 0, is also that of a successful look-up, so a test has to check onMainThread
// or the contents as well to tell an empty Answer from a real one.
struct Answer {
    bool arrived = false;
    bool onMainThread = false;
    intptr_t cookie = 0;
    uint32_t code = 0;
    std::string text;
    std::string name;
    std::vector<std::string> addresses;  // "host:port"
    std::vector<int> socketTypes;
    std::vector<std::string> aliases;
};

// Copies all it needs into an Answer during the call, so nothing in a test depends on how long
// status or result live afterwards.
class RecordingSink : public VUnknown<IHostnameResolverSink> {
public:
    void OnResolved(intptr_t cookie, IReportMessageParams* status, const ResolvedHost* result) override
    {
        Answer a;
        a.arrived = true;
        a.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        a.cookie = cookie;
        a.code = status->GetCode();
        a.text = status->GetText();
        // Read without a null check for failed look-ups too, so a failure has to deliver a result
        // object, with no addresses in it.
        a.name = result->name.GetString();
        for (const VUnknownPointer<IInternetAddress>& address : result->addresses) {
            a.addresses.push_back(Narrow(address->GetAddressText(true)));
            // The socket type is not reached through IInternetAddress here. The downcast is valid
            // only while the resolver fills its results with VInternetAddress objects.
            a.socketTypes.push_back(static_cast<VInternetAddress*>(address.Get())->GetSocketType());
        }
        for (const VString& alias : result->aliases)
            a.aliases.push_back(alias.GetString());
        answers.push_back(a);
    }
    std::vector<Answer> answers;
};

// What getent ahosts reports for the stream sockets of a name: canonical
// name and addresses, in getaddrinfo's order.
struct Reference {
    bool found = false;
    std::string canonical;
    // Kept apart because the resolver reverses the IPv4 addresses and leaves the order of the
    // others alone.
    std::vector<std::string> v4, other;
};

// Each output line holds an address, a socket type and, on the first line, the canonical name. A
// name that is not found leaves the lists empty and found false.
Reference GetentAhosts(const std::string& host)
{
    Reference ref;
    twtest::ProcessResult r = twtest::RunProcess({"getent", "ahosts", host});
    ref.found = r.exitCode == 0;
    std::istringstream lines(r.output);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, canonical;
        fields >> address >> type >> canonical;
        // Taken before the type filter below, so the name is kept whatever socket type the first
        // line has.
        if (first && !canonical.empty())
            ref.canonical = canonical;
        first = false;
        // The same address is listed once per socket type; keeping one type avoids duplicates. A
        // colon in the address then marks it as IPv6.
        if (type != "STREAM")
            continue;
        (address.find(':') == std::string::npos ? ref.v4 : ref.other).push_back(address);
    }
    return ref;
}

class ResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::UntilQueuedRan();
        resolver_ = new QtHostnameResolver();
        ASSERT_TRUE(resolver_->Start());
        sink_ = new RecordingSink;
    }
    void TearDown() override
    {
        // The resolver runs a thread, so it is stopped before what may be its last reference is
        // dropped.
        resolver_->Stop();
        resolver_.Reset();
        sink_.Reset();
    }
    // Returns the nth answer, counted from 1. After 15 seconds without it the test is marked
    // failed and an empty Answer comes back, so callers never index past the end. The reference
    // points into a vector that may reallocate, so it must not be used once another answer can
    // have arrived.
    const Answer& WaitForAnswers(size_t n)
    {
        EXPECT_TRUE(twtest::PumpUntil([&] { return sink_->answers.size() >= n; }, 15000));
        static Answer none;
        return sink_->answers.size() >= n ? sink_->answers[n - 1] : none;
    }

    VUnknownPointer<QtHostnameResolver> resolver_;
    VUnknownPointer<RecordingSink> sink_;
};

TEST_F(ResolverTest, ForwardLookUpsMatchGetent)
{
    if (!twtest::HaveProgram("getent"))
        TW_SKIP_WITHOUT_PEER("getent is missing");
    const char* hosts[] = {"localhost", "127.0.0.1", "::1"};
    for (const char* host : hosts) {
        SCOPED_TRACE(host);
        Reference ref = GetentAhosts(host);
        ASSERT_TRUE(ref.found);
        // The sink keeps the answers of earlier rounds, so the one awaited is the next: 1 for the
        // first host, 2 for the second.
        size_t n = sink_->answers.size() + 1;
        resolver_->ResolveName(sink_, 77, host, 2222, 0, 6);
        const Answer& a = WaitForAnswers(n);
        EXPECT_TRUE(a.onMainThread);
        EXPECT_EQ(77, a.cookie);
        EXPECT_EQ(0u, a.code);
        EXPECT_EQ(ref.canonical, a.name);
        // For IPv4 addresses A and B and an IPv6 address C, listed in that order, the answer must
        // be B, A, C. The port follows a plain colon, without brackets, so ::1 becomes "::1:2222".
        std::vector<std::string> expected;
        for (auto it = ref.v4.rbegin(); it != ref.v4.rend(); ++it)
            expected.push_back(*it + ":2222");
        for (const std::string& address : ref.other)
            expected.push_back(address + ":2222");
        EXPECT_EQ(expected, a.addresses);
        for (int type : a.socketTypes)
            EXPECT_EQ(SOCK_STREAM, type);
    }
}

TEST_F(ResolverTest, NameThatDoesNotResolve)
{
    Reference ref = GetentAhosts("no-such-host.invalid");
    // Some name servers answer for every name, and there the failure cannot be provoked.
    if (ref.found)
        GTEST_SKIP() << "this resolver answers for .invalid";
    resolver_->ResolveName(sink_, 1, "no-such-host.invalid", 22, 0, 6);
    const Answer& a = WaitForAnswers(1);
    EXPECT_EQ(0xE1040005u, a.code);
    EXPECT_EQ("Hostname lookup failed: host not found\n", a.text);
    EXPECT_TRUE(a.addresses.empty());
    EXPECT_TRUE(a.onMainThread);
}

TEST_F(ResolverTest, ReverseLookUps)
{
    struct Case {
        const char* address;
    };
    for (Case c : {Case{"127.0.0.1"}, Case{"192.0.2.55"}}) {
        SCOPED_TRACE(c.address);
        twtest::ProcessResult ref = twtest::RunProcess({"getent", "hosts", c.address});
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        // The port plays no part in the comparison with getent, but it must come back in the
        // answer as ":80".
        sa.sin_port = htons(80);
        ASSERT_EQ(1, inet_pton(AF_INET, c.address, &sa.sin_addr));
        VUnknownPointer<IInternetAddress> address(CreateAddressForFamily(reinterpret_cast<sockaddr*>(&sa), sizeof sa));
        ASSERT_NE(nullptr, address);
        size_t n = sink_->answers.size() + 1;
        resolver_->ResolveAddress(sink_, 5, address, 0);
        // Dropped while the request may still be pending: the request has to hold a reference of
        // its own.
        address.Reset();
        const Answer& a = WaitForAnswers(n);
        EXPECT_TRUE(a.onMainThread);
        // Either address may or may not have a name on a given machine, so getent decides which
        // outcome is expected. Exit code 2 means the key was not found; for other codes only the
        // thread is checked.
        if (ref.exitCode == 0) {
            std::istringstream fields(ref.output);
            std::string numeric, name;
            fields >> numeric >> name;
            EXPECT_EQ(0u, a.code);
            EXPECT_EQ(name, a.name);
            EXPECT_EQ(std::vector<std::string>{std::string(c.address) + ":80"}, a.addresses);
        } else if (ref.exitCode == 2) {
            EXPECT_EQ(0xE1040005u, a.code);
            EXPECT_TRUE(a.name.empty());
        }
    }
}

TEST_F(ResolverTest, RequestFromWorkerIsAnsweredOnMainThreadInOrder)
{
    // The name that fails sits in the middle. It may take longer than the numeric addresses around
    // it, and the third answer must still not overtake it.
    std::thread worker([&] {
        resolver_->ResolveName(sink_, 1, "127.0.0.1", 1, 0, 17);
        resolver_->ResolveName(sink_, 2, "no-such-host.invalid", 1, 0, 6);
        resolver_->ResolveName(sink_, 3, "::1", 1, 0, 6);
    });
    worker.join();
    WaitForAnswers(3);
    // An exact count: the failed look-up is answered too, and no request is answered twice.
    ASSERT_EQ(3u, sink_->answers.size());
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(i + 1, sink_->answers[i].cookie);
        EXPECT_TRUE(sink_->answers[i].onMainThread);
    }
    // Protocol 17 asks for datagram sockets, and a numeric address yields a single entry.
    EXPECT_EQ(std::vector<int>{SOCK_DGRAM}, sink_->answers[0].socketTypes);
}

TEST(ProcessResolver, PublishedWhileRunning)
{
    twtest::UntilQueuedRan();
    // Holds only if earlier tests stopped the resolver they started.
    EXPECT_EQ(nullptr, GetProcessResolver());
    ASSERT_TRUE(StartProcessResolver());
    ASSERT_NE(nullptr, GetProcessResolver());
    VUnknownPointer<RecordingSink> sink(new RecordingSink);
    GetProcessResolver()->ResolveName(sink, 9, "127.0.0.1", 7, 0, 6);
    EXPECT_TRUE(twtest::PumpUntil([&] { return !sink->answers.empty(); }));
    StopProcessResolver();
    EXPECT_EQ(nullptr, GetProcessResolver());
    ASSERT_EQ(1u, sink->answers.size());
    EXPECT_EQ(std::vector<std::string>{"127.0.0.1:7"}, sink->answers[0].addresses);
}

TEST(ProcessResolver, AThreadThatCannotBeMadeIsReported)
{
    VUnknownPointer<QtHostnameResolver> resolver(new QtHostnameResolver());
    resolver->setStackSize(1);  // below the system's minimum
    EXPECT_FALSE(resolver->Start());
    // Nothing is running after the failed Start, so the resolver can be released without a Stop.
    EXPECT_FALSE(resolver->isRunning());
}

// A caller's reference keeps a stopped resolver alive; what it asks after
// the stop goes unanswered, and the sink is let go when the resolver goes.
TEST(ProcessResolver, HeldReferenceOutlivesAStop)
{
    twtest::UntilQueuedRan();
    ASSERT_TRUE(StartProcessResolver());
    // Taken before the stop, which makes GetProcessResolver return null.
    VUnknownPointer<QtHostnameResolver> held = GetProcessResolver();
    ASSERT_NE(nullptr, held.Get());
    StopProcessResolver();
    EXPECT_EQ(nullptr, GetProcessResolver());
    // A plain pointer, because the test reads the reference count and gives up the last reference
    // by hand.
    RecordingSink* sink = new RecordingSink;
    held->ResolveName(sink, 3, "127.0.0.1", 7, 0, 6);
    // The stopped one would have answered by the time a running one has.
    ASSERT_TRUE(StartProcessResolver());
    VUnknownPointer<RecordingSink> answered(new RecordingSink);
    GetProcessResolver()->ResolveName(answered, 3, "127.0.0.1", 7, 0, 6);
    EXPECT_TRUE(twtest::PumpUntil([&] { return !answered->answers.empty(); })) << "a running resolver's answer";
    StopProcessResolver();
    twtest::UntilQueuedRan();
    EXPECT_TRUE(sink->answers.empty());
    // Up to here the unanswered request may still hold the sink; the resolver's end has to release
    // it.
    held.Reset();
    EXPECT_TRUE(twtest::PumpUntil([&] {
        // The pair leaves the count as it was and returns it: 2 while the request still holds the
        // sink, 1 when only the test does. Pumping allows for a release that happens later, on the
        // loop.
        sink->AddRef();
        return sink->Release() == 1;
    })) << "the request's reference let go";
    EXPECT_EQ(0, sink->Release());  // the request's reference is gone
}

TEST(ResolverPieces, ErrorCodes)
{
    struct Case {
        int error;
        uint32_t code;
    };
    const Case cases[] = {
        {EAI_BADFLAGS, 0xE1040001}, {EAI_NONAME, 0xE1040005}, {-5, 0xE1040005},
        {EAI_AGAIN, 0xE104000F},    {EAI_FAIL, 0xE1040010},   {EAI_FAMILY, 0xE1040009},
        {EAI_SOCKTYPE, 0xE1040013}, {EAI_SERVICE, 0xE1040015}, {EAI_MEMORY, 0xE1040014},
        {EAI_SYSTEM, 0xE1040016},
    };
    for (const Case& c : cases) {
        // Starts at 0, which no row expects, so a mapping that set nothing would be noticed.
        VReportMessageParams status(0);
        MapResolverError(c.error, status);
        EXPECT_EQ(c.code, status.GetCode()) << c.error;
        EXPECT_EQ(0u, status.GetArguments().GetCount()) << c.error;
    }
    VReportMessageParams other(0);
    // An error outside the table gets a code of its own, and its number appears in the text.
    MapResolverError(-99, other);
    EXPECT_EQ(0xE1040017u, other.GetCode());
    EXPECT_STREQ("Hostname lookup failed: an unexpected error occurred (-99).\n", other.GetText());
}

// The alias joins the given name up to its first dot with the canonical name from its first dot
// on: "s.given.net" and "other.d.org" give "s" + ".d.org". A canonical name without a dot leaves
// the given name whole. A result equal to the canonical name is no alias, which is why "box" with
// "box.example.com" adds none.
TEST(ResolverPieces, AliasForCanonicalName)
{
    struct Case {
        const char* given;
        const char* canonical;
        const char* alias;  // null: none
    };
    const Case cases[] = {
        {"box", "box.example.com", nullptr},
        {"box.example.com", "box.example.com", nullptr},
        {"s", "other.d.org", "s.d.org"},
        {"s.given.net", "other.d.org", "s.d.org"},
        {"s.given.net", "other", "s.given.net"},
        {"s", "other", "s"},
        {".lead", "lead.d.org", ".lead.d.org"},  // a leading dot does not split
        {"Box", "box.d.org", "Box.d.org"},       // exact comparison
    };
    for (const Case& c : cases) {
        VString alias;
        // The text is compared only when an alias was reported; the table says nothing of its
        // content otherwise.
        bool added = AliasForCanonicalName(VString(c.given), VString(c.canonical), alias);
        EXPECT_EQ(c.alias != nullptr, added) << c.given << " / " << c.canonical;
        if (c.alias && added) {
            EXPECT_STREQ(c.alias, alias.GetString()) << c.given << " / " << c.canonical;
        }
    }
}

TEST(ResolverPieces, IPv4AddressesComeFirstReversed)
{
    sockaddr_in a = {}, b = {};
    sockaddr_in6 c = {};
    sockaddr_un u = {};
    a.sin_family = b.sin_family = AF_INET;
    inet_pton(AF_INET, "10.0.0.1", &a.sin_addr);
    inet_pton(AF_INET, "10.0.0.2", &b.sin_addr);
    c.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "fe80::3", &c.sin6_addr);
    u.sun_family = AF_UNIX;
    // Zeroed, so the null ai_next of ec ends the chain a, b, bad, c.
    addrinfo ea = {}, eb = {}, ec = {}, bad = {};
    ea.ai_family = AF_INET, ea.ai_addr = (sockaddr*)&a, ea.ai_addrlen = sizeof a, ea.ai_next = &eb;
    eb.ai_family = AF_INET, eb.ai_addr = (sockaddr*)&b, eb.ai_addrlen = sizeof b, eb.ai_next = &bad;
    // An entry whose address does not fit its family is skipped.
    bad.ai_family = AF_INET, bad.ai_addr = (sockaddr*)&u, bad.ai_addrlen = 3, bad.ai_next = &ec;
    // Placed after the bad entry to show that the walk goes on past it and does not stop there.
    ec.ai_family = AF_INET6, ec.ai_addr = (sockaddr*)&c, ec.ai_addrlen = sizeof c;
    ResolvedHost result;
    // The socket addresses carry port 0, so the 21 in the texts comes from this argument. The IPv4
    // entries end up as if each were put in front: a, then b before a, then c at the end.
    AddResolvedAddresses(&ea, 21, SOCK_STREAM, result);
    std::vector<std::string> got;
    for (const VUnknownPointer<IInternetAddress>& address : result.addresses)
        got.push_back(Narrow(address->GetAddressText(true)));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.2:21", "10.0.0.1:21", "fe80::3:21"}), got);
}

// These are IP protocol numbers: 6 is TCP, 17 is UDP. One with no matching socket type, such as 1
// for ICMP, gives 0.
TEST(ResolverPieces, SocketTypeForProtocol)
{
    EXPECT_EQ(SOCK_STREAM, SocketTypeForProtocol(6));
    EXPECT_EQ(SOCK_DGRAM, SocketTypeForProtocol(17));
    EXPECT_EQ(0, SocketTypeForProtocol(1));
}

}  // namespace
