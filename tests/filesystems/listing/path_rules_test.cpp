// The path rules of the listing parsers, one table of paths for all of
// them: split into parent and name, strip, the relative test, the root and
// the chain of folders, and the path built back from the chain's last entry.
#include <gtest/gtest.h>

#include <string>

#include "filesystems/listing/file_system_parser.h"
#include "foundation/base/unknown.h"
#include "foundation/text/utf8_strings.h"
#include "tests/support/case_names.h"

namespace {

using Attr = FileSystemObjectAttributes;

std::string Utf8(const wchar_t* text) { return UnicodeToUtf8(text, wcslen(text)).GetString(); }

VUnknownPointer<IFileSystemParser> Make(int kind, int flag, wchar_t separator)
{
    return VUnknownPointer<IFileSystemParser>(CreateFileSystemParser(kind, flag, separator, nullptr));
}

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
    const char* rootPath;
    uint32_t rootBits;
    const char* chain;       // names of SplitPath, '|' between them
    const char* built;       // BuildPath of the chain's last entry
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t kDir = Attr::kDirectory;
constexpr uint32_t kDrive = Attr::kDirectory | Attr::kRootFixed;
constexpr uint32_t kShare = Attr::kDirectory | Attr::kRootRemote;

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
};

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
    EXPECT_EQ(parser->IsNotSeparator(c.path, true), c.root == nullptr);

    VUnicodeString wide = IFileSystemParser::Widen(c.path, true);
    Attr root;
    VArray<Attr> chain;
    if (!c.root) {
        EXPECT_LT(parser->GetRootEntry(wide.GetString(), &root), 0);
        EXPECT_FALSE(parser->SplitPath(wide.GetString(), &chain));
        return;
    }
    ASSERT_GE(parser->GetRootEntry(wide.GetString(), &root), 0);
    EXPECT_EQ(Utf8(root.GetName()), c.root);
    EXPECT_EQ(Utf8(root.GetPath()), c.rootPath);
    EXPECT_EQ(root.attributes, c.rootBits) << std::hex << root.attributes;

    ASSERT_TRUE(parser->SplitPath(wide.GetString(), &chain));
    std::string names;
    for (unsigned i = 0; i < chain.GetCount(); i++) {
        names += (i ? "|" : "") + Utf8(chain[i].GetName());
        EXPECT_TRUE(chain[i].IsDirectory()) << i;
    }
    EXPECT_EQ(names, c.chain);
    VUnicodeString built;
    ASSERT_TRUE(parser->BuildPath(chain[chain.GetCount() - 1], &built));
    EXPECT_EQ(Utf8(built.GetString()), c.built);
}

INSTANTIATE_TEST_SUITE_P(Parsers, PathRules, ::testing::ValuesIn(kPaths), twtest::NameOfCase());

// MS-DOS-style roots and the folders of a split path carry the separator
// they were split with, so a caller can join below them.
TEST(MsdosPathRules, RootsAndFoldersCarryTheirSeparator)
{
    for (wchar_t separator : {L'\\', L'/'}) {
        VUnknownPointer<IFileSystemParser> parser = Make(kParserMsdos, 0, separator);
        std::wstring path = std::wstring(L"C:") + separator + L"a" + separator + L"b";
        VArray<Attr> chain;
        ASSERT_TRUE(parser->SplitPath(path.c_str(), &chain));
        ASSERT_EQ(chain.GetCount(), 3u);
        for (unsigned i = 0; i < chain.GetCount(); i++)
            EXPECT_EQ(chain[i].separator, uint32_t(separator)) << i;
        std::wstring share = std::wstring(2, separator) + L"srv" + separator + L"sh";
        Attr root;
        ASSERT_EQ(parser->GetRootEntry(share.c_str(), &root), 0);
        EXPECT_EQ(root.separator, uint32_t(separator));
        EXPECT_TRUE(root.IsRoot());
    }
}

TEST(MsdosPathRules, AppendsWithTheSiteSeparator)
{
    struct {
        wchar_t separator;
        const char* base;
        const char* component;
        uint32_t flags;
        const char* joined;
    } cases[] = {
        {L'\\', "C:\\", "dir", IFileSystemParser::kAppendFolder, "C:\\dir"},
        {L'\\', "C:", "dir", 0, "C:\\dir"},
        {L'\\', "C:\\dir", "f.txt", 0, "C:\\dir\\f.txt"},
        {L'\\', "\\\\server\\share", "sub dir", IFileSystemParser::kAppendFolder, "\\\\server\\share\\sub dir"},
        {L'/', "/C:/", "data", IFileSystemParser::kAppendFolder, "/C:/data"},
        {L'/', "", "file", 0, "file"},
    };
    for (auto& c : cases) {
        VUnknownPointer<IFileSystemParser> parser = Make(kParserMsdos, 0, c.separator);
        VString path(c.base);
        EXPECT_TRUE(parser->AppendPathComponent(&path, c.component, true, c.flags));
        EXPECT_STREQ(path.GetString(), c.joined);
    }
}

TEST(MsdosPathRules, KindsOfTheMsdosFamily)
{
    EXPECT_EQ(Make(kParserMsdos, 0, L'\\')->GetKind(), 2u);
    EXPECT_EQ(Make(kParserMsdosOrUfs, 2, L'\\')->GetKind(), 2u);
    EXPECT_EQ(Make(kParserMsdosOrUfs, 1, L'/')->GetKind(), 0u);
    VUnicodeString name(L"f.txt");
    Attr entry;
    entry.SetName(L"f.txt", -1);
    entry.version = 3;
    Make(kParserMsdos, 0, L'\\')->DecorateName(entry, &name);
    EXPECT_STREQ(name.GetString(), L"f.txt");
}

}  // namespace
