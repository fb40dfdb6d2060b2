/*
 * Checks the record that describes one file or folder: its owned texts, its plain fields and
 * access entries, and its conversions to SFTP attributes and to and from POSIX mode bits. The text
 * setters allocate or clear a pointer, and the getters turn an absent text into an empty one, so
 * tests look at the raw pointer where the difference matters. Copying must duplicate those texts,
 * and Reset must drop them. The mapping tests walk tables of bits, because several kind bits can
 * be set together and the order in which they are tested decides the result.
 */
#include "filesystems/file_system_attributes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cwchar>
#include <string>

#include "filesystems/sftp_attributes.h"

namespace {

typedef FileSystemObjectAttributes Fsoa;

TEST(FileSystemObjectAttributes, NewRecordReadsEmpty)
{
    Fsoa a;
    EXPECT_STREQ(L"", a.GetOwner());
    EXPECT_STREQ(L"", a.GetGroup());
    EXPECT_STREQ(L"", a.GetName());
    EXPECT_STREQ(L"", a.GetPath());
    // An unset version is -1, not 0, and Reset goes back to the same value.
    EXPECT_EQ(-1, a.version);
    EXPECT_FALSE(a.IsDirectory());
    EXPECT_FALSE(a.IsRoot());
    EXPECT_EQ(0u, a.acl.GetCount());
}

TEST(FileSystemObjectAttributes, SettersCopyTheGivenLength)
{
    struct Case {
        const wchar_t* text;
        int length;
        const wchar_t* expected;
        bool absent;
    };
    // Length -1 takes the text up to its terminator, and 3 takes "fol". Length 0 and a null text
    // both leave the pointer null, and the length given with a null text is ignored.
    const Case cases[] = {
        {L"folder/file", -1, L"folder/file", false},
        {L"folder/file", 3, L"fol", false},
        {L"folder/file", 0, L"", true},
        {nullptr, 5, L"", true},
    };
    for (const Case& c : cases) {
        Fsoa a;
        // An old value is set first, so the absent cases prove that the setter clears it instead
        // of returning early.
        a.SetPath(L"old", -1);
        a.SetPath(c.text, c.length);
        EXPECT_STREQ(c.expected, a.GetPath()) << c.length;
        EXPECT_EQ(c.absent, a.path == nullptr) << c.length;
    }
}

TEST(FileSystemObjectAttributes, NarrowSettersDecodeUtf8OrLocale)
{
    Fsoa a;
    // The two bytes c3 a9 are one UTF-8 character and must become the single wide character
    // U+00E9.
    a.SetName("caf\xc3\xa9.txt", true, -1);
    EXPECT_STREQ(L"caf\u00e9.txt", a.GetName());
    // The text is plain ASCII, so the result does not hang on the locale the test runs in. The
    // length cuts "root-x" to its first four characters.
    a.SetOwner("root-x", false, 4);
    EXPECT_STREQ(L"root", a.GetOwner());
    a.SetGroup("staff", true, 0);
    EXPECT_EQ(nullptr, a.group);
}

TEST(FileSystemObjectAttributes, ResetKeepsMarkOnly)
{
    Fsoa a;
    // Each field gets a value other than its empty one before Reset, otherwise a field that Reset
    // skipped would go unnoticed.
    a.mark = 7;
    a.permissions = 0755;
    a.attributes = Fsoa::kDirectory;
    a.lastWriteTime = 123;
    a.size = 99;
    a.version = 4;
    a.aclFlags = 3;
    a.separator = L'\\';
    a.acl.Add(Fsoa::AccessControlEntry());
    a.SetName(L"n", -1);
    a.SetOwner(L"o", -1);
    a.Reset();
    EXPECT_EQ(7, a.mark);
    EXPECT_EQ(0u, a.permissions);
    EXPECT_EQ(0u, a.attributes);
    EXPECT_EQ(0u, a.lastWriteTime);
    EXPECT_EQ(0u, a.size);
    EXPECT_EQ(-1, a.version);
    EXPECT_EQ(0, a.aclFlags);
    EXPECT_EQ(0u, a.separator);
    EXPECT_EQ(0u, a.acl.GetCount());
    EXPECT_EQ(nullptr, a.name);
    EXPECT_EQ(nullptr, a.owner);
}

TEST(FileSystemObjectAttributes, CopyIsIndependent)
{
    Fsoa a;
    a.SetName(L"source", -1);
    a.mark = 2;
    // Types 0 to 2, masks 0x10 to 0x12 and the three names differ per entry, so a copy that mixes
    // up order or pairing fails.
    const wchar_t* who[] = {L"alice", L"bob", L"carol"};
    for (uint32_t i = 0; i < 3; i++) {
        Fsoa::AccessControlEntry e;
        e.type = i;
        e.mask = 0x10 + i;
        e.who = who[i];
        a.acl.Add(e);
    }
    Fsoa b(a);
    Fsoa c;
    c = a;
    c = c;   // self-assignment keeps the texts
    for (Fsoa* copy : {&b, &c}) {
        ASSERT_EQ(3u, copy->acl.GetCount());
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(i, copy->acl[i].type);
            EXPECT_EQ(0x10 + i, copy->acl[i].mask);
            EXPECT_TRUE(copy->acl[i].who == who[i]);
        }
        EXPECT_EQ(2, copy->mark);
        // Different pointers mean that each record owns its text. Sharing one would let SetName on
        // a copy change or free the name of the source.
        EXPECT_NE(a.name, copy->name);
        copy->SetName(L"changed", -1);
    }
    EXPECT_STREQ(L"source", a.GetName());
    EXPECT_STREQ(L"changed", c.GetName());
}

TEST(FileSystemObjectAttributes, RootAndDirectoryQueries)
{
    struct Case {
        uint32_t bits;
        bool directory;
        bool root;
    };
    // The two queries are independent, so a remote root that is also a directory answers yes to
    // both. The CD-ROM root bit alone does not count as a root.
    const Case cases[] = {
        {Fsoa::kDirectory, true, false},
        {Fsoa::kRootFixed, false, true},
        {Fsoa::kRootRemote | Fsoa::kDirectory, true, true},
        {Fsoa::kRootCdRom, false, false},
        {Fsoa::kOrdinaryFile, false, false},
    };
    for (const Case& c : cases) {
        Fsoa a;
        a.attributes = c.bits;
        EXPECT_EQ(c.directory, a.IsDirectory()) << std::hex << c.bits;
        EXPECT_EQ(c.root, a.IsRoot()) << std::hex << c.bits;
    }
}

TEST(FileSystemObjectAttributes, ToSftpAttributesTypeOrder)
{
    struct Case {
        uint32_t bits;
        unsigned char type;
    };
    // A link that is also a directory or a special file is sent as what it leads to, so the link
    // bit is tested last. No bits at all fall back to a regular file.
    const Case cases[] = {
        {Fsoa::kDirectory | Fsoa::kSymbolicLink, SSH2::kSftpTypeDirectory},
        {Fsoa::kSpecialFile | Fsoa::kSymbolicLink, SSH2::kSftpTypeSpecial},
        {Fsoa::kSymbolicLink, SSH2::kSftpTypeSymlink},
        {Fsoa::kOrdinaryFile, SSH2::kSftpTypeRegular},
        {0, SSH2::kSftpTypeRegular},
    };
    for (const Case& c : cases) {
        Fsoa a;
        a.attributes = c.bits;
        SSH2::SftpAttributes attrs(6);
        VString name;
        a.ToSftpAttributes(name, attrs);
        EXPECT_EQ(c.type, attrs.type) << std::hex << c.bits;
    }
}

TEST(FileSystemObjectAttributes, ToSftpAttributesCarriesNameSizeTimeAndPermissions)
{
    Fsoa a;
    a.SetName(L"\u00e9t\u00e9", -1);
    a.permissions = 0640;
    // The size needs more than 32 bits, so a narrowing on the way would show.
    a.size = 0x123456789ULL;
    a.lastWriteTime = UnixToFileTicks(1700000000, 250000000);
    a.SetOwner(L"nobody", -1);
    SSH2::SftpAttributes attrs(6);
    VString name;
    a.ToSftpAttributes(name, attrs);
    EXPECT_STREQ("\xc3\xa9t\xc3\xa9", name.GetString());
    EXPECT_TRUE(attrs.HasPermissions());
    // The mask leaves out any file type bits that the attributes may carry beside the permissions.
    EXPECT_EQ(0640u, attrs.permissions & 07777);
    EXPECT_TRUE(attrs.HasSize());
    EXPECT_EQ(0x123456789ULL, attrs.size);
    EXPECT_TRUE(attrs.HasModifyTime());
    EXPECT_EQ(1700000000, attrs.times[SSH2::kSftpModifyTime].seconds);
    EXPECT_EQ(250000000u, attrs.times[SSH2::kSftpModifyTime].nanoseconds);
    // An owner was set without a group, and the attributes then carry neither.
    EXPECT_FALSE(attrs.HasOwnerGroup());
    EXPECT_FALSE(attrs.HasAccessTime());
}

TEST(FileSystemObjectAttributes, KindMappings)
{
    struct ModeCase {
        uint32_t mode;
        uint32_t kind;
    };
    // A mode without type bits, such as plain 0644, counts as an ordinary file.
    const ModeCase modes[] = {
        {S_IFDIR | 0755, Fsoa::kDirectory},  {S_IFLNK | 0777, Fsoa::kSymbolicLink},
        {S_IFCHR, Fsoa::kSpecialFile},       {S_IFBLK, Fsoa::kSpecialFile},
        {S_IFIFO, Fsoa::kSpecialFile},       {S_IFSOCK, Fsoa::kSpecialFile},
        {S_IFREG | 0644, Fsoa::kOrdinaryFile}, {0644, Fsoa::kOrdinaryFile},
    };
    for (const ModeCase& c : modes)
        EXPECT_EQ(c.kind, Fsoa::KindFromMode(c.mode)) << std::oct << c.mode;

    struct BackCase {
        uint32_t kind;
        uint32_t mode;
    };
    // Here the link bit wins over the directory bit, the reverse of ToSftpAttributes. Kind 0 gives
    // no type bits instead of a regular file.
    const BackCase back[] = {
        {Fsoa::kSymbolicLink | Fsoa::kDirectory, S_IFLNK}, {Fsoa::kDirectory, S_IFDIR},
        {Fsoa::kSpecialFile, S_IFBLK}, {Fsoa::kOrdinaryFile, S_IFREG}, {0, 0},
    };
    for (const BackCase& c : back)
        EXPECT_EQ(c.mode, Fsoa::ModeTypeFromKind(c.kind)) << std::hex << c.kind;

    // The index is the SFTP type number. Types 1 to 4 have a kind, while 0 and 5 give no bits.
    const uint32_t sftp[] = {0, Fsoa::kOrdinaryFile, Fsoa::kDirectory, Fsoa::kSymbolicLink, Fsoa::kSpecialFile, 0};
    for (unsigned t = 0; t < 6; t++)
        EXPECT_EQ(sftp[t], Fsoa::KindFromSftpType((unsigned char)t)) << t;

    // The index is the flag value, and 0, 1 and 7 all end as kRootOther, so an unlisted value
    // still gives a root kind.
    const uint32_t roots[] = {Fsoa::kRootOther, Fsoa::kRootOther, Fsoa::kRootRemovable, Fsoa::kRootFixed,
                              Fsoa::kRootRemote, Fsoa::kRootCdRom, Fsoa::kRootRamDisk, Fsoa::kRootOther};
    for (unsigned f = 0; f < 8; f++)
        EXPECT_EQ(roots[f], Fsoa::RootKindFromFlags((unsigned char)f)) << f;
}

}  // namespace
