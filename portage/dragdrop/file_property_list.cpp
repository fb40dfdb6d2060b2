/*
 * Packs session entries into a flat byte string and reads them back. The encoder and decoder share
 * one fixed record layout, so a change to a field's size or order must be made in both and in
 * kRecordFields. The header is stamped with the process id and a token drawn once per process, and
 * the ownership test compares both. Decoding checks each length before using it and delivers
 * either the whole list or nothing.
 */
#include "portage/dragdrop/file_property_list.h"

#include <sys/random.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

const char kFilePropertyListFormat[] = "FilePropertyList2";

namespace {

const uint32_t kHeaderSize = 20;
// Two 32-bit fields, four 64-bit ones and three more 32-bit ones: 8 + 32 + 12 = 52. The decoder's
// offsets follow from this order, with the total length at 44 and the folder length at 48.
const uint32_t kRecordFields = 52;
const uint32_t kRecordPadding = 3;

uint32_t ProcessToken()
{
    // A static local is set once, even with several threads, so all lists of this process carry
    // the same token. Zero is drawn again because it is the token of an unfilled header.
    static const uint32_t token = [] {
        uint32_t value = 0;
        while (value == 0)
            if (getrandom(&value, sizeof value, 0) != ssize_t(sizeof value))
                value = uint32_t(getpid()) * 2654435761u ^ uint32_t(time(nullptr));
        return value;
    }();
    return token;
}

// Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void Put32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

void Put64(std::string& out, uint64_t value)
{
    Put32(out, uint32_t(value));
    Put32(out, uint32_t(value >> 32));
}

// Reads byte by byte because records have varying lengths and may start at unaligned addresses.
// Unsigned bytes keep a value above 0x7F from being sign-extended.
uint32_t Get32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t Get64(const unsigned char* p)
{
    return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
}

// The name is not terminated, so `length` alone marks its end. Bytes above 0x7F pass, which lets
// UTF-8 names through.
bool IsSafeName(const unsigned char* name, uint32_t length)
{
    if (length == 0 || (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    for (uint32_t i = 0; i < length; i++)
        if (name[i] < 0x20 || name[i] == 0x7F || name[i] == '/')
            return false;
    return true;
}

}  // namespace

// `count` stays 0 here, since the encoder writes the number of items and does not look at that
// field.
FilePropertyListHeader OwnFilePropertyListHeader(uint32_t documentId)
{
    FilePropertyListHeader header;
    header.processId = int32_t(getpid());
    header.token = ProcessToken();
    header.documentId = documentId;
    return header;
}

bool IsOwnFilePropertyList(const FilePropertyListHeader& header)
{
    // An unfilled header has process id -1 and is refused at once.
    return header.processId != -1 && header.processId == int32_t(getpid()) && header.token == ProcessToken();
}

std::string EncodeFilePropertyList(const FilePropertyListHeader& header,
                                   const std::vector<VUnknownPointer<FileAttributes>>& items)
{
    std::string out;
    Put32(out, kHeaderSize);
    Put32(out, uint32_t(header.processId));
    Put32(out, header.token);
    Put32(out, header.documentId);
    Put32(out, uint32_t(items.size()));
    for (const VUnknownPointer<FileAttributes>& item : items) {
        std::string folder = item->GetParentPath();
        std::string name = item->GetName();
        Put32(out, item->GetKindByte());
        Put32(out, item->GetAttributeBits());
        Put64(out, item->GetCreationTime());
        Put64(out, item->GetAccessTime());
        Put64(out, *item->GetModificationTime());
        Put64(out, item->GetSize());
        Put32(out, uint32_t(item->GetVersion()));
        // The name's length is not stored but follows from the two lengths. Folder "/srv" and name
        // "a.txt" store 9 and 4, and the record takes 52 + 9 + 3 = 64 bytes.
        Put32(out, uint32_t(folder.size() + name.size()));
        Put32(out, uint32_t(folder.size()));
        out += folder;
        out += name;
        out.append(kRecordPadding, '\0');
    }
    return out;
}

bool DecodeFilePropertyList(const char* data, size_t size, FilePropertyListHeader& header,
                            std::vector<VUnknownPointer<FileAttributes>>* items)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    // The size test has to come before Get32, which would otherwise read past short data.
    if (data == nullptr || size < kHeaderSize || Get32(bytes) != kHeaderSize)
        return false;
    // The header is filled before the records are checked, so a caller must not use it when the
    // result is false.
    header.processId = int32_t(Get32(bytes + 4));
    header.token = Get32(bytes + 8);
    header.documentId = Get32(bytes + 12);
    // The count is then compared with a quotient, because multiplying it could overflow. For 76
    // bytes, (76 - 20) / 56 allows one record.
    header.count = Get32(bytes + 16);
    // Every record needs at least its fields, padding and a one-byte name.
    if (header.count > (size - kHeaderSize) / (kRecordFields + kRecordPadding + 1))
        return false;
    // Entries gather here first, so a bad record later in the list leaves the caller's vector
    // untouched.
    std::vector<VUnknownPointer<FileAttributes>> read;
    size_t at = kHeaderSize;
    for (uint32_t i = 0; i < header.count; i++) {
        // `at` never exceeds `size`, so this subtraction cannot wrap. Passing the test also keeps
        // the one for `total` below from wrapping.
        if (size - at < kRecordFields + kRecordPadding)
            return false;
        const unsigned char* record = bytes + at;
        uint32_t total = Get32(record + 44);
        uint32_t folderLength = Get32(record + 48);
        // Ensures that `total - folderLength` is not negative and that both texts and the padding
        // lie within the data. `total` is compared with what remains, not added to `at`.
        if (folderLength > total || total > size - at - kRecordFields - kRecordPadding)
            return false;
        const unsigned char* folder = record + kRecordFields;
        const unsigned char* name = folder + folderLength;
        // Runs even when `items` is null, so a check without output refuses the same lists as a
        // full read.
        if (!IsSafeName(name, total - folderLength) || memchr(folder, '\0', folderLength) != nullptr)
            return false;
        if (items) {
            VUnknownPointer<FileAttributes> entry(new FileAttributes);
            entry->SetKindByte(uint8_t(Get32(record)));
            entry->SetAttributeBits(Get32(record + 4));
            entry->SetCreationTime(Get64(record + 8));
            entry->SetAccessTime(Get64(record + 16));
            entry->SetModificationTime(Get64(record + 24));
            entry->SetSize(Get64(record + 32));
            entry->SetVersion(int32_t(Get32(record + 40)));
            entry->SetParentPath(reinterpret_cast<const char*>(folder), int(folderLength));
            entry->SetName(reinterpret_cast<const char*>(name), int(total - folderLength));
            read.push_back(std::move(entry));
        }
        // The checks above keep this at or below `size`. Bytes after the last record are ignored.
        at += kRecordFields + total + kRecordPadding;
    }
    if (items)
        *items = std::move(read);
    return true;
}
