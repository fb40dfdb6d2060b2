// The INI back end of the configuration store: every key is a folder that
// holds its sub-keys and a file beside it, the folder's path with ".ini"
// appended, that holds the key's values (ini_value_line.h). With a
// personal-data folder, the values of PersonalDataValueNames live in a
// parallel tree under that folder.
//
// A key reads its files at the first value access and writes them back when
// it is closed, only when something changed. Other processes are kept out
// by an fcntl record lock on bytes 0 to 3 of each file: shared while it is
// read, exclusive while it is replaced. A file is replaced by writing a
// temporary file in the same folder and renaming it over the old one while
// the lock is held, so a reader or a failed write never meets half a file.
#pragma once

#include <cstdint>

#include "config/profile_key.h"
#include "config/profile_key_iterator.h"
#include "config/profile_store.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

class VFilePermissions;
class VIniFileData;
class VPathStatus;

// The topic under which the back end reports what it refuses or fails to
// write (the programs' warning level).
const int32_t kIniReportTopic = 101;

// A name or text that a value line cannot hold.
const uint32_t kErrorIniValueRefused = 0xE104009Eu;
// A file whose reading stopped at a line that does not parse.
const uint32_t kErrorIniFileNotRewritten = 0xE104009Fu;
// "An error occurred while writing to file "%1": %2"
const uint32_t kErrorIniFileWrite = 0xA1040093u;

// While one is alive on a thread, its writes do not wait for the disk
// before renaming a file this process found absent or empty: what such a
// file holds came from this run, so a crash can take it back no further than
// to where the run found it. For writes that carry nothing the user set (a
// console run's closing write of its defaults); every other write flushes
// the new file before it takes the old one's place.
class IniUnflushedWrites {
public:
    // An inactive one changes nothing, for callers that decide at run time.
    explicit IniUnflushedWrites(bool active = true);
    ~IniUnflushedWrites();
    IniUnflushedWrites(const IniUnflushedWrites&) = delete;
    IniUnflushedWrites& operator=(const IniUnflushedWrites&) = delete;

private:
    bool m_active;
};

class VIniFileStoreFactory : public VProfileStoreFactory {
public:
    // An empty personal folder keeps personal data in the main files.
    VIniFileStoreFactory(const VString& mainFolder, const VString& personalFolder);
    void SetFolders(const VString& mainFolder, const VString& personalFolder);
    VProfilePrivateStore* CreateStore() override;

    const VString& GetMainFolder() const { return m_mainFolder; }
    const VString& GetPersonalFolder() const { return m_personalFolder; }

private:
    VString m_mainFolder;
    VString m_personalFolder;
};

class VIniFileStore : public VProfilePrivateStore {
public:
    VIniFileStore(const VString& mainFolder, const VString& personalFolder);
    VProfilePrivateKey* CreateRootKey(int flags) override;

private:
    VString m_mainFolder;
    VString m_personalFolder;
};

// Removes the temporary files "<name>.<hex number>" a writer of the file
// left in the folder when it was killed before its rename. Only while the
// file's write lock is held: a live writer makes its temporary file under
// that lock, so any found then is stale.
void RemoveStaleTemporaryFiles(const VString& folder, const VString& name);

// The 22 value names kept in the personal-data file, in their fixed order.
const VArray<VString>& PersonalDataValueNames();
// Index in that list, -1 for any other name (case-sensitive).
int FindPersonalDataValueName(const char* name);

class VIniFileKey : public VProfilePrivateKey {
public:
    // Flags bit 0 creates the folder and, with a personal folder, that one
    // too; a folder that cannot be created leaves its errno as the key's
    // last error. A personal folder equal to the folder (ignoring case)
    // counts as none.
    VIniFileKey(const VString& folder, const VString& personalFolder, bool readOnly,
                const VFilePermissions* permissions, unsigned flags);
    // Writes the files when the key changed and is not read-only.
    ~VIniFileKey() override;
    VIniFileKey(const VIniFileKey&) = delete;
    VIniFileKey& operator=(const VIniFileKey&) = delete;

    bool QueryDword(const char* name, DWORD& value) override;
    bool QueryString(const char* name, VString& value) override;
    bool QueryBinary(const char* name, void* buffer, uint32_t& size) override;
    bool QueryMultiString(const char* name, VStringArray& value) override;
    // Refused, with the key's last error set and a report, when the name or
    // text cannot be stored in a value line.
    bool SetDword(const char* name, DWORD value) override;
    bool SetString(const char* name, const VString& value) override;
    bool SetBinary(const char* name, const void* data, uint32_t size) override;
    bool SetMultiString(const char* name, const VStringArray& value) override;
    bool DeleteValue(const char* name) override;
    bool DeleteSubKey(const char* name) override;
    bool SubKeyExists(const char* name) override;
    bool IsWritable() override { return !m_readOnly; }
    // Its ".ini" file.
    bool HasReadOnlyFile() override;
    VReportMessageParams* GetLastError() override { return &m_lastError; }
    // Re-reads both files over the values held and writes them again.
    void Flush() override;
    // Moves the values of path + ".ini" into the main file and removes it.
    void MergePersonalData(const char* path) override;
    VProfilePrivateKey* OpenSubKey(const char* name, const VFilePermissions* permissions,
                                   unsigned flags) override;
    VProfilePrivateKeyIterator* CreateIterator(bool values) override;

    const VString& GetFolder() const { return m_folder; }
    const VString& GetPersonalFolder() const { return m_personalFolder; }

    class Map;
    class Iterator;

private:
    struct FileState;

    void Load();
    void CreateTable();
    const VIniFileData* Find(const char* name);
    bool Store(const char* name, VIniFileData* value);
    bool Refuse(const char* name);
    // Reads path over the table; personal tells which of the two files it
    // stands for when its reading stops early.
    void ReadFile(const VString& path, bool personal);
    bool WriteFiles();

    VString m_folder;
    VString m_personalFolder;
    Map* m_table;
    bool m_dirty;
    bool m_readOnly;
    VPathStatus* m_fileStatus;
    VReportMessageParams m_lastError;
    VFilePermissions* m_permissions;
    // The line at which reading of the main or the personal file stopped,
    // 0 when it was read to its end.
    int m_mainStoppedAt;
    int m_personalStoppedAt;
    VString m_personalReadPath;
};
