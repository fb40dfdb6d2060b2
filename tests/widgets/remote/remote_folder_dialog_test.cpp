/*
 * Tests the remote folder dialog against a fake file system held in a set of paths. The dialog
 * calls the fake operation, which notes the request at once but answers its sink later through
 * zero-delay timers, so the cases pump the event loop until the tree is idle or shows the expected
 * state. Codes and paths set on the fake before the dialog opens decide whether listing, resolving
 * or creating succeeds. Browse wraps a shown dialog for most cases, while the cases for
 * BrowseRemoteFolder run its modal loop and need a watch, declared beforehand, to handle whatever
 * pops up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/reports/report_message.h"
#include "support/case_names.h"
#include "widgets/remote/remote_folder_dialog.h"
#include "widgets/remote/remote_folder_tree.h"
#include "options/screenshot_support.h"
#include "remote_folder_driver.h"
#include "widget_test_support.h"

namespace {

using twtest::kEngineCancelled;
using twtest::kEngineEndOfListing;
using twtest::MapRemoteStatus;

// An entry is identified by its path, not by its address: listings and SplitPath create separate
// objects for the same folder. The root has no Entry and is represented by a null pointer.
class Entry : public VUnknown<IUnknown> {
public:
    explicit Entry(std::wstring path) : path(std::move(path)) {}
    std::wstring path;
};

// The cast relies on every entry passed in having been created here as an Entry. Null, meaning the
// root, gives an empty path.
std::wstring PathOf(IUnknown* entry)
{
    return entry ? static_cast<Entry*>(entry)->path : L"";
}

std::wstring LastPart(const std::wstring& path)
{
    // For "/a/b" the last slash is at index 2, so the result starts at 3 and is "b". Without a
    // slash, rfind gives npos, npos + 1 wraps to 0 and the whole text is returned.
    return path.substr(path.rfind(L'/') + 1);
}

// A remote file system of folders that answers from the event loop.
class FakeOperation : public VUnknown<IRemoteFileDialogOperation> {
public:
    std::set<std::wstring> folders{L"/a", L"/a/b", L"/a/b/c", L"/x", L"/x/y"};
    std::vector<std::string> listings;
    // The root is looked up as "/", although its path is empty elsewhere in the fake.
    std::map<std::wstring, uint32_t> listingEngineCode;   // per folder, else end of listing
    uint32_t resolveStatus = 0;
    std::wstring resolvedPath;
    bool resolveGivesPath = false;
    uint32_t createEngineCode = kEngineEndOfListing;
    std::vector<std::string> created;
    IRemoteFileDialogOperationSink* sink = nullptr;
    QObject answers;   // answers still queued go with the fake

    void SetSink(IRemoteFileDialogOperationSink* s) override { sink = s; }
    void ListFolder(IUnknown* entry) override
    {
        std::wstring path = entry ? PathOf(entry) : L"";
        // Noted when asked, not when answered, so the tests see the exact order of requests, with
        // the root written as "/".
        listings.push_back(QString::fromStdWString(path.empty() ? L"/" : path).toStdString());
        QTimer::singleShot(0, &answers, [this, path] {
            // The sink may have been cleared between the request and this answer.
            if (!sink)
                return;
            auto code = listingEngineCode.find(path.empty() ? L"/" : path);
            uint32_t engine = code == listingEngineCode.end() ? kEngineEndOfListing : code->second;
            // Reports direct children only. For "/a", "/a/b" passes, while "/a/b/c" has another
            // slash after the prefix and is left out; for the root the prefix is empty and "/a"
            // and "/x" pass. A failing listing reports no entries, just its completion. The set is
            // read at answer time, so a folder created in the meantime is included.
            if (engine == kEngineEndOfListing)
                for (const std::wstring& folder : folders)
                    if (folder.size() > path.size() && folder.compare(0, path.size(), path) == 0 &&
                        folder[path.size()] == L'/' && folder.find(L'/', path.size() + 1) == std::wstring::npos) {
                        VUnknownPointer<Entry> found(new Entry(folder));
                        sink->OnFolderEntry(found.Get());
                    }
            sink->OnListComplete(MapRemoteStatus(engine));
        });
    }
    void ResolveInitialPath(const wchar_t* path) override
    {
        std::wstring asked = path ? path : L"";
        QTimer::singleShot(0, &answers, [this, asked] {
            // The status is passed on as it is, without the MapRemoteStatus step used for listings
            // and creations, so resolveStatus has to hold a remote status already. A null path
            // means that none was given, which differs from an empty one.
            if (sink)
                sink->OnInitialPath(resolveStatus, resolveGivesPath ? resolvedPath.c_str() : nullptr);
        });
    }
    void CreateFolder(const wchar_t* parent, const wchar_t* name, uint32_t) override
    {
        // The full path is built before the timer is queued, so the answer does not depend on the
        // caller's strings still being there.
        std::wstring path = std::wstring(parent) + L"/" + name;
        QTimer::singleShot(0, &answers, [this, path] {
            // The folder is added before completion is reported, so a listing started in response
            // already contains it. A failed creation changes neither folders nor created.
            if (createEngineCode == kEngineEndOfListing) {
                folders.insert(path);
                created.push_back(QString::fromStdWString(path).toStdString());
            }
            if (sink)
                sink->OnCreateFolderComplete(MapRemoteStatus(createEngineCode));
        });
    }
    void GetDisplayInfo(IUnknown* entry, RemoteEntryDisplayInfo* info) override
    {
        std::wstring name = LastPart(PathOf(entry));
        twtest::FolderDisplayInfo(entry ? name.c_str() : nullptr, info);
    }
    int CompareEntries(IUnknown* a, IUnknown* b) override { return PathOf(a).compare(PathOf(b)); }
    // Even a leaf such as "/x/y" claims it may have children, so it takes a listing to learn that
    // it is empty.
    bool MayHaveChildren(IUnknown*) override { return true; }
    bool IsFolder(IUnknown*) override { return true; }
    bool IsSameEntry(IUnknown* component, IUnknown* entry) override { return PathOf(component) == PathOf(entry); }
    bool HasName(IUnknown* entry, const wchar_t* name) override { return LastPart(PathOf(entry)) == name; }
    bool GetFullPath(IUnknown* entry, VUnicodeString& out) override
    {
        out = PathOf(entry).c_str();
        return entry != nullptr;
    }
    bool SplitPath(const wchar_t* path, VArray<VUnknownPointer<IUnknown>>& out) override
    {
        for (const std::wstring& component : twtest::RemotePathComponents(path))
            out.Add(VUnknownPointer<IUnknown>(new Entry(component)));
        return true;
    }
    bool JoinPath(const wchar_t* base, const wchar_t* path, VUnicodeString& out) override
    {
        out = twtest::JoinRemotePath(base, path);
        return true;
    }
};

// Base classes are constructed before members, so deriving from this makes the application exist
// before the fake's QObject and the dialog.
struct AppFirst {
    AppFirst() { twtest::App(); }
};

// A shown dialog over the fake, opened at `path`, after its listings ran.
// Every wait is for the tree to go idle or for what the case looks for: the
// fake answers from the event loop, which a loaded machine runs late.
struct Browse : AppFirst {
    // Declared before the dialog so that it is destroyed after it; the dialog is given only the
    // plain pointer.
    VUnknownPointer<FakeOperation> op{new FakeOperation};
    std::unique_ptr<VRemoteFileDialog> dialog;
    void Open(const wchar_t* path)
    {
        dialog = std::make_unique<VRemoteFileDialog>(op.Get(), path);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        Idle();
    }
    void Idle() { EXPECT_TRUE(twtest::PumpUntil([this] { return !tree()->IsBusy(); }, 60000)); }
    VRemoteFileDialogTreeView* tree() { return dialog->Tree(); }
    // Reads the text the view shows, through the proxy model. "-" stands for no current item and
    // so cannot be confused with an item whose text is empty.
    std::string Current()
    {
        VTreeViewItem* item = tree()->GetCurrentItem();
        return item ? tree()->model()->data(tree()->ProxyIndexOf(item)).toString().toStdString() : "-";
    }
    bool OkEnabled() { return dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->isEnabled(); }
    void NewFolder(std::function<void(QLineEdit*)> edit) { twtest::ChooseNewFolder(tree(), std::move(edit)); }
};

TEST(RemoteFolderDialog, OpensAtThePathWithOnlyTheListingsNeeded)
{
    Browse b;
    b.Open(L"/a/b/c");
    // The folders in between, "/a" and "/a/b", are not listed on the way down; their items come
    // from the path itself.
    EXPECT_EQ(b.op->listings, (std::vector<std::string>{"/", "/a/b/c"}));
    EXPECT_EQ(b.Current(), "c");
    EXPECT_TRUE(b.OkEnabled());
    EXPECT_EQ(b.dialog->windowTitle(), "Browse for Folder");
    // Selecting a loaded folder lists nothing again.
    VTreeViewItem* folderB = b.tree()->GetCurrentItem()->GetParent();
    b.tree()->SelectItem(folderB);
    b.Idle();
    b.tree()->SelectItem(b.tree()->FindItem(VTreeView::kFindByText, "x", nullptr));
    b.Idle();
    b.tree()->SelectItem(folderB);
    b.Idle();
    // "/a/b" was selected twice but appears once: its first selection loaded it, the one after
    // "/x" found it loaded.
    EXPECT_EQ(b.op->listings, (std::vector<std::string>{"/", "/a/b/c", "/a/b", "/x"}));
}

struct ResolveCase {
    std::string name;
    const wchar_t* initial;
    uint32_t status;
    bool givesPath;
    const wchar_t* resolved;
    std::string selected;
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const ResolveCase& c, std::ostream* out)
{
    *out << c.name;
}

class InitialPath : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(InitialPath, IsFollowed)
{
    const ResolveCase& c = GetParam();
    Browse b;
    b.op->resolveStatus = c.status;
    b.op->resolveGivesPath = c.givesPath;
    // A std::wstring cannot be built from a null pointer, so null becomes an empty string;
    // givesPath then decides whether the sink receives a path at all.
    b.op->resolvedPath = c.resolved ? c.resolved : L"";
    b.Open(c.initial);
    EXPECT_EQ(b.Current(), c.selected);
}

// A given path wins even beside an error status, as "/gone" ends at "/x/y". A relative one is
// joined to the initial path, so "/a" and "b" select "/a/b". For "/q/r" the root listing has no
// "q", and nothing is selected.
INSTANTIATE_TEST_SUITE_P(
    RemoteFolderDialog, InitialPath,
    ::testing::Values(ResolveCase{"MissingPathRedirected", L"/gone", kRemoteStatusNoSuchFile, true, L"/x/y", "y"},
                      ResolveCase{"HomeFolderGiven", L"", 0, true, L"/a/b", "b"},
                      ResolveCase{"RelativeJoinedToTheStart", L"/a", 0, true, L"b", "b"},
                      ResolveCase{"EmptyPathSelectsNothing", L"", 0, false, nullptr, "-"},
                      ResolveCase{"MissingComponentStopsTheDescent", L"/q/r", 0, false, nullptr, "-"}),
    twtest::NameOfCase());

TEST(RemoteFolderDialog, NewFolderIsCreatedUnderTheSelectionAndSelected)
{
    Browse b;
    b.Open(L"/a/b/c");
    b.NewFolder([](QLineEdit* editor) {
        // The spaces and the ampersand have to arrive unchanged both in the created path and in
        // the text of the new item.
        editor->setText("new & odd");
        QTest::keyClick(editor, Qt::Key_Return);
    });
    EXPECT_TRUE(twtest::PumpUntil([&] { return b.Current() == "new & odd"; }, 60000));
    EXPECT_EQ(b.op->created, (std::vector<std::string>{"/a/b/c/new & odd"}));
    EXPECT_EQ(b.Current(), "new & odd");
}

TEST(RemoteFolderDialog, EscapeOnTheNewFolderCreatesNothing)
{
    Browse b;
    b.Open(L"/a/b/c");
    VTreeViewItem* c = b.tree()->GetCurrentItem();
    b.NewFolder([](QLineEdit* editor) { QTest::keyClick(editor, Qt::Key_Escape); });
    // Done once the folder was listed again.
    EXPECT_TRUE(twtest::PumpUntil([&] { return b.op->listings.size() == 3 && !b.tree()->IsBusy(); }, 60000));
    EXPECT_TRUE(b.op->created.empty());
    // The reload took the placeholder away.
    EXPECT_EQ(b.tree()->GetChildCount(c), 0);
    EXPECT_EQ(b.op->listings.back(), "/a/b/c");
}

TEST(RemoteFolderDialog, FailedListingsShowTheirMessageAndRestoreTheSelection)
{
    struct Failure {
        uint32_t engine;
        bool shown;
    };
    // Both listings fail and put the selection back, but only the first reports it: a cancelled
    // listing has to stay silent.
    for (Failure f : {Failure{13, true}, Failure{kEngineCancelled, false}}) {
        Browse b;
        b.op->listingEngineCode[L"/x"] = f.engine;
        b.Open(L"/a/b/c");
        VTreeViewItem* c = b.tree()->GetCurrentItem();
        VTreeViewItem* x = b.tree()->FindItem(VTreeView::kFindByText, "x", nullptr);
        ASSERT_NE(x, nullptr);
        // The watch has to exist before the selection changes, since the message box appears while
        // the events are being pumped.
        twtest::MessageBoxWatch watch;
        b.tree()->SelectItem(x);
        // The selection goes back once the failed listing was answered.
        EXPECT_TRUE(twtest::PumpUntil([&] { return b.tree()->GetCurrentItem() == c && !b.tree()->IsBusy(); }, 60000));
        EXPECT_EQ(watch.seen().shown, f.shown);
        if (f.shown) {
            EXPECT_EQ(watch.seen().text.toStdString(),
                      "Failed to retrieve a file listing from the remote file system:\n\n" + GetMessageText(13) + "\n");
        }
        EXPECT_EQ(b.tree()->GetCurrentItem(), c);
        EXPECT_TRUE(b.OkEnabled());
    }
}

TEST(RemoteFolderDialog, FailedFolderCreationShowsItsMessage)
{
    Browse b;
    b.op->createEngineCode = 13;
    b.Open(L"/a/b/c");
    twtest::MessageBoxWatch watch;
    b.NewFolder([](QLineEdit* editor) {
        editor->setText("n");
        QTest::keyClick(editor, Qt::Key_Return);
    });
    EXPECT_TRUE(twtest::PumpUntil([&] { return watch.seen().shown; }, 60000));
    EXPECT_TRUE(watch.seen().shown);
    EXPECT_EQ(watch.seen().text.toStdString(), GetMessageText(13) + "\n");
    EXPECT_TRUE(b.op->created.empty());
}

TEST(RemoteFolderDialog, OkWithNoSelectionAnswersFalse)
{
    twtest::App();
    VUnknownPointer<FakeOperation> op(new FakeOperation);
    // This one watch serves both BrowseRemoteFolder calls below. Each blocks in its modal loop
    // until the handler clicks OK, which it does only once the button is enabled.
    twtest::ModalWatch watch([](QDialog* dialog) {
        auto* ok = dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok);
        EXPECT_TRUE(twtest::PumpUntil([ok] { return ok->isEnabled(); }, 60000));
        ok->click();
    });
    VUnicodeString path(L"");
    EXPECT_FALSE(BrowseRemoteFolder(op.Get(), path, nullptr));
    EXPECT_TRUE(path.IsEmpty());
    // The operation outlives the dialog, so the sink has to be detached by the time the call
    // returns. The same fake is then used for a second dialog.
    EXPECT_EQ(op->sink, nullptr);

    // With a folder chosen the path comes back.
    VUnicodeString start(L"/x/y");
    EXPECT_TRUE(BrowseRemoteFolder(op.Get(), start, nullptr));
    EXPECT_EQ(QString::fromWCharArray(start.GetString()), "/x/y");
}

TEST(RemoteFolderDialog, UnresolvableInitialPathCancels)
{
    twtest::App();
    // Both elements need the same type for the braced list to be deduced, hence the u suffix.
    for (uint32_t status : {13u, kRemoteStatusCancelled}) {
        VUnknownPointer<FakeOperation> op(new FakeOperation);
        op->resolveStatus = status;
        twtest::MessageBoxWatch watch;
        VUnicodeString path(L"/a");
        // Nothing here presses a button in the folder dialog, so the call returns only because the
        // failed resolve closes it. Unlike the redirected case above, no replacement path
        // accompanies the status.
        EXPECT_FALSE(BrowseRemoteFolder(op.Get(), path, nullptr));
        EXPECT_EQ(watch.seen().shown, status != kRemoteStatusCancelled);
        if (watch.seen().shown) {
            EXPECT_EQ(watch.seen().text.toStdString(),
                      "Failed to retrieve the initial path from the remote file system:\n\n" + GetMessageText(13) + "\n");
        }
    }
}

TEST(RemoteFolderScreens, DISABLED_Shot)
{
    Browse b;
    b.Open(L"/a/b/c");
    b.dialog->resize(360, 320);
    twtest::UntilShown(b.dialog.get());
    twtest::SaveScreenshot(b.dialog.get(), "remote_folder_dialog");
}

TEST(RemoteFolderScreens, UnderXvfb)
{
    // The filter has to name the disabled case above, and the list has to hold the name under
    // which that case saves its picture.
    twtest::RunScreenshotsUnderXvfb("RemoteFolderScreens.DISABLED_Shot", {"remote_folder_dialog"});
}

}  // namespace
