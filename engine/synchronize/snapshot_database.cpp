/*
 * Keeps a tree of file entries in a SQLite file, one row per entry linked to its parent by id,
 * next to a small table of named settings. Calls that take a path start at the root row and look
 * up one name per level to reach the entry's id. Every query goes through Execute, which reuses
 * prepared statements and leaves its result in shared members, so a result has to be used or
 * copied before the next query runs. Open comes first, since without a connection Execute only
 * fails. Writes may be grouped in a batch, which Close commits if it is still open.
 */
#include "engine/synchronize/snapshot_database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/base/engine_status.h"
#include "foundation/time/time_functions.h"

namespace {

// Besides being reported, this code steers the flow: StorePath inserts what is missing when it
// sees it, and DeletePath counts it as success.
const uint32_t kNotFound = 2;
const uint32_t kOpenFailed = 0xE13D0054;
const uint32_t kSqlFailed = 0xE13D0055;
const uint32_t kDuplicateName = 0xE13D0056;
const uint32_t kConfigNotFound = 0xE13D0057;
const uint32_t kNoMoreFiles = 0xE10C0002;

// These bits are what the attrs column holds on disk, so changing a value would misread databases
// already written.
const uint32_t kFlagFolder = 16;
const uint32_t kFlagLink = 64;
const uint32_t kFlagFile = 128;
const uint32_t kFlagSpecial = 8192;

// An existing table is kept as it is, whatever its columns, which is why the row readers check
// column names. Nothing in the schema ties parentid to id, so removing a folder's row does not
// remove the rows below it; DeleteChildren does that.
const char kCreateEntries[] =
    "CREATE TABLE IF NOT EXISTS direntries (id INTEGER PRIMARY KEY, parentid INTEGER, name TEXT, mtime DATE, "
    "size INTEGER, attrs INTEGER)";
// The index speeds up the lookup by parent and name but is not unique, so the lookups themselves
// have to check for duplicates.
const char kCreateIndex[] = "CREATE INDEX IF NOT EXISTS deindex ON direntries (parentid, name)";
const char kCreateConfig[] = "CREATE TABLE IF NOT EXISTS config (id INTEGER PRIMARY KEY, name TEXT, value TEXT)";
// The selects on this table take all columns, and ReadEntryRow reads them by position, so the
// column order of the table matters.
const char kSelectChildren[] = "SELECT * FROM direntries WHERE parentid = ?";
// The root is the row without a parent. It needs IS NULL because a comparison with = never matches
// NULL in SQL.
const char kSelectRoot[] = "SELECT * FROM direntries WHERE parentid IS NULL";
const char kSelectChild[] = "SELECT * FROM direntries WHERE parentid = ? AND name = ?";
const char kInsertRoot[] = "INSERT INTO direntries (parentid, name, attrs) VALUES (NULL, ?, ?)";
const char kInsertEntry[] = "INSERT INTO direntries (parentid, name, mtime, size, attrs) VALUES (?, ?, ?, ?, ?)";
// Name and parent stay untouched and the id survives, so the rows of a folder's children remain
// attached after an update.
const char kUpdateEntry[] = "UPDATE direntries SET mtime = ?, size = ?, attrs = ? WHERE id = ?";
const char kDeleteEntry[] = "DELETE FROM direntries WHERE id = ?";
const char kDeleteChildren[] = "DELETE FROM direntries WHERE parentid = ?";
const char kDeleteAllEntries[] = "DELETE FROM direntries";
const char kDeleteAllConfig[] = "DELETE FROM config";
const char kSelectConfig[] = "SELECT id, name, value FROM config WHERE name = ?";
const char kInsertConfig[] = "INSERT INTO config (name, value) VALUES (?, ?)";
const char kUpdateConfig[] = "UPDATE config SET value = ? WHERE id = ?";

void Report(VReportMessageParams* errors, uint32_t code)
{
    if (errors)
        errors->Reset(code);
}

void Report(VReportMessageParams* errors, uint32_t code, const char* argument)
{
    if (!errors)
        return;
    errors->Reset(code);
    errors->AddArgument(argument);
}

VString ToUtf8(const char* text)
{
    VString out;
    MakeServerString(text, out, true);
    return out;
}

VString FromUtf8(const char* text)
{
    VString out;
    AssignServerString(text, true, out);
    return out;
}

// A column as a number: NULL reads as 0; text must be all decimal digits.
bool ReadNumber(sqlite3_stmt* statement, int column, bool isSigned, uint64_t limit, int64_t& out)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        out = 0;
        return true;
    case SQLITE_INTEGER:
        out = sqlite3_column_int64(statement, column);
        // The lower bound is one further from zero than the upper one, as in two's complement: a
        // limit of INT64_MAX gives -INT64_MAX - 1, which is INT64_MIN, without overflow.
        if (isSigned)
            return out >= -int64_t(limit) - 1 && out <= int64_t(limit);
        // SQLite integers are signed, so an unsigned 64-bit value above INT64_MAX comes back
        // negative: UINT64_MAX is stored as -1. Negative numbers are therefore accepted when the
        // full 64-bit range is asked for, and the caller's cast restores the value.
        return out >= 0 || limit == UINT64_MAX;
    case SQLITE_TEXT: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        if (!text || !*text)
            return false;
        const char* digits = text;
        if (isSigned && *digits == '-')
            ++digits;
        // The characters are checked first because strtoll and strtoull skip leading blanks and
        // stop quietly at a foreign character: "12ab" would otherwise read as 12.
        for (const char* p = digits; *p; ++p)
            if (*p < '0' || *p > '9')
                return false;
        // The conversions set errno on overflow but do not clear it on success, so an old error
        // would look like a new one.
        errno = 0;
        if (isSigned) {
            long long v = strtoll(text, nullptr, 10);
            if (errno || v > int64_t(limit) || v < -int64_t(limit) - 1)
                return false;
            out = v;
        } else {
            unsigned long long v = strtoull(text, nullptr, 10);
            if (errno || v > limit)
                return false;
            out = int64_t(v);
        }
        return true;
    }
    // Floating-point and blob columns are refused, not converted.
    default:
        return false;
    }
}

bool ColumnNamed(sqlite3_stmt* statement, int column, const char* name)
{
    const char* actual = sqlite3_column_name(statement, column);
    return actual && strcmp(actual, name) == 0;
}

}  // namespace

DatabaseFileSystem::DatabaseFileSystem() : m_db(nullptr), m_enumeration(-1), m_position(0), m_inBatch(false) {}

DatabaseFileSystem::~DatabaseFileSystem()
{
    Close();
}

// Only the type bits of the mode count; permissions are dropped. A mode without a known type, 0
// included, becomes a plain file.
uint32_t DatabaseFileSystem::FlagsFromMode(uint32_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return kFlagFolder;
    case S_IFLNK:
        return kFlagLink;
    case S_IFCHR:
    case S_IFBLK:
    case S_IFIFO:
    case S_IFSOCK:
        return kFlagSpecial;
    default:
        return kFlagFile;
    }
}

// Not an exact inverse of FlagsFromMode: character devices, pipes and sockets share one flag with
// block devices and all come back as S_IFBLK. The order of the tests decides when several bits are
// set, so 64 + 16 gives a link, not a folder.
uint32_t DatabaseFileSystem::ModeFromFlags(uint32_t flags)
{
    if (flags & kFlagLink)
        return S_IFLNK;
    if (flags & kFlagFolder)
        return S_IFDIR;
    if (flags & kFlagSpecial)
        return S_IFBLK;
    if (flags & kFlagFile)
        return S_IFREG;
    return 0;
}

bool DatabaseFileSystem::Open(const char* path, VReportMessageParams* errors)
{
    Close();
    VString file = ToUtf8(path);
    int rc = sqlite3_open_v2(file.GetString(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        if (errors) {
            errors->Reset(kOpenFailed);
            errors->AddArgument(path);
            errors->AddFormattedArgument("%1!d!", uint32_t(rc));
            errors->AddArgument(rc == SQLITE_MISUSE ? "Misuse" : FromUtf8(sqlite3_errmsg(m_db)).GetString());
        }
        // SQLite normally hands out a handle even when opening fails. It has to be released, but
        // only after its error message has been read above.
        Close();
        return false;
    }
    // A damaged file must fail its statement, never wait on a lock.
    sqlite3_busy_timeout(m_db, 2000);
    // SQLite reads the file lazily, so a file that is no database often opens without error and
    // fails only at these first statements.
    for (const char* sql : {kCreateEntries, kCreateIndex, kCreateConfig}) {
        if (!Execute(sql, {}, kNoRows, errors)) {
            Close();
            return false;
        }
    }
    return true;
}

bool DatabaseFileSystem::Close()
{
    if (m_db) {
        // An unfinished batch is committed, not rolled back. This has to happen while the
        // connection still exists.
        if (m_inBatch)
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        // Prepared statements belong to their connection. They are finalized before it closes, and
        // the map is emptied so that Prepared cannot return a stale statement after the next Open.
        for (auto& entry : m_statements)
            sqlite3_finalize(entry.second);
        m_statements.clear();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_inBatch = false;
    m_enumeration = -1;
    ClearRows();
    return true;
}

void DatabaseFileSystem::ClearRows()
{
    m_rows.clear();
    m_rowIds.clear();
}

// Binds the values to the statement's parameters in order, steps it to the end and collects rows
// as `rows` asks. The ids of the previous query are dropped on every call, even for kNoRows, while
// the previous entry rows go only when new entry rows are requested.
bool DatabaseFileSystem::Execute(const char* sql, const std::vector<Value>& values, RowKind rows,
                                 VReportMessageParams* errors)
{
    m_rowIds.clear();
    if (rows == kEntryRows)
        m_rows.clear();
    auto fail = [&](sqlite3_stmt* statement) {
        if (errors) {
            errors->Reset(kSqlFailed);
            errors->AddArgument(sql);
            errors->AddArgument(m_db ? FromUtf8(sqlite3_errmsg(m_db)).GetString() : "not open");
        }
        // The statement stays cached, so it must be reset even after a failure: SQLite refuses to
        // bind to a statement that is still running, and it could go on holding a lock.
        if (statement) {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
        return false;
    };
    if (!m_db)
        return fail(nullptr);
    sqlite3_stmt* statement = Prepared(sql);
    if (!statement)
        return fail(nullptr);
    // SQLite counts parameters from 1, not 0.
    int index = 1;
    for (const Value& value : values) {
        int rc = SQLITE_OK;
        if (value.kind == Value::kNull) {
            rc = sqlite3_bind_null(statement, index);
        } else if (value.kind == Value::kInteger) {
            rc = sqlite3_bind_int64(statement, index, value.integer);
        } else {
            VString utf8 = ToUtf8(value.text.GetString());
            // SQLITE_TRANSIENT makes SQLite copy the text; utf8 is destroyed at the end of this
            // block, before the statement is stepped.
            rc = sqlite3_bind_text(statement, index, utf8.GetString(), -1, SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return fail(statement);
        ++index;
    }
    for (;;) {
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return fail(statement);
        if (rows == kEntryRows)
            ReadEntryRow(statement);
        else if (rows == kConfigRows)
            ReadConfigRow(statement);
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return true;
}

sqlite3_stmt* DatabaseFileSystem::Prepared(const char* sql)
{
    // The texts are this file's constants: one prepared statement each.
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    sqlite3_stmt* statement = nullptr;
    // A statement that fails to prepare is not cached, so the next call with the same text tries
    // again.
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    m_statements[sql] = statement;
    return statement;
}

// Row and id are appended together at the very end, so that within one entry query m_rows[i] and
// m_rowIds[i] describe the same entry. A row that fails a check is left out, and the query still
// succeeds.
void DatabaseFileSystem::ReadEntryRow(sqlite3_stmt* statement)
{
    if (sqlite3_column_count(statement) < 6 || !ColumnNamed(statement, 0, "id") ||
        !ColumnNamed(statement, 2, "name") || !ColumnNamed(statement, 3, "mtime") ||
        !ColumnNamed(statement, 4, "size") || !ColumnNamed(statement, 5, "attrs"))
        return;
    int64_t id = 0, mtime = 0, size = 0, attrs = 0;
    if (!ReadNumber(statement, 0, true, INT64_MAX, id) || !ReadNumber(statement, 3, false, UINT64_MAX, mtime) ||
        !ReadNumber(statement, 4, false, UINT64_MAX, size) || !ReadNumber(statement, 5, false, UINT32_MAX, attrs))
        return;
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
    FILETIME none = UInt64ToFileTime(0);
    // Only one time is stored, the last write time; the other time passed here is zero. The root
    // row is inserted without time and size, and both read as 0.
    m_rows.emplace_back(ModeFromFlags(uint32_t(attrs)), none, UInt64ToFileTime(uint64_t(mtime)), uint64_t(size),
                        FromUtf8(name ? name : "").GetString());
    m_rowIds.push_back(id);
}

// With several matching rows the last value wins here, and Execute does not clear an old value.
// Callers therefore look at the number of ids before they use m_configValue.
void DatabaseFileSystem::ReadConfigRow(sqlite3_stmt* statement)
{
    if (sqlite3_column_count(statement) < 3 || !ColumnNamed(statement, 0, "id") ||
        !ColumnNamed(statement, 1, "name") || !ColumnNamed(statement, 2, "value"))
        return;
    int64_t id = 0;
    if (!ReadNumber(statement, 0, true, INT64_MAX, id))
        return;
    const char* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
    m_configValue = FromUtf8(value ? value : "");
    m_rowIds.push_back(id);
}

// The root row goes too, so the next StorePath creates it afresh.
bool DatabaseFileSystem::Clear(VReportMessageParams* errors)
{
    return Execute(kDeleteAllEntries, {}, kNoRows, errors) && Execute(kDeleteAllConfig, {}, kNoRows, errors);
}

// Batches do not nest: a second call changes nothing, and a single EndBatch ends the transaction.
// The flag is set only after BEGIN succeeded, so no COMMIT is sent for a transaction that never
// started.
bool DatabaseFileSystem::BeginBatch(VReportMessageParams* errors)
{
    if (m_inBatch)
        return true;
    if (!Execute("BEGIN", {}, kNoRows, errors))
        return false;
    m_inBatch = true;
    return true;
}

bool DatabaseFileSystem::EndBatch(VReportMessageParams* errors)
{
    if (!m_inBatch)
        return true;
    m_inBatch = false;
    return Execute("COMMIT", {}, kNoRows, errors);
}

bool DatabaseFileSystem::SelectChildren(int64_t parent, VReportMessageParams* errors)
{
    return Execute(kSelectChildren, {{Value::kInteger, parent, {}}}, kEntryRows, errors);
}

// An empty database yields kNotFound, which StorePath takes as the sign to create the root. More
// than one root is an error, because no path could then be resolved reliably.
bool DatabaseFileSystem::GetRootId(int64_t& id, VReportMessageParams* errors)
{
    if (!Execute(kSelectRoot, {}, kEntryRows, errors))
        return false;
    if (m_rowIds.empty()) {
        Report(errors, kNotFound);
        return false;
    }
    if (m_rowIds.size() > 1) {
        // The name is copied before ClearRows destroys the row it comes from.
        VString name = m_rows.empty() ? VString() : m_rows[0].GetFileName();
        ClearRows();
        Report(errors, kDuplicateName, name.GetString());
        return false;
    }
    id = m_rowIds[0];
    ClearRows();
    return true;
}

// The name column has SQLite's default collation, so names match byte for byte: "Readme" and
// "README" are two entries. The parent is passed by value, which lets ResolvePath use one variable
// for both parent and result.
bool DatabaseFileSystem::FindChild(int64_t parent, const VString& name, int64_t& id, VReportMessageParams* errors)
{
    if (!Execute(kSelectChild, {{Value::kInteger, parent, {}}, {Value::kText, 0, name}}, kEntryRows, errors))
        return false;
    if (m_rowIds.empty()) {
        Report(errors, kNotFound);
        return false;
    }
    if (m_rowIds.size() > 1) {
        ClearRows();
        Report(errors, kDuplicateName, name.GetString());
        return false;
    }
    id = m_rowIds[0];
    ClearRows();
    return true;
}

bool DatabaseFileSystem::ResolvePath(const EntryPath& path, int64_t& id, VReportMessageParams* errors)
{
    if (!GetRootId(id, errors))
        return false;
    // Element 0 stands for the root and its name is not compared. For root, "a", "b" the loop
    // finds "a" under the root's id, then "b" under the id of "a".
    for (size_t i = 1; i < path.size(); ++i)
        if (!FindChild(id, path[i].GetFileName(), id, errors))
            return false;
    return true;
}

// Walks down the path and inserts each missing level with the data of its own element. With only
// the root stored, root, "docs", "a.txt" adds "docs", looks up its new id and adds "a.txt" below
// it. Folders already present on the way are left alone, and a root that exists is not updated.
bool DatabaseFileSystem::StorePath(const EntryPath& path, VReportMessageParams* errors)
{
    if (path.empty()) {
        Report(errors, kEngineBadParameter);
        return false;
    }
    int64_t current = 0;
    if (!GetRootId(current, errors)) {
        // Without an errors object a missing entry cannot be told from a failed query, so creating
        // anything requires one.
        if (!errors || errors->GetCode() != kNotFound)
            return false;
        if (!Execute(kInsertRoot,
                     {{Value::kText, 0, path[0].GetFileName()},
                      {Value::kInteger, FlagsFromMode(path[0].GetMode()), {}}},
                     kNoRows, errors) ||
            !GetRootId(current, errors))
            return false;
    }
    for (size_t i = 1; i < path.size(); ++i) {
        const VFindData& element = path[i];
        // Time and size are cast to signed for SQLite; values above INT64_MAX turn negative here
        // and are restored by ReadNumber and ReadEntryRow.
        int64_t mtime = int64_t(FileTimeToUInt64(element.GetLastWriteTime()));
        int64_t size = int64_t(element.GetFileSize());
        int64_t attrs = FlagsFromMode(element.GetMode());
        int64_t found = 0;
        if (FindChild(current, element.GetFileName(), found, errors)) {
            // Only the last element is the entry being stored, so only its row is updated.
            if (i + 1 == path.size() &&
                !Execute(kUpdateEntry,
                         {{Value::kInteger, mtime, {}}, {Value::kInteger, size, {}}, {Value::kInteger, attrs, {}},
                          {Value::kInteger, found, {}}},
                         kNoRows, errors))
                return false;
        } else {
            if (!errors || errors->GetCode() != kNotFound)
                return false;
            if (!Execute(kInsertEntry,
                         {{Value::kInteger, current, {}}, {Value::kText, 0, element.GetFileName()},
                          {Value::kInteger, mtime, {}}, {Value::kInteger, size, {}}, {Value::kInteger, attrs, {}}},
                         kNoRows, errors) ||
                !FindChild(current, element.GetFileName(), found, errors))
                return false;
        }
        current = found;
    }
    // A lookup that led to an insert has left kNotFound in errors; it is cleared so that success
    // does not carry an error code.
    if (errors)
        errors->Reset(0);
    return true;
}

bool DatabaseFileSystem::DeletePath(const EntryPath& path, VReportMessageParams* errors)
{
    if (path.empty()) {
        Report(errors, kEngineBadParameter);
        return false;
    }
    int64_t id = 0;
    // An entry that is already gone counts as deleted, which can be recognized only when errors is
    // given. The code kNotFound stays in it.
    if (!ResolvePath(path, id, errors))
        return errors && errors->GetCode() == kNotFound;
    if (!Execute(kDeleteEntry, {{Value::kInteger, id, {}}}, kNoRows, errors))
        return false;
    // The type comes from the path's last element, not from the stored row, so the caller has to
    // pass a folder as a folder or the rows below it stay.
    return !path.back().IsDirectory() || DeleteChildren(id, errors);
}

bool DatabaseFileSystem::DeleteChildren(int64_t parent, VReportMessageParams* errors)
{
    if (!SelectChildren(parent, errors))
        return false;
    // The folder ids are saved first because the delete and the recursion overwrite the shared
    // rows. If folder 5 holds file 6 and folder 7, the delete removes 6 and 7, and the recursion
    // then clears what was below 7.
    std::vector<int64_t> folders;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].IsDirectory())
            folders.push_back(m_rowIds[i]);
    ClearRows();
    if (!Execute(kDeleteChildren, {{Value::kInteger, parent, {}}}, kNoRows, errors))
        return false;
    for (int64_t folder : folders)
        if (!DeleteChildren(folder, errors))
            return false;
    return true;
}

// Loads all children into memory at once. There is a single enumeration, with handle 1, and its
// entries live in the shared rows, so no path may be looked up, stored or deleted before it is
// closed. Settings can be read meanwhile, as config queries leave the entry rows alone.
int DatabaseFileSystem::OpenEnumeration(const EntryPath& path, VReportMessageParams* errors)
{
    if (path.empty()) {
        Report(errors, kEngineBadParameter);
        return -1;
    }
    m_position = 0;
    int64_t id = 0;
    if (!ResolvePath(path, id, errors) || !SelectChildren(id, errors))
        return -1;
    m_enumeration = 1;
    return 1;
}

bool DatabaseFileSystem::ReadNext(int handle, VFindData& out, VReportMessageParams* errors)
{
    // The test for -1 is needed because m_enumeration is itself -1 while nothing is open, and the
    // two would compare equal.
    if (handle == -1 || handle != m_enumeration) {
        Report(errors, kEngineBadParameter);
        return false;
    }
    if (m_position < m_rows.size()) {
        out = m_rows[m_position++];
        return true;
    }
    // The end of the list also returns false; kNoMoreFiles tells it apart from a bad handle.
    Report(errors, kNoMoreFiles);
    return false;
}

bool DatabaseFileSystem::CloseEnumeration(int handle, VReportMessageParams* errors)
{
    if (handle == -1 || handle != m_enumeration) {
        Report(errors, kEngineBadParameter);
        return false;
    }
    ClearRows();
    m_enumeration = -1;
    return true;
}

// On failure `value` keeps its old content. A missing name has its own code, kConfigNotFound,
// unlike a missing entry.
bool DatabaseFileSystem::GetConfigValue(const char* name, VString& value, VReportMessageParams* errors)
{
    if (!Execute(kSelectConfig, {{Value::kText, 0, VString(name)}}, kConfigRows, errors))
        return false;
    if (m_rowIds.empty()) {
        Report(errors, kConfigNotFound, name);
        return false;
    }
    if (m_rowIds.size() > 1) {
        Report(errors, kDuplicateName, name);
        return false;
    }
    value = m_configValue;
    return true;
}

// Selects first and then inserts or updates by id, because the table does not force names to be
// unique and so cannot resolve a conflict by itself.
bool DatabaseFileSystem::SetConfigValue(const char* name, const char* value, VReportMessageParams* errors)
{
    if (!Execute(kSelectConfig, {{Value::kText, 0, VString(name)}}, kConfigRows, errors))
        return false;
    if (m_rowIds.empty())
        return Execute(kInsertConfig, {{Value::kText, 0, VString(name)}, {Value::kText, 0, VString(value)}},
                       kNoRows, errors);
    if (m_rowIds.size() > 1) {
        Report(errors, kDuplicateName, name);
        return false;
    }
    int64_t id = m_rowIds[0];
    return Execute(kUpdateConfig, {{Value::kText, 0, VString(value)}, {Value::kInteger, id, {}}}, kNoRows, errors);
}

bool DatabaseFileSystem::GetPaths(VString& source, VString& target, VReportMessageParams* errors)
{
    return GetConfigValue("SourcePath", source, errors) && GetConfigValue("TargetPath", target, errors);
}

// Two separate writes: inside a batch they are committed together, otherwise each is committed on
// its own.
bool DatabaseFileSystem::SetPaths(const char* source, const char* target, VReportMessageParams* errors)
{
    return SetConfigValue("SourcePath", source, errors) && SetConfigValue("TargetPath", target, errors);
}
