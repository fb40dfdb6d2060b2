/*
 * Exercises an ini-file profile store on real files in a fresh temporary folder: each key's values
 * live in a text file named after the key, and names on a personal list can live under a second
 * folder. The usual path is to write a file by hand, make a factory, open a VProfileStore and a
 * VProfileKey on it, query or set values, and compare the resulting files byte for byte. Values
 * load at the first query, and changes are written when the key is destroyed or flushed, so the
 * inner braces in the tests decide when the disk is touched. Some tests start Python processes to
 * check the format independently or to hold a file lock.
 */
#include "config/ini_backend.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "config/profile_key_iterator.h"
#include "report_capture.h"
#include "support/process.h"
#include "support/temp_dir.h"

using twtest::ReadFileContents;
using twtest::ReportCapture;
using twtest::RunProcess;
using twtest::TempDir;

// Every flush this process makes goes through here, so a test can tell
// which writes waited for the disk.
static std::atomic<int> g_fsyncCalls{0};
// The unmangled C name makes the program's calls to fsync bind to this definition instead of the C
// library's. The count rises before the flush is tried, so a failed flush counts too.
extern "C" int fsync(int fd)
{
    ++g_fsyncCalls;
    // Goes straight to the kernel, since calling fsync by name here would call this function
    // again. The raw call also returns -1 and sets errno on failure, so callers see the usual
    // result.
    return int(syscall(SYS_fsync, fd));
}

namespace {

const char kPython[] = "/usr/bin/python3";

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Returns the permission bits without the file type, so files and folders compare against plain
// values such as 0600 and 0700. A path that can't be examined gives -1, which equals no real mode.
int Mode(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 0777) : -1;
}

// A configuration folder and a personal-data folder in a fresh place.
class IniStoreTest : public ::testing::Test {
protected:
    IniStoreTest()
        : dir_("ini-store"), main_(dir_.File("cfg")), personal_(dir_.File("private"))
    {
    }

    // Tests hand the bare pointer to VProfileStore, so the returned owner has to be declared
    // before the store and thereby outlive it.
    std::unique_ptr<VIniFileStoreFactory> Factory(bool withPersonal = false)
    {
        return std::make_unique<VIniFileStoreFactory>(VString(main_.c_str()),
                                                      VString(withPersonal ? personal_.c_str() : ""));
    }

    // Slashes in a key become folders: "Sessions/Work/host" maps to Sessions/Work/host.ini below
    // the main folder.
    std::string MainFile(const std::string& key) const { return main_ + "/" + key + ".ini"; }
    std::string PersonalFile(const std::string& key) const { return personal_ + "/" + key + ".ini"; }
    void WriteMain(const std::string& key, const std::string& text) { Put(MainFile(key), text); }
    void WritePersonal(const std::string& key, const std::string& text) { Put(PersonalFile(key), text); }

    // The path must contain a slash, because the part before the last one is created as a folder
    // with its parents. An existing file is truncated in place and keeps its inode. The assertion
    // leaves only this function when the file can't be opened; the calling test runs on.
    static void Put(const std::string& path, const std::string& text)
    {
        size_t slash = path.rfind('/');
        twtest::RunProcess({"mkdir", "-p", path.substr(0, slash)});
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    // Must stay declared before the two paths: members are initialised in declaration order, and
    // both paths are computed from this one in the constructor.
    TempDir dir_;
    std::string main_;
    std::string personal_;
};

std::string QueryText(VProfileKey& key, const char* name)
{
    VString value("<none>");
    key.QueryString(name, value);
    return value.GetString();
}

TEST_F(IniStoreTest, WritesTheWorkedExampleByteForByte)
{
    auto factory = Factory();
    {
        VProfileStore store(factory.get());
        VProfileKey key(*store.GetRootKey(), "Sessions/Work/host", 0);
        VStringArray lines;
        lines.Add("a");
        lines.Add("b c");
        // The list is set first and still comes out last.
        EXPECT_TRUE(key.SetMultiString("Lines", lines));
        EXPECT_TRUE(key.SetDword("Port", 22));
        EXPECT_TRUE(key.SetString("Hostname", "server one"));
        const unsigned char bytes[] = {0x01, 0xAB, 0xFF};
        EXPECT_TRUE(key.SetBinary("Key", bytes, 3));
        // Four values are set, yet no file exists while the key is open. The closing brace
        // destroys the key before the store, and that is when the file appears.
        EXPECT_FALSE(Exists(MainFile("Sessions/Work/host")));
    }
    // Apart from the list, values keep the order in which they were set. Numbers and counts are
    // eight hex digits, so 22 becomes 00000016. Binary data states its length and follows as
    // lower-case pairs, each after a space; list items take one line each, with one leading space.
    EXPECT_EQ("D:\"Port\"=00000016\n"
              "S:\"Hostname\"=server one\n"
              "B:\"Key\"=00000003\n"
              " 01 ab ff\n"
              "Z:\"Lines\"=00000002\n"
              " a\n"
              " b c\n",
              ReadFileContents(MainFile("Sessions/Work/host")));
    // Created with its parents, private to the user.
    EXPECT_EQ(0600, Mode(MainFile("Sessions/Work/host")));
    EXPECT_EQ(0700, Mode(main_ + "/Sessions/Work"));
}

TEST_F(IniStoreTest, ReadsLazilyAndWritesOnlyWhatChanged)
{
    // A name holds one value of one kind, so the second line for A replaces the number with a
    // string. The number query below then fails and must leave the caller's 7 in place.
    WriteMain("Global", "D:\"A\"=00000001\nS:\"A\"=later wins\nS:\"B\"=b\n");
    auto factory = Factory();
    VProfileStore store(factory.get());
    {
        VProfileKey key(*store.GetRootKey(), "Global", 0);
        EXPECT_EQ("later wins", QueryText(key, "A"));
        DWORD number = 7;
        EXPECT_FALSE(key.QueryDword("A", number));
        EXPECT_EQ(7u, number);
        // The file changes under the key: it was read once and is not read again.
        WriteMain("Global", "S:\"B\"=changed\n");
        // The query of A above already loaded the whole file, so B still has its old value here.
        EXPECT_EQ("b", QueryText(key, "B"));
    }
    // Nothing was set, so nothing was written back.
    EXPECT_EQ("S:\"B\"=changed\n", ReadFileContents(MainFile("Global")));
}

TEST_F(IniStoreTest, QueriesOfOtherKindsAndDeletedValues)
{
    auto factory = Factory();
    VProfileStore store(factory.get());
    VProfileKey key(*store.GetRootKey(), "k", 0);
    key.SetString("name", "text");
    key.SetDword("name", 5);   // another kind replaces the string
    VString text("keep");
    EXPECT_FALSE(key.QueryString("name", text));
    // The failed query must not touch the caller's string, which is what lets callers preset a
    // default.
    EXPECT_STREQ("keep", text.GetString());
    DWORD number = 0;
    EXPECT_TRUE(key.QueryDword("name", number));
    EXPECT_EQ(5u, number);

    const unsigned char bytes[] = {1, 2, 3, 4};
    key.SetBinary("bin", bytes, 4);
    uint32_t size = 0;
    // A null buffer asks only for the length: the call succeeds and sets size to 4.
    EXPECT_TRUE(key.QueryBinary("bin", nullptr, size));
    EXPECT_EQ(4u, size);
    unsigned char small[3] = {9, 9, 9};
    // Three bytes are offered for a four-byte value. The query fails without a partial copy, and
    // size stays 3 instead of being raised to the length needed.
    size = 3;
    EXPECT_FALSE(key.QueryBinary("bin", small, size));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(9, small[0]);

    EXPECT_TRUE(key.DeleteValue("name"));
    // Deleting a name that doesn't exist counts as success, since the value is absent afterwards
    // either way.
    EXPECT_TRUE(key.DeleteValue("never there"));
    VStringArray list;
    size = 0;
    EXPECT_FALSE(key.QueryDword("name", number));
    EXPECT_FALSE(key.QueryString("name", text));
    EXPECT_FALSE(key.QueryBinary("name", nullptr, size));
    EXPECT_FALSE(key.QueryMultiString("name", list));
}

// The main file stays behind with no bytes in it. A personal file is treated differently: it is
// removed once its last value goes.
TEST_F(IniStoreTest, AKeyWithEverythingDeletedWritesAnEmptyFile)
{
    WriteMain("k", "S:\"a\"=1\nD:\"b\"=00000002\n");
    auto factory = Factory();
    {
        VProfileStore store(factory.get());
        VProfileKey key(*store.GetRootKey(), "k", 0);
        key.DeleteValue("a");
        key.DeleteValue("b");
    }
    EXPECT_TRUE(Exists(MainFile("k")));
    EXPECT_EQ("", ReadFileContents(MainFile("k")));
}

TEST_F(IniStoreTest, AFileThatStopsEarlyIsNotWrittenBack)
{
    // The note in the second line is not a value line, so reading stops there: a is known and b is
    // not. Writing the key back would lose both b and the note, so the store leaves the file alone
    // and reports it.
    const std::string original = "S:\"a\"=1\n; a note\nS:\"b\"=2\n";
    WriteMain("k", original);
    // Created before the key so that it still exists when the key's destructor makes its report.
    ReportCapture reports;
    auto factory = Factory();
    {
        VProfileStore store(factory.get());
        VProfileKey key(*store.GetRootKey(), "k", 0);
        EXPECT_EQ("1", QueryText(key, "a"));
        EXPECT_EQ("<none>", QueryText(key, "b"));
        // Gives the key a change to save, without which closing it would not attempt a write at
        // all. This value is given up along with the rewrite.
        key.SetString("c", "3");
    }
    EXPECT_EQ(original, ReadFileContents(MainFile("k")));
    ASSERT_EQ(1, reports.Count(kErrorIniFileNotRewritten));
    EXPECT_EQ(kIniReportTopic, reports.entries[0].topic);
    EXPECT_EQ(MainFile("k"), reports.entries[0].arguments[0]);
    EXPECT_EQ("2", reports.entries[0].arguments[1]);
}

TEST_F(IniStoreTest, RefusesNamesAndTextsThatWouldEndTheNextRead)
{
    ReportCapture reports;
    auto factory = Factory();
    {
        VProfileStore store(factory.get());
        VProfileKey key(*store.GetRootKey(), "k", 0);
        VStringArray list;
        list.Add("fine");
        // Written as it is, this item would take two lines under a count of two items, and the
        // reader would then meet "lines" where it expects the next value.
        list.Add("two\nlines");
        // A name ends at the next quote, so a quote inside it would cut it short. Line breaks, CR
        // as well as LF, would split the value line.
        EXPECT_FALSE(key.SetString("quote\"d", "x"));
        EXPECT_FALSE(key.SetDword("line\nbreak", 1));
        EXPECT_FALSE(key.SetBinary("cr\r", "x", 1));
        EXPECT_FALSE(key.SetString("text", "one\ntwo"));
        EXPECT_FALSE(key.SetMultiString("list", list));
        EXPECT_EQ(kErrorIniValueRefused, key.GetLastError()->GetCode());
        // A refusal affects only its own value; the key stays usable and still writes what it
        // accepts.
        EXPECT_TRUE(key.SetString("after", "kept"));
    }
    // One report for each of the five refused calls, and none for the accepted one.
    EXPECT_EQ(5, reports.Count(kErrorIniValueRefused));
    EXPECT_EQ("S:\"after\"=kept\n", ReadFileContents(MainFile("k")));
}

TEST_F(IniStoreTest, AFailedWriteKeepsTheOldFile)
{
    const std::string original = "S:\"a\"=old\n";
    WriteMain("k", original);
    ReportCapture reports;
    auto factory = Factory();
    VProfileStore store(factory.get());
    // Held by pointer so that the write, which happens on destruction, can be made to fall exactly
    // between the two changes of the file size limit.
    auto key = std::make_unique<VProfileKey>(*store.GetRootKey(), "k", 0);
    key->SetString("a", std::string(4000, 'x').c_str());
    // A full disk, as far as this process can tell.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // The pending value alone is 4000 bytes, so writing it must fail at a limit of 1000. Only the
    // soft limit is lowered, which lets the process raise it again without privileges.
    small.rlim_cur = 1000;
    // Going over the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write returns an error that the store can handle.
    sighandler_t old = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    key.reset();
    // Restored before anything else is written, because the limit covers the whole process and is
    // inherited by the programs the test starts.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old);
    EXPECT_EQ(original, ReadFileContents(MainFile("k")));
    ASSERT_EQ(1, reports.Count(kErrorIniFileWrite));
    EXPECT_EQ(MainFile("k"), reports.entries[0].arguments[0]);
    // No temporary file is left behind, and the next write goes through.
    EXPECT_EQ("k.ini\n", RunProcess({"ls", "-A", main_}).output);
    {
        VProfileKey again(*store.GetRootKey(), "k", 0);
        again.SetString("a", "new");
    }
    EXPECT_EQ("S:\"a\"=new\n", ReadFileContents(MainFile("k")));
}

// A write that would give the file back as it is leaves it alone; any difference of content or mode still replaces it.
struct RewriteCase {
    // Becomes part of the generated test name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* name;
    const char* stored;
    int storedMode;
    const char* value;   // set as "Username", a name that must not be readable by others
    // Whether the path must name a different inode afterwards, which tells a replacement from a
    // file left alone even when the bytes are equal.
    bool replaced;
    const char* after;
    int afterMode;
};
// GoogleTest finds this overload when it prints a parameter and would otherwise dump the bytes of
// the struct.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class IniRewriteTest : public IniStoreTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(IniRewriteTest, AnUnchangedFileIsNotWrittenAgain)
{
    const RewriteCase& c = GetParam();
    WriteMain("k", c.stored);
    // The mode of a newly created file depends on the umask, so each case sets its own explicitly.
    chmod(MainFile("k").c_str(), mode_t(c.storedMode));
    // The inode number is a reliable sign here: a replacement is written beside the old file, so
    // both exist at once and can't share a number.
    struct stat before;
    ASSERT_EQ(0, stat(MainFile("k").c_str(), &before));
    auto factory = Factory();
    {
        VProfileStore store(factory.get());
        VProfileKey key(*store.GetRootKey(), "k", 0);
        // Setting a value marks the key for writing even if the text is the same, so the decision
        // to leave the file alone falls when it is written.
        key.SetString("Username", c.value);
    }
    struct stat after;
    ASSERT_EQ(0, stat(MainFile("k").c_str(), &after));
    EXPECT_EQ(c.after, ReadFileContents(MainFile("k")));
    EXPECT_EQ(c.afterMode, Mode(MainFile("k")));
    // A replacement is a new file renamed over the old one.
    EXPECT_EQ(!c.replaced, after.st_ino == before.st_ino);
    EXPECT_EQ("k.ini\n", RunProcess({"ls", "-A", main_}).output) << "no temporary file is left";
}

// "uu" against "uv" has equal length, so comparing sizes would not be enough. "ALineMore" shows
// that values the test never touches are part of the comparison, and "OpenToOthers" that equal
// bytes don't suffice when the mode is too wide.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRewriteTest,
    ::testing::Values(
        RewriteCase{"SameBytes", "S:\"Username\"=u\n", 0600, "u", false, "S:\"Username\"=u\n", 0600},
        RewriteCase{"OtherValue", "S:\"Username\"=u\n", 0600, "v", true, "S:\"Username\"=v\n", 0600},
        RewriteCase{"SameLengthOtherByte", "S:\"Username\"=uu\n", 0600, "uv", true, "S:\"Username\"=uv\n", 0600},
        RewriteCase{"ALineMore", "S:\"Username\"=u\nS:\"B\"=b\n", 0600, "u", false,
                    "S:\"Username\"=u\nS:\"B\"=b\n", 0600},
        // Same bytes, but the file was readable by others: it is written again, closed to them.
        RewriteCase{"OpenToOthers", "S:\"Username\"=u\n", 0644, "u", true, "S:\"Username\"=u\n", 0600}),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

// A write flushes its new file before the rename unless it runs unflushed
// and the file held nothing before this process wrote it.
struct FlushCase {
    const char* name;
    const char* stored;   // before the process's first write; nullptr: no file at all
    bool unflushed;       // the second write runs under IniUnflushedWrites
    int flushes;          // made by the second write
};
void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }

class IniFlushTest : public IniStoreTest, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(IniFlushTest, OnlyAFileThisRunMadeSkipsTheFlush)
{
    const FlushCase& c = GetParam();
    // A null pointer leaves the file missing, while an empty string creates one with no bytes.
    // Both count as having held nothing.
    if (c.stored)
        WriteMain("k", c.stored);
    auto factory = Factory();
    VProfileStore store(factory.get());
    {
        VProfileKey key(*store.GetRootKey(), "k", 0);
        key.SetString("a", "first");
    }
    // Taken after the first key has closed, so that flushes made by the first write are left out.
    int before = g_fsyncCalls;
    {
        // Has to be declared before the key. Locals are destroyed in reverse order, so the key
        // writes its file while this scope is still in force.
        IniUnflushedWrites unflushed(c.unflushed);
        VProfileKey key(*store.GetRootKey(), "k", 0);
        key.SetString("b", "second");
    }
    EXPECT_EQ(c.flushes, g_fsyncCalls - before);
    // The second write keeps what was there: stored text first, then a from the first write, then
    // b.
    std::string expected = std::string(c.stored ? c.stored : "") + "S:\"a\"=first\nS:\"b\"=second\n";
    EXPECT_EQ(expected, ReadFileContents(MainFile("k")));
    EXPECT_EQ("k.ini\n", RunProcess({"ls", "-A", main_}).output) << "no temporary file is left";
}

// By the second write the file holds a value in every case, so its present contents can't decide;
// what counts is what it held before the first write. "StoredBeforeTheRun" is flushed even inside
// the scope, because a rename that reaches the disk before the data could cost the old values in a
// crash.
INSTANTIATE_TEST_SUITE_P(Cases, IniFlushTest,
                         ::testing::Values(FlushCase{"NewFile", nullptr, true, 0}, FlushCase{"EmptyFile", "", true, 0},
                                           FlushCase{"NewFileFlushedWithoutTheScope", nullptr, false, 1},
                                           FlushCase{"StoredBeforeTheRun", "S:\"x\"=old\n", true, 1}),
                         [](const ::testing::TestParamInfo<FlushCase>& info) { return std::string(info.param.name); });

TEST_F(IniStoreTest, PersonalNamesLiveOnlyInThePersonalFile)
{
    auto factory = Factory(true);
    {
        VProfileStore store(factory.get());
        VProfileKey key(*store.GetRootKey(), "Sessions/host", 0);
        // Hostname and Port are not personal names and keep the order in which they were set. The
        // other three go to the personal file and don't appear in the main one.
        key.SetString("Hostname", "h");
        key.SetString("Username", "u");
        key.SetString("Password V2", "02:00");
        key.SetDword("Port", 22);
        key.SetDword("Use Narrow Font", 1);
    }
    // Personal names in the order of their list, lists and the rest after.
    EXPECT_EQ("S:\"Username\"=u\nS:\"Password V2\"=02:00\nD:\"Use Narrow Font\"=00000001\n",
              ReadFileContents(PersonalFile("Sessions/host")));
    EXPECT_EQ("S:\"Hostname\"=h\nD:\"Port\"=00000016\n", ReadFileContents(MainFile("Sessions/host")));
    EXPECT_EQ(0600, Mode(PersonalFile("Sessions/host")));
    EXPECT_EQ(0700, Mode(personal_ + "/Sessions"));

    // Without a personal folder everything goes to the main file.
    auto plain = Factory(false);
    {
        VProfileStore store(plain.get());
        VProfileKey key(*store.GetRootKey(), "Sessions/other", 0);
        key.SetString("Hostname", "h");
        key.SetString("Username", "u");
    }
    // Username was set second but comes first: personal names lead in the main file too when there
    // is no folder of their own.
    EXPECT_EQ("S:\"Username\"=u\nS:\"Hostname\"=h\n", ReadFileContents(MainFile("Sessions/other")));
    EXPECT_FALSE(Exists(PersonalFile("Sessions/other")));
}

TEST_F(IniStoreTest, PersonalFileWinsAndStrayNamesMoveToTheMainFile)
{
    // Username is in both files and Account, also a personal name, only in the main one. Stray is
    // in the personal file but not on the list. Reading merges all of them, with the personal
    // Username winning.
    WriteMain("s", "S:\"Username\"=main user\nS:\"Account\"=main account\nS:\"Host\"=h\n");
    WritePersonal("s", "S:\"Username\"=personal user\nS:\"Stray\"=x\n");
    auto factory = Factory(true);
    {
        VProfileStore store(factory.get());
        VProfileKey key(*store.GetRootKey(), "s", 0);
        EXPECT_EQ("personal user", QueryText(key, "Username"));
        EXPECT_EQ("main account", QueryText(key, "Account"));
        EXPECT_EQ("x", QueryText(key, "Stray"));
        // Gives the key something to write. On closing, both files are written and every value
        // goes where its name belongs, so Account and Stray change places.
        key.SetString("Host", "h2");
    }
    EXPECT_EQ("S:\"Username\"=personal user\nS:\"Account\"=main account\n",
              ReadFileContents(PersonalFile("s")));
    EXPECT_EQ("S:\"Host\"=h2\nS:\"Stray\"=x\n", ReadFileContents(MainFile("s")));
}

TEST_F(IniStoreTest, DeletingTheLastPersonalValueRemovesThePersonalFile)
{
    WriteMain("s", "S:\"Host\"=h\n");
    WritePersonal("s", "S:\"Password V2\"=02:00\n");
    auto factory = Factory(true);
    {
        VProfileStore store(factory.get());
        VProfileKey key(*store.GetRootKey(), "s", 0);
        key.DeleteValue("Password V2");
    }
    EXPECT_FALSE(Exists(PersonalFile("s")));
    // A new store and key read from disk again, which shows that a missing personal file is no
    // obstacle to reading the main one.
    VProfileStore store(factory.get());
    VProfileKey key(*store.GetRootKey(), "s", 0);
    EXPECT_EQ("<none>", QueryText(key, "Password V2"));
    EXPECT_EQ("h", QueryText(key, "Host"));
}

TEST_F(IniStoreTest, APersonalFolderThatIsTheMainFolderSplitsNothing)
{
    // Differs from the main folder in letter case alone. The folders are compared without regard
    // to case, so the personal folder is dropped; the second key, with a truly different folder,
    // keeps its own.
    std::string upper = main_;
    for (char& c : upper)
        c = (char)toupper((unsigned char)c);
    VIniFileKey key(VString(main_.c_str()), VString(upper.c_str()), false, nullptr, 0);
    EXPECT_TRUE(key.GetPersonalFolder().IsEmpty());
    VIniFileKey other(VString(main_.c_str()), VString(personal_.c_str()), false, nullptr, 0);
    EXPECT_STREQ(personal_.c_str(), other.GetPersonalFolder().GetString());
}

TEST_F(IniStoreTest, FlushAndMergeMovePersonalValuesBetweenFolders)
{
    WriteMain("s", "S:\"Host\"=h\nS:\"Password V2\"=02:ab\n");
    auto factory = Factory(true);
    {
        VProfileStore store(factory.get());
        VProfileKey key(*store.GetRootKey(), "s", 0);
        // No value was set, yet an explicit flush still moves the personal value to its own file.
        // Both files are checked while the key is open, so closing it plays no part.
        key.Flush();
        EXPECT_EQ("S:\"Host\"=h\n", ReadFileContents(MainFile("s")));
        EXPECT_EQ("S:\"Password V2\"=02:ab\n", ReadFileContents(PersonalFile("s")));
    }
    auto plain = Factory(false);
    {
        VProfileStore store(plain.get());
        VProfileKey key(*store.GetRootKey(), "s", 0);
        // The path is given without ".ini". This store has no personal folder and would not find
        // the value by itself; after the merge it is in the main file and the personal file is
        // gone.
        key.MergePersonalData((personal_ + "/s").c_str());
    }
    EXPECT_EQ("S:\"Password V2\"=02:ab\nS:\"Host\"=h\n", ReadFileContents(MainFile("s")));
    EXPECT_FALSE(Exists(PersonalFile("s")));
}

TEST_F(IniStoreTest, IsSessionAnswersFromTheFileAlone)
{
    WriteMain("Sessions/a", "S:\"Host\"=h\n");
    WriteMain("Sessions/b", "D:\"Is Session\"=00000000\n");
    // Creates a folder called dir.ini, which must not pass for the file of a key "dir".
    Put(main_ + "/Sessions/dir.ini/x", "");
    auto factory = Factory();
    VProfileStore store(factory.get());
    VProfileKey sessions(*store.GetRootKey(), "Sessions", 0);
    // Before the values are loaded, the answer is 1 whenever the file exists, even for b, whose
    // file says 0. If there is no file the query fails and the preset 9 remains.
    struct Case {
        const char* key;
        bool found;
        DWORD value;
    } cases[] = {{"a", true, 1}, {"b", true, 1}, {"missing", false, 9}, {"dir", false, 9}};
    for (const Case& c : cases) {
        VProfileKey key(sessions, c.key, 0);
        DWORD value = 9;
        EXPECT_EQ(c.found, key.QueryDword("Is Session", value)) << c.key;
        EXPECT_EQ(c.value, value) << c.key;
    }
    // Once the values are loaded the file's own answer counts.
    VProfileKey a(sessions, "a", 0);
    // Any ordinary query loads the values of this key object. From then on a, which stores no such
    // name, fails, and b gives its stored 0.
    QueryText(a, "Host");
    DWORD value = 9;
    EXPECT_FALSE(a.QueryDword("Is Session", value));
    VProfileKey b(sessions, "b", 0);
    QueryText(b, "Host");
    EXPECT_TRUE(b.QueryDword("Is Session", value));
    EXPECT_EQ(0u, value);
}

TEST_F(IniStoreTest, IteratesValuesAndSubKeysInByteOrder)
{
    // Stored in an order that isn't sorted. By byte value upper-case B comes before a, and a
    // before ab, since a prefix sorts first.
    WriteMain("k", "S:\"b\"=1\nD:\"a\"=00000001\nZ:\"ab\"=00000000\nB:\"B\"=00000000\n");
    Put(main_ + "/k/both/x", "");
    WriteMain("k/both", "");
    WriteMain("k/file", "");
    Put(main_ + "/k/folder/x", "");
    Put(main_ + "/k/upper.INI", "");
    Put(main_ + "/k/notes.txt", "");
    auto factory = Factory();
    VProfileStore store(factory.get());
    VProfileKey key(*store.GetRootKey(), "k", 0);

    std::string seen;
    {
        VProfileKeyIterator values(key, true);
        VString name;
        int kind = -1;
        key.DeleteValue("b");   // deleted after the walk began: passed over
        while (values.Next(name, kind))
            seen += std::string(name.GetString()) + "=" + std::to_string(kind) + " ";
    }
    // The number is the kind of the value: 2 for the B line, 0 for D and 3 for Z.
    EXPECT_EQ("B=2 a=0 ab=3 ", seen);

    seen.clear();
    VProfileKeyIterator subKeys(key, false);
    VString name;
    int kind = -1;
    while (subKeys.Next(name, kind))
        seen += std::string(name.GetString()) + "=" + std::to_string(kind) + " ";
    // A sub-key is listed once however it is stored: 7 for a file and a folder together, 6 for a
    // file alone, 5 for a folder alone. notes.txt and upper.INI are left out, so the extension is
    // matched with its case.
    EXPECT_EQ("both=7 file=6 folder=5 ", seen);
}

TEST_F(IniStoreTest, SubKeysExistAndAreRemovedWithTheirPersonalTwins)
{
    // The key gets every form it can have: a folder with a deeper key in it, a file beside that
    // folder, and a personal file. One deletion has to remove them all.
    WriteMain("Sessions/gone/deeper", "S:\"x\"=1\n");
    WriteMain("Sessions/gone", "S:\"x\"=1\n");
    WritePersonal("Sessions/gone", "S:\"Username\"=u\n");
    WriteMain("Sessions/fileonly", "");
    auto factory = Factory(true);
    VProfileStore store(factory.get());
    VProfileKey sessions(*store.GetRootKey(), "Sessions", 0);
    EXPECT_TRUE(sessions.SubKeyExists("gone"));
    EXPECT_TRUE(sessions.SubKeyExists("fileonly"));
    EXPECT_FALSE(sessions.SubKeyExists("nothing"));
    EXPECT_TRUE(sessions.DeleteSubKey("gone"));
    EXPECT_FALSE(sessions.SubKeyExists("gone"));
    EXPECT_FALSE(Exists(main_ + "/Sessions/gone"));
    EXPECT_FALSE(Exists(PersonalFile("Sessions/gone")));
    // As with values, removing something that isn't there succeeds.
    EXPECT_TRUE(sessions.DeleteSubKey("nothing"));
}

TEST_F(IniStoreTest, OpeningCreatesFoldersOnlyWhenAsked)
{
    auto factory = Factory(true);
    VProfileStore store(factory.get());
    {
        VProfileKey key(*store.GetRootKey(), "a/b", 0);
        EXPECT_FALSE(Exists(main_ + "/a"));
        // Opening a key whose folder doesn't exist is not an error.
        EXPECT_EQ(0u, key.GetLastError()->GetCode());
    }
    VProfileKey created(*store.GetRootKey(), "a/b", kProfileKeyCreate);
    EXPECT_EQ(0700, Mode(main_ + "/a/b"));
    EXPECT_EQ(0700, Mode(personal_ + "/a/b"));
    // A plain file now stands where a folder is needed. Creating x below it fails with ENOTDIR,
    // and the key keeps that system error number as its code.
    Put(main_ + "/blocker", "");
    VProfileKey blocked(*store.GetRootKey(), "blocker/x", kProfileKeyCreate);
    EXPECT_EQ((uint32_t)ENOTDIR, blocked.GetLastError()->GetCode());
}

TEST_F(IniStoreTest, ReadOnlyKeysKeepChangesInMemory)
{
    WriteMain("k", "S:\"a\"=1\n");
    auto factory = Factory();
    VProfileStore store(1, factory.get());
    EXPECT_FALSE(store.GetRootKey()->IsWritable());
    {
        VProfileKey key(*store.GetRootKey(), "k", 0);
        EXPECT_FALSE(key.IsWritable());
        // The set succeeds and later queries on this key see "2", but nothing is saved on closing.
        // A caller can't tell from the return value that the change is temporary.
        EXPECT_TRUE(key.SetString("a", "2"));
        EXPECT_EQ("2", QueryText(key, "a"));
        // A key opened below a read-only one is read-only too, so its value creates no file.
        VProfileKey deeper(key, "sub", 0);
        EXPECT_FALSE(deeper.IsWritable());
        deeper.SetString("x", "y");
    }
    EXPECT_EQ("S:\"a\"=1\n", ReadFileContents(MainFile("k")));
    EXPECT_FALSE(Exists(MainFile("k/sub")));
}

// Reads a value-line file as an independent reader would and prints one
// line per value: letter, name and value (bytes in hex, list items joined
// with "|").
const char kPythonReader[] = R"(
import sys
lines = open(sys.argv[1], 'rb').read().decode('latin-1').splitlines()
i = 0
while i < len(lines):
    line = lines[i]; i += 1
    kind, name, field = line[0], line[3:line.index('"', 3)], line[line.index('"', 3) + 2:]
    if kind == 'D':
        print('D', name, int(field, 16))
    elif kind == 'S':
        print('S', name, field)
    elif kind == 'B':
        n = int(field, 16); data = b''
        while len(data) < n:
            data += bytes.fromhex(lines[i]); i += 1
        print('B', name, data.hex())
    elif kind == 'Z':
        n = int(field, 16); items = [l[1:] for l in lines[i:i + n]]; i += n
        print('Z', name, '|'.join(items))
)";

TEST_F(IniStoreTest, PythonReadsWhatWeWrite)
{
    auto factory = Factory();
    {
        VProfileStore store(factory.get());
        VProfileKey key(*store.GetRootKey(), "Global", 0);
        std::string bytes;
        // Multiplying by 37 and keeping the low byte spreads the values over the whole range: i =
        // 7 gives 259, stored as 03. The Python side reads hex lines until it has 70 bytes, so the
        // test doesn't depend on how many fit on a line.
        for (int i = 0; i < 70; i++)
            bytes += (char)(i * 37);
        VStringArray list;
        // Leading, trailing and missing text must all survive. The reader strips exactly one
        // character from each item, so any further space belongs to the item.
        list.Add(" lead");
        list.Add("");
        list.Add("tail ");
        key.SetDword("Max", 0xFFFFFFFF);
        // Quotes are allowed in the text, unlike in a name, because the text runs to the end of
        // its line.
        key.SetString("Text", "a \"quoted\" = text");
        key.SetBinary("Blob", bytes.data(), (uint32_t)bytes.size());
        key.SetMultiString("List", list);
        key.SetString("Empty", "");
    }
    twtest::ProcessResult result = RunProcess({kPython, "-c", kPythonReader, MainFile("Global")});
    ASSERT_EQ(0, result.exitCode) << result.errors;
    std::string hex;
    for (int i = 0; i < 70; i++) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02x", (unsigned char)(i * 37));
        hex += pair;
    }
    EXPECT_EQ("D Max 4294967295\n"
              "S Text a \"quoted\" = text\n"
              "B Blob " + hex + "\n"
              "S Empty \n"
              "Z List  lead||tail \n",
              result.output);
}

// Writes a file as another program might: CR LF line ends, upper-case hex,
// bytes run together.
const char kPythonWriter[] = R"(
import sys
out = []
out.append('D:"Port"=%08X' % 0xABCDEF12)
out.append('S:"Host"=server two')
data = bytes(range(200, 240))
out.append('B:"Key"=%08X' % len(data))
out.append(data[:20].hex().upper())
out.append(' '.join('%02X' % b for b in data[20:]))
out.append('Z:"Lines"=%08X' % 2)
out.append(' first')
out.append(' second one')
open(sys.argv[1], 'wb').write(('\r\n'.join(out) + '\r\n').encode())
)";

TEST_F(IniStoreTest, WeReadWhatPythonWrites)
{
    // Creates the folder too, which the Python script relies on when it opens the file.
    Put(MainFile("k"), "");
    twtest::ProcessResult result = RunProcess({kPython, "-c", kPythonWriter, MainFile("k")});
    ASSERT_EQ(0, result.exitCode) << result.errors;
    auto factory = Factory();
    VProfileStore store(factory.get());
    VProfileKey key(*store.GetRootKey(), "k", 0);
    DWORD port = 0;
    EXPECT_TRUE(key.QueryDword("Port", port));
    EXPECT_EQ(0xABCDEF12u, port);
    // Also shows that the CR before the line end is not taken as part of the text.
    EXPECT_EQ("server two", QueryText(key, "Host"));
    unsigned char data[64];
    uint32_t size = sizeof data;
    // Size goes in as the room available, 64, and comes back as the 40 bytes stored. The query
    // must succeed before the loop may rely on it.
    ASSERT_TRUE(key.QueryBinary("Key", data, size));
    ASSERT_EQ(40u, size);
    for (unsigned i = 0; i < size; i++)
        EXPECT_EQ(200 + i, data[i]);
    VStringArray lines;
    ASSERT_TRUE(key.QueryMultiString("Lines", lines));
    ASSERT_EQ(2u, lines.GetCount());
    EXPECT_STREQ("second one", lines[1].GetString());
}

// Takes the exclusive lock on bytes 0 to 3, says so, waits, replaces the
// contents (in place, or by renaming a new file over it), then unlocks.
const char kPythonLockHolder[] = R"(
import fcntl, os, sys, time
path, how = sys.argv[1], sys.argv[2]
fd = os.open(path, os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX, 4, 0)
print('locked', flush=True)
time.sleep(1.0)
text = b'S:"Host"=new\n'
if how == 'inplace':
    os.ftruncate(fd, 0)
    os.pwrite(fd, text, 0)
else:
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(text)
    os.rename(tmp, path)
fcntl.lockf(fd, fcntl.LOCK_UN, 4, 0)
)";

// A writer killed before its rename leaves "<key>.ini.N" with the key's
// values; the next write under the key's lock removes such files, and only
// those of the store's own naming for that key.
TEST_F(IniStoreTest, AWriteRemovesTemporaryFilesKilledWritersLeft)
{
    WriteMain("k", "S:\"a\"=old\n");
    // The removed suffixes are hex numbers in upper case, as in 2A.
    for (const char* stale : {"k.ini.1", "k.ini.2A", "k.ini.FFFFFFFF"})
        Put(main_ + "/" + stale, "S:\"Password\"=secret\n");
    // Near misses that must stay: a suffix that isn't hex, one in lower case, an empty one, and
    // files of other keys, including kk, whose name merely starts with the same letter.
    for (const char* kept : {"k.ini.bak", "k.ini.1a", "k.ini.", "other.ini.1", "kk.ini.1"})
        Put(main_ + "/" + kept, "kept\n");
    auto factory = Factory();
    VProfileStore store(factory.get());
    {
        VProfileKey reader(*store.GetRootKey(), "k", 0);
        EXPECT_EQ("old", QueryText(reader, "a"));
    }
    // Reading alone leaves them.
    EXPECT_TRUE(Exists(main_ + "/k.ini.1"));
    {
        VProfileKey key(*store.GetRootKey(), "k", 0);
        key.SetString("a", "new");
    }
    EXPECT_EQ("S:\"a\"=new\n", ReadFileContents(MainFile("k")));
    // The C locale sorts by byte value, so the listing has the same order on every machine.
    EXPECT_EQ("k.ini\nk.ini.\nk.ini.1a\nk.ini.bak\nkk.ini.1\nother.ini.1\n",
              RunProcess({"env", "LC_ALL=C", "ls", "-A", main_}).output);
}

TEST_F(IniStoreTest, AReaderWaitsForAnotherProcessesWriteLock)
{
    for (const char* how : {"inplace", "rename"}) {
        WriteMain("k", "S:\"Host\"=old\n");
        std::string log = dir_.File(std::string("lock-") + how + ".log");
        pid_t holder = twtest::SpawnProcess({kPython, "-c", kPythonLockHolder, MainFile("k"), how}, log);
        ASSERT_GT(holder, 0);
        // Waits up to 500 times 10 ms, about five seconds, for the holder to say it has the lock.
        // Reading earlier could find the old text before any lock existed.
        for (int i = 0; i < 500 && ReadFileContents(log).find("locked") == std::string::npos; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(std::string::npos, ReadFileContents(log).find("locked")) << how;
        auto factory = Factory();
        VProfileStore store(factory.get());
        VProfileKey key(*store.GetRootKey(), "k", 0);
        // This first query loads the file and blocks until the holder unlocks. In the rename case
        // the lock was on a file the path no longer names, so the reader has to open the path
        // again to find "new".
        EXPECT_EQ("new", QueryText(key, "Host")) << how;
        // Lets the holder end before the next round rewrites the same path.
        for (int i = 0; i < 500 && twtest::ProcessRunning(holder); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        twtest::StopProcessGroup(holder, 100);
    }
}

// A writer waits for another process's lock, so its file is the last one
// written; it then replaces the file the path names by then.
TEST_F(IniStoreTest, AWriterWaitsForAnotherProcessesWriteLock)
{
    for (const char* how : {"inplace", "rename"}) {
        WriteMain("k", "S:\"Host\"=old\n");
        auto factory = Factory();
        VProfileStore store(factory.get());
        auto key = std::make_unique<VProfileKey>(*store.GetRootKey(), "k", 0);
        // Loads the old values before the holder starts, so the key goes into its write with data
        // that is out of date by then.
        EXPECT_EQ("old", QueryText(*key, "Host"));
        key->SetString("Host", "mine");
        std::string log = dir_.File(std::string("writer-") + how + ".log");
        pid_t holder = twtest::SpawnProcess({kPython, "-c", kPythonLockHolder, MainFile("k"), how}, log);
        ASSERT_GT(holder, 0);
        for (int i = 0; i < 500 && ReadFileContents(log).find("locked") == std::string::npos; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(std::string::npos, ReadFileContents(log).find("locked")) << how;
        key.reset();   // writes
        // The contents are checked only after the holder has ended or the wait has run out. In the
        // rename case, a writer that had not waited for the lock would have its "mine" replaced by
        // the holder's "new".
        for (int i = 0; i < 500 && twtest::ProcessRunning(holder); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        twtest::StopProcessGroup(holder, 100);
        EXPECT_EQ("S:\"Host\"=mine\n", ReadFileContents(MainFile("k"))) << how;
        twtest::ProcessResult listing = RunProcess({"ls", "-A", main_});
        EXPECT_EQ("k.ini\n", listing.output) << how;
    }
}

}  // namespace
