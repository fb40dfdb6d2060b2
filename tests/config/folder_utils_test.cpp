#include "config/folder_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/reports/report_message.h"
#include "support/temp_dir.h"

using twtest::ReadFileContents;
using twtest::TempDir;

namespace {

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

TEST(FolderUtils, CopySkipsTopLevelDotEntriesOnly)
{
    TempDir dir("copy");
    std::string src = dir.File("src");
    mkdir(src.c_str(), 0700);
    mkdir((src + "/sub").c_str(), 0700);
    mkdir((src + "/.git").c_str(), 0700);
    dir.Write("src/a.ini", "A");
    dir.Write("src/.profile", "P");
    dir.Write("src/sub/.hidden", "H");
    dir.Write("src/.git/x", "X");
    std::string dst = dir.File("out/deeper/dst");
    ASSERT_TRUE(CopyDirectoryTree(VString(src.c_str()), VString(dst.c_str()), false));
    EXPECT_EQ("A", ReadFileContents(dst + "/a.ini"));
    EXPECT_EQ("H", ReadFileContents(dst + "/sub/.hidden"));
    EXPECT_FALSE(Exists(dst + "/.profile"));
    EXPECT_FALSE(Exists(dst + "/.git"));

    std::string all = dir.File("all");
    ASSERT_TRUE(CopyDirectoryTree(VString(src.c_str()), VString(all.c_str()), true));
    EXPECT_EQ("P", ReadFileContents(all + "/.profile"));
    EXPECT_EQ("X", ReadFileContents(all + "/.git/x"));

    // A missing source still leaves the target made.
    EXPECT_TRUE(CopyDirectoryTree(VString(dir.File("nope").c_str()), VString(dir.File("made").c_str()), true));
    EXPECT_TRUE(Exists(dir.File("made")));
}

TEST(FolderUtils, CopyStopsAtAnExistingTargetFile)
{
    TempDir dir("copy");
    mkdir(dir.File("src").c_str(), 0700);
    dir.Write("src/one", "new");
    mkdir(dir.File("dst").c_str(), 0700);
    dir.Write("dst/one", "old");
    EXPECT_FALSE(CopyDirectoryTree(VString(dir.File("src").c_str()), VString(dir.File("dst").c_str()), true));
    EXPECT_EQ("old", ReadFileContents(dir.File("dst/one")));
}

TEST(FolderUtils, RemoveTree)
{
    TempDir dir("remove");
    std::string root = dir.File("tree");
    mkdir(root.c_str(), 0700);
    mkdir((root + "/sub").c_str(), 0700);
    dir.Write("tree/f", "x");
    dir.Write("tree/sub/g", "y");
    // Links inside go, what they point at stays.
    mkdir(dir.File("outside").c_str(), 0700);
    dir.Write("outside/keep", "k");
    ASSERT_EQ(0, symlink(dir.File("outside").c_str(), (root + "/link").c_str()));
    EXPECT_TRUE(RemoveDirectoryTree(VString(root.c_str())));
    EXPECT_FALSE(Exists(root));
    EXPECT_EQ("k", ReadFileContents(dir.File("outside/keep")));
    EXPECT_FALSE(RemoveDirectoryTree(VString(root.c_str())));
}

TEST(FolderUtils, ResolvePathToFolderAndFile)
{
    TempDir dir("resolve");
    std::string file = dir.Write("have.txt", "x");
    struct Case {
        std::string path;
        bool ok;
        std::string folder, name;
    } cases[] = {
        {dir.path(), true, dir.path(), ""},
        {file, true, dir.path(), "have.txt"},
        {dir.File("new.txt"), true, dir.path(), "new.txt"},
        {dir.File("missing/new.txt"), false, dir.File("missing"), "new.txt"},
        {file + "/below", false, file, "below"},
    };
    for (const Case& c : cases) {
        VString folder, name;
        EXPECT_EQ(c.ok, ResolvePathToFolderAndFile(VString(c.path.c_str()), folder, name)) << c.path;
        if (c.ok) {
            EXPECT_EQ(c.folder, folder.GetString()) << c.path;
            EXPECT_EQ(c.name, name.GetString()) << c.path;
        }
    }
    VString folder, name;
    EXPECT_FALSE(ResolvePathToFolderAndFile(VString(""), folder, name));
}

TEST(FolderUtils, Texts)
{
    for (const char* yes : {"a*", "?", "x?y", "*"})
        EXPECT_TRUE(ContainsWildcard(VString(yes))) << yes;
    for (const char* no : {"[abc]", "plain", ""})
        EXPECT_FALSE(ContainsWildcard(VUnicodeString(no))) << no;
    EXPECT_EQ(VUnicodeString(L"a_b_c"), ReplaceCharsWithUnderscore(L"a:b/c", L":/"));

    struct OctalCase {
        const char* text;
        uint32_t maximum;
        bool ok;
        uint32_t value;   // or the error code
    } cases[] = {
        {"0755", 511, true, 493},
        {"", 511, true, 0},
        {"8", 511, false, kErrorInvalidOctalDigit},
        {"-1", 511, false, kErrorInvalidOctalDigit},
        {"1000", 511, false, kErrorInvalidOctalValue},
        {"777", 511, true, 511},
        {"77777777777", 0xFFFFFFFFu, false, kErrorOctalOutOfRange},
    };
    for (const OctalCase& c : cases) {
        uint32_t value = 12345;
        VReportMessageParams errors;
        EXPECT_EQ(c.ok, ParseOctalNumber(VString(c.text), c.maximum, value, errors)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.value, value) << c.text;
        } else {
            EXPECT_EQ(c.value, errors.GetCode()) << c.text;
            EXPECT_EQ(12345u, value) << c.text;
            EXPECT_EQ(0u, errors.GetArguments().GetCount());
        }
    }
}

}  // namespace
