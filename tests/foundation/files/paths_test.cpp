/*
 * Checks the path helpers, mostly through tables of inputs and expected results. Joining,
 * splitting and making absolute are tested on plain strings, the first two for narrow and, where
 * there is an overload, wide text. Creating a tree, resolving links and finding the nearest
 * existing folder run on a temporary folder, where errno and output values on failure are checked
 * as closely as success.
 */
#include "foundation/files/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/reports/report_message.h"
#include "foundation/files/vfile.h"
#include "support/temp_dir.h"

using twtest::TempDir;

namespace {

struct CombineCase {
    const char* folder;
    const char* name;
    const char* joined;
};

// Exactly one "/" ends up between the parts, whether both, one or neither bring it. An empty
// folder still gets the separator, so "" and "b" give the absolute "/b", and an empty name leaves
// "a/".
const CombineCase kCombineCases[] = {
    {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"},
    {"", "b", "/b"},     {"a", "", "a/"},   {"/", "/", "/"},
};

TEST(Paths, CombinePathNarrowAndWide)
{
    for (const CombineCase& c : kCombineCases) {
        EXPECT_EQ(VString(c.joined), CombinePath(VString(c.folder), VString(c.name)))
            << c.folder << " + " << c.name;
        EXPECT_EQ(VUnicodeString(c.joined), CombinePath(VUnicodeString(c.folder), VUnicodeString(c.name)))
            << c.folder << " + " << c.name;
    }
}

struct SplitCase {
    const char* path;
    const char* parent;
    const char* last;
};

// Slashes at the end do not count here: "/a/b//" splits like "/a/b". A name without any slash has
// an empty parent, and "/" has neither a parent nor a last part.
const SplitCase kSplitParentCases[] = {
    {"/a/b//", "/a", "b"}, {"/a/b/", "/a", "b"}, {"/a", "/", "a"}, {"a", "", "a"},
    {"/", "", ""},         {"a/b", "a", "b"},    {"", "", ""},
};

TEST(Paths, SplitParentFolderNarrowAndWide)
{
    for (const SplitCase& c : kSplitParentCases) {
        // Starting with junk shows that the output is overwritten even when the last part is
        // empty.
        VString last("junk");
        EXPECT_EQ(VString(c.parent), SplitParentFolder(VString(c.path), last)) << c.path;
        EXPECT_EQ(VString(c.last), last) << c.path;
        EXPECT_EQ(VString(c.parent), GetParentFolder(VString(c.path))) << c.path;
        VUnicodeString wlast(L"junk");
        EXPECT_EQ(VUnicodeString(c.parent), SplitParentFolder(VUnicodeString(c.path), wlast)) << c.path;
        EXPECT_EQ(VUnicodeString(c.last), wlast) << c.path;
    }
}

// Unlike the table above, a slash at the end matters: "/a/b/" is the folder "/a/b" with an empty
// name. Repeated slashes before the name are dropped, except that "//b" keeps "//", since POSIX
// lets exactly two leading slashes have a meaning of their own; three count as one.
const SplitCase kFolderAndNameCases[] = {
    {"/", "/", ""},      {"/a/b/", "/a/b", ""}, {"/a/b", "/a", "b"},
    {"b", "", "b"},      {"", "", ""},          {"/b", "/", "b"},
    {"a/b", "a", "b"},   {"/a//b", "/a", "b"},  {"//b", "//", "b"},
    {"///b", "/", "b"},  {"/a/b.c/d e", "/a/b.c", "d e"},
};

TEST(Paths, SplitPathToFolderAndName)
{
    for (const SplitCase& c : kFolderAndNameCases) {
        VString folder("junk"), name("junk");
        SplitPathToFolderAndName(VString(c.path), folder, name);
        EXPECT_EQ(VString(c.parent), folder) << c.path;
        EXPECT_EQ(VString(c.last), name) << c.path;
    }
}

// A command line's local paths: relative ones from the starting folder,
// folded as "cd" folds them, a folder's trailing "/" kept.
TEST(Paths, MakeAbsolutePath)
{
    // A path that ends in "." or ".." names a folder and gets a slash: ".." from "/w/d" gives
    // "/w/". An empty path means the starting folder, and ".." at the root stays at the root.
    struct Case {
        const char* path;
        const char* absolute;
    } cases[] = {
        {"file.txt", "/w/d/file.txt"}, {".", "/w/d/"},          {"./", "/w/d/"},
        {"dl/", "/w/d/dl/"},           {"./sub//x", "/w/d/sub/x"}, {"../up", "/w/up"},
        {"..", "/w/"},                 {"/abs/./f", "/abs/f"},   {"/../..", "/"},
        {"", "/w/d/"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(MakeAbsolutePath(c.path, "/w/d").GetString(), c.absolute) << c.path;
}

TEST(Paths, CreateDirectoryTree)
{
    TempDir dir("paths");
    VString deep((dir.path() + "/x/y/z").c_str());
    VFilePermissions privateMode(0700);
    ASSERT_TRUE(CreateDirectoryTree(deep, &privateMode));
    for (const char* level : {"/x", "/x/y", "/x/y/z"}) {
        struct stat st;
        ASSERT_EQ(0, stat((dir.path() + level).c_str(), &st)) << level;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The given mode holds for each level that was created, not just the last one.
        EXPECT_EQ(0700u, st.st_mode & 0777) << level;
    }
    // An existing folder counts as success but leaves EEXIST in errno. A plain file in the way
    // below sets the same errno, so the return value has to tell the two apart.
    errno = 0;
    EXPECT_TRUE(CreateDirectoryTree(deep));
    EXPECT_EQ(EEXIST, errno);

    std::string file = dir.Write("plain", "x");
    EXPECT_FALSE(CreateDirectoryTree(VString(file.c_str())));
    EXPECT_EQ(EEXIST, errno);
    // Here a file stands where a parent folder is needed, which is a different error from a file
    // at the end of the path.
    EXPECT_FALSE(CreateDirectoryTree(VString((file + "/below/more").c_str())));
    EXPECT_EQ(ENOTDIR, errno);
    EXPECT_FALSE(CreateDirectoryTree(VString("")));
}

TEST(Paths, GetFullPath)
{
    TempDir dir("paths");
    mkdir(dir.File("real").c_str(), 0700);
    ASSERT_EQ(0, symlink(dir.File("real").c_str(), dir.File("link").c_str()));
    char canonical[4096];
    // The expected path comes from realpath because the temporary folder may itself lie behind a
    // link.
    ASSERT_TRUE(realpath(dir.File("real").c_str(), canonical));

    VString out;
    VReportMessageParams errors;
    ASSERT_TRUE(GetFullPath(VString((dir.path() + "/link/../link/.").c_str()), out, errors));
    EXPECT_EQ(VString(canonical), out);

    // A failed call must empty the output, so a caller cannot go on with an earlier path. The
    // error is left in both the message and errno.
    out = "stale";
    EXPECT_FALSE(GetFullPath(VString(dir.File("missing").c_str()), out, errors));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ((uint32_t)ENOENT, errors.GetCode());
    EXPECT_EQ(ENOENT, errno);
}

TEST(Paths, GetExistingFolder)
{
    TempDir dir("paths");
    VString root(dir.path().c_str());
    EXPECT_EQ(root, GetExistingFolder(root));
    // Goes up past the three missing levels to the first folder that exists.
    EXPECT_EQ(root, GetExistingFolder(VString((dir.path() + "/no/such/place").c_str())));
    // A relative path with no existing part runs out of parents and ends as an empty string, not
    // as "." or "/".
    EXPECT_EQ(VString(""), GetExistingFolder(VString("no-such-relative/folder")));
    EXPECT_EQ(VString(""), GetExistingFolder(VString("")));
}

}  // namespace
