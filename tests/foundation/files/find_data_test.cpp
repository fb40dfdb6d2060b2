#include "foundation/files/find_data.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "support/temp_dir.h"

namespace {

uint64_t Ticks(const FILETIME& ft)
{
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

TEST(FindData, StatusOfPaths)
{
    twtest::TempDir dir("find");
    std::string file = dir.Write("notes.txt", "twelve bytes");
    mkdir(dir.File("sub").c_str(), 0700);
    symlink("notes.txt", dir.File("link").c_str());

    struct Case {
        std::string path;
        bool directoryRequired;
        bool result;
        const char* name;
    };
    const Case cases[] = {
        {file, false, true, "notes.txt"},
        {file, true, false, "notes.txt"},
        {dir.File("sub"), true, true, "sub"},
        {dir.File("sub/"), true, true, "sub"},
        {dir.File("link"), false, true, "link"},   // links are followed
    };
    for (const Case& c : cases) {
        VFindData data;
        EXPECT_EQ(c.result, GetFindDataForPath(c.path.c_str(), data, c.directoryRequired)) << c.path;
        EXPECT_EQ(VString(c.name), data.GetFileName()) << c.path;
        EXPECT_FALSE(data.IsEmpty()) << c.path;
        EXPECT_FALSE(data.IsSymbolicLink()) << c.path;
        EXPECT_FALSE(data.IsUntypedLink()) << c.path;
    }

    VFindData data;
    ASSERT_TRUE(GetFindDataForPath(file.c_str(), data, false));
    EXPECT_EQ(12u, data.GetFileSize());
    EXPECT_FALSE(data.IsDirectory());
    struct stat64 st;
    ASSERT_EQ(0, stat64(file.c_str(), &st));
    uint64_t expected = 116444736000000000ull + uint64_t(st.st_mtim.tv_sec) * 10000000 +
                        uint64_t(st.st_mtim.tv_nsec) / 100;
    EXPECT_EQ(expected, Ticks(data.GetLastWriteTime()));

    errno = 0;
    time_t before = time(nullptr);
    EXPECT_FALSE(GetFindDataForPath(dir.File("missing").c_str(), data, false));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_LE(time(nullptr) - before, 1);   // no retries for a missing path
}

TEST(FindData, Records)
{
    VFindData empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(0u, Ticks(empty.GetLastWriteTime()));
    EXPECT_TRUE(empty.GetFileName().IsEmpty());

    FILETIME access = {0, 0};   // cleared
    FILETIME modified;
    uint64_t ticks = 116444736000000000ull + 1700000000ull * 10000000 + 1234567;
    modified.dwLowDateTime = uint32_t(ticks);
    modified.dwHighDateTime = uint32_t(ticks >> 32);
    VFindData made(040755, access, modified, 5000000000ull, "folder");
    EXPECT_TRUE(made.IsDirectory());
    EXPECT_EQ(040755u, made.GetMode());
    EXPECT_EQ(5000000000ull, made.GetFileSize());
    EXPECT_EQ(ticks, Ticks(made.GetLastWriteTime()));
    EXPECT_EQ(0u, Ticks(made.GetLastAccessTime()));
    EXPECT_EQ(1700000000, made.GetStatus().st_mtim.tv_sec);
    made.SetFileName("renamed");
    EXPECT_EQ(VString("renamed"), made.GetFileName());

    VFindData link(0120777, access, access, 0, "l");
    EXPECT_TRUE(link.IsSymbolicLink());
    EXPECT_FALSE(link.IsDirectory());
}

TEST(FindData, NearestExistingFolder)
{
    twtest::TempDir dir("exist");
    std::string file = dir.Write("plain", "x");
    struct Case {
        std::string path;
        bool result;
        std::string folder;
        std::string rest;
    };
    const Case cases[] = {
        {dir.path() + "/a/b", true, dir.path(), "a/b/"},
        {dir.path() + "/a/b///", true, dir.path(), "a/b/"},
        {dir.path(), true, dir.path(), ""},
        {dir.path() + "/plain/x", true, dir.path(), "plain/x/"},   // a file is no folder
        {"/", false, "", ""},
        {"missing-relative/x", false, "", "missing-relative/x/"},
    };
    for (const Case& c : cases) {
        VString folder("old"), rest("old");
        EXPECT_EQ(c.result, FindExistingFolder(c.path.c_str(), folder, rest)) << c.path;
        EXPECT_EQ(VString(c.folder.c_str()), folder) << c.path;
        EXPECT_EQ(VString(c.rest.c_str()), rest) << c.path;
    }
}

}  // namespace
