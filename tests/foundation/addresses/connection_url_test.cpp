/*
 * Checks how a connection URL is split into scheme, user, password, host, port, path and transfer
 * type, and which error a bad one gives. Most tests are tables run through Parse, with accepted
 * URLs compared field by field and refused ones by error code. ParseSessionUrl adds a check on
 * top: it refuses some schemes that Parse accepts. Results stay in the URL object until the next
 * parse replaces them, while errors come back in a separate message object. The check of a port
 * range stands apart and needs no URL.
 */
#include "foundation/addresses/connection_url.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The two values differ in one bit, 0x10000000, which turns percent decoding on. With it "a%2Fb"
// becomes "a/b"; without it the text stays as written.
const uint32_t kDecode = 0x38000000;
const uint32_t kPlain = 0x28000000;

struct Expected {
    const char* text;
    uint32_t flags;
    // Is -1 for an unknown scheme such as gopher. Parse still succeeds then, but leaves host, path
    // and port unfilled.
    int scheme;
    const char* user;
    // Starts after the first colon of the user part, so "bob:se:cr:et" gives "se:cr:et".
    const char* password;
    // Brackets around an IPv6 address are removed; they keep its colons apart from the one before
    // the port.
    const char* host;
    // Falls back to the scheme's own port if none is given or nothing follows the colon, and is 0
    // for rlogin and file.
    int port;
    // Tells whether the port equals the scheme's default, so it is true for a written ":22" with
    // sftp as well.
    bool portIsDefault;
    const char* path;
    // The letters a and t give 0, i and b give 1, d gives 2, in either case for those tried. An
    // unknown letter or an empty path leaves -1, and of several types the last one counts.
    int transferType;
    // False for an empty password, as in "bob:@h", and for the one filled in for anonymous ftp.
    bool hasPassword;
};

TEST(ConnectionUrl, Parse)
{
    const Expected cases[] = {
        // text, flags, scheme, user, password, host, port, default, path, type, has password
        {"sftp://host", kDecode, 3, "", "", "host", 22, true, "", -1, false},
        {"sftp://host:22/", kDecode, 3, "", "", "host", 22, true, "", -1, false},
        {"SFTP://host:2222/a/b", kDecode, 3, "", "", "host", 2222, false, "a/b", -1, false},
        {"  ssh2://u@h  ", kDecode, 7, "u", "", "h", 22, true, "", -1, false},
        {"ftp://ftp.tarnwick.example/pub", kDecode, 0, "anonymous", "me@tarnwick.example",
         "ftp.tarnwick.example", 21, true, "pub", -1, false},
        {"ftp://bob@h/", kDecode, 0, "bob", "", "h", 21, true, "", -1, false},
        {"ftp://bob:se:cr:et@h", kDecode, 0, "bob", "se:cr:et", "h", 21, true, "", -1, true},
        {"ftp://:pw@h", kDecode, 0, "", "pw", "h", 21, true, "", -1, true},
        {"ftp://bob:@h", kDecode, 0, "bob", "", "h", 21, true, "", -1, false},
        {"ftp://@h", kDecode, 0, "anonymous", "me@tarnwick.example", "h", 21, true, "", -1,
         false},
        {"sftp://h/dir@x/f", kDecode, 3, "h/dir", "", "x", 22, true, "f", -1, false},
        {"sftp://[2001:db8::1]:2022/x", kDecode, 3, "", "", "2001:db8::1", 2022, false, "x", -1,
         false},
        {"sftp://[::1]/", kDecode, 3, "", "", "::1", 22, true, "", -1, false},
        {"sftp://[::1]x/", kDecode, 3, "", "", "::1", 22, true, "", -1, false},
        {"sftp://h:/", kDecode, 3, "", "", "h", 22, true, "", -1, false},
        {"sftp://:2022/p", kDecode, 3, "", "", "", 2022, false, "p", -1, false},
        {"sftp:///p", kDecode, 3, "", "", "", 22, true, "p", -1, false},
        {"sftp://h//abs", kDecode, 3, "", "", "h", 22, true, "/abs", -1, false},
        {"sftp://h:65535", kDecode, 3, "", "", "h", 65535, false, "", -1, false},
        {"rlogin://h", kDecode, 12, "", "", "h", 0, true, "", -1, false},
        {"telnet://h:23", kDecode, 10, "", "", "h", 23, true, "", -1, false},
        {"ftps://h", kDecode, 1, "", "", "h", 990, true, "", -1, false},   // ftp alone is anonymous
        {"https://h", kDecode, 9, "", "", "h", 443, true, "", -1, false},
        {"ftp://h/f.txt;type=i", kDecode, 0, "anonymous", "me@tarnwick.example", "h", 21, true,
         "f.txt", 1, false},
        {"ftp://h/f.txt;type=A", kDecode, 0, "anonymous", "me@tarnwick.example", "h", 21, true,
         "f.txt", 0, false},
        {"ftp://h/d; type = d", kDecode, 0, "anonymous", "me@tarnwick.example", "h", 21, true,
         "d", 2, false},
        {"ftp://h/f;type=x", kDecode, 0, "anonymous", "me@tarnwick.example", "h", 21, true, "f",
         -1, false},
        {"ftp://h/f;type=a,type=b", kDecode, 0, "anonymous", "me@tarnwick.example", "h", 21,
         true, "f", 1, false},
        {"ftp://h/;type=i", kDecode, 0, "anonymous", "me@tarnwick.example", "h", 21, true, "",
         -1, false},
        {"ftp://h/a;b/c;type=t", kDecode, 0, "anonymous", "me@tarnwick.example", "h", 21, true,
         "a;b/c", 0, false},
        {"sftp://h/a%2Fb", kDecode, 3, "", "", "h", 22, true, "a/b", -1, false},
        {"sftp://h/a%2Fb", kPlain, 3, "", "", "h", 22, true, "a%2Fb", -1, false},
        {"sftp://h/a%zz", kDecode, 3, "", "", "h", 22, true, "a%zz", -1, false},
        {"sftp://u%09v@h/a%09b", kDecode, 3, "u\tv", "", "h", 22, true, "a\tb", -1, false},
        {"sftp://us%65r:p%40ss@h%2e1", kDecode, 3, "user", "p@ss", "h.1", 22, true, "", -1,
         true},
        {"sftp://us%zr@h", kPlain, 3, "us%zr", "", "h", 22, true, "", -1, false},
        {"file:///etc/hosts", kDecode, 13, "", "", "", 0, false, "etc/hosts", -1, false},
        {"file://server", kDecode, 13, "", "", "server", 0, false, "", -1, false},
        {"gopher://h/x", kDecode, -1, "", "", "", 0, false, "", -1, false},
    };
    for (const Expected& c : cases) {
        // The text given here becomes the password when an ftp URL names no user; ftps and the
        // other schemes don't use it.
        ConnectionUrl url("me@tarnwick.example");
        // Starts with a code other than 0, so the check below proves that a successful parse
        // clears it.
        VReportMessageParams error(0x12345);
        bool ok = url.Parse(c.text, c.flags, error);
        // Stops the test at a refused URL, as its fields would say nothing.
        ASSERT_TRUE(ok) << c.text << " gave 0x" << std::hex << error.GetCode();
        EXPECT_EQ(0u, error.GetCode()) << c.text;
        EXPECT_EQ(c.scheme, url.GetScheme()) << c.text;
        EXPECT_EQ(VString(c.user), url.GetUser()) << c.text;
        EXPECT_EQ(VString(c.password), url.GetPassword()) << c.text;
        EXPECT_EQ(VString(c.host), url.GetHost()) << c.text;
        // Starts as the opposite of the expected answer, so a GetPort that failed to set it would
        // be noticed.
        bool isDefault = !c.portIsDefault;
        EXPECT_EQ(c.port, url.GetPort(&isDefault)) << c.text;
        EXPECT_EQ(c.portIsDefault, isDefault) << c.text;
        EXPECT_EQ(VString(c.path), url.GetPath()) << c.text;
        EXPECT_EQ(c.transferType, url.GetTransferType()) << c.text;
        EXPECT_EQ(c.hasPassword, url.HasPassword()) << c.text;
    }
}

TEST(ConnectionUrl, Refused)
{
    struct Refusal {
        const char* text;
        uint32_t flags;
        uint32_t error;
    };
    // Digits outside 1 to 65535 are a port error, even 99999999999999999999, which is too large
    // for 64 bits and must not wrap into range; a letter among them is a syntax error. A broken
    // escape is refused in the user, password or host, though a path keeps it, as "a%zz" does
    // above. Text with "://" but nothing after it is a syntax error, while "sftp:" isn't taken for
    // a URL at all.
    const Refusal cases[] = {
        {"sftp://x[::1]/", kDecode, kErrorUrlSyntax},
        {"sftp://[::1/", kDecode, kErrorUrlSyntax},
        {"sftp://h:2x/", kDecode, kErrorUrlSyntax},
        {"sftp://h:65536", kDecode, kErrorPortValue},
        {"sftp://h:0/", kDecode, kErrorPortValue},
        {"sftp://h:00", kDecode, kErrorPortValue},
        {"sftp://h:70000", kDecode, kErrorPortValue},
        {"sftp://h:99999999999999999999", kDecode, kErrorPortValue},
        {"ftp://h/f;mode=a", kDecode, kErrorUrlTransferType},
        {"ftp://h/f;type=", kDecode, kErrorUrlTransferType},
        {"sftp://us%zr@h", kDecode, kErrorUrlSyntax},
        {"sftp://u:p%4@h", kDecode, kErrorUrlSyntax},
        {"sftp://h%/", kDecode, kErrorUrlSyntax},
        {"sftp://ho%00st/", kDecode, kErrorUrlSyntax},      // decoded control characters
        {"sftp://ho%1bst/", kDecode, kErrorUrlSyntax},
        {"sftp://host%7f/", kDecode, kErrorUrlSyntax},
        {"sftp://ho%0Ast/", kDecode, kErrorUrlSyntax},
        {"sftp://u%00x@h/", kDecode, kErrorUrlSyntax},
        {"sftp://u%0d%0aQUIT@h/", kDecode, kErrorUrlSyntax},
        {"sftp://h/a%00b", kDecode, kErrorUrlSyntax},
        {"ftp://h/a%0d%0aDELE%20x", kDecode, kErrorUrlSyntax},
        {"gopher:h", kDecode, kErrorNotUrl},
        {"host:22", kDecode, kErrorNotUrl},
        {"/local/path", kDecode, kErrorNotUrl},
        {"plainhost", kDecode, kErrorNotUrl},
        {":x", kDecode, kErrorNotUrl},
        {"a:", kDecode, kErrorNotUrl},
        {"ab:", kDecode, kErrorNotUrl},
        {"c:", kDecode, kErrorNotUrl},
        {"sftp://", kDecode, kErrorUrlSyntax},
        {"sftp:", kDecode, kErrorNotUrl},
        {"file://", kDecode, kErrorUrlSyntax},
    };
    for (const Refusal& c : cases) {
        ConnectionUrl url("me@tarnwick.example");
        VReportMessageParams error;
        EXPECT_FALSE(url.Parse(c.text, c.flags, error)) << c.text;
        EXPECT_EQ(c.error, error.GetCode()) << c.text;
    }
}

TEST(ConnectionUrl, SchemeTextAndPasswordKind)
{
    // The same object is parsed into several times, so that values left over from an earlier URL
    // would show.
    ConnectionUrl url;
    VReportMessageParams error;
    ASSERT_TRUE(url.Parse("SSH2://u:secret@h", kDecode, error));
    // The scheme is matched without regard to case, but its text is kept as written.
    EXPECT_EQ(VString("SSH2"), url.GetSchemeText());
    EXPECT_TRUE(url.GetPassword().IsSecure());
    ASSERT_TRUE(url.Parse("sftp://u:s%65cret@h", kDecode, error));
    EXPECT_EQ(VString("secret"), url.GetPassword());
    // Decoding "s%65cret" produces new text, which must be marked secure like a password taken
    // over unchanged.
    EXPECT_TRUE(url.GetPassword().IsSecure());
    ASSERT_TRUE(url.Parse("ftp://h", kDecode, error));
    EXPECT_TRUE(url.GetPassword().IsEmpty());   // no anonymous password given
    EXPECT_TRUE(url.GetPassword().IsSecure());

    // A later parse starts afresh.
    ASSERT_TRUE(url.Parse("sftp://h2", kDecode, error));
    EXPECT_TRUE(url.GetUser().IsEmpty());
    EXPECT_FALSE(url.HasPassword());
}

TEST(ConnectionUrl, SessionUrls)
{
    struct Case {
        const char* text;
        uint32_t error;
        // The scheme name expected in the message, spelled as in the URL; null where the arguments
        // are not checked.
        const char* insert;
    };
    // Parse accepts http, https, file and even gopher, so these refusals come from the session
    // check. Text that is no URL keeps the error it gets from Parse.
    const Case cases[] = {
        {"ftp://h", 0, nullptr},          {"ftpes://h", 0, nullptr},
        {"ssh1://h", 0, nullptr},         {"raw://h:5000", 0, nullptr},
        {"rlogin://h", 0, nullptr},       {"http://h", kErrorUrlProtocol, "http"},
        {"HTTPS://h", kErrorUrlProtocol, "HTTPS"},
        {"file:///x", kErrorUrlProtocol, "file"},
        {"gopher://h", kErrorUrlProtocol, "gopher"},
        {"host", kErrorNotUrl, nullptr},
    };
    for (const Case& c : cases) {
        ConnectionUrl url;
        VReportMessageParams error;
        EXPECT_EQ(c.error == 0, url.ParseSessionUrl(c.text, error, kDecode)) << c.text;
        EXPECT_EQ(c.error, error.GetCode()) << c.text;
        if (c.insert != nullptr) {
            // Must stop the test on a wrong count, because the next line reads the first argument.
            ASSERT_EQ(1u, error.GetArguments().GetCount()) << c.text;
            EXPECT_EQ(VString(c.insert), error.GetArguments()[0]) << c.text;
        }
    }
    ConnectionUrl url;
    VReportMessageParams error;
    url.ParseSessionUrl("gopher://h", error, kDecode);
    // Looks for the sentence inside the text, which shows that the scheme name was put into the
    // message.
    EXPECT_NE(nullptr, strstr(error.GetText(), "The URL protocol 'gopher' is not supported."));
}

TEST(ConnectionUrl, PortRange)
{
    struct Case {
        // 64 bits wide, so that -1 and 65536 reach the check as they are instead of wrapping to a
        // valid port.
        int64_t minimum, maximum;
        uint32_t error;
    };
    // Both ends must lie within 1 to 65535 and may be equal, as 100 to 100 shows. Valid ports in
    // the wrong order, such as 20 to 10, give an error of their own.
    const Case cases[] = {
        {1, 65535, 0},     {100, 100, 0},       {0, 10, kErrorPortValue},
        {1, 65536, kErrorPortValue}, {-1, 5, kErrorPortValue}, {20, 10, kErrorPortRange},
    };
    for (const Case& c : cases) {
        VReportMessageParams error;
        EXPECT_EQ(c.error == 0, CheckPortRange(c.minimum, c.maximum, error))
            << c.minimum << "-" << c.maximum;
        EXPECT_EQ(c.error, error.GetCode()) << c.minimum << "-" << c.maximum;
    }
}

}  // namespace
