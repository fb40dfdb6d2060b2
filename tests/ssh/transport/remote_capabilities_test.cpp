#include "ssh/transport/remote_capabilities.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "ssh/ssh_errors.h"
#include "ssh_debug_capture.h"
#include "support/peer.h"
#include "support/sshd_peer.h"

using sshtest::CapturedDebugOutput;

namespace {

const uint32_t kDefault = 0x97FBFF;
const uint32_t kNotKeepstone = ~0x1000u;  // every server but Keepstone loses valid-UTF-8

struct Banner {
    const char* line;
    uint32_t flags;
    const char* product;
};

class ServerBanner : public ::testing::TestWithParam<Banner> {};

TEST_P(ServerBanner, GivesItsFlags)
{
    const Banner& b = GetParam();
    SSH2::RemoteCapabilities caps;
    caps.Parse(b.line);
    ASSERT_TRUE(caps.IsOK()) << b.line << ": " << caps.GetError().GetCode();
    EXPECT_EQ(caps.GetFlags(), b.flags) << b.line << std::hex << " got 0x" << caps.GetFlags()
                                        << " want 0x" << b.flags;
    EXPECT_STREQ(caps.GetProductName().GetString(), b.product) << b.line;
}

INSTANTIATE_TEST_SUITE_P(
    Banners, ServerBanner,
    ::testing::Values(
        // OpenSSH: 4 and later, 3.x by minor, 2.x before 2.9 the old fixed set.
        Banner{"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3", ((kDefault & ~0x10000u) | 0x80000u) & kNotKeepstone, "OpenSSH"},
        Banner{"SSH-2.0-OpenSSH_6.6.1p1 Ubuntu-2ubuntu2", ((kDefault & ~0x10000u) | 0x80000u) & kNotKeepstone, "OpenSSH"},
        Banner{"SSH-2.0-OpenSSH_3.4", ((kDefault & ~0x12000u) | 0x80000u) & kNotKeepstone, "OpenSSH"},
        Banner{"SSH-2.0-OpenSSH_3.1p1", ((kDefault & ~0x12800u) | 0x80000u) & kNotKeepstone, "OpenSSH"},
        Banner{"SSH-2.0-OpenSSH_3.9p1", ((kDefault & ~0x10000u) | 0x80000u) & kNotKeepstone, "OpenSSH"},
        Banner{"SSH-1.99-OpenSSH_2.5.2", 0x2FE, "OpenSSH"},
        Banner{"SSH-2.0-OpenSSH_2.9.9p2", ((kDefault & ~0x12800u) | 0x80000u) & kNotKeepstone, "OpenSSH"},
        Banner{"SSH-2.0-Sun_SSH_1.0", 0x2FE, "Sun_SSH"},
        Banner{"SSH-2.0-Sun_SSH_1.1", kDefault & kNotKeepstone, "Sun_SSH"},
        // SSH Communications and F-Secure: the version comes first, the name
        // is in the comments.
        Banner{"SSH-2.0-2.0.13 F-SECURE SSH", 0x5, "F-SECURE SSH"},
        Banner{"SSH-2.0-2.0.12 F-SECURE SSH", 0x1, "F-SECURE SSH"},
        Banner{"SSH-2.0-2.1.0 F-SECURE SSH", 0x235, "F-SECURE SSH"},
        Banner{"SSH-2.0-3.2.9 F-SECURE SSH", kDefault & ~0x40000u & kNotKeepstone, "F-SECURE SSH"},
        Banner{"SSH-2.0-3.1.0 F-SECURE SSH", kDefault & ~0x44000u & kNotKeepstone, "F-SECURE SSH"},
        Banner{"SSH-2.0-3.2.9 SSH Secure Shell (non-commercial)", kDefault & ~0x54000u & kNotKeepstone,
               "SSH Secure Shell (non-commercial)"},
        Banner{"SSH-2.0-2.2.0 SSH Secure Shell (non-commercial)", 0x23D, "SSH Secure Shell (non-commercial)"},
        Banner{"SSH-2.0-4.1.0.34 SSH Secure Shell", kDefault & ~0x54000u & kNotKeepstone, "SSH Secure Shell"},
        Banner{"SSH-2.0-6.1.9.95 SSH Tectia Server", kDefault & ~0x44000u & kNotKeepstone, "SSH Tectia Server"},
        Banner{"SSH-2.0-2.4.1 SSH Secure Shell OpenVMS V1.0", kDefault & ~0x5C800u & kNotKeepstone,
               "SSH Secure Shell OpenVMS V1.0"},
        Banner{"SSH-2.0-3.2.3 SSH Secure Shell Toolkit", kDefault & ~0x800u & kNotKeepstone, "SSH Secure Shell Toolkit"},
        Banner{"SSH-2.0-WRQReflectionForSecureIT_7.0", kDefault & ~0x40000u & kNotKeepstone, "WRQReflectionForSecureIT"},
        Banner{"SSH-2.0-ReflectionForSecureIT_8.0", kDefault & ~0x40000u & kNotKeepstone, "ReflectionForSecureIT"},
        // The system's own products.
        Banner{"SSH-2.0-Keepstone_3.9.1", (kDefault | 0x400u) & ~0x8000u, "Keepstone"},
        Banner{"SSH-2.0-Keepstone_2.5.0", (kDefault | 0x400400u) & ~0x918000u, "Keepstone"},
        Banner{"SSH-2.0-Halyard_3.2", 0x97FBFE & ~0x810000u & kNotKeepstone, "Halyard"},
        Banner{"SSH-2.0-Halyard_6.8", kDefault & kNotKeepstone, "Halyard"},
        Banner{"SSH-2.0-Portage_4.4", kDefault & ~0x810000u & kNotKeepstone, "Portage"},
        Banner{"SSH-2.0-hysftp_5.1.0", kDefault & ~0x830000u & kNotKeepstone, "hysftp"},
        Banner{"SSH-2.0-hycp_4.0", kDefault & ~0x810000u & kNotKeepstone, "hycp"},
        Banner{"SSH-2.0-hysh_5.1.2", kDefault & ~0x830000u & kNotKeepstone, "hysh"},
        // Other vendors the table names.
        Banner{"SSH-2.0-cryptlib", 0x97FBFE & kNotKeepstone, "cryptlib"},
        Banner{"SSH-2.0-Pragma FortressCL 5.0", ((kDefault & ~0x800u) | 0x200000u) & kNotKeepstone, "Pragma"},
        Banner{"SSH-2.0-Maverick_SSHD", kDefault & ~0x800u & kNotKeepstone, "Maverick_SSHD"},
        Banner{"SSH-2.0-http://www.sshtools.com J2SSH [SERVER]", kDefault & ~0x800u & kNotKeepstone,
               "http://www.sshtools.com"},
        Banner{"SSH-2.0-http://sshtools.com_J2SSH_Maverick_1.2.9__Avaya", (kDefault | 0x1000000u) & kNotKeepstone,
               "http://sshtools.com_J"},  // "J2SSH" holds the first digit
        Banner{"SSH-2.0-Welcome to the Vantiv Sterling File Gateway", kDefault & ~0x800u & kNotKeepstone, "Welcome"},
        Banner{"SSH-2.0-Welcome TO THE VANTIV STERLING FILE GATEWAY", kDefault & ~0x800u & kNotKeepstone, "Welcome"},
        Banner{"SSH-2.0-Welcome to something else", kDefault & kNotKeepstone, "Welcome"},
        // A name with a blank can only come from the comments.
        Banner{"SSH-2.0-5.0 nuBridgesSSH: NCSftpServer", kDefault & ~0x800u & kNotKeepstone,
               "nuBridgesSSH: NCSftpServer"},
        Banner{"SSH-2.0-dropbear_2022.83", kDefault & kNotKeepstone, "dropbear"},
        // No product name and no comments: the defaults, untouched.
        Banner{"SSH-2.0-9.9", kDefault, ""}));

TEST(RemoteCapabilities, SplitsTheIdentificationLine)
{
    SSH2::RemoteCapabilities caps;
    caps.Parse("SSH-2.0-OpenSSH_6.6.1p1 Ubuntu-2ubuntu2");
    EXPECT_STREQ(caps.GetSoftwareVersion().GetString(), "OpenSSH_6.6.1p1");
    EXPECT_STREQ(caps.GetVersionText().GetString(), "6.6.1p1");
    EXPECT_STREQ(caps.GetComments().GetString(), " Ubuntu-2ubuntu2");
    EXPECT_EQ(caps.GetMajor(), 6u);
    EXPECT_EQ(caps.GetMinor(), 6u);
    EXPECT_EQ(caps.GetPatch(), 1u);

    caps.Parse("SSH-2.0-Foo__1_2_3");
    EXPECT_STREQ(caps.GetProductName().GetString(), "Foo");
    EXPECT_STREQ(caps.GetVersionText().GetString(), "1.2.3");
    EXPECT_EQ(caps.GetPatch(), 3u);
}

TEST(RemoteCapabilities, RejectedLines)
{
    struct Row {
        const char* line;
        uint32_t code;
        std::vector<std::string> arguments;
    };
    const Row rows[] = {
        {"SSH-1.5-OpenSSH_7.4", SSH2::kErrProtocolVersionMismatch, {"2.0", "1.5-OpenSSH_7.4"}},
        {"SSH-2.00-OpenSSH_7.4", SSH2::kErrProtocolVersionMismatch, {"2.0", "2.00-OpenSSH_7.4"}},
        {"SSH-2.0", SSH2::kErrBadIdentification, {"SSH-2.0"}},
        {"", SSH2::kErrBadIdentification, {""}},
        {"SSH-2.0-2.0.11 F-SECURE SSH", SSH2::kErrOldFSecureServer, {"2.0.11"}},
    };
    for (const Row& row : rows) {
        SSH2::RemoteCapabilities caps;
        caps.Parse(row.line);
        EXPECT_FALSE(caps.IsOK()) << row.line;
        VReportMessageParams error = caps.GetError();
        EXPECT_EQ(error.GetCode(), row.code) << row.line;
        ASSERT_EQ(error.GetArguments().GetCount(), row.arguments.size()) << row.line;
        for (unsigned i = 0; i < row.arguments.size(); i++)
            EXPECT_STREQ(error.GetArguments()[i].GetString(), row.arguments[i].c_str()) << row.line;
    }
    SSH2::RemoteCapabilities caps;
    caps.Parse("SSH-1.99-anything");
    EXPECT_TRUE(caps.IsOK());
}

TEST(RemoteCapabilities, QueriesReadTheFlags)
{
    struct Flags : SSH2::IRemoteCapabilities {
        uint32_t value = 0;
        uint32_t GetFlags() override { return value; }
    } caps;
    caps.value = 0x2FE;
    EXPECT_FALSE(caps.CanRekey());
    EXPECT_TRUE(caps.UsesFullSha1MacKeys());
    EXPECT_TRUE(caps.SendsAlgorithmInPkOk());
    EXPECT_FALSE(caps.SupportsNewGexMessages());
    EXPECT_TRUE(caps.SendsValidStatAttributes());
    caps.value = 0x200000 | 0x400 | 0x400000;
    EXPECT_FALSE(caps.SendsValidStatAttributes());
    EXPECT_TRUE(caps.IsKeepstone());
    EXPECT_TRUE(caps.UsesSftpVersion4());
}

TEST(RemoteCapabilities, LogsCapLinesInOrder)
{
    SSH2::RemoteCapabilities caps;
    caps.Parse("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3");
    CapturedDebugOutput out;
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
    EXPECT_EQ(out.lines, expected);
    for (int level : out.levels)
        EXPECT_EQ(level, 1);

    // Untouched defaults: the compliance line sits between the two groups.
    CapturedDebugOutput compliant;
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
    EXPECT_EQ(old.lines.size(), 8u);
    EXPECT_EQ(old.lines.front(), "CAP  : Remote sends language in password change requests");
}

// The banner of the sshd on this machine, read off a real connection.
TEST(RemoteCapabilities, LocalSshdBanner)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    int fd = twtest::ConnectTcp(sshd.host(), sshd.port());
    ASSERT_GE(fd, 0);
    std::string line;
    char c;
    while (line.size() < 255 && read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    close(fd);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    ASSERT_EQ(line.compare(0, 16, "SSH-2.0-OpenSSH_"), 0) << line;

    SSH2::RemoteCapabilities caps;
    caps.Parse(line.c_str());
    ASSERT_TRUE(caps.IsOK());
    EXPECT_STREQ(caps.GetProductName().GetString(), "OpenSSH");
    EXPECT_GE(caps.GetMajor(), 4u);
    EXPECT_EQ(caps.GetFlags(), 0x9EEBFFu) << line;
    EXPECT_TRUE(caps.GetFlags() & 0x80);   // full-length SHA-1 MAC keys
    EXPECT_TRUE(caps.GetFlags() & 0x100);  // new group-exchange request
}

}  // namespace
