// The local adapter on a real tree with links, a dangling link and a named
// pipe: listing bits, path rules, comparison through a linked folder, and
// deletion that removes links without following them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "../config/report_capture.h"
#include "engine/os/local_os.h"
#include "engine_test_app.h"
#include "foundation/reports/message_box.h"
#include "support/temp_dir.h"

namespace {

// Each test gets a fresh folder holding six names: a 6-byte file, a folder with one file in it, a
// link to each of those two, a link to nothing and a named pipe. The listing test counts them, six
// plus the two dot entries making eight, and counts the folders as well, so a name added in SetUp
// changes its numbers.
class LocalTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = dir_.path();
        // The stream is a temporary that closes at the end of the statement, so the six bytes are
        // on disk before a test reads the size.
        std::ofstream(root_ + "/plain.txt") << "hello!";
        ASSERT_EQ(mkdir((root_ + "/real").c_str(), 0755), 0);
        std::ofstream(root_ + "/real/inside.txt") << "keep me";
        // This target and the next are relative and resolve from the folder the link lies in, so
        // the tree works wherever the temporary folder is made.
        ASSERT_EQ(symlink("plain.txt", (root_ + "/link").c_str()), 0);
        ASSERT_EQ(symlink("real", (root_ + "/linkdir").c_str()), 0);
        ASSERT_EQ(symlink("/nonexistent/target", (root_ + "/dangling").c_str()), 0);
        ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0644), 0);
    }

    // Builds an entry from what is on disk at the path, which may be a file or a pipe as well as a
    // folder. A path without an entry records a failure but the empty pointer is still returned,
    // because ASSERT macros cannot be used in a function that returns a value.
    VUnknownPointer<FileAttributes> Folder(const std::string& path)
    {
        VUnknownPointer<FileAttributes> entry(os_->CreateEntryForPath(path.c_str()));
        EXPECT_TRUE(entry) << path;
        return entry;
    }

    twtest::TempDir dir_{"localos"};
    std::string root_;
    VUnknownPointer<LocalOS> os_{new LocalOS()};
};

TEST_F(LocalTree, ListingGivesEachKindItsBits)
{
    EntryList entries;
    ASSERT_EQ(os_->ListDirectory(Folder(root_), entries, nullptr, false), 0);
    // Looking entries up by name keeps the checks independent of the order in which the system
    // lists a folder. A name that is absent would come back as a new empty pointer, so the count
    // is asserted before the lookups.
    std::map<std::string, VUnknownPointer<FileAttributes>> byName;
    for (auto& e : entries)
        byName[e->GetName()] = e;
    ASSERT_EQ(byName.size(), 8u);   // with "." and ".."
    // The bits add up: a regular file has 0x80, a folder 0x10 and a link 0x40. A link to a file is
    // therefore 0x40 + 0x80 = 0xC0, and a link to a folder 0x40 + 0x10 = 0x50.
    EXPECT_EQ(byName["plain.txt"]->GetAttributeBits(), 0x80u);
    EXPECT_EQ(byName["plain.txt"]->GetSize(), 6u);
    EXPECT_EQ(byName["real"]->GetAttributeBits(), 0x10u);
    // Links are marked as links and carry what they lead to; a dangling one
    // keeps its own status.
    EXPECT_EQ(byName["link"]->GetAttributeBits(), 0xC0u);
    // The size is that of the target, 6 bytes. The link's own status would give 9, the length of
    // the text "plain.txt".
    EXPECT_EQ(byName["link"]->GetSize(), 6u);
    EXPECT_TRUE(byName["link"]->IsLinkToFile());
    EXPECT_EQ(byName["linkdir"]->GetAttributeBits(), 0x50u);
    EXPECT_TRUE(byName["linkdir"]->IsLinkToDirectory());
    EXPECT_EQ(byName["dangling"]->GetAttributeBits(), 0x40u);
    // With no target to take a kind from, only the link bit is set, so the entry does not count as
    // a file.
    EXPECT_FALSE(byName["dangling"]->IsFile());
    EXPECT_EQ(byName["fifo"]->GetAttributeBits(), 0x2000u);
    EXPECT_TRUE(byName[".."]->IsDotEntry());
    EXPECT_STREQ(byName["fifo"]->GetParentPath(), root_.c_str());

    struct stat status;
    ASSERT_EQ(stat((root_ + "/plain.txt").c_str(), &status), 0);
    // Entry times count 100-nanosecond steps from 1601, and 11644473600 is the number of seconds
    // from there to 1970. A file changed 1 second and 250 nanoseconds after 1970 gives 11644473601
    // * 10000000 + 2 = 116444736010000002; the division drops what is below 100 nanoseconds.
    uint64_t expected = (uint64_t(status.st_mtim.tv_sec) + 11644473600ull) * 10000000u + status.st_mtim.tv_nsec / 100;
    EXPECT_EQ(*byName["plain.txt"]->GetModificationTime(), expected);

    // The last argument limits the listing to folders. A link that leads to a folder passes the
    // filter, while the dangling link does not.
    EntryList folders;
    ASSERT_EQ(os_->ListDirectory(Folder(root_), folders, nullptr, true), 0);
    EXPECT_EQ(folders.size(), 4u);   // ".", "..", real, linkdir
    EXPECT_TRUE(os_->HasSubfolders(Folder(root_)));
    // This folder holds just a file, so the answer also shows that "." and ".." are not taken for
    // subfolders.
    EXPECT_FALSE(os_->HasSubfolders(Folder(root_ + "/real")));
}

TEST_F(LocalTree, PathsCompareExactlyAndThroughALinkedFolderWhenResolved)
{
    // Both strings lead to the same file on disk, but only a comparison that resolves links can
    // tell.
    std::string viaLink = root_ + "/linkdir/inside.txt";
    std::string real = root_ + "/real/inside.txt";
    EXPECT_FALSE(os_->PathsEqual(viaLink.c_str(), real.c_str(), false));
    EXPECT_TRUE(os_->PathsEqual(viaLink.c_str(), real.c_str(), true));
    // Linux names differ by case.
    EXPECT_FALSE(os_->PathsEqual("/tmp/A", "/tmp/a", false));
    // Resolving does not loosen the letter case: no "REAL" exists in the tree, and the spelling
    // still decides.
    EXPECT_FALSE(os_->PathsEqual((root_ + "/REAL").c_str(), (root_ + "/real").c_str(), true));
    bool prefix = false;
    // The flag tells whether the first path is the beginning of the second as plain text. "/a"
    // begins "/ab" although it is not a folder above it, so the flag alone does not prove that one
    // path contains the other.
    EXPECT_FALSE(os_->ComparePaths("/a", "/ab", false, &prefix));
    EXPECT_TRUE(prefix);
    // The flag still holds true from the call before, so false here shows that the call writes it
    // on a mismatch too.
    EXPECT_FALSE(os_->ComparePaths("/ab", "/a", false, &prefix));
    EXPECT_FALSE(prefix);
    // A path that cannot be resolved is compared as given.
    EXPECT_TRUE(os_->PathsEqual("/no/such/x", "/no/such/x", true));
}

TEST(LocalPaths, SplitJoinAndResolveFollowPosixRules)
{
    VUnknownPointer<LocalOS> os(new LocalOS());
    VString folder, name, out;
    // The root has no last part to split off: the result is false, the folder stays "/" and the
    // name is empty.
    EXPECT_FALSE(os->SplitPath("/", folder, name));
    EXPECT_STREQ(folder.GetString(), "/");
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_TRUE(os->SplitPath("/home/u/file.txt", folder, name));
    EXPECT_STREQ(folder.GetString(), "/home/u");
    EXPECT_STREQ(name.GetString(), "file.txt");
    // Separators at the end are skipped before splitting, however many there are, so the name is
    // "u" and not empty.
    EXPECT_TRUE(os->SplitPath("/home/u//", folder, name));
    EXPECT_STREQ(name.GetString(), "u");
    // Just one separator is removed for each call, so "/a//" keeps one. The root is left whole,
    // since stripping it would leave an empty path.
    os->StripTrailingSeparator("/a//", out);
    EXPECT_STREQ(out.GetString(), "/a/");
    os->StripTrailingSeparator("/", out);
    EXPECT_STREQ(out.GetString(), "/");

    VString base("/srv");
    os->AppendPath(base, "x", false);
    EXPECT_STREQ(base.GetString(), "/srv/x");
    // An absolute name replaces the base instead of being joined to it.
    os->AppendPath(base, "/abs", false);
    EXPECT_STREQ(base.GetString(), "/abs");
    // A base that ends with the separator gets no second one.
    VString root("/");
    os->AppendPath(root, "tmp", true);
    EXPECT_STREQ(root.GetString(), "/tmp");
    EXPECT_TRUE(os->ResolvePath("rel", "/base", out));
    EXPECT_STREQ(out.GetString(), "/base/rel");
    // A relative path without a base cannot be resolved. The output still holds "/base/rel" at
    // this point and must come back empty, so that a caller who ignores the result does not use an
    // old path.
    EXPECT_FALSE(os->ResolvePath("rel", "", out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(os->ResolvePath("", "/base", out));
    EXPECT_STREQ(out.GetString(), "/base");
    // The empty path counts as absolute here, although ResolvePath turns it into the base.
    EXPECT_TRUE(os->IsAbsolutePath(""));
    EXPECT_FALSE(os->IsAbsolutePath("a/b"));

    VString valid("a/b");
    // The separator cannot stand in a file name, so it becomes an underscore. The remote adapter
    // leaves the same name as it is under Unix rules.
    os->MakeValidFileName(valid);
    EXPECT_STREQ(valid.GetString(), "a_b");
}

// An entry's folder and name are those of its joined path split again,
// whether or not they need the join.
TEST(LocalPaths, EntrySplitsAsItsJoinedPath)
{
    VUnknownPointer<LocalOS> os(new LocalOS());
    // Besides plain pairs the table holds those where gluing the two parts is not enough: a parent
    // that ends in one or more separators, an empty parent or name, a name with a separator inside
    // and a name that is absolute itself.
    const struct {
        const char* parent;
        const char* name;
    } cases[] = {{"/home/u", "f.txt"}, {"/", "tmp"},     {"/home/u/", "f"}, {"/a//", "b"},
                 {"", "f"},            {"/home", ""},    {"/home", "u/f"},  {"/x", "/abs/y"},
                 {"rel", "f"},         {"//", "b"}};
    for (const auto& c : cases) {
        VUnknownPointer<FileAttributes> entry(new FileAttributes());
        entry->SetParentPath(c.parent, -1);
        entry->SetName(c.name);
        // The outputs start with text that no case expects, so a call that fails without writing
        // them is caught. They are compared whatever the call returns.
        VString full, wantFolder, wantName, folder("junk"), name("junk");
        ASSERT_TRUE(os->GetFullPath(entry, full));
        // The expected result is computed by joining and splitting again rather than written in
        // the table, so SplitEntryPath has to follow any change in those two calls.
        bool want = os->SplitPath(full.GetString(), wantFolder, wantName);
        EXPECT_EQ(os->SplitEntryPath(entry, folder, name), want) << c.parent << " + " << c.name;
        EXPECT_STREQ(folder.GetString(), wantFolder.GetString()) << c.parent << " + " << c.name;
        EXPECT_STREQ(name.GetString(), wantName.GetString()) << c.parent << " + " << c.name;
    }
}

TEST_F(LocalTree, EntriesAndTheirChainComeFromTheDisk)
{
    auto file = Folder(root_ + "/real/inside.txt");
    EXPECT_STREQ(file->GetParentPath(), (root_ + "/real").c_str());
    VUnknownPointer<FileAttributes> parent(os_->CreateParentEntry(file));
    ASSERT_TRUE(parent);
    EXPECT_STREQ(parent->GetName(), "real");
    EXPECT_EQ(parent->GetAttributeBits(), 0x10u);
    EntryList chain;
    ASSERT_TRUE(os_->GetPathChain(file, chain));
    // The chain ends with the file, and its folder comes just before it. How many folders lie
    // above depends on where the temporary folder is, so only a lower bound is checked.
    ASSERT_GE(chain.size(), 3u);
    EXPECT_STREQ(chain.back()->GetName(), "inside.txt");
    EXPECT_TRUE(chain[chain.size() - 2]->IsDirectory());
    FileAttributes* root = nullptr;
    // The local adapter hands out a root even for text that names no path, unlike the remote one,
    // which needs a parser for it.
    ASSERT_TRUE(os_->GetRootEntry("ignored", &root));
    VUnknownPointer<FileAttributes> held(root);
    EXPECT_TRUE(held->IsDirectory());
    EXPECT_EQ(os_->CreateEntryForPath((root_ + "/missing").c_str()), nullptr);
    VString perms;
    os_->FormatPermissions(Folder(root_ + "/fifo"), perms);
    // Nine characters are three groups of read, write and execute, which leaves no room for a type
    // letter or an owner.
    EXPECT_EQ(perms.GetLength(), 9);
}

TEST_F(LocalTree, AFolderThatCannotBeOpenedIsReported)
{
    twtest::ReportCapture capture;
    // Only the entry in memory is renamed. It keeps the parent path of the tree's folder, so it
    // now points to a "gone" beside that folder, which does not exist.
    auto missing = Folder(root_);
    missing->SetName("gone");
    EntryList entries;
    // The listing returns the system's error number and also files one report, which the capture
    // set up before the call collects.
    EXPECT_EQ(os_->ListDirectory(missing, entries, nullptr, false), ENOENT);
    EXPECT_TRUE(entries.empty());
    ASSERT_EQ(capture.Count(0xE13D008C), 1);
    EXPECT_EQ(capture.entries[0].topic, 100);
}

// Stands in for a user who presses Yes; it ignores the text and style it is given.
int AnswerYes(const char*, unsigned, const char*)
{
    return kMessageBoxAnswerYes;
}

TEST_F(LocalTree, DeletingALinkedFolderRemovesTheLinkOnly)
{
    // Deletion is asked to confirm in this test as well, but in console mode it goes ahead without
    // an answer. The windowed test below makes the same request and is stopped.
    twtest::EngineAppScope scope(/*console=*/true);
    // The dangling link has no target status to read: its entry is made by hand.
    EntryList targets{Folder(root_ + "/linkdir"), VUnknownPointer<FileAttributes>(new FileAttributes())};
    targets[1]->SetParentPath(root_.c_str(), -1);
    targets[1]->SetName("dangling");
    // A linked folder counts as a container, so deletion cannot rely on this alone to decide
    // whether to go inside: it would empty the target.
    EXPECT_TRUE(targets[0]->IsContainer());
    // A deletion that went through returns this code and not zero.
    EXPECT_EQ(os_->DeleteEntries(targets, true), 0xE0000012u);
    struct stat own;
    // The check must use lstat, which looks at the link itself. A plain stat fails on a dangling
    // link even while the link is still there.
    EXPECT_NE(lstat((root_ + "/linkdir").c_str(), &own), 0);
    EXPECT_NE(lstat((root_ + "/dangling").c_str(), &own), 0);
    EXPECT_EQ(twtest::ReadFileContents(root_ + "/real/inside.txt"), "keep me");

    // The folder still holds inside.txt, so its contents have to be deleted before the folder
    // itself can go.
    EntryList tree{Folder(root_ + "/real"), Folder(root_ + "/plain.txt")};
    EXPECT_EQ(os_->DeleteEntries(tree, false), 0xE0000012u);
    EXPECT_NE(lstat((root_ + "/real").c_str(), &own), 0);
    EXPECT_NE(lstat((root_ + "/plain.txt").c_str(), &own), 0);
    // The link to the deleted file is now dangling and still there.
    EXPECT_EQ(lstat((root_ + "/link").c_str(), &own), 0);
}

TEST_F(LocalTree, DeletingAsksFirstInTheWindowedProgram)
{
    twtest::EngineAppScope scope(/*console=*/false);
    EntryList one{Folder(root_ + "/plain.txt")};
    // Headless, the box answers no: nothing is deleted.
    EXPECT_EQ(os_->DeleteEntries(one, true), 0xE0000001u);
    EXPECT_EQ(access((root_ + "/plain.txt").c_str(), F_OK), 0);
    // The handler is shared by the whole program. The previous one is put back right after the
    // call, before the later checks, so that other tests do not get their questions answered with
    // yes.
    MessageBoxHandler previous = SetMessageBoxHandler(&AnswerYes);
    EXPECT_EQ(os_->DeleteEntries(one, true), 0xE0000012u);
    SetMessageBoxHandler(previous);
    EXPECT_NE(access((root_ + "/plain.txt").c_str(), F_OK), 0);
    // A second delete of the same path fails with its error number.
    EXPECT_EQ(os_->DeleteEntries(one, false), uint32_t(ENOENT));
}

TEST(LocalDirectory, CurrentFolderCanBeReadAndChanged)
{
    VUnknownPointer<LocalOS> os(new LocalOS());
    // The current folder belongs to the whole process, so it is remembered here and restored at
    // the end; tests that run later may use relative paths.
    VString start;
    ASSERT_TRUE(os->GetCurrentDirectory(start));
    EXPECT_EQ(os->SetCurrentDirectory("/"), 0);
    VString now;
    ASSERT_TRUE(os->GetCurrentDirectory(now));
    EXPECT_STREQ(now.GetString(), "/");
    EXPECT_EQ(os->SetCurrentDirectory("/no/such/folder"), ENOENT);
    EXPECT_EQ(os->SetCurrentDirectory(start.GetString()), 0);
}

}  // namespace
