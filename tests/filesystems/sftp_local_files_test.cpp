// Owner and group names between the SFTP forms and local accounts, and
// attribute records read from and applied to local files.
#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "filesystems/sftp_attributes.h"
#include "filesystems/sftp_errors.h"
#include "filesystems/sftp_local_files.h"
#include "foundation/base/platform_utils.h"
#include "tests/support/temp_dir.h"

namespace {

std::wstring W(const VUnicodeString& s) { return std::wstring(s.GetString()); }

// Widens byte by byte without decoding, so the result is right only for ASCII text, such as plain
// host and group names.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string HostName()
{
    // The buffer starts zeroed and its last byte is held back from gethostname, which need not
    // terminate a name it cuts short, so the returned string still ends inside the array.
    char name[256] = {0};
    gethostname(name, sizeof(name) - 1);
    return name;
}

std::string Upper(std::string s)
{
    // The cast matters because toupper is undefined for negative values other than EOF, which a
    // signed char above 0x7F would become.
    for (char& c : s)
        c = char(toupper((unsigned char)c));
    return s;
}

// The id of an account name (getpwnam's record does not outlive the next call).
int32_t UserId(const char* name)
{
    // A missing account gives -1, so callers assert that the result is at least 0 before building
    // their tables on it.
    struct passwd* entry = getpwnam(name);
    return entry ? int32_t(entry->pw_uid) : -1;
}

// An id that names no account of the given kind.
int32_t UnusedId(bool isGroup)
{
    // Probes upward from 54321 until a lookup finds nothing, so the id suits whatever accounts the
    // machine has. Users and groups are searched separately and may yield different numbers.
    for (int32_t id = 54321;; id++)
        if (isGroup ? !getgrgid(gid_t(id)) : !getpwuid(uid_t(id)))
            return id;
}

TEST(SftpOwnerNames, LocalAndPrincipalFormsOfTypedAndReceivedNames)
{
    // Each input goes through both functions independently. For example, "alice@LocalHost" loses
    // its domain in the local form, whatever the letter case, but keeps its spelling as a
    // principal. "CORP\alice" stays as typed locally and turns into "alice@CORP" as a principal.
    // "501@{UID}" passes through both unchanged.
    struct Case {
        const wchar_t* in;
        const wchar_t* local;       // ToLocalName
        const wchar_t* principal;   // NormalizePrincipal
    } cases[] = {
        {L"", L"", L""},
        {L"bob", L"bob", L"bob@localhost"},
        {L"everyone", L"everyone", L"EVERYONE@"},
        {L"Service", L"Service", L"SERVICE@"},
        {L"CORP\\alice", L"CORP\\alice", L"alice@CORP"},
        {L"alice@LocalHost", L"alice", L"alice@LocalHost"},
        {L"alice@corp.example", L"alice@corp.example", L"alice@corp.example"},
        {L"ANONYMOUS@", L"ANONYMOUS", L"ANONYMOUS@"},
        {L"GROUP@", L"GROUP", L"GROUP@"},
        {L"501@{UID}", L"501@{UID}", L"501@{UID}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.in)));
        EXPECT_EQ(c.local, W(SSH2::ToLocalName(VUnicodeString(c.in))));
        EXPECT_EQ(c.principal, W(SSH2::NormalizePrincipal(VUnicodeString(c.in))));
    }
}

TEST(SftpOwnerNames, IdsBecomePrincipalsOrDirectEncodings)
{
    // These ids differ between systems, so they are looked up instead of written into the table.
    int32_t nobody = UserId("nobody"), daemon = UserId("daemon");
    struct group* root = getgrgid(0);
    ASSERT_TRUE(nobody >= 0 && daemon >= 0 && root);
    // The name is copied now because UnusedId calls getgrgid again, which may overwrite the record
    // that root points to.
    const std::wstring rootGroup = Wide(root->gr_name);
    int32_t noUser = UnusedId(false), noGroup = UnusedId(true);
    // Id 0 appears twice to show that isGroup alone picks the account database. The ids of nobody
    // and daemon give special principals instead of names at localhost. If 54321 names no user, it
    // becomes "54321@{UID}" together with a warning code.
    struct Case {
        int32_t id;
        bool isGroup;
        std::wstring text;
        uint32_t lastError;
    } cases[] = {
        {0, false, L"root@localhost", 0},
        {0, true, rootGroup + L"@localhost", 0},
        {nobody, false, L"ANONYMOUS@", 0},
        {daemon, false, L"SERVICE@", 0},
        {noUser, false, std::to_wstring(noUser) + L"@{UID}", SSH2::kSftpWarnDirectIdEncoding},
        {noGroup, true, std::to_wstring(noGroup) + L"@{GID}", SSH2::kSftpWarnDirectIdEncoding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // Clears what an earlier row left, so a warning seen below must come from this call.
        SetErrno(0);
        EXPECT_EQ(c.text, W(SSH2::IdToName(c.id, c.isGroup)));
        // A zero in the table means the last error is not checked, not that it must be zero.
        if (c.lastError) {
            EXPECT_EQ(c.lastError, GetErrno());
        }
    }
}

TEST(SftpOwnerNames, TextsBecomeLocalIdsOrAskTheHelper)
{
    int32_t nobody = UserId("nobody"), daemon = UserId("daemon");
    ASSERT_TRUE(nobody >= 0 && daemon >= 0);
    // The host name is upper-cased so that its row also shows that the machine's own name counts
    // as a local domain regardless of letter case.
    const std::wstring host = Wide(Upper(HostName()));
    struct Case {
        std::wstring text;
        bool isGroup;
        bool ok;
        int32_t id;          // when ok
        uint32_t lastError;  // when not ok
        bool helperAsked;
    } cases[] = {
        {L"", false, true, -1, 0, false},
        {L"root@localhost", false, true, 0, 0, false},
        {L"root@LOCALHOST", true, true, 0, 0, false},
        {L"root@" + host, false, true, 0, 0, false},
        {L"ANONYMOUS@", false, true, nobody, 0, false},
        {L"SERVICE@", false, true, daemon, 0, false},
        // Either numeric form serves users and groups alike.
        {L"500@{GID}", false, true, 500, 0, false},
        {L"-2@{UID}", true, true, -2, 0, false},
        {L"root", false, false, 0, SSH2::kSftpErrNotTranslatable, true},
        {L"root@", false, false, 0, SSH2::kSftpErrMalformedIdentifier, true},
        {L"root@corp.example", false, false, 0, SSH2::kSftpErrUserUnknown, true},
        {L"root@corp.example", true, false, 0, SSH2::kSftpErrGroupUnknown, true},
        // A principal without a local account has no domain to go by.
        {L"EVERYONE@", false, false, 0, SSH2::kSftpErrMalformedIdentifier, true},
        {L"no-such-account-x@localhost", false, false, 0, SSH2::kSftpErrUserUnknown, true},
        {L"no-such-account-x@localhost", true, false, 0, SSH2::kSftpErrGroupUnknown, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + (c.isGroup ? " group" : " user"));
        // A new helper for each row keeps its list of untranslatable names from carrying over into
        // the count below.
        SSH2::TranslationHelper helper;
        int32_t id = 0;
        // Preloading a marker means a failing call has to set its own code; neither the previous
        // row's error nor an untouched value can pass for it.
        SetErrno(0xFFFF);
        bool ok = SSH2::NameToId(VUnicodeString(c.text.c_str()), c.isGroup, &helper, &id);
        EXPECT_EQ(c.ok, ok);
        if (c.ok) {
            EXPECT_EQ(c.id, id);
        } else {
            EXPECT_EQ(c.lastError, GetErrno());
        }
        // This must be an ASSERT, since the next check reads element 0 and an empty list would
        // have none.
        ASSERT_EQ(c.helperAsked ? 1u : 0u, helper.GetUntranslatable().GetCount());
        if (c.helperAsked) {
            EXPECT_EQ(c.text, W(helper.GetUntranslatable()[0]));
        }
    }
}

// A helper that knows one name the standard rules cannot place.
class KnowsAlias : public SSH2::ITranslationHelper {
public:
    // Returning false leaves id untouched and hands the name on to the standard rules.
    bool TranslateName(int32_t* id, const VUnicodeString& name) override
    {
        if (W(name) != L"alias")
            return false;
        *id = 77;
        return true;
    }
    // Accepts whatever name reaches it, so an id of 88 shows that the lookup came to this last
    // resort.
    bool OnUntranslatableName(int32_t* id, const VUnicodeString&) override
    {
        *id = 88;
        return true;
    }
};

TEST(SftpOwnerNames, HelperTranslatesFirstAndDecidesLast)
{
    KnowsAlias helper;
    int32_t id = 0;
    EXPECT_TRUE(SSH2::NameToId(VUnicodeString(L"alias"), false, &helper, &id));
    EXPECT_EQ(77, id);
    EXPECT_TRUE(SSH2::NameToId(VUnicodeString(L"bob@corp.example"), false, &helper, &id));
    EXPECT_EQ(88, id);
    // Without a helper an untranslatable name simply fails.
    EXPECT_FALSE(SSH2::NameToId(VUnicodeString(L"bob@corp.example"), false, nullptr, &id));
}

TEST(SftpLocalFiles, StatusOfALocalFileFillsTheRecord)
{
    twtest::TempDir dir("sftp-local");
    dir.Write("f", "12345", 0640);
    std::string path = dir.File("f");
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    SSH2::SftpAttributes attributes(6);
    ASSERT_TRUE(attributes.FromLocalFile(fd));
    close(fd);
    struct stat st;
    // A separate stat by path supplies the expected values, so the checks do not depend on the
    // user running the test or on the file system.
    ASSERT_EQ(0, stat(path.c_str(), &st));
    using namespace SSH2;
    // Compares the whole flag word, so an extra flag fails the test just as a missing one does.
    EXPECT_EQ(kSftpAttrSize | kSftpAttrPermissions | kSftpAttrAccessTime | kSftpAttrModifyTime |
                  kSftpAttrOwnerGroup | kSftpAttrAllocationSize | kSftpAttrLinkCount | kSftpAttrCtime,
              attributes.flags);
    EXPECT_EQ(5u, attributes.size);
    // st_blocks counts units of 512 bytes whatever the file system's block size, so this figure
    // normally differs from the 5 bytes of content.
    EXPECT_EQ(uint64_t(st.st_blocks) * 512, attributes.allocationSize);
    EXPECT_EQ(uint32_t(kSftpTypeRegular), attributes.type);
    // The full st_mode is expected, including the file type bits, not just 0640.
    EXPECT_EQ(uint32_t(st.st_mode), attributes.permissions);
    EXPECT_EQ(int64_t(st.st_mtime), attributes.times[kSftpModifyTime].seconds);
    EXPECT_EQ(uint64_t(st.st_ino), attributes.localInode);
    EXPECT_EQ(W(IdToName(int32_t(st.st_uid), false)), W(attributes.owner));
    EXPECT_FALSE(attributes.FromLocalFile(-1));
    EXPECT_EQ(uint32_t(EBADF), GetErrno());
}

// A directory takes a mode and times but cannot be truncated: the size step
// fails, and the version decides whether the rest still happens.
TEST(SftpLocalFiles, ApplyingGoesPastAFailedStepOnlyBeforeVersionFive)
{
    using namespace SSH2;
    // For versions 3 and 4 the call returns true and still leaves EISDIR as the last error, so the
    // return value alone does not show that a step failed.
    struct Case {
        unsigned version;
        uint32_t extraFlags;
        bool ok;
        uint32_t lastError;
        bool modeAndTimesApplied;
    } cases[] = {
        {3, 0, true, EISDIR, true},
        {4, 0, true, EISDIR, true},
        {5, 0, false, EISDIR, false},
        {6, 0, false, EISDIR, false},
        // Refused before anything is touched.
        {5, kSftpAttrLinkCount, false, kSftpErrUnsupported, false},
        {6, kSftpAttrExtended, false, kSftpErrUnsupported, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " flags " + std::to_string(c.extraFlags));
        // Each row gets its own directory, because a mode or time applied in one row would
        // otherwise hide a missing change in the next.
        twtest::TempDir dir("sftp-apply");
        std::string path = dir.File("d");
        ASSERT_EQ(0, mkdir(path.c_str(), 0755));
        SftpAttributes attributes(c.version);
        attributes.SetSize(0);
        attributes.SetPermissions(0700);
        attributes.SetTime(kSftpModifyTime, 1000000000);
        attributes.SetTime(kSftpAccessTime, 1100000000);
        // Only the flag bit is added, with no value behind it, so the refusal has to come from the
        // flag itself.
        attributes.flags |= c.extraFlags;
        SetErrno(0);
        // With -1 as the descriptor, the path is what identifies the target.
        EXPECT_EQ(c.ok, attributes.ApplyToLocalFile(-1, path.c_str()));
        EXPECT_EQ(c.lastError, GetErrno());
        struct stat st;
        ASSERT_EQ(0, stat(path.c_str(), &st));
        EXPECT_EQ(c.modeAndTimesApplied ? 0700u : 0755u, st.st_mode & 0777);
        // Compares two booleans, so a refused row also requires that the new directory does not
        // carry the requested time.
        EXPECT_EQ(c.modeAndTimesApplied, st.st_mtime == 1000000000);
        EXPECT_EQ(c.modeAndTimesApplied, st.st_atime == 1100000000);
    }
}

TEST(SftpLocalFiles, TimesAreAppliedAsEachVersionAllows)
{
    using namespace SSH2;
    // Old and requested stamps are four different values, so each result shows where it came from.
    // In the first row, access stays at the old 1200000000 while modify moves to the requested
    // 1000000000. In the refused rows both old stamps remain, so the modify time is not applied
    // either.
    struct Case {
        unsigned version;
        bool withAccess;
        uint32_t extraFlags;
        bool ok;
        time_t atime, mtime;   // afterwards
    } cases[] = {
        // From version 4 a modify time alone keeps the file's access time.
        {4, false, 0, true, 1200000000, 1000000000},
        {6, false, 0, true, 1200000000, 1000000000},
        {4, true, 0, true, 1100000000, 1000000000},
        // A create or change time cannot be set locally from version 5 on.
        {5, false, kSftpAttrCreateTime, false, 1200000000, 1300000000},
        {6, true, kSftpAttrCtime, false, 1200000000, 1300000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.withAccess ? " with access" : "") + " flags " +
                     std::to_string(c.extraFlags));
        twtest::TempDir dir("sftp-times");
        dir.Write("f", "x", 0644);
        std::string path = dir.File("f");
        // utimes takes the access time first and the modify time second.
        struct timeval before[2] = {{1200000000, 0}, {1300000000, 0}};
        ASSERT_EQ(0, utimes(path.c_str(), before));
        SftpAttributes attributes(c.version);
        attributes.SetTime(kSftpModifyTime, 1000000000);
        if (c.withAccess)
            attributes.SetTime(kSftpAccessTime, 1100000000);
        attributes.flags |= c.extraFlags;
        EXPECT_EQ(c.ok, attributes.ApplyToLocalFile(-1, path.c_str()));
        if (!c.ok) {
            EXPECT_EQ(kSftpErrUnsupported, GetErrno());
        }
        struct stat st;
        ASSERT_EQ(0, stat(path.c_str(), &st));
        EXPECT_EQ(c.atime, st.st_atime);
        EXPECT_EQ(c.mtime, st.st_mtime);
    }
}

TEST(SftpLocalFiles, OwnerTextsBecomeTheLocalPermissionsIds)
{
    SSH2::SftpAttributes attributes(4);
    attributes.SetPermissions(0640);
    attributes.owner = VUnicodeString(L"root@localhost");
    attributes.group = VUnicodeString(L"");
    // Owner and group are assigned as plain fields, so the flag announcing them is set by hand.
    attributes.flags |= SSH2::kSftpAttrOwnerGroup;
    SSH2::TranslationHelper helper;
    EXPECT_TRUE(attributes.ToFilePermissions(&helper));
    EXPECT_EQ(0u, GetErrno());
    EXPECT_EQ(0640, attributes.localPermissions.GetMode() & 07777);
    EXPECT_EQ(uid_t(0), attributes.localPermissions.GetOwner());
    // An empty group text counts as translated and gives -1, as in the table of texts and ids
    // above.
    EXPECT_EQ(gid_t(-1), attributes.localPermissions.GetGroup());

    // The record and helper are reused with only the group changed, so the failure belongs to the
    // group.
    attributes.group = VUnicodeString(L"staff@corp.example");
    EXPECT_FALSE(attributes.ToFilePermissions(&helper));
    EXPECT_EQ(SSH2::kSftpErrGroupUnknown, GetErrno());
    EXPECT_EQ(gid_t(-1), attributes.localPermissions.GetGroup());
    // A count of one after both calls shows that neither "root@localhost" nor the empty group was
    // put to the helper.
    ASSERT_EQ(1u, helper.GetUntranslatable().GetCount());
}

}  // namespace
