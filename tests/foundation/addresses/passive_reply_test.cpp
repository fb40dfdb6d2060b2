/*
 * Drives tables of wide-character replies through ParsePassiveReply, which yields an address text
 * and a port, then through CreatePassiveAddress, which yields a socket address or null. A boolean
 * selects the form: six comma-separated numbers, or fields between delimiters.
 * CreateAddressFromNumericHostW is tested on its own for the host texts it accepts. Created
 * addresses go into a holder that resets its pointer when the scope ends.
 */
#include "foundation/addresses/passive_reply.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include "foundation/addresses/numeric_host_address.h"

namespace {

TEST(PassiveReply, Parse)
{
    struct Case {
        const wchar_t* text;
        bool extended;
        bool ok;
        const wchar_t* address;
        uint16_t port;
    };
    // In the plain form the port is the fifth number times 256 plus the sixth: 19 and 137 give 19
    // * 256 + 137 = 5001. A tail such as ")." is tolerated, a seventh field is not. In the
    // extended form the first character sets the delimiter; protocol, address, port and a closing
    // delimiter follow, and nothing may come after that.
    const Case cases[] = {
        {L"192,0,2,7,19,137).", false, true, L"192.0.2.7", 5001},
        {L"10,1,2,3,0,0", false, false, nullptr, 0},            // port 0
        {L"10,1,2,3,0,1", false, true, L"10.1.2.3", 1},
        {L"10,1,2,3,255,255", false, true, L"10.1.2.3", 65535},
        {L"10,1,2,3, 4,  5", false, true, L"10.1.2.3", 1029},   // blanks before numbers
        {L"10,1,2,3,256,1", false, false, nullptr, 0},
        {L"10,1,2,3,1,256", false, false, nullptr, 0},
        {L"10,1,2,3,-1,1", false, false, nullptr, 0},
        {L"10,1,2,3,x,1", false, false, nullptr, 0},
        {L"10,1,2,3,4", false, false, nullptr, 0},              // five fields
        {L"10,1,2,3,4,5,6", false, false, nullptr, 0},          // seven
        {L"", false, false, nullptr, 0},
        {L"|||6446|", true, true, L"", 6446},
        {L"!!!21!", true, true, L"", 21},                       // any delimiter
        {L"|1|192.0.2.1|2121|", true, true, L"192.0.2.1", 2121},
        {L"|2|2001:db8::5|50000|", true, true, L"2001:db8::5", 50000},
        {L"||192.0.2.1|21|", true, true, L"192.0.2.1", 21},
        {L"|3|192.0.2.1|21|", true, false, nullptr, 0},
        {L"|2||21|", true, false, nullptr, 0},                  // protocol without address
        {L"|||-5|", true, false, nullptr, 0},
        {L"|||x|", true, false, nullptr, 0},
        {L"|||65535|", true, true, L"", 65535},
        {L"|||65536|", true, false, nullptr, 0},                // never wrapped to 0
        {L"|||99999|", true, false, nullptr, 0},
        {L"|||0|", true, false, nullptr, 0},
        {L"|||6446", true, false, nullptr, 0},                  // no closing delimiter
        {L"x|||6446|", true, false, nullptr, 0},
        {L"|||6446||", true, false, nullptr, 0},
        {L"", true, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start from marker values, so a rejected reply can be seen to leave them
        // untouched.
        VUnicodeString address(L"unchanged");
        uint16_t port = 7;
        EXPECT_EQ(c.ok, ParsePassiveReply(c.text, c.extended, address, port)) << VString(c.text);
        if (c.ok) {
            EXPECT_EQ(VUnicodeString(c.address), address) << VString(c.text);
            EXPECT_EQ(c.port, port) << VString(c.text);
        } else {
            EXPECT_EQ(VUnicodeString(L"unchanged"), address) << VString(c.text);
            EXPECT_EQ(7, port) << VString(c.text);
        }
    }
}

// Resets the pointer on each way out of scope, including the continue in the loops below and the
// return that a failed ASSERT makes.
struct AddressHolder {
    explicit AddressHolder(IInternetAddress* a) : address(a) {}
    ~AddressHolder()
    {
        address.Reset();
    }
    VUnknownPointer<IInternetAddress> address;
};

TEST(PassiveReply, SocketAddresses)
{
    struct Case {
        const wchar_t* text;
        bool extended;
        int family;   // 0 = no address
        const wchar_t* shown;
    };
    // A reply with the right number of fields can still give no address: the address text must be
    // numeric, so blanks inside it or a number above 255 yield null.
    const Case cases[] = {
        {L"192,0,2,7,19,137).", false, AF_INET, L"192.0.2.7:5001"},
        {L"|||6446|", true, AF_INET, L"0.0.0.0:6446"},   // the caller uses its peer's address
        {L"|2|2001:db8::5|50000|", true, AF_INET6, nullptr},
        {L"|1|ftp.tarnwick.example|21|", true, 0, nullptr},   // names are not looked up
        {L"192, 0, 2, 7,19,137", false, 0, nullptr},           // "192. 0. 2. 7" is no address
        {L"300,0,2,7,19,137", false, 0, nullptr},
        {L"|3|192.0.2.1|21|", true, 0, nullptr},
    };
    for (const Case& c : cases) {
        AddressHolder a(CreatePassiveAddress(c.text, c.extended));
        if (c.family == 0) {
            EXPECT_EQ(nullptr, a.address) << VString(c.text);
            continue;
        }
        // ASSERT leaves the test here, since the lines after it dereference the pointer.
        ASSERT_NE(nullptr, a.address) << VString(c.text);
        EXPECT_EQ(c.family, a.address->GetFamily()) << VString(c.text);
        if (c.shown) {
            EXPECT_EQ(VUnicodeString(c.shown), a.address->GetAddressText(true)) << VString(c.text);
        }
    }
    AddressHolder v6(CreatePassiveAddress(L"|2|2001:db8::5|50000|", true));
    ASSERT_NE(nullptr, v6.address);
    EXPECT_EQ(50000, v6.address->GetPort());
}

TEST(NumericHostAddress, OnlyNumericForms)
{
    struct Case {
        const wchar_t* host;
        int family;   // 0 = null
    };
    const Case cases[] = {
        {L"127.0.0.1", AF_INET}, {L"255.255.255.255", AF_INET}, {L"", AF_INET},
        {L"::1", AF_INET6},      {L"::ffff:192.0.2.1", AF_INET6},
        {L"127.1", 0},           {L"0x7f.0.0.1", 0},            {L"256.0.0.1", 0},
        {L"1.2.3.4.5", 0},       {L"localhost", 0},             {L"1.2.3.4 ", 0},
        {L"gg::1", 0},
    };
    for (const Case& c : cases) {
        AddressHolder a(CreateAddressFromNumericHostW(c.host, 21));
        if (c.family == 0) {
            EXPECT_EQ(nullptr, a.address) << VString(c.host);
            continue;
        }
        ASSERT_NE(nullptr, a.address) << VString(c.host);
        EXPECT_EQ(c.family, a.address->GetFamily()) << VString(c.host);
        EXPECT_EQ(21, a.address->GetPort()) << VString(c.host);
    }
    // A null host is accepted and means the wildcard address.
    AddressHolder any(CreateAddressFromNumericHostW(nullptr, 0));
    ASSERT_NE(nullptr, any.address);
    EXPECT_EQ(VUnicodeString(L"0.0.0.0"), any.address->GetAddressText(false));
}

}  // namespace
