/*
 * Holds the attributes of one remote file and turns them to and from the wire layout that
 * `version` selects. `flags` says which optional fields hold a value: the setters raise a bit
 * along with its field, Decode reads the optional fields whose bits arrived, and EncodeTo writes
 * those still set after the mask and version limits. Fields carry no names on the wire, so their
 * order and conditions in Decode and EncodeTo have to change together. `version` must be set
 * before either runs, since it decides which fields exist and how times, owners and types are
 * carried.
 */
#include "filesystems/sftp_attributes.h"

#include <string>

#include "filesystems/file_system_attributes.h"
#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_local_files.h"
#include "foundation/text/utf8_strings.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

// The block is built once as bytes and copied into either packet kind, so
// both produce the same bytes.
class ByteWriter {
public:
    void Byte(unsigned char v) { m_bytes.push_back(char(v)); }
    void UInt32(uint32_t v)
    {
        // Highest byte first, as SSH integers travel: 0x01020304 goes out as 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8)
            m_bytes.push_back(char((v >> shift) & 0xFF));
    }
    void UInt64(uint64_t v)
    {
        UInt32(uint32_t(v >> 32));
        UInt32(uint32_t(v));
    }
    void String(const char* data, size_t n)
    {
        // The length goes ahead of the bytes and no terminator follows, so the data may hold NUL
        // bytes.
        UInt32(uint32_t(n));
        m_bytes.append(data, n);
    }
    void String(const VString& s) { String(s.GetString(), size_t(s.GetLength())); }
    void String(const std::string& s) { String(s.data(), s.size()); }
    void Utf8(const VUnicodeString& s)
    {
        // Converted first because the length prefix counts UTF-8 bytes, not characters: a lone "é"
        // is sent with length 2.
        VString utf8 = UnicodeToUtf8(s.GetString(), size_t(s.GetLength()));
        String(utf8);
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// False means the string itself could not be read, and `out` then keeps its former value.
bool ReadUtf8(SSHPacket& packet, VUnicodeString& out)
{
    VString raw;
    if (!packet.GetString(raw))
        return false;
    out = Utf8ToUnicode(raw.GetString(), size_t(raw.GetLength()));
    return true;
}

bool IsAllDigits(const VUnicodeString& text)
{
    // Empty text is no number; without this test the loop would pass it as one.
    if (text.IsEmpty())
        return false;
    for (int i = 0; i < text.GetLength(); i++)
        if (text[i] < L'0' || text[i] > L'9')
            return false;
    return true;
}

// Gives 0xFFFFFFFF for text that is not a plain decimal number or does not fit 32 bits. EncodeTo
// uses it for the half of an owner and group pair that has no number.
uint32_t DecimalOrAllOnes(const VUnicodeString& text)
{
    if (!IsAllDigits(text))
        return 0xFFFFFFFF;
    uint64_t v = 0;
    for (int i = 0; i < text.GetLength(); i++) {
        v = v * 10 + uint64_t(text[i] - L'0');
        // Tested after each digit, so `v` never grows far enough to wrap its 64 bits: "4294967296"
        // is caught at its last digit.
        if (v > 0xFFFFFFFFULL)
            return 0xFFFFFFFF;
    }
    return uint32_t(v);
}

// Indexed by SftpTimeKind, so the order must follow that enum.
const uint32_t kTimeFlag[4] = {kSftpAttrAccessTime, kSftpAttrCreateTime, kSftpAttrModifyTime, kSftpAttrCtime};

// Version 3 carries unsigned 32-bit seconds (1970 to 2106), read back so
// too: a time outside goes as the nearest end, not wrapped.
uint32_t Version3Seconds(int64_t seconds)
{
    return seconds < 0 ? 0 : seconds > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(seconds);
}

}  // namespace

unsigned char SftpTypeFromMode(uint32_t mode, unsigned version)
{
    // Looks only at the file type bits of the mode: 0x81A4 (octal 100644) leaves 0x8000, a regular
    // file.
    switch (mode & 0xF000) {
    case 0x8000: return kSftpTypeRegular;
    case 0x4000: return kSftpTypeDirectory;
    case 0xA000: return kSftpTypeSymlink;
    case 0xC000: return kSftpTypeSocket;
    case 0x2000: return kSftpTypeCharDevice;
    case 0x6000: return kSftpTypeBlockDevice;
    // FIFOs have a type number of their own from version 5 on; before that they go as special.
    case 0x1000: return version >= 5 ? kSftpTypeFifo : kSftpTypeSpecial;
    default: return kSftpTypeUnknown;
    }
}

SftpAttributes::SftpAttributes() : SftpAttributes(0) {}

// `attribBitsValid` starts with all bits set because only version 6 sends that word; in version 5
// every attribute bit therefore counts as valid.
SftpAttributes::SftpAttributes(unsigned v)
    : flags(0), type(0), size(0), allocationSize(0), uid(0), gid(0), permissions(0), aclFlags(0),
      acl(0, 2, 0), attribBits(0), attribBitsValid(0xFFFFFFFF), textHint(0), linkCount(0), extended(0, 2, 0),
      hasOpenReply(false), openReplyByte(0), localInode(0), dateOnly(false), version(v)
{
}

bool SftpAttributes::HasModifyTime() const
{
    if (flags & kSftpAttrModifyTime)
        return true;
    // Up to version 3 one flag covers both times, so the access bit alone promises a modification
    // time as well.
    return version < 4 && (flags & kSftpAttrAccessTime);
}

// Before version 4 the block has no type byte, so the type can reach the server only in the file
// type bits of the mode. Permissions are therefore raised here too, from zero if none were set.
void SftpAttributes::SetType(unsigned char t)
{
    type = t;
    if (version >= 4)
        return;
    if (!(flags & kSftpAttrPermissions)) {
        permissions = 0;
        flags |= kSftpAttrPermissions;
    }
    // A mode that already names a file type wins over `t`.
    if (permissions & 0xF000)
        return;
    // Indexed by SftpFileType, with zero for types that have no mode bits. Directory (2) on
    // permissions 0x1ED gives 0x41ED.
    static const uint32_t bits[10] = {0, 0x8000, 0x4000, 0xA000, 0, 0, 0xC000, 0x2000, 0x6000, 0x1000};
    if (t < 10)
        permissions = (permissions & ~0xF000u) | bits[t];
}

void SftpAttributes::SetSize(uint64_t n)
{
    size = n;
    flags |= kSftpAttrSize;
}

void SftpAttributes::SetPermissions(uint32_t mode)
{
    permissions = mode;
    flags |= kSftpAttrPermissions;
    // Fills the type in only while none is set, so an earlier SetType is not overruled by the
    // mode.
    if (type == kSftpTypeNone && (mode & 0xF000))
        type = SftpTypeFromMode(mode, version);
}

void SftpAttributes::SetTime(SftpTimeKind kind, int32_t seconds)
{
    times[kind].seconds = seconds;
    times[kind].nanoseconds = 0;
    flags |= kTimeFlag[kind];
}

void SftpAttributes::SetFileTime(SftpTimeKind kind, uint64_t t)
{
    // The nanoseconds are stored, but EncodeTo sends them only if kSftpAttrSubsecondTimes is set
    // too, and that flag is not raised here.
    times[kind].seconds = FileTicksToUnix(t, &times[kind].nanoseconds);
    flags |= kTimeFlag[kind];
}

uint64_t SftpAttributes::GetFileTime(SftpTimeKind kind) const
{
    return UnixToFileTicks(times[kind].seconds, times[kind].nanoseconds);
}

void SftpAttributes::SetVersion(SftpChannel* channel)
{
    // Without a channel the version becomes 0, which Decode and EncodeTo treat like version 3 but
    // without the extended pairs.
    version = channel ? channel->GetVersion() : 0;
}

// Reads the fields in wire order and stops at the first that is missing. By then earlier fields
// are already overwritten, so a record that failed must not be used.
bool SftpAttributes::Decode(SSHPacket& packet)
{
    SSHPacketNoThrowGuard guard(packet);
    if (!packet.GetUInt32(flags))
        return false;
    // Stays in force up to version 3 when no permissions arrive, since there the mode is the only
    // source of the type.
    type = kSftpTypeUnknown;
    if (version >= 4 && !packet.GetByte(type))
        return false;
    if ((flags & kSftpAttrSize) && !packet.GetUInt64(size))
        return false;
    if (version >= 5 && (flags & kSftpAttrAllocationSize) && !packet.GetUInt64(allocationSize))
        return false;
    // Owners are numbers under one flag up to version 3 and a pair of names under another from
    // version 4 on.
    if (version <= 3) {
        if ((flags & kSftpAttrUidGid) && !(packet.GetUInt32(uid) && packet.GetUInt32(gid)))
            return false;
    } else if (flags & kSftpAttrOwnerGroup) {
        if (!ReadUtf8(packet, owner) || !ReadUtf8(packet, group))
            return false;
    }
    if (flags & kSftpAttrPermissions) {
        if (!packet.GetUInt32(permissions))
            return false;
        if (version <= 3)
            type = SftpTypeFromMode(permissions, version);
    }
    if (version <= 3) {
        if (flags & kSftpAttrAccessTime) {
            uint32_t atime, mtime;
            if (!packet.GetUInt32(atime) || !packet.GetUInt32(mtime))
                return false;
            // Widened from unsigned, so 0xFFFFFFFF reads as 4294967295 seconds and not as -1.
            times[kSftpAccessTime] = SftpTime{int64_t(atime), 0};
            times[kSftpModifyTime] = SftpTime{int64_t(mtime), 0};
            // Raised although the wire never had it, so that code testing the modification flag
            // alone also finds the time.
            flags |= kSftpAttrModifyTime;
        }
    } else {
        static const SftpTimeKind order[4] = {kSftpAccessTime, kSftpCreateTime, kSftpModifyTime, kSftpChangeTime};
        for (SftpTimeKind kind : order) {
            if (!(flags & kTimeFlag[kind]))
                continue;
            uint64_t seconds;
            if (!packet.GetUInt64(seconds))
                return false;
            times[kind].seconds = int64_t(seconds);
            times[kind].nanoseconds = 0;
            // The nanoseconds follow each time directly, not after all four, so this read has to
            // stay inside the loop.
            if ((flags & kSftpAttrSubsecondTimes) && !packet.GetUInt32(times[kind].nanoseconds))
                return false;
        }
        if (flags & kSftpAttrAcl) {
            // The list is a string with a length of its own. Reading it as a separate packet keeps
            // a false entry count from running into the fields behind it, and bytes left over
            // inside are skipped.
            SSHPacket block;
            if (!packet.GetStringAsPacket(block))
                return false;
            SSHPacketNoThrowGuard blockGuard(block);
            acl.RemoveAll();
            aclFlags = 0;
            if (version >= 6 && !block.GetUInt32(aclFlags))
                return false;
            uint32_t count;
            if (!block.GetUInt32(count))
                return false;
            for (uint32_t i = 0; i < count; i++) {
                SftpAce ace;
                if (!block.GetUInt32(ace.type) || !block.GetUInt32(ace.flag) || !block.GetUInt32(ace.mask) ||
                    !ReadUtf8(block, ace.who))
                    return false;
                acl.Add(ace);
                // Before version 6 no flags word is sent, so one is derived from the entry types
                // seen: entries of types 0 and 2 together give 0x3 | 0x10 = 0x13.
                if (version < 6) {
                    if (ace.type <= 1)
                        aclFlags |= 0x3;
                    else if (ace.type <= 3)
                        aclFlags |= 0x10;
                }
            }
        }
    }
    if (version >= 5 && (flags & kSftpAttrBits)) {
        if (!packet.GetUInt32(attribBits))
            return false;
        if (version >= 6) {
            if (!packet.GetUInt32(attribBitsValid))
                return false;
            // Bits the server did not mark as valid are cleared: 0x0F with a valid mask of 0x05
            // leaves 0x05.
            attribBits &= attribBitsValid;
        }
    }
    if (version >= 6) {
        if ((flags & kSftpAttrTextHint) && !packet.GetByte(textHint))
            return false;
        if ((flags & kSftpAttrMimeType) && !packet.GetString(mimeType))
            return false;
        if ((flags & kSftpAttrLinkCount) && !packet.GetUInt32(linkCount))
            return false;
        if ((flags & kSftpAttrUntranslatedName) && !packet.GetString(untranslatedName))
            return false;
    }
    if (version >= 3 && (flags & kSftpAttrExtended)) {
        uint32_t count;
        if (!packet.GetUInt32(count))
            return false;
        extended.RemoveAll();
        // `count` is never used to reserve memory; too high a count ends at the first pair that
        // cannot be read.
        for (uint32_t i = 0; i < count; i++) {
            SftpExtensionPair pair;
            if (!packet.GetString(pair.name) || !packet.GetString(pair.data))
                return false;
            extended.Add(pair);
        }
    }
    return true;
}

// Works out in `out` which fields to send, then writes them. The flags word goes first, so every
// bit must be settled before it is written; a bit changed later would make the reader misplace all
// that follows.
template <class Writer>
void SftpAttributes::EncodeTo(Writer& w, uint32_t mask, uint32_t bitsMask) const
{
    uint32_t out = mask & flags;
    // Version 3 has one flag for both times: a mask that admits it admits
    // the modification time carried under it.
    if (version <= 3 && (mask & kSftpAttrAccessTime))
        out |= flags & kSftpAttrModifyTime;
    if (version < 3)
        out &= ~kSftpAttrExtended;
    uint32_t sendUid = uid, sendGid = gid;
    int64_t accessSeconds = times[kSftpAccessTime].seconds;
    int64_t modifySeconds = times[kSftpModifyTime].seconds;
    if (version <= 3) {
        // Both times share one flag and are sent as a pair, so a single known time fills both
        // places. With only a modification time of 500, access and modification both go as 500.
        if (out & kSftpAttrModifyTime) {
            if (!(out & kSftpAttrAccessTime)) {
                out |= kSftpAttrAccessTime;
                accessSeconds = modifySeconds;
            }
        } else if (out & kSftpAttrAccessTime) {
            modifySeconds = accessSeconds;
        }
        out &= ~(kSftpAttrSubsecondTimes | kSftpAttrModifyTime | kSftpAttrCreateTime);
        // Names cannot be sent in these versions, but numeric ones can go as ids. Owner "1000"
        // with group "100" sends 1000 and 100; "alice" with "100" sends 0xFFFFFFFF and 100;
        // "alice" with "staff" sends no ids.
        if ((out & kSftpAttrOwnerGroup) && !(out & kSftpAttrUidGid)) {
            VUnicodeString localOwner = ToLocalName(owner);
            VUnicodeString localGroup = ToLocalName(group);
            bool ownerNumeric = IsAllDigits(localOwner);
            bool groupNumeric = IsAllDigits(localGroup);
            if (localGroup.IsEmpty() || groupNumeric || ownerNumeric) {
                sendUid = DecimalOrAllOnes(localOwner);
                sendGid = DecimalOrAllOnes(localGroup);
                out |= kSftpAttrUidGid;
            }
        }
        out &= ~(kSftpAttrAcl | kSftpAttrOwnerGroup);
    } else if (version == 4) {
        // Each version admits just the flag bits its layout knows, and from version 4 on bit 0x2
        // is dropped because owners go as names.
        out &= 0x800001FF & ~kSftpAttrUidGid;
    } else if (version == 5) {
        out &= 0x800003FF & ~kSftpAttrUidGid;
    } else {
        out &= ~kSftpAttrUidGid;
    }

    w.UInt32(out);
    if (version >= 4)
        w.Byte(type == kSftpTypeNone ? (unsigned char)kSftpTypeUnknown : type);
    if (out & kSftpAttrSize)
        w.UInt64(size);
    if (out & kSftpAttrAllocationSize)
        w.UInt64(allocationSize);
    if (out & kSftpAttrUidGid) {
        w.UInt32(sendUid);
        w.UInt32(sendGid);
    }
    if (out & kSftpAttrOwnerGroup) {
        w.Utf8(owner);
        w.Utf8(group);
    }
    // Up to version 3 the file type bits stay in the mode, as nothing else carries the type. Later
    // versions have the type byte, so 0x81A4 shrinks to 0x1A4.
    if (out & kSftpAttrPermissions)
        w.UInt32(version <= 3 ? (permissions & 0xFFFF) : (permissions & 0xFFF));
    if (version >= 4) {
        static const SftpTimeKind order[4] = {kSftpAccessTime, kSftpCreateTime, kSftpModifyTime, kSftpChangeTime};
        for (SftpTimeKind kind : order) {
            if (!(out & kTimeFlag[kind]))
                continue;
            w.UInt64(uint64_t(times[kind].seconds));
            if (out & kSftpAttrSubsecondTimes)
                w.UInt32(times[kind].nanoseconds);
        }
    } else if (out & kSftpAttrAccessTime) {
        w.UInt32(Version3Seconds(accessSeconds));
        w.UInt32(Version3Seconds(modifySeconds));
    }
    if (out & kSftpAttrAcl) {
        // Built apart because its byte length has to be written in front of it.
        ByteWriter block;
        if (version >= 6)
            block.UInt32(aclFlags);
        block.UInt32(acl.GetCount());
        for (unsigned i = 0; i < acl.GetCount(); i++) {
            block.UInt32(acl[i].type);
            block.UInt32(acl[i].flag);
            block.UInt32(acl[i].mask);
            block.Utf8(acl[i].who);
        }
        w.String(block.Bytes());
    }
    if (out & kSftpAttrBits) {
        // The valid mask is sent whole; `bitsMask` limits only the values.
        w.UInt32(attribBits & bitsMask);
        if (version >= 6)
            w.UInt32(attribBitsValid);
    }
    if (out & kSftpAttrTextHint)
        w.Byte(textHint);
    if (out & kSftpAttrMimeType)
        w.String(mimeType);
    if (out & kSftpAttrLinkCount)
        w.UInt32(linkCount);
    if (out & kSftpAttrUntranslatedName)
        w.String(untranslatedName);
    if (out & kSftpAttrExtended) {
        w.UInt32(extended.GetCount());
        for (unsigned i = 0; i < extended.GetCount(); i++) {
            w.String(extended[i].name);
            w.String(extended[i].data);
        }
    }
}

void SftpAttributes::Encode(IPacket* packet, uint32_t mask, uint32_t bitsMask) const
{
    ByteWriter w;
    EncodeTo(w, mask, bitsMask);
    // Appends the finished bytes without a length of their own; the block describes itself through
    // its flags.
    packet->WriteData(w.Bytes().data(), uint32_t(w.Bytes().size()), LengthGiven);
}

void SftpAttributes::Encode(SSHPacket& packet, uint32_t mask, uint32_t bitsMask) const
{
    ByteWriter w;
    EncodeTo(w, mask, bitsMask);
    packet.PutRawBytes(w.Bytes().data(), int32_t(w.Bytes().size()));
}

}  // namespace SSH2
