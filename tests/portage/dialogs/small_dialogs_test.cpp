// The file client's small dialogs, driven the way the user drives them: the
// folder and delete dialogs with their shortened folder, substitute user and
// quote command, Open URL checked by the command line's session rules, About
// and the tree-detection notice; and screenshots of each under Xvfb.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QTest>

#include <memory>
#include <string>

#include "../../config/model/config_folder.h"
#include "../../config/model/test_protocols.h"
#include "../../options/screenshot_support.h"
#include "config/model/config_passphrase.h"
#include "config/profile_store.h"
#include "portage/dialogs/about_dialog.h"
#include "portage/dialogs/command_dialogs.h"
#include "portage/dialogs/debug_output_dialog.h"
#include "portage/dialogs/folder_dialogs.h"
#include "portage/dialogs/hierarchy_notice_dialog.h"
#include "portage/dialogs/open_url_dialog.h"
#include "properties_test_support.h"
#include "support/case_names.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::Child;
using twtest::LabelText;

// Runs the dialogs through their real modal loop: the test queues its typing and clicking, calls
// DoModal, and the queued steps run inside it until one of them ends the dialog. A result of 1
// means the dialog was confirmed or closed by its button, 2 that it was cancelled or escaped.
// Where a refusal is expected, a message box watch is set up before the click that raises the box.
// The OpenUrl fixture adds a configuration folder, because that dialog consults the default
// session. The pictures are taken in a disabled test which the last test starts.
class SmallDialogs : public ::testing::Test {
protected:
    void SetUp() override { twtest::App(); }
};

// Clicks a standard button of the dialog's box once its modal run started.
void ClickLater(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    // The dialog is held by plain pointer, so it must still exist when the click runs. Called from
    // within a queued step, this queues the click behind the typing done there.
    twtest::Later([dialog, which] { QTest::mouseClick(twtest::StandardButton(dialog, which), Qt::LeftButton); });
}

// Keeps what the edit last showed, up to its destruction.
void TrackLastText(QLineEdit* edit, std::shared_ptr<QString> last)
{
    *last = edit->text();
    // The lambda owns a share of the string, so the last text can still be read after the edit and
    // its dialog are gone.
    QObject::connect(edit, &QLineEdit::textChanged, [last](const QString& now) { *last = now; });
}

// Long enough to be cut at a dialog width of 380 and short enough to fit in full at 1400.
const char kLongFolder[] = "/srv/projects/very-long-customer-name/deliveries/2026/december/final-final/assets";

TEST_F(SmallDialogs, TheCurrentFolderIsShortenedAndGrowsWithTheDialog)
{
    ChangeDirectoryDialog dialog(kLongFolder);
    dialog.show();
    dialog.resize(380, dialog.height());
    twtest::UntilShown(&dialog);
    QString narrow = LabelText(&dialog, "plblCurrentDirectory");
    EXPECT_TRUE(narrow.contains("...")) << narrow.toStdString();
    dialog.resize(1400, dialog.height());
    twtest::UntilShown(&dialog);
    QString wide = LabelText(&dialog, "plblCurrentDirectory");
    EXPECT_GT(wide.size(), narrow.size());
    EXPECT_EQ(wide.toStdString(), kLongFolder);
}

TEST_F(SmallDialogs, FolderNamesComeBackAsTyped)
{
    struct Case {
        const char* typed;
        QDialogButtonBox::StandardButton press;
        int result;
    };
    // An empty name is accepted and the blanks around " new folder " survive, so checking or
    // trimming is left to the caller.
    for (Case c : {Case{"", QDialogButtonBox::Ok, 1}, Case{" new folder ", QDialogButtonBox::Ok, 1},
                   Case{"ignored", QDialogButtonBox::Cancel, 2}}) {
        CreateDirectoryDialog dialog("/home/amy");
        EXPECT_EQ(dialog.windowTitle(), "Create Directory");
        auto* edit = Child<QLineEdit>(&dialog, "peditNewDirectory");
        // Capturing by reference works because DoModal does not return before this step has run.
        twtest::Later([&] {
            QTest::keyClicks(edit, c.typed);
            ClickLater(&dialog, c.press);
        });
        EXPECT_EQ(dialog.DoModal(), c.result) << c.typed;
        // The typed text can be read after Cancel too: "ignored" comes back along with the result
        // 2, so a caller has to look at the result first.
        EXPECT_EQ(QString::fromWCharArray(dialog.GetNewDirectory().GetString()).toStdString(), c.typed);
    }
    ChangeDirectoryDialog change("/home/amy");
    twtest::Later([&] { twtest::PressEscape(Child<QLineEdit>(&change, "peditNewDirectory")); });
    EXPECT_EQ(change.DoModal(), 2);
}

TEST_F(SmallDialogs, DeleteListsTheItemsWithTheFirstCurrent)
{
    twtest::Selection items;
    // An ampersand and markup in file names must reach the list unchanged, neither taken as a
    // mnemonic nor rendered.
    items.Add("a&b.txt", 0644);
    items.Add("<i>markup</i>", 0644);
    RemoveDialog dialog(nullptr, "/home/amy", items.entries);
    auto* list = Child<QListWidget>(&dialog, "pFileList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "a&b.txt");
    EXPECT_EQ(list->item(1)->text(), "<i>markup</i>");
    EXPECT_EQ(list->currentRow(), 0);
    ClickLater(&dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.DoModal(), 1);

    twtest::Selection none;
    RemoveDialog empty(nullptr, "/home/amy", none.entries);
    // An empty list has no current row, which Qt reports as -1.
    EXPECT_EQ(Child<QListWidget>(&empty, "pFileList")->currentRow(), -1);
}

TEST_F(SmallDialogs, SubstituteUserHandsBackSecureTextsAndEmptiesItsEdits)
{
    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;
    auto lastUser = std::make_shared<QString>(), lastPassword = std::make_shared<QString>();
    {
        SubstituteUserDialog dialog;
        user = Child<QLineEdit>(&dialog, "peditUsername");
        password = Child<QLineEdit>(&dialog, "peditPassword");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        twtest::Later([&] {
            QTest::keyClicks(user, "root");
            QTest::keyClicks(password, "s3cret pass");
            ClickLater(&dialog, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_STREQ(dialog.GetUserName().GetString(), "root");
        EXPECT_STREQ(dialog.GetPassword().GetString(), "s3cret pass");
        EXPECT_TRUE(dialog.GetUserName().IsSecure());
        EXPECT_TRUE(dialog.GetPassword().IsSecure());
        // Tracking starts after the run and before the closing brace, so the only change it can
        // catch is the one made while the dialog is destroyed.
        TrackLastText(user, lastUser);
        TrackLastText(password, lastPassword);
    }
    EXPECT_TRUE(lastUser->isEmpty() && lastPassword->isEmpty()) << "both edits emptied on destruction";
    // Nothing is typed this time: OK is accepted with both fields blank, and both texts come back
    // empty.
    SubstituteUserDialog empty;
    ClickLater(&empty, QDialogButtonBox::Ok);
    EXPECT_EQ(empty.DoModal(), 1);
    EXPECT_TRUE(empty.GetUserName().IsEmpty());
    EXPECT_TRUE(empty.GetPassword().IsEmpty());
}

TEST_F(SmallDialogs, QuoteCommandRefusesOnlyAnEmptyLine)
{
    VString command("unchanged");
    QuoteCommandDialog dialog(&command);
    auto* edit = Child<QLineEdit>(&dialog, "peditCommand");
    // Answers the box that the first OK raises; without it the refusal would wait for a user.
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    twtest::Later([&] { ClickLater(&dialog, QDialogButtonBox::Ok); });
    // Comes 300 ms later, after the empty line has been refused and the box answered. Three blanks
    // are then accepted, which shows that only a line without characters is refused.
    twtest::Later(
        [&] {
            EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
            QTest::keyClicks(edit, "   ");
            ClickLater(&dialog, QDialogButtonBox::Ok);
        },
        300);
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(watch.seen().text.trimmed(), "Please enter a command.");
    // The blanks reach the target untrimmed, in place of "unchanged".
    EXPECT_STREQ(command.GetString(), "   ");

    VString kept("unchanged");
    QuoteCommandDialog cancelled(&kept);
    twtest::Later([&] {
        QTest::keyClicks(Child<QLineEdit>(&cancelled, "peditCommand"), "SITE CHMOD 600 x");
        ClickLater(&cancelled, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(cancelled.DoModal(), 2);
    // The target is written on OK only, so the command typed before Cancel does not get into it.
    EXPECT_STREQ(kept.GetString(), "unchanged");
}

// The reply of a quoted command: each line ends in CR LF, markup stays text,
// and only OK closes it.
TEST_F(SmallDialogs, QuoteCommandOutputShowsEveryLineAsPlainText)
{
    VStringArray reply;
    reply.Add("214-The following commands are recognized.");
    // Markup and a two-byte UTF-8 character in one line: the first must not be rendered, the
    // second must be decoded as one letter.
    reply.Add(" <b>ABOR</b> ACCT \xc3\xbc");
    reply.Add("214 Help OK.");
    DebugOutputDialog dialog(DebugOutputDialog::LinesOf(&reply));
    EXPECT_EQ(dialog.objectName(), "DebugOutputDialog");
    EXPECT_EQ(dialog.windowTitle(), "Quote Command");
    QLabel* output = Child<QLabel>(&dialog, "plblOutput");
    EXPECT_EQ(output->textFormat(), Qt::PlainText);
    EXPECT_TRUE(output->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The last line gets its CR LF as well, so three lines give three line ends.
    EXPECT_EQ(output->text(), QString::fromUtf8("214-The following commands are recognized.\r\n"
                                                " <b>ABOR</b> ACCT \xc3\xbc\r\n214 Help OK.\r\n"));
    auto* buttons = Child<QDialogButtonBox>(&dialog, "pbtnbox");
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok);
    ClickLater(&dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.DoModal(), 1);

    // A null reply is allowed and gives an empty text.
    DebugOutputDialog empty(DebugOutputDialog::LinesOf(nullptr));
    EXPECT_TRUE(Child<QLabel>(&empty, "plblOutput")->text().isEmpty());
}

// Open URL against a configuration folder whose default session is FTP.
class OpenUrl : public SmallDialogs {
protected:
    void SetUp() override
    {
        SmallDialogs::SetUp();
        // Cleared first, so the passphrase set next does not meet one left by another test;
        // TearDown clears it again.
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
        twtest::RegisterFileClientProtocols();
        // A bare host has no scheme, so its protocol comes from this default session. The file is
        // in place before the store is switched to this folder.
        folder.Put("Sessions/Default.ini", "S:\"Transfer Protocol Name\"=FTP\nS:\"Username\"=amy\n");
        saved = SetIniFileStoreFactory(&folder.Factory());
    }
    void TearDown() override
    {
        // Puts back the factory found in SetUp before the fixture's folder, which the current one
        // belongs to, is destroyed.
        SetIniFileStoreFactory(saved);
        twtest::UnregisterProtocols();
        ConfigPassphraseHolder::Instance().Reset();
    }
    twtest::ConfigFolder folder;
    // The factory that was active before the test, kept only to be restored.
    VIniFileStoreFactory* saved = nullptr;
};

struct UrlCase {
    const char* name;
    const char* typed;
    const char* message;   // "" when accepted
};
// Lets gtest print a failing case by its name instead of the bytes of the struct.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
// A message here is the expected beginning of the box's text. A slash without a scheme is refused,
// whereas a plain host name is accepted with the default session's protocol.
const UrlCase kUrlCases[] = {
    {"Empty", "", "The specified string is not a URL."},
    {"OtherScheme", "gopher://h/x", "The URL protocol 'gopher' is not supported."},
    {"SlashWithoutScheme", "host/dir", "Invalid URL or host address."},
    {"BareHost", "files.example", ""},
    {"SftpUrl", "sftp://amy:pw@127.0.0.1:2222/home", ""},
};

class OpenUrlCases : public OpenUrl, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(OpenUrlCases, AcceptsWhatTheCommandLineAccepts)
{
    const UrlCase& c = GetParam();
    VString url;
    QLineEdit* edit = nullptr;
    auto lastText = std::make_shared<QString>();
    {
        OpenUrlDialog dialog(&url);
        edit = Child<QLineEdit>(&dialog, "peditHostAddress");
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        twtest::Later([&] {
            QTest::keyClicks(edit, c.typed);
            QTest::keyClick(edit, Qt::Key_Return);
            // A refused text leaves the dialog open: the user gives up.
            twtest::Later([&] { ClickLater(&dialog, QDialogButtonBox::Cancel); }, 300);
        });
        int result = dialog.DoModal();
        // An accepted text closes the dialog with 1. A refused one leaves it open until the queued
        // Cancel ends it with 2, so the result follows from whether the case has a message.
        EXPECT_EQ(result, *c.message ? 2 : 1);
        EXPECT_EQ(watch.seen().shown, *c.message != 0);
        if (*c.message) {
            EXPECT_TRUE(watch.seen().text.startsWith(c.message)) << watch.seen().text.toStdString();
        }
        EXPECT_STREQ(url.GetString(), c.typed) << "the target holds the text, refused or not";
        // Attached just before the dialog goes out of scope, so that the clearing during
        // destruction is what gets recorded.
        TrackLastText(edit, lastText);
    }
    EXPECT_TRUE(lastText->isEmpty()) << "the field is emptied on destruction";
}
INSTANTIATE_TEST_SUITE_P(Cases, OpenUrlCases, ::testing::ValuesIn(kUrlCases), twtest::NameOfCase());

TEST_F(OpenUrl, ADefaultSessionWithoutAModuleNamesItsProtocol)
{
    // Replaces the default session from SetUp by one whose protocol has no registered module. The
    // bare host typed below falls back to it, so the refusal must name "Gopher".
    folder.Put("Sessions/Default.ini", "S:\"Transfer Protocol Name\"=Gopher\n");
    VString url;
    OpenUrlDialog dialog(&url);
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    twtest::Later([&] {
        QTest::keyClicks(Child<QLineEdit>(&dialog, "peditHostAddress"), "bare.example");
        QTest::keyClick(Child<QLineEdit>(&dialog, "peditHostAddress"), Qt::Key_Return);
        twtest::Later([&] { ClickLater(&dialog, QDialogButtonBox::Cancel); }, 300);
    });
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_TRUE(watch.seen().text.contains("Gopher")) << watch.seen().text.toStdString();
    EXPECT_TRUE(watch.seen().text.contains("not supported in this version")) << watch.seen().text.toStdString();
}

TEST_F(SmallDialogs, AboutShowsTheVersionLineAndOpensOnlyWebAndMailLinks)
{
    AboutDialog dialog(VVersionInfo{1, 2, 3, 45}, "December 2026");
    // The first three numbers are joined by dots and the fourth becomes the build: 1, 2, 3, 45
    // reads "1.2.3 (build 45)".
    EXPECT_EQ(LabelText(&dialog, "plabelVersion"), "Version 1.2.3 (build 45)   -   December 2026");
    EXPECT_TRUE(dialog.windowTitle().startsWith("About "));
    EXPECT_NE(dialog.windowTitle(), "About Portage");
    EXPECT_TRUE(AboutDialog::IsOpenableLink("https://www.tarnwick.example/"));
    EXPECT_TRUE(AboutDialog::IsOpenableLink("mailto:support@tarnwick.example"));
    // Links are told apart by scheme, so one that would open a local file or run a script is
    // refused even when it stands in the dialog's text.
    EXPECT_FALSE(AboutDialog::IsOpenableLink("file:///etc/passwd"));
    EXPECT_FALSE(AboutDialog::IsOpenableLink("javascript:alert(1)"));
    ClickLater(&dialog, QDialogButtonBox::Close);
    EXPECT_EQ(dialog.DoModal(), 1);
}

TEST_F(SmallDialogs, TreeNoticeOffersTheChoiceOnlyWhenAllowed)
{
    struct Case {
        bool allowed;
        bool tick;
        bool escape;
        int result;
        bool disabled;
    };
    // The last case ticks the box and then presses Escape: the result is 2 and the choice stays
    // false, so a tick counts only together with OK.
    for (Case c : {Case{true, true, false, 1, true}, Case{true, false, false, 1, false},
                   Case{false, false, false, 1, false}, Case{true, true, true, 2, false}}) {
        HierarchyDetectionFailedDialog dialog("R&D <b>server</b>", c.allowed);
        auto* name = Child<QLabel>(&dialog, "plblRemoteSessionName");
        EXPECT_EQ(name->text(), "R&D <b>server</b>");
        EXPECT_EQ(name->textFormat(), Qt::PlainText);
        EXPECT_EQ(name->buddy(), nullptr) << "no mnemonic from the name";
        auto* box = Child<QCheckBox>(&dialog, "pchkDisableDirectory");
        // Asked through isHidden because the dialog is not shown yet, when isVisible would be
        // false for every widget in it.
        EXPECT_EQ(box->isHidden(), !c.allowed);
        twtest::Later([&] {
            if (c.tick)
                box->setChecked(true);
            if (c.escape)
                twtest::PressEscape(&dialog);
            else
                ClickLater(&dialog, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.GetDisableDetection(), c.disabled);
    }
}

TEST_F(SmallDialogs, DISABLED_Screenshots)
{
    twtest::Selection items;
    items.Add("report.txt", 0644);
    items.Add("archive-2026.tar.gz", 0644);
    items.Add("photos", 0755, true);
    // Shared by the quote and URL dialogs, which is harmless as neither is run or confirmed here.
    VString text;
    ChangeDirectoryDialog change(kLongFolder);
    CreateDirectoryDialog create("/home/amy");
    RemoveDialog remove(nullptr, kLongFolder, items.entries);
    SubstituteUserDialog user;
    QuoteCommandDialog quote(&text);
    OpenUrlDialog url(&text);
    AboutDialog about(VVersionInfo{1, 2, 3, 45}, "December 2026");
    HierarchyDetectionFailedDialog notice("R&D server", true);
    VStringArray reply;
    reply.Add("214-The following commands are recognized.");
    reply.Add(" ABOR ACCT ALLO APPE CDUP CWD  DELE EPRT EPSV FEAT HELP LIST MDTM MKD");
    reply.Add("214 Help OK.");
    DebugOutputDialog output(DebugOutputDialog::LinesOf(&reply));
    struct Shot {
        QWidget* dialog;
        const char* name;
    };
    for (Shot shot : {Shot{&change, "change_directory"}, Shot{&create, "create_directory"}, Shot{&remove, "delete"},
                      Shot{&user, "substitute_user"}, Shot{&quote, "quote_command"}, Shot{&url, "open_url"},
                      Shot{&about, "about"}, Shot{&notice, "tree_notice"}, Shot{&output, "quote_command_output"}}) {
        // Shown without DoModal, since a modal run would block the loop. Each dialog is waited for
        // before the picture and hidden after it, so one is on screen at a time.
        shot.dialog->show();
        twtest::UntilShown(shot.dialog);
        twtest::SaveScreenshot(shot.dialog, shot.name);
        shot.dialog->hide();
    }
}

// These names must match the ones in the list of shots above, or an expected picture would be
// missing.
TEST(SmallDialogScreens, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("SmallDialogs.DISABLED_Screenshots",
                                    {"change_directory", "create_directory", "delete", "substitute_user",
                                     "quote_command", "open_url", "about", "tree_notice", "quote_command_output"});
}

}  // namespace
