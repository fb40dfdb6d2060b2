/*
 * Checks volume lookup in two ways: listing the entries of a mount table, and finding the mount
 * point that holds a path. The listing tests write a small table into a temporary folder, so the
 * expected entries don't depend on the machine. The path tests use the real file system and judge
 * the answer by device numbers from stat. In both, system errors are expected as stored codes
 * beside the result.
 */
#include "halyard/runtime/volumes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using namespace Halyard;

// A failed stat is reported with its path, but the helper still returns, so the caller's
// comparison then means nothing.
dev_t DeviceOf(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_dev;
}

TEST(VolumeEnumerator, ListsTableEntriesExceptPseudoFileSystems)
{
    twtest::TempDir dir("volumes");
    const std::string data = dir.File("data");
    // The folder has to exist before the enumeration, because the first entry's name length is
    // compared with what statvfs reports for it.
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    const std::string table = dir.Write("fstab",
                                        "# <file system> <mount point> <type> <options> <dump> <pass>\n"
                                        "UUID=1234-abcd " + data + " ext4 defaults 0 1\n"
                                        "proc /proc proc defaults 0 0\n"
                                        "devpts /dev/pts devpts gid=5 0 0\n"
                                        "\n"
                                        "/dev/sr0 " + dir.File("missing") + " iso9660 ro,noauto 0 0\n"
                                        "none /sys/fs/cgroup none bind 0 0\n"
                                        "map /net autofs defaults 0 0\n");
    // Of the six entries only the ext4 and iso9660 ones are expected; the comment and the blank
    // line yield nothing.
    VolumeEnumerator volumes(table.c_str());
    EXPECT_EQ(volumes.GetErrors().GetCode(), 0u);

    VolumeInfo info;
    ASSERT_TRUE(volumes.Next(info));
    EXPECT_STREQ(info.device.GetString(), "UUID=1234-abcd");
    EXPECT_STREQ(info.mountPoint.GetString(), data.c_str());
    EXPECT_STREQ(info.fileSystemType.GetString(), "ext4");
    EXPECT_TRUE(info.queried);
    struct statvfs st;
    ASSERT_EQ(statvfs(data.c_str(), &st), 0);
    EXPECT_EQ(info.maxNameLength, uint32_t(st.f_namemax));
    EXPECT_GT(info.maxNameLength, 0u);
    EXPECT_EQ(info.errors.GetCode(), 0u);
    EXPECT_EQ(info.flags, 1u);

    // A mount point that cannot be queried is still listed, with its error.
    ASSERT_TRUE(volumes.Next(info));
    EXPECT_STREQ(info.device.GetString(), "/dev/sr0");
    EXPECT_STREQ(info.fileSystemType.GetString(), "iso9660");
    EXPECT_TRUE(info.queried);
    EXPECT_EQ(info.errors.GetCode(), uint32_t(ENOENT));
    EXPECT_EQ(info.maxNameLength, 0u);

    // The end of the table clears the caller's record as well as returning false, and a further
    // call keeps returning false.
    EXPECT_FALSE(volumes.Next(info));
    EXPECT_TRUE(info.device.IsEmpty());
    EXPECT_FALSE(volumes.Next(info));
}

TEST(VolumeEnumerator, MissingTableStoresTheSystemError)
{
    twtest::TempDir dir("volumes");
    VolumeEnumerator volumes(dir.File("no-fstab").c_str());
    EXPECT_EQ(volumes.GetErrors().GetCode(), uint32_t(ENOENT));
    VolumeInfo info;
    // Filled in beforehand so that the check below proves Next empties the record even when the
    // table was never opened.
    info.device = "stale";
    EXPECT_FALSE(volumes.Next(info));
    EXPECT_TRUE(info.device.IsEmpty());
}

TEST(VolumeForPath, FindsTheHighestFolderOnTheSameDevice)
{
    twtest::TempDir dir("volumes");
    const std::string deep = dir.File("a");
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    // The first path has dot components, so the lookup must cope with a path that isn't in its
    // shortest form.
    for (const std::string& path : {deep + "/../a/.", std::string("/"), std::string("/proc/self/fd")}) {
        SCOPED_TRACE(path);
        VolumeInfo info;
        ASSERT_TRUE(GetVolumeForPath(info, path.c_str()));
        const std::string mount = info.mountPoint.GetString();
        EXPECT_EQ(DeviceOf(mount), DeviceOf(path));
        // The folder above a mount point must be on another device, or the search stopped too low.
        // For "/proc" the last slash is at 0, the parent comes out empty, and "/" stands in for
        // it.
        if (mount != "/") {
            const std::string parent = mount.substr(0, mount.rfind('/'));
            EXPECT_NE(DeviceOf(parent.empty() ? "/" : parent), DeviceOf(mount));
        }
        EXPECT_TRUE(info.queried);
        EXPECT_GT(info.maxNameLength, 0u);
    }
    VolumeInfo proc;
    ASSERT_TRUE(GetVolumeForPath(proc, "/proc/self/fd"));
    EXPECT_STREQ(proc.mountPoint.GetString(), "/proc");
}

TEST(VolumeForPath, MissingPathStoresTheSystemError)
{
    twtest::TempDir dir("volumes");
    VolumeInfo info;
    EXPECT_FALSE(GetVolumeForPath(info, dir.File("missing/x").c_str()));
    EXPECT_EQ(info.errors.GetCode(), uint32_t(ENOENT));
    EXPECT_TRUE(info.mountPoint.IsEmpty());
}

}  // namespace
