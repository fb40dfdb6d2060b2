// The engine's record of one directory entry of any side: a local file, a
// remote listing entry, a server's root, or an entry rebuilt from a restart
// record. FileSystemObject is its interface; FileAttributes the only kind.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "filesystems/file_system_attributes.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/files/find_data.h"
#include "foundation/text/vstring.h"

class SerialBuffer;
class IFileSystemParser;

class FileSystemObject : public VUnknown<IUnknown> {
public:
    virtual int GetObjectType() const = 0;
    virtual bool IsFile() const = 0;
    virtual bool IsDirectoryEntry() const = 0;
    virtual bool IsContainer() const = 0;
    virtual bool IsLink() const = 0;
    virtual bool Equals(const FileSystemObject* other) const = 0;
    virtual bool IsSameEntry(const FileSystemObject* other, bool caseSensitive, bool ignoreParent) const = 0;
    virtual bool HasPermissions() const = 0;
    virtual bool SuppressesPermissions() const = 0;
    virtual bool IsHidden() const = 0;
    virtual bool IsNotRoot() const = 0;
    virtual bool IsNotRootEntry() const = 0;
    virtual const char* GetName() const = 0;
    virtual const char* GetParentPath() const = 0;
    virtual uint64_t GetSize() const = 0;
    virtual const uint64_t* GetModificationTime() const = 0;
    virtual VString GetTypeName() const = 0;
    virtual uint32_t GetAttributeBits() const = 0;
    virtual uint32_t ChangeAttributeBits(uint32_t clear, uint32_t set) = 0;
    virtual uint32_t GetKindByte() const = 0;
    virtual void Serialize(SerialBuffer& out) const = 0;
    virtual bool GetFindData(VFindData& out) const = 0;
    virtual void SetParentPath(const char* text, int length) = 0;
    virtual int CompareByName(const FileSystemObject* other) const = 0;
    virtual int CompareByType(const FileSystemObject* other) const = 0;
    virtual int CompareBySize(const FileSystemObject* other) const = 0;
    virtual int CompareByTime(const FileSystemObject* other) const = 0;
    virtual FileSystemObject* Clone() const = 0;
};

class FileAttributes : public FileSystemObject {
public:
    // Attribute bits.
    enum : uint32_t {
        kFolder = 0x10,
        kLink = 0x40,
        kRegularFile = 0x80,
        kSpecial = 0x2000,
        kTopContainer = 0x10000,
        kRootShare = 0x20000,
        kRootRemovable = 0x40000,
        kRootDrive = 0x80000,
        kRootCdRom = 0x100000,
        kRootRamDisk = 0x200000,
        kRootOther = 0x400000,
        kRootBits = 0xFE0000,
    };
    static const int kObjectType = 2;

    FileAttributes();
    explicit FileAttributes(const VFindData& data);
    FileAttributes(const FileAttributes& other);
    FileAttributes& operator=(const FileAttributes&) = delete;
    ~FileAttributes() override;

    void CopyFrom(const FileAttributes& other);
    void Reset();

    // FileSystemObject.
    int GetObjectType() const override { return kObjectType; }
    bool IsFile() const override;
    bool IsDirectoryEntry() const override;
    bool IsContainer() const override;
    bool IsLink() const override { return (m_attributes & kLink) != 0; }
    bool Equals(const FileSystemObject* other) const override;
    bool IsSameEntry(const FileSystemObject* other, bool caseSensitive, bool ignoreParent) const override;
    bool HasPermissions() const override { return true; }
    bool SuppressesPermissions() const override { return false; }
    bool IsHidden() const override { return GetName()[0] == '.'; }
    bool IsNotRoot() const override { return (m_attributes & (kTopContainer | kRootBits)) == 0; }
    bool IsNotRootEntry() const override { return IsNotRoot(); }
    const char* GetName() const override { return Text(m_name); }
    uint64_t GetSize() const override { return m_size; }
    const uint64_t* GetModificationTime() const override { return &m_modificationTime; }
    VString GetTypeName() const override;
    uint32_t GetAttributeBits() const override { return m_attributes; }
    uint32_t ChangeAttributeBits(uint32_t clear, uint32_t set) override;
    uint32_t GetKindByte() const override { return m_kindByte; }
    void Serialize(SerialBuffer& out) const override;
    bool GetFindData(VFindData& out) const override;
    void SetParentPath(const char* text, int length) override { Store(&m_parentPath, text, length); }
    int CompareByName(const FileSystemObject* other) const override;
    int CompareByType(const FileSystemObject* other) const override;
    int CompareBySize(const FileSystemObject* other) const override;
    int CompareByTime(const FileSystemObject* other) const override;
    FileSystemObject* Clone() const override;

    // Tests.
    bool IsDirectory() const { return (m_attributes & kFolder) != 0; }
    bool IsLinkToDirectory() const { return (m_attributes & (kLink | kFolder)) == (kLink | kFolder); }
    bool IsLinkToFile() const;
    // A device, pipe or socket, or a link to one: opening it may block or
    // never end, so it is not copied.
    bool IsSpecial() const { return (m_attributes & kSpecial) && !(m_attributes & (kFolder | kRegularFile)); }
    bool IsTopContainer() const { return (m_attributes & kTopContainer) != 0; }
    bool IsRoot() const { return (m_attributes & kRootBits) != 0; }
    bool IsSubfolder() const;
    bool IsDotEntry() const;

    // Texts; an unset one reads as "".
    const char* GetOwner() const { return m_owner ? m_owner->text : ""; }
    const char* GetGroup() const { return m_group ? m_group->text : ""; }
    const char* GetParentPath() const override { return Text(m_parentPath); }
    VString GetExtension() const;
    // Length -1: up to the NUL. An empty text leaves the field unset.
    void SetOwner(const char* text, int length = -1) { StoreShared(&m_owner, text, length); }
    void SetGroup(const char* text, int length = -1) { StoreShared(&m_group, text, length); }
    void SetName(const char* text, int length = -1) { Store(&m_name, text, length); }
    // Server forms: decoded from UTF-8 first when fromUtf8 is set.
    void SetOwnerFromServer(const char* text, bool fromUtf8, int length = -1);
    void SetGroupFromServer(const char* text, bool fromUtf8, int length = -1);
    void SetNameFromServer(const char* text, bool fromUtf8, int length = -1);
    void SetParentPathFromServer(const char* text, bool fromUtf8, int length = -1);

    // Plain fields.
    uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { m_mode = mode; }
    void SetAttributeBits(uint32_t bits) { m_attributes = bits; }
    uint64_t GetCreationTime() const { return m_creationTime; }
    uint64_t GetAccessTime() const { return m_accessTime; }
    void SetCreationTime(uint64_t t) { m_creationTime = t; }
    void SetAccessTime(uint64_t t) { m_accessTime = t; }
    // A time set here is exact; a listing that gave only the day says so after.
    void SetModificationTime(uint64_t t)
    {
        m_modificationTime = t;
        m_dateOnly = false;
    }
    bool IsDateOnly() const { return m_dateOnly; }
    void SetDateOnly(bool dateOnly) { m_dateOnly = dateOnly; }
    void SetSize(uint64_t size) { m_size = size; }
    int32_t GetVersion() const { return m_version; }
    void SetVersion(int32_t version) { m_version = version; }
    void SetKindByte(uint8_t kind) { m_kindByte = kind; }
    uint8_t GetFlagBits() const { return m_flagBits; }
    // The server's access-control list, when its flags say it sent one.
    bool HasAccessControlList() const { return (m_flagBits & 3) != 0; }
    const VArray<FileSystemObjectAttributes::AccessControlEntry>& GetAccessControlList() const;
    char GetRootSeparator() const { return m_rootSeparator; }

    // Attribute bits of a mode's file type, and back.
    static uint32_t BitsFromMode(uint32_t mode);
    static uint32_t ModeFromBits(uint32_t bits);

    // The file systems' entry record, each way (texts in the locale's encoding).
    void FromFileSystemObjectAttributes(const FileSystemObjectAttributes& in);
    void ToFileSystemObjectAttributes(FileSystemObjectAttributes& out) const;

    // The restart-record form: 0 and a new entry (null for an empty record),
    // 0xE10C0005 for a missing out pointer or a field that cannot be read.
    static uint32_t Deserialize(SerialBuffer& in, FileAttributes** out);

private:
    // An owner or group text, shared by the entries that name the same one
    // (a listing's entries mostly do): counted, never changed.
    struct SharedText {
        mutable std::atomic<uint32_t> references;
        char text[1];
    };
    using AccessControlList = VArray<FileSystemObjectAttributes::AccessControlEntry>;

    static const char* Text(const char* text) { return text ? text : ""; }
    static void Store(char** field, const char* text, int length);
    static void StoreShared(const SharedText** field, const char* text, int length);
    static void DropShared(const SharedText* shared);
    static void StoreFromServer(char** field, const char* text, bool fromUtf8, int length);
    static VString FromServer(const char* text, bool fromUtf8, int length);
    void SetAccessControlList(const AccessControlList& acl);
    void FreeTexts();

    uint32_t m_mode;
    uint32_t m_attributes;
    uint64_t m_creationTime;
    uint64_t m_accessTime;
    uint64_t m_modificationTime;
    uint64_t m_size;
    int32_t m_version;
    uint8_t m_kindByte;
    uint8_t m_flagBits;
    bool m_dateOnly = false;
    char m_rootSeparator;
    // Most entries have none: only those that do pay for it.
    std::unique_ptr<AccessControlList> m_acl;
    const SharedText* m_owner;
    const SharedText* m_group;
    char* m_name;
    char* m_parentPath;
};

// Reads one saved entry: 0 with a new entry (null for an empty record), or
// the failure. FileAttributes::Deserialize is the reader of restart records.
typedef uint32_t (*EntryReader)(SerialBuffer& in, FileAttributes** out);

// The site's listing parser run on FileAttributes.
bool ParserSplitPath(IFileSystemParser* parser, const char* path, VArray<FileAttributes*>& chain);
int ParserGetRootEntry(IFileSystemParser* parser, const char* path, FileAttributes** out);
bool ParserBuildPath(IFileSystemParser* parser, const FileAttributes& entry, VString& path);
bool ParserParseLine(IFileSystemParser* parser, const char* line, bool utf8, FileAttributes& entry, uint32_t* extra);
// The same, the line read one byte per character: name and folder come back
// as the bytes listed, for a line IFileSystemParser::IsReadable refuses.
bool ParserParseLineBytes(IFileSystemParser* parser, const char* line, FileAttributes& entry, uint32_t* extra);
void ParserAdjustName(IFileSystemParser* parser, const FileAttributes& entry, VString& name);

// Order of two rows of a file list: the parent row first, then folders,
// links and files, each by the column (1 size, 2 type, 3 time, else name;
// ties broken by name). A negative column (bit 31 set) sorts descending.
// A list may hand in each row's type name and extension, made once, so that
// a sort by type builds none.
struct ListEntry {
    const FileAttributes* attributes;
    bool isParent;
    const char* typeName = nullptr;
    const char* extension = nullptr;
};
int CompareListEntries(const ListEntry& a, const ListEntry& b, int32_t column);
