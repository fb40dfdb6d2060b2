/*
 * Checks how text becomes an IPv4 or IPv6 address and how the address is written, compared, masked
 * and stepped. Most tests walk a table: a factory parses the text, the result is held in a
 * VUnknownPointer, and its answers are compared with the row. Text that cannot be parsed yields a
 * null pointer, so the rows that go on to use an address assert it first. No host name is looked
 * up, and the tests share no state.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>

#include <string>

#include "foundation/addresses/address_factory.h"
#include "foundation/addresses/address_family.h"

namespace {

std::string Text(IInternetAddress* a, bool withPort)
{
    return std::string(a->ToText(withPort).GetString());
}

TEST(SocketAddress, HostPortTextsRoundTrip)
{
    struct Case {
        const char* text;
        int family;
        const char* withPort;
        const char* withoutPort;
    };
    // A missing port is stored as 0 and still written as ":0" when the port is asked for. IPv6
    // gets its brackets only together with a port.
    const Case cases[] = {
        {"192.168.1.10:22", AF_INET, "192.168.1.10:22", "192.168.1.10"},
        {"[fe80::1]:2022", AF_INET6, "[fe80::1]:2022", "fe80::1"},
        {"[::1]", AF_INET6, "[::1]:0", "::1"},
        {"10.0.0.1", AF_INET, "10.0.0.1:0", "10.0.0.1"},
    };
    for (const Case& c : cases) {
        VUnknownPointer<IInternetAddress> a(CreateAddressFromHostPort(c.text));
        ASSERT_TRUE(a) << c.text;
        EXPECT_TRUE(a->IsValid());
        EXPECT_EQ(c.family, a->GetFamily()) << c.text;
        EXPECT_EQ(c.withPort, Text(a, true)) << c.text;
        EXPECT_EQ(c.withoutPort, Text(a, false)) << c.text;
    }
    // Refused in turn: two parts instead of four, an empty port, a stray bracket, a name where a
    // numeric address is needed, and a port above 65535.
    for (const char* bad : {"127.1:22", "host:", "a:b:c]", "example:22", "[::1]:70000"})
        EXPECT_FALSE(VUnknownPointer<IInternetAddress>(CreateAddressFromHostPort(bad))) << bad;
}

TEST(SocketAddress, SplitHostPort)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
        bool hasPort;
    };
    // Splitting only cuts the text, so names pass here that CreateAddressFromHostPort refuses.
    // Several colons without brackets make the whole text the host, as in "::1". A port must be
    // plain digits up to 65535, so "+22" and 65536 fail.
    const Case cases[] = {
        {"example:22", true, "example", 22, true},
        {"::1", true, "::1", 0, false},
        {"[::1]:2222", true, "::1", 2222, true},
        {"[::1]", true, "::1", 0, false},
        {"example", true, "example", 0, false},
        {"a:b:c]", false, "", 0, false},
        {"host:", false, "", 0, false},
        {"host:+22", false, "", 0, false},
        {"host:65536", false, "", 0, false},
        {"x[::1]:22", false, "", 0, false},
    };
    for (const Case& c : cases) {
        VString host;
        // No row expects 99, and rows without a port expect false, so an output left unwritten on
        // success is noticed. After a failure the outputs are not checked, and the values in those
        // rows are mere fillers.
        uint16_t port = 99;
        bool hasPort = true;
        EXPECT_EQ(c.ok, SplitHostPort(c.text, host, &port, &hasPort)) << c.text;
        if (!c.ok)
            continue;
        EXPECT_STREQ(c.host, host.GetString()) << c.text;
        EXPECT_EQ(c.port, port) << c.text;
        EXPECT_EQ(c.hasPort, hasPort) << c.text;
    }
}

TEST(SocketAddress, NumericHostsAreFourDecimalPartsOrIPv6)
{
    struct Case {
        const char* host;
        bool numeric;
    };
    const Case cases[] = {
        {"127.0.0.1", true}, {"127.1", false},     {"", false},          {"0x0a.0.0.1", false},
        {"10.0.0.1.5", false}, {"::1", true},      {"fe80::1", true},    {"example", false},
        {"10.0.0.", false},  {"255.255.255.255", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.numeric, IsNumericAddress(c.host)) << c.host;
    // The empty host is not numeric, yet this factory turns it into the wildcard address instead
    // of failing.
    VUnknownPointer<IInternetAddress> any(CreateAddressFromNumericHost("", 0));
    ASSERT_TRUE(any);
    EXPECT_TRUE(any->IsAny());
}

TEST(SocketAddress, EqualsIgnoresAZeroPort)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // A port of 0 on either side matches any port, so equality is not transitive: port 0 equals
    // both 21 and 22, which differ from each other.
    const Case cases[] = {
        {"10.0.0.1:0", "10.0.0.1:22", true},  {"10.0.0.1:21", "10.0.0.1:22", false},
        {"10.0.0.1:22", "10.0.0.2:22", false}, {"[::1]:22", "[::1]", true},
        {"[::1]:22", "127.0.0.1:22", false},
    };
    for (const Case& c : cases) {
        VUnknownPointer<IInternetAddress> a(CreateAddressFromHostPort(c.a));
        VUnknownPointer<IInternetAddress> b(CreateAddressFromHostPort(c.b));
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(c.equal, a->Equals(b)) << c.a << " " << c.b;
        EXPECT_EQ(c.equal, b->Equals(a)) << c.a << " " << c.b;
    }
    EXPECT_TRUE(HostPortTextsEqual(L"[::1]:22", L"[0:0::1]:22"));
    EXPECT_TRUE(NumericAddressesEqual("::1", "0::1"));
    // Text that is not a numeric address equals nothing, not even the same text.
    EXPECT_FALSE(NumericAddressesEqual("example", "example"));
}

TEST(SocketAddress, PrefixesAndNetmasks)
{
    VUnknownPointer<IInternetAddress> net(CreateAddressFromHostPort("192.168.1.0"));
    VUnknownPointer<IInternetAddress> inside(CreateAddressFromHostPort("192.168.1.77"));
    VUnknownPointer<IInternetAddress> outside(CreateAddressFromHostPort("192.168.2.1"));
    EXPECT_TRUE(net->MatchesPrefix(inside, 24));
    EXPECT_FALSE(net->MatchesPrefix(outside, 24));
    // A /22 keeps six bits of the third byte: 1 & 252 and 2 & 252 are both 0, so the two networks
    // that differ under /24 match here.
    EXPECT_TRUE(net->MatchesPrefix(outside, 22));
    VUnknownPointer<IInternetAddress> v6(CreateAddressFromHostPort("[2001:db8::]"));
    VUnknownPointer<IInternetAddress> v6b(CreateAddressFromHostPort("[2001:db8::ffff]"));
    EXPECT_TRUE(v6->MatchesPrefix(v6b, 64));
    // A length beyond the 128 bits of IPv6 matches nothing; it is not cut down to 128.
    EXPECT_FALSE(v6->MatchesPrefix(v6b, 200));

    struct Mask {
        const char* text;
        int bits;
        bool ok;
    };
    for (Mask m : {Mask{"255.255.255.0", 24, true}, Mask{"255.255.255.255", 0, false}, Mask{"0.0.0.0", 0, true},
                   Mask{"255.0.0.0", 8, true}, Mask{"junk", 0, false}}) {
        bool ok = !m.ok;
        EXPECT_EQ(m.bits, NetmaskTextToPrefixLength(m.text, &ok)) << m.text;
        EXPECT_EQ(m.ok, ok) << m.text;
    }
    bool ok = false;
    // 20 bits are two full bytes and four more, and the top four bits of a byte make 240.
    EXPECT_STREQ("255.255.240.0", PrefixLengthToNetmaskText(20, &ok).GetString());
    EXPECT_TRUE(ok);
    EXPECT_EQ(48, ParsePrefixLength(v6, "48", &ok));
    EXPECT_TRUE(ok);
    // The address supplies the family and with it the upper limit, 128 for IPv6. The flag is still
    // true from the call before, so this one has to clear it.
    ParsePrefixLength(v6, "129", &ok);
    EXPECT_FALSE(ok);
}

TEST(SocketAddress, IncrementAndOrder)
{
    struct Case {
        const char* from;
        const char* next;  // null: no next address
    };
    const Case cases[] = {
        {"10.0.0.255", "10.0.1.0"},
        {"255.255.255.254", nullptr},  // the next one cannot even be parsed back
        {"[::ff]", "::100"},
        {"[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]", nullptr},
    };
    for (const Case& c : cases) {
        VUnknownPointer<IInternetAddress> a(CreateAddressFromHostPort(c.from));
        ASSERT_TRUE(a) << c.from;
        bool stepped = a->Increment();
        if (c.next) {
            EXPECT_TRUE(stepped) << c.from;
            EXPECT_EQ(c.next, Text(a, false)) << c.from;
        } else if (a->GetFamily() == AF_INET6) {
            EXPECT_FALSE(stepped) << c.from;
        } else {
            EXPECT_TRUE(stepped);
            EXPECT_FALSE(a->Increment()) << "255.255.255.255 has no successor";
        }
    }
    VUnknownPointer<IInternetAddress> low(CreateAddressFromHostPort("9.255.255.255"));
    VUnknownPointer<IInternetAddress> high(CreateAddressFromHostPort("10.0.0.0"));
    EXPECT_TRUE(low->LessThan(high));
    EXPECT_FALSE(high->LessThan(low));
}

TEST(SocketAddress, SettersRefuseAndLeaveTheAddressInvalid)
{
    VUnknownPointer<VAddressIPv4> v4(new VAddressIPv4());
    EXPECT_FALSE(v4->SetHost("255.255.255.255", 22));
    EXPECT_FALSE(v4->IsValid());
    EXPECT_TRUE(v4->ToText(true).IsEmpty());
    EXPECT_TRUE(v4->SetFromText("127.0.0.1:2222"));
    EXPECT_TRUE(v4->IsLoopback());
    EXPECT_EQ(2222, v4->GetPort());
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(v4->SetRawAddress(five, 5));
    EXPECT_TRUE(v4->IsValid()) << "a wrong length leaves the address as it was";
    v4.Reset();

    VUnknownPointer<VAddressIPv6> v6(new VAddressIPv6());
    EXPECT_FALSE(v6->SetHost("127.0.0.1", 1));
    EXPECT_TRUE(v6->SetHost("::1", 1));
    EXPECT_TRUE(v6->IsLoopback());
}

TEST(SocketAddress, FormattingAndFileNames)
{
    // A host with colons, or an empty one, gets brackets when a port follows. An empty port drops
    // the colon as well.
    EXPECT_STREQ(L"[::1]:22", FormatHostPortW(L"::1", L"22").GetString());
    EXPECT_STREQ(L"example", FormatHostPortW(L"example", L"").GetString());
    EXPECT_STREQ(L"[]:21", FormatHostPortW(L"", L"21").GetString());
    EXPECT_STREQ("example:8022", FormatHostPortNumber("example", 8022).GetString());
    EXPECT_STREQ(L"fe80__1", HostToFileName(L"FE80::1", L'_').GetString());
    EXPECT_STREQ(L"host.example", HostToFileName(L"Host.Example", L'_').GetString());
    // The address is brought to its shortest form before the colons are replaced, so different
    // spellings of one address share a file name.
    EXPECT_STREQ(L"fe80__1", HostToFileName(L"fe80:0::1", L'_').GetString());
}

}  // namespace
