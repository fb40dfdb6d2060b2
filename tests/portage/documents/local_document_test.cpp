// The local window's document on a temporary folder: the title and the
// first folder's chain, listing with dot files, links and a filter, the
// ancestor shown for a removed folder, the watch with an injected clock and
// scheduler, and the file commands with their messages, checked on disk.
#include "portage/core/gui_app_base.h"
#include "portage/documents/local_document.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QSignalSpy>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../engine/engine_test_app.h"
#include "../../foundation/qt_test_loop.h"
#include "document_test_support.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::RecordingView;
using twtest::StandInFrame;

// Runs LocalDocument against a real temporary folder while the parts that would need a user or
// real time are replaced. ScriptedLocalDocument answers the dialogs from prepared values and
// records the messages. The fixture adds a clock it sets by hand, a scheduler that stores steps
// instead of running them, and a RecordingView whose list of hints shows what the document
// announced. Tests usually note the length of that list, act, and look at the hints after that
// point.
class ScriptedLocalDocument : public LocalDocument {
public:
    using LocalDocument::LocalDocument;
    std::vector<std::string> boxes;
    std::deque<std::string> folderNames;   // none left: Cancel
    std::vector<std::string> openWithAsked;
    std::function<void()> duringBox;
    // Manage Bookmarks (unset: Cancel) and the saves of the options.
    std::function<bool(VStringArray&, VString&)> bookmarksDialog;
    int saves = 0;
    bool saveForReal = false;   // through the application, when it has one

protected:
    bool AskBookmarks(VStringArray& list, VString& chosen) override
    {
        // An unset callback counts as Cancel, and the test on the left keeps an empty function
        // from being called.
        return bookmarksDialog && bookmarksDialog(list, chosen);
    }
    void SaveOptions() override
    {
        // Counts the request even when nothing is really saved, so tests can check how often a
        // change asks for it.
        saves++;
        if (saveForReal)
            LocalDocument::SaveOptions();
    }
    int ShowMessage(const char* text, unsigned) override
    {
        boxes.push_back(text);
        if (duringBox) {
            // The action is taken out and cleared before it runs, so a message it raises itself
            // does not start it again.
            auto run = std::move(duringBox);
            duringBox = nullptr;
            run();
        }
        return kResultOk;
    }
    bool AskNewFolderName(const char*, VString& name) override { return Take(name); }
    // Shares one queue with the new folder name, so the answers must be queued in the order the
    // dialogs come up.
    bool AskChangeDirectory(const char*, VString& path) override { return Take(path); }
    bool AskOpenWith(const char* name, VString&) override
    {
        openWithAsked.push_back(name);
        // Records the name and then acts as Cancel, so no program is chosen.
        return false;
    }

private:
    bool Take(VString& out)
    {
        // An empty queue is Cancel and leaves the caller's text untouched.
        if (folderNames.empty())
            return false;
        out = folderNames.front().c_str();
        folderNames.pop_front();
        return true;
    }
};

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat looks at the link itself, so a link counts as present even when its target is gone.
    return lstat(path.c_str(), &st) == 0;
}

class LocalDocumentTest : public ::testing::Test {
protected:
    LocalDocumentTest() : dir("localdoc")
    {
        twtest::App();
    }
    void SetUp() override
    {
        // The options must exist before the document that reads them is made.
        scope.reset(new twtest::EngineAppScope);
        dir.Write("a.txt", "alpha");
        dir.Write("b.log", "bee");
        dir.Write(".hidden", "h");
        mkdir(dir.File("sub").c_str(), 0755);
        mkdir(dir.File("sub/deep").c_str(), 0755);
        // The target is relative to the link's own folder. The two dots in the link's name matter
        // to the test of the displayed names.
        symlink("a.txt", dir.File("link.to.txt").c_str());
        NewDocument();
    }
    void NewDocument()
    {
        // The view is attached to the document, so it goes first and is made again last.
        view.reset();
        doc.reset(new ScriptedLocalDocument(nullptr, nullptr));
        doc->SetFrame(&frame);
        doc->SetClock([this] { return now; });
        // Steps are stored with their delay and run when a test calls them, which keeps the real
        // clock out of the timing.
        doc->SetScheduler([this](int ms, std::function<void()> step) { scheduled.push_back({ms, step}); });
        view.reset(new RecordingView(doc.get()));
    }
    void TearDown() override
    {
        view.reset();
        doc.reset();
        scope.reset();
    }
    void StartIn(const std::string& folder)
    {
        // Start reads this option, so it has to be set before the call.
        scope->Global().SetText("Initial Local Folder", folder.c_str());
        doc->Start(&frame);
    }
    size_t Listings(size_t from = 0) const
    {
        size_t n = 0;
        // Counts finished listings from the given hint on; a listing that began but did not end
        // adds nothing.
        for (size_t i = from; i < view->hints.size(); i++)
            n += view->hints[i].hint == kHintListingStep && view->hints[i].action == kListingEnd;
        return n;
    }
    // The item of a row of the current folder, a new reference.
    VUnknownPointer<FileAttributes> Item(const std::string& name)
    {
        LocalOS os;
        // Gives a null pointer for a path that does not exist, which the rename test relies on.
        return VUnknownPointer<FileAttributes>(os.CreateEntryForPath(dir.File(name).c_str()));
    }

    twtest::TempDir dir;
    std::unique_ptr<twtest::EngineAppScope> scope;
    StandInFrame frame;
    std::unique_ptr<ScriptedLocalDocument> doc;
    std::unique_ptr<RecordingView> view;
    // In milliseconds, like the delays handed to the scheduler.
    int64_t now = 1000000;
    struct Scheduled {
        int ms;
        std::function<void()> step;
    };
    std::vector<Scheduled> scheduled;
};

TEST_F(LocalDocumentTest, StartShowsTheNodeNameAndTheWholeChainDownToTheInitialFolder)
{
    StartIn(dir.File("sub/deep"));
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(std::string(doc->GetTitle().GetString()), std::string("Local (") + names.nodename + ")");
    ASSERT_FALSE(view->hints.empty());
    EXPECT_EQ(view->hints[0].hint, kHintStatusText);
    EXPECT_EQ(view->hints[0].text, "Retrieving initial directory ...");
    EXPECT_EQ(view->hints[1].hint, kHintRootItemAdded);

    // Every ancestor refreshed (folders only), the last one selected.
    std::vector<std::string> shown;
    for (const auto& h : view->hints)
        if (h.hint == kHintFolderRefreshed || h.hint == kHintFolderSelected)
            shown.push_back((h.hint == kHintFolderSelected ? "3:" : "4:") + h.item);
    // At least the selected folder, its parent and one more ancestor, so the two checks below have
    // entries to look at. How many lie above depends on where the temporary folder is.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.back(), "3:deep");
    // The parent is refreshed right before its child is selected.
    EXPECT_EQ(shown[shown.size() - 2], "4:sub");
    EXPECT_EQ(std::string(doc->GetCurrentFolderPath().GetString()), dir.File("sub/deep"));
    EXPECT_EQ(view->LastStatus(), "0 entries");
    EXPECT_TRUE(view->ListingEnded());
    EXPECT_FALSE(doc->IsBusy());
}

// Without an initial folder, and with no last folder to go back to, the pane
// starts in the user's home ($HOME), and Home goes there; the root only when
// the home cannot be entered.
TEST_F(LocalDocumentTest, WithoutAFolderToGoBackToThePaneStartsAtHome)
{
    struct Case {
        const char* name;
        const char* last;   // below the test's folder; null: none stored
        const char* home;   // below the test's folder
        std::string start;
    } cases[] = {
        {"nothing stored", nullptr, "sub", dir.File("sub")},
        {"last folder deleted", "gone", "sub/deep", dir.File("sub/deep")},
        {"home deleted too", "gone", "no-home", "/"},
    };
    for (const Case& c : cases) {
        // A new document per case, so no folder from the case before can serve as the place to go
        // back to.
        NewDocument();
        // Declared inside the loop, so HOME is put back before the next case sets its own.
        twtest::ScopedEnv home("HOME", dir.File(c.home).c_str());
        scope->Global().SetText("Last Local Directory", c.last ? dir.File(c.last).c_str() : "");
        doc->Start(&frame);
        EXPECT_EQ(std::string(doc->GetCurrentFolderPath().GetString()), c.start) << c.name;
        if (!c.last) {
            EXPECT_EQ(std::string(doc->GetHomePath(nullptr).GetString()), c.start) << c.name;
        }
    }
}

TEST_F(LocalDocumentTest, ListingKeepsFilesLinksAndFoldersAndCountsHiddenOnesByTheOption)
{
    struct Case {
        const char* name;
        bool hideHidden;
        const char* filter;
        std::vector<std::string> rows;
        const char* status;
    } cases[] = {
        {"hidden shown", false, "", {".hidden", "a.txt", "b.log", "link.to.txt", "sub"}, "5 entries"},
        {"hidden hidden", true, "", {"a.txt", "b.log", "link.to.txt", "sub"}, "4 entries (plus 1 hidden entry)"},
        {"filter", false, "*.txt", {"a.txt", "link.to.txt"}, "2 entries (plus 3 hidden entries)"},
    };
    StartIn(dir.path());
    for (const Case& c : cases) {
        // Set before the position is noted, so a listing caused by the filter stays out of the
        // rows checked.
        doc->SetFilter(&frame, c.filter);
        size_t from = view->hints.size();
        doc->SetShowHiddenFiles(!c.hideHidden);
        // Sorted because a folder is read in no promised order. In the filter case .hidden, b.log
        // and the folder sub are left out, which makes the 3 hidden entries of the status.
        EXPECT_EQ(Sorted(view->Rows(from)), c.rows) << c.name;
        EXPECT_EQ(view->LastStatus(), c.status) << c.name;
    }
}

TEST_F(LocalDocumentTest, RowTextsFollowTheFilenameOptionForLinks)
{
    StartIn(dir.path());
    ItemDisplay plain, link;
    plain.flags = link.flags = ItemDisplay::kTexts;
    doc->GetItemDisplayData(Item("a.txt").Get(), plain);
    EXPECT_EQ(std::string(plain.name.GetString()), "a.txt");
    // Only the owner's rights are compared; the rest may vary with the environment.
    EXPECT_EQ(std::string(plain.attributes.GetString()).substr(0, 3), "rw-");
    EXPECT_FALSE(plain.size.IsEmpty());

    // The listing marks links; a fresh entry from the path follows them.
    VUnknownPointer<FileAttributes> entry = Item("link.to.txt");
    // Sets the link bit by hand so that the entry looks as it does in a listing.
    entry->ChangeAttributeBits(0, FileAttributes::kLink);
    doc->GetItemDisplayData(entry.Get(), link);
    // A link loses its last extension, so link.to.txt becomes link.to, while the plain file above
    // keeps its own. With the option on, the link's full name shows.
    EXPECT_EQ(std::string(link.name.GetString()), "link.to");
    scope->Global().SetFlag("Display Explorer Filenames", true);
    doc->GetItemDisplayData(entry.Get(), link);
    EXPECT_EQ(std::string(link.name.GetString()), "link.to.txt");
}

TEST_F(LocalDocumentTest, ARemovedFolderShowsItsNearestExistingAncestorOnRefresh)
{
    StartIn(dir.File("sub/deep"));
    // Removes the folder on show behind the document's back; sub still exists and is the nearest
    // ancestor left.
    rmdir(dir.File("sub/deep").c_str());
    size_t from = view->hints.size();
    doc->RefreshFrame(&frame);
    EXPECT_EQ(std::string(doc->GetCurrentFolderPath().GetString()), dir.File("sub"));
    // One selection, so the missing folder is not selected on the way.
    EXPECT_EQ(view->Sequence({kHintFolderSelected}, from).size(), 1u);
    EXPECT_TRUE(view->ListingEnded(from));
}

TEST_F(LocalDocumentTest, ChangesReListAtMostOnceAndNotSoonerThanFiveSecondsAfterTheLastListing)
{
    StartIn(dir.path());
    ASSERT_TRUE(doc->IsWatching());
    // The delays below are all measured from this time.
    int64_t listed = doc->GetLastListingTime();
    size_t from = view->hints.size();

    // Two real changes, one and two seconds after the listing.
    now = listed + 1000;
    dir.Write("new1.txt", "x");
    // This change comes from the real watch, so the loop has to run until it is noticed; the next
    // one is reported by a direct call.
    ASSERT_TRUE(twtest::PumpUntil([&] { return scheduled.size() >= 1; }));
    now = listed + 2000;
    doc->OnFolderChanged(now);
    ASSERT_EQ(scheduled.size(), 2u);
    // The delay is what remains of the five seconds: 5000 - 1000 = 4000 for the first change and
    // 5000 - 2000 = 3000 for the second.
    EXPECT_EQ(scheduled[0].ms, 4000);
    EXPECT_EQ(scheduled[1].ms, 3000);
    EXPECT_EQ(Listings(from), 0u);

    now = listed + 5000;
    // Work on a copy and empty the list first, because a step may schedule another one while the
    // loop runs.
    auto steps = scheduled;
    scheduled.clear();
    for (auto& s : steps)
        s.step();
    // The first step lists at listed + 5000, and the second then finds itself too close to that
    // listing.
    EXPECT_EQ(Listings(from), 1u);
    EXPECT_GE(doc->GetLastListingTime(), listed + 5000);
    std::vector<std::string> rows = view->Rows(from);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "new1.txt"), rows.end());

    // The second change waits for the quiet time after that listing, then
    // finds it older than the listing and causes nothing.
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].ms, 5000);
    now += 5000;
    // Copied out before the list is cleared, which would destroy the stored function.
    auto late = scheduled[0].step;
    scheduled.clear();
    late();
    // The change dates from listed + 2000 and the last listing from listed + 5000, so its content
    // was already shown.
    EXPECT_EQ(Listings(from), 1u);
    EXPECT_TRUE(scheduled.empty());
}

TEST_F(LocalDocumentTest, NewFilesAreNeverTruncatedAndAnExistingNameAsksForTheRowAgain)
{
    StartIn(dir.path());
    QSignalSpy again(doc.get(), &LocalDocument::NewFileRequested);
    EXPECT_EQ(doc->CreateFile(&frame, "New Document.txt"), 0u);
    EXPECT_TRUE(Exists(dir.File("New Document.txt")));
    // The five entries of the fixture, the hidden one included, plus the new file.
    EXPECT_EQ(view->LastStatus(), "6 entries");
    EXPECT_EQ(again.count(), 0);

    EXPECT_EQ(doc->CreateFile(&frame, "a.txt"), 0xE0000017u);
    ASSERT_EQ(doc->boxes.size(), 1u);
    EXPECT_EQ(doc->boxes[0], "File exists");
    ASSERT_EQ(again.count(), 1);
    // The signal carries the refused name, so the row can be offered again with it.
    EXPECT_EQ(again[0][0].toString(), "a.txt");
    // The old content proves that the existing file was not opened for truncation.
    EXPECT_EQ(twtest::ReadFileContents(dir.File("a.txt")), "alpha");
}

TEST_F(LocalDocumentTest, RenameMovesIntoAFolderForANameWithASlashAndAGoneFileChangesNothing)
{
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        uint32_t result;
        const char* lands;
    } cases[] = {
        {"in place", "a.txt", "c.txt", 0xE0000012, "c.txt"},
        {"into folder", "c.txt", "sub/d.txt", 0xE0000012, "sub/d.txt"},
        {"gone", "missing.txt", "e.txt", 0xE0000001, nullptr},
    };
    StartIn(dir.path());
    for (const Case& c : cases) {
        VUnknownPointer<FileAttributes> item = Item(c.from);
        if (!item) {
            // Listed once, gone since.
            item = Item("b.log");
            item->SetName(c.from);
        }
        size_t from = view->hints.size();
        EXPECT_EQ(doc->Rename(&frame, item.Get(), c.to), c.result) << c.name;
        if (c.lands) {
            EXPECT_TRUE(Exists(dir.File(c.lands))) << c.name;
            EXPECT_FALSE(Exists(dir.File(c.from))) << c.name;
            EXPECT_EQ(Listings(from), 1u) << c.name;
        } else {
            EXPECT_FALSE(Exists(dir.File(c.to))) << c.name;
            // A failed rename does not list the folder again.
            EXPECT_EQ(Listings(from), 0u) << c.name;
        }
    }
    EXPECT_TRUE(doc->boxes.empty());
    // b.log lent its entry to the failing case; the file itself must be untouched, since the
    // rename goes by the entry's name.
    EXPECT_TRUE(Exists(dir.File("b.log")));
}

TEST_F(LocalDocumentTest, NewFolderOverAnExistingNameShowsTheErrorAndLeavesTheFolder)
{
    StartIn(dir.path());
    dir.Write("sub/keep", "k");
    VUnknownPointer<FileAttributes> folder(doc->GetCurrentFolderItem());
    // Two answers for three calls; the third finds the queue empty and is cancelled.
    doc->folderNames = {"made", "sub"};
    EXPECT_EQ(doc->MakeDirectory(&frame, folder.Get()), 0u);
    EXPECT_TRUE(Exists(dir.File("made")));
    // Here the system's error number is the result, unlike the file commands above with their own
    // codes.
    EXPECT_EQ(doc->MakeDirectory(&frame, folder.Get()), uint32_t(EEXIST));
    ASSERT_EQ(doc->boxes.size(), 1u);
    EXPECT_EQ(doc->boxes[0], "File exists");
    EXPECT_EQ(twtest::ReadFileContents(dir.File("sub/keep")), "k");
    // Cancel makes nothing.
    EXPECT_EQ(doc->MakeDirectory(&frame, folder.Get()), 0u);
}

TEST_F(LocalDocumentTest, ClosingWhileADeleteRunsIsRefusedAndTheDeleteFinishes)
{
    StartIn(dir.path());
    // The close is asked while the confirmation is up, which then gets Yes.
    bool closable = true;
    // Queued before Delete, which waits for its confirmation; the timer fires inside that wait.
    twtest::Later([&] { closable = doc->CanCloseFrame(); }, 5);
    twtest::MessageBoxWatch confirm(QMessageBox::Yes);
    ItemList items{Item("a.txt"), Item("sub")};
    EXPECT_EQ(doc->Delete(&frame, items), 0xE0000012u);
    EXPECT_FALSE(closable);
    // The confirmation is a real message box and does not pass through ShowMessage, so the refusal
    // is the one text recorded.
    ASSERT_EQ(doc->boxes.size(), 1u);
    EXPECT_EQ(doc->boxes[0], "A file operation is in progress.  The window cannot be closed.\n");
    EXPECT_EQ(confirm.seen().text.toStdString(), "Are you sure you want to permanently delete these 2 items?\n");
    EXPECT_FALSE(Exists(dir.File("a.txt")));
    // sub holds the folder deep, so the delete has to remove a folder with content.
    EXPECT_FALSE(Exists(dir.File("sub")));

    // Idle again: the close goes ahead and keeps the folder for next time.
    EXPECT_TRUE(doc->CanCloseFrame());
    EXPECT_EQ(std::string(scope->Global().GetText("Last Local Directory").GetString()), dir.path());
    EXPECT_FALSE(doc->IsWatching());
}

TEST_F(LocalDocumentTest, ChangeDirectoryTakesRelativePathsFromTheFolderAndDropsAFailedOneFromTheHistory)
{
    StartIn(dir.path());
    QSignalSpy removed(doc.get(), &LocalDocument::AddressRemoved);
    EXPECT_EQ(doc->NavigateToPath(&frame, "sub/deep"), true);
    EXPECT_EQ(std::string(doc->GetCurrentFolderPath().GetString()), dir.File("sub/deep"));
    EXPECT_EQ(std::string(doc->GetCurrentHistoryPath().GetString()), dir.File("sub/deep"));

    // An absolute path this time, which is not joined to the current folder.
    EXPECT_FALSE(doc->NavigateToPath(&frame, dir.File("nope").c_str()));
    ASSERT_EQ(doc->boxes.size(), 1u);
    EXPECT_EQ(doc->boxes[0], "No such file or directory");
    ASSERT_EQ(removed.count(), 1);
    // The second argument of the signal names the address to drop.
    EXPECT_EQ(removed[0][1].toString().toStdString(), dir.File("nope"));
    // A failed change leaves the folder on show as it was.
    EXPECT_EQ(std::string(doc->GetCurrentFolderPath().GetString()), dir.File("sub/deep"));

    // The dialog's text, relative to the folder.
    VUnknownPointer<FileAttributes> folder(doc->GetCurrentFolderItem());
    doc->folderNames = {".."};
    EXPECT_EQ(doc->ChangeDirectory(&frame, folder.Get(), nullptr), 0u);
    // The dot-dot is resolved against sub/deep, and the path comes out as plain sub.
    EXPECT_EQ(std::string(doc->GetCurrentFolderPath().GetString()), dir.File("sub"));
}

TEST_F(LocalDocumentTest, OpeningHandsOnePathToTheOpenerAndFallsBackToOpenWith)
{
    StartIn(dir.path());
    std::vector<std::vector<std::string>> calls;
    std::vector<std::string> folders;
    bool opens = true;
    doc->SetOpener([&](const std::vector<VString>& argv, const char* folder, VString& error) {
        std::vector<std::string> call;
        for (const VString& a : argv)
            call.push_back(a.GetString());
        calls.push_back(call);
        folders.push_back(folder);
        // Filled in on success as well, so the message may be shown only when the opener reports
        // failure.
        error = "no opener";
        return opens;
    });
    // The blanks and the semicolon would split this name in a shell; it must arrive as one
    // argument.
    dir.Write("two words; rm -rf x.txt", "");
    doc->OpenItems(&frame, ItemList{Item("two words; rm -rf x.txt")});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", dir.File("two words; rm -rf x.txt")}));
    EXPECT_EQ(folders[0], dir.path());

    // A missing opener: Open With for a regular file, the reason otherwise.
    opens = false;
    doc->OpenItems(&frame, ItemList{Item("a.txt")});
    EXPECT_EQ(doc->openWithAsked, std::vector<std::string>{"a.txt"});
    doc->Execute(&frame, ItemList{Item("sub")});
    // A single message: for a.txt the failed opener led to Open With, not to a box.
    EXPECT_EQ(doc->boxes, std::vector<std::string>{"no opener"});

    // A folder is shown, not opened.
    doc->OpenItems(&frame, ItemList{Item("sub")});
    // The three calls are the first file, a.txt and Execute on sub. Opening sub with OpenItems
    // added none.
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(std::string(doc->GetCurrentFolderPath().GetString()), dir.File("sub"));
}

// Run as an unprivileged user by the test below: root enters any folder.
TEST(LocalDocumentUnprivileged, DISABLED_AModeZeroFolderIsRefusedWithItsMessage)
{
    const char* base = getenv("TW_LOCKED_BASE");
    ASSERT_NE(base, nullptr);
    twtest::App();
    twtest::EngineAppScope scope;
    std::string locked = std::string(base) + "/locked";
    ScriptedLocalDocument doc(nullptr, nullptr);
    StandInFrame frame;
    doc.SetFrame(&frame);
    scope.Global().SetText("Initial Local Folder", base);
    doc.Start(&frame);
    ASSERT_EQ(std::string(doc.GetCurrentFolderPath().GetString()), base);
    QSignalSpy removed(&doc, &LocalDocument::AddressRemoved);
    EXPECT_FALSE(doc.NavigateToPath(&frame, "locked"));
    ASSERT_EQ(doc.boxes.size(), 1u);
    EXPECT_EQ(doc.boxes[0], "Permission denied");
    ASSERT_EQ(removed.count(), 1);
    // The relative name was resolved to the full path before it was refused, and that full path is
    // dropped.
    EXPECT_EQ(removed[0][1].toString().toStdString(), locked);
    EXPECT_EQ(std::string(doc.GetCurrentFolderPath().GetString()), base);
    EXPECT_EQ(std::string(doc.GetCurrentHistoryPath().GetString()), base);
    // Opened from the list, it is not entered either; the folder stays shown.
    LocalOS os;
    doc.OpenItems(&frame, ItemList{VUnknownPointer<FileAttributes>(os.CreateEntryForPath(locked.c_str()))});
    EXPECT_EQ(std::string(doc.GetCurrentFolderPath().GetString()), base);
}

TEST(LocalDocumentUnprivileged, AModeZeroFolderIsRefusedAsNobody)
{
    // Switching to another user needs root, and root itself would not be refused by the mode.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a part as nobody";
    if (!twtest::HaveProgram("runuser"))
        TW_SKIP_WITHOUT_PEER("runuser is needed to run a part as nobody");
    char base[] = "/tmp/twlockedXXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    // mkdtemp makes the folder for its owner alone; the child runs as another user and must be
    // able to enter it.
    chmod(base, 0755);
    std::string locked = std::string(base) + "/locked";
    // With mode 0 even the owner is refused, so the chown below does not open the folder to the
    // child.
    mkdir(locked.c_str(), 0);
    ASSERT_EQ(chown(base, 65534, 65534), 0);
    ASSERT_EQ(chown(locked.c_str(), 65534, 65534), 0);
    char self[4096];
    // readlink writes no end mark, so one byte is kept back for the zero set below.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    // The same test program runs again as nobody, limited to the disabled test. The extra flag is
    // needed for it to run at all, and HOME moves to a folder that user can reach.
    twtest::ProcessResult child = twtest::RunProcess(
        {"runuser", "-u", "nobody", "--", "env", std::string("TW_LOCKED_BASE=") + base, "HOME=" + std::string(base),
         self, "--gtest_filter=LocalDocumentUnprivileged.DISABLED_*", "--gtest_also_run_disabled_tests"});
    chmod(locked.c_str(), 0755);
    twtest::RemoveTree(base);
    EXPECT_EQ(child.exitCode, 0) << child.output << child.errors;
    // A run whose filter matches no test can also exit with 0, so the output must show that one
    // test passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

}  // namespace

namespace {

using twtest::Texts;

TEST_F(LocalDocumentTest, BookmarksTakeFoldersOnceAreSavedAndManageBookmarksOpensTheChosenOne)
{
    StartIn(dir.File("sub"));
    // With no bookmarks stored there is nothing to manage.
    EXPECT_FALSE(doc->CanManageBookmarks());
    ASSERT_TRUE(doc->CanAddCurrentBookmark());
    doc->OnFileAddBookmark();
    doc->OnFileAddBookmark();
    doc->AddBookmark(&frame, Item("sub/deep").Get());
    EXPECT_FALSE(doc->CanAddBookmark(Item("a.txt").Get()));
    // Refused inside AddBookmark as well, not just by the question before it.
    doc->AddBookmark(&frame, Item("a.txt").Get());
    EXPECT_EQ(Texts(scope->Global().GetList("Portage Bookmarks")),
              (std::vector<std::string>{dir.File("sub"), dir.File("sub/deep")}));
    // Four attempts give two saves: the repeated folder and the plain file change nothing.
    EXPECT_EQ(doc->saves, 2) << "a save per change";

    doc->OnFileManageBookmarks();
    EXPECT_EQ(doc->saves, 2) << "Cancel changes nothing";
    doc->bookmarksDialog = [&](VStringArray& list, VString& chosen) {
        // Builds the shorter list aside and then replaces the whole list, which drops the first
        // bookmark. The chosen one is read from the new list, where sub/deep now has index 0.
        VStringArray kept;
        kept.Add(list[1]);
        list = kept;
        chosen = list[0];
        return true;
    };
    doc->OnFileManageBookmarks();
    EXPECT_EQ(Texts(scope->Global().GetList("Portage Bookmarks")), std::vector<std::string>{dir.File("sub/deep")});
    EXPECT_EQ(doc->saves, 3);
    // The chosen text leads the document there, away from sub.
    EXPECT_EQ(std::string(doc->GetCurrentFolderPath().GetString()), dir.File("sub/deep"));
    EXPECT_TRUE(doc->boxes.empty());
}

// The application saves a bookmark change and tells the other running copies
// (the graphical client's main window broadcasts 1024).
TEST_F(LocalDocumentTest, BookmarkChangesAreSavedThroughTheApplicationThatAnnouncesThem)
{
    struct AnnouncingApp : GuiAppBase {
        void SaveAndAnnounceGlobalOptions() override { announced++; }
        int announced = 0;
    };
    VUnknownPointer<AnnouncingApp> app(new AnnouncingApp);
    doc->SetApp(app.Get());
    // Without this the override would just count, and the application would never be asked.
    doc->saveForReal = true;
    StartIn(dir.File("sub"));
    doc->OnFileAddBookmark();
    EXPECT_EQ(app->announced, 1);
    doc->OnFileAddBookmark();
    EXPECT_EQ(app->announced, 1) << "the same folder again changes nothing";
    doc->bookmarksDialog = [](VStringArray& list, VString&) {
        // Empties the list and leaves the chosen text alone. An emptied list is a change too and
        // is announced.
        list = VStringArray();
        return true;
    };
    doc->OnFileManageBookmarks();
    EXPECT_EQ(app->announced, 2);
    EXPECT_EQ(scope->Global().GetList("Portage Bookmarks").GetCount(), 0u);
    // The application is a local of this test and goes before the fixture's document does, so the
    // document must let go of it here.
    doc->SetApp(nullptr);
}

}  // namespace
