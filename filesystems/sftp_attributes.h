// The SFTP ATTRS block, read and written in the layout of one protocol
// version (3 to 6), and its use on local files.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "foundation/containers/packet.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/files/vfile.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "foundation/time/time_functions.h"

class IPacket;

namespace SSH2 {

class SSHPacket;
class SftpChannel;
class ITranslationHelper;

// Valid-attribute flags (SSH_FILEXFER_ATTR_*).
enum SftpAttributeFlag : uint32_t {
    kSftpAttrSize = 0x00000001,
    kSftpAttrUidGid = 0x00000002,
    kSftpAttrPermissions = 0x00000004,
    kSftpAttrAccessTime = 0x00000008,  // version 3: access and modify time
    kSftpAttrCreateTime = 0x00000010,
    kSftpAttrModifyTime = 0x00000020,
    kSftpAttrAcl = 0x00000040,
    kSftpAttrOwnerGroup = 0x00000080,
    kSftpAttrSubsecondTimes = 0x00000100,
    kSftpAttrBits = 0x00000200,
    kSftpAttrAllocationSize = 0x00000400,
    kSftpAttrTextHint = 0x00000800,
    kSftpAttrMimeType = 0x00001000,
    kSftpAttrLinkCount = 0x00002000,
    kSftpAttrUntranslatedName = 0x00004000,
    kSftpAttrCtime = 0x00008000,
    kSftpAttrExtended = 0x80000000,
};

enum SftpFileType : unsigned char {
    kSftpTypeNone = 0,
    kSftpTypeRegular = 1,
    kSftpTypeDirectory = 2,
    kSftpTypeSymlink = 3,
    kSftpTypeSpecial = 4,
    kSftpTypeUnknown = 5,
    kSftpTypeSocket = 6,
    kSftpTypeCharDevice = 7,
    kSftpTypeBlockDevice = 8,
    kSftpTypeFifo = 9,
};

struct SftpTime {
    int64_t seconds = 0;   // since 1970-01-01 UTC
    uint32_t nanoseconds = 0;
};

struct SftpAce {
    uint32_t type = 0;
    uint32_t flag = 0;
    uint32_t mask = 0;
    VUnicodeString who;
};

struct SftpExtensionPair {
    VString name;
    VString data;   // the data bytes
};

// Which of the four times.
enum SftpTimeKind { kSftpAccessTime = 0, kSftpCreateTime = 1, kSftpModifyTime = 2, kSftpChangeTime = 3 };

using ::kFileTimeUnixEpoch;

// The file type a mode's 0xF000 bits give in protocol version `version`.
unsigned char SftpTypeFromMode(uint32_t mode, unsigned version);

class SftpAttributes {
public:
    SftpAttributes();
    explicit SftpAttributes(unsigned version);
    SftpAttributes(const SftpAttributes& other) = default;
    SftpAttributes& operator=(const SftpAttributes& other) = default;

    // Queries of the valid flags, with the version rules.
    bool HasSize() const { return (flags & kSftpAttrSize) != 0; }
    bool HasUidGid() const { return (flags & kSftpAttrUidGid) != 0; }
    bool HasOwnerGroup() const { return (flags & kSftpAttrOwnerGroup) != 0; }
    bool HasPermissions() const { return (flags & kSftpAttrPermissions) != 0; }
    bool HasAccessTime() const { return (flags & kSftpAttrAccessTime) != 0; }
    bool HasCreateTime() const { return (flags & kSftpAttrCreateTime) != 0; }
    bool HasModifyTime() const;
    bool HasCtime() const { return (flags & kSftpAttrCtime) != 0; }
    bool HasAcl() const { return version >= 4 && (flags & kSftpAttrAcl); }
    bool HasBits() const { return version >= 5 && (flags & kSftpAttrBits); }
    bool HasAllocationSize() const { return version >= 6 && (flags & kSftpAttrAllocationSize); }
    bool HasTextHint() const { return version >= 6 && (flags & kSftpAttrTextHint); }
    bool HasMimeType() const { return version >= 6 && (flags & kSftpAttrMimeType); }
    bool HasLinkCount() const { return version >= 6 && (flags & kSftpAttrLinkCount); }
    bool HasUntranslatedName() const { return version >= 6 && (flags & kSftpAttrUntranslatedName); }
    bool HasExtended() const { return version >= 3 && (flags & kSftpAttrExtended); }

    void SetType(unsigned char type);
    void SetSize(uint64_t size);
    void SetPermissions(uint32_t mode);
    void SetTime(SftpTimeKind kind, int32_t seconds);
    void SetFileTime(SftpTimeKind kind, uint64_t fileTime);
    void SetAccessTime(int32_t seconds) { SetTime(kSftpAccessTime, seconds); }
    void SetCreateTime(int32_t seconds) { SetTime(kSftpCreateTime, seconds); }
    void SetModifyTime(int32_t seconds) { SetTime(kSftpModifyTime, seconds); }
    void SetCtime(int32_t seconds) { SetTime(kSftpChangeTime, seconds); }
    void SetVersion(SftpChannel* channel);
    void SetVersionNumber(unsigned v) { version = v; }
    uint64_t GetFileTime(SftpTimeKind kind) const;

    // False when any field cannot be read; the record is then unspecified.
    bool Decode(SSHPacket& packet);
    // Writes the block: flags limited by `mask`, attrib-bits by `bitsMask`.
    void Encode(IPacket* packet, uint32_t mask = 0xFFFFFFFF, uint32_t bitsMask = 0xFFFFFFFF) const;
    void Encode(SSHPacket& packet, uint32_t mask = 0xFFFFFFFF, uint32_t bitsMask = 0xFFFFFFFF) const;

    // Local files (sftp_local_files.cpp).
    void FromLocalStat(const struct stat& st);
    bool FromLocalFile(int fd);
    bool ToFilePermissions(ITranslationHelper* helper);
    bool ApplyToLocalFile(int fd, const char* path);

    uint32_t flags;
    unsigned char type;
    uint64_t size;
    uint64_t allocationSize;
    uint32_t uid;
    uint32_t gid;
    uint32_t permissions;
    SftpTime times[4];   // by SftpTimeKind
    VUnicodeString owner;
    VUnicodeString group;
    uint32_t aclFlags;
    VArray<SftpAce> acl;
    uint32_t attribBits;
    uint32_t attribBitsValid;
    unsigned char textHint;
    VString mimeType;
    uint32_t linkCount;
    VString untranslatedName;
    VArray<SftpExtensionPair> extended;
    bool hasOpenReply;
    unsigned char openReplyByte;
    VFilePermissions localPermissions;
    uint64_t localInode;
    // Never on the wire: a listing parsed into this record gave the
    // modification day without its time.
    bool dateOnly;
    unsigned version;

private:
    template <class Writer>
    void EncodeTo(Writer& writer, uint32_t mask, uint32_t bitsMask) const;
};

}  // namespace SSH2
