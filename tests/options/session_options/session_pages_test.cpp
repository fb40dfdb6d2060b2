// The file-transfer pages of the session options: folder checks, the
// three-way switches, the PGP commands, the FTP/SFTP server parameters,
// and that a page writes only when it was shown and accepted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QToolButton>

#include "options/session_options/session_options_support.h"

namespace {

using twtest::RunDialog;
using twtest::SessionOptionsBed;
using twtest::Widget;

// The initializer runs before main, so the environment is registered ahead of RUN_ALL_TESTS as
// GoogleTest requires. GoogleTest owns the object from here on; the pointer is kept only to have
// something to initialize and must not be deleted.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::PortageRegistry);

const QMessageBox::StandardButton kYes = QMessageBox::Yes;
const QMessageBox::StandardButton kNo = QMessageBox::No;
const QMessageBox::StandardButton kOk = QMessageBox::Ok;

// GoogleTest builds a new fixture for each test, so `bed` and `scratch` are not shared between
// tests, but the rows of a loop inside one test do share them. A row that calls Save therefore
// hands its values to the next row that loads the same session.
class SessionPages : public ::testing::Test {
protected:
    // One session for each family of protocols: the creation mask can be edited for FTP but not
    // for SFTP, so the mask tests load "files". Both get a remote folder because
    // InitialRemoteFolderReachesTheTransferProtocol expects the page to show one.
    void SetUp() override
    {
        bed.Store("web01", "SFTP", "/srv");
        bed.Store("files", "FTP", "/pub");
    }
    // OK on the page at `page` after `fill`; the boxes answered in turn.
    int OkOnPage(SessionConfig* session, const std::vector<QString>& page, std::function<void(SessionOptionsDialog&)> fill,
                 std::vector<QMessageBox::StandardButton> answers, std::vector<twtest::SeenBox>* boxes = nullptr,
                 uint32_t mode = 0, std::function<void(SessionOptionsDialog&)> afterRefusal = nullptr)
    {
        // The result is passed on from RunDialog: the tests expect 1 when OK was accepted and 2
        // when the dialog was still open at the end or was cancelled.
        return RunDialog(&bed.Global(), session, {mode, false, mode >= 3}, [&](SessionOptionsDialog& d) {
            twtest::Select(d, page);
            fill(d);
            // Made after `fill`, so that it collects the boxes raised by OK alone. With no answers
            // given a single Ok stands in, which leaves the watch a button for a box that nobody
            // expected.
            twtest::MessageBoxWatch watch(answers.empty() ? std::vector<QMessageBox::StandardButton>{kOk} : answers);
            twtest::PressOk(d);
            if (boxes)
                *boxes = watch.all();
            // Still visible means that OK was refused. Focus and current page can be read only
            // while the dialog is up, so this runs before the callback returns; after an accepted
            // OK the caller's variables keep their starting values.
            if (d.isVisible() && afterRefusal)
                afterRefusal(d);
        });
    }
    SessionOptionsBed bed;
    // Kept apart from `bed.folder`, because folders made inside the configuration have a test of
    // their own for their permissions.
    twtest::TempDir scratch{"folders"};
};

// One entry typed into the download folder. `typed`, `stored` and `made` go through Fill first,
// since the real paths are known only at run time.
struct FolderCase {
    const char* name;
    std::string typed;   // "<s>" is the scratch folder
    // One button for each box, in the order of `codes`.
    std::vector<QMessageBox::StandardButton> answers;
    std::vector<uint32_t> codes;   // the boxes, in order
    bool accepted;
    // Compared only when the row is accepted; a refused row must leave the setting empty instead.
    std::string stored;   // "<s>" the scratch folder, "<cwd>" the working folder
    std::string made;     // a folder that must exist afterwards
};

// Works on its own copy and replaces every placeholder: with `cwd` "/tmp/x", "<cwd>/downloads"
// becomes "/tmp/x/downloads". Each search starts again at the front, so a path put in must not
// contain the placeholder itself, or the loop would not end.
std::string Fill(std::string text, const std::string& scratch, const std::string& cwd)
{
    for (auto pair : {std::make_pair(std::string("<s>"), scratch), std::make_pair(std::string("<cwd>"), cwd)})
        for (size_t at = text.find(pair.first); at != std::string::npos; at = text.find(pair.first))
            text.replace(at, pair.first.size(), pair.second);
    return text;
}

TEST_F(SessionPages, DownloadFolderEntries)
{
    // Serves two rows: FileRefused names the file itself, UnderAFile a folder below it.
    scratch.Write("plain.txt", "a file\n");
    // "%S" expands to the session's name, so the SessionCode row checks this folder. It has to
    // exist beforehand, or that row would get the question for a missing folder instead of no box.
    mkdir(scratch.File("web01").c_str(), 0755);
    char buffer[4096];
    std::string oldCwd = getcwd(buffer, sizeof buffer);
    // The relative rows are resolved against the working folder, so it is moved to a place the
    // test controls.
    ASSERT_EQ(0, chdir(scratch.path().c_str()));
    // Asked again rather than taken from `scratch.path()`: getcwd gives the path with symbolic
    // links resolved, which can differ in spelling from the path handed to chdir.
    std::string cwd = getcwd(buffer, sizeof buffer);
    // Row order and answers depend on each other. RelativeYes turns "downloads" into a full path
    // but declines to make the folder, so RelativeNo still finds it missing and gets the second
    // box too. CannotMake uses /proc because folders cannot be created there, whatever the user's
    // rights.
    const FolderCase cases[] = {
        {"RelativeYes", "downloads", {kYes, kNo}, {0x613800D4, 0x613800D6}, true, "<cwd>/downloads", ""},
        {"RelativeNo", "downloads", {kNo, kNo}, {0x613800D4, 0x613800D6}, true, "downloads", ""},
        {"MissingMade", "<s>/a/b/c", {kYes}, {0x613800D6}, true, "<s>/a/b/c", "<s>/a/b/c"},
        {"MissingKept", "<s>/not/there", {kNo}, {0x613800D6}, true, "<s>/not/there", ""},
        {"FileRefused", "<s>/plain.txt", {kOk}, {0xE1380014}, false, "", ""},
        {"CannotMake", "/proc/tw-no/such", {kYes, kOk}, {0x613800D6, 0x613800D7}, false, "", ""},
        {"UnderAFile", "<s>/plain.txt/sub", {kOk}, {0x613800D8}, false, "", ""},
        // Codes stay as typed and are expanded to check.
        {"SessionCode", "<s>/%S", {}, {}, true, "<s>/%S", ""},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded afresh and never saved in this test, so each row starts with an empty download
        // folder and the "nothing written" check holds for every refused row.
        auto session = bed.Load("web01");
        std::string typed = Fill(c.typed, scratch.path(), cwd);
        std::vector<twtest::SeenBox> boxes;
        bool focused = false;
        QString page;
        int result = OkOnPage(session.Get(), {"File Transfer"},
                              [&](SessionOptionsDialog& d) {
                                  Widget<QLineEdit>(d, "peditDownloadDirectory")->setText(QString::fromStdString(typed));
                              },
                              c.answers, &boxes, 0, [&](SessionOptionsDialog& d) {
                                  focused = d.focusWidget() == d.findChild<QLineEdit*>("peditDownloadDirectory");
                                  page = twtest::CurrentText(d);
                              });
        std::vector<uint32_t> codes;
        for (const twtest::SeenBox& box : boxes)
            codes.push_back(box.code);
        // Compares the whole list, so an extra, missing or reordered box fails the row as well as
        // a wrong code.
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(result, c.accepted ? 1 : 2);
        if (c.accepted) {
            EXPECT_EQ(std::string(session->m_downloadDirectory.GetValue().GetString()),
                      Fill(c.stored, scratch.path(), cwd));
        } else {
            // A refusal must bring the user back to the faulty entry: the edit has the focus and
            // its page is still the current one.
            EXPECT_TRUE(focused);
            EXPECT_EQ(page, "File Transfer");
            EXPECT_STREQ(session->m_downloadDirectory.GetValue().GetString(), "") << "nothing written";
        }
        if (!c.made.empty()) {
            struct stat status;
            EXPECT_EQ(0, stat(Fill(c.made, scratch.path(), cwd).c_str(), &status));
        }
    }
    // The working folder belongs to the whole process; without this, later tests would resolve
    // relative paths inside this test's folder.
    ASSERT_EQ(0, chdir(oldCwd.c_str()));
}

TEST_F(SessionPages, RelativeAnswerShowsBothPathsAndPrivateFoldersInTheConfiguration)
{
    auto session = bed.Load("web01");
    // Two levels below the configuration folder, so that the parent "Downloads" has to be created
    // on the way.
    std::string inside = bed.folder.Path() + "/Downloads/mine";
    std::vector<twtest::SeenBox> boxes;
    EXPECT_EQ(1, OkOnPage(session.Get(), {"File Transfer"},
                          [&](SessionOptionsDialog& d) {
                              Widget<QLineEdit>(d, "peditLocalDirectory")->setText(QString::fromStdString(inside));
                          },
                          {kYes}, &boxes));
    struct stat status;
    ASSERT_EQ(0, stat(inside.c_str(), &status));
    // The mask drops the file type bits of st_mode and leaves the permissions: only the owner may
    // enter. A folder made with the usual 0755 would fail here.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // The parent is checked as well, since the private mode has to apply to each level created and
    // not just to the last one.
    ASSERT_EQ(0, stat((bed.folder.Path() + "/Downloads").c_str(), &status));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(SessionPages, StoredFolderIsNotCheckedAgainWhileUnchanged)
{
    {
        // Sets the value directly, past the page and its checks, which is how a folder that does
        // not exist gets into the stored session. The block drops this object before the session
        // is loaded again.
        auto session = bed.Load("web01");
        session->m_initialLocalDirectory.SetValue(scratch.File("gone").c_str());
        bed.Save(*session);
    }
    auto session = bed.Load("web01");
    std::vector<twtest::SeenBox> boxes;
    // A missing folder answered with No is still accepted, as the MissingKept row shows, so the
    // result alone would not reveal a needless question. The empty list of boxes does.
    EXPECT_EQ(1, OkOnPage(session.Get(), {"File Transfer"}, [](SessionOptionsDialog&) {}, {kNo}, &boxes));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SessionPages, BrowseButtonsTitleTheChooser)
{
    auto session = bed.Load("web01");
    std::vector<std::string> titles;
    // Must be in place before the clicks: a modal chooser holds up click() until it is closed.
    // Only file dialogs are rejected, so any other modal dialog is left alone.
    twtest::ModalWatch watch([&](QDialog* modal) {
        if (qobject_cast<QFileDialog*>(modal)) {
            titles.push_back(modal->windowTitle().toStdString());
            modal->reject();
        }
    });
    RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"File Transfer"});
        Widget<QToolButton>(d, "pbtnLocalFolder")->click();
        Widget<QToolButton>(d, "pbtnDownloadDirectory")->click();
    });
    // Titles are in click order, so this also ties each button to its own text.
    EXPECT_EQ(titles, (std::vector<std::string>{"Select a folder to be used as the initial local directory:",
                                                "Select a folder to be used as the download directory:"}));
}

TEST_F(SessionPages, ThreeWaySwitches)
{
    // A row reads from left to right: the number in the file, the state the box shows, the state
    // the test sets, the number written back.
    struct Case {
        const char* name;
        uint32_t stored;
        Qt::CheckState shownAs;
        Qt::CheckState set;
        uint32_t saved;
    };
    // Stored numbers are not Qt's: the file has 1 for checked and 2 for "as global", while
    // Qt::PartiallyChecked is 1 and Qt::Checked is 2. A plain cast would swap the two. OutOfRange
    // shows that a 5 is displayed as partly checked and comes back as 2.
    const Case cases[] = {
        {"NeverSet", 2, Qt::PartiallyChecked, Qt::PartiallyChecked, 2},
        {"Checked", 0, Qt::Unchecked, Qt::Checked, 1},
        {"Unchecked", 1, Qt::Checked, Qt::Unchecked, 0},
        {"BackToGlobal", 1, Qt::Checked, Qt::PartiallyChecked, 2},
        {"OutOfRange", 5, Qt::PartiallyChecked, Qt::PartiallyChecked, 2},
    };
    // All three boxes get the same state within a row, so these names and the keys below need not
    // be in matching order.
    const char* boxes[] = {"pchkDisableHierarchy", "pchkVerifyFileStatus", "pchkResolveSymbolicLinks"};
    const char* keys[] = {"Disable Directory Tree Detection", "Verify Retrieve File Status", "Resolve Symbolic Links"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // NeverSet leaves the keys out of the file altogether, and its 2 is the default that then
        // applies. The branch hangs on the row's name, so renaming the row changes what it tests.
        if (strcmp(c.name, "NeverSet") != 0) {
            std::string lines;
            for (const char* key : keys)
                lines += twtest::Dword(key, c.stored);
            bed.Put("switch", "S:\"Transfer Protocol Name\"=SFTP\n" + lines);
        } else {
            bed.Put("switch", "S:\"Transfer Protocol Name\"=SFTP\n");
        }
        auto session = bed.Load("switch");
        std::vector<Qt::CheckState> shown;
        // Starts as true so that the check below fails if the callback never ran.
        bool utf8Tristate = true;
        EXPECT_EQ(1, OkOnPage(session.Get(), {"File Transfer"}, [&](SessionOptionsDialog& d) {
            for (const char* name : boxes) {
                auto* box = Widget<QCheckBox>(d, name);
                shown.push_back(box->checkState());
                box->setCheckState(c.set);
            }
            utf8Tristate = Widget<QCheckBox>(d, "pchkDisplayFilenamesUsingUTF8")->isTristate();
        }, {}));
        for (Qt::CheckState state : shown)
            EXPECT_EQ(state, c.shownAs);
        EXPECT_FALSE(utf8Tristate);
        bed.Save(*session);
        // Lets go of the session before the file is read; from here the checks rest on the text
        // that Save wrote, not on values in memory.
        session = VUnknownPointer<SessionConfig>();
        std::string ini = bed.Ini("switch");
        for (const char* key : keys)
            EXPECT_TRUE(twtest::Holds(ini, twtest::Dword(key, c.saved))) << key << "\n" << ini;
    }
}

TEST_F(SessionPages, InitialRemoteFolderReachesTheTransferProtocol)
{
    // Once over SFTP and once over FTP, so the folder has to reach the settings of either
    // protocol.
    for (const char* path : {"web01", "files"}) {
        auto session = bed.Load(path);
        EXPECT_EQ(1, OkOnPage(session.Get(), {"File Transfer"}, [&](SessionOptionsDialog& d) {
            auto* edit = Widget<QLineEdit>(d, "peditDirectory");
            // "/srv" or "/pub" from SetUp. Checked before the edit is overwritten, as an empty
            // edit would mean that the stored folder was never read.
            EXPECT_FALSE(edit->text().isEmpty()) << "shows the stored folder";
            edit->setText("/srv/changed");
            Widget<QCheckBox>(d, "pchkDisplayFilenamesUsingUTF8")->setChecked(true);
        }, {}));
        bed.Save(*session);
        session = VUnknownPointer<SessionConfig>();
        std::string ini = bed.Ini(path);
        EXPECT_TRUE(twtest::Holds(ini, twtest::Text("Initial Directory", "/srv/changed"))) << path << ini;
        EXPECT_TRUE(twtest::Holds(ini, twtest::Dword("Filenames Always Use UTF8", 1))) << path;
    }
}

struct PgpCase {
    const char* name;
    bool on;
    const char* upload;
    const char* download;
    bool accepted;
};

TEST_F(SessionPages, PgpCommands)
{
    // OK is refused only when the switch is on and both edits are completely empty. One command is
    // enough, whichever it is, and three blanks count as text because nothing is trimmed.
    const PgpCase cases[] = {
        {"OnWithoutCommands", true, "", "", false},
        {"OnWithDownloadOnly", true, "", "gpg --decrypt-secret", true},
        {"OnWithBlanks", true, "   ", "", true},
        {"OffWithoutCommands", false, "", "", true},
        {"OnWithBoth", true, "gpg --encrypt-secret", "gpg --decrypt-secret", true},
    };
    for (const PgpCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = bed.Load("web01");
        std::vector<twtest::SeenBox> boxes;
        bool focused = false;
        QString page;
        int result = OkOnPage(session.Get(), {"File Transfer", "Advanced"},
                              [&](SessionOptionsDialog& d) {
                                  // Every row sets all three controls, because accepted rows are
                                  // saved to "web01" and the next row loads what they left behind.
                                  Widget<QCheckBox>(d, "pchkUsePgpForAllTransfers")->setChecked(c.on);
                                  Widget<QLineEdit>(d, "peditPgpUploadCommand")->setText(c.upload);
                                  Widget<QLineEdit>(d, "peditPgpDownloadCommand")->setText(c.download);
                              },
                              {kOk}, &boxes, 0, [&](SessionOptionsDialog& d) {
                                  // With both commands missing, the focus goes to the upload edit,
                                  // the first of the two.
                                  focused = d.focusWidget() == d.findChild<QLineEdit*>("peditPgpUploadCommand");
                                  page = twtest::CurrentText(d);
                              });
        EXPECT_EQ(result, c.accepted ? 1 : 2);
        if (!c.accepted) {
            // An ASSERT, since the next line would index an empty vector if no box had come.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].code, 0xE1380034u);
            EXPECT_TRUE(focused);
            EXPECT_EQ(page, "Advanced");
            // Skips the save, so a refused row leaves nothing in the file for the rows after it.
            continue;
        }
        EXPECT_TRUE(boxes.empty());
        bed.Save(*session);
        session = VUnknownPointer<SessionConfig>();
        std::string ini = bed.Ini("web01");
        // The sample commands contain "secret" only for this search: finding the word would mean
        // that a command was stored in plain text.
        EXPECT_EQ(ini.find("secret"), std::string::npos) << ini;
        // Reads the file back into a new object, so the comparison covers the full way through
        // encrypting, saving, loading and decrypting. The three blanks must survive it unchanged.
        auto again = bed.Load("web01");
        EXPECT_STREQ(DecryptWithConfigPassphrase(again->m_pgpUpload).GetString(), c.upload);
        EXPECT_STREQ(DecryptWithConfigPassphrase(again->m_pgpDownload).GetString(), c.download);
        EXPECT_EQ(again->m_pgpForAll.GetValue(), c.on);
    }
}

TEST_F(SessionPages, PgpWithoutThePassphraseLeavesTheCommandsAlone)
{
    {
        // Done while the passphrase is still available, because the command has to be stored
        // encrypted before it can become unreadable.
        auto session = bed.Load("web01");
        session->m_pgpForAll.SetValue(true);
        EncryptWithConfigPassphrase(session->m_pgpUpload, "gpg --encrypt");
        bed.Save(*session);
    }
    // Taken before the passphrase goes away, as the reference for the comparison at the end.
    std::string before = bed.Ini("web01");
    ConfigPassphraseHolder::Instance().Reset();
    SetConfigPassphraseUnavailable(1);
    auto session = bed.Load("web01");
    std::vector<bool> enabled;
    // Not empty at first, so that an empty value later proves the edit was really read.
    QString upload = "x";
    std::vector<twtest::SeenBox> boxes;
    // Stored on, with commands it cannot read: OK still leaves the page.
    EXPECT_EQ(1, OkOnPage(session.Get(), {"File Transfer", "Advanced"}, [&](SessionOptionsDialog& d) {
        for (const char* name : {"pchkUsePgpForAllTransfers", "peditPgpUploadCommand", "peditPgpDownloadCommand",
                                 "plblPgpUploadCommand", "plblPgpDownloadCommand"})
            enabled.push_back(Widget<QWidget>(d, name)->isEnabled());
        upload = Widget<QLineEdit>(d, "peditPgpUploadCommand")->text();
    }, {kOk}, &boxes));
    // One entry for each of the five names in the loop above; the number has to change with that
    // list.
    EXPECT_EQ(enabled, std::vector<bool>(5, false));
    EXPECT_TRUE(upload.isEmpty());
    // Switch on and both edits empty is just what PgpCommands sees refused. Here it must pass,
    // since the user cannot fill in disabled edits and would be stuck on the page.
    EXPECT_TRUE(boxes.empty());
    bed.Save(*session);
    session = VUnknownPointer<SessionConfig>();
    // The whole file is compared, so neither the switch nor the encrypted command may be altered.
    // Writing the empty edit back would wipe a command that is merely unreadable at the moment.
    EXPECT_EQ(bed.Ini("web01"), before);
}

// One text for the mask with the box it should raise; `text` is compared only when `code` is not
// 0.
struct MaskCase {
    const char* name;
    const char* typed;
    uint32_t code;   // 0: accepted
    const char* text;
};

TEST_F(SessionPages, CreationMasks)
{
    // Each refusal has its own box. "8" is no octal digit; "1000" is 512, one more than 0777,
    // which is 511; fourteen sevens need 42 bits and do not fit into 32. An empty mask is allowed.
    const MaskCase cases[] = {
        {"Octal", "022", 0, ""},
        {"NotOctal", "8", 0xE104006C, "Invalid octal digit."},
        {"TooLarge", "1000", 0xE104006D, "Invalid octal value."},
        {"PastThirtyTwoBits", "77777777777777", 0xE104006E, "Octal value is out of range."},
        {"Empty", "", 0, ""},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = bed.Load("files");
        std::vector<twtest::SeenBox> boxes;
        int result = OkOnPage(session.Get(), {"File Transfer", "FTP/SFTP"}, [&](SessionOptionsDialog& d) {
            Widget<QLineEdit>(d, "peditUmask")->setText(c.typed);
        }, {kOk}, &boxes);
        EXPECT_EQ(result, c.code ? 2 : 1);
        if (c.code) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].code, c.code);
            EXPECT_EQ(twtest::BoxText(boxes[0]), c.text);
            EXPECT_STREQ(session->m_fileCreationMask.GetValue().GetString(), "") << "nothing written";
        } else {
            // Stored as text exactly as typed: "022" keeps its leading zero and is not turned into
            // a number.
            EXPECT_STREQ(session->m_fileCreationMask.GetValue().GetString(), c.typed);
        }
    }
}

TEST_F(SessionPages, ServerParametersShownAndSaved)
{
    // Three values the page cannot show as they are: 20 lies past the fifteen systems (0 to 14),
    // the zone is in the wrong case, and 7 matches no conversion.
    bed.Put("odd", "S:\"Transfer Protocol Name\"=FTP\n" + twtest::Dword("Operating System", 20) +
                       twtest::Text("Time Zone", "europe/paris") + twtest::Dword("File System Case", 7));
    bed.Put("unknownzone", "S:\"Transfer Protocol Name\"=FTP\n" + twtest::Text("Time Zone", "Mars/Olympus"));
    std::vector<std::string> systems;
    QString zone, conversion;
    auto odd = bed.Load("odd");
    EXPECT_EQ(1, OkOnPage(odd.Get(), {"File Transfer", "FTP/SFTP"}, [&](SessionOptionsDialog& d) {
        auto* list = Widget<QComboBox>(d, "pcomboOperatingSystem");
        for (int i = 0; i < list->count(); ++i)
            systems.push_back(list->itemText(i).toStdString());
        // An unknown system falls back to the first entry instead of leaving the list without a
        // selection.
        EXPECT_EQ(list->currentIndex(), 0);
        zone = Widget<QComboBox>(d, "pcomboTimeZone")->currentText();
        conversion = Widget<QComboBox>(d, "pcomboFilenameConversion")->currentText();
    }, {}));
    EXPECT_EQ(systems, (std::vector<std::string>{"Automatic detect", "UNIX", "VMS", "Windows NT", "MSDOS", "MacOS",
                                                 "pSOS", "MVS", "NetWare", "VOS", "VM", "OS/400", "SOS",
                                                 "Cisco/Juniper", "NetScreen/Juniper ScreenOS"}));
    // The zone is found regardless of case and shown in its proper spelling, which OK then also
    // writes.
    EXPECT_EQ(zone, "Europe/Paris");
    EXPECT_EQ(conversion, "Preserve case");
    // The user changed nothing, yet OK on a page that was shown replaces the odd values by what it
    // displayed. APageNeverShownWritesNothing covers the opposite case.
    EXPECT_EQ(odd->m_operatingSystem.GetValue(), 0u);
    EXPECT_STREQ(odd->m_timeZone.GetValue().GetString(), "Europe/Paris");
    EXPECT_EQ(odd->m_fileSystemCase.GetValue(), 0u);

    auto unknown = bed.Load("unknownzone");
    EXPECT_EQ(1, OkOnPage(unknown.Get(), {"File Transfer", "FTP/SFTP"}, [&](SessionOptionsDialog& d) {
        zone = Widget<QComboBox>(d, "pcomboTimeZone")->currentText();
        // A lower bound instead of an exact number, so that zones can come and go without breaking
        // the test.
        EXPECT_GT(Widget<QComboBox>(d, "pcomboTimeZone")->count(), 300);
    }, {}));
    EXPECT_EQ(zone, "Automatic detect");
    // An unknown zone is not preserved: the page falls back to automatic detection, which is
    // stored as an empty text.
    EXPECT_STREQ(unknown->m_timeZone.GetValue().GetString(), "");
}

TEST_F(SessionPages, MaskFollowsTheTransferProtocolAndTheLock)
{
    struct Case {
        const char* protocol;
        bool enabled;
    };
    for (Case c : {Case{"SFTP", false}, Case{"SCP", false}, Case{"FTP", true}, Case{"FTP/SSL (implicit)", true},
                   Case{"FTP/SSL (explicit)", true}}) {
        bed.Store("p", c.protocol);
        auto session = bed.Load("p");
        // Starts as the opposite of what is expected, so the row fails if the callback never sets
        // it.
        bool enabled = !c.enabled;
        RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
            // Read without selecting the page first: the edit exists and has its state as soon as
            // the dialog is open.
            enabled = Widget<QLineEdit>(d, "peditUmask")->isEnabled();
        });
        EXPECT_EQ(enabled, c.enabled) << c.protocol;
    }
    // Locked: only the name conversion may change, and the disabled mask is
    // still checked and written.
    bed.Put("locked", "S:\"Transfer Protocol Name\"=FTP\n" + twtest::Text("File Creation Mask", "8"));
    auto session = bed.Load("locked");
    std::vector<bool> enabled;
    std::vector<twtest::SeenBox> boxes;
    EXPECT_EQ(2, OkOnPage(session.Get(), {"File Transfer", "FTP/SFTP"}, [&](SessionOptionsDialog& d) {
        for (const char* name : {"pcomboOperatingSystem", "pcomboTimeZone", "peditUmask", "pcomboFilenameConversion"})
            enabled.push_back(Widget<QWidget>(d, name)->isEnabled());
    }, {kOk}, &boxes, 1));
    // In the order of the names above; the last one is the name conversion.
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].code, 0xE104006Cu);
}

TEST_F(SessionPages, APageNeverShownWritesNothing)
{
    // Each of these is a value that a shown page would change or refuse: 20 and 7 would become 0,
    // the zone would be respelled, 5 would become 2 and the mask "8" would stop OK.
    bed.Put("odd", "S:\"Transfer Protocol Name\"=FTP\n" + twtest::Dword("Operating System", 20) +
                       twtest::Text("Time Zone", "europe/paris") + twtest::Dword("File System Case", 7) +
                       twtest::Dword("Resolve Symbolic Links", 5) + twtest::Text("File Creation Mask", "8"));
    {
        // One load and save without a dialog puts the file into the form that Save produces.
        // Without it, differences from the hand-written text could be mistaken for changes made by
        // a page.
        auto session = bed.Load("odd");
        bed.Save(*session);
    }
    std::string before = bed.Ini("odd");
    auto session = bed.Load("odd");
    // No page is selected before OK, so even the bad mask raises no objection and the result is 1.
    EXPECT_EQ(1, RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) { twtest::PressOk(d); }));
    bed.Save(*session);
    session = VUnknownPointer<SessionConfig>();
    EXPECT_EQ(bed.Ini("odd"), before);
}

TEST_F(SessionPages, LeavingAPageChecksItAndCancelAsksNoPage)
{
    auto session = bed.Load("files");
    QString stayed;
    twtest::SeenBox onLeave;
    // Both start as true, so only a watch that really saw no box can turn them to false.
    bool askedOnCancel = true, askedOnClose = true;
    EXPECT_EQ(2, RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"File Transfer", "FTP/SFTP"});
        Widget<QLineEdit>(d, "peditUmask")->setText("8");
        {
            // The block ends this watch before the one for Cancel is made, so the box raised on
            // leaving is not counted against Cancel.
            twtest::MessageBoxWatch watch(kOk);
            d.GetTree()->setCurrentItem(twtest::TreeItem(d, {"Connection"}));
            twtest::Settle();
            twtest::Settle();
            onLeave = watch.seen();
        }
        // The tree was told to go to "Connection" but must be back on the page with the bad mask.
        stayed = twtest::CurrentText(d);
        twtest::MessageBoxWatch watch(kOk);
        // The "8" is still in the edit, so a check on Cancel would be bound to raise a box.
        twtest::PressCancel(d);
        twtest::Settle();
        askedOnCancel = watch.seen().shown;
    }));
    EXPECT_EQ(onLeave.code, 0xE104006Cu);
    EXPECT_EQ(stayed, "FTP/SFTP");
    EXPECT_FALSE(askedOnCancel);

    // The same again through closing the window, which has to behave like the Cancel button:
    // result 2 and no question.
    EXPECT_EQ(2, RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"File Transfer", "FTP/SFTP"});
        Widget<QLineEdit>(d, "peditUmask")->setText("8");
        twtest::MessageBoxWatch watch(kOk);
        d.close();
        twtest::Settle();
        askedOnClose = watch.seen().shown;
    }));
    EXPECT_FALSE(askedOnClose);
}

}  // namespace
