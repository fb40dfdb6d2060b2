/*
 * Checks how address objects are made from what the system's socket and resolver calls use:
 * addrinfo lists, raw socket addresses and hostent entries. The factory tests build such a
 * structure, pass it in, and read the result back through the address's own getters or check that
 * no address was made. The remaining tests cover objects that hold no address yet and the limits
 * of a Unix socket path. Hosts are numeric throughout, so nothing depends on name lookup.
 */
#include "foundation/addresses/address_family.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>
#include <string>

#include "foundation/addresses/address_factory.h"

namespace {

// Cuts each character down to a char, which is right for ASCII text such as the addresses and
// paths used here.
std::string Narrow(const VUnicodeString& text)
{
    std::string out;
    for (int i = 0; i < text.GetLength(); i++)
        out += (char)text.GetString()[i];
    return out;
}

// What getaddrinfo makes of numeric hosts, taken over and read back.
TEST(AddressFactory, FromAddrinfoKeepsAddressTypeAndProtocol)
{
    struct Case {
        const char* host;
        int family;
        int bytes;
        int sockaddrLength;
        const char* text;
    };
    // The last number is the size of the socket address structure, 16 for sockaddr_in and 28 for
    // sockaddr_in6. The port follows an IPv6 address without brackets, so that text can't be split
    // again at its first colon.
    const Case cases[] = {
        {"192.0.2.7", AF_INET, 4, 16, "192.0.2.7:8022"},
        {"2001:db8::1", AF_INET6, 16, 28, "2001:db8::1:8022"},
    };
    for (const Case& c : cases) {
        // Zeroed because getaddrinfo requires the hint fields that are not set to be zero or null.
        addrinfo hints = {};
        hints.ai_flags = AI_NUMERICHOST;
        // Without a socket type and protocol the list could hold an entry for each type, and the
        // checks below would depend on which came first.
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* list = nullptr;
        ASSERT_EQ(0, getaddrinfo(c.host, "8022", &hints, &list)) << c.host;
        VUnknownPointer<IInternetAddress> address(CreateAddressFromAddrinfo(list));
        // The list is freed before the address is looked at, so the address must have copied what
        // it needs.
        freeaddrinfo(list);
        ASSERT_NE(nullptr, address) << c.host;
        EXPECT_EQ(c.family, address->GetFamily());
        EXPECT_EQ(IPPROTO_TCP, address->GetProtocol());
        // The socket type is read through the concrete class, so the cast relies on the factory
        // making objects derived from VInternetAddress.
        EXPECT_EQ(SOCK_STREAM, static_cast<VInternetAddress*>(address.Get())->GetSocketType());
        EXPECT_EQ(8022, address->GetPort());
        EXPECT_EQ(c.text, Narrow(address->GetAddressText(true)));
        EXPECT_EQ(c.host, Narrow(address->GetAddressText(false)));
        const void* bytes;
        int length;
        ASSERT_TRUE(address->GetAddressBytes(&bytes, &length));
        EXPECT_EQ(c.bytes, length);
        const sockaddr* sa;
        socklen_t saLength;
        ASSERT_TRUE(address->GetSockAddr(&sa, &saLength));
        EXPECT_EQ(c.sockaddrLength, (int)saLength);
        // A copy made from the socket address is the same address.
        VUnknownPointer<IInternetAddress> copy(CreateAddressForFamily(sa, saLength));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(c.text, Narrow(copy->GetAddressText(true)));
    }
}

TEST(AddressFactory, ForFamilyRefusesWhatDoesNotFit)
{
    sockaddr_in v4 = {};
    v4.sin_family = AF_INET;
    sockaddr_in6 v6 = {};
    v6.sin6_family = AF_INET6;
    sockaddr_un un = {};
    un.sun_family = AF_UNIX;
    strcpy(un.sun_path, "/tmp/sock");
    sockaddr other = {};
    // This structure is 16 bytes long, the same as an IPv4 address, so its refusal must come from
    // the family and not from the length.
    other.sa_family = AF_APPLETALK;
    struct Case {
        const char* name;
        const sockaddr* address;
        socklen_t length;
        bool made;
    };
    // The family decides which length is needed: 16 bytes are enough for IPv4 but not for a
    // structure marked IPv6. One byte less than sockaddr_in is refused, as is one byte more than
    // sockaddr_un.
    const Case cases[] = {
        {"IPv4", (sockaddr*)&v4, sizeof v4, true},
        {"IPv4 short", (sockaddr*)&v4, sizeof v4 - 1, false},
        {"IPv6", (sockaddr*)&v6, sizeof v6, true},
        {"IPv6 as IPv4 length", (sockaddr*)&v6, sizeof v4, false},
        {"Unix", (sockaddr*)&un, sizeof un, true},
        {"Unix too long", (sockaddr*)&un, sizeof un + 1, false},
        {"other family", &other, sizeof other, false},
        {"null", nullptr, 16, false},
    };
    for (const Case& c : cases) {
        VUnknownPointer<IInternetAddress> a(CreateAddressForFamily(c.address, c.length));
        EXPECT_EQ(c.made, a != nullptr) << c.name;
        a.Reset();
    }
}

TEST(AddressFactory, FromHostentByIndex)
{
    in_addr first, second;
    // inet_pton stores the bytes in network order, the form in which hostent lists hold them.
    inet_pton(AF_INET, "10.1.2.3", &first);
    inet_pton(AF_INET, "10.4.5.6", &second);
    // A hostent list ends with a null pointer and carries no count.
    char* list[] = {(char*)&first, (char*)&second, nullptr};
    hostent entry = {};
    entry.h_addrtype = AF_INET;
    entry.h_length = 4;
    entry.h_addr_list = list;
    struct Case {
        int index;
        const char* text;  // null: no address
    };
    // Index 2 is the terminator itself and index 5 lies beyond the array, so the factory has to
    // walk the list and stop at the null instead of indexing straight into it.
    for (Case c : {Case{0, "10.1.2.3:99"}, Case{1, "10.4.5.6:99"}, Case{2, nullptr}, Case{5, nullptr}}) {
        VUnknownPointer<IInternetAddress> a(CreateAddressFromHostent(&entry, c.index, 99));
        EXPECT_EQ(c.text != nullptr, a != nullptr) << c.index;
        // Both are tested so that a mismatch, already reported above, doesn't lead to the use of a
        // null pointer.
        if (a && c.text) {
            EXPECT_EQ(c.text, Narrow(a->GetAddressText(true)));
        }
        a.Reset();
    }
    // The list and length are still good, so the family alone causes the refusal.
    entry.h_addrtype = AF_UNIX;
    EXPECT_EQ(nullptr, CreateAddressFromHostent(&entry, 0, 99));
}

TEST(AddressFamily, EmptyAddressAnswersNothing)
{
    // The array owns the objects; the loop's plain pointers are valid as long as it lives.
    VUnknownPointer<VInternetAddress> addresses[] = {VUnknownPointer<VInternetAddress>(new VAddressIPv4()),
                                                     VUnknownPointer<VInternetAddress>(new VAddressIPv6()),
                                                     VUnknownPointer<VInternetAddress>(new VAddressUnix())};
    for (VInternetAddress* a : addresses) {
        // Left unset on purpose: the getters must return false, and nothing reads these
        // afterwards.
        const void* bytes;
        int length;
        const sockaddr* sa;
        socklen_t saLength;
        EXPECT_FALSE(a->GetAddressBytes(&bytes, &length));
        EXPECT_FALSE(a->GetSockAddr(&sa, &saLength));
        EXPECT_TRUE(a->GetAddressText(true).IsEmpty());
    }
}

TEST(AddressFamily, UnixPath)
{
    VUnknownPointer<VAddressUnix> a(new VAddressUnix());
    // On Linux sun_path has 108 bytes, so 108 characters leave no room for the terminating zero.
    // The refusal must not keep the object from taking a shorter path next.
    EXPECT_FALSE(a->SetPath(std::string(108, 'x').c_str()));
    ASSERT_TRUE(a->SetPath("/run/user/sock"));
    EXPECT_EQ("/run/user/sock", Narrow(a->GetAddressText(true)));
    EXPECT_EQ(AF_UNIX, a->GetFamily());
    // A Unix socket has no port, which is reported as 0.
    EXPECT_EQ(0, a->GetPort());
}

}  // namespace
