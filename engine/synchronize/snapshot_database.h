// The snapshot of a two-way synchronize: name, time, size and kind of every
// entry as it was when both sides last agreed, in an SQLite 3 file. It is
// addressed like a folder tree: an entry path runs from the root record
// (index 0) down to the entry; a folder's children are read with an
// enumeration that ends with "There are no more files.".
//
// Every value is bound as a statement parameter. Times are 64-bit file
// times and read back as written. The writes of one folder can be grouped
// with BeginBatch/EndBatch into one transaction.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/files/find_data.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

struct sqlite3;
struct sqlite3_stmt;

typedef std::vector<VFindData> EntryPath;

class DatabaseFileSystem {
public:
    DatabaseFileSystem();
    virtual ~DatabaseFileSystem();
    DatabaseFileSystem(const DatabaseFileSystem&) = delete;
    DatabaseFileSystem& operator=(const DatabaseFileSystem&) = delete;

    // Opens or creates the file and its schema. A file that is not a
    // snapshot of this schema fails with "SQL command (%1) failed: %2".
    bool Open(const char* path, VReportMessageParams* errors);
    bool Close();
    bool IsOpen() const { return m_db != nullptr; }
    bool Clear(VReportMessageParams* errors);

    bool StorePath(const EntryPath& path, VReportMessageParams* errors);
    bool DeletePath(const EntryPath& path, VReportMessageParams* errors);

    // Handle 1, or -1 (code 2 in errors when the entry is not stored).
    int OpenEnumeration(const EntryPath& path, VReportMessageParams* errors);
    bool ReadNext(int handle, VFindData& out, VReportMessageParams* errors);
    bool CloseEnumeration(int handle, VReportMessageParams* errors);

    bool GetConfigValue(const char* name, VString& value, VReportMessageParams* errors);
    bool SetConfigValue(const char* name, const char* value, VReportMessageParams* errors);
    bool GetPaths(VString& source, VString& target, VReportMessageParams* errors);
    bool SetPaths(const char* source, const char* target, VReportMessageParams* errors);

    // One transaction around the writes of a folder; EndBatch commits.
    // Without a batch every statement commits on its own.
    bool BeginBatch(VReportMessageParams* errors);
    bool EndBatch(VReportMessageParams* errors);

    // Attribute flags of a mode's file type, and the mode rebuilt from them.
    static uint32_t FlagsFromMode(uint32_t mode);
    static uint32_t ModeFromFlags(uint32_t flags);

private:
    struct Value {
        enum Kind { kNull, kInteger, kText } kind;
        int64_t integer;
        VString text;
    };
    enum RowKind { kNoRows, kEntryRows, kConfigRows };

    sqlite3_stmt* Prepared(const char* sql);
    bool Execute(const char* sql, const std::vector<Value>& values, RowKind rows, VReportMessageParams* errors);
    void ReadEntryRow(sqlite3_stmt* statement);
    void ReadConfigRow(sqlite3_stmt* statement);
    bool SelectChildren(int64_t parent, VReportMessageParams* errors);
    bool DeleteChildren(int64_t parent, VReportMessageParams* errors);
    bool GetRootId(int64_t& id, VReportMessageParams* errors);
    bool FindChild(int64_t parent, const VString& name, int64_t& id, VReportMessageParams* errors);
    bool ResolvePath(const EntryPath& path, int64_t& id, VReportMessageParams* errors);
    void ClearRows();

    sqlite3* m_db;
    std::map<const char*, sqlite3_stmt*> m_statements;
    std::vector<int64_t> m_rowIds;
    int m_enumeration;
    std::vector<VFindData> m_rows;
    size_t m_position;
    VString m_configValue;
    bool m_inBatch;
};
