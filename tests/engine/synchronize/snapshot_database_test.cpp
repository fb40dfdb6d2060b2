/*
 * These tests drive DatabaseFileSystem on a SQLite file in a temporary folder and check it from
 * two sides. Its own calls store, list and delete entry paths, and the sqlite3 command-line shell
 * then shows which rows really reached the file. The fixture opens a new database for each test
 * and keeps one error object, so a code read from it belongs to the last call that set it. The
 * parameterized suite feeds in prepared files with the wrong contents and expects the failure at
 * Open or at the first query.
 */
#include "engine/synchronize/snapshot_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "foundation/time/time_functions.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

const uint64_t kSecond = kFileTimeTicksPerSecond;

VFindData Record(const char* name, bool folder, uint64_t fileTime = 0, uint64_t size = 0)
{
    // The first time stays zero, so only the last write time differs between records, and it is
    // the one the mtime checks look at.
    return VFindData(folder ? S_IFDIR : S_IFREG, UInt64ToFileTime(0), UInt64ToFileTime(fileTime), size, name);
}

// The sqlite3 shell's answer to one command on the file.
std::string Shell(const std::string& file, const std::string& command)
{
    std::string out;
    // The shell sees the command inside double quotes, so it may hold single quotes, as in
    // ifnull(parentid,'NULL'), but no double quotes, dollar signs or backquotes. Standard error is
    // merged in, so an SQL error or an absent sqlite3 program appears in the compared text.
    std::string line = "sqlite3 '" + file + "' \"" + command + "\" 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return "(no shell)";
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    return out;
}

class SnapshotDatabaseTest : public ::testing::Test {
protected:
    // The locale is process-wide, so the old name is kept for TearDown. It is copied into a string
    // because the buffer setlocale returns may be overwritten by the next call. A failed ASSERT
    // here makes gtest skip the test body but still run TearDown.
    void SetUp() override
    {
        // What the programs run with: names in the locale's encoding are UTF-8.
        saved_ = setlocale(LC_CTYPE, nullptr);
        setlocale(LC_CTYPE, "C.UTF-8");
        file_ = dir_.File("profile.db");
        ASSERT_TRUE(db_.Open(file_.c_str(), &errors_)) << errors_.GetText();
    }

    // Gives an empty list both for a folder without entries and for one that could not be opened.
    // Reading stops at the first false from ReadNext, and closing with nullptr leaves that call's
    // code in errors_.
    std::vector<std::string> Children(const EntryPath& path)
    {
        std::vector<std::string> names;
        int handle = db_.OpenEnumeration(path, &errors_);
        if (handle != 1)
            return names;
        VFindData entry;
        while (db_.ReadNext(handle, entry, &errors_))
            names.push_back(entry.GetFileName().GetString());
        db_.CloseEnumeration(handle, nullptr);
        return names;
    }

    void TearDown() override { setlocale(LC_CTYPE, saved_.c_str()); }

    std::string saved_;
    // Declared before db_, so the database object is destroyed first and the folder holding its
    // file afterwards.
    twtest::TempDir dir_{"snapshot"};
    std::string file_;
    DatabaseFileSystem db_;
    VReportMessageParams errors_{0};
};

TEST_F(SnapshotDatabaseTest, SchemaIsExactlyTheThreeObjects)
{
    std::string schema = Shell(file_, ".schema");
    EXPECT_EQ(schema,
              "CREATE TABLE direntries (id INTEGER PRIMARY KEY, parentid INTEGER, name TEXT, mtime DATE, size INTEGER, "
              "attrs INTEGER);\n"
              "CREATE INDEX deindex ON direntries (parentid, name);\n"
              "CREATE TABLE config (id INTEGER PRIMARY KEY, name TEXT, value TEXT);\n");
}

// The second StorePath repeats the path with new times for "sub" and "a.txt". Only the last
// element is rewritten: "sub" keeps 5 seconds (50000000 ticks), although 99 was passed, while
// "a.txt" goes from 7 to 8 seconds and from size 3 to 4. The ids stay 1 to 3, so no row is added.
TEST_F(SnapshotDatabaseTest, StoringAPathMakesOneRootAndUpdatesOnlyTheLastRow)
{
    EntryPath path = {Record("root", true), Record("sub", true, 5 * kSecond), Record("a.txt", false, 7 * kSecond, 3)};
    ASSERT_TRUE(db_.StorePath(path, &errors_)) << errors_.GetText();
    path[1] = Record("sub", true, 99 * kSecond);
    path[2] = Record("a.txt", false, 8 * kSecond, 4);
    ASSERT_TRUE(db_.StorePath(path, &errors_));
    db_.Close();
    EXPECT_EQ(Shell(file_, "SELECT id, ifnull(parentid,'NULL'), name, ifnull(mtime,'NULL'), ifnull(size,'NULL'), "
                           "attrs FROM direntries ORDER BY id"),
              "1|NULL|root|NULL|NULL|16\n2|1|sub|50000000|0|16\n3|2|a.txt|80000000|4|128\n");
    EXPECT_EQ(Shell(file_, "PRAGMA integrity_check"), "ok\n");
}

TEST_F(SnapshotDatabaseTest, NamesWithQuotesPercentAndUtf8AreStoredUnchanged)
{
    // Each name would break a different shortcut: the single quote an SQL literal, the percent
    // sign a format string, the bytes above 0x7F an encoding conversion, and the last one a
    // double-quoted literal.
    const char* names[] = {"it's", "100%_done", "caf\xC3\xA9 \xE2\x82\xAC", "a\"; DROP TABLE config; --"};
    for (const char* name : names)
        ASSERT_TRUE(db_.StorePath({Record("root", true), Record(name, false, kSecond, 1)}, &errors_))
            << errors_.GetText();
    ASSERT_TRUE(db_.SetPaths("/src/it's 100%", "/dst/caf\xC3\xA9", &errors_));
    std::vector<std::string> found = Children({Record("root", true)});
    std::vector<std::string> expected(std::begin(names), std::end(names));
    // Both lists are sorted because the order of enumeration is not part of this check.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    VString source, target;
    ASSERT_TRUE(db_.GetPaths(source, target, &errors_));
    EXPECT_STREQ(source.GetString(), "/src/it's 100%");
    EXPECT_STREQ(target.GetString(), "/dst/caf\xC3\xA9");
    db_.Close();
    // Two rows, the source and the target path, also prove that the DROP TABLE text was stored as
    // a name and not run.
    EXPECT_EQ(Shell(file_, "SELECT count(*) FROM config"), "2\n");
}

TEST_F(SnapshotDatabaseTest, TimesAfter2038ReadBackAsWritten)
{
    // 4102444800 seconds is the start of 2100 in UTC, beyond the signed 32-bit limit of
    // 2147483647. The extra 1234567 ticks, about 0.12 seconds, would be lost if times were rounded
    // to seconds, and the size of 2^40 needs more than 32 bits.
    uint64_t in2100 = kFileTimeUnixEpoch + 4102444800ull * kSecond + 1234567;
    ASSERT_TRUE(db_.StorePath({Record("root", true), Record("late", false, in2100, 1ull << 40)}, &errors_));
    int handle = db_.OpenEnumeration({Record("root", true)}, &errors_);
    ASSERT_EQ(handle, 1);
    VFindData entry;
    ASSERT_TRUE(db_.ReadNext(handle, entry, &errors_));
    EXPECT_EQ(FileTimeToUInt64(entry.GetLastWriteTime()), in2100);
    EXPECT_EQ(entry.GetFileSize(), 1ull << 40);
}

TEST_F(SnapshotDatabaseTest, DeletingAFolderRemovesEveryRowBelowIt)
{
    ASSERT_TRUE(db_.StorePath({Record("root", true), Record("d", true), Record("e", true), Record("f", false)},
                              &errors_));
    ASSERT_TRUE(db_.StorePath({Record("root", true), Record("keep", false)}, &errors_));
    ASSERT_TRUE(db_.DeletePath({Record("root", true), Record("d", true)}, &errors_));
    // Deleting an entry that was never stored still returns true; only code 2 in the error object
    // tells it from a real deletion.
    ASSERT_TRUE(db_.DeletePath({Record("root", true), Record("never", false)}, &errors_));
    EXPECT_EQ(errors_.GetCode(), 2u);
    db_.Close();
    EXPECT_EQ(Shell(file_, "SELECT name FROM direntries ORDER BY id"), "root\nkeep\n");
}

// The end of a listing (0xE10C0002) has a different code from a bad handle (0xE10C0005). The
// latter is expected for a handle never given out, for one already closed, and for an empty path
// passed to StorePath.
TEST_F(SnapshotDatabaseTest, EnumerationEdges)
{
    EXPECT_EQ(db_.OpenEnumeration({Record("root", true)}, &errors_), -1);
    EXPECT_EQ(errors_.GetCode(), 2u);
    ASSERT_TRUE(db_.StorePath({Record("root", true), Record("empty", true)}, &errors_));
    int handle = db_.OpenEnumeration({Record("root", true), Record("empty", true)}, &errors_);
    ASSERT_EQ(handle, 1);
    VFindData entry;
    EXPECT_FALSE(db_.ReadNext(handle, entry, &errors_));
    EXPECT_EQ(errors_.GetCode(), 0xE10C0002u);
    EXPECT_FALSE(db_.ReadNext(2, entry, &errors_));
    EXPECT_EQ(errors_.GetCode(), 0xE10C0005u);
    EXPECT_TRUE(db_.CloseEnumeration(handle, &errors_));
    EXPECT_FALSE(db_.ReadNext(handle, entry, &errors_));
    EXPECT_EQ(errors_.GetCode(), 0xE10C0005u);
    EXPECT_FALSE(db_.StorePath({}, &errors_));
    EXPECT_EQ(errors_.GetCode(), 0xE10C0005u);
}

TEST_F(SnapshotDatabaseTest, MissingConfigValueNamesSourcePath)
{
    VString source, target;
    EXPECT_FALSE(db_.GetPaths(source, target, &errors_));
    EXPECT_EQ(errors_.GetCode(), 0xE13D0057u);
    EXPECT_STREQ(errors_.GetTextNoNewline(), "Config value 'SourcePath' was not found in the database.");
}

// Files that are not a snapshot of this schema.
struct BadFile {
    const char* name;
    // Raw bytes of the file; a string can hold the zero bytes of a database image.
    std::string contents;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of BadFile.
// Without it, a failure would print the raw bytes of the struct.
void PrintTo(const BadFile& file, std::ostream* out)
{
    *out << file.name;
}

class SnapshotBadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(SnapshotBadFileTest, OpenOrFirstUseFailsWithTheSqlMessage)
{
    twtest::TempDir dir("snapshot-bad");
    std::string file = dir.Write("bad.db", GetParam().contents);
    DatabaseFileSystem db;
    VReportMessageParams errors(0);
    bool opened = db.Open(file.c_str(), &errors);
    // SQLite reads a file lazily, so Open may succeed on bad contents. Then both GetPaths and
    // StorePath have to fail: opened becomes true again if either one succeeds.
    if (opened) {
        VString source, target;
        opened = db.GetPaths(source, target, &errors) ||
                 db.StorePath({Record("root", true), Record("x", false)}, &errors);
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(errors.GetCode(), 0xE13D0055u) << errors.GetText();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(errors.GetTextNoNewline()).rfind("SQL command (", 0), 0u) << errors.GetText();
}

// Runs while gtest generates the parameters, before any test. The inner block destroys the
// database object before the file is read back. The 300 entries make the file span many pages, so
// the half that is kept has a valid header but lacks pages it refers to.
std::string TruncatedDatabase()
{
    twtest::TempDir dir("snapshot-src");
    std::string file = dir.File("full.db");
    {
        DatabaseFileSystem db;
        db.Open(file.c_str(), nullptr);
        for (int i = 0; i < 300; ++i)
            db.StorePath({Record("root", true), Record(("file" + std::to_string(i)).c_str(), false)}, nullptr);
    }
    std::string all = twtest::ReadFileContents(file);
    return all.substr(0, all.size() / 2);
}

// Both table names exist but with other columns, so statements that name the expected columns
// fail.
std::string ForeignSchema()
{
    twtest::TempDir dir("snapshot-src");
    std::string file = dir.File("foreign.db");
    Shell(file, "CREATE TABLE direntries (path TEXT); CREATE TABLE config (k TEXT);");
    return twtest::ReadFileContents(file);
}

INSTANTIATE_TEST_SUITE_P(Files, SnapshotBadFileTest,
                         ::testing::Values(BadFile{"not_a_database", std::string(4096, 'x')},
                                           BadFile{"truncated", TruncatedDatabase()},
                                           BadFile{"foreign_schema", ForeignSchema()}),
                         [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST(SnapshotOpenTest, AFolderThatDoesNotExistFailsWithThreeArguments)
{
    DatabaseFileSystem db;
    VReportMessageParams errors(0);
    EXPECT_FALSE(db.Open("/nonexistent-folder-tw/x.db", &errors));
    EXPECT_EQ(errors.GetCode(), 0xE13D0054u);
    EXPECT_EQ(errors.GetArguments().GetCount(), 3);
    EXPECT_FALSE(db.IsOpen());
}

}  // namespace
