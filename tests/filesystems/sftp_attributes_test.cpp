// The ATTRS block in each version's layout; byte strings written out field by
// field after the protocol drafts (filexfer-02 for 3, -04 for 4, -05 for 5,
// -13 for 6).
#include <gtest/gtest.h>

#include <string>

#include "filesystems/sftp_attributes.h"
#include "foundation/containers/packet.h"
#include "ssh/transport/ssh_packet.h"
#include "support/temp_dir.h"

namespace {

// Checks how SftpAttributes is written and read for protocol versions 3 to 6, and how its times
// convert to file times. U32, U64 and Str build the expected bytes, high byte first, so that the
// encoder is not compared with itself. The encoding table runs through both packet classes, which
// must agree byte for byte. The decoding table feeds bytes the other way and hands a successful
// result to the case's own check. The last two tests cover exact round trips and clamping.
std::string U32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string U64(uint64_t v) { return U32(uint32_t(v >> 32)) + U32(uint32_t(v)); }
std::string Str(const std::string& s) { return U32(uint32_t(s.size())) + s; }

std::string EncodeVPacket(const SSH2::SftpAttributes& a)
{
    VUnknownPointer<VPacket> p(new VPacket(64));
    a.Encode(p);
    uint32_t n = p->GetWrittenLength();
    // The string gets its full length first, since the read copies n raw bytes into it and the
    // block may hold zero bytes.
    std::string out(n, '\0');
    p->ResetRead();
    p->ReadDataInto(&out[0], n, LengthGiven);
    p.Reset();
    return out;
}

std::string EncodeSshPacket(const SSH2::SftpAttributes& a)
{
    SSH2::SSHPacket p;
    a.Encode(p);
    return std::string(reinterpret_cast<const char*>(p.GetPointerAt(0)), size_t(p.GetLength()));
}

struct EncodeCase {
    const char* what;
    unsigned version;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*fill)(SSH2::SftpAttributes&);
    std::string expected;
};

TEST(SftpAttributes, EncodesEachVersionsLayout)
{
    const EncodeCase cases[] = {
        {"v3 modify time only goes out as both times", 3,
         [](SSH2::SftpAttributes& a) { a.SetModifyTime(1000); },
         U32(0x8) + U32(1000) + U32(1000)},
        {"v3 numeric owner with empty group", 3,
         [](SSH2::SftpAttributes& a) {
             // The owner is text here but goes out as the number 501; the group stays empty and
             // goes out as 0xFFFFFFFF.
             a.owner = L"501";
             a.flags |= SSH2::kSftpAttrOwnerGroup;
         },
         U32(0x2) + U32(501) + U32(0xFFFFFFFF)},
        {"v3 permissions keep the type bits", 3,
         [](SSH2::SftpAttributes& a) { a.SetPermissions(0100644); },
         U32(0x4) + U32(0100644)},
        {"v4 drops UIDGID and writes the type byte", 4,
         [](SSH2::SftpAttributes& a) {
             // The flag and uid are set directly, yet the expected mask is 0x1, the size alone,
             // and 7 appears nowhere. The type was not set, so its byte is 5.
             a.flags |= SSH2::kSftpAttrUidGid;
             a.uid = 7;
             a.SetSize(5);
         },
         U32(0x1) + std::string(1, '\5') + U64(5)},
        {"v4 permissions lose the type bits", 4,
         [](SSH2::SftpAttributes& a) {
             // Octal 040755 splits in two: 040000 becomes type byte 2, and 0755 is left as the
             // permissions.
             a.SetPermissions(040755);
         },
         U32(0x4) + std::string(1, '\2') + U32(0755)},
        {"v5 leaves out the link count", 5,
         [](SSH2::SftpAttributes& a) {
             // The count is set and flagged, but the block is still just a zero mask and the type
             // byte.
             a.linkCount = 3;
             a.flags |= SSH2::kSftpAttrLinkCount;
         },
         U32(0) + std::string(1, '\5')},
        {"v6 times with nanoseconds and the ACL with its flags", 6,
         [](SSH2::SftpAttributes& a) {
             a.type = SSH2::kSftpTypeRegular;
             a.times[SSH2::kSftpModifyTime] = {86400, 5};
             // The mask is 0x20 for the modify time, 0x40 for the ACL and 0x100 for the
             // nanoseconds, together 0x160.
             a.flags |= SSH2::kSftpAttrModifyTime | SSH2::kSftpAttrSubsecondTimes | SSH2::kSftpAttrAcl;
             // Written inside the ACL's string, ahead of the entry count.
             a.aclFlags = 3;
             SSH2::SftpAce ace;
             ace.type = 0;
             ace.mask = 0x1;
             ace.who = L"EVERYONE@";
             a.acl.Add(ace);
         },
         U32(0x160) + std::string(1, '\1') + U64(86400) + U32(5) +
             Str(U32(3) + U32(1) + U32(0) + U32(0) + U32(1) + Str("EVERYONE@"))},
    };
    for (const EncodeCase& c : cases) {
        // A fresh object per case, so that no flag carries over from the case before.
        SSH2::SftpAttributes a(c.version);
        c.fill(a);
        EXPECT_EQ(c.expected, EncodeVPacket(a)) << c.what;
        EXPECT_EQ(c.expected, EncodeSshPacket(a)) << c.what;
    }
}

// A version 3 server's attribute mask has only the access-time flag, which
// carries both times: the modification time must not fall back to the
// access time.
TEST(SftpAttributes, Version3MaskKeepsTheModificationTime)
{
    SSH2::SftpAttributes a(3);
    a.SetModifyTime(1600000000);
    a.SetAccessTime(1700000000);
    SSH2::SSHPacket p;
    // The mask has 0x8 but not 0x20, the separate modify time flag of later versions. The access
    // time still goes out first, although it was set second.
    a.Encode(p, 0x8000000F);
    std::string out(reinterpret_cast<const char*>(p.GetPointerAt(0)), size_t(p.GetLength()));
    EXPECT_EQ(out, U32(0x8) + U32(1700000000) + U32(1600000000));
}

struct DecodeCase {
    const char* what;
    unsigned version;
    std::string bytes;
    bool ok;
    // Null where decoding is expected to fail, as there is nothing to look at.
    void (*check)(const SSH2::SftpAttributes&);
};

TEST(SftpAttributes, DecodesEachVersionsLayout)
{
    const DecodeCase cases[] = {
        {"v3 directory mode gives the type", 3, U32(0x4) + U32(0x41ED), true,
         [](const SSH2::SftpAttributes& a) { EXPECT_EQ(SSH2::kSftpTypeDirectory, a.type); }},
        {"v3 times set the modify flag", 3, U32(0x8) + U32(10) + U32(20), true,
         [](const SSH2::SftpAttributes& a) {
             // The one flag 0x8 brings two words, access time 10 and then modify time 20, so the
             // modify flag has to be derived.
             EXPECT_TRUE(a.HasModifyTime());
             EXPECT_EQ(20, a.times[SSH2::kSftpModifyTime].seconds);
         }},
        {"v4 ACL with one ALLOW entry", 4,
         U32(0x40) + std::string(1, '\1') + Str(U32(1) + U32(0) + U32(0) + U32(7) + Str("bob@localhost")), true,
         [](const SSH2::SftpAttributes& a) {
             // The version 4 ACL starts with its entry count and carries no flags word; the 3 is
             // filled in by the decoder.
             EXPECT_EQ(3u, a.aclFlags);
             // Stops here on a wrong count, because the next line indexes the first entry.
             ASSERT_EQ(1u, a.acl.GetCount());
             EXPECT_TRUE(a.acl[0].who == L"bob@localhost");
         }},
        {"v6 bits masked by their valid bits", 6, U32(0x200) + std::string(1, '\1') + U32(0x3) + U32(0x1), true,
         [](const SSH2::SftpAttributes& a) { EXPECT_EQ(0x1u, a.attribBits); }},
        {"v4 cut short inside the times", 4, U32(0x20) + std::string(1, '\1') + U32(0), false, nullptr},
        {"v3 extended pairs", 3, U32(0x80000000) + U32(1) + Str("a@b") + Str("xy"), true,
         [](const SSH2::SftpAttributes& a) {
             ASSERT_EQ(1u, a.extended.GetCount());
             EXPECT_STREQ("xy", a.extended[0].data.GetString());
         }},
    };
    for (const DecodeCase& c : cases) {
        SSH2::SSHPacket packet(c.bytes.data(), int32_t(c.bytes.size()));
        SSH2::SftpAttributes a(c.version);
        ASSERT_EQ(c.ok, a.Decode(packet)) << c.what;
        if (c.check)
            c.check(a);
    }
}

TEST(SftpAttributes, FileTimesRoundTrip)
{
    SSH2::SftpAttributes a(6);
    // The first value is 1234567.8901234 seconds after 1970 in units of 100 ns. The second is 500
    // ns before 1970 and must become second -1 with 999999500 ns, as the nanoseconds may not go
    // negative.
    const uint64_t times[] = {SSH2::kFileTimeUnixEpoch + 12345678901234ULL, SSH2::kFileTimeUnixEpoch - 5,
                              SSH2::kFileTimeUnixEpoch};
    for (uint64_t t : times) {
        a.SetFileTime(SSH2::kSftpCreateTime, t);
        EXPECT_LT(a.times[SSH2::kSftpCreateTime].nanoseconds, 1000000000u);
        EXPECT_EQ(t, a.GetFileTime(SSH2::kSftpCreateTime));
    }
}

TEST(SftpAttributes, ServerTimesOutsideTheFileTimeRangeClamp)
{
    // A version 4 block with a modify time of 0x0A00000000000000 seconds
    // once overflowed the signed conversion to file time.
    const std::string input = twtest::FuzzRegressionInput("sftp_attributes", "modify-time-overflow");
    ASSERT_EQ(14u, input.size());
    // The first byte of the input is not part of the block. The other 13 are the mask (4), the
    // type (1) and the seconds (8).
    SSH2::SSHPacket packet(input.data() + 1, int32_t(input.size() - 1));
    SSH2::SftpAttributes decoded(4);
    ASSERT_TRUE(decoded.Decode(packet));
    // That many seconds times 10,000,000 is far beyond 64 bits, so the result stops at the largest
    // file time.
    EXPECT_EQ(UINT64_MAX, decoded.GetFileTime(SSH2::kSftpModifyTime));

    const struct {
        int64_t seconds;
        uint64_t fileTime;
    } cases[] = {
        {INT64_MAX, UINT64_MAX},
        {INT64_MIN, 0},
        {-11644473600LL, 0},            // 1601-01-01, the first file time
        {-11644473601LL, 0},
        {0, SSH2::kFileTimeUnixEpoch},
        {1700000000, SSH2::kFileTimeUnixEpoch + 17000000000000000ULL},
    };
    for (const auto& c : cases) {
        SSH2::SftpAttributes a(6);
        // No flag is set: the conversion is expected to work from the stored time alone.
        a.times[SSH2::kSftpAccessTime] = SSH2::SftpTime{c.seconds, 0};
        EXPECT_EQ(c.fileTime, a.GetFileTime(SSH2::kSftpAccessTime)) << c.seconds;
    }
}

}  // namespace
