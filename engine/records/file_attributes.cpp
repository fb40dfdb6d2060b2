#include "engine/records/file_attributes.h"

#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/engine_status.h"
#include "engine/records/serial_buffer.h"
#include "filesystems/listing/file_system_parser.h"
#include "foundation/text/charset_conversion.h"
#include "foundation/time/time_functions.h"

namespace {

const FileAttributes* AsAttributes(const FileSystemObject* other)
{
    if (other == nullptr || other->GetObjectType() != FileAttributes::kObjectType)
        return nullptr;
    return static_cast<const FileAttributes*>(other);
}

int Sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

VUnicodeString Wide(const char* text)
{
    return VUnicodeString(VString(text));
}

}  // namespace

FileAttributes::FileAttributes()
    : m_mode(0), m_attributes(0), m_creationTime(0), m_accessTime(0), m_modificationTime(0), m_size(0),
      m_version(-1), m_kindByte(0), m_flagBits(0), m_rootSeparator(0), m_owner(nullptr), m_group(nullptr),
      m_name(nullptr), m_parentPath(nullptr)
{
}

FileAttributes::FileAttributes(const VFindData& data) : FileAttributes()
{
    m_mode = data.GetMode();
    m_attributes = BitsFromMode(m_mode);
    m_accessTime = FileTimeToUInt64(data.GetLastAccessTime());
    m_modificationTime = FileTimeToUInt64(data.GetLastWriteTime());
    m_size = data.GetFileSize();
    SetName(data.GetFileName().GetString());
}

FileAttributes::FileAttributes(const FileAttributes& other) : FileAttributes()
{
    CopyFrom(other);
}

FileAttributes::~FileAttributes()
{
    FreeTexts();
}

void FileAttributes::FreeTexts()
{
    DropShared(m_owner);
    DropShared(m_group);
    delete[] m_name;
    delete[] m_parentPath;
    m_owner = m_group = nullptr;
    m_name = m_parentPath = nullptr;
}

namespace {

// The last owner and group texts this thread stored, held: the next entry
// that names one of them shares it instead of a copy of its own.
struct RecentShared {
    const void* texts[2] = {nullptr, nullptr};
    size_t next = 0;
    void (*release)(const void*) = nullptr;
    ~RecentShared()
    {
        if (release)
            for (const void* text : texts)
                release(text);
    }
};

thread_local RecentShared t_recentShared;

}  // namespace

void FileAttributes::DropShared(const SharedText* shared)
{
    if (shared && shared->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        free(const_cast<SharedText*>(shared));
}

void FileAttributes::StoreShared(const SharedText** field, const char* text, int length)
{
    size_t n = text == nullptr ? 0 : length < 0 ? strlen(text) : strnlen(text, size_t(length));
    const SharedText* shared = nullptr;
    if (n > 0) {
        RecentShared& recent = t_recentShared;
        for (const void* held : recent.texts) {
            const SharedText* candidate = static_cast<const SharedText*>(held);
            if (candidate && strncmp(candidate->text, text, n) == 0 && candidate->text[n] == '\0') {
                shared = candidate;
                break;
            }
        }
        if (!shared) {
            auto* made = static_cast<SharedText*>(malloc(offsetof(SharedText, text) + n + 1));
            if (!made)
                throw std::bad_alloc();
            new (&made->references) std::atomic<uint32_t>(1);
            memcpy(made->text, text, n);
            made->text[n] = '\0';
            recent.release = [](const void* held) { DropShared(static_cast<const SharedText*>(held)); };
            DropShared(static_cast<const SharedText*>(recent.texts[recent.next]));
            made->references.fetch_add(1, std::memory_order_relaxed);   // the thread's hold
            recent.texts[recent.next] = made;
            recent.next ^= 1;
            shared = made;
        } else {
            shared->references.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // The text may be this field's own: it is held above before this lets go.
    DropShared(*field);
    *field = shared;
}

const VArray<FileSystemObjectAttributes::AccessControlEntry>& FileAttributes::GetAccessControlList() const
{
    static const AccessControlList kNone;
    return m_acl ? *m_acl : kNone;
}

void FileAttributes::SetAccessControlList(const AccessControlList& acl)
{
    if (acl.GetCount() == 0)
        m_acl.reset();
    else
        m_acl = std::make_unique<AccessControlList>(acl);
}

void FileAttributes::Store(char** field, const char* text, int length)
{
    // The text may be this field's own.
    char* copy = nullptr;
    size_t n = text == nullptr ? 0 : length < 0 ? strlen(text) : strnlen(text, size_t(length));
    if (n > 0) {
        copy = new char[n + 1];
        memcpy(copy, text, n);
        copy[n] = '\0';
    }
    delete[] *field;
    *field = copy;
}

void FileAttributes::CopyFrom(const FileAttributes& other)
{
    if (this == &other)
        return;
    m_mode = other.m_mode;
    m_attributes = other.m_attributes;
    m_creationTime = other.m_creationTime;
    m_accessTime = other.m_accessTime;
    m_modificationTime = other.m_modificationTime;
    m_dateOnly = other.m_dateOnly;
    m_size = other.m_size;
    m_version = other.m_version;
    m_kindByte = other.m_kindByte;
    m_flagBits = other.m_flagBits;
    SetAccessControlList(other.GetAccessControlList());
    m_rootSeparator = other.m_rootSeparator;
    SetOwner(other.GetOwner());
    SetGroup(other.GetGroup());
    SetName(other.m_name);
    SetParentPath(other.m_parentPath, -1);
}

void FileAttributes::Reset()
{
    FreeTexts();
    m_mode = 0;
    m_attributes = 0;
    m_creationTime = m_accessTime = m_modificationTime = 0;
    m_dateOnly = false;
    m_size = 0;
    m_version = -1;
    m_kindByte = 0;
    m_flagBits = 0;
    m_acl.reset();
    m_rootSeparator = 0;
}

bool FileAttributes::IsFile() const
{
    if (m_attributes & (kFolder | 0xFF0000))
        return false;
    return !((m_attributes & kLink) && !(m_attributes & kRegularFile));
}

bool FileAttributes::IsDirectoryEntry() const
{
    return IsRoot() || IsDirectory();
}

bool FileAttributes::IsContainer() const
{
    return (m_attributes & kTopContainer) || IsRoot() || IsDirectory();
}

bool FileAttributes::IsLinkToFile() const
{
    return !(m_attributes & (kFolder | 0xFF0000)) && (m_attributes & (kLink | kRegularFile)) == (kLink | kRegularFile);
}

bool FileAttributes::IsSubfolder() const
{
    return IsDirectory() && strcasecmp(GetName(), ".") != 0 && strcasecmp(GetName(), "..") != 0;
}

bool FileAttributes::IsDotEntry() const
{
    return IsContainer() && (strcasecmp(GetName(), ".") == 0 || strcasecmp(GetName(), "..") == 0);
}

VString FileAttributes::GetExtension() const
{
    const char* dot = strrchr(GetName(), '.');
    return VString(dot ? dot + 1 : "");
}

bool FileAttributes::Equals(const FileSystemObject* other) const
{
    const FileAttributes* o = AsAttributes(other);
    return o != nullptr && m_mode == o->m_mode && m_attributes == o->m_attributes &&
           m_creationTime == o->m_creationTime && m_accessTime == o->m_accessTime &&
           m_modificationTime == o->m_modificationTime && m_size == o->m_size && m_version == o->m_version &&
           strcmp(GetOwner(), o->GetOwner()) == 0 && strcmp(GetGroup(), o->GetGroup()) == 0 &&
           strcmp(GetName(), o->GetName()) == 0 && strcmp(GetParentPath(), o->GetParentPath()) == 0;
}

bool FileAttributes::IsSameEntry(const FileSystemObject* other, bool caseSensitive, bool ignoreParent) const
{
    const FileAttributes* o = AsAttributes(other);
    if (o == nullptr || o->m_attributes != m_attributes)
        return false;
    auto same = [caseSensitive](const char* a, const char* b) {
        return (caseSensitive ? strcmp(a, b) : strcasecmp(a, b)) == 0;
    };
    if (!same(GetName(), o->GetName()))
        return false;
    if (!ignoreParent && !same(GetParentPath(), o->GetParentPath()))
        return false;
    return IsTopContainer() || IsRoot() || m_version == o->m_version;
}

VString FileAttributes::GetTypeName() const
{
    if (IsDirectory())
        return VString("Directory");
    if (!IsFile())
        return VString("Link");
    // The file-type definitions name the type once they exist.
    return VString("File");
}

uint32_t FileAttributes::ChangeAttributeBits(uint32_t clear, uint32_t set)
{
    m_attributes = set | (m_attributes & ~clear);
    return m_attributes;
}

void FileAttributes::Serialize(SerialBuffer& out) const
{
    SerialBuffer inner;
    inner.PushInt32(m_attributes);
    inner.PushInt64(m_modificationTime);
    inner.PushInt64(m_size);
    inner.PushString(VString(GetParentPath()));
    inner.PushString(VString(GetName()));
    inner.PushInt32(uint32_t(m_version));
    out.PushBuffer(inner);
}

uint32_t FileAttributes::Deserialize(SerialBuffer& in, FileAttributes** out)
{
    if (out == nullptr)
        return kEngineBadParameter;
    *out = nullptr;
    SerialBuffer inner;
    uint32_t status = in.ReadBuffer(&inner);
    if (status != 0)
        return status;
    if (inner.IsEmpty())
        return 0;
    uint32_t bits = 0;
    uint64_t time = 0, size = 0;
    VString parent, name;
    bool parentUtf8 = false, nameUtf8 = false;
    int32_t version = -1;
    if (inner.ReadInt32(&bits) != 0 || inner.ReadInt64(&time) != 0 || inner.ReadInt64(&size) != 0 ||
        inner.ReadString(&parent, &parentUtf8) != 0 || inner.ReadString(&name, &nameUtf8) != 0 ||
        inner.ReadInt32(&version) != 0)
        return kEngineBadParameter;
    FileAttributes* entry = new FileAttributes();
    entry->m_attributes = bits;
    entry->m_modificationTime = time;
    entry->m_size = size;
    entry->SetParentPathFromServer(parent.GetString(), parentUtf8);
    entry->SetNameFromServer(name.GetString(), nameUtf8);
    entry->m_version = version;
    *out = entry;
    return 0;
}

bool FileAttributes::GetFindData(VFindData& out) const
{
    out = VFindData(ModeFromBits(m_attributes), UInt64ToFileTime(m_accessTime), UInt64ToFileTime(m_modificationTime),
                    m_size, GetName());
    return true;
}

VString FileAttributes::FromServer(const char* text, bool fromUtf8, int length)
{
    VString raw = length < 0 ? VString(text) : VString(text, length, kStringNormal);
    VString decoded;
    AssignServerString(raw.GetString(), fromUtf8, decoded);
    return decoded;
}

void FileAttributes::StoreFromServer(char** field, const char* text, bool fromUtf8, int length)
{
    Store(field, text ? FromServer(text, fromUtf8, length).GetString() : nullptr, -1);
}

void FileAttributes::SetOwnerFromServer(const char* text, bool fromUtf8, int length)
{
    SetOwner(text ? FromServer(text, fromUtf8, length).GetString() : nullptr);
}

void FileAttributes::SetGroupFromServer(const char* text, bool fromUtf8, int length)
{
    SetGroup(text ? FromServer(text, fromUtf8, length).GetString() : nullptr);
}

void FileAttributes::SetNameFromServer(const char* text, bool fromUtf8, int length)
{
    StoreFromServer(&m_name, text, fromUtf8, length);
}

void FileAttributes::SetParentPathFromServer(const char* text, bool fromUtf8, int length)
{
    StoreFromServer(&m_parentPath, text, fromUtf8, length);
}

int FileAttributes::CompareByName(const FileSystemObject* other) const
{
    const FileAttributes* o = AsAttributes(other);
    if (o == nullptr)
        return 0;
    int order = strcasecmp(GetName(), o->GetName());
    if (order != 0)
        return order;
    return m_version < o->m_version ? -1 : m_version > o->m_version ? 1 : 0;
}

int FileAttributes::CompareByType(const FileSystemObject* other) const
{
    const FileAttributes* o = AsAttributes(other);
    if (o == nullptr)
        return 0;
    int order = strcasecmp(GetTypeName().GetString(), o->GetTypeName().GetString());
    if (order != 0)
        return order;
    return strcasecmp(GetExtension().GetString(), o->GetExtension().GetString());
}

int FileAttributes::CompareBySize(const FileSystemObject* other) const
{
    const FileAttributes* o = AsAttributes(other);
    if (o == nullptr || m_size == o->m_size)
        return 0;
    return m_size > o->m_size ? 1 : -1;
}

int FileAttributes::CompareByTime(const FileSystemObject* other) const
{
    const FileAttributes* o = AsAttributes(other);
    if (o == nullptr)
        return 0;
    return m_modificationTime < o->m_modificationTime ? -1 : m_modificationTime > o->m_modificationTime ? 1 : 0;
}

FileSystemObject* FileAttributes::Clone() const
{
    return new FileAttributes(*this);
}

uint32_t FileAttributes::BitsFromMode(uint32_t mode)
{
    return FileSystemObjectAttributes::KindFromMode(mode);
}

uint32_t FileAttributes::ModeFromBits(uint32_t bits)
{
    return FileSystemObjectAttributes::ModeTypeFromKind(bits);
}

void FileAttributes::FromFileSystemObjectAttributes(const FileSystemObjectAttributes& in)
{
    m_mode = in.permissions;
    m_attributes = in.attributes;
    m_creationTime = in.creationTime;
    m_accessTime = in.lastAccessTime;
    m_modificationTime = in.lastWriteTime;
    m_dateOnly = in.dateOnly;
    m_size = in.size;
    m_version = in.version;
    m_kindByte = in.mark;
    m_flagBits = in.aclFlags & 3;
    SetAccessControlList(in.acl);
    m_rootSeparator = char(in.separator);
    SetOwner(VString(in.GetOwner()).GetString());
    SetGroup(VString(in.GetGroup()).GetString());
    SetName(VString(in.GetName()).GetString());
    SetParentPath(VString(in.GetPath()).GetString(), -1);
}

void FileAttributes::ToFileSystemObjectAttributes(FileSystemObjectAttributes& out) const
{
    out.permissions = m_mode;
    out.attributes = m_attributes;
    out.creationTime = m_creationTime;
    out.lastAccessTime = m_accessTime;
    out.lastWriteTime = m_modificationTime;
    out.dateOnly = m_dateOnly;
    out.size = m_size;
    out.version = m_version;
    out.mark = m_kindByte;
    out.aclFlags = m_flagBits;
    out.acl = GetAccessControlList();
    out.separator = uint32_t(uint8_t(m_rootSeparator));
    out.SetOwner(Wide(GetOwner()).GetString(), -1);
    out.SetGroup(Wide(GetGroup()).GetString(), -1);
    out.SetName(Wide(GetName()).GetString(), -1);
    out.SetPath(Wide(GetParentPath()).GetString(), -1);
}

bool ParserSplitPath(IFileSystemParser* parser, const char* path, VArray<FileAttributes*>& chain)
{
    // The callers' chain holds one reference per entry, handed out raw.
    for (FileAttributes* entry : chain)
        if (entry)
            entry->Release();
    chain.RemoveAll();
    if (parser == nullptr)
        return false;
    VArray<FileSystemObjectAttributes> split;
    bool ok = parser->SplitPath(Wide(path).GetString(), &split);
    for (const FileSystemObjectAttributes& part : split) {
        FileAttributes* entry = new FileAttributes();
        entry->FromFileSystemObjectAttributes(part);
        chain.Add(entry);
    }
    return ok;
}

int ParserGetRootEntry(IFileSystemParser* parser, const char* path, FileAttributes** out)
{
    *out = new FileAttributes();
    if (parser == nullptr)
        return -1;
    FileSystemObjectAttributes root;
    int result = parser->GetRootEntry(Wide(path).GetString(), &root);
    (*out)->FromFileSystemObjectAttributes(root);
    return result;
}

bool ParserBuildPath(IFileSystemParser* parser, const FileAttributes& entry, VString& path)
{
    path.Empty();
    if (parser == nullptr)
        return false;
    FileSystemObjectAttributes record;
    entry.ToFileSystemObjectAttributes(record);
    VUnicodeString built;
    if (!parser->BuildPath(record, &built))
        return false;
    path = VString(built);
    return true;
}

bool ParserParseLine(IFileSystemParser* parser, const char* line, bool utf8, FileAttributes& entry, uint32_t* extra)
{
    if (parser == nullptr)
        return false;
    FileSystemObjectAttributes record;
    entry.ToFileSystemObjectAttributes(record);
    uint32_t flags = 0;
    bool ok = parser->ParseLine(line, utf8, &record, extra ? extra : &flags);
    entry.FromFileSystemObjectAttributes(record);
    return ok;
}

bool ParserParseLineBytes(IFileSystemParser* parser, const char* line, FileAttributes& entry, uint32_t* extra)
{
    if (parser == nullptr || line == nullptr)
        return false;
    FileSystemObjectAttributes record;
    entry.ToFileSystemObjectAttributes(record);
    uint32_t flags = 0;
    bool ok = parser->ParseLine(IFileSystemParser::WidenBytes(line).GetString(), &record, extra ? extra : &flags);
    entry.FromFileSystemObjectAttributes(record);
    entry.SetName(IFileSystemParser::NarrowBytes(record.GetName()).GetString());
    entry.SetParentPath(IFileSystemParser::NarrowBytes(record.GetPath()).GetString(), -1);
    return ok;
}

void ParserAdjustName(IFileSystemParser* parser, const FileAttributes& entry, VString& name)
{
    if (parser == nullptr)
        return;
    // ASCII comes back from wide text as it went: such a name is left alone.
    if (!parser->DecoratesNames() && IsAsciiText(name.GetString(), size_t(name.GetLength())))
        return;
    VUnicodeString decorated = VUnicodeString(name);
    // Each file of a transfer comes here, and most parsers leave names as
    // they are: the entry's record is made only for one that does not.
    if (parser->DecoratesNames()) {
        FileSystemObjectAttributes record;
        entry.ToFileSystemObjectAttributes(record);
        parser->DecorateName(record, &decorated);
    }
    name = VString(decorated);
}

namespace {

int CompareTypes(const ListEntry& a, const ListEntry& b)
{
    if (a.typeName == nullptr || b.typeName == nullptr || a.extension == nullptr || b.extension == nullptr)
        return a.attributes->CompareByType(b.attributes);
    int order = strcasecmp(a.typeName, b.typeName);
    return order != 0 ? order : strcasecmp(a.extension, b.extension);
}

}  // namespace

int CompareListEntries(const ListEntry& a, const ListEntry& b, int32_t column)
{
    if (a.attributes == nullptr || b.attributes == nullptr)
        return 0;
    bool descending = column < 0;
    int32_t by = int32_t(uint32_t(column) & 0x7FFFFFFFu);
    int order;
    if (a.isParent)
        order = -1;
    else if (b.isParent)
        order = 1;
    else {
        const FileAttributes& x = *a.attributes;
        const FileAttributes& y = *b.attributes;
        // 0 containers, 1 links, 2 files.
        auto rank = [](const FileAttributes& e) { return e.IsContainer() ? 0 : e.IsLink() ? 1 : 2; };
        int rx = rank(x), ry = rank(y);
        if (rx != ry) {
            order = rx < ry ? -1 : 1;
        } else {
            switch (by) {
            case 1: order = x.CompareBySize(&y); break;
            case 2: order = CompareTypes(a, b); break;
            case 3: order = x.CompareByTime(&y); break;
            default: order = 0; break;
            }
            if (order == 0)
                order = x.CompareByName(&y);
            order = Sign(order);
        }
    }
    return descending ? -order : order;
}
