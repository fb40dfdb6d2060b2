// The Properties dialog on entries of a real sshd listing: the owner, group,
// mode and time the server reports, and the mode the dialog hands back
// applied over SFTP and read back with stat.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "../../engine/connection_sink_recorder.h"
#include "../../engine/sshd_site.h"
#include "../../options/screenshot_support.h"
#include "engine/base/engine_status.h"
#include "engine/connection/connection.h"
#include "engine/session/session.h"
#include "portage/dialogs/cached_copy_dialogs.h"
#include "portage/dialogs/remote_properties_page.h"
#include "properties_test_support.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::Child;
using twtest::LabelText;

// Each test gets its own server, session and open connection. Requests may finish later, so their
// outcome is read from the calls recorder_ collects while the event loop is pumped.
class RemotePropertiesSshd : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        scope_.reset(new twtest::EngineAppScope);
        site_.reset(new twtest::SshdSite(*scope_));
        scope_->App().configurationFolder = dir_.File("cfg");
        // An explicit chmod is not cut down by the umask, so the server's account can reach the
        // directory even when it is not the account running the test.
        chmod(dir_.path().c_str(), 0777);
        if (!site_->Start())
            TW_SKIP_WITHOUT_PEER(site_->why());
        uint32_t id = site_->AddSession("SFTP");
        ASSERT_NE(id, 0u);
        session_ = VUnknownPointer<Session>(GetSessionCache()->Find(id));
        uint32_t status = session_->OpenConnection(connection_, &recorder_, 0);
        // A pending status means the result arrives as a recorded "connect" call. This is the
        // fixture's first request, so the search can start at index 0.
        if (status == kStatusPending)
            status = Wait("connect", 0);
        ASSERT_EQ(status, 0u);
    }
    // Runs after a skipped or failed SetUp too, which is why connection_ starts null and is tested
    // here. The order is the reverse of SetUp: connection, session, server, application scope.
    void TearDown() override
    {
        if (connection_)
            session_->CloseConnection(connection_);
        // The condition is never true, so the loop is pumped for the full 200, which lets work
        // left over from closing run before the session goes.
        twtest::PumpUntil([] { return false; }, 200);
        session_.Reset();
        site_.reset();
        scope_.reset();
    }

    // Gives the status of the first call with this name at or after index from, or 0xFFFFFFFF if
    // none comes in time, which fails the callers' check for 0. Take from before making the
    // request: a later index could miss a quick answer, and an earlier one could match an older
    // request.
    uint32_t Wait(const char* name, size_t from)
    {
        size_t found = SIZE_MAX;
        twtest::PumpUntil(
            [&] {
                for (size_t i = from; i < recorder_.calls.size() && found == SIZE_MAX; i++)
                    if (recorder_.calls[i].name == name)
                        found = i;
                return found != SIZE_MAX;
            },
            60000);
        return found == SIZE_MAX ? 0xFFFFFFFFu : recorder_.calls[found].status;
    }
    // The entries of a folder, whole.
    void List(const std::string& path, VArray<FileAttributes*>& out)
    {
        // Noted before the request, so the "read-directory" call of an earlier listing is not
        // taken for this one.
        size_t from = recorder_.calls.size();
        uint32_t status = connection_->ReadDirectory(0, path.c_str());
        if (status == kStatusPending)
            status = Wait("read-directory", from);
        // A fatal assertion leaves only this helper, not the calling test. The caller notices
        // through Named, which then finds no entry and returns null.
        ASSERT_EQ(status, 0u);
        bool done = false;
        twtest::PumpUntil(
            [&] {
                FileAttributes* entry = nullptr;
                // Takes whatever has arrived so far; the loop ending does not mean the listing is
                // complete. Whoever owns out releases the entries.
                while (connection_->GetNextEntry(&entry) == 0)
                    out.Add(entry);
                // Asking again without a place for an entry tells a finished listing from one that
                // has merely run dry for now; in the second case the pumping goes on.
                done = connection_->GetNextEntry(nullptr) == kEngineNoMoreEntries;
                return done;
            },
            60000);
        ASSERT_TRUE(done);
    }
    // The returned entry still belongs to the list. A missing name is recorded as a non-fatal
    // failure, so the caller has to check for null before using the result.
    FileAttributes* Named(const VArray<FileAttributes*>& entries, const char* name)
    {
        for (FileAttributes* entry : entries)
            if (std::string(entry->GetName()) == name)
                return entry;
        ADD_FAILURE() << name << " not listed";
        return nullptr;
    }

    // Declared first and so destroyed last, after everything that uses files below it.
    twtest::TempDir dir_{"properties-sshd"};
    std::unique_ptr<twtest::EngineAppScope> scope_;
    std::unique_ptr<twtest::SshdSite> site_;
    VUnknownPointer<Session> session_;
    Connection* connection_ = nullptr;
    twtest::SinkRecorder recorder_;
};

// Releases the listed entries when the test ends, also when an assertion returns early. The
// dialogs are declared later and are therefore gone by then.
struct Entries {
    ~Entries()
    {
        for (FileAttributes* entry : list)
            entry->Release();
    }
    VArray<FileAttributes*> list;
};

TEST_F(RemotePropertiesSshd, AListedFileTakesTheTypedModeOverSftp)
{
    // The long name matters only to the upload question at the end, whose path label has to run
    // out of room at a width of 300.
    std::string base = dir_.File("site-with-a-folder-name-long-enough-to-be-shortened");
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    // Changing a mode is allowed only to the file's owner or root, so the items made here go
    // through Own before the server's account touches them.
    site_->Own(base);
    std::string file = dir_.Write("site-with-a-folder-name-long-enough-to-be-shortened/data.bin", std::string(5000, 'x'), 0644);
    site_->Own(file);
    // mkdir applies the umask: 0750 survives 022, but 077 would turn it into 0700 and break the
    // check for "750" at the end.
    ASSERT_EQ(mkdir((base + "/sub").c_str(), 0750), 0);
    site_->Own(base + "/sub");
    // The expected owner and group names come from the local account database, which serves
    // because sshd runs on this same machine.
    struct passwd* account = getpwnam(site_->peer().user().c_str());
    ASSERT_NE(account, nullptr);
    struct group* accountGroup = getgrgid(account->pw_gid);
    ASSERT_NE(accountGroup, nullptr);

    Entries entries;
    List(base, entries.list);
    FileAttributes* data = Named(entries.list, "data.bin");
    FileAttributes* sub = Named(entries.list, "sub");
    ASSERT_TRUE(data && sub);
    // As the remote document files its listing's entries.
    for (FileAttributes* entry : entries.list)
        entry->SetParentPath(base.c_str(), -1);

    VArray<FileAttributes*> one;
    one.Add(data);
    uint32_t permissions = 0, mask = 0;
    {
        RemoteFilePropertiesDialog dialog(session_.Get(), one, &permissions, &mask);
        dialog.show();
        EXPECT_EQ(LabelText(&dialog, "plblFileType"), "File");
        EXPECT_EQ(LabelText(&dialog, "plblFilePath").toStdString(), base);
        EXPECT_EQ(LabelText(&dialog, "plblFileSize").toStdString(),
                  RemotePropertiesPageBase::FormatSize(5000).GetString());
        // 5000 is above the 1024 limit, so the text has the form with the exact byte count in
        // parentheses.
        EXPECT_TRUE(LabelText(&dialog, "plblFileSize").endsWith("bytes)"));
        EXPECT_EQ(LabelText(&dialog, "plblOwner").toStdString(), account->pw_name);
        EXPECT_EQ(LabelText(&dialog, "plblGroup").toStdString(), accountGroup->gr_name);
        VString expectedDate;
        // Formatting the listed time through the same session keeps the expected text independent
        // of time zone and locale. The check for ":" then makes sure that a time of day is really
        // in it.
        ASSERT_TRUE(session_->FormatFileTime(*data->GetModificationTime(), 2, expectedDate));
        EXPECT_EQ(LabelText(&dialog, "plblTimeModified").toStdString(), expectedDate.GetString());
        EXPECT_TRUE(LabelText(&dialog, "plblTimeModified").contains(":")) << "with the time of day";
        auto* octal = Child<QLineEdit>(&dialog, "peditPermissionsEdit");
        EXPECT_EQ(octal->text(), "644");
        // The mode is entered with real key events so that the field's handling of each change
        // runs. The old "644" is removed first, or the new digits would be added to it.
        octal->setFocus();
        octal->selectAll();
        QTest::keyClick(octal, Qt::Key_Backspace);
        QTest::keyClicks(octal, "600");
        QTest::mouseClick(twtest::StandardButton(&dialog, QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(permissions, 0600u);
    EXPECT_EQ(mask, 07777u);

    // The remote side takes the decided bits and keeps the rest.
    uint32_t mode = (data->GetMode() & 07777 & ~mask) | (permissions & mask);
    size_t from = recorder_.calls.size();
    // With the mask 07777 nothing of the old 0644 is kept and mode is 0600. A mask of 07757 would
    // have left bit 020 as the file had it.
    uint32_t status = connection_->SetPermissions((base + "/data.bin").c_str(), mode);
    if (status == kStatusPending)
        status = Wait("permissions", from);
    ASSERT_EQ(status, 0u);
    struct stat info {};
    // Reads the file through the local path, so the result depends neither on the SFTP connection
    // nor on the listed entry, which still holds the old mode.
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The upload question names the server and the file's whole path.
    {
        ConfirmUploadDialog upload(session_.Get(), data);
        upload.show();
        EXPECT_EQ(LabelText(&upload, "plblFilename"), "data.bin");
        EXPECT_EQ(LabelText(&upload, "plblTargetHost").toStdString(), site_->peer().host());
        // The label's text itself changes with the width: 1600 leaves room for the whole path, 300
        // does not. UntilShown comes after each resize so that the new layout is in place before
        // the text is read.
        upload.resize(1600, upload.height());
        twtest::UntilShown(&upload);
        EXPECT_EQ(LabelText(&upload, "plblTargetFilePath").toStdString(), base + "/data.bin");
        upload.resize(300, upload.height());
        twtest::UntilShown(&upload);
        EXPECT_TRUE(LabelText(&upload, "plblTargetFilePath").contains("...")) << "shortened again on resize";
    }

    VArray<FileAttributes*> folder;
    folder.Add(sub);
    RemoteFilePropertiesDialog folderDialog(session_.Get(), folder, &permissions, &mask);
    EXPECT_EQ(LabelText(&folderDialog, "plblFileType"), "Directory");
    EXPECT_EQ(LabelText(&folderDialog, "plblTimeModifiedLabel"), "Created:");
    // isHidden is true only for a label hidden on its own account, so it works on a dialog that
    // was never shown; isVisible would be false for every label here.
    EXPECT_TRUE(Child<QLabel>(&folderDialog, "plblFileSize")->isHidden());
    EXPECT_EQ(Child<QLineEdit>(&folderDialog, "peditPermissionsEdit")->text(), "750");
}

}  // namespace
