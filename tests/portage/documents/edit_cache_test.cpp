// The remote-edit cache: the names its files get, files made only new and
// private, the copy that is handed out while it exists, and the clean-up at
// exit that keeps an edit the server has not seen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "portage/documents/edit_cache.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

namespace {

// One row of the naming table: the server's file name, the number of the try, and the name
// expected in the cache. Try 0 leaves the base unnumbered, and try n puts "_n" after it.
struct NameCase {
    const char* name;
    const char* remote;
    int attempt;
    const char* cached;
};
// googletest finds this by argument-dependent lookup and prints a failing row by its name, not as
// raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class CacheNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CacheNames, TheNameNumbersItsBaseAndKeepsItsExtensions)
{
    EXPECT_EQ(RemoteEditCache::CacheName(GetParam().remote, GetParam().attempt), GetParam().cached);
}

// The number goes before the extensions, and an encryption extension is kept together with the one
// in front of it: "data.tar.pgp" at try 1 sets aside ".pgp", then ".tar", and numbers "data" to
// give "data_1.tar.pgp". ".pg" counts as an ordinary extension, so "key.pg" becomes "key_1.pg".
const NameCase kNames[] = {
    {"plain", "notes.txt", 0, "notes.txt"},
    {"second copy", "notes.txt", 1, "notes_1.txt"},
    {"encrypted", "data.tar.pgp", 1, "data_1.tar.pgp"},
    {"encrypted gpg in capitals", "data.tar.GPG", 2, "data_2.tar.GPG"},
    {"a short pgp prefix", "key.pg", 1, "key_1.pg"},
    {"no extension", "README", 0, "README"},
    {"no extension second", "README", 1, "README_1"},
    {"no extension third", "README", 2, "README_2"},
    {"only an encryption extension", ".pgp", 1, "_1.pgp"},
    {"a slash", "a/b.txt", 0, "a_b.txt"},
    {"a slash in the extension", "a.b/c", 1, "a_1.b_c"},
    {"empty", "", 0, ""},
    {"dot", ".", 0, ""},
    {"dot dot", "..", 0, ""},
    {"a control character", "bad\nname", 0, ""},
};
INSTANTIATE_TEST_SUITE_P(Names, CacheNames, ::testing::ValuesIn(kNames), twtest::NameOfCase());

// The returned pointer owns the entry. A call may dereference a temporary one, as in *Remote(...),
// because it lives until the full expression ends.
VUnknownPointer<FileAttributes> Remote(const char* folder, const char* name)
{
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    entry->SetParentPath(folder, -1);
    entry->SetName(name);
    return entry;
}

class EditCacheTest : public ::testing::Test {
protected:
    // Must stay declared before the cache, whose initializer reads its path; members are built in
    // declaration order and destroyed in reverse.
    twtest::TempDir dir{"editcache"};
    RemoteEditCache cache{dir.path()};
    std::string path, error;
};

TEST_F(EditCacheTest, FilesAreMadeNewAndPrivateNeverThroughALink)
{
    VUnknownPointer<FileAttributes> notes = Remote("/srv", "notes.txt");
    std::string elsewhere = dir.Write("elsewhere", "keep", 0644);
    // The link occupies the name of try 0, so the cache has to move on to "notes_1.txt". Opening
    // the existing name would write through the link into the other file.
    ASSERT_EQ(symlink(elsewhere.c_str(), dir.File("notes.txt").c_str()), 0);
    ASSERT_TRUE(cache.CreateCacheFile(7, *notes, 2, path, error)) << error;
    EXPECT_EQ(path, dir.File("notes_1.txt"));
    EXPECT_EQ(twtest::ReadFileContents(elsewhere), "keep");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another window's copy of the same name is another file.
    std::string second;
    ASSERT_TRUE(cache.CreateCacheFile(8, *notes, 2, second, error)) << error;
    // "notes.txt" is the link and "notes_1.txt" belongs to window 7, so window 8 gets the third
    // try.
    EXPECT_EQ(second, dir.File("notes_2.txt"));

    // A "/" in the remote name never reaches the folder's path.
    std::string slashed;
    ASSERT_TRUE(cache.CreateCacheFile(7, *Remote("/srv", "../../x"), 2, slashed, error)) << error;
    EXPECT_EQ(slashed, dir.File(".._.._x"));

    std::string found;
    int32_t uses = 0, type = 0;
    // Starts as true so that the check for false below proves the call wrote it.
    bool complete = true;
    ASSERT_TRUE(cache.GetCachedFile(7, *notes, found, uses, type, complete));
    // Window 7 gets its own copy back, although window 8 holds one for the same remote entry.
    EXPECT_EQ(found, path);
    EXPECT_EQ(uses, 1);
    EXPECT_EQ(type, 2);
    EXPECT_FALSE(complete);
    // Deleted behind the program's back: no copy to hand out.
    unlink(path.c_str());
    EXPECT_FALSE(cache.GetCachedFile(7, *notes, found, uses, type, complete));
}

TEST_F(EditCacheTest, ASharedFolderGetsAPrivateSubfolderAndAMissingOneAMessage)
{
    // Mode 01777 lets every user create files here, so the cache goes into a subfolder named after
    // the user id.
    chmod(dir.path().c_str(), 01777);
    ASSERT_TRUE(cache.CreateCacheFile(1, *Remote("/", "a.txt"), -1, path, error)) << error;
    std::string own = dir.File("portage-" + std::to_string(getuid()));
    EXPECT_EQ(path, own + "/a.txt");
    struct stat st;
    // lstat looks at the entry itself, so a link to a private folder elsewhere would not pass for
    // one.
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    RemoteEditCache none(dir.File("missing"));
    EXPECT_FALSE(none.CreateCacheFile(1, *Remote("/", "a.txt"), -1, path, error));
    EXPECT_EQ(error, "Failed to generate file name for the cache.\nCheck to see that cache directory specified exists.\n");
    RemoteEditCache unset("");
    EXPECT_FALSE(unset.CreateCacheFile(1, *Remote("/", "a.txt"), -1, path, error));
}

TEST_F(EditCacheTest, AtExitOnlyEditsTheServerHasSeenAreDeleted)
{
    VUnknownPointer<FileAttributes> uploaded = Remote("/srv", "uploaded.txt");
    VUnknownPointer<FileAttributes> pending = Remote("/srv", "pending.txt");
    VUnknownPointer<FileAttributes> viewed = Remote("/srv", "viewed.txt");
    std::string a, b, c;
    ASSERT_TRUE(cache.CreateCacheFile(1, *uploaded, 2, a, error));
    ASSERT_TRUE(cache.CreateCacheFile(1, *pending, 2, b, error));
    ASSERT_TRUE(cache.CreateCacheFile(1, *viewed, 2, c, error));
    // Each temporary stream is closed at the end of its statement, so the contents are on disk
    // before the copies are marked complete.
    for (const std::string& file : {a, b, c})
        std::ofstream(file) << "downloaded\n";
    for (auto* item : {uploaded.Get(), pending.Get(), viewed.Get()})
        ASSERT_TRUE(cache.MarkComplete(1, *item));
    // Edited a second later; one edit was uploaded, the other not.
    struct timespec later[2] = {{0, UTIME_NOW}, {2000000000, 0}};
    for (const std::string& file : {a, b}) {
        std::ofstream(file, std::ios::app) << "edited\n";
        // The append must be closed first, or its late write would replace this time. The first
        // timespec sets the access time to now, the second a fixed modification time that differs
        // from the download's.
        utimensat(AT_FDCWD, file.c_str(), later, 0);
    }
    ASSERT_TRUE(cache.MarkUploaded(1, *uploaded));

    std::vector<std::string> kept = cache.Clear();
    // Only the edit not marked as uploaded stays; the uploaded one and the untouched copy are
    // deleted.
    EXPECT_EQ(kept, std::vector<std::string>{b});
    struct stat st;
    EXPECT_NE(stat(a.c_str(), &st), 0);
    EXPECT_NE(stat(c.c_str(), &st), 0);
    EXPECT_EQ(twtest::ReadFileContents(b), "downloaded\nedited\n");
    std::string found;
    int32_t uses, type;
    bool complete;
    // The file itself survives, but the cache no longer hands it out after Clear.
    EXPECT_FALSE(cache.GetCachedFile(1, *pending, found, uses, type, complete));
}

TEST_F(EditCacheTest, AReplacedCopyMustExist)
{
    VUnknownPointer<FileAttributes> notes = Remote("/srv", "notes.txt");
    std::string message;
    // Neither an entry nor the file "x" exists yet; the message shows that the missing entry is
    // reported first.
    EXPECT_FALSE(cache.ReplaceCacheFile(1, *notes, dir.File("x"), 1, message));
    EXPECT_EQ(message, "Failed to replace cache file: cache entry not found.\n");
    ASSERT_TRUE(cache.CreateCacheFile(1, *notes, 1, path, error));
    message.clear();
    // Naming the copy's present path is accepted, here with the type going from 1 to 2.
    EXPECT_TRUE(cache.ReplaceCacheFile(1, *notes, path, 2, message));
    EXPECT_FALSE(cache.ReplaceCacheFile(1, *notes, dir.File("gone.txt"), 2, message));
    EXPECT_EQ(message, "Failed to replace cache file: file not found (" + dir.File("gone.txt") + ").\n");
    std::string other = dir.Write("other.txt", "o");
    EXPECT_TRUE(cache.ReplaceCacheFile(1, *notes, other, 2, message));
    std::string found;
    int32_t uses, type;
    bool complete;
    ASSERT_TRUE(cache.GetCachedFile(1, *notes, found, uses, type, complete));
    EXPECT_EQ(found, other);
    EXPECT_EQ(type, 2);
}

}  // namespace
