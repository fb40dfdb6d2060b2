/*
 * Checks how a server's identification line becomes a product name, a version and a set of
 * capability flags, and how the rest of the session reads those flags. A table of banners compares
 * complete flag sets, most of them written as the defaults with some bits added or removed. Other
 * tests cover the splitting of the line, the lines that are refused, the query methods and the
 * logged capability list. Nearly all of it works on fixed strings; the last test reads the banner
 * of a running sshd and expects the same flags as the table's current OpenSSH rows.
 */
#include "ssh/transport/remote_capabilities.h"

#include <gtest/gtest.h>
#include <cctype>
#include <ostream>
#include <string>
#include <unistd.h>

#include "ssh/ssh_errors.h"
#include "ssh_debug_capture.h"
#include "support/peer.h"
#include "support/sshd_peer.h"

using sshtest::CapturedDebugOutput;
using namespace SSH2;

namespace {

const uint32_t kDefault = kDefaultRemoteCapabilities;
// The starting point for products that get nearly everything but must not be asked to change keys,
// such as Halyard 3.2 and cryptlib.
const uint32_t kDefaultWithoutRekey = kDefault & ~kCapCanRekey;
// The conversion comes before the complement, so the mask is a full 32-bit value with one bit
// cleared. It is applied last in a row's expression, after any bits were added.
const uint32_t kNotKeepstone = ~uint32_t(kCapValidUtf8);  // every server but Keepstone loses valid-UTF-8
// The fixed sets of servers older than the per-bit rules.
const uint32_t kOldOpenSsh = kCapLanguageInPasswordChange | kCapAlgorithmInPublicKeyPackets |
                             kCapAlgorithmInSignatures | kCapErrorTextInOpenFailure | kCapNameInServiceAccept |
                             kCapPortInX11Open | kCapFullSha1MacKeys | kCapAlgorithmInPkOk;
// Unlike the old OpenSSH set this one includes rekeying, but it lacks full-length SHA-1 MAC keys.
// Neither set is derived from the defaults, and neither holds the valid-UTF-8 bit, so their rows
// need no kNotKeepstone.
const uint32_t kOldSecureShell =
    kCapCanRekey | kCapAlgorithmInPublicKeyPackets | kCapErrorTextInOpenFailure | kCapNameInServiceAccept |
    kCapAlgorithmInPkOk;

// flags is the whole expected set and not a mask: an extra bit fails the row just as a missing one
// does. product is empty when the line names none.
struct Banner {
    const char* line;
    uint32_t flags;
    const char* product;
};

void PrintTo(const Banner& b, std::ostream* os) { *os << '"' << b.line << '"'; }

// googletest allows only letters, digits and underscores, so "SSH-2.0-9.9" becomes SSH_2_0_9_9.
// Two banners that differ only in punctuation would get the same name and be refused.
std::string BannerName(const ::testing::TestParamInfo<Banner>& info)
{
    std::string name;
    // The cast is needed because isalnum() is undefined for negative values, which a plain char
    // above 127 can have.
    for (const char* p = info.param.line; *p; p++)
        name += isalnum((unsigned char)*p) ? *p : '_';
    return name;
}

// Capabilities of a parsed banner, asked through the interface the
// transport hands to the rest of the session.
struct BannerCapabilities : IRemoteCapabilities {
    // The result of parsing is not checked here, so pass only lines that are known to be accepted.
    explicit BannerCapabilities(const char* line) { caps.Parse(line); }
    // The one method supplied here. Queries such as CanRekey() come from the interface and draw
    // their answers from this value.
    uint32_t GetFlags() override { return caps.GetFlags(); }
    RemoteCapabilities caps;
};

class ServerBanner : public ::testing::TestWithParam<Banner> {};

TEST_P(ServerBanner, GivesItsFlags)
{
    const Banner& b = GetParam();
    RemoteCapabilities caps;
    caps.Parse(b.line);
    // Stops at a refused line, so that a parsing error isn't reported as a puzzling difference in
    // flags.
    ASSERT_TRUE(caps.IsOK()) << b.line << ": " << caps.GetError().GetCode();
    // Printed in hexadecimal, since the differing bits are hard to see in decimal.
    EXPECT_EQ(caps.GetFlags(), b.flags) << b.line << std::hex << " got 0x" << caps.GetFlags()
                                        << " want 0x" << b.flags;
    EXPECT_STREQ(caps.GetProductName().GetString(), b.product) << b.line;
}

// Neighbouring rows mark where the rules change. OpenSSH 3.1 lacks two bits besides the x.509 one,
// 3.4 regains unknown SFTP extensions, and 3.9 regains the gssapi encoding too. 2.9.9 is treated
// like 3.1, while 2.5.2 gets the old fixed set. F-Secure 2.0.12 has rekeying alone and 2.0.13 adds
// one bit. Keepstone rows leave out kNotKeepstone because that product keeps valid UTF-8, as does
// the last row, where no product is recognised.
INSTANTIATE_TEST_SUITE_P(
    Banners, ServerBanner,
    ::testing::Values(
        // OpenSSH: 4 and later, 3.x by minor, 2.x before 2.9 the old fixed set.
        Banner{"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3", ((kDefault & ~kCapSha1InX509RsaSignatures) | kCapLsStyleLongNames) & kNotKeepstone, "OpenSSH"},
        Banner{"SSH-2.0-OpenSSH_6.6.1p1 Ubuntu-2ubuntu2", ((kDefault & ~kCapSha1InX509RsaSignatures) | kCapLsStyleLongNames) & kNotKeepstone, "OpenSSH"},
        Banner{"SSH-2.0-OpenSSH_3.4", ((kDefault & ~(kCapGssapiOidEncoding | kCapSha1InX509RsaSignatures)) | kCapLsStyleLongNames) & kNotKeepstone, "OpenSSH"},
        Banner{"SSH-2.0-OpenSSH_3.1p1", ((kDefault & ~(kCapUnknownSftpExtensions | kCapGssapiOidEncoding | kCapSha1InX509RsaSignatures)) | kCapLsStyleLongNames) & kNotKeepstone, "OpenSSH"},
        Banner{"SSH-2.0-OpenSSH_3.9p1", ((kDefault & ~kCapSha1InX509RsaSignatures) | kCapLsStyleLongNames) & kNotKeepstone, "OpenSSH"},
        Banner{"SSH-1.99-OpenSSH_2.5.2", kOldOpenSsh, "OpenSSH"},
        Banner{"SSH-2.0-OpenSSH_2.9.9p2", ((kDefault & ~(kCapUnknownSftpExtensions | kCapGssapiOidEncoding | kCapSha1InX509RsaSignatures)) | kCapLsStyleLongNames) & kNotKeepstone, "OpenSSH"},
        Banner{"SSH-2.0-Sun_SSH_1.0", kOldOpenSsh, "Sun_SSH"},
        Banner{"SSH-2.0-Sun_SSH_1.1", kDefault & kNotKeepstone, "Sun_SSH"},
        // SSH Communications and F-Secure: the version comes first, the name
        // is in the comments.
        Banner{"SSH-2.0-2.0.13 F-SECURE SSH", (kCapCanRekey | kCapAlgorithmInPublicKeyPackets), "F-SECURE SSH"},
        Banner{"SSH-2.0-2.0.12 F-SECURE SSH", kCapCanRekey, "F-SECURE SSH"},
        Banner{"SSH-2.0-2.1.0 F-SECURE SSH", kOldSecureShell, "F-SECURE SSH"},
        Banner{"SSH-2.0-3.2.9 F-SECURE SSH", kDefault & ~kCapAsn1DsaX509Signatures & kNotKeepstone, "F-SECURE SSH"},
        Banner{"SSH-2.0-3.1.0 F-SECURE SSH", kDefault & ~(kCapConnectedAddressInForwardedTcpip | kCapAsn1DsaX509Signatures) & kNotKeepstone, "F-SECURE SSH"},
        Banner{"SSH-2.0-3.2.9 SSH Secure Shell (non-commercial)", kDefault & ~(kCapConnectedAddressInForwardedTcpip | kCapSha1InX509RsaSignatures | kCapAsn1DsaX509Signatures) & kNotKeepstone,
               "SSH Secure Shell (non-commercial)"},
        Banner{"SSH-2.0-2.2.0 SSH Secure Shell (non-commercial)", (kOldSecureShell | kCapAlgorithmInSignatures), "SSH Secure Shell (non-commercial)"},
        Banner{"SSH-2.0-4.1.0.34 SSH Secure Shell", kDefault & ~(kCapConnectedAddressInForwardedTcpip | kCapSha1InX509RsaSignatures | kCapAsn1DsaX509Signatures) & kNotKeepstone, "SSH Secure Shell"},
        Banner{"SSH-2.0-6.1.9.95 SSH Tectia Server", kDefault & ~(kCapConnectedAddressInForwardedTcpip | kCapAsn1DsaX509Signatures) & kNotKeepstone, "SSH Tectia Server"},
        Banner{"SSH-2.0-2.4.1 SSH Secure Shell OpenVMS V1.0", kDefault & ~(kCapUnknownSftpExtensions | kCapConnectedAddressInForwardedTcpip | kCapSftpVersion4Capable | kCapSha1InX509RsaSignatures | kCapAsn1DsaX509Signatures) & kNotKeepstone,
               "SSH Secure Shell OpenVMS V1.0"},
        Banner{"SSH-2.0-3.2.3 SSH Secure Shell Toolkit", kDefault & ~kCapUnknownSftpExtensions & kNotKeepstone, "SSH Secure Shell Toolkit"},
        Banner{"SSH-2.0-WRQReflectionForSecureIT_7.0", kDefault & ~kCapAsn1DsaX509Signatures & kNotKeepstone, "WRQReflectionForSecureIT"},
        Banner{"SSH-2.0-ReflectionForSecureIT_8.0", kDefault & ~kCapAsn1DsaX509Signatures & kNotKeepstone, "ReflectionForSecureIT"},
        // The system's own products.
        Banner{"SSH-2.0-Keepstone_3.9.1", (kDefault | kCapKeepstone) & ~kCapSftpVersion4Capable, "Keepstone"},
        Banner{"SSH-2.0-Keepstone_2.5.0", (kDefault | (kCapKeepstone | kCapUseSftpVersion4)) & ~(kCapSftpVersion4Capable | kCapSha1InX509RsaSignatures | kCapBit20 | kCapDelayedZlib), "Keepstone"},
        Banner{"SSH-2.0-Halyard_3.2", kDefaultWithoutRekey & ~(kCapSha1InX509RsaSignatures | kCapDelayedZlib) & kNotKeepstone, "Halyard"},
        Banner{"SSH-2.0-Halyard_6.8", kDefault & kNotKeepstone, "Halyard"},
        Banner{"SSH-2.0-Portage_4.4", kDefault & ~(kCapSha1InX509RsaSignatures | kCapDelayedZlib) & kNotKeepstone, "Portage"},
        Banner{"SSH-2.0-hysftp_5.1.0", kDefault & ~(kCapSha1InX509RsaSignatures | kCapBit17 | kCapDelayedZlib) & kNotKeepstone, "hysftp"},
        Banner{"SSH-2.0-hycp_4.0", kDefault & ~(kCapSha1InX509RsaSignatures | kCapDelayedZlib) & kNotKeepstone, "hycp"},
        Banner{"SSH-2.0-hysh_5.1.2", kDefault & ~(kCapSha1InX509RsaSignatures | kCapBit17 | kCapDelayedZlib) & kNotKeepstone, "hysh"},
        // Other vendors the table names.
        Banner{"SSH-2.0-cryptlib", kDefaultWithoutRekey & kNotKeepstone, "cryptlib"},
        Banner{"SSH-2.0-Pragma FortressCL 5.0", ((kDefault & ~kCapUnknownSftpExtensions) | kCapInvalidStatAttributes) & kNotKeepstone, "Pragma"},
        Banner{"SSH-2.0-Maverick_SSHD", kDefault & ~kCapUnknownSftpExtensions & kNotKeepstone, "Maverick_SSHD"},
        Banner{"SSH-2.0-http://www.sshtools.com J2SSH [SERVER]", kDefault & ~kCapUnknownSftpExtensions & kNotKeepstone,
               "http://www.sshtools.com"},
        Banner{"SSH-2.0-http://sshtools.com_J2SSH_Maverick_1.2.9__Avaya", (kDefault | kCapBit24) & kNotKeepstone,
               "http://sshtools.com_J"},  // "J2SSH" holds the first digit
        Banner{"SSH-2.0-Welcome to the Vantiv Sterling File Gateway", kDefault & ~kCapUnknownSftpExtensions & kNotKeepstone, "Welcome"},
        Banner{"SSH-2.0-Welcome TO THE VANTIV STERLING FILE GATEWAY", kDefault & ~kCapUnknownSftpExtensions & kNotKeepstone, "Welcome"},
        Banner{"SSH-2.0-Welcome to something else", kDefault & kNotKeepstone, "Welcome"},
        // A name with a blank can only come from the comments.
        Banner{"SSH-2.0-5.0 nuBridgesSSH: NCSftpServer", kDefault & ~kCapUnknownSftpExtensions & kNotKeepstone,
               "nuBridgesSSH: NCSftpServer"},
        Banner{"SSH-2.0-dropbear_2022.83", kDefault & kNotKeepstone, "dropbear"},
        // No product name and no comments: the defaults, untouched.
        Banner{"SSH-2.0-9.9", kDefault, ""}),
    BannerName);

TEST(RemoteCapabilities, SplitsTheIdentificationLine)
{
    RemoteCapabilities caps;
    // The software version ends at the first blank. The text after the underscore is the version,
    // from which 6, 6 and 1 are read; the "p1" stays in the text but is no part of the patch
    // number.
    caps.Parse("SSH-2.0-OpenSSH_6.6.1p1 Ubuntu-2ubuntu2");
    EXPECT_STREQ(caps.GetSoftwareVersion().GetString(), "OpenSSH_6.6.1p1");
    EXPECT_STREQ(caps.GetVersionText().GetString(), "6.6.1p1");
    // The blank that separates the comments is kept as their first character.
    EXPECT_STREQ(caps.GetComments().GetString(), " Ubuntu-2ubuntu2");
    EXPECT_EQ(caps.GetMajor(), 6u);
    EXPECT_EQ(caps.GetMinor(), 6u);
    EXPECT_EQ(caps.GetPatch(), 1u);

    // Parsing again with the same object must replace all earlier results. Both underscores after
    // the name are skipped, and those between the digits are turned into dots.
    caps.Parse("SSH-2.0-Foo__1_2_3");
    EXPECT_STREQ(caps.GetProductName().GetString(), "Foo");
    EXPECT_STREQ(caps.GetVersionText().GetString(), "1.2.3");
    EXPECT_EQ(caps.GetPatch(), 3u);
}

TEST(RemoteCapabilities, RejectedLines)
{
    // arguments are the values that go into the error message, in order.
    struct Row {
        const char* line;
        uint32_t code;
        std::vector<std::string> arguments;
    };
    // A version error reports the wanted version and everything after "SSH-". The version is
    // compared as text, so "2.00" is refused although it equals 2.0 as a number. A line without
    // the second hyphen is malformed and is reported whole; even the empty line brings one
    // argument, an empty one. F-Secure 2.0.11 is well formed but too old, while the table above
    // accepts 2.0.12.
    const Row rows[] = {
        {"SSH-1.5-OpenSSH_7.4", kErrProtocolVersionMismatch, {"2.0", "1.5-OpenSSH_7.4"}},
        {"SSH-2.00-OpenSSH_7.4", kErrProtocolVersionMismatch, {"2.0", "2.00-OpenSSH_7.4"}},
        {"SSH-2.0", kErrBadIdentification, {"SSH-2.0"}},
        {"", kErrBadIdentification, {""}},
        {"SSH-2.0-2.0.11 F-SECURE SSH", kErrOldFSecureServer, {"2.0.11"}},
    };
    for (const Row& row : rows) {
        // A new object for each row, so no error can be left over from the row before.
        RemoteCapabilities caps;
        caps.Parse(row.line);
        EXPECT_FALSE(caps.IsOK()) << row.line;
        VReportMessageParams error = caps.GetError();
        EXPECT_EQ(error.GetCode(), row.code) << row.line;
        // The counts must agree before the loop below indexes the error's arguments.
        ASSERT_EQ(error.GetArguments().GetCount(), row.arguments.size()) << row.line;
        for (unsigned i = 0; i < row.arguments.size(); i++)
            EXPECT_STREQ(error.GetArguments()[i].GetString(), row.arguments[i].c_str()) << row.line;
    }
    RemoteCapabilities caps;
    // In the SSH protocol 1.99 announces a server that speaks both 2.0 and older versions, so it
    // must be accepted like 2.0.
    caps.Parse("SSH-1.99-anything");
    EXPECT_TRUE(caps.IsOK());
}

TEST(RemoteCapabilities, QueriesReadTheFlags)
{
    // What the session does differently for each server follows from its banner.
    BannerCapabilities old("SSH-1.99-OpenSSH_2.5.2");
    // The old fixed set has no rekey bit, so the session must not start a key change with such a
    // server.
    EXPECT_FALSE(old.CanRekey());
    EXPECT_TRUE(old.UsesFullSha1MacKeys());
    EXPECT_TRUE(old.SendsAlgorithmInPkOk());
    EXPECT_FALSE(old.SupportsNewGexMessages());
    // The flag behind this query records the fault, kCapInvalidStatAttributes, so the answer is
    // true when the bit is missing. The small old set therefore still gives true.
    EXPECT_TRUE(old.SendsValidStatAttributes());
    EXPECT_FALSE(old.SendsValidUtf8());

    BannerCapabilities current("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3");
    EXPECT_TRUE(current.CanRekey());
    EXPECT_TRUE(current.SupportsNewGexMessages());
    EXPECT_TRUE(current.HandlesUnknownSftpExtensions());
    EXPECT_FALSE(current.UsesSha1InX509RsaSignatures());

    // This version has the rekey bit and nothing else, so each query for another positive flag
    // must give false.
    BannerCapabilities fsecure("SSH-2.0-2.0.12 F-SECURE SSH");
    EXPECT_TRUE(fsecure.CanRekey());
    EXPECT_FALSE(fsecure.UsesFullSha1MacKeys());
    EXPECT_FALSE(fsecure.SendsAlgorithmInPublicKeyPackets());

    // The opposite case of the inverted query: here the fault bit is set, and the answer turns
    // false.
    BannerCapabilities pragma("SSH-2.0-Pragma FortressCL 5.0");
    EXPECT_FALSE(pragma.SendsValidStatAttributes());
    EXPECT_FALSE(pragma.HandlesUnknownSftpExtensions());

    BannerCapabilities keepstone("SSH-2.0-Keepstone_2.5.0");
    EXPECT_TRUE(keepstone.IsKeepstone());
    // Using SFTP version 4 and being able to do it are two separate bits. This version has the
    // first set and the second cleared, so the two queries must differ.
    EXPECT_TRUE(keepstone.UsesSftpVersion4());
    EXPECT_FALSE(keepstone.CanDoSftpVersion4());
    EXPECT_TRUE(keepstone.SendsValidUtf8());
}

TEST(RemoteCapabilities, LogsCapLinesInOrder)
{
    RemoteCapabilities caps;
    caps.Parse("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3");
    CapturedDebugOutput out;
    // Writes a line for each capability it knows a text for. The long-name bit that this banner
    // also sets has no line in the list below.
    caps.LogCapabilities(&out);
    const std::vector<std::string> expected = {
        "CAP  : Remote can re-key",
        "CAP  : Remote sends language in password change requests",
        "CAP  : Remote sends algorithm name in PK_OK packets",
        "CAP  : Remote sends algorithm name in public key packets",
        "CAP  : Remote sends algorithm name in signatures",
        "CAP  : Remote sends error text in open failure packets",
        "CAP  : Remote sends name in service accept packets",
        "CAP  : Remote includes port number in x11 open packets",
        "CAP  : Remote uses 160 bit keys for SHA1 MAC",
        "CAP  : Remote supports new diffie-hellman group exchange messages",
        "CAP  : Remote correctly handles unknown SFTP extensions",
        "CAP  : Remote correctly encodes OID for gssapi",
        "CAP  : Remote correctly uses connected addresses in forwarded-tcpip requests",
        "CAP  : Remote can do SFTP version 4",
        "CAP  : Remote x.509v3 uses ASN.1 encoding for DSA signatures",
        "CAP  : Remote correctly handles zlib@openssh.com",
    };
    // Compares the whole list, so a missing line, an extra one or a changed order all fail.
    EXPECT_EQ(out.lines, expected);
    for (int level : out.levels)
        EXPECT_EQ(level, 1);

    // Untouched defaults: the compliance line sits between the two groups.
    CapturedDebugOutput compliant;
    // The defaults add three lines to the 16 above: valid UTF-8, draft compliance and SHA-1 in
    // x.509 RSA signatures. That makes 19, and the indexes checked below are the places where the
    // three appear, plus the last line.
    caps.Parse("SSH-2.0-9.9");
    caps.LogCapabilities(&compliant);
    ASSERT_EQ(compliant.lines.size(), 19u);
    EXPECT_EQ(compliant.lines[11], "CAP  : Remote correctly sends UTF8 where UTF8 is specified");
    EXPECT_EQ(compliant.lines[14], "CAP  : Remote is IETF-DRAFT compliant");
    EXPECT_EQ(compliant.lines[16], "CAP  : Remote uses SHA1 hash in RSA signatures for x.509v3");
    EXPECT_EQ(compliant.lines[18], "CAP  : Remote correctly handles zlib@openssh.com");

    // The old fixed set shows only its own bits.
    CapturedDebugOutput old;
    caps.Parse("SSH-1.99-OpenSSH_2.5.2");
    caps.LogCapabilities(&old);
    // One line for each of the eight bits in kOldOpenSsh. Rekeying is not among them, so the list
    // starts with the line that came second above.
    EXPECT_EQ(old.lines.size(), 8u);
    EXPECT_EQ(old.lines.front(), "CAP  : Remote sends language in password change requests");
}

// The banner of the sshd on this machine, read off a real connection.
TEST(RemoteCapabilities, LocalSshdBanner)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    // A plain socket without the transport: the server sends its identification line unasked, so
    // nothing has to be written first.
    int fd = twtest::ConnectTcp(sshd.host(), sshd.port());
    ASSERT_GE(fd, 0);
    std::string line;
    char c;
    // Reads single bytes up to the newline. 255 is the longest identification line the SSH
    // protocol allows, and an error or a closed connection also ends the loop, leaving whatever
    // had arrived.
    while (line.size() < 255 && read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    close(fd);
    // The line ends in CR LF. The loop drops the LF and this drops the CR, which would otherwise
    // end up in the comments or the version.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // 16 is the length of the text compared with. A server of another make on this machine stops
    // the test here.
    ASSERT_EQ(line.compare(0, 16, "SSH-2.0-OpenSSH_"), 0) << line;

    RemoteCapabilities caps;
    caps.Parse(line.c_str());
    ASSERT_TRUE(caps.IsOK());
    EXPECT_STREQ(caps.GetProductName().GetString(), "OpenSSH");
    // The flags expected below hold for major version 4 and later, so an older server is reported
    // here by its version.
    EXPECT_GE(caps.GetMajor(), 4u);
    EXPECT_EQ(caps.GetFlags(),
              ((kDefault & ~kCapSha1InX509RsaSignatures) | kCapLsStyleLongNames) & kNotKeepstone)
        << line;
    // The same line read through the interface that the session uses, to show that the flags lead
    // to the right answers there too.
    BannerCapabilities local(line.c_str());
    EXPECT_TRUE(local.UsesFullSha1MacKeys());
    EXPECT_TRUE(local.SupportsNewGexMessages());
}

}  // namespace
