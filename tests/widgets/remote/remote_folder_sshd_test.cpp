// The remote folder dialog over the SFTP file system of a real login to
// sshd: the account's home folder opens and a folder made through the
// dialog is on disk afterwards.
#include <pwd.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filesystems/sftp_file_system.h"
#include "foundation/runtime/debug_output.h"
#include "ssh/library_settings.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/sshd_login.h"
#include "support/peer.h"
#include "support/sshd_peer.h"
#include "widgets/remote/remote_folder_dialog.h"
#include "options/screenshot_support.h"
#include "remote_folder_driver.h"
#include "widget_test_support.h"

namespace {

using twtest::kEngineEndOfListing;
using twtest::MapRemoteStatus;

// A read that ends with this code reached the end of the folder. Listing::OnReadEnd turns it into
// kEngineEndOfListing and MapRemoteStatus turns that into 0, so the dialog hears success; without
// the first step a complete listing would look like an error.
const uint32_t kEndOfDirectory = 0xE10C0003;

// What the dialog holds for a folder. Two Entry objects for one folder count as the same because
// paths are compared, not pointers, so a fresh one can be made for each answer.
class Entry : public VUnknown<IUnknown> {
public:
    explicit Entry(std::string path) : path(std::move(path)) {}
    std::string path;   // absolute, as the server names it
};

// The cast is unchecked, so the entry has to be one this operation made. Null gives an empty path.
std::string PathOf(IUnknown* entry)
{
    return entry ? static_cast<Entry*>(entry)->path : "";
}

// "/home/u" gives "u". Without a slash rfind gives npos, npos + 1 wraps to 0 and the whole text
// comes back; "/" gives an empty text.
std::string LastPart(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// Gives UTF-8, with null read as an empty text.
std::string Narrow(const wchar_t* text)
{
    return QString::fromWCharArray(text ? text : L"").toStdString();
}

// A null report means no error and becomes 0.
uint32_t CodeOf(IReportMessageParams* report)
{
    return report ? report->GetCode() : 0;
}

// The file system's answers, each handed to a function.
class Done : public VUnknown<IFileSystemSink> {
public:
    explicit Done(std::function<void(IReportMessageParams*)> f) : f(std::move(f)) {}
    void OnComplete(IFileSystem*, IReportMessageParams* report, uint32_t) override { f(report); }
    std::function<void(IReportMessageParams*)> f;
};

// The name is passed on as the bare pointer it arrived as, so a receiver that needs it later has
// to copy it during the call.
class PathAnswer : public VUnknown<IPathSink> {
public:
    explicit PathAnswer(std::function<void(IReportMessageParams*, const char*)> f) : f(std::move(f)) {}
    void OnPath(IFileSystem*, IReportMessageParams* report, const char* name, const SSH2::SftpAttributes*,
                uint32_t) override
    {
        f(report, name);
    }
    std::function<void(IReportMessageParams*, const char*)> f;
};

// Both outcomes are recorded so that a wait for the connection can end on either. The test waits
// on `gone` once more when it closes the file system.
class Connected : public VUnknown<IFileSystemStatusSink> {
public:
    void OnConnected(IFileSystem*, uint32_t) override { connected = true; }
    void OnDisconnected(IFileSystem*, IReportMessageParams*, uint32_t) override { gone = true; }
    bool connected = false;
    bool gone = false;
};

// One folder's listing: its subfolders gathered, then handed on at the end.
class Listing : public VUnknown<IDirectorySink> {
public:
    // Set, like `path`, before the directory is opened, because a failed open and a finished read
    // both answer through it.
    std::function<void(std::vector<std::string>, uint32_t)> done;
    std::string path;
    std::vector<std::string> folders;

    // A report here is a failed open: the listing ends at once with no folders and the error's
    // code. Otherwise the first read is asked for, and OnReadEnd finishes the listing.
    void OnOpen(IDirectory* directory, IReportMessageParams* report) override
    {
        if (report)
            done({}, report->GetCode());
        else
            directory->ReadNext();
    }
    // "." and ".." would put a folder and its parent beneath itself. An entry without attributes
    // is dropped too, as nothing tells that it is a folder. The root needs its own case: "tmp"
    // under "/" becomes "/tmp", not "//tmp", while "u" under "/home" becomes "/home/u".
    void OnEntry(IDirectory*, const char* name, const SSH2::SftpAttributes* attributes, bool) override
    {
        std::string n = name;
        if (n != "." && n != ".." && attributes && attributes->type == SSH2::kSftpTypeDirectory)
            folders.push_back((path == "/" ? "" : path) + "/" + n);
    }
    void OnReadEnd(IDirectory* directory, IReportMessageParams* report) override
    {
        uint32_t code = CodeOf(report);
        done(folders, code == kEndOfDirectory ? kEngineEndOfListing : code);
        directory->Close();
    }
    void OnClose(IDirectory*, IReportMessageParams*) override {}
};

// The dialog's operation over an SFTP file system. Replies may come on the
// transport's thread; the sink hears them from the event loop.
class SftpOperation : public VUnknown<IRemoteFileDialogOperation> {
public:
    explicit SftpOperation(IFileSystem* fs) : fs(AddRefPointer(fs)) {}
    VUnknownPointer<IFileSystem> fs;
    // Not owned. It is read when a queued answer runs, not when the answer is queued.
    IRemoteFileDialogOperationSink* sink = nullptr;
    // The paths asked for, in order, for the test to check afterwards.
    std::vector<std::string> listings;
    // Holds a reference to each opened directory beyond the end of ListFolder; the test drops them
    // before it closes the file system.
    std::vector<VUnknownPointer<IDirectory>> directories;
    QObject answers;   // answers still queued go with the operation

    // Runs f on the thread `answers` belongs to, in a later turn of its event loop even if the
    // caller is on that thread already. So the dialog is not answered from inside its own call,
    // and an answer that arrives after the sink was set to null is dropped.
    void Answer(std::function<void()> f)
    {
        QMetaObject::invokeMethod(&answers, [this, f] {
            if (sink)
                f();
        }, Qt::QueuedConnection);
    }
    void SetSink(IRemoteFileDialogOperationSink* s) override { sink = s; }
    // A null entry stands for the top of the tree and lists "/".
    void ListFolder(IUnknown* entry) override
    {
        std::string path = entry ? PathOf(entry) : "/";
        listings.push_back(path);
        VUnknownPointer<Listing> listing(new Listing);
        listing->path = path;
        // The folders are copied into the queued answer, since it runs after this callback has
        // returned.
        listing->done = [this](std::vector<std::string> folders, uint32_t engine) {
            Answer([this, folders, engine] {
                // Entries go out before the completion. This loop's reference to an entry ends
                // with its turn.
                for (const std::string& folder : folders) {
                    VUnknownPointer<Entry> found(new Entry(folder));
                    sink->OnFolderEntry(found.Get());
                }
                sink->OnListComplete(MapRemoteStatus(engine));
            });
        };
        VUnknownPointer<IDirectory> directory(fs->CreateDirectory());
        // The sink is in place before Open, so that the answer to the open has somewhere to go.
        directory->SetSink(listing.Get());
        directory->Open(path.c_str());
        directories.push_back(directory);
    }
    // With no path given the server is asked to resolve ".", which over SFTP is the folder the
    // login starts in: the account's home.
    void ResolveInitialPath(const wchar_t* path) override
    {
        std::string asked = path && *path ? Narrow(path) : ".";
        VUnknownPointer<PathAnswer> answer(new PathAnswer([this](IReportMessageParams* report, const char* name) {
            uint32_t code = CodeOf(report);
            // Copied here because the queued answer runs later, when `name` may no longer be
            // valid.
            std::wstring real = QString::fromUtf8(name ? name : "").toStdWString();
            Answer([this, code, real] { sink->OnInitialPath(code, code ? nullptr : real.c_str()); });
        }));
        fs->RealPath(answer.Get(), asked.c_str(), nullptr, 0, 0);
    }
    void CreateFolder(const wchar_t* parent, const wchar_t* name, uint32_t) override
    {
        std::string path = Narrow(parent) + "/" + Narrow(name);
        VUnknownPointer<Done> done(new Done([this](IReportMessageParams* report) {
            // No report means the folder was made. It is given the end-of-listing code, which
            // MapRemoteStatus turns into 0; a failure keeps its own code.
            uint32_t code = report ? report->GetCode() : kEngineEndOfListing;
            Answer([this, code] { sink->OnCreateFolderComplete(MapRemoteStatus(code)); });
        }));
        SSH2::SftpAttributes attributes;
        fs->MkDir(done.Get(), path.c_str(), attributes, 0);
    }
    // A null entry is passed on as a null name, for which FolderDisplayInfo fills in the
    // new-folder caption.
    void GetDisplayInfo(IUnknown* entry, RemoteEntryDisplayInfo* info) override
    {
        std::wstring name = QString::fromStdString(LastPart(PathOf(entry))).toStdWString();
        twtest::FolderDisplayInfo(entry ? name.c_str() : nullptr, info);
    }
    int CompareEntries(IUnknown* a, IUnknown* b) override { return PathOf(a).compare(PathOf(b)); }
    // Answered without asking the server: whether a folder has subfolders is known only once it is
    // listed.
    bool MayHaveChildren(IUnknown*) override { return true; }
    bool IsFolder(IUnknown*) override { return true; }
    bool IsSameEntry(IUnknown* component, IUnknown* entry) override { return PathOf(component) == PathOf(entry); }
    bool HasName(IUnknown* entry, const wchar_t* name) override { return LastPart(PathOf(entry)) == Narrow(name); }
    // For a null entry `out` becomes empty and the answer is false.
    bool GetFullPath(IUnknown* entry, VUnicodeString& out) override
    {
        out = QString::fromStdString(PathOf(entry)).toStdWString().c_str();
        return entry != nullptr;
    }
    // Takes absolute paths only. "/home/u" gives entries for "/home" and "/home/u", each with its
    // whole path, so that IsSameEntry can match them with folders found by listing.
    bool SplitPath(const wchar_t* path, VArray<VUnknownPointer<IUnknown>>& out) override
    {
        if (!path || path[0] != L'/')
            return false;
        for (const std::wstring& component : twtest::RemotePathComponents(path))
            out.Add(VUnknownPointer<IUnknown>(new Entry(Narrow(component.c_str()))));
        return true;
    }
    bool JoinPath(const wchar_t* base, const wchar_t* path, VUnicodeString& out) override
    {
        out = twtest::JoinRemotePath(base, path);
        return true;
    }
};

class Capabilities : public SSH2::IRemoteCapabilities {
public:
    uint32_t GetFlags() override { return 0; }
};

TEST(RemoteFolderDialogSshd, OpensTheHomeFolderAndCreatesAFolderThere)
{
    twtest::App();
    twtest::SshdPeer sshd;
    if (!sshd.Start())
        TW_SKIP_WITHOUT_PEER("sshd could not start: " << sshd.why());
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
    struct passwd* pw = getpwnam(sshd.user().c_str());
    ASSERT_NE(pw, nullptr);
    const std::string home = pw->pw_dir;
    // The account's home is shared with every other sshd test: a name of
    // this process's own.
    const std::string name = "made by dialog " + std::to_string(getpid());
    const std::string made = home + "/" + name;
    // Clears what an earlier process with the same id may have left, which would make the creation
    // fail. The result is ignored, as normally there is nothing to remove.
    rmdir(made.c_str());

    sshtest::AuthScript script;
    script.user = sshtest::Wide(sshd.user());
    script.passwords = {sshtest::Wide(sshd.password())};
    sshtest::Connection c(sshd, script);
    ASSERT_TRUE(c.WaitForLogin()) << c.Lines() << sshd.Log();

    // The channel gets the bare address of `caps`, so it is declared first and destroyed after it.
    Capabilities caps;
    VUnknownPointer<VRecordingDebugOutput> debug(new VRecordingDebugOutput(0));
    VUnknownPointer<SSH2::SftpChannel> channel(new SSH2::SftpChannel(&caps, debug.Get()));
    VUnknownPointer<SftpFileSystem> fs(new SftpFileSystem(SSH2::GetDispatcher(), channel.Get(), true));
    VUnknownPointer<Connected> owner(new Connected);
    // The owner is attached before the channel opens, so that it can hear how the connection turns
    // out.
    fs->Connect(owner.Get(), nullptr, 1);
    channel->Open(c.pump);
    // Either flag ends the wait, so a refused connection fails at once instead of after 60
    // seconds; the second half then insists on success.
    ASSERT_TRUE(twtest::PumpUntil([&] { return owner->connected || owner->gone; }, 60000) && owner->connected)
        << c.Lines() << sshd.Log();

    VUnknownPointer<SftpOperation> op(new SftpOperation(fs.Get()));
    std::string current;
    // Set up before BrowseRemoteFolder, which returns only when the dialog has ended: the steps at
    // the dialog have to run from this callback.
    twtest::ModalWatch watch([&](QDialog* dialog) {
        auto* tree = dialog->findChild<VRemoteFileDialogTreeView*>();
        if (!tree) {
            // A message over the dialog: said, and closed rather than left open.
            ADD_FAILURE() << "unexpected " << dialog->windowTitle().toStdString();
            dialog->reject();
            return;
        }
        // The tree shows a proxy model, so the item is turned into a proxy index before its text
        // is read. No current item gives an empty text.
        auto currentText = [tree] {
            VTreeViewItem* item = tree->GetCurrentItem();
            return item ? tree->model()->data(tree->ProxyIndexOf(item)).toString().toStdString() : "";
        };
        // Selected, and the home folder's own listing done.
        twtest::PumpUntil([&] { return !currentText().empty() && tree->cursor().shape() != Qt::BusyCursor; }, 60000);
        current = currentText();
        twtest::ChooseNewFolder(tree, [name](QLineEdit* editor) {
            editor->setText(QString::fromStdString(name));
            QTest::keyClick(editor, Qt::Key_Return);
        });
        // The new folder is selected, then listed: OK waits for that listing.
        auto* ok = dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok);
        // The wait turns the event loop, without which the operation's queued answers would not
        // arrive.
        EXPECT_TRUE(twtest::PumpUntil([&] { return currentText() == name && !tree->IsBusy() && ok->isEnabled(); },
                                      60000));
        dialog->resize(360, 320);
        twtest::UntilShown(dialog);
        twtest::SaveScreenshot(dialog, "remote_folder_dialog_sshd");
        ok->click();
        // A dialog OK could not close fails the test rather than holding it.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "OK did not close the dialog";
            dialog->reject();
        }
    });
    VUnicodeString path(L"");
    EXPECT_TRUE(BrowseRemoteFolder(op.Get(), path, nullptr));

    EXPECT_EQ(current, LastPart(home));
    EXPECT_EQ(QString::fromWCharArray(path.GetString()).toStdString(), made);
    // The top was listed once and the home folder at least once.
    ASSERT_FALSE(op->listings.empty());
    EXPECT_EQ(op->listings.front(), "/");
    struct stat st;
    // Looked up on disk directly, not through the SFTP session that made it.
    ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The owner shows that the logged-in account made the folder, not the test process, which runs
    // as another user.
    EXPECT_EQ(st.st_uid, pw->pw_uid);
    rmdir(made.c_str());

    // The directories are let go before the file system closes, and the owner stays attached until
    // the wait is over, since `gone` is set through it.
    op->directories.clear();
    fs->Close();
    twtest::PumpUntil([&] { return owner->gone; }, 5000);
    fs->RemoveSink(owner.Get());
}

}  // namespace
