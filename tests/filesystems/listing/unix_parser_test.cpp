// The Unix listing parser over lines real servers print (GNU ls through
// sshd, vsftpd, proftpd and pure-ftpd LIST), its path operations, the
// parser factory and the permission text.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "filesystems/listing/file_system_parser.h"
#include "filesystems/listing/unix_parser.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/time/time_functions.h"
#include "tests/support/case_names.h"
#include "support/temp_dir.h"

namespace {

using Attr = FileSystemObjectAttributes;

// Brings the wide text of an entry into UTF-8 so it can be compared with the narrow literals in
// the case table. The text must be non-null and terminated, since wcslen measures it. The result
// is copied into a std::string before the temporary conversion object dies.
std::string Utf8(const wchar_t* text) { return UnicodeToUtf8(text, wcslen(text)).GetString(); }

// "YYYY-MM-DD HH:MM:SS" of FILETIME ticks, in UTC.
std::string TimeText(uint64_t ticks)
{
    // Only whole seconds take part in the comparison: the ISO row carries .123456789, yet its
    // expected text ends at 05:06:07.
    time_t t = time_t(FileTicksToUnix(ticks));
    struct tm utc;
    // Reading the time as UTC, not local time, keeps the expected texts the same in whatever time
    // zone the tests run.
    gmtime_r(&t, &utc);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// One listing line with the values ParseLine must read out of it. The label names the test and
// appears in failure output.
struct LineCase {
    const char* label;
    const char* line;
    // Compared whole with entry.attributes, so a stray extra bit fails the row as surely as a
    // wrong kind.
    uint32_t kind;
    // Written in octal, with the set-id and sticky bits above the nine rwx bits: "rwsr-xr-x" is
    // 04000 + 0755 = 04755.
    uint32_t permissions;
    uint64_t size;
    const char* owner;
    const char* group;
    const char* name;
    // The parent part when the listed name is a path: "/tmp/x y/data.bin" gives "/tmp/x y" here
    // and "data.bin" as name. "/top" keeps "/" as its parent, while a bare name leaves this empty.
    const char* path;
    const char* time;
};

// googletest finds this overload through the argument's namespace and prints the label where it
// would otherwise dump the bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

// Captured on 2026-12-18 at 22:45 UTC; the parser reads times as UTC.
const LineCase kLines[] = {
    {"gnu_ls_file", "-rw-r--r-- 1 twtest twtest 6 Dec 18 22:45 plain.txt", Attr::kOrdinaryFile, 0644, 6, "twtest",
     "twtest", "plain.txt", "", "2026-12-18 22:45:00"},
    {"gnu_ls_dot", "drwxr-xr-x 4 twtest twtest 4096 Dec 18 22:45 .", Attr::kDirectory, 0755, 4096, "twtest",
     "twtest", ".", "", "2026-12-18 22:45:00"},
    {"gnu_ls_full_path", "-rw-r----- 1 twtest twtest 20971520 Dec 18 22:45 /tmp/x y/data.bin",
     Attr::kOrdinaryFile, 0640, 20971520, "twtest", "twtest", "data.bin", "/tmp/x y", "2026-12-18 22:45:00"},
    {"gnu_ls_root_file", "-rw-r--r-- 1 root root 3 Jan  2  2020 /top", Attr::kOrdinaryFile, 0644, 3, "root",
     "root", "top", "/", "2020-01-02 00:00:00"},
    {"gnu_ls_folder_slash", "drwxr-xr-x 2 root root 40 Dec 18 22:45 /srv/tree/", Attr::kDirectory, 0755, 40,
     "root", "root", "tree", "/srv", "2026-12-18 22:45:00"},
    {"gnu_ls_char_device", "crw-rw-rw- 1 root root 1, 3 Dec  1 08:00 /dev/null", Attr::kSpecialFile, 0666, 0,
     "root", "root", "null", "/dev", "2026-12-01 08:00:00"},
    {"gnu_ls_iso_time", "-rw-r--r-- 1 twtest twtest 12 2019-03-04 05:06:07.123456789 +0000 iso.txt",
     Attr::kOrdinaryFile, 0644, 12, "twtest", "twtest", "iso.txt", "", "2019-03-04 05:06:07"},
    {"gnu_ls_acl_mark", "-rw-rw-r--+ 1 twtest twtest 1 Dec 18 22:45 acl", Attr::kOrdinaryFile, 0664, 1, "twtest",
     "twtest", "acl", "", "2026-12-18 22:45:00"},
    {"gnu_ls_no_group", "-rw-r--r-- 1 twtest 6 Dec 18 22:45 nogroup", Attr::kOrdinaryFile, 0644, 6, "twtest", "",
     "nogroup", "", "2026-12-18 22:45:00"},
    {"vsftpd_numeric_owner", "-rw-r--r--    1 1001     1001            6 Dec 18 22:45 plain.txt",
     Attr::kOrdinaryFile, 0644, 6, "1001", "1001", "plain.txt", "", "2026-12-18 22:45:00"},
    {"vsftpd_socket", "srwxr-xr-x    1 1001     1001            0 Dec 18 22:45 sock", Attr::kSpecialFile, 0755,
     0, "1001", "1001", "sock", "", "2026-12-18 22:45:00"},
    {"proftpd_setuid", "-rwsr-xr-x   1 peer     peer         5000 Dec 18 22:45 big.bin", Attr::kOrdinaryFile,
     04755, 5000, "peer", "peer", "big.bin", "", "2026-12-18 22:45:00"},
    {"proftpd_link", "lrwxrwxrwx   1 peer     peer            9 Dec 18 22:45 link -> plain.txt",
     Attr::kSymbolicLink, 0777, 9, "peer", "peer", "link", "", "2026-12-18 22:45:00"},
    {"proftpd_setgid_no_exec", "-rw-r-Sr--   1 peer     peer            0 Mar  4  2019 old.txt",
     Attr::kOrdinaryFile, 02644, 0, "peer", "peer", "old.txt", "", "2019-03-04 00:00:00"},
    {"proftpd_fifo", "prw-r--r--   1 peer     peer            0 Dec 18 22:45 fifo", Attr::kSpecialFile, 0644, 0,
     "peer", "peer", "fifo", "", "2026-12-18 22:45:00"},
    {"pure_ftpd_sticky", "drwxrwxrwt    2 peer       peer             4096 Dec 18 22:45 empty", Attr::kDirectory,
     01777, 4096, "peer", "peer", "empty", "", "2026-12-18 22:45:00"},
    {"pure_ftpd_sticky_no_exec", "drwxrwxrwT    2 peer       peer             4096 Dec 18 22:45 t",
     Attr::kDirectory, 01776, 4096, "peer", "peer", "t", "", "2026-12-18 22:45:00"},
    {"pure_ftpd_blank_name", "drwxr-xr-x    2 peer       peer             4096 Dec 18 22:45 sub dir",
     Attr::kDirectory, 0755, 4096, "peer", "peer", "sub dir", "", "2026-12-18 22:45:00"},
    {"pure_ftpd_dash_name", "-rw-r--r--    1 peer       peer                0 Dec 18 22:45 -dash",
     Attr::kOrdinaryFile, 0644, 0, "peer", "peer", "-dash", "", "2026-12-18 22:45:00"},
    {"pure_ftpd_unicode", "-rw-r--r--    1 peer       peer                2 Dec 18 22:45 unicode é 日本.txt",
     Attr::kOrdinaryFile, 0644, 2, "peer", "peer", "unicode é 日本.txt", "", "2026-12-18 22:45:00"},
    {"leading_blanks_kept", "-rw-r--r-- 1 a b 1 Dec 18 22:45  two", Attr::kOrdinaryFile, 0644, 1, "a", "b",
     " two", "", "2026-12-18 22:45:00"},
    {"last_year_by_month", "-rw-r--r-- 1 a b 1 Dec 20 10:00 later", Attr::kOrdinaryFile, 0644, 1, "a", "b",
     "later", "", "2025-12-20 10:00:00"},
};

class UnixLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(UnixLines, ParsesEveryColumn)
{
    const LineCase& c = GetParam();
    UnixParser parser(0, L'/', nullptr);
    // A line with a clock has no year, so the parser derives it from this moment, and a fixed one
    // keeps the rows from ageing. "Dec 18 22:45" lies five minutes back and gets 2026; "Dec 20
    // 10:00" would lie more than a day ahead and therefore gets 2025.
    parser.SetNow(1797633900 + 300);   // 2026-12-18 22:50 UTC
    Attr entry;
    uint32_t flags = 0;
    // Stops the test on a refused line, because the column checks below would then only compare an
    // entry that was never filled.
    ASSERT_TRUE(parser.ParseLine(c.line, true, &entry, &flags));
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(entry.attributes, c.kind);
    // The octal stream makes a mismatch readable beside the table, as googletest itself prints the
    // two numbers in decimal.
    EXPECT_EQ(entry.permissions, c.permissions) << std::oct << entry.permissions;
    EXPECT_EQ(entry.size, c.size);
    EXPECT_EQ(Utf8(entry.GetOwner()), c.owner);
    EXPECT_EQ(Utf8(entry.GetGroup()), c.group);
    EXPECT_EQ(Utf8(entry.GetName()), c.name);
    EXPECT_EQ(Utf8(entry.GetPath()), c.path);
    EXPECT_EQ(TimeText(entry.lastWriteTime), c.time);
}

// googletest requires unique names within a suite, so two rows must not share a label.
std::string LineCaseName(const ::testing::TestParamInfo<LineCase>& info) { return twtest::CaseName(info.param.label); }

INSTANTIATE_TEST_SUITE_P(Servers, UnixLines, ::testing::ValuesIn(kLines), LineCaseName);

// Old files list with the year in place of the clock: the day is all the
// line tells, which a comparison must know. One record read line after
// line keeps no mark from the line before.
TEST(UnixParser, MarksADateWithoutAClockAsDateOnly)
{
    struct {
        const char* line;
        bool dateOnly;
    } cases[] = {
        {"-rw-r--r-- 1 twtest twtest 3 Jan  2  2020 old", true},
        {"-rw-r--r--    1 1001     1001            6 Dec 18 22:45 recent", false},
        {"-rw-r--r--    1 1001     1001            6 Mar  4  2019 vsftpd_old", true},
        {"-rw-r--r-- 1 twtest twtest 12 2019-03-04 05:06:07.123456789 +0000 iso", false},
    };
    UnixParser parser(0, L'/', nullptr);
    parser.SetNow(1797633900);
    // Kept outside the loop on purpose. The rows alternate between true and false, so a mark left
    // over from one line fails at the next; a fresh entry for each round would lose that check.
    Attr entry;
    for (auto& c : cases) {
        uint32_t flags = 0;
        ASSERT_TRUE(parser.ParseLine(c.line, true, &entry, &flags)) << c.line;
        EXPECT_EQ(entry.dateOnly, c.dateOnly) << c.line;
    }
}

TEST(UnixParser, RefusesWhatIsNoEntry)
{
    // The first four are texts around a listing; each of the others is an entry with a single
    // fault. Feb 30 passes a plain 1 to 31 check on the day and needs the length of the month, and
    // the last size exceeds the 64-bit maximum of 18446744073709551615.
    const char* const lines[] = {
        "total 12",
        "total 0",
        "",
        "ls: cannot access '/nope': No such file or directory",
        "Xrw-r--r-- 1 a b 1 Dec 18 22:45 badkind",
        "-rw-r-zr-- 1 a b 1 Dec 18 22:45 badletter",
        "-rw-r--r-- 1 a b 1 Dec 18 22:45",
        "-rw-r--r-- 1 a b x1 Dec 18 22:45 badsize",
        "-rw-r--r-- 1 a b 1 Dec 32 22:45 badday",
        "-rw-r--r-- 1 a b 1 Dec 18 25:45 badclock",
        "-rw-r--r-- 1 a b 1 Feb 30  2024 badcalendar",
        // A name that is no single component.
        "-rw-r--r-- 1 a b 1 Dec 18 22:45 cr\rname",
        "-rw-r--r-- 1 a b 99999999999999999999 Dec 18 22:45 overflow",
    };
    UnixParser parser(0, L'/', nullptr);
    for (const char* line : lines) {
        Attr entry;
        // Gives the entry a name beforehand, so the check below proves that ParseLine clears the
        // record even when it refuses the line.
        entry.SetName(L"stale", -1);
        uint32_t flags = 0;
        EXPECT_FALSE(parser.ParseLine(line, true, &entry, &flags)) << line;
        EXPECT_STREQ(entry.GetName(), L"") << "not reset by: " << line;
    }
}

// A Latin-1 name read through the client's (C or UTF-8) locale: refused,
// where the conversion once ran out of room and threw.
TEST(UnixParser, RefusesALineTheLocaleCannotDecode)
{
    const std::string line = twtest::FuzzRegressionInput("unix_listing", "name-outside-locale");
    UnixParser parser(0, L'/', nullptr);
    Attr entry;
    uint32_t flags = 0;
    // Starts as true so that the last check holds only if ParseLine really returned false; a call
    // that threw would leave it true.
    bool parsed = true;
    EXPECT_NO_THROW(parsed = parser.ParseLine(line.c_str(), false, &entry, &flags));
    EXPECT_FALSE(parsed);
}

TEST(UnixParser, RecognisesEmptyListingPhrases)
{
    UnixParser parser(0, L'/', nullptr);
    // Case does not matter, and a phrase may stand inside a longer message. "total: 0" with the
    // colon counts as such a message, whereas "total 0" below does not.
    const char* const yes[] = {"ls: cannot access '/x': No such file or directory", "FILENAME NOT FOUND",
                               "ls: Zugriff auf '/x' nicht möglich: Datei oder Verzeichnis nicht gefunden",
                               "total: 0", "550 File not found"};
    for (const char* line : yes) {
        // Set anew for each line, so the kind checked is not one left by the line before.
        int kind = 0;
        EXPECT_TRUE(parser.IsEmptyListingMessage(line, true, &kind)) << line;
        EXPECT_EQ(kind, IFileSystemParser::kEmptyMissing) << line;
    }
    int kind = 0;
    // This line is neither a message here nor an entry for ParseLine, which refuses it in the test
    // above.
    EXPECT_FALSE(parser.IsEmptyListingMessage("total 0", true, &kind));
    // A file that happens to be called "found" must not turn a real listing into a missing folder.
    EXPECT_FALSE(parser.IsEmptyListingMessage("-rw-r--r-- 1 a b 1 Dec 18 22:45 found", true, &kind));
}

TEST(UnixParser, SplitsStripsAndAppendsPaths)
{
    UnixParser parser(0, L'/', nullptr);
    // The split falls at the last slash, which is dropped unless it is the root: "/file" gives "/"
    // and "file", while "file" gives an empty parent. That keeps absolute and relative paths
    // apart. A trailing slash, as in "dir/", leaves the name empty.
    struct {
        const char* path;
        const char* parent;
        const char* name;
    } splits[] = {{"/home/u/file", "/home/u", "file"}, {"/file", "/", "file"}, {"file", "", "file"},
                  {"", "", ""},                        {"dir/", "dir", ""},    {"/", "/", ""}};
    for (auto& s : splits) {
        VString parent, name;
        parser.SplitParentAndName(s.path, true, &parent, &name);
        EXPECT_STREQ(parent.GetString(), s.parent) << s.path;
        EXPECT_STREQ(name.GetString(), s.name) << s.path;
    }
    // At most one slash is removed, so "/a//" becomes "/a/", and the root stays "/" because
    // stripping it would leave an empty path.
    struct {
        const char* in;
        const char* out;
    } strips[] = {{"/home/u/", "/home/u"}, {"/", "/"}, {"a", "a"}, {"/a//", "/a/"}, {"", ""}};
    for (auto& s : strips) {
        VString out;
        parser.StripTrailingSeparator(s.in, true, &out);
        EXPECT_STREQ(out.GetString(), s.out) << s.in;
    }
    // The start of the path decides: "rel/x" contains a slash but does not begin with one.
    EXPECT_TRUE(parser.IsNotSeparator("rel/x", true));
    EXPECT_FALSE(parser.IsNotSeparator("/abs", true));
    VString path("/home/u");
    // Even with the folder flag, the result carries no trailing slash.
    EXPECT_TRUE(parser.AppendPathComponent(&path, "sub dir", true, IFileSystemParser::kAppendFolder));
    EXPECT_STREQ(path.GetString(), "/home/u/sub dir");
    // The root already ends in a slash, so none may be added; otherwise the result would be
    // "//top".
    path = "/";
    parser.AppendPathComponent(&path, "top", true, 0);
    EXPECT_STREQ(path.GetString(), "/top");
}

TEST(UnixParser, BuildsChainsAndPathsOfEntries)
{
    UnixParser parser(0, L'/', nullptr);
    Attr root;
    EXPECT_EQ(parser.GetRootEntry(L"/a/b", &root), 0);
    EXPECT_STREQ(root.GetName(), L"/");
    EXPECT_TRUE(root.IsDirectory());
    // A negative result means failure: a relative path has no root to describe.
    EXPECT_LT(parser.GetRootEntry(L"relative", &root), 0);

    VArray<Attr> chain;
    // The doubled slash must not yield an empty component, so the chain is the root plus three
    // names.
    ASSERT_TRUE(parser.SplitPath(L"/srv//tree/sub", &chain));
    // Has to stop the test on a mismatch, since the loop below indexes four entries.
    ASSERT_EQ(chain.GetCount(), 4u);
    const wchar_t* names[] = {L"/", L"srv", L"tree", L"sub"};
    // Each entry holds the path of its parent. The root has none, and its direct child has "/", so
    // BuildPath must join "/" and "srv" into "/srv" without doubling the slash.
    const wchar_t* paths[] = {L"", L"/", L"/srv", L"/srv/tree"};
    for (unsigned i = 0; i < 4; i++) {
        EXPECT_STREQ(chain[i].GetName(), names[i]);
        EXPECT_STREQ(chain[i].GetPath(), paths[i]);
        VUnicodeString built;
        EXPECT_TRUE(parser.BuildPath(chain[i], &built));
        EXPECT_STREQ(built.GetString(), i == 0 ? L"/" : i == 1 ? L"/srv" : i == 2 ? L"/srv/tree" : L"/srv/tree/sub");
    }
    EXPECT_FALSE(parser.SplitPath(L"relative/x", &chain));
}

TEST(FileSystemParserFactory, GivesEveryKindItsCaseRule)
{
    // GetKind does not return the kind passed to the factory but the value in the last column,
    // which several kinds share. For kParserMsdosOrUfs the flag decides: 2 gives 2, and 1 gives 0.
    struct {
        int kind;
        int flag;
        uint32_t expected;
    } kinds[] = {{kParserMacOS, 0, 3}, {kParserMsdos, 0, 2},   {kParserMvs, 0, 0},       {kParserNetWare, 0, 3},
                 {kParserOs400, 4, 0}, {kParserPsos, 0, 0},    {kParserSos, 0, 3},       {kParserUnix, 0, 3},
                 {kParserVm, 0, 0},    {kParserVms, 0, 0},     {kParserVos, 0, 3},       {kParserMsdosOrUfs, 2, 2},
                 {kParserMsdosOrUfs, 1, 0}};
    for (auto& k : kinds) {
        // The pointer takes over the reference the factory returns, so each parser is released at
        // the end of its round.
        VUnknownPointer<IFileSystemParser> parser(CreateFileSystemParser(k.kind, k.flag, L'/', nullptr));
        ASSERT_NE(parser, nullptr) << k.kind;
        EXPECT_EQ(parser->GetKind(), k.expected) << k.kind;
    }
    // A kind number the factory does not know yields null, not a default parser.
    EXPECT_EQ(CreateFileSystemParser(0, 0, L'/', nullptr), nullptr);
    EXPECT_EQ(CreateFileSystemParser(13, 0, L'/', nullptr), nullptr);
}

TEST(FormatUnixPermissions, ShowsSetIdAndStickyLetters)
{
    // A lower-case letter means the execute bit is set as well, a capital that it is not: 04755
    // shows "rws", but 02644 shows "r-S" for the group. The last row has a bit above 07777, which
    // must not show in the text.
    struct {
        uint32_t mode;
        const char* text;
    } cases[] = {{0755, "rwxr-xr-x"},  {04755, "rwsr-xr-x"}, {02644, "rw-r-Sr--"},
                 {01777, "rwxrwxrwt"}, {01776, "rwxrwxrwT"}, {0100644, "rw-r--r--"}};
    for (auto& c : cases) {
        VString text;
        FormatUnixPermissions(c.mode, &text);
        EXPECT_STREQ(text.GetString(), c.text) << std::oct << c.mode;
        // The parser reads the text back to the same bits.
        std::wstring wide(c.text, c.text + 9);
        uint32_t mode = 0;
        EXPECT_TRUE(UnixParser::ParsePermissions(wide.c_str(), &mode));
        // The nine letters cannot carry bits above 07777, so these are masked off before
        // comparing: 0100644 comes back as 0644.
        EXPECT_EQ(mode, c.mode & 07777);
    }
}

}  // namespace
