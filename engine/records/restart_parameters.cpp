/*
 * Keeps the state of an interrupted transfer so that it can be resumed, as an object in memory and
 * as a hex text in a file. Set fills the record, and Serialize and WriteFile save it; ReadFile and
 * Parse bring it back, accepting the older layouts too. The source items and the destination stay
 * as serialized buffers, which are turned into entries again only when a display text is asked
 * for, by a reader chosen from the stored kind. An empty flag marks a record that holds nothing,
 * and such a record is not written.
 */
#include "engine/records/restart_parameters.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/base/engine_status.h"
#include "engine/records/directory_list.h"
#include "foundation/files/vfile.h"
#include "foundation/text/number_parse.h"

namespace {

// The one kind for which ReaderForKind returns null; the text getters then give an empty string.
const int32_t kKindWithoutReader = 1;

// The flag read along with the string tells whether its bytes are UTF-8, so it must come from the
// same ReadString call.
VString LocalText(const VString& stored, bool utf8)
{
    VString local;
    AssignServerString(stored.GetString(), utf8, local);
    return local;
}

// A decimal offset of the first record version: digits only.
bool ParseDecimalOffset(const VString& text, uint64_t* value)
{
    // The digit loop would accept an empty text, so it is refused here.
    if (text.IsEmpty())
        return false;
    for (int i = 0; i < text.GetLength(); i++)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return StringToUInt64(text.GetString(), value);
}

// Joins with the separator the folder already uses: "/home" and "a.txt" give "/home/a.txt",
// "C:\dir" gives "C:\dir\a.txt". With separatorAlways false a bare folder adds none: "/" gives
// "/a.txt" and "" gives just "a.txt". With it true, "" and "pub" give "/pub".
VString JoinFolderAndName(const char* folder, const char* name, bool separatorAlways)
{
    VString result(folder);
    bool backslash = strchr(folder, '\\') != nullptr;
    bool bare = *folder == '\0' || strcmp(folder, "/") == 0 || strcmp(folder, "\\") == 0;
    if (separatorAlways || !bare)
        result += backslash ? '\\' : '/';
    result += VString(name);
    return result;
}

}  // namespace

TransferRestartParameters::TransferRestartParameters()
    : m_empty(true), m_version(kVersion), m_itemKind(0), m_destinationKind(0)
{
}

// Runs the default constructor first because assigning from an empty record returns early and
// would leave the version and kinds unset.
TransferRestartParameters::TransferRestartParameters(const TransferRestartParameters& other)
    : TransferRestartParameters()
{
    *this = other;
}

// The file path is copied only from a record that holds something; assigning an empty one leaves
// this object's own path in place.
TransferRestartParameters& TransferRestartParameters::operator=(const TransferRestartParameters& other)
{
    if (this == &other)
        return *this;
    m_empty = other.m_empty;
    if (other.m_empty)
        return *this;
    m_version = other.m_version;
    m_itemKind = other.m_itemKind;
    m_destinationKind = other.m_destinationKind;
    m_filePath = other.m_filePath;
    m_values = other.m_values;
    m_destination = other.m_destination;
    m_itemList = other.m_itemList;
    m_spare1 = other.m_spare1;
    m_spare2 = other.m_spare2;
    return *this;
}

// The result of Parse is dropped; after a bad text the record is empty.
TransferRestartParameters& TransferRestartParameters::operator=(const char* text)
{
    Parse(text);
    return *this;
}

TransferRestartParameters::~TransferRestartParameters() = default;

void TransferRestartParameters::Set(const Values& values, const FileSystemObject* destination, int32_t itemKind,
                                    const SerialBuffer& items, const SerialBuffer& spare1,
                                    const SerialBuffer& spare2)
{
    m_values = values;
    m_version = kVersion;
    m_itemKind = itemKind;
    m_itemList = items;
    m_spare1 = spare1;
    m_spare2 = spare2;
    // Cleared before the test, so a null destination leaves kind 0 and an empty buffer, not the
    // previous entry.
    m_destination.Clear();
    m_destinationKind = 0;
    if (destination) {
        m_destinationKind = destination->GetObjectType();
        destination->Serialize(m_destination);
    }
    m_empty = false;
}

// Leaves the file path alone, since Discard needs it after this call.
void TransferRestartParameters::Clear()
{
    m_destination.Clear();
    m_itemList.Clear();
    m_spare1.Clear();
    m_spare2.Clear();
    m_empty = true;
}

// The record is emptied in any case; false means that no path was known or the file could not be
// deleted.
bool TransferRestartParameters::Discard()
{
    Clear();
    return !m_filePath.IsEmpty() && DeleteFile(m_filePath.GetString());
}

// The order of fields is the format and must match Parse step by step. A new field needs a higher
// kVersion and a version test at the same position there.
void TransferRestartParameters::Serialize(VString* out) const
{
    out->Empty();
    if (m_empty)
        return;
    const Values& v = m_values;
    SerialBuffer b;
    // Writes the current version, not m_version, so a record read from an older layout is saved in
    // the new one.
    b.PushInt32(kVersion);
    b.PushInt32(uint32_t(m_itemKind));
    b.PushInt32(uint32_t(m_destinationKind));
    b.PushInt32(uint32_t(v.move));
    b.PushInt32(uint32_t(v.direction));
    b.PushInt32(uint32_t(v.operationKind));
    b.PushString(v.optionText);
    b.PushInt32(v.optionFlag ? 1 : 0);
    b.PushInt32(v.temporaryName ? 1 : 0);
    b.PushString(v.temporarySuffix);
    b.PushInt32(uint32_t(v.currentLevel));
    b.PushInt32(uint32_t(v.undefinedTypeChoice));
    b.PushInt32(uint32_t(v.existingFileAction));
    b.PushInt32(uint32_t(v.transferMode));
    b.PushInt32(uint32_t(v.automaticModeSetting));
    b.PushInt32(uint32_t(v.currentFileType));
    b.PushInt32(uint32_t(v.currentFileAction));
    b.PushInt64(v.currentOffset);
    b.PushInt64(v.totalBytes);
    b.PushInt64(v.bytesDone);
    b.PushInt32(v.filesStarted);
    b.PushInt32(v.totalFiles);
    b.PushInt32(v.summaryCount);
    b.PushBuffer(m_destination);
    b.PushBuffer(m_itemList);
    b.PushBuffer(m_spare1);
    b.PushBuffer(m_spare2);
    b.PushInt32(v.usePgp ? 1 : 0);
    b.PushString(v.pgpCommand);
    b.ToHexText(out);
}

// Reads into locals and assigns the members only once every field has been read, so a failure at
// any point leaves the record empty, never half filled.
bool TransferRestartParameters::Parse(const char* text)
{
    Clear();
    SerialBuffer b;
    b.FromHexText(text);   // a bad text leaves too few bytes for the reads

    Values v;
    int32_t version = 0, itemKind = 0, destinationKind = 0;
    uint32_t flag = 0;
    VString stored;
    bool utf8 = false;
    SerialBuffer destination, items, spare1, spare2;
    auto readText = [&](VString* out) {
        stored.Empty();
        if (b.ReadString(&stored, &utf8) != 0)
            return false;
        *out = LocalText(stored, utf8);
        return true;
    };

    // The version decides which fields follow, so a number above kVersion is refused.
    if (b.ReadInt32(&version) != 0 || version < 1 || version > kVersion)
        return false;
    if (b.ReadInt32(&itemKind) != 0 || b.ReadInt32(&destinationKind) != 0 || b.ReadInt32(&v.move) != 0 ||
        b.ReadInt32(&v.direction) != 0 || b.ReadInt32(&v.operationKind) != 0 || !readText(&v.optionText))
        return false;
    // Each version test stands where its field lies in the stream. For an older record nothing is
    // read and the value Values starts with remains.
    if (version >= 5) {
        if (b.ReadInt32(&flag) != 0)
            return false;
        v.optionFlag = flag != 0;
    }
    if (version >= 6) {
        if (b.ReadInt32(&flag) != 0 || !readText(&v.temporarySuffix))
            return false;
        v.temporaryName = flag != 0;
    }
    if (b.ReadInt32(&v.currentLevel) != 0 || b.ReadInt32(&v.undefinedTypeChoice) != 0 ||
        b.ReadInt32(&v.existingFileAction) != 0 || b.ReadInt32(&v.transferMode) != 0 ||
        b.ReadInt32(&v.automaticModeSetting) != 0 || b.ReadInt32(&v.currentFileType) != 0)
        return false;
    if (version >= 4) {
        if (b.ReadInt32(&v.currentFileAction) != 0)
            return false;
    } else {
        // Records before version 4 do not store this field, so it gets a fixed value.
        v.currentFileAction = 4;
    }
    // Version 1 holds the offset as decimal text, "1048576" for example; later versions hold a
    // 64-bit integer.
    if (version == 1) {
        VString offset;
        if (!readText(&offset) || !ParseDecimalOffset(offset, &v.currentOffset))
            return false;
    } else if (b.ReadInt64(&v.currentOffset) != 0) {
        return false;
    }
    if (b.ReadInt64(&v.totalBytes) != 0 || b.ReadInt64(&v.bytesDone) != 0 || b.ReadInt32(&v.filesStarted) != 0 ||
        b.ReadInt32(&v.totalFiles) != 0 || b.ReadInt32(&v.summaryCount) != 0 || b.ReadBuffer(&destination) != 0 ||
        b.ReadBuffer(&items) != 0)
        return false;
    if (version >= 2 && (b.ReadBuffer(&spare1) != 0 || b.ReadBuffer(&spare2) != 0))
        return false;
    if (version >= 7) {
        if (b.ReadInt32(&flag) != 0 || !readText(&v.pgpCommand))
            return false;
        v.usePgp = flag != 0;
    }

    m_version = version;
    m_itemKind = itemKind;
    m_destinationKind = destinationKind;
    m_values = v;
    m_destination = destination;
    m_itemList = items;
    m_spare1 = spare1;
    m_spare2 = spare2;
    m_empty = false;
    return true;
}

// Reading uses the file up: once opened, it is deleted even if Parse refuses its text. If it
// cannot be opened, the record stays as it was.
void TransferRestartParameters::ReadFile(const char* path, uint32_t size)
{
    if (size == 0 || path == nullptr)
        return;
    VFile file;
    if (!file.Open(path, kAccessRead, kOpenExisting))
        return;
    m_filePath = path;
    // The size comes from the configuration; the file itself bounds it.
    struct stat status;
    // With a configured size of 5000 and a file of 1200 bytes, 1200 are read. A smaller configured
    // size still limits the read.
    if (file.GetStatus(status) && status.st_size >= 0 && uint64_t(status.st_size) < size)
        size = uint32_t(status.st_size);
    std::unique_ptr<char[]> text(new char[size_t(size) + 1]);
    int read = 0;
    // A failed read becomes an empty text, which Parse refuses.
    if (!file.Read(text.get(), size, &read) || read < 0)
        read = 0;
    text[size_t(read)] = '\0';
    file.Close();
    Parse(text.get());
    DeleteFile(path);
}

// Returns the number of characters written, which can serve as the size for ReadFile, or 0 when
// nothing was saved.
uint32_t TransferRestartParameters::WriteFile(const char* path)
{
    if (m_empty || path == nullptr)
        return 0;
    VString text;
    Serialize(&text);
    // Written beside the old record and renamed over it, so a failed write
    // never costs the record there was.
    VString temporary = VString(path) + ".tmp";
    VFile file;
    // Set before Open, which creates the file, to limit access to the owner.
    file.SetPermissions(VFilePermissions(0600));
    if (!file.Open(temporary.GetString(), kAccessWrite, kCreateAlways))
        return 0;
    int written = 0;
    bool ok = file.Write(text.GetString(), unsigned(text.GetLength()), &written) && written == text.GetLength();
    file.Close();
    if (!ok || rename(temporary.GetString(), path) != 0) {
        DeleteFile(temporary.GetString());
        return 0;
    }
    // Set only after the rename, so a failed write leaves Discard with the earlier path.
    m_filePath = path;
    return uint32_t(written);
}

EntryReader TransferRestartParameters::ReaderForKind(int32_t kind)
{
    return kind == kKindWithoutReader ? nullptr : &FileAttributes::Deserialize;
}

EntryReader TransferRestartParameters::GetItemListReader() const
{
    return ReaderForKind(m_itemKind);
}

EntryReader TransferRestartParameters::GetDestinationReader() const
{
    return ReaderForKind(m_destinationKind);
}

VString TransferRestartParameters::GetSourceText() const
{
    EntryReader reader = GetItemListReader();
    FileOperationDirectoryList tree;
    // Loading takes a buffer it can change, so this const method works on a copy.
    SerialBuffer items(m_itemList);
    if (reader == nullptr || tree.Load(items, reader) != 0)
        return VString();
    if (tree.GetTotalEntryCount() >= 2)
        return VString("<multiple>");
    VUnknownPointer<FileAttributes> item;
    if (tree.GetCurrentEntry(0, &item, nullptr) != 0 || !item)
        return VString();
    return JoinFolderAndName(item->GetParentPath(), item->GetName(), false);
}

VString TransferRestartParameters::GetDestinationText() const
{
    EntryReader reader = GetDestinationReader();
    if (reader == nullptr)
        return VString();
    SerialBuffer destination(m_destination);
    FileAttributes* read = nullptr;
    // An empty buffer, as Set leaves without a destination, reads as success with a null entry, so
    // both results are tested.
    if (reader(destination, &read) != 0 || read == nullptr)
        return VString();
    VUnknownPointer<FileAttributes> entry(read);
    return JoinFolderAndName(entry->GetParentPath(), entry->GetName(), true);
}
