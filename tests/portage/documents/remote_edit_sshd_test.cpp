// Editing remote files through the edit cache against a live sshd: the open
// downloads into a new cache file and starts the editor on it (the test
// editor, a script), each save reaches the server once, a second open while
// the editor runs downloads nothing, the cached copy is reused or fetched
// again as the option says, a partial copy resumes, and the failures give
// their boxes without a transfer.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "config/model/file_types.h"
#include "portage/core/event_sounds.h"
#include "remote_transfers_fixture.h"

namespace {

using twtest::RemoteTransfersTest;

// TW_SOURCE_DIR must be set in the environment, since the string is built straight from what
// getenv returns.
std::string EditorPath()
{
    return std::string(getenv("TW_SOURCE_DIR")) + "/tests/portage/documents/editor/test_editor.sh";
}

// Any failure of stat counts as missing, and links are followed, so a link that points nowhere
// does not exist for this function.
bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Sorted because readdir promises no order, so that results can be compared with a fixed list.
// Names starting with a dot are left out, and a folder that cannot be opened gives an empty list.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The tests and the editor script talk through files beside `argv`: the script writes its
// arguments there, ".saved" appears once it has saved, and creating ".go" lets it carry on to its
// second edit and end. Transfers are counted by their completion sounds.
class RemoteEditTest : public RemoteTransfersTest {
protected:
    void SetUp() override
    {
        RemoteTransfersTest::SetUp();
        cache = local.File("cache");
        mkdir(cache.c_str(), 0700);
        argv = local.File("argv");
        // The editor is started as a child process and inherits the environment, so the variable
        // has to be set before a test opens a file.
        setenv("TW_EDITOR_ARGV", argv.c_str(), 1);
        // Replaces the application's edit cache with one in the test's own folder, which starts
        // empty, so that file names and leftovers can be checked exactly.
        application->editing = std::make_unique<RemoteEditing>(cache);
        Queue(false);
        UploadAction(1);
        NeverUseCached(false);
        TextType(EditorPath());
    }
    void TearDown() override
    {
        // The editor must not wait for ever.
        std::ofstream(argv + ".go").close();
        // Either pointer may be empty when the set-up did not get this far.
        if (application && application->editing) {
            // A running editor outlives the program; the test's own end.
            twtest::PumpUntil(
                [&] {
                    // A record may have no process, as its editor need not have started, so the
                    // pointer is tested before the state.
                    for (const auto& record : application->editing->Watch().Records())
                        if (record->process && record->process->state() != QProcess::NotRunning)
                            return false;
                    return true;
                },
                20000);
            // Comes after the wait, when no editor should be writing to its copy any more, and
            // before the base fixture takes the application down.
            application->editing->Finish();
        }
        RemoteTransfersTest::TearDown();
    }
    // The documents read the scope's options, the application the process's.
    void UploadAction(int action)
    {
        scope.Global().SetNumber("Remote Edit Upload Action", action);
        GetGlobalConfig()->SetNumber("Remote Edit Upload Action", action);
    }
    void NeverUseCached(bool on)
    {
        scope.Global().SetFlag("Never Use Cached File for Remote Editing", on);
        GetGlobalConfig()->SetFlag("Never Use Cached File for Remote Editing", on);
    }
    void TextType(const std::string& program)
    {
        VFileTypeManager* types = application->GetFileTypeManager();
        // Starts from an empty list, so "txt" has one definition only and a test can call this
        // again to replace the editor chosen in SetUp.
        types->Reset();
        VFileTypeDefinition text;
        text.SetName("Text Document");
        text.m_extensions.Add(VString("txt"));
        text.m_openCommand = program.c_str();
        text.m_openAction = kFileTypeOpen;
        text.m_transferType = kFileTypeBinary;
        VReportMessageParams report;
        ASSERT_GE(types->Add(text, report), 0);
    }
    // Opened in the listed folder; the item the open used.
    FileObjectList OpenFile(const char* name)
    {
        FileObjectList items = Selected(name);
        // Opens nothing unless the name matches exactly one entry. The caller sees this from the
        // size of the returned list.
        if (items.size() == 1) {
            // The new pointer takes over a reference, so one is added for it and `items` keeps its
            // own.
            ItemList list{VUnknownPointer<FileAttributes>(AddRefPointer(static_cast<FileAttributes*>(items[0].Get())))};
            document->OpenItems(&frame, list);
        }
        return items;
    }
    int Completed() const
    {
        int n = 0;
        // The comparison counts as 1 or 0, so this is the number of completion sounds. Downloads
        // and uploads both add to it.
        for (int s : application->sounds)
            n += s == kSoundTransferComplete;
        return n;
    }
    // An upload lists the folder again: idle again after that.
    bool WaitCompleted(int n)
    {
        // Waits for at least n but then demands exactly n, so one transfer too many fails as well
        // as one too few.
        return twtest::PumpUntil([&] { return Completed() >= n && !application->IsBusy(); }, 60000) &&
               Completed() == n && WaitIdle();
    }
    // The tests ask for the check for saved copies themselves, so they decide when a save is
    // picked up. Several calls in a row also show that an unchanged copy is not sent again.
    void Poll(int times = 1)
    {
        for (int i = 0; i < times; i++)
            application->editing->Poll(true);
    }

    std::string cache;
    std::string argv;
};

TEST_F(RemoteEditTest, EachSaveOfTheEditorReachesTheServerOnceAndASecondOpenDownloadsNothing)
{
    START_OR_SKIP();
    File(tree + "/sub/notes.txt", "server\n");
    Open("SFTP", tree + "/sub");
    ASSERT_TRUE(WaitListed());
    ASSERT_EQ(OpenFile("notes.txt").size(), 1u);
    ASSERT_TRUE(WaitCompleted(1));
    ASSERT_TRUE(twtest::PumpUntil([&] { return Exists(argv + ".saved"); }, 20000)) << "the editor never started";
    // The copy is one argument, a private file in the cache folder.
    std::string copy = cache + "/notes.txt";
    // The whole file must be this one line, so the path reached the editor as a single argument
    // and nothing was added to it.
    EXPECT_EQ(twtest::ReadFileContents(argv), copy + "\n");
    struct stat st;
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Poll(3);
    // The first completion was the download, the second is the upload of the first edit.
    ASSERT_TRUE(WaitCompleted(2));
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/notes.txt"), "server\nfirst edit\n");

    // Open again while the editor runs: the box, no download.
    ASSERT_EQ(OpenFile("notes.txt").size(), 1u);
    ASSERT_EQ(document->boxes.size(), 1u);
    EXPECT_EQ(document->boxes[0],
              "The file 'notes.txt' is already open for editing, but the editor could not be brought to the "
              "foreground.");
    // Gives a download started by mistake the time to finish and be counted.
    twtest::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Completed(), 2);
    // Closing the window now would leave the editor's saves unheard: it asks.
    document->answers = {kResultNo};
    EXPECT_FALSE(document->CanCloseFrame());
    ASSERT_EQ(document->boxes.size(), 2u);
    EXPECT_EQ(document->boxes[1].rfind("Files opened from this window are still being edited.", 0), 0u);

    // Lets the waiting editor make its second edit and end. That save is the third completion.
    std::ofstream(argv + ".go").close();
    ASSERT_TRUE(twtest::PumpUntil([&] { return document->CountRunningEditors() == 0; }, 20000));
    Poll(3);
    ASSERT_TRUE(WaitCompleted(3));
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/notes.txt"), "server\nfirst edit\nsecond edit\n");
    Poll(3);
    twtest::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Completed(), 3) << "a save is sent once";

    // Every edit reached the server: nothing is kept at exit.
    EXPECT_TRUE(application->editing->Finish().empty());
    // Once its edits are on the server the copy has no further use, and Finish removes it from the
    // cache.
    EXPECT_EQ(Names(cache), std::vector<std::string>{});
}

TEST_F(RemoteEditTest, TheCachedCopyIsReusedOnYesAndFetchedAgainWhenTheOptionSaysNever)
{
    START_OR_SKIP();
    File(tree + "/sub/notes.txt", "server\n");
    // Created before the editor starts, so the script does not stop between its two edits.
    std::ofstream(argv + ".go").close();
    Open("SFTP", tree + "/sub");
    ASSERT_TRUE(WaitListed());
    ASSERT_EQ(OpenFile("notes.txt").size(), 1u);
    ASSERT_TRUE(WaitCompleted(1));
    ASSERT_TRUE(twtest::PumpUntil([&] { return Exists(argv + ".saved"); }, 20000));
    ASSERT_TRUE(twtest::PumpUntil([&] { return document->CountRunningEditors() == 0; }, 20000));
    // Polled only after the editor has ended, so both of its edits go up in one upload. The count
    // is 2: one download and one upload.
    Poll();
    ASSERT_TRUE(WaitCompleted(2));
    // Removed so that the next wait for ".saved" can only be met by the next editor run.
    unlink((argv + ".saved").c_str());

    // Yes: the same copy opens without a download.
    document->cachedAnswers = {kResultYes};
    ASSERT_EQ(OpenFile("notes.txt").size(), 1u);
    EXPECT_EQ(document->cachedAsked, 1);
    ASSERT_TRUE(twtest::PumpUntil([&] { return Exists(argv + ".saved"); }, 20000));
    EXPECT_EQ(twtest::ReadFileContents(argv), cache + "/notes.txt\n");
    EXPECT_EQ(Completed(), 2);
    ASSERT_TRUE(twtest::PumpUntil([&] { return document->CountRunningEditors() == 0; }, 20000));
    Poll();
    // Reopening added no download, so the third completion is the upload of what the second run
    // wrote.
    ASSERT_TRUE(WaitCompleted(3));
    unlink((argv + ".saved").c_str());

    // The option on: no question, a fresh download into a second copy.
    NeverUseCached(true);
    File(tree + "/sub/notes.txt", "changed on the server\n");
    ASSERT_EQ(OpenFile("notes.txt").size(), 1u);
    ASSERT_TRUE(WaitCompleted(4));
    EXPECT_EQ(document->cachedAsked, 1);
    ASSERT_TRUE(twtest::PumpUntil([&] { return Exists(argv + ".saved"); }, 20000));
    EXPECT_EQ(twtest::ReadFileContents(argv), cache + "/notes_1.txt\n");
    // Only the beginning is compared, because the editor has already appended to the copy by now.
    EXPECT_EQ(twtest::ReadFileContents(cache + "/notes_1.txt").rfind("changed on the server\n", 0), 0u);
    // The streamed part is evaluated only when the check fails, that is, when there is a first box
    // to print.
    EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
}

TEST_F(RemoteEditTest, APartialCopyResumesIntoTheSameFileOnYes)
{
    START_OR_SKIP();
    // Every line is a different number, so a resume at a wrong offset would show as a gap or a
    // repeat. The file has 108890 bytes, and the partial copy gets the first 54445.
    std::string data;
    for (int i = 0; i < 20000; i++)
        data += std::to_string(i) + "\n";
    File(tree + "/sub/big.txt", data);
    std::ofstream(argv + ".go").close();
    UploadAction(2);
    Open("SFTP", tree + "/sub");
    ASSERT_TRUE(WaitListed());
    FileObjectList items = Selected("big.txt");
    ASSERT_EQ(items.size(), 1u);
    // A download that stopped half-way left this copy.
    std::string path, error;
    // Registered for the same document and item that the open will use, so the cache can recognise
    // the half file as belonging to it.
    ASSERT_TRUE(application->editing->Cache().CreateCacheFile(
        document->GetDocumentId(), *static_cast<FileAttributes*>(items[0].Get()), 2, path, error))
        << error;
    // The stream is a temporary and closes at the end of the statement, so the half copy is on
    // disk before the file is opened.
    std::ofstream(path, std::ios::binary) << data.substr(0, data.size() / 2);

    document->answers = {kResultYes};
    ASSERT_EQ(OpenFile("big.txt").size(), 1u);
    ASSERT_EQ(document->boxes.size(), 1u);
    EXPECT_EQ(document->boxes[0], "A partial copy of this file exists in the cache.\n\nWould you like to resume the "
                                  "file transfer and open the cached copy?\n");
    ASSERT_TRUE(WaitCompleted(1));
    ASSERT_TRUE(twtest::PumpUntil([&] { return Exists(argv + ".saved"); }, 20000));
    EXPECT_EQ(twtest::ReadFileContents(argv), path + "\n");
    ASSERT_TRUE(twtest::PumpUntil([&] { return document->CountRunningEditors() == 0; }, 20000));
    // The full data followed by both edits shows that the missing half was added to the existing
    // copy before the editor got it.
    EXPECT_EQ(twtest::ReadFileContents(path), data + "first edit\nsecond edit\n");
    EXPECT_EQ(Names(cache), std::vector<std::string>{"big.txt"});

    // "Remote Edit Upload Action" 2: the edit never goes up, never asked,
    // and is kept and listed at exit.
    Poll(2);
    EXPECT_EQ(document->uploadAsked, 0);
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/big.txt"), data);
    std::vector<std::string> kept = application->editing->Finish();
    EXPECT_EQ(kept, std::vector<std::string>{path});
    EXPECT_EQ(RemoteEditing::KeptCopiesText(kept),
              "These edited files were not uploaded and were kept:\n\n" + path + "\n");
    EXPECT_TRUE(Exists(path));
}

// A null `program` keeps the editor from SetUp, `box` is only the beginning of the expected
// message, and `transfers` is the number of completed transfers.
struct Failure {
    const char* name;
    bool cacheFolder;
    const char* program;
    const char* box;
    int transfers;
};
// GoogleTest finds this function by its name and prints the case's name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }
// The first case fails before there is a file to download into, so 0 transfers. In the second the
// download completes and only the start of the editor fails, so 1.
const Failure kFailures[] = {
    {"no_cache_folder", false, nullptr,
     "Failed to generate file name for the cache.\nCheck to see that cache directory specified exists.\n", 0},
    {"editor_does_not_start", true, "/nonexistent/editor", "No such file or directory", 1},
};

class RemoteEditFailures : public RemoteEditTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(RemoteEditFailures, GiveTheirBoxAndStartNothingFurther)
{
    START_OR_SKIP();
    File(tree + "/sub/notes.txt", "server\n");
    if (!GetParam().cacheFolder)
        application->editing = std::make_unique<RemoteEditing>(local.File("missing"));
    if (GetParam().program)
        TextType(GetParam().program);
    Open("SFTP", tree + "/sub");
    ASSERT_TRUE(WaitListed());
    ASSERT_EQ(OpenFile("notes.txt").size(), 1u);
    if (GetParam().transfers) {
        ASSERT_TRUE(WaitCompleted(GetParam().transfers));
    }
    ASSERT_TRUE(twtest::PumpUntil([&] { return !document->boxes.empty(); }, 20000));
    EXPECT_EQ(document->boxes[0].rfind(GetParam().box, 0), 0u) << document->boxes[0];
    EXPECT_EQ(document->boxes.size(), 1u);
    twtest::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Completed(), GetParam().transfers);
    EXPECT_EQ(document->CountRunningEditors(), 0);
    // The script writes this file when it runs, so its absence shows that no editor ran.
    EXPECT_FALSE(Exists(argv));
}

// The name becomes part of the test's name, so the names in kFailures must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RemoteEditFailures, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

}  // namespace
