#include "foundation/files/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "foundation/files/vfile.h"
#include "support/temp_dir.h"

using twtest::TempDir;

namespace {

TEST(DirectoryReader, ListsEverythingAndSurvivesDanglingLinks)
{
    TempDir dir("dir");
    dir.Write("file", "x");
    mkdir(dir.File("sub").c_str(), 0700);
    ASSERT_EQ(0, symlink(dir.File("nowhere").c_str(), dir.File("dangling").c_str()));
    ASSERT_EQ(0, symlink(dir.File("sub").c_str(), dir.File("tosub").c_str()));

    VDirectoryReader reader;
    ASSERT_EQ(0, reader.Open(dir.path().c_str()));
    std::map<std::string, bool> seen;   // name -> IsDirectory
    VString name;
    while (reader.Next(name)) {
        seen[name.GetString()] = reader.IsDirectory();
        if (name == "dangling") {
            EXPECT_TRUE(S_ISLNK(reader.GetEntryStat().st_mode)) << "lstat stands in for stat";
        }
        if (name == "file") {
            EXPECT_EQ(1, reader.GetEntryStat().st_size);
        }
    }
    std::map<std::string, bool> expected = {{".", true},      {"..", true},       {"file", false},
                                            {"sub", true},    {"dangling", false}, {"tosub", true}};
    EXPECT_EQ(expected, seen);
    EXPECT_FALSE(reader.Next(name)) << "the listing stays at its end";

    VUnicodeString wide;
    ASSERT_EQ(0, reader.Open(VUnicodeString(dir.path().c_str()).GetString()));
    EXPECT_TRUE(reader.Next(wide));
}

// Names of every length up to a few hundred entries fill readdir's buffer to
// its very end; each entry is copied only as far as its name goes (under
// ASan a whole-record copy of the last ones reads past the buffer).
TEST(DirectoryReader, ReadsAFolderThatFillsTheBuffer)
{
    TempDir dir("dir");
    int made = 0;
    for (int i = 0; i < 2000; ++i, ++made)
        dir.Write("file-" + std::string(size_t(i % 40), 'n') + std::to_string(i) + ".bin", "");
    VDirectoryReader reader;
    ASSERT_EQ(0, reader.Open(dir.path().c_str()));
    VString name;
    int seen = 0;
    while (reader.Next(name))
        seen += name.GetString()[0] == 'f' ? 1 : 0;
    EXPECT_EQ(seen, made);
}

TEST(DirectoryReader, OpenFailureIsTheErrno)
{
    TempDir dir("dir");
    VDirectoryReader reader;
    EXPECT_EQ(ENOENT, reader.Open(dir.File("missing").c_str()));
    EXPECT_EQ(ENOTDIR, reader.Open(dir.Write("file", "x").c_str()));
    VString name;
    EXPECT_FALSE(reader.Next(name));
}

TEST(PathStatus, Kinds)
{
    TempDir dir("dir");
    std::string file = dir.Write("file", "abc");
    mkdir(dir.File("sub").c_str(), 0700);
    symlink(dir.File("sub").c_str(), dir.File("link").c_str());
    struct Case {
        std::string path;
        bool exists, folder, regular;
    } cases[] = {
        {file, true, false, true},
        {dir.File("sub"), true, true, false},
        {dir.File("link"), true, true, false},
        {dir.File("missing"), false, false, false},
    };
    for (const Case& c : cases) {
        VPathStatus status(c.path.c_str());
        EXPECT_EQ(c.exists, status.Exists()) << c.path;
        EXPECT_EQ(c.folder, status.IsDirectory()) << c.path;
        EXPECT_EQ(c.regular, status.IsRegularFile()) << c.path;
        VPathStatus wide(VUnicodeString(c.path.c_str()).GetString());
        EXPECT_EQ(c.exists, wide.Exists()) << c.path;
    }
    EXPECT_EQ(3, VPathStatus(file.c_str()).GetStatus().st_size);
}

TEST(Directory, CreateAndRemove)
{
    TempDir dir("dir");
    std::string sub = dir.File("sub");
    VFilePermissions mode(0750);
    ASSERT_TRUE(CreateDirectory(sub.c_str(), &mode));
    struct stat st;
    ASSERT_EQ(0, stat(sub.c_str(), &st));
    EXPECT_EQ(0750u, st.st_mode & 0777);
    EXPECT_FALSE(CreateDirectory(sub.c_str()));
    EXPECT_EQ(EEXIST, errno);

    dir.Write("sub/f", "x");
    EXPECT_FALSE(RemoveDirectory(sub.c_str()));
    EXPECT_EQ(ENOTEMPTY, errno);
    ASSERT_TRUE(DeleteFile(VUnicodeString((sub + "/f").c_str()).GetString()));
    EXPECT_TRUE(RemoveDirectory(VUnicodeString(sub.c_str()).GetString()));
    EXPECT_FALSE(VPathStatus(sub.c_str()).Exists());
}

}  // namespace
