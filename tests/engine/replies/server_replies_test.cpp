// The FTP reply parsers on replies captured from pure-ftpd 1.0.50 and
// proftpd 1.3.8 (Debian 12) over one test tree, and on damaged replies.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "engine/replies/server_replies.h"
#include "foundation/addresses/numeric_host_address.h"
#include "support/case_names.h"
#include "support/temp_dir.h"
#include "../foundation/locale_scope.h"

namespace {

const uint64_t kEpochTicks = 116444736000000000ull;

uint64_t FileTimeOfUnix(int64_t seconds, long nanoseconds = 0)
{
    return uint64_t(seconds) * 10000000u + kEpochTicks + uint64_t(nanoseconds / 100);
}

struct MlsdCase {
    const char* name;
    const char* line;
    const char* entryName;
    uint32_t bits;
    uint64_t size;
    const char* modify;   // as touch -d reads it, UTC
};

// Lines of the captured MLSD replies; the tree is rebuilt here with the
// same names, sizes and times so that stat can be asked for them.
const MlsdCase kMlsdLines[] = {
    {"pureftpd_plain",
     "type=file;size=6;modify=20261218224512;UNIX.mode=0644;UNIX.uid=1001;UNIX.gid=1001;unique=fe00ga72139; plain.txt",
     "plain.txt", 0x80, 6, "2026-12-18 22:45:12"},
    {"pureftpd_setuid",
     "type=file;size=5000;modify=20261218224512;UNIX.mode=04755;UNIX.uid=1001;UNIX.gid=1001;unique=fe00ga7213a; big.bin",
     "big.bin", 0x80, 5000, "2026-12-18 22:45:12"},
    {"pureftpd_old",
     "type=file;size=0;modify=20190304050607;UNIX.mode=02644;UNIX.uid=1001;UNIX.gid=1001;unique=fe00ga7213b; old.txt",
     "old.txt", 0x80, 0, "2019-03-04 05:06:07"},
    {"pureftpd_blank_name",
     "type=file;size=0;modify=20261218224517;UNIX.mode=0644;UNIX.uid=1001;UNIX.gid=1001;unique=fe00ga7214b; sp ace",
     "sp ace", 0x80, 0, "2026-12-18 22:45:17"},
    {"pureftpd_folder",
     "type=dir;sizd=4096;modify=20261218224512;UNIX.mode=0755;UNIX.uid=1001;UNIX.gid=1001;unique=fe00ga72137; sub dir",
     "sub dir", 0x10, 4096, "2026-12-18 22:45:12"},
    {"proftpd_unicode",
     "modify=20261218224512;perm=adfrw;size=2;type=file;unique=FE00UA7213C;UNIX.group=1001;UNIX.groupname=peer;"
     "UNIX.mode=0644;UNIX.owner=1001;UNIX.ownername=peer; unicode é 日本.txt",
     "unicode é 日本.txt", 0x80, 2, "2026-12-18 22:45:12"},
    {"proftpd_dash",
     "modify=20261218224517;perm=adfrw;size=0;type=file;unique=FE00UA7214C;UNIX.group=1001;UNIX.groupname=peer;"
     "UNIX.mode=0644;UNIX.owner=1001;UNIX.ownername=peer; -dash",
     "-dash", 0x80, 0, "2026-12-18 22:45:17"},
    {"proftpd_sticky_folder",
     "modify=20261218224512;perm=flcdmpe;type=dir;unique=FE00UA72138;UNIX.group=1001;UNIX.groupname=peer;"
     "UNIX.mode=01777;UNIX.owner=1001;UNIX.ownername=peer; empty",
     "empty", 0x10, 0, "2026-12-18 22:45:12"},
};

void PrintTo(const MlsdCase& c, std::ostream* os) { *os << c.name; }

class MachineListing : public ::testing::TestWithParam<MlsdCase> {};

TEST_P(MachineListing, GivesTheNameSizeAndUtcTimeStatGives)
{
    LocaleScope utf8("C.UTF-8");
    const MlsdCase& c = GetParam();
    twtest::TempDir tree("mlsd");
    std::string path = tree.File(c.entryName);
    if (c.bits == 0x10) {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    } else {
        std::ofstream out(path);
        out << std::string(size_t(c.size), 'x');
    }
    std::string touch = std::string("TZ=UTC touch -d '") + c.modify + "' '" + path + "'";
    ASSERT_EQ(system(touch.c_str()), 0);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);

    FileAttributes entry;
    entry.SetParentPath("/stale", -1);
    ASSERT_TRUE(ParseMachineListingLine(c.line, true, entry));
    EXPECT_STREQ(entry.GetName(), c.entryName);
    EXPECT_EQ(entry.GetAttributeBits(), c.bits);
    EXPECT_STREQ(entry.GetParentPath(), "");
    if (c.bits == 0x80) {
        EXPECT_EQ(entry.GetSize(), uint64_t(status.st_size));
    }
    EXPECT_EQ(*entry.GetModificationTime(), FileTimeOfUnix(status.st_mtim.tv_sec));
    EXPECT_STREQ(entry.GetOwner(), "1001");
}

INSTANTIATE_TEST_SUITE_P(Captured, MachineListing, ::testing::ValuesIn(kMlsdLines), twtest::NameOfCase());

TEST(MachineListingFacts, ModesOwnersAndFractions)
{
    FileAttributes entry;
    ASSERT_TRUE(ParseMachineListingLine("type=file;size=1024;modify=20150102030405; a b.txt", false, entry));
    EXPECT_STREQ(entry.GetName(), "a b.txt");
    EXPECT_EQ(entry.GetSize(), 1024u);
    // 2015-01-02 03:04:05 UTC.
    EXPECT_EQ(*entry.GetModificationTime(), FileTimeOfUnix(1420167845));

    ASSERT_TRUE(ParseMachineListingLine("Type=FILE;Modify=20150102030405.123;UNIX.mode=0644; f", false, entry));
    EXPECT_EQ(*entry.GetModificationTime(), FileTimeOfUnix(1420167845) + 123 * 10000);
    EXPECT_EQ(entry.GetMode(), 0644u);
    ASSERT_TRUE(ParseMachineListingLine("type=file;UNIX.mode=9z;UNIX.owner=peer;UNIX.group=staff;x.y=z; f", false, entry));
    EXPECT_EQ(entry.GetMode(), 0u);
    EXPECT_STREQ(entry.GetOwner(), "peer");
    EXPECT_STREQ(entry.GetGroup(), "staff");

    // After 2038: kept in 64 bits.
    ASSERT_TRUE(ParseMachineListingLine("type=file;modify=20991231235959; late", false, entry));
    EXPECT_EQ(*entry.GetModificationTime(), FileTimeOfUnix(4102444799LL));
}

TEST(MachineListingFacts, MlstLinesWithTheirLeadingBlank)
{
    struct Case {
        const char* line;
        uint64_t size;
    } cases[] = {
        // proftpd 1.3.8 and pure-ftpd 1.0.50, "MLST plain.txt".
        {" modify=20261218224512;perm=adfrw;size=6;type=file;unique=FE00UA72139;UNIX.group=1001;"
         "UNIX.groupname=peer;UNIX.mode=0644;UNIX.owner=1001;UNIX.ownername=peer; /srv/tree/plain.txt",
         6},
        {" type=file;size=6;modify=20261218224512;UNIX.mode=0644;UNIX.uid=1001;UNIX.gid=1001;unique=fe00ga72139; "
         "plain.txt",
         6},
    };
    for (const Case& c : cases) {
        FileAttributes entry;
        ASSERT_TRUE(ParseMachineListingLine(c.line, false, entry)) << c.line;
        EXPECT_EQ(entry.GetSize(), c.size);
        EXPECT_EQ(entry.GetAttributeBits(), 0x80u);
        EXPECT_NE(strstr(entry.GetName(), "plain.txt"), nullptr);
        EXPECT_EQ(strchr(entry.GetName(), '='), nullptr);
    }
}

TEST(MachineListingFacts, BadFactsRejectTheLine)
{
    struct Case {
        const char* name;
        const char* line;
    } cases[] = {
        {"current_folder", "modify=20261218224517;perm=flcdmpe;type=cdir;unique=FE00UA720F1; ."},
        {"parent_folder", "type=pdir;sizd=4096;modify=20261218224517;UNIX.mode=0755; .."},
        {"pureftpd_link", "type=OS.unix=slink:;size=12;modify=20261218224512;UNIX.mode=0777; dangling"},
        {"proftpd_link", "modify=20261218224512;perm=adfrw;size=9;type=OS.unix=symlink; link"},
        {"pureftpd_fifo", "type=unknown;size=0;modify=20261218224512;UNIX.mode=0644; fifo"},
        {"no_blank", "type=file;size=1;name"},
        {"empty_key", "type=file;=1; name"},
        {"no_equals", "type=file;size; name"},
        {"empty_fact", "type=file;;size=1; name"},
        {"bad_size", "type=file;size=12x; name"},
        {"negative_size", "type=file;size=-1; name"},
        {"huge_size", "type=file;size=99999999999999999999; name"},
        {"short_time", "type=file;modify=201501020304; name"},
        {"letter_in_time", "type=file;modify=2015010203040x; name"},
        {"bad_fraction", "type=file;modify=20150102030405.12a; name"},
        {"fraction_over_999", "type=file;modify=20150102030405.1000; name"},
        {"month_13", "type=file;modify=20151302030405; name"},
        {"february_30", "type=file;modify=20150230030405; name"},
        {"hour_24", "type=file;modify=20150102240405; name"},
    };
    for (const Case& c : cases) {
        FileAttributes entry;
        EXPECT_FALSE(ParseMachineListingLine(c.line, false, entry)) << c.name;
    }
}

TEST(SystemReply, MapsToTheOperatingSystemType)
{
    struct Case {
        const char* reply;
        bool ok;
        int type;
    } cases[] = {
        {"215 UNIX Type: L8", true, 1},   // vsftpd, proftpd and pure-ftpd alike
        {"215 Windows_NT", true, 3},
        {"215 VMS V5.5", true, 2},
        {"215 MVS is the operating system of this server. FTP Server is running on z/OS.", true, 7},
        {"215 VM/ESA", false, 0},
        {"215 VM is the operating system", true, 10},
        {"215 OS/400 is the remote operating system.", true, 11},
        {"215 NETWARE Type: L8", true, 8},
        {"215 MACOS Peter's Server", true, 5},
        {"215   os/2", true, 4},
        {"215 CONNECT:Enterprise for UNIX", true, 1},
        {"215 PSOS", true, 6},
        {"215 SOS", true, 12},
        {"215 VOS", true, 9},
        {"215 OS 4690", true, 4},
        {"215 Plan 9", false, 0},
        {"215", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        int type = 99;
        EXPECT_EQ(ParseSystemReply(c.reply, strlen(c.reply), false, &type), c.ok) << c.reply;
        EXPECT_EQ(type, c.type) << c.reply;
    }
    // Only the given length is read.
    int type = 99;
    const char longer[] = "215 UNIX Type: L8";
    EXPECT_FALSE(ParseSystemReply(longer, 3, false, &type));
}

VString AddressText(IInternetAddress* address)
{
    return address ? VString(address->ToTextW(true)) : VString("(none)");
}

TEST(PassiveReply, CapturedPasvAndEpsvRepliesGiveTheirAddresses)
{
    VUnknownPointer<IInternetAddress> peer(CreateAddressFromNumericHostW(L"127.0.0.1", 21));
    struct Case {
        const char* reply;
        bool extended;
        const char* address;
    } cases[] = {
        {"227 Entering Passive Mode (127,0,0,1,147,27).", false, "127.0.0.1:37659"},   // proftpd
        {"227 Entering Passive Mode (127,0,0,1,76,249)", false, "127.0.0.1:19705"},    // pure-ftpd
        {"227 Entering Passive Mode (192,168,1,2,19,137)", false, "192.168.1.2:5001"},
        {"229 Entering Extended Passive Mode (|||23288|)", true, "127.0.0.1:23288"},   // proftpd
        {"229 Extended Passive mode OK (|||23122|)", true, "127.0.0.1:23122"},         // pure-ftpd
        {"229 Entering Extended Passive Mode (|||6446|)", true, "127.0.0.1:6446"},
    };
    for (const Case& c : cases) {
        VUnknownPointer<IInternetAddress> made(ParsePassiveReply(c.reply, strlen(c.reply), false, peer, c.extended));
        EXPECT_STREQ(AddressText(made).GetString(), c.address) << c.reply;
    }
}

TEST(PassiveReply, DamagedRepliesAreRefused)
{
    VUnknownPointer<IInternetAddress> peer(CreateAddressFromNumericHostW(L"127.0.0.1", 21));
    struct Case {
        const char* name;
        const char* reply;
        bool extended;
    } cases[] = {
        {"port_high_256", "227 Entering Passive Mode (127,0,0,1,256,1)", false},
        {"port_low_300", "227 Entering Passive Mode (127,0,0,1,1,300)", false},
        {"host_field_256", "227 Entering Passive Mode (127,0,0,256,1,1)", false},
        {"five_fields", "227 Entering Passive Mode (127,0,0,1,1)", false},
        {"no_digit", "227 Entering Passive Mode", false},
        {"code_only", "227", false},
        {"epsv_no_parentheses", "229 Entering Extended Passive Mode |||6446|", true},
        {"epsv_unclosed", "229 Entering Extended Passive Mode (|||6446|", true},
        {"epsv_port_too_big", "229 Entering Extended Passive Mode (|||65536|)", true},
        {"epsv_port_zero", "229 Entering Extended Passive Mode (|||0|)", true},
        {"epsv_bad_protocol", "229 Entering Extended Passive Mode (|3||6446|)", true},
        {"epsv_four_fields", "229 Entering Extended Passive Mode (||6446|)", true},
    };
    for (const Case& c : cases) {
        VUnknownPointer<IInternetAddress> made(ParsePassiveReply(c.reply, strlen(c.reply), false, peer, c.extended));
        EXPECT_FALSE(made) << c.name;
    }
    // An extended reply needs the control connection's host.
    const char* epsv = "229 Entering Extended Passive Mode (|||6446|)";
    EXPECT_EQ(ParsePassiveReply(epsv, strlen(epsv), false, nullptr, true), nullptr);
}

TEST(PassiveReply, ExtendedReplyUsesThePeerHostNotTheReplyHost)
{
    VUnknownPointer<IInternetAddress> peer(CreateAddressFromNumericHostW(L"::1", 21));
    const char* reply = "229 Entering Extended Passive Mode (|2|2001:db8::1|6446|)";
    VUnknownPointer<IInternetAddress> made(ParsePassiveReply(reply, strlen(reply), false, peer, true));
    ASSERT_TRUE(made);
    EXPECT_STREQ(VString(made->GetAddressText(false)).GetString(), "::1");
    EXPECT_EQ(made->GetPort(), 6446);
}

TEST(UInt16Text, StrictAndBounded)
{
    uint16_t value = 0;
    EXPECT_TRUE(ParseUInt16("65535", &value));
    EXPECT_EQ(value, 65535);
    EXPECT_FALSE(ParseUInt16("65536", &value));
    EXPECT_FALSE(ParseUInt16("12x", &value));
    EXPECT_FALSE(ParseUInt16("", &value));
}

}  // namespace
