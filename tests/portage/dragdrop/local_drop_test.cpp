// Local files dropped or pasted onto a local folder: copies are identical
// and keep their mode and times, a move on one file system is a rename, a No
// stops the drop with what was done before it kept, and a folder is never
// copied into itself nor followed through a link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "portage/dragdrop/local_drop.h"
#include "support/temp_dir.h"

namespace {

// Each test gets its own temporary folder with an empty src and dst in it. Drop collects the
// questions asked and the failure text in the members below, so one call can be judged by the
// files left on disk, the prompts and the message.
class LocalDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mkdir(dir.File("src").c_str(), 0755);
        mkdir(dir.File("dst").c_str(), 0755);
    }
    // Writes a file below the temporary folder and returns its full path. The parent folder must
    // be there already, because the stream does not create it.
    std::string Make(const std::string& relative, const std::string& contents, mode_t mode = 0644)
    {
        std::string path = dir.File(relative);
        std::ofstream(path) << contents;
        // The mode is set by hand because the umask takes bits away from the mode a new file is
        // created with.
        chmod(path.c_str(), mode);
        // The access time comes first, then the modification time. Both lie years back, so a copy
        // that took the current time would be noticed. They are set after the write, which would
        // otherwise change them again.
        struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }
    // Uses lstat, so a link is reported as the link itself and not as what it points to.
    struct stat Stat(const std::string& relative) const
    {
        struct stat st {};
        EXPECT_EQ(lstat(dir.File(relative).c_str(), &st), 0) << relative;
        return st;
    }
    // With lstat a link counts as existing even when its target is gone.
    bool Exists(const std::string& relative) const
    {
        struct stat st;
        return lstat(dir.File(relative).c_str(), &st) == 0;
    }
    // Drops onto dst. The answers are used up from the front, one for each question, and a
    // question beyond the last answer gets a No.
    bool Drop(const std::vector<std::string>& paths, bool move, std::vector<bool> answers = {})
    {
        return DropLocalPaths(paths, dir.File("dst"), move,
                              [&](bool folder, const std::string& text) {
                                  questions.push_back((folder ? "folder: " : "file: ") + text);
                                  bool yes = !answers.empty() && answers.front();
                                  if (!answers.empty())
                                      answers.erase(answers.begin());
                                  return yes;
                              },
                              error);
    }

    twtest::TempDir dir{"localdrop"};
    std::vector<std::string> questions;
    std::string error;
};

TEST_F(LocalDropTest, ACopyIsIdenticalAndKeepsModeAndTimesAndATreeKeepsItsLinks)
{
    std::string file = Make("src/a.txt", "alpha", 0640);
    mkdir(dir.File("src/tree").c_str(), 0750);
    Make("src/tree/inner.txt", "inner", 0600);
    mkdir(dir.File("outside").c_str(), 0755);
    Make("outside/secret.txt", "not to be copied");
    // The link leads out of the dropped tree. A copy that followed it would create a real folder
    // "away" with secret.txt in it.
    ASSERT_EQ(symlink(dir.File("outside").c_str(), dir.File("src/tree/away").c_str()), 0);

    ASSERT_TRUE(Drop({file, dir.File("src/tree")}, false)) << error;
    EXPECT_EQ(twtest::ReadFileContents(dir.File("dst/a.txt")), "alpha");
    struct stat copy = Stat("dst/a.txt");
    // The mask drops the file type bits of st_mode and leaves the permissions with the setuid,
    // setgid and sticky bits.
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
    EXPECT_EQ(copy.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(twtest::ReadFileContents(dir.File("dst/tree/inner.txt")), "inner");
    EXPECT_EQ(Stat("dst/tree").st_mode & 07777, 0750u);
    EXPECT_EQ(Stat("dst/tree/inner.txt").st_mode & 07777, 0600u);
    // The link is a link again, to the same place; nothing came through it.
    EXPECT_TRUE(S_ISLNK(Stat("dst/tree/away").st_mode));
    // lstat still follows links in the middle of a path, so secret.txt can be found through a
    // correctly copied link as well. Only finding it while "away" is no link means that it was
    // copied.
    EXPECT_FALSE(Exists("dst/tree/away/secret.txt") && !S_ISLNK(Stat("dst/tree/away").st_mode));
    EXPECT_TRUE(Exists("src/a.txt")) << "a copy leaves the source";
    EXPECT_TRUE(questions.empty());
}

TEST_F(LocalDropTest, AMoveOnOneFileSystemIsARename)
{
    std::string file = Make("src/m.txt", "move me", 0604);
    // A rename keeps the inode, while a copy followed by a delete would give dst/m.txt a new one.
    ino_t inode = Stat("src/m.txt").st_ino;
    ASSERT_TRUE(Drop({file}, true)) << error;
    EXPECT_FALSE(Exists("src/m.txt"));
    struct stat moved = Stat("dst/m.txt");
    EXPECT_EQ(moved.st_ino, inode);
    EXPECT_EQ(moved.st_mode & 07777, 0604u);
    EXPECT_EQ(moved.st_mtim.tv_sec, 1200000000);
}

TEST_F(LocalDropTest, AMoveAcrossFileSystemsCopiesThenDeletesKeepingModeAndTimes)
{
    struct stat shm, here;
    // A rename cannot cross file systems, so the test needs two different device numbers and is
    // skipped when it cannot get them.
    if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/dev/shm/localdrop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string other = pattern;
    std::string file = other + "/far.txt";
    std::ofstream(file) << "far away";
    chmod(file.c_str(), 0611);
    struct timespec times[2] = {{1000000000, 0}, {1300000000, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
    ASSERT_TRUE(Drop({file}, true)) << error;
    struct stat st;
    EXPECT_NE(stat(file.c_str(), &st), 0);
    EXPECT_EQ(twtest::ReadFileContents(dir.File("dst/far.txt")), "far away");
    EXPECT_EQ(Stat("dst/far.txt").st_mode & 07777, 0611u);
    EXPECT_EQ(Stat("dst/far.txt").st_mtim.tv_sec, 1300000000);
    // This folder lies outside the fixture's temporary folder and so has to be removed here.
    twtest::RemoveTree(other);
}

TEST_F(LocalDropTest, NoToAReplaceStopsTheDropAndKeepsWhatCameBefore)
{
    std::string first = Make("src/1.txt", "one");
    std::string second = Make("src/2.txt", "two new");
    std::string third = Make("src/3.txt", "three");
    Make("dst/2.txt", "two old");
    // 1.txt is copied without a question, 2.txt collides and gets the No, and 3.txt is not
    // reached. A No is no failure: the drop returns true and the error stays empty.
    ASSERT_TRUE(Drop({first, second, third}, false, {false})) << error;
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "file: There is already a file with the same name in this location:\n\n  2.txt\n\n"
                            "Would you like to replace the file in the destination folder?\n");
    EXPECT_EQ(twtest::ReadFileContents(dir.File("dst/1.txt")), "one");
    EXPECT_EQ(twtest::ReadFileContents(dir.File("dst/2.txt")), "two old");
    EXPECT_FALSE(Exists("dst/3.txt"));

    // Yes replaces it; a folder of the same name asks to merge.
    questions.clear();
    mkdir(dir.File("src/f").c_str(), 0755);
    Make("src/f/new.txt", "new");
    mkdir(dir.File("dst/f").c_str(), 0755);
    Make("dst/f/old.txt", "old");
    // The questions come in the order of the paths, so the first Yes replaces 2.txt and the second
    // merges f.
    ASSERT_TRUE(Drop({second, dir.File("src/f")}, true, {true, true})) << error;
    EXPECT_EQ(twtest::ReadFileContents(dir.File("dst/2.txt")), "two new");
    ASSERT_EQ(questions.size(), 2u);
    // rfind with position 0 can match only at the start, which makes this a test of how the
    // question begins.
    EXPECT_EQ(questions[1].rfind("folder: The destination already contains a folder named 'f'.", 0), 0u);
    EXPECT_EQ(twtest::ReadFileContents(dir.File("dst/f/new.txt")), "new");
    EXPECT_EQ(twtest::ReadFileContents(dir.File("dst/f/old.txt")), "old");
    // After the merge the moved folder itself is gone from the source, not just the file in it.
    EXPECT_FALSE(Exists("src/f"));
}

TEST_F(LocalDropTest, AFolderIntoItsOwnSubfolderAndAMissingSourceFail)
{
    mkdir(dir.File("src/top").c_str(), 0755);
    mkdir(dir.File("src/top/child").c_str(), 0755);
    // Called directly because Drop can only aim at dst. The refusal is expected before any
    // question, so no callback is given.
    EXPECT_FALSE(DropLocalPaths({dir.File("src/top")}, dir.File("src/top/child"), false, nullptr, error));
    EXPECT_EQ(error, "The destination folder is a subfolder of the source folder.\n");
    EXPECT_FALSE(Exists("src/top/child/top"));
    EXPECT_EQ(LocalDropFailureText(error),
              "The file operation failed:\n\n  The destination folder is a subfolder of the source folder.\n");

    EXPECT_FALSE(Drop({dir.File("src/missing.txt")}, false));
    EXPECT_EQ(error, "No such file or directory\n");

    // Onto the folder it is already in: left as it is, never emptied.
    std::string here = Make("dst/here.txt", "stays");
    // Source and target are the same file here. Opening the target for writing would truncate the
    // source before it was read.
    EXPECT_TRUE(Drop({here}, false)) << error;
    EXPECT_EQ(twtest::ReadFileContents(here), "stays");
}

}  // namespace
