// The path rules of the listing parsers, one table of paths for all of
// them: split into parent and name, strip, the relative test, the root and
// the chain of folders, and the path built back from the chain's last entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filesystems/listing/file_system_parser.h"
#include "foundation/base/unknown.h"
#include "foundation/text/utf8_strings.h"
#include "tests/support/case_names.h"

namespace {

using Attr = FileSystemObjectAttributes;

// Runs the listing parsers' path methods over tables of paths and compares the text and entries
// they give. Each test builds a parser from a kind, a flag and a separator, since these three
// together decide the syntax. The central test takes a path apart into a chain of entries and has
// BuildPath put the last one together again, so splitting and building must agree. Further tests
// cover root detection, joining a component to a path, and the VMS name decoration, which starts
// from parsed listing lines.
std::string Utf8(const wchar_t* text) { return UnicodeToUtf8(text, wcslen(text)).GetString(); }

// The null last argument is the time zone. Paths do not need one, and the tests that parse a dated
// line here do not look at its time.
VUnknownPointer<IFileSystemParser> Make(int kind, int flag, wchar_t separator)
{
    return VUnknownPointer<IFileSystemParser>(CreateFileSystemParser(kind, flag, separator, nullptr));
}

// One row of the path table. When root is null the test returns before it reads the fields after
// it, so relative rows leave those empty or zero.
struct PathCase {
    const char* name;
    int kind;
    int flag;
    wchar_t separator;
    const char* path;
    const char* parent;      // SplitParentAndName
    const char* leaf;
    const char* stripped;    // StripTrailingSeparator
    const char* root;        // root entry's name; null: no root, a relative path
    // Text that stands before the root's name. "/C:/data/x" has the root name "C:" and the root
    // path "/", while "C:/data/" has the same name and an empty root path. That difference lets
    // the rebuilt path keep or omit the leading slash.
    const char* rootPath;
    uint32_t rootBits;
    const char* chain;       // names of SplitPath, '|' between them
    // This is the normal form, not necessarily the input: "C:\dir\" comes back as "C:\dir", and
    // the bare drive "d:" comes back as "d:\".
    const char* built;       // BuildPath of the chain's last entry
};

// gtest finds this overload by argument-dependent lookup and prints the row's name in messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t kDir = Attr::kDirectory;
// Drives and shares add a root bit to the directory bit, whereas roots such as "/" or a VMS device
// are expected with the directory bit alone. The tests compare the whole word, so an additional
// bit fails too.
constexpr uint32_t kDrive = Attr::kDirectory | Attr::kRootFixed;
constexpr uint32_t kShare = Attr::kDirectory | Attr::kRootRemote;

// A trailing separator is itself the split point: "C:\dir\" gives the parent "C:\dir" and an empty
// leaf. A drive as parent keeps its separator, so "C:\Users" gives "C:\", but a VOS root does not:
// "#disk>a" gives "#disk". In VMS a folder moves out of the brackets, from "[DIR.SUB]" to "[DIR]"
// and "SUB", and the parent of a top folder is "[000000]". MVS keeps its quotes closed around the
// parent, so "'USER.DATA'" gives "'USER'" and "DATA".
const PathCase kPaths[] = {
    {"msdos_drive_folder", kParserMsdos, 0, L'\\', "C:\\Users\\bob", "C:\\Users", "bob", "C:\\Users\\bob", "C:", "",
     kDrive, "C:|Users|bob", "C:\\Users\\bob"},
    {"msdos_below_drive", kParserMsdos, 0, L'\\', "C:\\Users", "C:\\", "Users", "C:\\Users", "C:", "", kDrive,
     "C:|Users", "C:\\Users"},
    {"msdos_drive_root", kParserMsdos, 0, L'\\', "C:\\", "C:\\", "", "C:\\", "C:", "", kDrive, "C:", "C:\\"},
    {"msdos_bare_drive", kParserMsdos, 0, L'\\', "d:", "", "d:", "d:", "d:", "", kDrive, "d:", "d:\\"},
    {"msdos_trailing_separator", kParserMsdos, 0, L'\\', "C:\\dir\\", "C:\\dir", "", "C:\\dir", "C:", "", kDrive,
     "C:|dir", "C:\\dir"},
    {"msdos_share", kParserMsdos, 0, L'\\', "\\\\server\\share", "\\\\server\\share", "", "\\\\server\\share",
     "\\\\server\\share", "", kShare, "\\\\server\\share", "\\\\server\\share\\"},
    {"msdos_share_folder", kParserMsdos, 0, L'\\', "\\\\server\\share\\dir\\f.txt", "\\\\server\\share\\dir",
     "f.txt", "\\\\server\\share\\dir\\f.txt", "\\\\server\\share", "", kShare, "\\\\server\\share|dir|f.txt",
     "\\\\server\\share\\dir\\f.txt"},
    {"msdos_share_without_share", kParserMsdos, 0, L'\\', "\\\\server", "\\", "server", "\\\\server", nullptr, "",
     0, "", ""},
    {"msdos_current_drive_root", kParserMsdos, 0, L'\\', "\\dir\\sub", "\\dir", "sub", "\\dir\\sub", "\\", "", kDir,
     "\\|dir|sub", "\\dir\\sub"},
    {"msdos_separator_alone", kParserMsdos, 0, L'\\', "\\", "\\", "", "\\", "\\", "", kDir, "\\", "\\"},
    {"msdos_relative", kParserMsdos, 0, L'\\', "dir\\f.txt", "dir", "f.txt", "dir\\f.txt", nullptr, "", 0, "", ""},
    {"msdos_drive_relative_is_relative", kParserMsdos, 0, L'\\', "C:dir", "", "C:dir", "C:dir", nullptr, "", 0, "",
     ""},
    {"msdos_blank_names", kParserMsdos, 0, L'\\', "C:\\Program Files\\ a b ", "C:\\Program Files", " a b ",
     "C:\\Program Files\\ a b ", "C:", "", kDrive, "C:|Program Files| a b ", "C:\\Program Files\\ a b "},
    {"windows_slash_drive", kParserMsdosOrUfs, 2, L'/', "/C:/data/x", "/C:/data", "x", "/C:/data/x", "C:", "/",
     kDrive, "C:|data|x", "/C:/data/x"},
    {"windows_slash_below_drive", kParserMsdosOrUfs, 2, L'/', "/C:/data", "/C:/", "data", "/C:/data", "C:", "/",
     kDrive, "C:|data", "/C:/data"},
    {"windows_slash_drive_root", kParserMsdosOrUfs, 2, L'/', "/C:", "/C:", "", "/C:", "C:", "/", kDrive, "C:",
     "/C:/"},
    {"windows_slash_drive_no_lead", kParserMsdosOrUfs, 2, L'/', "C:/data/", "C:/data", "", "C:/data", "C:", "",
     kDrive, "C:|data", "C:/data"},
    {"ufs_unix_path", kParserMsdosOrUfs, 1, L'/', "/home/u/", "/home/u", "", "/home/u", "/", "", kDir,
     "/|home|u", "/home/u"},
    {"ufs_backslash_path", kParserMsdosOrUfs, 1, L'\\', "\\dir\\f", "\\dir", "f", "\\dir\\f", "\\", "", kDir,
     "\\|dir|f", "\\dir\\f"},
    {"ufs_drive_path", kParserMsdosOrUfs, 1, L'\\', "C:\\dir", "C:\\", "dir", "C:\\dir", "C:", "", kDrive,
     "C:|dir", "C:\\dir"},
    {"ufs_share_path", kParserMsdosOrUfs, 1, L'\\', "\\\\server\\share\\dir", "\\\\server\\share\\", "dir",
     "\\\\server\\share\\dir", "\\\\server\\share", "", kShare, "\\\\server\\share|dir", "\\\\server\\share\\dir"},
    {"ufs_slash_drive", kParserMsdosOrUfs, 1, L'/', "/C:/dir", "/C:/", "dir", "/C:/dir", "C:", "/", kDrive,
     "C:|dir", "/C:/dir"},
    {"vms_file", kParserVms, 0, L'.', "DISK$USER:[DIR.SUB]FILE.TXT;3", "DISK$USER:[DIR.SUB]", "FILE.TXT;3",
     "DISK$USER:[DIR.SUB]FILE.TXT;3", "DISK$USER:", "", kDir, "DISK$USER:|DIR|SUB|FILE.TXT",
     "DISK$USER:[DIR.SUB]FILE.TXT;3"},
    {"vms_folder", kParserVms, 0, L'.', "DISK$USER:[DIR.SUB]", "DISK$USER:[DIR]", "SUB", "DISK$USER:[DIR.SUB]",
     "DISK$USER:", "", kDir, "DISK$USER:|DIR|SUB", "DISK$USER:[DIR.SUB]"},
    {"vms_top_folder", kParserVms, 0, L'.', "DISK$USER:[DIR]", "DISK$USER:[000000]", "DIR", "DISK$USER:[DIR]",
     "DISK$USER:", "", kDir, "DISK$USER:|DIR", "DISK$USER:[DIR]"},
    {"vms_device_root", kParserVms, 0, L'.', "DISK$USER:[000000]", "DISK$USER:[000000]", "", "DISK$USER:[000000]",
     "DISK$USER:", "", kDir, "DISK$USER:", "DISK$USER:[000000]"},
    {"vms_trailing_dot", kParserVms, 0, L'.', "DISK$USER:[DIR.SUB.]", "DISK$USER:[DIR]", "SUB",
     "DISK$USER:[DIR.SUB]", "DISK$USER:", "", kDir, "DISK$USER:|DIR|SUB", "DISK$USER:[DIR.SUB]"},
    {"vms_no_device", kParserVms, 0, L'.', "[DIR]FILE.TXT;1", "[DIR]", "FILE.TXT;1", "[DIR]FILE.TXT;1", "[000000]",
     "", kDir, "[000000]|DIR|FILE.TXT", "[DIR]FILE.TXT;1"},
    {"vms_relative_file", kParserVms, 0, L'.', "FILE.TXT;1", "", "FILE.TXT;1", "FILE.TXT;1", nullptr, "", 0, "", ""},
    {"vms_relative_folder", kParserVms, 0, L'.', "[.SUB]", "", "SUB", "[.SUB]", nullptr, "", 0, "", ""},
    {"vos_file", kParserVos, 0, L'>', "%system#disk>dir>file", "%system#disk>dir", "file", "%system#disk>dir>file",
     "%system#disk", "", kDir, "%system#disk|dir|file", "%system#disk>dir>file"},
    {"vos_below_root", kParserVos, 0, L'>', "%system#disk>dir>", "%system#disk>dir", "", "%system#disk>dir",
     "%system#disk", "", kDir, "%system#disk|dir", "%system#disk>dir"},
    {"vos_root", kParserVos, 0, L'>', "%system#disk>", "%system#disk", "", "%system#disk", "%system#disk", "", kDir,
     "%system#disk", "%system#disk"},
    {"vos_current_system", kParserVos, 0, L'>', "#disk>a", "#disk", "a", "#disk>a", "#disk", "", kDir, "#disk|a",
     "#disk>a"},
    {"vos_relative", kParserVos, 0, L'>', "dir>file", "dir", "file", "dir>file", nullptr, "", 0, "", ""},
    {"mvs_quoted", kParserMvs, 0, L'.', "'USER.DATA'", "'USER'", "DATA", "'USER.DATA'", "''", "", kDir,
     "''|USER|DATA", "'USER.DATA'"},
    {"mvs_quoted_prefix", kParserMvs, 0, L'.', "'USER.'", "''", "USER", "'USER'", "''", "", kDir, "''|USER",
     "'USER'"},
    {"mvs_catalog_top", kParserMvs, 0, L'.', "''", "''", "", "''", "''", "", kDir, "''", "''"},
    {"mvs_relative", kParserMvs, 0, L'.', "DATA.SET", "DATA", "SET", "DATA.SET", nullptr, "", 0, "", ""},
    {"mvs_unix_file_system", kParserMvs, 0, L'.', "/u/user/f.txt", "/u/user", "f.txt", "/u/user/f.txt", "/", "",
     kDir, "/|u|user|f.txt", "/u/user/f.txt"},
    {"mvs_unix_trailing", kParserMvs, 0, L'.', "/u/user/", "/u/user", "", "/u/user", "/", "", kDir, "/|u|user",
     "/u/user"},
    {"os400_ifs", kParserOs400, 4, L'/', "/QSYS.LIB/QGPL.LIB/", "/QSYS.LIB/QGPL.LIB", "", "/QSYS.LIB/QGPL.LIB", "/",
     "", kDir, "/|QSYS.LIB|QGPL.LIB", "/QSYS.LIB/QGPL.LIB"},
    {"os400_library_names", kParserOs400, 3, L'/', "QGPL/QCLSRC.MBR", "QGPL", "QCLSRC.MBR", "QGPL/QCLSRC.MBR", "QGPL",
     "", kDir, "QGPL|QCLSRC.MBR", "QGPL/QCLSRC.MBR"},
    {"os400_library_alone", kParserOs400, 3, L'/', "QGPL/", "QGPL", "", "QGPL", "QGPL", "", kDir, "QGPL", "QGPL"},
    {"os400_library_site_ifs_path", kParserOs400, 3, L'/', "/home/u", "/home", "u", "/home/u", "/", "", kDir,
     "/|home|u", "/home/u"},
    {"netware", kParserNetWare, 0, L'/', "/SYS/PUBLIC/", "/SYS/PUBLIC", "", "/SYS/PUBLIC", "/", "", kDir,
     "/|SYS|PUBLIC", "/SYS/PUBLIC"},
    {"vm_minidisk", kParserVm, 0, L'.', "USER.191", "USER", "191", "USER.191", nullptr, "", 0, "", ""},
    {"macos", kParserMacOS, 0, L'/', "/Volumes/Disk/", "/Volumes/Disk", "", "/Volumes/Disk", "/", "", kDir,
     "/|Volumes|Disk", "/Volumes/Disk"},
    {"psos", kParserPsos, 0, L'/', "/flash/boot.cfg", "/flash", "boot.cfg", "/flash/boot.cfg", "/", "", kDir,
     "/|flash|boot.cfg", "/flash/boot.cfg"},
    {"sos", kParserSos, 0, L'/', "/", "/", "", "/", "/", "", kDir, "/", "/"},
};

// Carries nothing but the row. The plain TESTs named PathRules do not derive from it, and the
// instantiation's prefix keeps the parameterised suite apart from them as Parsers/PathRules.
class PathRules : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRules, SplitStripRootAndRebuild)
{
    const PathCase& c = GetParam();
    VUnknownPointer<IFileSystemParser> parser = Make(c.kind, c.flag, c.separator);
    ASSERT_TRUE(parser);

    VString parent, leaf, stripped;
    parser->SplitParentAndName(c.path, true, &parent, &leaf);
    EXPECT_STREQ(parent.GetString(), c.parent);
    EXPECT_STREQ(leaf.GetString(), c.leaf);
    parser->StripTrailingSeparator(c.path, true, &stripped);
    EXPECT_STREQ(stripped.GetString(), c.stripped);
    // Despite its name this call judges the whole path: true for the relative "dir\f.txt", false
    // for "C:\Users". It has to agree with whether the row names a root.
    EXPECT_EQ(parser->IsNotSeparator(c.path, true), c.root == nullptr);

    // The root, split and absolute tests take wide text, unlike the two calls above, which take
    // UTF-8. The variable keeps the converted text alive for all the GetString pointers below.
    VUnicodeString wide = IFileSystemParser::Widen(c.path, true);
    Attr root;
    VArray<Attr> chain;
    // For a relative path all three calls must refuse: a negative result from GetRootEntry and
    // false from the other two. There is then no chain to compare or rebuild, hence the early
    // return.
    if (!c.root) {
        EXPECT_LT(parser->GetRootEntry(wide.GetString(), &root), 0);
        EXPECT_FALSE(parser->SplitPath(wide.GetString(), &chain));
        EXPECT_FALSE(parser->IsAbsolutePath(wide.GetString()));
        return;
    }
    EXPECT_TRUE(parser->IsAbsolutePath(wide.GetString()));
    ASSERT_GE(parser->GetRootEntry(wide.GetString(), &root), 0);
    EXPECT_EQ(Utf8(root.GetName()), c.root);
    EXPECT_EQ(Utf8(root.GetPath()), c.rootPath);
    // The hex manipulator affects just this failure message, where single bits are easier to read.
    EXPECT_EQ(root.attributes, c.rootBits) << std::hex << root.attributes;

    ASSERT_TRUE(parser->SplitPath(wide.GetString(), &chain));
    std::string names;
    for (unsigned i = 0; i < chain.GetCount(); i++) {
        // Joins the names into one string, so a wrong count, order or name shows in a single
        // comparison. "C:\Users\bob" grows from "C:" to "C:|Users" to "C:|Users|bob". A VMS file
        // appears without its version, as "FILE.TXT", because the number is kept in the entry's
        // version field.
        names += (i ? "|" : "") + Utf8(chain[i].GetName());
        // All but a VMS file after the brackets are folders.
        if (i + 1 < chain.GetCount() || c.kind != kParserVms || !strchr(c.path, ';')) {
            // A path alone does not tell a file from a folder, so even "f.txt" at the end of an
            // MS-DOS path counts as a folder. "DISK$USER:[DIR.SUB]FILE.TXT;3" splits into four
            // entries; the first three are checked here and the last is passed over because the
            // path contains ';'.
            EXPECT_TRUE(chain[i].IsDirectory()) << i;
        }
    }
    EXPECT_EQ(names, c.chain);
    VUnicodeString built;
    // One entry is enough to rebuild the full path, since it holds its parent's path besides its
    // own name. For a VMS file the version has to come back as well, as in "FILE.TXT;3".
    ASSERT_TRUE(parser->BuildPath(chain[chain.GetCount() - 1], &built));
    EXPECT_EQ(Utf8(built.GetString()), c.built);
}

// Makes each row a test of its own. gtest requires the generated names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Parsers, PathRules, ::testing::ValuesIn(kPaths), twtest::NameOfCase());

// The parsers the sites' sample paths select (kind 12 by the drive and
// separator the sample shows, kind 5 by a leading '/') take that sample as
// an absolute path with the root it names.
TEST(PathRules, SelectedParsersRootTheirSamples)
{
    struct {
        const char* sample;
        int kind;
        int flag;
        wchar_t separator;
        // Expected result of GetKind, which follows the parser's setup and not the path: the rows
        // with flag 2 give 2, the others give 0, the share included.
        uint32_t nameFlags;
        const wchar_t* root;
        uint32_t rootBits;
    } cases[] = {
        {"C:\\Users", kParserMsdosOrUfs, 2, L'\\', 2, L"C:", kDrive},
        {"/C:/data", kParserMsdosOrUfs, 2, L'/', 2, L"C:", kDrive},
        {"D:", kParserMsdosOrUfs, 2, L'/', 2, L"D:", kDrive},
        {"\\\\server\\share", kParserMsdosOrUfs, 1, L'\\', 0, L"\\\\server\\share", kShare},
        {"/home", kParserMsdosOrUfs, 1, L'/', 0, L"/", kDir},
        {"/QSYS.LIB", kParserOs400, 4, L'/', 0, L"/", kDir},
        {"QGPL", kParserOs400, 3, L'/', 0, L"QGPL", kDir},
    };
    for (auto& c : cases) {
        VUnknownPointer<IFileSystemParser> parser = Make(c.kind, c.flag, c.separator);
        EXPECT_EQ(parser->GetKind(), c.nameFlags) << c.sample;
        // Even the bare "QGPL" and "D:" count as absolute, because a library name and a drive are
        // roots without any separator.
        EXPECT_FALSE(parser->IsNotSeparator(c.sample, true)) << c.sample;
        Attr root;
        // The widened text is a temporary that lives until the end of this full expression, long
        // enough for the call. It must not be split into a pointer kept for later.
        ASSERT_EQ(parser->GetRootEntry(IFileSystemParser::Widen(c.sample, true).GetString(), &root), 0) << c.sample;
        EXPECT_STREQ(root.GetName(), c.root);
        EXPECT_EQ(root.attributes, c.rootBits) << c.sample;
    }
}

// The absolute-path test answers as the split would, also for paths a
// parser roots but cannot split (an unclosed VMS bracket, MVS quoting).
TEST(PathRules, AbsolutePathAgreesWithSplitForEveryParser)
{
    // Two kinds appear twice because their flag changes what they take as a root; OS/400 with flag
    // 3, for example, roots a path at a library name.
    const struct {
        int kind;
        int flag;
        wchar_t separator;
    } parsers[] = {{kParserMacOS, 0, L'/'},   {kParserMsdos, 0, L'\\'},  {kParserMvs, 0, L'.'},
                   {kParserNetWare, 0, L'/'}, {kParserOs400, 4, L'/'},    {kParserOs400, 3, L'/'},
                   {kParserPsos, 0, L'/'},    {kParserSos, 0, L'/'},      {kParserUnix, 0, L'/'},
                   {kParserVm, 0, L'.'},      {kParserVms, 0, L'.'},      {kParserVos, 0, L'>'},
                   {kParserMsdosOrUfs, 1, L'\\'}, {kParserMsdosOrUfs, 2, L'/'}};
    // Every path goes to every parser, 18 times 14 combinations, including those in a foreign
    // syntax. No expected answers are listed, so a path can be added without working out what each
    // parser makes of it.
    const wchar_t* paths[] = {L"",
                              L"/",
                              L"/home/u",
                              L"relative/x",
                              L"C:\\dir",
                              L"C:",
                              L"\\\\server",
                              L"\\\\server\\share",
                              L"DISK$USER:[DIR",
                              L"DISK$USER:[DIR.SUB]F.TXT;1",
                              L"DISK$USER:]",
                              L"[DIR]",
                              L"'USER.DATA'",
                              L"'USER",
                              L"USER'",
                              L"%sys#disk>a",
                              L"#disk",
                              L"QGPL/X"};
    for (const auto& p : parsers) {
        VUnknownPointer<IFileSystemParser> parser = Make(p.kind, p.flag, p.separator);
        ASSERT_TRUE(parser);
        for (const wchar_t* path : paths) {
            // A new chain for each path keeps entries of an earlier split out of this one.
            VArray<Attr> chain;
            // Compares the two answers with each other, so it would not notice both being wrong in
            // the same way. The table of paths above pins the answers themselves.
            EXPECT_EQ(parser->IsAbsolutePath(path), parser->SplitPath(path, &chain))
                << "kind " << p.kind << " flag " << p.flag << ": " << Utf8(path);
        }
    }
}

// MS-DOS-style roots and the folders of a split path carry the separator
// they were split with, so a caller can join below them.
TEST(MsdosPathRules, RootsAndFoldersCarryTheirSeparator)
{
    // The same parser kind runs with both separators, so a backslash fixed in the code would fail
    // the second round.
    for (wchar_t separator : {L'\\', L'/'}) {
        VUnknownPointer<IFileSystemParser> parser = Make(kParserMsdos, 0, separator);
        // The explicit wstring is needed: a literal plus a wchar_t would be pointer arithmetic,
        // not joining.
        std::wstring path = std::wstring(L"C:") + separator + L"a" + separator + L"b";
        VArray<Attr> chain;
        ASSERT_TRUE(parser->SplitPath(path.c_str(), &chain));
        // The entries are "C:", "a" and "b". A wrong count ends the test before the loop looks at
        // them.
        ASSERT_EQ(chain.GetCount(), 3u);
        for (unsigned i = 0; i < chain.GetCount(); i++)
            EXPECT_EQ(chain[i].separator, uint32_t(separator)) << i;
        // Two separators and then server and share, giving "\\srv\sh" in one round and "//srv/sh"
        // in the other. Both must be recognised as a share root.
        std::wstring share = std::wstring(2, separator) + L"srv" + separator + L"sh";
        Attr root;
        ASSERT_EQ(parser->GetRootEntry(share.c_str(), &root), 0);
        EXPECT_EQ(root.separator, uint32_t(separator));
        EXPECT_TRUE(root.IsRoot());
    }
}

TEST(PathRules, AppendWithTheSiteSyntax)
{
    // The flag decides where a VMS component goes. On the base "DISK$USER:" the folder "DIR" gives
    // "DISK$USER:[DIR]", while "A.TXT" without the flag gives "DISK$USER:[000000]A.TXT".
    const uint32_t folder = IFileSystemParser::kAppendFolder;
    // A separator is added when the base lacks one, so "/home/u/" and "sub" give a single slash
    // between them, and an empty MS-DOS base gives the component alone. A VMS folder goes inside
    // the brackets, replaces "000000", and loses its ".DIR;1". An MVS name goes inside the closing
    // quote, but a base such as "/u" is joined with a slash even though the parser's separator is
    // a dot.
    struct {
        int kind;
        wchar_t separator;
        const char* base;
        const char* component;
        uint32_t flags;
        const char* joined;
    } cases[] = {
        {kParserMsdos, L'\\', "C:\\", "dir", folder, "C:\\dir"},
        {kParserMsdos, L'\\', "C:", "dir", 0, "C:\\dir"},
        {kParserMsdos, L'\\', "C:\\dir", "f.txt", 0, "C:\\dir\\f.txt"},
        {kParserMsdos, L'\\', "\\\\server\\share", "sub dir", folder, "\\\\server\\share\\sub dir"},
        {kParserMsdos, L'/', "/C:/", "data", folder, "/C:/data"},
        {kParserMsdos, L'/', "", "file", 0, "file"},
        {kParserVms, L'.', "DISK$USER:[DIR]", "SUB", folder, "DISK$USER:[DIR.SUB]"},
        {kParserVms, L'.', "DISK$USER:[DIR]", "SUB.DIR;1", folder, "DISK$USER:[DIR.SUB]"},
        {kParserVms, L'.', "DISK$USER:[DIR]", "FILE.TXT;3", 0, "DISK$USER:[DIR]FILE.TXT;3"},
        {kParserVms, L'.', "DISK$USER:[000000]", "DIR", folder, "DISK$USER:[DIR]"},
        {kParserVms, L'.', "DISK$USER:", "DIR", folder, "DISK$USER:[DIR]"},
        {kParserVms, L'.', "DISK$USER:", "A.TXT", 0, "DISK$USER:[000000]A.TXT"},
        {kParserVms, L'.', "", "SUB", folder, "[.SUB]"},
        {kParserMvs, L'.', "''", "USER", folder, "'USER'"},
        {kParserMvs, L'.', "'USER'", "DATA", 0, "'USER.DATA'"},
        {kParserMvs, L'.', "DATA", "SET", 0, "DATA.SET"},
        {kParserMvs, L'.', "/u", "x", 0, "/u/x"},
        {kParserVos, L'>', "%s#d", "dir", folder, "%s#d>dir"},
        {kParserVos, L'>', "%s#d>dir", "file", 0, "%s#d>dir>file"},
        {kParserUnix, L'/', "/home/u", "f", 0, "/home/u/f"},
        {kParserUnix, L'/', "/home/u/", "sub", folder, "/home/u/sub"},
        {kParserUnix, L'/', "/", "etc", folder, "/etc"},
        {kParserUnix, L'/', "/h\xC3\xA9", "w\xC3\xB6rld", 0, "/h\xC3\xA9/w\xC3\xB6rld"},
        {kParserUnix, L'/', "/home/u", "\xE2\x82\xAC", 0, "/home/u/\xE2\x82\xAC"},
    };
    for (auto& c : cases) {
        // Flag 0 serves every row because the kinds that other tests set up with a flag, OS/400
        // and the mixed MS-DOS one, are not in this table.
        VUnknownPointer<IFileSystemParser> parser = Make(c.kind, 0, c.separator);
        // The call extends the path in place, so each row starts from its own copy of the base.
        VString path(c.base);
        EXPECT_TRUE(parser->AppendPathComponent(&path, c.component, true, c.flags)) << c.base << " + " << c.component;
        EXPECT_STREQ(path.GetString(), c.joined);
    }
}

// VMS names carry their version: the number after ';' is the entry's
// version, and the decoration writes it back (".DIR" too for a folder).
TEST(VmsPathRules, VersionsAndFolderNamesDecorateBack)
{
    VUnknownPointer<IFileSystemParser> parser = Make(kParserVms, 0, L'.');
    Attr entry;
    uint32_t flags = 0;
    ASSERT_TRUE(parser->ParseLine("FILE.TXT;3   12/14   2-JAN-2024 10:15:00", true, &entry, &flags));
    EXPECT_EQ(entry.version, 3);
    // DecorateName rewrites the text it is given and takes the version from the entry, so it
    // starts from the bare name here.
    VUnicodeString name(entry.GetName());
    parser->DecorateName(entry, &name);
    EXPECT_STREQ(name.GetString(), L"FILE.TXT;3");

    ASSERT_TRUE(parser->ParseLine("NAME.DIR;1   1/3   2-JAN-2024 10:15:00", true, &entry, &flags));
    EXPECT_TRUE(entry.IsDirectory());
    // Start again from the new entry's name; the variable still holds the decorated "FILE.TXT;3".
    name = entry.GetName();
    parser->DecorateName(entry, &name);
    EXPECT_STREQ(name.GetString(), L"NAME.DIR;1");
    // A folder entry builds the bracket form below its parent.
    entry.SetPath(L"DISK$USER:[DIR]", -1);
    VUnicodeString built;
    ASSERT_TRUE(parser->BuildPath(entry, &built));
    // Inside brackets a folder stands without type or version: the path "DISK$USER:[DIR]" and the
    // listed "NAME.DIR;1" give "[DIR.NAME]".
    EXPECT_STREQ(built.GetString(), L"DISK$USER:[DIR.NAME]");

    VArray<Attr> chain;
    // The version must also come from splitting a path, not just from a listing line: ";7" moves
    // into the version field and leaves "FILE.TXT" as the name.
    ASSERT_TRUE(parser->SplitPath(L"DISK$USER:[DIR]FILE.TXT;7", &chain));
    EXPECT_EQ(chain[chain.GetCount() - 1].version, 7);
    EXPECT_STREQ(chain[chain.GetCount() - 1].GetName(), L"FILE.TXT");
}

// GetKind depends on kind and flag together: plain MS-DOS gives 2 with flag 0, while the mixed
// kind gives 2 with flag 2 and 0 with flag 1.
TEST(MsdosPathRules, KindsOfTheMsdosFamily)
{
    EXPECT_EQ(Make(kParserMsdos, 0, L'\\')->GetKind(), 2u);
    EXPECT_EQ(Make(kParserMsdosOrUfs, 2, L'\\')->GetKind(), 2u);
    EXPECT_EQ(Make(kParserMsdosOrUfs, 1, L'/')->GetKind(), 0u);
    VUnicodeString name(L"f.txt");
    Attr entry;
    entry.SetName(L"f.txt", -1);
    // A version is set on purpose. The VMS parser would write it as ";3", but the MS-DOS
    // decoration must leave the name as it is.
    entry.version = 3;
    Make(kParserMsdos, 0, L'\\')->DecorateName(entry, &name);
    EXPECT_STREQ(name.GetString(), L"f.txt");
}

}  // namespace
