// The file client's transfer pages of the global options: the folder
// entries, bandwidth and parallel transfers of "Options"; the type, action
// and retry controls of "File Transfer"; the permissions and log file of
// "Advanced".
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "config/report_capture.h"
#include "support/peer.h"
#include "support/process.h"
#include "options/global_options/file_transfer_page.h"
#include "options/global_options/global_options_support.h"
#include "options/global_options/transfer_advanced_page.h"
#include "options/global_options/transfer_options_page.h"

namespace {

using namespace twtest;

// Runs tables of entries against the three transfer pages. Most tests build a fresh GlobalConfig,
// make the page from it, set widgets found by object name, call UpdateData, and then compare the
// return value, the message boxes and the stored options. A few run the whole dialog instead, to
// cover OK and moving between pages. Options must be set before the page is made, because it loads
// them then, and a MessageBoxWatch must exist before the step that may open a box. The
// TransferPages fixture supplies a scratch folder that is also the current folder.
const auto kYes = QMessageBox::Yes;
const auto kNo = QMessageBox::No;
const auto kOk = QMessageBox::Ok;

// Turns the markers of a table row into real folders, so that the static rows can name folders
// known only at run time: with scratch /tmp/x, "<s>/a/b" becomes "/tmp/x/a/b". The text is taken
// by value, so the row itself keeps its markers.
std::string Fill(std::string text, const std::string& scratch, const std::string& cwd)
{
    // Each search starts again at the front of the text, so a folder's name must not contain the
    // marker it replaces, or the loop would not end.
    for (auto pair : {std::make_pair(std::string("<s>"), scratch), std::make_pair(std::string("<cwd>"), cwd)})
        for (size_t at = text.find(pair.first); at != std::string::npos; at = text.find(pair.first))
            text.replace(at, pair.first.size(), pair.second);
    return text;
}

std::string Stored(GlobalConfig& config, const char* option) { return config.GetText(option).GetString(); }

// Sets up a folder holding a plain file and a subfolder "dl", makes it the current folder so that
// relative entries resolve there, and names it in TWGO_SCRATCH for entries with a path variable.
// The current folder and the environment belong to the whole process, so the tests depend on the
// destructor going back.
class TransferPages : public ::testing::Test {
protected:
    TransferPages()
    {
        scratch.Write("plain.txt", "a file\n");
        mkdir(scratch.File("dl").c_str(), 0755);
        char buffer[4096];
        // Saved before the chdir, since the destructor needs the folder the process started in.
        oldCwd_ = getcwd(buffer, sizeof buffer);
        EXPECT_EQ(0, chdir(scratch.path().c_str()));
        // Read back instead of copied from scratch.path(), because getcwd gives the folder with
        // symbolic links resolved and the two texts may differ.
        cwd = getcwd(buffer, sizeof buffer);
        // The last argument replaces a value left by an earlier test, whose scratch folder was
        // another one.
        setenv("TWGO_SCRATCH", scratch.path().c_str(), 1);
    }
    // The body of a destructor runs before the members are destroyed, so the process has left the
    // scratch folder by the time the TempDir goes.
    ~TransferPages() override { EXPECT_EQ(0, chdir(oldCwd_.c_str())); }

    GlobalOptionsBed bed;
    TempDir scratch{"transfer_pages"};
    std::string cwd;

private:
    std::string oldCwd_;
};

TEST_F(TransferPages, FolderEntriesAreCheckedOnlyWhenChangedAndStoredAsAccepted)
{
    struct {
        const char* name;
        const char* option;
        const char* edit;
        std::string before;   // stored before the page is made
        std::string typed;    // null-like "=" leaves the entry as loaded
        std::vector<QMessageBox::StandardButton> answers;
        // The codes of the expected boxes in order; an empty list means that no box may appear.
        std::vector<uint32_t> codes;
        bool accepted;
        // What the option holds after UpdateData. For a refused row this is the value from before;
        // for "dl" it is the full path, not the typed text.
        std::string stored;
        // A folder that must exist afterwards, or empty when there is none to look for.
        std::string made;
    } cases[] = {
        {"empty_passes", "Default Download Directory", "peditDownloadDirectory", "<s>/dl", "", {}, {}, true, "", ""},
        {"vanished_unchanged", "Default Download Directory", "peditDownloadDirectory", "<s>/gone", "=", {}, {},
         true, "<s>/gone", ""},
        {"relative_full_path_accepted", "Initial Local Folder", "peditInitialFolder", "", "dl", {kYes}, {0x613800D4},
         true, "<cwd>/dl", ""},
        {"missing_made", "Cache Directory", "peditCacheDirectory", "", "<s>/a/b", {kYes}, {0x613800D6}, true,
         "<s>/a/b", "<s>/a/b"},
        {"missing_kept", "Cache Directory", "peditCacheDirectory", "", "<s>/not/there", {kNo}, {0x613800D6}, true,
         "<s>/not/there", ""},
        {"regular_file_refused", "Default Download Directory", "peditDownloadDirectory", "<s>/dl", "<s>/plain.txt",
         {kOk}, {0xE1380014}, false, "<s>/dl", ""},
        {"path_variable_as_typed", "Default Download Directory", "peditDownloadDirectory", "", "%TWGO_SCRATCH%/dl",
         {}, {}, true, "%TWGO_SCRATCH%/dl", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalConfig config(nullptr, kProductFileClient);
        config.SetText(c.option, Fill(c.before, scratch.path(), cwd).c_str());
        config.SetNumber("MRU Count", 4);
        GlobalOptionsPage page(config);
        page.show();
        auto* edit = Widget<QLineEdit>(page, c.edit);
        // Leaving the entry alone is a case of its own: "<s>/gone" does not exist, yet passes
        // without a box because it is still the text that was loaded.
        if (c.typed != "=")
            edit->setText(QString::fromStdString(Fill(c.typed, scratch.path(), cwd)));
        // Another value, to see whether anything was written.
        Widget<QLineEdit>(page, "peditAnonymousPassword")->setText("guest@example.net");
        // A row that expects no box still gets an answer ready. An unexpected box is then closed
        // and shows up in the comparison of codes, instead of holding up the run.
        MessageBoxWatch watch(c.answers.empty() ? std::vector<QMessageBox::StandardButton>{kOk} : c.answers);
        EXPECT_EQ(page.UpdateData(), c.accepted);
        EXPECT_EQ(BoxCodes(watch.all()), c.codes);
        EXPECT_EQ(Stored(config, c.option), Fill(c.stored, scratch.path(), cwd));
        // The password is valid in each row, so finding it empty after a refusal shows that one
        // bad folder stops the whole page from being written.
        EXPECT_EQ(Stored(config, "Anonymous Password"), c.accepted ? "guest@example.net" : "");
        if (!c.accepted) {
            EXPECT_EQ(page.focusWidget(), edit) << "the refused entry has the focus";
        } else {
            // An accepted entry shows what was stored, so the relative "dl" has turned into the
            // full path in the widget too.
            EXPECT_EQ(edit->text().toStdString(), Fill(c.stored, scratch.path(), cwd));
        }
        // For "<s>/a/b" neither level exists at first, so finding the inner folder shows that the
        // missing parent was made as well.
        if (!c.made.empty()) {
            struct stat status;
            EXPECT_EQ(0, stat(Fill(c.made, scratch.path(), cwd).c_str(), &status));
        }
    }
}

TEST_F(TransferPages, ARelativeFolderAcceptedWhenOkIsPressedOnTheOptionsPageIsStoredInFull)
{
    std::vector<SeenBox> boxes;
    int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, {"File Transfer", "Options"});
        Widget<QLineEdit>(dialog, "peditDownloadDirectory")->setText("dl");
        MessageBoxWatch watch(kYes);
        PressOk(dialog);
        boxes = watch.all();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(BoxCodes(boxes), std::vector<uint32_t>{0x613800D4});
    // The full path no longer depends on the current folder of the process that later reads the
    // option.
    EXPECT_EQ(Stored(bed.Global(), "Default Download Directory"), cwd + "/dl");
}

TEST_F(TransferPages, TheBrowseButtonsTitleTheChooserAndKeepAPathVariable)
{
    GlobalConfig config(nullptr, kProductFileClient);
    GlobalOptionsPage page(config);
    page.show();
    std::vector<std::string> titles;
    // Accepts each chooser with the same folder, so any difference between the entries afterwards
    // comes from what they held before.
    ModalWatch watch([&](QDialog* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        if (!chooser)
            return;
        titles.push_back(chooser->windowTitle().toStdString());
        // The folder the entry already names.
        chooser->setDirectory(QString::fromStdString(scratch.File("dl")));
        chooser->selectFile(QString::fromStdString(scratch.File("dl")));
        modal->accept();
    });
    auto* download = Widget<QLineEdit>(page, "peditDownloadDirectory");
    // Expands to the very folder the chooser returns. As the choice names the same place, the
    // typed form is kept, while the cache entry, not filled in here, receives the full path.
    download->setText("%TWGO_SCRATCH%/dl");
    Widget<QToolButton>(page, "pbtnLocalFolder")->click();
    Widget<QToolButton>(page, "pbtnDownloadDirectory")->click();
    Widget<QToolButton>(page, "pbtnCacheDirectory")->click();
    // Each click returns only after its chooser has closed, so the titles stand in click order,
    // and comparing the whole list also proves one chooser for each button.
    EXPECT_EQ(titles, (std::vector<std::string>{"Select a local folder:",
                                                "Select a folder to be used as the download directory:",
                                                "Select a folder to be used as the cache directory:"}));
    EXPECT_EQ(download->text(), "%TWGO_SCRATCH%/dl") << "the typed variable stays";
    EXPECT_EQ(Widget<QLineEdit>(page, "peditCacheDirectory")->text().toStdString(), scratch.File("dl"));
}

TEST_F(TransferPages, AnExpansionErrorWhileBrowsingIsReportedAndNothingShows)
{
    GlobalConfig config(nullptr, kProductFileClient);
    GlobalOptionsPage page(config);
    page.show();
    bool shown = false;
    // No chooser is expected. Should one open, it is noted and rejected, so the test fails at the
    // check instead of waiting on it.
    ModalWatch watch([&](QDialog* modal) {
        shown = true;
        modal->reject();
    });
    // Must exist before the click, as the error arrives as a report and not as a message box.
    ReportCapture reports;
    auto* cache = Widget<QLineEdit>(page, "peditCacheDirectory");
    cache->setText("/tmp/%Q");
    Widget<QToolButton>(page, "pbtnCacheDirectory")->click();
    Settle();
    EXPECT_FALSE(shown);
    // The entry is read by index below, so the test stops here when nothing was reported.
    ASSERT_EQ(reports.entries.size(), 1u);
    EXPECT_EQ(reports.entries[0].topic, 101);
    EXPECT_EQ(reports.entries[0].code, 0xE1040065u);
    EXPECT_EQ(cache->text(), "/tmp/%Q");
}

TEST_F(TransferPages, BandwidthParallelTransfersAndThePasswordAsTyped)
{
    GlobalConfig config(nullptr, kProductFileClient);
    config.SetNumber("Bandwidth Limit", 64);
    GlobalOptionsPage page(config);
    page.show();
    auto* bandwidth = Widget<QLineEdit>(page, "peditBandwidthLimit");
    EXPECT_EQ(bandwidth->text(), "64");
    bandwidth->clear();
    // Typed key by key because setText is not subject to a line edit's validator. The "-" and the
    // "x" are dropped and the digits stay, which gives 12.
    QTest::keyClicks(bandwidth, "-1x2");
    EXPECT_EQ(bandwidth->text(), "12") << "only non-negative numbers can be typed";
    auto* parallel = Widget<QSpinBox>(page, "pspinMaximumParallelTransfers");
    // A spin box moves a value outside its range to the nearest bound, so 0 becomes 1.
    parallel->setValue(0);
    EXPECT_EQ(parallel->value(), 1);
    auto* password = Widget<QLineEdit>(page, "peditAnonymousPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    ASSERT_TRUE(page.UpdateData());
    EXPECT_EQ(config.GetNumber("Bandwidth Limit"), 12);
    EXPECT_EQ(config.GetNumber("Maximum Parallel Transfers"), 1);
    // The option holds 12 from the save above, so reading 0 next proves that an empty entry is
    // written as zero and not passed over.
    bandwidth->clear();
    ASSERT_TRUE(page.UpdateData());
    EXPECT_EQ(config.GetNumber("Bandwidth Limit"), 0) << "empty is no limit";
}

TEST(GlobalFileTransferPage, PromptForTypeDisablesTheAllFilesBoxAndKeepsItsState)
{
    App();
    struct {
        const char* name;
        // The type is stored as a number from 1 to 3 in these rows, so choosing "Prompt for type"
        // must read back as 3.
        int stored;
        const char* shown;
        bool enabled;
    } cases[] = {
        {"ascii", 1, "ASCII", true},
        {"binary", 2, "Binary", true},
        {"prompt", 3, "Prompt for type", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalConfig config(nullptr, kProductFileClient);
        config.SetTransferType(c.stored);
        // Set before the page is made, so the box starts checked and any loss of its state along
        // the way shows.
        config.SetFlag("Use Default Transfer Type For All Files", true);
        GlobalFileTransferPage page(config);
        auto* type = Widget<QComboBox>(page, "pcomboTransferType");
        auto* all = Widget<QCheckBox>(page, "pchkboxUseTypeForAllFiles");
        EXPECT_EQ(type->currentText().toStdString(), c.shown);
        EXPECT_EQ(all->isEnabled(), c.enabled);
        // In the "prompt" row this picks what is already shown, and the box must stay disabled. In
        // the other rows it is a real change, which must disable the box at once.
        Choose(type, "Prompt for type");
        EXPECT_FALSE(all->isEnabled());
        EXPECT_TRUE(all->isChecked()) << "disabled, not cleared";
        Choose(type, "Binary");
        EXPECT_TRUE(all->isEnabled());
        EXPECT_TRUE(all->isChecked());
        // Ends on the choice that disables the box, so that the save below runs with the box
        // disabled but still checked.
        Choose(type, "Prompt for type");
        ASSERT_TRUE(page.UpdateData());
        EXPECT_EQ(config.GetTransferType(), 3);
        EXPECT_TRUE(config.GetFlag("Use Default Transfer Type For All Files")) << "the kept state is saved";
    }
}

TEST(GlobalFileTransferPage, ListsStoreTheirIndexAndAValueOutsideThemIsKept)
{
    App();
    struct {
        const char* name;
        const char* combo;
        const char* option;
        // Differs from the picked index in each row that picks one, so a page that wrote nothing
        // would be noticed: "confirm" starts at 3 and must end at 0.
        int stored;
        int pick;   // -1: none
        int written;
        // The number of list items. It shows which stored values have no item: with 4 items the
        // indexes are 0 to 3, so a stored 4 is outside.
        int count;
    } cases[] = {
        {"confirm", "pcomboExistingFileAction", "Overwrite Action", 3, 0, 0, 4},
        {"always", "pcomboExistingFileAction", "Overwrite Action", 0, 1, 1, 4},
        {"never", "pcomboExistingFileAction", "Overwrite Action", 0, 2, 2, 4},
        {"if_older", "pcomboExistingFileAction", "Overwrite Action", 0, 3, 3, 4},
        {"resume_kept", "pcomboExistingFileAction", "Overwrite Action", 4, -1, 4, 4},
        {"resume_replaced", "pcomboExistingFileAction", "Overwrite Action", 4, 1, 1, 4},
        {"upload_prompt", "pcomboRemoteEditUploadAction", "Remote Edit Upload Action", 2, 0, 0, 3},
        {"upload_always", "pcomboRemoteEditUploadAction", "Remote Edit Upload Action", 0, 1, 1, 3},
        {"upload_never", "pcomboRemoteEditUploadAction", "Remote Edit Upload Action", 0, 2, 2, 3},
        {"upload_outside_kept", "pcomboRemoteEditUploadAction", "Remote Edit Upload Action", 9, -1, 9, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalConfig config(nullptr, kProductFileClient);
        config.SetNumber(c.option, c.stored);
        GlobalFileTransferPage page(config);
        auto* combo = Widget<QComboBox>(page, c.combo);
        EXPECT_EQ(combo->count(), c.count);
        // Without a pick the list is not touched, and a stored value such as 9 must survive the
        // save although no item stands for it.
        if (c.pick >= 0)
            combo->setCurrentIndex(c.pick);
        ASSERT_TRUE(page.UpdateData());
        EXPECT_EQ(config.GetNumber(c.option), c.written);
    }
    // The rows above check indexes only. The texts are checked here in order, because the index is
    // what gets stored and a reordered list would change the meaning of saved options.
    GlobalConfig config(nullptr, kProductFileClient);
    GlobalFileTransferPage page(config);
    auto* actions = Widget<QComboBox>(page, "pcomboExistingFileAction");
    auto* uploads = Widget<QComboBox>(page, "pcomboRemoteEditUploadAction");
    EXPECT_EQ(actions->itemText(0), "Confirm overwrite");
    EXPECT_EQ(actions->itemText(1), "Always overwrite");
    EXPECT_EQ(actions->itemText(2), "Never overwrite");
    EXPECT_EQ(actions->itemText(3), "Overwrite if older");
    EXPECT_EQ(uploads->itemText(0), "Prompt");
    EXPECT_EQ(uploads->itemText(1), "Always upload");
    EXPECT_EQ(uploads->itemText(2), "Never upload");
}

TEST(GlobalFileTransferPage, RetriesKeepTheirRangesAndCloseOnDisconnectHasItsGlobalName)
{
    GlobalOptionsBed bed;
    GlobalFileTransferPage page(bed.Global());
    auto* attempts = Widget<QSpinBox>(page, "pspinboxRetryAttempts");
    auto* delay = Widget<QSpinBox>(page, "pspinboxRetryDelay");
    // Nothing has been set on the bed, so 20 and 10 are the defaults. They are read before the
    // entries are changed.
    EXPECT_EQ(attempts->value(), 20);
    EXPECT_EQ(delay->value(), 10);
    EXPECT_EQ(attempts->minimum(), 0);
    EXPECT_EQ(attempts->maximum(), 32000);
    EXPECT_EQ(delay->minimum(), 0);
    EXPECT_EQ(delay->maximum(), 32400);
    // Zero is the lowest value of both ranges and differs from both defaults, so it also shows
    // that zero is stored as a number and not taken as unset.
    attempts->setValue(0);
    delay->setValue(0);
    Widget<QCheckBox>(page, "pchkboxCloseOnDisconnect")->setChecked(true);
    ASSERT_TRUE(page.UpdateData()) << "this page never refuses";
    EXPECT_EQ(bed.Global().GetRetryAttempts(), 0);
    EXPECT_EQ(bed.Global().GetRetryDelay(), 0);
    std::string file = bed.SaveAndRead();
    // Numbers are saved with D: and eight digits, and the checked box is written as 1.
    EXPECT_NE(file.find("D:\"Close on Disconnect\"=00000001"), std::string::npos) << file;
    EXPECT_NE(file.find("D:\"Retry Attempts\"=00000000"), std::string::npos) << file;
}

TEST(GlobalAdvancedOptionsPage, PermissionsAreCheckedFileEntryFirstAndStoredAsTyped)
{
    App();
    // The highest value accepted here is octal 7777. "10000" has valid digits but is one above it,
    // "8" and "-1" fail on a character, and the long run of sevens is too large to convert, so the
    // three messages stand for three different failures.
    struct {
        const char* name;
        const char* file;
        const char* directory;
        const char* message;   // null: accepted
        const char* focused;
    } cases[] = {
        {"file_644", "644", "", nullptr, nullptr},
        {"leading_zero", "0755", "0755", nullptr, nullptr},
        {"top", "7777", "7777", nullptr, nullptr},
        {"empty", "", "", nullptr, nullptr},
        {"too_big", "10000", "", "Invalid octal value.", "peditFilePermissions"},
        {"digit_8", "8", "", "Invalid octal digit.", "peditFilePermissions"},
        {"letters", "rw-", "", "Invalid octal digit.", "peditFilePermissions"},
        {"negative", "-1", "", "Invalid octal digit.", "peditFilePermissions"},
        {"too_long", "777777777777777777777", "", "Octal value is out of range.", "peditFilePermissions"},
        {"directory_bad", "644", "9", "Invalid octal digit.", "peditDirectoryPermissions"},
        {"file_before_directory", "10000", "9", "Invalid octal value.", "peditFilePermissions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalConfig config(nullptr, kProductFileClient);
        // A valid value from before, which must still be there after a refusal.
        config.SetText("File Permissions", "600");
        GlobalAdvancedOptionsPage page(config);
        page.show();
        Widget<QLineEdit>(page, "peditFilePermissions")->setText(c.file);
        Widget<QLineEdit>(page, "peditDirectoryPermissions")->setText(c.directory);
        // An unrelated option changed in each row: it must be stored with an accepted page and
        // left alone with a refused one.
        Widget<QCheckBox>(page, "pchkKeepAlive")->setChecked(true);
        MessageBoxWatch watch(kOk);
        EXPECT_EQ(page.UpdateData(), c.message == nullptr);
        if (c.message) {
            // Exactly one box, also for "file_before_directory", where both entries are wrong: the
            // check stops at the file entry and never reaches the other.
            ASSERT_EQ(watch.all().size(), 1u);
            EXPECT_EQ(BoxText(watch.seen()), c.message);
            EXPECT_EQ(watch.seen().icon, QMessageBox::Warning);
            EXPECT_EQ(watch.seen().parent, nullptr);
            // The focus goes to the entry that was refused, which tells the two entries apart when
            // their messages are the same.
            EXPECT_EQ(page.focusWidget(), Widget<QWidget>(page, c.focused));
            EXPECT_EQ(Stored(config, "File Permissions"), "600") << "nothing written";
            EXPECT_FALSE(config.GetFlag("Keep Alive"));
        } else {
            EXPECT_TRUE(watch.all().empty());
            EXPECT_EQ(Stored(config, "File Permissions"), c.file);
            EXPECT_EQ(Stored(config, "Directory Permissions"), c.directory);
            EXPECT_TRUE(config.GetFlag("Keep Alive"));
        }
    }
}

// Shared by the rows that expect code 0x613800A4, so the whole text, with its blank line and tab,
// is compared each time.
const char kIllegalText[] =
    "The log filename cannot contain any of the following illegal characters:\n\n\t\\ / : *? \" < >";

TEST_F(TransferPages, TheLogFileIsCheckedOnlyWhileLoggingIsOnAndStoredAsTyped)
{
    // The rows need a folder that exists, both as the parent of good file names and as a path that
    // is itself a folder and so cannot be the log file.
    mkdir(scratch.File("logs").c_str(), 0755);
    struct {
        const char* name;
        // The last row types the same path as "missing_folder" but with logging off. It is
        // accepted, so the box alone decides whether the path is checked.
        bool logging;
        std::string typed;
        uint32_t code;   // 0: accepted
        const char* text;
    } cases[] = {
        {"existing_folder", true, "<s>/logs", 0x613800A2, "Invalid log file path specified."},
        {"missing_folder", true, "<s>/nowhere/client.log", 0x613800A2, "Invalid log file path specified."},
        {"vertical_bar", true, "<s>/logs/a|b.log", 0x613800A4, kIllegalText},
        {"question_mark", true, "<s>/logs/a?.log", 0x613800A4, kIllegalText},
        {"date_code", true, "<s>/logs/client-%Y%M%D.log", 0, nullptr},
        {"plain", true, "<s>/logs/client.log", 0, nullptr},
        {"off_invalid_kept", false, "<s>/nowhere/client.log", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalConfig config(nullptr, kProductFileClient);
        GlobalAdvancedOptionsPage page(config);
        page.show();
        Widget<QCheckBox>(page, "pchkEnableLogFile")->setChecked(c.logging);
        auto* edit = Widget<QLineEdit>(page, "peditLogFile");
        // Fill replaces only its own markers, so "%Y%M%D" reaches the entry unchanged and the
        // stored text can be compared with it.
        std::string typed = Fill(c.typed, scratch.path(), cwd);
        edit->setText(QString::fromStdString(typed));
        MessageBoxWatch watch(kOk);
        // The code doubles as the expected outcome: 0 means that UpdateData accepts the page and
        // no box opens.
        EXPECT_EQ(page.UpdateData(), c.code == 0);
        if (c.code) {
            ASSERT_EQ(watch.all().size(), 1u);
            EXPECT_EQ(watch.seen().code, c.code);
            EXPECT_EQ(BoxText(watch.seen()), c.text);
            EXPECT_EQ(page.focusWidget(), edit);
            EXPECT_EQ(Stored(config, "Log File"), "") << "nothing written";
        } else {
            EXPECT_TRUE(watch.all().empty());
            // Holds for the row with logging off too, so a path that would be refused is still
            // kept for later.
            EXPECT_EQ(Stored(config, "Log File"), typed) << "as typed, not expanded";
            EXPECT_EQ(config.GetFlag("Enable Log File"), c.logging);
        }
    }
}

// Run as an ordinary account by the test below: a folder it cannot write.
TEST(GlobalAdvancedOptionsPage, DISABLED_AFolderThisUserCannotWriteIsRefused)
{
    // The folder comes from the parent test through the environment, so a run without that
    // variable stops at the next line.
    const char* folder = getenv("TWGO_READ_ONLY");
    ASSERT_TRUE(folder);
    App();
    GlobalConfig config(nullptr, kProductFileClient);
    GlobalAdvancedOptionsPage page(config);
    Widget<QCheckBox>(page, "pchkEnableLogFile")->setChecked(true);
    Widget<QLineEdit>(page, "peditLogFile")->setText(QString(folder) + "/client.log");
    MessageBoxWatch watch(kOk);
    EXPECT_FALSE(page.UpdateData());
    // A different code from that of a missing folder: the folder exists here and only the right to
    // write is lacking.
    EXPECT_EQ(watch.seen().code, 0x613800A3u);
    EXPECT_EQ(BoxText(watch.seen()), "The log file folder specified is not writable.");
}

// Permission checks do not hold back root, so the check runs in a child process that can take
// another user id. The child is this same test program, told to run the one disabled test above,
// and its exit code and output are what is judged.
TEST_F(TransferPages, ALogFolderThisUserCannotWriteIsRefused)
{
    std::string folder = scratch.File("read_only");
    mkdir(folder.c_str(), 0555);
    // The mode given to mkdir is reduced by the umask, while chmod sets exactly the bits asked
    // for.
    chmod(folder.c_str(), 0555);
    char self[4096] = {};
    // readlink does not end its text with a null. The buffer starts as zeros and its last byte is
    // held back, so the path is always terminated.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::vector<std::string> argv = {self,
                                     "--gtest_filter=GlobalAdvancedOptionsPage.DISABLED_AFolderThisUserCannotWriteIsRefused",
                                     "--gtest_also_run_disabled_tests"};
    if (getuid() == 0) {
        // Root writes anywhere: the row runs as the test account.
        chmod(scratch.path().c_str(), 0755);
        // Put in front of the program's own path, so that setpriv changes the user and group and
        // then starts the test with the remaining arguments.
        argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    // The offscreen platform lets the child create its widgets without a display, and HOME points
    // to a folder that does not depend on the parent's account.
    ProcessResult child = RunProcess(argv, "",
                                     {{"TWGO_READ_ONLY", folder}, {"QT_QPA_PLATFORM", "offscreen"},
                                      {"HOME", "/tmp"}, {"XDG_RUNTIME_DIR", ""}});
    EXPECT_EQ(child.exitCode, 0) << child.output << child.errors;
    // Exit code 0 is not enough, because a filter that matches no test also ends with 0. The
    // summary line shows that the one test did run and pass.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

TEST(GlobalAdvancedOptionsPage, TheLogEntryFollowsTheBoxAtOnceAndTheLabelStaysEnabled)
{
    App();
    GlobalConfig config(nullptr, kProductFileClient);
    GlobalAdvancedOptionsPage page(config);
    page.show();
    auto* box = Widget<QCheckBox>(page, "pchkEnableLogFile");
    auto* edit = Widget<QLineEdit>(page, "peditLogFile");
    auto* browse = Widget<QToolButton>(page, "pbtnLogFileBrowse");
    // Logging is off in a fresh configuration, so both controls start disabled.
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(browse->isEnabled());
    // Set without a click: the entry follows the state, not a count of clicks.
    box->setChecked(false);
    EXPECT_FALSE(edit->isEnabled());
    // The box was cleared by code just before, so this click must turn it on. An entry that merely
    // flipped at each click would now be out of step.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(Widget<QLabel>(page, "plabelLogFile")->isEnabled());
}

TEST_F(TransferPages, TheLogBrowseIsASaveDialogStartingInTheDownloadDirectory)
{
    GlobalConfig config(nullptr, kProductFileClient);
    // A different option from the "Default Download Directory" of the Options page, and the one
    // the chooser's starting folder is compared with.
    config.SetText("Download Directory", scratch.File("dl").c_str());
    GlobalAdvancedOptionsPage page(config);
    page.show();
    // The browse button is enabled only while logging is on, and click() does nothing on a
    // disabled button.
    Widget<QCheckBox>(page, "pchkEnableLogFile")->setChecked(true);
    std::string title, folder;
    QStringList filters;
    bool save = false;
    ModalWatch watch([&](QDialog* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        if (!chooser)
            return;
        title = chooser->windowTitle().toStdString();
        // Read before selectFile, which may itself move the chooser to the folder of the chosen
        // file.
        folder = chooser->directory().absolutePath().toStdString();
        filters = chooser->nameFilters();
        save = chooser->acceptMode() == QFileDialog::AcceptSave;
        // The file does not exist yet. A save chooser accepts such a name, where one for existing
        // files would not.
        chooser->selectFile(QString::fromStdString(scratch.File("dl/new.log")));
        modal->accept();
    });
    Widget<QToolButton>(page, "pbtnLogFileBrowse")->click();
    EXPECT_EQ(title, "Log File");
    EXPECT_TRUE(save);
    EXPECT_EQ(folder, scratch.File("dl"));
    // The chooser's form of "All Files (*.*)|*.*||".
    EXPECT_EQ(filters, QStringList{"All Files (*)"});
    EXPECT_EQ(Widget<QLineEdit>(page, "peditLogFile")->text().toStdString(), scratch.File("dl/new.log"));
}

}  // namespace

namespace {

// Uses the number of boxes to tell when a page is checked: once when it is left, and not again
// when OK is pressed while another page is shown.
TEST_F(TransferPages, APageLeftHasWrittenItsValuesAndOkOnAnotherPageChecksOnlyThatOne)
{
    std::vector<SeenBox> leaving, ok;
    int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, {"File Transfer", "Options"});
        Widget<QLineEdit>(dialog, "peditCacheDirectory")->setText(QString::fromStdString(scratch.File("later")));
        {
            // Lives in its own block, so this watch is gone before the next one is made and the
            // two lists do not mix. The answer No keeps the path as typed.
            MessageBoxWatch watch(kNo);
            Select(dialog, {"General"});
            leaving = watch.all();
        }
        // Read while the dialog is still open, so the value can only have come from leaving the
        // page and not from OK.
        EXPECT_EQ(Stored(bed.Global(), "Cache Directory"), scratch.File("later")) << "written on leaving";
        MessageBoxWatch watch(kNo);
        PressOk(dialog);
        Settle();
        ok = watch.all();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(BoxCodes(leaving), std::vector<uint32_t>{0x613800D6}) << "the missing folder, asked once";
    // The cache folder was declined and not made, so a second check of the Options page would have
    // asked about it again.
    EXPECT_TRUE(ok.empty()) << "OK on General asks nothing of the Options page";
}

}  // namespace
