// The database of accepted host keys: one folder holding an RFC 4716 file
// per key and the index "HostKeyDB.txt" (one "protocol,host,address:port,
// file" line per key), or the older index "hostsmap.txt", which is read
// while "HostKeyDB.txt" does not exist and converted on the first change.
//
// Changes of the index (appends and rewrites) are made under an exclusive
// flock on the folder, and a rewrite reads the index inside that lock, so
// that programs sharing the folder do not lose each other's additions.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

class IString;
class VTextFile;

namespace SSH2 {

class PublicKey;

// An entry as a listed row names it.
struct HostKeyEntryName {
    const char* host;
    const char* address;
    uint16_t port;
    bool ssh1;
};

class IHostKeyDatabase : public IUnknown {
public:
    // Loads the entries that match; their number.
    virtual int Load(const char* host, const char* address, uint16_t port, bool ssh1) = 0;
    virtual void First() = 0;
    virtual bool Next() = 0;
    // The current entry; VArray<Entry>::OutOfRange without one.
    virtual uint16_t GetPort() = 0;
    virtual const char* GetHost() = 0;
    virtual const char* GetAddress() = 0;
    virtual bool GetKind() = 0;
    virtual bool FindKey(PublicKey* key) = 0;
    // The whole key file and its open descriptor (holding a shared lock),
    // both handed back with ReleaseEntryFileInfo.
    virtual bool GetEntryFileInfo(unsigned char** data, uint32_t* size, int* handle) = 0;
    virtual bool GetEntryKey(IString* sha1, IString* md5, IString* sha256) = 0;
    virtual void ReleaseEntryFileInfo(unsigned char* data, int handle) = 0;
    virtual bool AddKey(PublicKey* key, const char* host, const char* address, uint16_t port, bool ssh1) = 0;
    virtual bool ReplaceEntryKey(PublicKey* key) = 0;
    virtual bool RemoveEntry() = 0;
    // Removes the entry each name gives, in order, leaving the index and the
    // key files as Load with the name, a walk to the entry with exactly that
    // host, address, port and kind, and RemoveEntry would for each in turn,
    // but with one rewrite under one lock. Stops at the first name without
    // an entry or at an error, the entries before it staying removed;
    // `*removed` is their number. True when every one went.
    virtual bool RemoveEntries(const HostKeyEntryName* names, int count, int* removed) = 0;
    // 0, or the system error number (EEXIST when the target exists and
    // overwrite is false).
    virtual int CopyEntryTo(const char* folder, bool overwrite) = 0;
    virtual VReportMessageParams* GetLastError() = 0;
};

class HostKeyDatabase : public VUnknown<IHostKeyDatabase> {
public:
    struct Entry {
        bool isSsh1 = false;
        uint16_t port = 0;
        VString host;
        VString address;
        VString keyFileName;
    };

    explicit HostKeyDatabase(const char* folder);
    ~HostKeyDatabase() override;

    int Load(const char* host, const char* address, uint16_t port, bool ssh1) override;
    void First() override { m_position = 0; }
    bool Next() override;
    uint16_t GetPort() override { return Current().port; }
    const char* GetHost() override { return Current().host.GetString(); }
    const char* GetAddress() override { return Current().address.GetString(); }
    bool GetKind() override { return Current().isSsh1; }
    bool FindKey(PublicKey* key) override;
    bool GetEntryFileInfo(unsigned char** data, uint32_t* size, int* handle) override;
    bool GetEntryKey(IString* sha1, IString* md5, IString* sha256) override;
    void ReleaseEntryFileInfo(unsigned char* data, int handle) override;
    bool AddKey(PublicKey* key, const char* host, const char* address, uint16_t port, bool ssh1) override;
    bool ReplaceEntryKey(PublicKey* key) override;
    bool RemoveEntry() override;
    bool RemoveEntries(const HostKeyEntryName* names, int count, int* removed) override;
    int CopyEntryTo(const char* folder, bool overwrite) override;
    VReportMessageParams* GetLastError() override { return &m_error; }

    const VString& GetIndexPath() const { return m_indexPath; }

    // Line parsers of the two index formats; false for a line that is no
    // entry (comments, other text, unsafe key-file names).
    static bool ParseIndexLine(const VString& line, Entry& entry);
    static bool ParseOldIndexLine(const VString& line, Entry& entry);
    // A numeric address in its canonical text, any other text unchanged.
    static VString CanonicalHost(const char* text);

private:
    class FolderLock;
    struct IndexLine;

    Entry& Current();
    VString Folder() const;
    VString KeyFilePath(const Entry& entry) const;
    // Opens "HostKeyDB.txt", else "hostsmap.txt"; false when neither can be
    // read (the error set unless the index is missing).
    bool OpenIndex(VTextFile& file, bool& oldFormat);
    bool CreateKeyFileFor(Entry& entry);
    bool WriteEntryLine(VTextFile& file, Entry& entry, const VString& path);
    // Load's choice of entries; the wanted names already canonical.
    static bool Matches(const Entry& entry, const char* host, const char* address, uint16_t port, bool ssh1,
                        const VString& wantedHost, const VString& wantedAddress);
    // The text a rewrite puts in place of an entry's line.
    static VString EntryLineText(const Entry& entry);
    bool ReadIndexLines(std::vector<IndexLine>& lines, VTextFile& temp, VString& tempPath);
    bool TakeOut(std::vector<IndexLine>& lines, size_t rewrites, const Entry& gone);
    bool ReplaceIndex(std::vector<IndexLine>& lines, size_t rewrites, VTextFile& temp, const VString& tempPath);
    bool Rewrite(const Entry* leaveOut);
    void SetFileError(uint32_t code, const VString& path, int error);

    VString m_indexPath;
    VArray<Entry> m_entries;
    int m_position;
    VReportMessageParams m_error;
};

// A new database for the folder, with one reference for the caller.
IHostKeyDatabase* CreateHostKeyDatabase(const char* folder);

}  // namespace SSH2
