// One entry of a remote directory, as every file system and listing parser
// produces it: kind, permissions, times, size, owner, names and access list.
// A plain value: it owns its texts and its list and takes no locks.
#pragma once

#include <cstdint>

#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

namespace SSH2 {
class SftpAttributes;
}

class FileSystemObjectAttributes {
public:
    // Kind and root bits of `attributes`.
    enum : uint32_t {
        kDirectory = 0x10,
        kSymbolicLink = 0x40,
        kOrdinaryFile = 0x80,
        kSpecialFile = 0x2000,
        kRootRemote = 0x20000,
        kRootRemovable = 0x40000,
        kRootFixed = 0x80000,
        kRootCdRom = 0x100000,
        kRootRamDisk = 0x200000,
        kRootOther = 0x400000,
        kRootBits = 0xFF0000,   // reserved for kinds of root
    };

    struct AccessControlEntry {
        uint32_t type = 0;
        uint32_t flags = 0;
        uint32_t mask = 0;
        VUnicodeString who;
    };

    FileSystemObjectAttributes();
    FileSystemObjectAttributes(const FileSystemObjectAttributes& other);
    FileSystemObjectAttributes& operator=(const FileSystemObjectAttributes& other);
    virtual ~FileSystemObjectAttributes();

    // Everything back to a new record's values except `mark`.
    void Reset();

    bool IsDirectory() const { return (attributes & kDirectory) != 0; }
    bool IsRoot() const { return (attributes & (kRootRemote | kRootFixed)) != 0; }

    // An absent text reads as "".
    const wchar_t* GetOwner() const { return Text(owner); }
    const wchar_t* GetGroup() const { return Text(group); }
    const wchar_t* GetName() const { return Text(name); }
    const wchar_t* GetPath() const { return Text(path); }

    // A null text or length 0 leaves the field absent; a negative length
    // means up to the NUL.
    void SetOwner(const wchar_t* text, int length) { Store(&owner, text, length); }
    void SetGroup(const wchar_t* text, int length) { Store(&group, text, length); }
    void SetName(const wchar_t* text, int length) { Store(&name, text, length); }
    void SetPath(const wchar_t* text, int length) { Store(&path, text, length); }
    // Narrow forms: UTF-8 when `utf8`, else the locale's encoding.
    void SetOwner(const char* text, bool utf8, int length) { Store(&owner, text, utf8, length); }
    void SetGroup(const char* text, bool utf8, int length) { Store(&group, text, utf8, length); }
    void SetName(const char* text, bool utf8, int length) { Store(&name, text, utf8, length); }
    void SetPath(const char* text, bool utf8, int length) { Store(&path, text, utf8, length); }

    // The name in UTF-8 and the permissions, type, size and modification time.
    void ToSftpAttributes(VString& nameOut, SSH2::SftpAttributes& attrs) const;

    // Kind bits from an SFTP file type and from a Unix mode, and a mode's
    // type bits from the kind bits.
    static uint32_t KindFromSftpType(unsigned char type);
    static uint32_t KindFromMode(uint32_t mode);
    static uint32_t ModeTypeFromKind(uint32_t attributes);
    // The root kind for an SFTP server's root flag byte.
    static uint32_t RootKindFromFlags(unsigned char flags);

    uint32_t permissions;
    uint32_t attributes;
    uint64_t creationTime;
    uint64_t lastAccessTime;
    uint64_t lastWriteTime;
    uint64_t size;
    int32_t version;
    uint8_t mark;
    uint8_t aclFlags;   // bits 0 and 1
    VArray<AccessControlEntry> acl;
    uint32_t separator;
    // The listing gave the day but no time of day ("ls -l" and LIST for
    // files older than about six months): lastWriteTime is that day's start.
    bool dateOnly;
    wchar_t* owner;
    wchar_t* group;
    wchar_t* name;
    wchar_t* path;

private:
    static const wchar_t* Text(const wchar_t* text) { return text ? text : L""; }
    static void Store(wchar_t** field, const wchar_t* text, int length);
    static void Store(wchar_t** field, const char* text, bool utf8, int length);
    static wchar_t* Duplicate(const wchar_t* text);
    void FreeTexts();
};
