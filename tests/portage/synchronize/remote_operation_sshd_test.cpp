// The remote file-dialog operation of a saved session against sshd, under
// the progress dialog: the login's folder, a folder made with its parents,
// a cancel that lets the operation go, and an operation dropped
// while its request runs; then the remote folder browser over it.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>

#include "../../engine/sshd_site.h"
#include "../../options/screenshot_support.h"
#include "engine/session/session_cache.h"
#include "portage/synchronize/file_operation_dialog.h"
#include "portage/synchronize/remote_file_dialog_operation.h"
#include "support/temp_dir.h"
#include "widgets/remote/remote_folder_dialog.h"
#include "widgets/remote/remote_folder_tree.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::PumpUntil;

std::string Narrow(const VUnicodeString& text)
{
    return QString::fromWCharArray(text.GetString()).toStdString();
}

VUnicodeString Wide(const std::string& text)
{
    return VUnicodeString(QString::fromStdString(text).toStdWString().c_str());
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct WidgetsFirst {
    WidgetsFirst() { twtest::App(); }
};

class RemoteOperationTest : public ::testing::Test {
protected:
    WidgetsFirst widgets_;
    void SetUp() override
    {
        if (!site_.Start())
            TW_SKIP_WITHOUT_PEER(site_.why());
        chmod(dir_.path().c_str(), 0777);
        config_ = site_.NewSessionConfig("SFTP");
        VReportMessageParams errors;
        RemoteFileDialogOperation* made = nullptr;
        ASSERT_TRUE(CreateRemoteFileDialogOperation(config_, &made, &errors)) << errors.GetText();
        operation_ = VUnknownPointer<IRemoteFileDialogOperation>(made);
        sessionId_ = made->GetSessionId();
    }
    void TearDown() override
    {
        operation_.Reset();
        PumpUntil([] { return false; }, 100);
    }
    std::string Home()
    {
        struct passwd* pw = getpwnam(site_.peer().user().c_str());
        return pw ? pw->pw_dir : "";
    }

    twtest::EngineAppScope scope_;
    twtest::SshdSite site_{scope_};
    twtest::TempDir dir_{"remote-operation"};
    VUnknownPointer<SessionConfig> config_;
    VUnknownPointer<IRemoteFileDialogOperation> operation_;
    uint32_t sessionId_ = 0;
};

TEST_F(RemoteOperationTest, TheLoginsFolderAndANewFolderWithItsParents)
{
    VUnicodeString path(L"");
    VReportMessageParams result;
    ASSERT_TRUE(RunFileOperationDialog(operation_, kRemoteCurrentFolder, path, result, nullptr)) << result.GetCode();
    EXPECT_EQ(Narrow(path), Home());
    EXPECT_EQ(result.GetCode(), 0u);

    std::string made = dir_.File("made") + "/deeper";
    path = Wide(made);
    ASSERT_TRUE(RunFileOperationDialog(operation_, kRemoteCreateFolder, path, result, nullptr)) << result.GetCode();
    EXPECT_TRUE(IsFolder(made));
    ASSERT_TRUE(operation_);

}

TEST_F(RemoteOperationTest, CancelGives125AndLetsTheOperationGo)
{
    bool shown = false;
    twtest::ModalWatch watch([&](QDialog* dialog) {
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), "Remote File Operation");
        EXPECT_EQ(dialog->findChild<QLabel*>("plblPrompt")->text(), "Retrieving current directory...");
        EXPECT_EQ(dialog->findChild<QProgressBar*>("progressBar")->maximum(), 0);
        dialog->resize(320, 110);
        twtest::UntilShown(dialog);
        twtest::SaveScreenshot(dialog, "remote_operation_progress");
        dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Cancel)->click();
    });
    VUnicodeString path(L"unchanged");
    VReportMessageParams result;
    EXPECT_FALSE(RunFileOperationDialog(operation_, kRemoteCurrentFolder, path, result, nullptr));
    EXPECT_TRUE(shown);
    EXPECT_EQ(result.GetCode(), kRemoteStatusCancelled);
    EXPECT_FALSE(operation_);
    EXPECT_EQ(Narrow(path), "unchanged");
}

TEST_F(RemoteOperationTest, AnUnknownKindStartsNothing)
{
    VUnicodeString path(L"");
    VReportMessageParams result;
    EXPECT_FALSE(RunFileOperationDialog(operation_, 7, path, result, nullptr));
    EXPECT_EQ(result.GetCode(), 0u);
    EXPECT_FALSE(operation_);
}

// Records what the operation reports.
struct Sink : IRemoteFileDialogOperationSink {
    bool OnFolderEntry(IUnknown*) override { return ++entries, true; }
    void OnListComplete(uint32_t status) override { listed = int(status); }
    void OnInitialPath(uint32_t status, const wchar_t*) override { resolved = int(status); }
    void OnCreateFolderComplete(uint32_t status) override { created = int(status); }
    int entries = 0, listed = -1, resolved = -1, created = -1;
};

TEST_F(RemoteOperationTest, ADroppedOperationCancelsItsRequest)
{
    Sink sink;
    operation_->SetSink(&sink);
    std::string made = dir_.File("never");
    operation_->CreateFolder(L"", Wide(made).GetString(), 1);
    // Gone before the login has even finished.
    operation_.Reset();
    PumpUntil([] { return false; }, 1500);
    EXPECT_EQ(sink.created, -1);
    EXPECT_FALSE(IsFolder(made));
    // Its session left the cache with it.
    EXPECT_EQ(GetSessionCache()->GetUseCount(sessionId_), 0);
}

TEST_F(RemoteOperationTest, TheFolderBrowserListsTheServersFolders)
{
    mkdir(dir_.File("alpha").c_str(), 0755);
    mkdir(dir_.File("beta").c_str(), 0755);
    std::vector<std::string> shown;
    twtest::ModalWatch watch([&](QDialog* dialog) {
        auto* tree = dialog->findChild<VRemoteFileDialogTreeView*>();
        if (!tree) {
            ADD_FAILURE() << "no folder tree in " << dialog->metaObject()->className();
            dialog->reject();
            return;
        }
        bool listed = PumpUntil(
            [&] {
                VTreeViewItem* item = tree->GetCurrentItem();
                return item && tree->GetChildCount(item) >= 2 && tree->cursor().shape() != Qt::BusyCursor;
            },
            20000);
        VTreeViewItem* current = tree->GetCurrentItem();
        if (!listed || !current) {
            twtest::SaveScreenshot(dialog, "remote_folder_browse_sshd");
            ADD_FAILURE() << "the start folder was not listed";
            dialog->reject();
            return;
        }
        VTreeViewItem* beta = nullptr;
        for (int i = 0; i < tree->GetChildCount(current); ++i) {
            VTreeViewItem* child = tree->GetChildItemAt(current, i);
            shown.push_back(tree->model()->data(tree->ProxyIndexOf(child)).toString().toStdString());
            if (shown.back() == "beta")
                beta = child;
        }
        std::sort(shown.begin(), shown.end());
        tree->SelectItem(beta);
        // Choosing a folder lists it; OK waits for that.
        PumpUntil([&] { return tree->cursor().shape() != Qt::BusyCursor; }, 20000);
        dialog->resize(360, 320);
        twtest::UntilShown(dialog);
        twtest::SaveScreenshot(dialog, "remote_folder_browse_sshd");
        dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
    });
    VUnicodeString path = Wide(dir_.path());
    ASSERT_TRUE(BrowseRemoteFolder(operation_, path, nullptr));
    EXPECT_EQ(shown, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(Narrow(path), dir_.File("beta"));
}

}  // namespace
