/*
 * Converts between local uid/gid numbers and SFTP owner and group texts, and moves file attributes
 * between a local file and an SftpAttributes record. On the way out, FromLocalFile stats a
 * descriptor and FromLocalStat fills the record, with IdToName supplying the texts. On the way in,
 * ToFilePermissions turns the texts into ids through NameToId and leaves them in localPermissions.
 * ApplyToLocalFile reads those ids when the owner/group flag is set, so ToFilePermissions has to
 * run first. Failures travel as a false result plus the last error, though some successes also
 * leave an error or warning there.
 */
#include "filesystems/sftp_local_files.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filesystems/sftp_attributes.h"
#include "filesystems/sftp_errors.h"
#include "foundation/files/file_retry.h"
#include "foundation/base/platform_utils.h"

namespace SSH2 {

namespace {

// One special name in its typed form and its wire form. A null account means NameToId finds no
// local id for it: "OWNER@" then has an empty domain and ends as a malformed identifier, unless
// the helper translates it.
struct Principal {
    const wchar_t* bare;
    const wchar_t* principal;
    const char* account;
};

const Principal kPrincipals[] = {
    {L"OWNER", L"OWNER@", nullptr},
    {L"GROUP", L"GROUP@", nullptr},
    {L"EVERYONE", L"EVERYONE@", nullptr},
    {L"INTERACTIVE", L"INTERACTIVE@", nullptr},
    {L"NETWORK", L"NETWORK@", nullptr},
    {L"DIALUP", L"DIALUP@", nullptr},
    {L"BATCH", L"BATCH@", nullptr},
    {L"ANONYMOUS", L"ANONYMOUS@", "nobody"},
    {L"AUTHENTICATED", L"AUTHENTICATED@", nullptr},
    {L"SERVICE", L"SERVICE@", "daemon"},
};

VUnicodeString LocalHostName()
{
    char name[256] = {0};
    // The size passed is one short of the zeroed array, so even a truncated name stays terminated.
    // A failure gives an empty text, which matches no domain because NameToId turns empty domains
    // away first.
    if (gethostname(name, sizeof(name) - 1) != 0)
        return VUnicodeString();
    return VUnicodeString(name);
}

// The account name's text (locale encoding) for the passwd/group calls.
VString Narrow(const VUnicodeString& text)
{
    return VString(text.GetString());
}

// False with `*error` 0 means the lookup worked but there is no such account; a nonzero `*error`
// is the system's own failure code. `*id` is written only on success.
bool LookUpAccount(const VString& name, bool isGroup, int32_t* id, int* error)
{
    std::vector<char> buffer(16384);
    errno = 0;
    if (isGroup) {
        struct group entry, *found = nullptr;
        *error = getgrnam_r(name.GetString(), &entry, buffer.data(), buffer.size(), &found);
        if (found)
            *id = int32_t(found->gr_gid);
        return found != nullptr;
    }
    struct passwd entry, *found = nullptr;
    *error = getpwnam_r(name.GetString(), &entry, buffer.data(), buffer.size(), &found);
    if (found)
        *id = int32_t(found->pw_uid);
    return found != nullptr;
}

bool AskHelper(ITranslationHelper* helper, int32_t* id, const VUnicodeString& text)
{
    return helper && helper->OnUntranslatableName(id, text);
}

bool ParseSigned(const VUnicodeString& text, int32_t* value)
{
    if (text.IsEmpty())
        return false;
    VString narrow = Narrow(text);
    char* end = nullptr;
    // strtol reports overflow only through errno, so a stale value has to be cleared first. The
    // end check then refuses trailing text: "12x" fails, "-2" passes.
    errno = 0;
    long v = strtol(narrow.GetString(), &end, 10);
    if (errno || end == narrow.GetString() || *end)
        return false;
    *value = int32_t(v);
    return true;
}

}  // namespace

bool TranslationHelper::TranslateName(int32_t*, const VUnicodeString&)
{
    return false;
}

bool TranslationHelper::OnUntranslatableName(int32_t*, const VUnicodeString& name)
{
    // Returning false after recording keeps the translation a failure, so the caller still sees
    // NameToId fail while the list gathers the names.
    m_untranslatable.Add(name);
    return false;
}

VUnicodeString IdToName(int32_t id, bool isGroup)
{
    // `name` will point into this buffer, so it has to live until the result text is built.
    std::vector<char> buffer(16384);
    const char* name = nullptr;
    struct passwd pw, *pwFound = nullptr;
    struct group gr, *grFound = nullptr;
    if (isGroup) {
        getgrgid_r(gid_t(id), &gr, buffer.data(), buffer.size(), &grFound);
        if (grFound)
            name = grFound->gr_name;
    } else {
        getpwuid_r(uid_t(id), &pw, buffer.data(), buffer.size(), &pwFound);
        if (pwFound)
            name = pwFound->pw_name;
    }
    if (!name) {
        VString text;
        // The id is printed signed, so uid 4294967294 becomes "-2@{UID}"; NameToId parses that
        // back to -2, the same 32 bits.
        text.FormatMessage(isGroup ? "%1!d!@{GID}" : "%1!d!@{UID}", id);
        SetErrno(kSftpWarnDirectIdEncoding);
        return VUnicodeString(text);
    }
    for (const Principal& p : kPrincipals)
        if (p.account && strcmp(p.account, name) == 0)
            return VUnicodeString(p.principal);
    VUnicodeString result(name);
    result += VUnicodeString(L"@localhost");
    return result;
}

// The helper is asked first, then the special principals, then the domain decides.
// "alice@localhost" looks up "alice", and "1000@{UID}" gives 1000 without any account lookup. On
// the failing paths the last error is set before the helper's second chance, so it can remain set
// even when the helper supplies an id and the result is true.
bool NameToId(const VUnicodeString& text, bool isGroup, ITranslationHelper* helper, int32_t* id)
{
    // An empty name succeeds with -1, the id that chown takes as "leave unchanged".
    if (text.IsEmpty()) {
        *id = -1;
        SetErrno(0);
        return true;
    }
    if (helper && helper->TranslateName(id, text))
        return true;
    int at = text.Find(L'@');
    if (at < 0) {
        SetErrno(kSftpErrNotTranslatable);
        return AskHelper(helper, id, text);
    }
    VString account;
    bool haveAccount = false;
    for (const Principal& p : kPrincipals) {
        if (p.account && text == p.principal) {
            account = p.account;
            haveAccount = true;
            break;
        }
    }
    if (!haveAccount) {
        VUnicodeString domain = text.Mid(at + 1);
        VUnicodeString name = text.Left(at);
        if (domain.IsEmpty()) {
            SetErrno(kSftpErrMalformedIdentifier);
            return AskHelper(helper, id, text);
        }
        if (domain.CompareNoCase(LocalHostName()) == 0 || domain.CompareNoCase(L"localhost") == 0) {
            account = Narrow(name);
            haveAccount = true;
        } else if (domain == L"{UID}" || domain == L"{GID}") {
            int32_t value;
            // A non-numeric name such as "abc@{UID}" falls through and is reported as an unknown
            // user or group.
            if (ParseSigned(name, &value)) {
                *id = value;
                return true;
            }
        }
    }
    if (!haveAccount) {
        SetErrno(isGroup ? kSftpErrGroupUnknown : kSftpErrUserUnknown);
        return AskHelper(helper, id, text);
    }
    int error = 0;
    int32_t found;
    if (LookUpAccount(account, isGroup, &found, &error)) {
        *id = found;
        return true;
    }
    // A missing account may show as 0 with no entry, or as ENOENT or ESRCH; these become the SFTP
    // unknown-name error, while other codes are kept as they are.
    if (error == 0 || error == ENOENT || error == ESRCH)
        SetErrno(isGroup ? kSftpErrGroupUnknown : kSftpErrUserUnknown);
    else
        SetErrno(uint32_t(error));
    return AskHelper(helper, id, text);
}

// "OWNER@" becomes "OWNER" and "alice@localhost" becomes "alice". Other domains stay, including
// "1000@{UID}", since dropping them would lose what the name refers to.
VUnicodeString ToLocalName(const VUnicodeString& text)
{
    int at = text.Find(L'@');
    if (at < 0)
        return text;
    for (const Principal& p : kPrincipals)
        if (text == p.principal)
            return VUnicodeString(p.bare);
    if (text.Mid(at + 1).CompareNoCase(L"localhost") == 0)
        return text.Left(at);
    return text;
}

VUnicodeString NormalizePrincipal(const VUnicodeString& text)
{
    if (text.IsEmpty() || text.Find(L'@') >= 0)
        return text;
    // DOM\alice has its backslash at 3, so the parts are swapped into "alice@DOM".
    int slash = text.Find(L'\\');
    if (slash >= 0) {
        VUnicodeString result = text.Mid(slash + 1);
        result += L'@';
        result += text.Left(slash);
        return result;
    }
    for (const Principal& p : kPrincipals)
        if (text.CompareNoCase(p.bare) == 0)
            return VUnicodeString(p.principal);
    VUnicodeString result = text;
    result += VUnicodeString(L"@localhost");
    return result;
}

// `version` must be set beforehand because the type depends on it. `flags` is replaced, not added
// to, so marks from earlier contents are gone.
void SftpAttributes::FromLocalStat(const struct stat& st)
{
    size = uint64_t(st.st_size);
    // st_blocks counts 512-byte units: 8 blocks give 4096 bytes.
    allocationSize = uint64_t(st.st_blocks) * 512;
    linkCount = uint32_t(st.st_nlink);
    localInode = uint64_t(st.st_ino);
    owner = IdToName(int32_t(st.st_uid), false);
    group = IdToName(int32_t(st.st_gid), true);
    times[kSftpAccessTime] = SftpTime{int64_t(st.st_atime), 0};
    times[kSftpModifyTime] = SftpTime{int64_t(st.st_mtime), 0};
    times[kSftpChangeTime] = SftpTime{int64_t(st.st_ctime), 0};
    type = SftpTypeFromMode(uint32_t(st.st_mode), version);
    permissions = uint32_t(st.st_mode);
    flags = kSftpAttrSize | kSftpAttrPermissions | kSftpAttrAccessTime | kSftpAttrModifyTime | kSftpAttrOwnerGroup |
            kSftpAttrAllocationSize | kSftpAttrLinkCount | kSftpAttrCtime;
}

bool SftpAttributes::FromLocalFile(int fd)
{
    struct stat st;
    if (!RetryTransient([&] { return fstat(fd, &st) == 0; })) {
        SetErrno(uint32_t(errno));
        return false;
    }
    FromLocalStat(st);
    return true;
}

// A failed owner doesn't stop the group lookup, so a collecting helper hears of both names. If
// both fail, the group's error is the one reported; full success clears the last error.
bool SftpAttributes::ToFilePermissions(ITranslationHelper* helper)
{
    bool ok = true;
    uint32_t lastError = 0;
    if (flags & kSftpAttrPermissions)
        localPermissions.SetMode(int32_t(permissions));
    if (flags & kSftpAttrOwnerGroup) {
        int32_t id = -1;
        if (!NameToId(owner, false, helper, &id)) {
            ok = false;
            lastError = GetErrno();
            // Goes back to -1 so that a failed name leaves that id unchanged when the attributes
            // are applied.
            id = -1;
        }
        localPermissions.SetOwner(uid_t(id));
        id = -1;
        if (!NameToId(group, true, helper, &id)) {
            ok = false;
            lastError = GetErrno();
            id = -1;
        }
        localPermissions.SetGroup(gid_t(id));
    }
    SetErrno(lastError);
    return ok;
}

// `path` is needed even with an open descriptor, because the times are read and set through it;
// the other steps prefer `fd` when it is not negative.
bool SftpAttributes::ApplyToLocalFile(int fd, const char* path)
{
    const bool strict = version >= 5;
    uint32_t firstError = 0;
    // Records a failed step; from version 5 on the first one ends the work.
    auto failed = [&](uint32_t error) {
        if (!firstError)
            firstError = error;
        SetErrno(error);
        return strict;
    };
    auto sysError = [&] { return failed(uint32_t(errno)); };

    // Checked before any step, so a request carrying one of these attributes is refused with the
    // file untouched.
    if (strict && (flags & (kSftpAttrExtended | kSftpAttrUntranslatedName | kSftpAttrLinkCount |
                            kSftpAttrMimeType | kSftpAttrTextHint))) {
        SetErrno(kSftpErrUnsupported);
        return false;
    }
    if (flags & kSftpAttrSize) {
        bool ok = RetryTransient([&] {
            return (fd >= 0 ? ftruncate(fd, off_t(size)) : truncate(path, off_t(size))) == 0;
        });
        if (!ok && sysError())
            return false;
    }
    if ((version >= 6 && (flags & kSftpAttrAllocationSize)) || (version >= 5 && (flags & kSftpAttrBits))) {
        if (failed(kSftpErrUnsupported))
            return false;
    }
    if (version >= 5 && (flags & (kSftpAttrCreateTime | kSftpAttrCtime))) {
        if (failed(kSftpErrUnsupported))
            return false;
    } else {
        bool setTimes = false;
        struct timeval tv[2];
        if (version <= 3) {
            if (flags & (kSftpAttrAccessTime | kSftpAttrModifyTime)) {
                tv[0] = {time_t(times[kSftpAccessTime].seconds), 0};
                tv[1] = {time_t(times[kSftpModifyTime].seconds), 0};
                setTimes = true;
            }
        } else if (flags & (kSftpAttrAccessTime | kSftpAttrModifyTime)) {
            // utimes always writes both times, so the one not sent is first read from the file.
            // With only a modify time given, the access time is written back in whole seconds.
            struct stat st;
            if (!RetryTransient([&] { return stat(path, &st) == 0; })) {
                if (sysError())
                    return false;
            } else {
                tv[0] = {st.st_atime, 0};
                tv[1] = {st.st_mtime, 0};
                if (flags & kSftpAttrAccessTime)
                    tv[0].tv_sec = time_t(times[kSftpAccessTime].seconds);
                if (flags & kSftpAttrModifyTime)
                    tv[1].tv_sec = time_t(times[kSftpModifyTime].seconds);
                setTimes = true;
            }
        }
        if (setTimes && !RetryTransient([&] { return utimes(path, tv) == 0; }) && sysError())
            return false;
    }
    if (flags & kSftpAttrPermissions) {
        // Keeps the nine rwx bits (octal 0777): a mode of 0100644 is applied as 0644, and setuid,
        // setgid and sticky bits are dropped.
        mode_t mode = mode_t(permissions & 0x1FF);
        bool ok = RetryTransient([&] { return (fd >= 0 ? fchmod(fd, mode) : chmod(path, mode)) == 0; });
        if (!ok && sysError())
            return false;
    }
    if (version >= 5 && (flags & kSftpAttrAcl)) {
        if (failed(kSftpErrUnsupported))
            return false;
    }
    // -1 leaves an id alone, so one of the two can change without the other; with both at -1 chown
    // is skipped. Translated names win over numeric ids when both flags are set.
    int32_t newUid = -1, newGid = -1;
    if (flags & kSftpAttrOwnerGroup) {
        newUid = int32_t(localPermissions.GetOwner());
        newGid = int32_t(localPermissions.GetGroup());
    } else if (flags & kSftpAttrUidGid) {
        newUid = int32_t(uid);
        newGid = int32_t(gid);
    }
    if (newUid != -1 || newGid != -1) {
        bool ok = RetryTransient([&] {
            return (fd >= 0 ? fchown(fd, uid_t(newUid), gid_t(newGid)) : chown(path, uid_t(newUid), gid_t(newGid))) == 0;
        });
        if (!ok && sysError())
            return false;
    }
    // Versions 3 and 4 pass over a failed step; its error stays readable.
    SetErrno(firstError);
    return true;
}

}  // namespace SSH2
