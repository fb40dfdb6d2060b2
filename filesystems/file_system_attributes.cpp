/*
 * Holds one directory entry as a plain value and translates its kind bits to and from SFTP types
 * and Unix modes. The four texts are separate heap arrays owned by the object, with null for an
 * absent one; the setters replace them through Store, and copying duplicates them. The conversions
 * at the end are stateless and work on the bits alone.
 */
#include "filesystems/file_system_attributes.h"

#include <sys/stat.h>

#include <cstring>
#include <cwchar>

#include "filesystems/sftp_attributes.h"
#include "foundation/text/utf8_strings.h"

FileSystemObjectAttributes::FileSystemObjectAttributes()
    : permissions(0), attributes(0), creationTime(0), lastAccessTime(0), lastWriteTime(0), size(0),
      version(-1), mark(0), aclFlags(0), acl(0, 2, 0), separator(0), dateOnly(false), owner(nullptr), group(nullptr),
      name(nullptr), path(nullptr)
{
}

// Starts from the default constructor so that the text pointers are null when the assignment frees
// them.
FileSystemObjectAttributes::FileSystemObjectAttributes(const FileSystemObjectAttributes& other)
    : FileSystemObjectAttributes()
{
    *this = other;
}

FileSystemObjectAttributes& FileSystemObjectAttributes::operator=(const FileSystemObjectAttributes& other)
{
    // Without this test FreeTexts would delete the very strings that are duplicated next.
    if (this == &other)
        return *this;
    permissions = other.permissions;
    attributes = other.attributes;
    creationTime = other.creationTime;
    lastAccessTime = other.lastAccessTime;
    lastWriteTime = other.lastWriteTime;
    size = other.size;
    version = other.version;
    mark = other.mark;
    aclFlags = other.aclFlags;
    acl = other.acl;
    separator = other.separator;
    dateOnly = other.dateOnly;
    FreeTexts();
    owner = Duplicate(other.owner);
    group = Duplicate(other.group);
    name = Duplicate(other.name);
    path = Duplicate(other.path);
    return *this;
}

FileSystemObjectAttributes::~FileSystemObjectAttributes()
{
    FreeTexts();
}

void FileSystemObjectAttributes::Reset()
{
    permissions = 0;
    attributes = 0;
    creationTime = 0;
    lastAccessTime = 0;
    lastWriteTime = 0;
    size = 0;
    version = -1;
    aclFlags = 0;
    acl.RemoveAll();
    separator = 0;
    dateOnly = false;
    FreeTexts();
}

void FileSystemObjectAttributes::FreeTexts()
{
    delete[] owner;
    delete[] group;
    delete[] name;
    delete[] path;
    owner = group = name = path = nullptr;
}

wchar_t* FileSystemObjectAttributes::Duplicate(const wchar_t* text)
{
    if (!text)
        return nullptr;
    size_t n = wcslen(text);
    wchar_t* copy = new wchar_t[n + 1];
    wmemcpy(copy, text, n + 1);
    return copy;
}

// The old string goes first, so the text passed in must not point into the field being set. A
// positive length is a count of wchar_t and the text then needs no NUL; the copy always gets one.
void FileSystemObjectAttributes::Store(wchar_t** field, const wchar_t* text, int length)
{
    delete[] *field;
    *field = nullptr;
    if (!text || length == 0)
        return;
    size_t n = length < 0 ? wcslen(text) : size_t(length);
    wchar_t* copy = new wchar_t[n + 1];
    wmemcpy(copy, text, n);
    copy[n] = 0;
    *field = copy;
}

void FileSystemObjectAttributes::Store(wchar_t** field, const char* text, bool utf8, int length)
{
    if (!text || length == 0) {
        Store(field, static_cast<const wchar_t*>(nullptr), 0);
        return;
    }
    size_t n = length < 0 ? strlen(text) : size_t(length);
    VUnicodeString wide = utf8 ? Utf8ToUnicode(text, n) : VUnicodeString(text, int(n), kStringNormal);
    // A conversion that yields no characters has length 0 and so leaves the field absent.
    Store(field, wide.GetString(), wide.GetLength());
}

void FileSystemObjectAttributes::ToSftpAttributes(VString& nameOut, SSH2::SftpAttributes& attrs) const
{
    const wchar_t* text = GetName();
    nameOut = UnicodeToUtf8(text, wcslen(text));
    attrs.SetPermissions(permissions);
    // The directory bit is tested before the link bit, so an entry with both (0x50) is sent as a
    // directory; ModeTypeFromKind tests the link first and gives S_IFLNK for the same bits.
    unsigned char type = SSH2::kSftpTypeRegular;
    if (attributes & kDirectory)
        type = SSH2::kSftpTypeDirectory;
    else if (attributes & kSpecialFile)
        type = SSH2::kSftpTypeSpecial;
    else if (attributes & kSymbolicLink)
        type = SSH2::kSftpTypeSymlink;
    attrs.SetType(type);
    attrs.SetSize(size);
    attrs.SetFileTime(SSH2::kSftpModifyTime, lastWriteTime);
    attrs.dateOnly = dateOnly;
}

uint32_t FileSystemObjectAttributes::KindFromSftpType(unsigned char type)
{
    switch (type) {
    case SSH2::kSftpTypeRegular: return kOrdinaryFile;
    case SSH2::kSftpTypeDirectory: return kDirectory;
    case SSH2::kSftpTypeSymlink: return kSymbolicLink;
    case SSH2::kSftpTypeSpecial: return kSpecialFile;
    // An unlisted type gives no kind bit at all, while KindFromMode falls back to an ordinary
    // file.
    default: return 0;
    }
}

uint32_t FileSystemObjectAttributes::KindFromMode(uint32_t mode)
{
    // Only the type bits count: 040755 gives kDirectory and 0100644 kOrdinaryFile. A mode with no
    // type bits is also taken as an ordinary file.
    switch (mode & S_IFMT) {
    case S_IFDIR: return kDirectory;
    case S_IFLNK: return kSymbolicLink;
    case S_IFCHR:
    case S_IFBLK:
    case S_IFIFO:
    case S_IFSOCK: return kSpecialFile;
    default: return kOrdinaryFile;
    }
}

uint32_t FileSystemObjectAttributes::ModeTypeFromKind(uint32_t kind)
{
    if (kind & kSymbolicLink)
        return S_IFLNK;
    if (kind & kDirectory)
        return S_IFDIR;
    // The four special types share one kind bit, so the exact type is lost on the way back: a
    // character device returns as S_IFBLK.
    if (kind & kSpecialFile)
        return S_IFBLK;
    if (kind & kOrdinaryFile)
        return S_IFREG;
    return 0;
}

uint32_t FileSystemObjectAttributes::RootKindFromFlags(unsigned char flags)
{
    // The byte is compared as a whole number, not as a set of bits: 3 is a fixed root, and 0 or 1
    // is kRootOther.
    switch (flags) {
    case 2: return kRootRemovable;
    case 3: return kRootFixed;
    case 4: return kRootRemote;
    case 5: return kRootCdRom;
    case 6: return kRootRamDisk;
    default: return kRootOther;
    }
}
