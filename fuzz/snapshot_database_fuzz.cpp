// A synchronize snapshot file as a damaged or hostile copy may hold it:
// the program's own schema, with rows built from the input, read back
// through the snapshot's calls (paths, config values, every folder's
// children down the tree), then a path stored and one deleted. The input
// is rows, each a 2-byte length and its bytes: the first byte picks the
// table (bit 0: config), each column then takes a type byte (null,
// integer, real, text, blob) and its value, so that rows may point at
// parents that are missing, themselves or each other.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/synchronize/snapshot_database.h"
#include "foundation/time/time_functions.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"

namespace {

// Binds column `index` from the reader's bytes.
void BindValue(sqlite3_stmt* statement, int index, const uint8_t*& at, const uint8_t* end)
{
    if (at >= end) {
        sqlite3_bind_null(statement, index);
        return;
    }
    const uint8_t type = *at++ % 5;
    size_t length = at < end ? *at++ : 0;
    length = std::min(length, size_t(end - at));
    int64_t number = 0;
    for (size_t i = 0; i < length && i < 8; i++)
        number = number << 8 | at[i];
    switch (type) {
    case 0: sqlite3_bind_null(statement, index); break;
    case 1: sqlite3_bind_int64(statement, index, number); break;
    case 2: sqlite3_bind_double(statement, index, double(number) / 7.0); break;
    case 3: sqlite3_bind_text(statement, index, reinterpret_cast<const char*>(at), int(length), SQLITE_TRANSIENT); break;
    default: sqlite3_bind_blob(statement, index, at, int(length), SQLITE_TRANSIENT); break;
    }
    at += length;
}

// Every child of the folder, and theirs, to a bounded depth and count.
void Walk(DatabaseFileSystem& db, EntryPath& path, int& budget)
{
    VReportMessageParams errors;
    int handle = db.OpenEnumeration(path, &errors);
    if (handle < 0)
        return;
    std::vector<VFindData> children;
    VFindData entry;
    while (budget-- > 0 && db.ReadNext(handle, entry, &errors))
        children.push_back(entry);
    db.CloseEnumeration(handle, &errors);
    if (path.size() >= 8)
        return;
    for (const VFindData& child : children) {
        if (!S_ISDIR(child.GetMode()) || budget <= 0)
            continue;
        path.push_back(child);
        Walk(db, path, budget);
        path.pop_back();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fuzz::ScratchFolder() + "/snapshot.db";
    unlink(file.c_str());
    {
        // The schema as the program makes it.
        DatabaseFileSystem db;
        VReportMessageParams errors;
        if (!db.Open(file.c_str(), &errors))
            abort();
        db.Close();
    }
    sqlite3* raw = nullptr;
    if (sqlite3_open(file.c_str(), &raw) != SQLITE_OK)
        abort();
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* entries = nullptr;
    sqlite3_stmt* config = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO direntries (id, parentid, name, mtime, size, attrs) VALUES (?, ?, ?, ?, ?, ?)",
                       -1, &entries, nullptr);
    sqlite3_prepare_v2(raw, "INSERT INTO config (name, value) VALUES (?, ?)", -1, &config, nullptr);
    fuzz::Messages(data, size, [&](const uint8_t* bytes, size_t length) {
        if (length == 0)
            return;
        const uint8_t* at = bytes + 1;
        const uint8_t* end = bytes + length;
        sqlite3_stmt* statement = (bytes[0] & 1) ? config : entries;
        for (int column = 1; column <= sqlite3_bind_parameter_count(statement); column++)
            BindValue(statement, column, at, end);
        sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    });
    sqlite3_finalize(entries);
    sqlite3_finalize(config);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(raw);

    DatabaseFileSystem db;
    VReportMessageParams errors;
    if (!db.Open(file.c_str(), &errors))
        return 0;
    VString source, target, value;
    db.GetPaths(source, target, &errors);
    db.GetConfigValue("Version", value, &errors);
    EntryPath path = {VFindData(S_IFDIR, UInt64ToFileTime(0), UInt64ToFileTime(0), 0, "root")};
    int budget = 256;
    Walk(db, path, budget);
    EntryPath stored = {path[0], VFindData(S_IFDIR, UInt64ToFileTime(0), UInt64ToFileTime(1), 0, "sub"),
                        VFindData(S_IFREG, UInt64ToFileTime(0), UInt64ToFileTime(2), 3, "a.txt")};
    db.BeginBatch(&errors);
    db.StorePath(stored, &errors);
    db.EndBatch(&errors);
    db.DeletePath({path[0], stored[1]}, &errors);
    db.Close();
    return 0;
}
