// The TFTP folders dialog as a user meets it, driven by its object names,
// with a screenshot: OK waits for two texts, the focus starts where one is
// missing, a browse that fails says why, and the texts come back as typed.
#include "halyard/tftp/tftp_folders_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

#include "foundation/files/path_macros.h"
#include "foundation/reports/report_router.h"
#include "support/temp_dir.h"

namespace {

using Halyard::TftpSetDirectoriesDialog;

// What the dialog shows the user at topic 101.
class ShownMessages : public VReportMessageDestination {
public:
    // Subscribes to topic 101 and joins the router at once, so messages are collected from
    // construction on. The destructor takes the object out again because the router would
    // otherwise keep the address of a local that is gone.
    ShownMessages() : VReportMessageDestination(L"tftp dialog test")
    {
        AddTopic(101, "shown");
        GetReportMessageRouter()->AddDestination(this);
    }
    ~ShownMessages() override { GetReportMessageRouter()->RemoveDestination(this); }
    void Report(IReportMessageParams* message) override
    {
        // Other topics are dropped here, so a test can compare codes with the exact list it
        // expects.
        if (message->GetTopic() == 101)
            codes.push_back(message->GetCode());
    }
    void ReportEvent(ILogEvent*) override {}
    std::vector<uint32_t> codes;
};

// Tests reach the widgets by object name alone, so renaming one in the dialog breaks them even
// when the window looks the same.
class TftpFoldersDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps referring to argc and argv for as long as it lives, so these are
        // static and not locals of the call.
        static int argc = 1;
        static char name[] = "tftp_folders_dialog_test";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process. The first one made is left alive for the
        // tests that follow.
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    // A missing widget is recorded as a failure and comes back as null, which is why the first
    // test asserts its pointers before using them.
    template <class T>
    T* Find(QWidget* in, const char* name)
    {
        T* widget = in->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void Shoot(QWidget* widget, const std::string& name)
    {
        const char* binary = getenv("TW_BINARY_DIR");
        std::string folder = std::string(binary ? binary : ".") + "/screenshots";
        // The result is not looked at, since the folder is often there already. If it could not be
        // made, the save below fails and reports it.
        mkdir(folder.c_str(), 0755);
        EXPECT_TRUE(widget->grab().save(QString::fromStdString(folder + "/" + name + ".png"), "PNG"));
    }
    // Shown and active, as the user sees it.
    void Show(TftpSetDirectoriesDialog& dialog)
    {
        dialog.show();
        // focusWidget() has nothing to return until the window is active, so the focus checks and
        // the keys sent to the focused widget depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    QPushButton* Ok(QWidget* dialog)
    {
        auto* box = Find<QDialogButtonBox>(dialog, "pboxOkCancel");
        return box ? box->button(QDialogButtonBox::Ok) : nullptr;
    }
    twtest::TempDir dir;
};

TEST_F(TftpFoldersDialogTest, OkWaitsForBothTextsAndTakesThemAsTyped)
{
    TftpSetDirectoriesDialog dialog(VString(""), VString(""));
    Show(dialog);
    auto* upload = Find<QLineEdit>(&dialog, "peditUpload");
    auto* download = Find<QLineEdit>(&dialog, "peditDownload");
    QPushButton* ok = Ok(&dialog);
    ASSERT_TRUE(upload && download && ok);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "TFTP Server");
    EXPECT_EQ(Find<QLabel>(&dialog, "label")->text().toStdString(),
              "The TFTP server uses local directories for uploading and downloading files. Please enter this "
              "information below.");
    EXPECT_EQ(Find<QLabel>(&dialog, "plabelUpload")->text().toStdString(), "&Upload directory:");
    EXPECT_EQ(Find<QLabel>(&dialog, "plabelDownload")->text().toStdString(), "&Download directory:");
    // The ampersand in the label's text is a shortcut that hands the focus to the buddy; without
    // one, Alt+D would lead nowhere.
    EXPECT_EQ(Find<QLabel>(&dialog, "plabelDownload")->buddy(), download);
    EXPECT_EQ(Find<QPushButton>(&dialog, "pbtnUploadTo")->text().toStdString(), "...");
    EXPECT_EQ(Find<QPushButton>(&dialog, "pbtnDownloadFrom")->text().toStdString(), "...");
    // For two empty texts FirstFocus() names no edit (the BothEmpty case below), yet the window
    // still starts in the upload edit.
    EXPECT_EQ(QApplication::focusWidget(), upload);
    EXPECT_FALSE(ok->isEnabled());

    // The user types the upload folder, tabs over its button to the next.
    QTest::keyClicks(upload, QString::fromStdString(dir.File("up")));
    EXPECT_FALSE(ok->isEnabled());
    // The key goes to whichever widget has the focus, not to a fixed one, so the real tab order is
    // walked: edit, its button, next edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Find<QPushButton>(&dialog, "pbtnUploadTo"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), download);
    // A folder that is not there yet is the server's to find.
    QTest::keyClicks(download, QString::fromStdString(" " + dir.File("not yet")));
    EXPECT_TRUE(ok->isEnabled());
    QApplication::processEvents();
    Shoot(&dialog, "tftp_folders_dialog");
    // OK follows the texts in both directions: clearing one edit turns it off again, and retyping
    // turns it on.
    upload->clear();
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(upload, QString::fromStdString(dir.File("up")));
    EXPECT_TRUE(ok->isEnabled());

    // The dialog was opened with show() and not exec(), so its outcome is read from result() after
    // the click.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetUploadFolder(), dir.File("up"));
    // The leading blank comes back too, so nothing is trimmed. Nothing here creates either folder,
    // so OK does not depend on their existence.
    EXPECT_EQ(dialog.GetDownloadFolder(), " " + dir.File("not yet"));
}

TEST_F(TftpFoldersDialogTest, TheFocusStartsInTheOneEmptyEdit)
{
    struct Case {
        const char* upload;
        const char* download;
        const char* focused;
    };
    // Each case gets a new dialog, since the starting focus is settled when a window is first
    // shown.
    for (const Case& c : {Case{"/srv/up", "", "peditDownload"}, Case{"", "/srv/down", "peditUpload"}}) {
        TftpSetDirectoriesDialog dialog(VString(c.upload), VString(c.download));
        Show(dialog);
        EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>(&dialog, c.focused)) << c.focused;
        EXPECT_EQ(Find<QLineEdit>(&dialog, "peditUpload")->text().toStdString(), c.upload);
        EXPECT_EQ(Find<QLineEdit>(&dialog, "peditDownload")->text().toStdString(), c.download);
        EXPECT_FALSE(Ok(&dialog)->isEnabled());
    }
}

TEST_F(TftpFoldersDialogTest, ABrowseThatCannotStartIsShown)
{
    ShownMessages shown;
    // %Q is not a macro the path code accepts, so the browse fails on the text itself before a
    // folder can be chosen.
    TftpSetDirectoriesDialog dialog(VString("/srv/%Q"), VString(""));
    Show(dialog);
    QTest::mouseClick(Find<QPushButton>(&dialog, "pbtnUploadTo"), Qt::LeftButton);
    // Exactly one message is expected. The refused text stays in the edit and the dialog stays
    // open, so the user can correct it.
    EXPECT_EQ(shown.codes, std::vector<uint32_t>{kErrorBadPathMacro});
    EXPECT_EQ(Find<QLineEdit>(&dialog, "peditUpload")->text().toStdString(), "/srv/%Q");
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(TftpFoldersDialogTest, CancelLeavesTheFoldersAsTheyWere)
{
    VString upload(""), download(dir.path().c_str());
    // AskTftpFoldersInDialog() does not return until the dialog closes. The timer is queued first
    // and fires inside the dialog's own event loop, where the modal window can be found and
    // cancelled.
    QTimer::singleShot(0, [] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        auto* box = modal->findChild<QDialogButtonBox*>("pboxOkCancel");
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_FALSE(Halyard::AskTftpFoldersInDialog(nullptr, upload, download));
    // Both strings are passed in to be changed, so after a cancel the empty one must still be
    // empty and the filled one the same.
    EXPECT_STREQ(upload.GetString(), "");
    EXPECT_STREQ(download.GetString(), dir.path().c_str());
}

// The logic under the window: when OK is offered, where the focus starts
// and what OK keeps.
TEST(TftpFoldersDialogBase, OkNeedsBothTextsAndTheFocusGoesToTheOneEmptyEdit)
{
    using Base = Halyard::TftpSetDirectoriesDialogBase;
    struct Case {
        const char* name;
        const char* upload;
        const char* download;
        bool canAccept;
        Base::Edit focus;
    };
    // FirstFocus() names an edit only when exactly one text is empty; both empty and both filled
    // give kNone. The Blanks row shows that a single blank counts as text, so the test is for
    // emptiness, not for a usable path.
    const Case cases[] = {
        {"BothEmpty", "", "", false, Base::kNone},
        {"UploadOnly", "/srv/up", "", false, Base::kDownload},
        {"DownloadOnly", "", "/srv/down", false, Base::kUpload},
        {"Both", "/srv/up", "/srv/down", true, Base::kNone},
        {"Blanks", " ", " ", true, Base::kNone},
    };
    for (const Case& c : cases) {
        Base base(c.upload, c.download);
        // CanAccept() judges the texts handed to it, while FirstFocus() works from those given to
        // the constructor.
        EXPECT_EQ(Base::CanAccept(c.upload, c.download), c.canAccept) << c.name;
        EXPECT_EQ(base.FirstFocus(), c.focus) << c.name;
    }
    Base base("", "/srv/down");
    // Accept() replaces both texts as they are: the blank in front and the slash at the end
    // survive.
    base.Accept(" /srv/not yet ", "/srv/down/");
    EXPECT_EQ(base.GetUploadFolder(), " /srv/not yet ");
    EXPECT_EQ(base.GetDownloadFolder(), "/srv/down/");
}

}  // namespace
