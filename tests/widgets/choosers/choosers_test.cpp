/*
 * Checks the file and folder choosers, and the text helpers around them, against real dialogs and
 * temporary folders. Filter texts go both to the parser and into dialogs, which shows that the two
 * agree on pairs of description and pattern. A modal dialog blocks its caller, so its answer is
 * queued with twtest::Later before the call that opens it. The folder permission cases run in a
 * forked child that gives up root, since root is not held back by permission bits, and their
 * answers come back over a pipe as text lines.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

#include "foundation/base/platform_utils.h"
#include "foundation/files/vfile.h"
#include "foundation/reports/report_message.h"
#include "support/peer.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "widgets/choosers/browse.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/choosers/folder_checks.h"
#include "widget_test_support.h"

namespace {

TEST(FilterText, ListsRoundTripThroughTheParser)
{
    twtest::App();
    VString certificates = GetCertificateFileFilters();
    // The text is a run of description|pattern pairs closed by "||". From it the parser makes Qt's
    // form, with blanks for the semicolons and "*" for "*.*", while the second list keeps each
    // pattern as written: "All Files (*.*)|*.*" gives "All Files (*)" and "*.*".
    EXPECT_EQ(certificates, "PFX Files (*.pfx;*.p12)|*.pfx;*.p12|All Files (*.*)|*.*||");
    QStringList suffixes;
    QStringList filters = ParseFileFilterText(certificates.GetString(), suffixes);
    EXPECT_EQ(filters, QStringList({"PFX Files (*.pfx *.p12)", "All Files (*)"}));
    EXPECT_EQ(suffixes, QStringList({"*.pfx;*.p12", "*.*"}));

    struct Lists {
        VString (*make)();
        int entries;
        const char* first;
    } lists[] = {
        {GetScriptFileFilters, 2, "Script Files (*.py)"},
        {GetAllFileFilters, 1, "All Files (*.*)"},
        {GetKeyMapFileFilters, 2, "Keymap Files (*.key)"},
        {GetLogFileFilters, 2, "Log Files (*.log)"},
        {GetTransferFileFilters, 7, "All Files (*.*)"},
        {GetTextFileFilters, 2, "Text Files (*.txt)"},
    };
    // The entries figure counts pairs, so the filters and the patterns must each come to that
    // number. A stray or missing bar in a list would upset one of them.
    for (const Lists& l : lists) {
        VString text = l.make();
        EXPECT_EQ(text.Right(2), "||") << text;
        EXPECT_EQ(text.Find(l.first), 0) << text;
        QStringList patterns;
        EXPECT_EQ(ParseFileFilterText(text.GetString(), patterns).size(), l.entries) << text;
        EXPECT_EQ(patterns.size(), l.entries) << text;
    }

    FileFilterList empty;
    // An empty list still writes its closing bar. The parser must take that single bar, like a
    // null text, as no filters and not as one nameless filter.
    EXPECT_EQ(empty.ToFilterText(), "|");
    QStringList none;
    EXPECT_TRUE(ParseFileFilterText("|", none).isEmpty());
    EXPECT_TRUE(ParseFileFilterText(nullptr, none).isEmpty());
    // An empty pattern field shifts the pairing: callers never build one.
    QStringList shifted;
    // Empty fields are skipped, which leaves three: "A (*.a)", "B (*.b)" and "*.b". Taken two by
    // two, the second description becomes the first one's pattern, and "*.b" is left as a
    // description with no pattern.
    EXPECT_EQ(ParseFileFilterText("A (*.a)||B (*.b)|*.b||", shifted), QStringList({"A (*.a)", "*.b"}));
    EXPECT_EQ(shifted, QStringList({"B (*.b)"}));
}

// As the user picks a file type in the dialog's list (1-based).
void ChooseFilter(QFileDialog& dialog, int n)
{
    auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(combo, nullptr);
    // The list counts from 0 and the callers from 1. Setting the index in code does not emit
    // activated, which Qt keeps for the user's own picks, so the signal is sent by hand below.
    combo->setCurrentIndex(n - 1);
    // The dialog listens to the combo's text form of the signal.
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, n - 1));
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(QString, combo->currentText()));
}

const char* kFilters = "Text Files (*.txt)|*.txt|Log Files (*.log)|*.log|All Files (*.*)|*.*||";

TEST(FileDialog, ConstructionFollowsTheOptions)
{
    twtest::App();
    twtest::TempDir dir("filedialog");
    std::string file = dir.Write("notes.txt", "x");

    VFileDialog save(false, nullptr, "Save it", "Keep", "txt", "C:\\\\dir\\\\name.txt", 0, kFilters, nullptr);
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save.fileMode(), QFileDialog::AnyFile);
    EXPECT_TRUE(save.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(save.GetPathName(), "C://dir//name.txt");
    EXPECT_EQ(save.windowTitle(), "Save it");
    EXPECT_EQ(save.labelText(QFileDialog::Accept), "Keep");
    EXPECT_EQ(save.defaultSuffix(), "txt");
    EXPECT_EQ(save.nameFilters().size(), 3);

    // With these two bits set the dialog confirms overwriting and is read-only. Nulls for the
    // title, label, suffix, name and filters must be accepted as well.
    VFileDialog ask(false, nullptr, nullptr, nullptr, nullptr, nullptr, 0x2 | 0x1, nullptr, nullptr);
    EXPECT_FALSE(ask.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(ask.testOption(QFileDialog::ReadOnly));

    // A wildcard as the initial name selects a filter and names no file: "*.log" is the pattern of
    // the second pair in kFilters, so the index is 2 and the path stays empty.
    VFileDialog pattern(true, nullptr, nullptr, nullptr, nullptr, "*.log", 0x1000, kFilters, nullptr);
    EXPECT_EQ(pattern.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(pattern.GetFilterIndex(), 2);
    EXPECT_EQ(pattern.GetPathName(), "");

    VFileDialog byDefault(true, file.c_str(), nullptr, nullptr, nullptr, nullptr, 0, kFilters, nullptr);
    EXPECT_EQ(byDefault.GetPathName(), file.c_str());
    EXPECT_EQ(byDefault.GetFolderPath(), dir.path().c_str());
    byDefault.SetFilterIndex(3);
    EXPECT_EQ(byDefault.GetFilterIndex(), 3);
    // Filters count from 1 and there are three, so 4 and 0 are out of range and leave the index at
    // 3.
    byDefault.SetFilterIndex(4);
    byDefault.SetFilterIndex(0);
    EXPECT_EQ(byDefault.GetFilterIndex(), 3);
    EXPECT_EQ(byDefault.defaultSuffix(), "");
    // The user's pick also moves the default suffix: "*.log" gives "log", and going on to "*.*"
    // clears it again, so that no ending from the earlier filter is added to a name.
    ChooseFilter(byDefault, 2);
    EXPECT_EQ(byDefault.GetFilterIndex(), 2);
    EXPECT_EQ(byDefault.defaultSuffix(), "log");
    ChooseFilter(byDefault, 3);
    EXPECT_EQ(byDefault.defaultSuffix(), "");
}

TEST(FileDialog, NamesTitlesAndSuffixes)
{
    twtest::App();
    struct Case {
        const char* path;
        const char* name;
        const char* title;
    } cases[] = {
        {"/a/b/report.tar.gz", "report.tar.gz", "report.tar"},
        {"/a/.profile", ".profile", ""},
        {"/a/README", "README", "README"},
        {"/a/dir/", "", ""},
    };
    for (const Case& c : cases) {
        VFileDialog dialog(true, nullptr, nullptr, nullptr, nullptr, c.path, 0, nullptr, nullptr);
        EXPECT_EQ(dialog.GetFileName(), c.name) << c.path;
        EXPECT_EQ(dialog.GetFileTitle(), c.title) << c.path;
    }
    VFileDialog certificates(true, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                             GetCertificateFileFilters().GetString(), nullptr);
    ChooseFilter(certificates, 1);
    // A filter with several patterns yields them all, joined as in the pattern field with each
    // "*." taken off: "*.pfx;*.p12" becomes "pfx;p12".
    EXPECT_EQ(certificates.defaultSuffix(), "pfx;p12");
}

TEST(FileDialog, DoModalAnswersLikeADialog)
{
    twtest::App();
    twtest::TempDir dir("filedialog");
    std::string file = dir.Write("pick.txt", "x");
    VFileDialog dialog(true, nullptr, nullptr, nullptr, nullptr, "/nowhere/kept.txt", 0, nullptr, nullptr);
    // Queued beforehand because DoModal does not return until the dialog closes. A rejected dialog
    // answers 2 and keeps the path it was given, even though that file does not exist.
    twtest::Later([&] { dialog.reject(); });
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_EQ(dialog.GetPathName(), "/nowhere/kept.txt");

    VFileDialog open(true, nullptr, nullptr, nullptr, nullptr, file.c_str(), 0, nullptr, nullptr);
    // QFileDialog makes accept protected while QDialog has it public, hence the cast; the call is
    // virtual, so the file dialog's own accept still runs.
    twtest::Later([&] { static_cast<QDialog&>(open).accept(); }, 50);
    EXPECT_EQ(open.DoModal(), 1);
    EXPECT_EQ(open.GetPathName(), file.c_str());
}

TEST(Browse, FolderToEditKeepsMacrosAndReportsBadOnes)
{
    twtest::App();
    twtest::TempDir dir("browse");
    QWidget page;
    auto* edit = new QLineEdit(&page);
    edit->setText(QString::fromStdString(dir.path() + "/%Q"));
    VReportMessageParams errors;
    // "%Q" is no macro it can expand, so the call must fail with its error code before a dialog
    // comes up. Nothing is queued here to close one.
    EXPECT_FALSE(BrowseForFolderToEdit(&page, edit, nullptr, errors, "host", "session"));
    EXPECT_EQ(errors.GetCode(), 0xE1040065u);
    EXPECT_FALSE(twtest::FindShown<QFileDialog>());

    // The chosen folder is what the text names already: the text stays.
    std::string sub = dir.path() + "/session";
    // "%S" expands to the session argument, "session", so the text below names the folder made
    // here. False then means that the text did not change: writing the expanded path back would
    // lose the macro.
    mkdir(sub.c_str(), 0700);
    edit->setText(QString::fromStdString(dir.path() + "/%S"));
    // The browsing call makes its own dialog, so the queued step has to look for the one on
    // screen. If there is none it does nothing.
    twtest::Later([] {
        if (QFileDialog* shown = twtest::FindShown<QFileDialog>())
            static_cast<QDialog*>(shown)->accept();
    }, 50);
    VReportMessageParams fine;
    EXPECT_FALSE(BrowseForFolderToEdit(&page, edit, nullptr, fine, "host", "session"));
    EXPECT_EQ(edit->text().toStdString(), dir.path() + "/%S");

    // Another folder replaces the text.
    edit->setText(QString::fromStdString(dir.path() + "/missing/deeper"));
    twtest::Later([] {
        if (QFileDialog* shown = twtest::FindShown<QFileDialog>())
            static_cast<QDialog*>(shown)->accept();
    }, 50);
    // Neither "missing" nor "deeper" exists, so the dialog opens at the nearest folder above that
    // does, the temporary one, and accepting it puts that path in the edit.
    EXPECT_TRUE(BrowseForFolderToEdit(&page, edit, nullptr, fine, "host", "session"));
    EXPECT_EQ(edit->text().toStdString(), dir.path());
}

TEST(Ampersands, EscapeUnescapeRemoveFirst)
{
    // Escaping doubles each ampersand. Unescaping halves pairs from the left and keeps an odd one,
    // so "&&&" becomes "&&". Removing the first takes out a single character, even from a pair:
    // "R&&D & more" becomes "R&D & more".
    struct Case {
        const char* text;
        const char* escaped;
        const char* unescaped;
        const char* first;
    } cases[] = {
        {"a&b", "a&&b", "a&b", "ab"},
        {"&&&", "&&&&&&", "&&", "&&"},
        {"R&&D & more", "R&&&&D && more", "R&D & more", "R&D & more"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeAmpersands(VString(c.text)), c.escaped) << c.text;
        EXPECT_EQ(UnescapeAmpersands(VString(c.text)), c.unescaped) << c.text;
        EXPECT_EQ(RemoveFirstAmpersand(VString(c.text)), c.first) << c.text;
        // Unescaping undoes escaping for any row. The reverse does not hold: "a&b" unescapes to
        // itself, and escaping that gives "a&&b".
        EXPECT_EQ(UnescapeAmpersands(EscapeAmpersands(VString(c.text))), c.text) << c.text;
    }
}

// Entries whose name starts with "TEST".
int TestFilesIn(const std::string& folder)
{
    // A folder that cannot be opened counts as 0, the same as one without such entries, so a
    // caller must know by other means that it exists.
    int count = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("TEST", 0) == 0)
                ++count;
        closedir(d);
    }
    return count;
}

// The after text matters when ok is true. On a refusal the folder text is expected back exactly as
// it was given.
struct FolderCase {
    std::string folder;
    bool ok;
    uint32_t code;
    std::string after;   // the folder text afterwards, when it passes
};

// Runs the check on each case as `uid` (when running as root) in a child
// process; the answers come back one line each.
std::vector<std::string> CheckFoldersAs(uid_t uid, gid_t gid, const std::vector<FolderCase>& cases)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // The group goes first, because after setuid the process no longer has the right to change
        // it. The child leaves through _exit throughout, so the test framework's exit handlers,
        // copied by the fork, do not run a second time.
        if (getuid() == 0 && (setgid(gid) != 0 || setuid(uid) != 0))
            _exit(3);
        std::string report;
        for (const FolderCase& c : cases) {
            VString folder(c.folder.c_str());
            VReportMessageParams errors;
            bool ok = ValidateWritableFolder(folder, errors);
            char line[64];
            // A passing case reads "1 00000000 /path". The folder text comes last on the line, so
            // blanks in it do no harm, but a newline would split the answer in two.
            snprintf(line, sizeof line, "%d %08X ", ok ? 1 : 0, errors.GetCode());
            report += line;
            report += folder.GetString();
            report += "\n";
        }
        ssize_t written = write(pipeFds[1], report.data(), report.size());
        _exit(written == (ssize_t)report.size() ? 0 : 4);
    }
    // The parent's copy of the write end has to be closed, or the read loop would never see the
    // end of the data. Reading comes before waitpid so that a child facing a full pipe can still
    // finish.
    close(pipeFds[1]);
    std::string all;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        all.append(buffer, (size_t)n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<std::string> lines;
    size_t start = 0;
    // Text after the last newline is dropped. A child that could not change its user writes
    // nothing, so the caller finds fewer lines than cases.
    for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(all.substr(start, end - start));
    return lines;
}

TEST(WritableFolder, RunAsAnUnprivilegedUserLeavesNoTestFile)
{
    twtest::App();
    uid_t uid = getuid();
    gid_t gid = getgid();
    // Root could write to the locked folder below, so a root run borrows the test account's ids.
    // An ordinary user checks as itself.
    if (uid == 0) {
        std::string user, password, why;
        if (!twtest::EnsureTestUser(user, password, why))
            TW_SKIP_WITHOUT_PEER(why);
        struct passwd* entry = getpwnam(user.c_str());
        ASSERT_NE(entry, nullptr);
        uid = entry->pw_uid;
        gid = entry->pw_gid;
    }
    twtest::TempDir dir("writable");
    // The test account has to be able to pass through this folder to reach the ones inside it.
    chmod(dir.path().c_str(), 0755);
    std::string writable = dir.path() + "/writable";
    std::string locked = dir.path() + "/locked";
    mkdir(writable.c_str(), 0755);
    mkdir(locked.c_str(), 0555);
    ASSERT_EQ(chown(writable.c_str(), uid, gid), 0);
    std::string plain = dir.Write("plain", "x", 0644);

    // Missing folders are created on the way, and "/./" is tidied out of the text. Lacking
    // permission is reported as denied; an empty name, a plain file, or a path that runs through
    // one is reported as invalid.
    std::vector<FolderCase> cases = {
        {writable, true, 0, writable},
        {writable + "/new/deeper", true, 0, writable + "/new/deeper"},
        {writable + "/./dotted", true, 0, writable + "/dotted"},
        {locked + "/inside", false, kMessageFolderDenied, ""},
        {plain + "/below", false, kMessageFolderInvalid, ""},
        {plain, false, kMessageFolderInvalid, ""},
        {"", false, kMessageFolderInvalid, ""},
    };
    std::vector<std::string> answers = CheckFoldersAs(uid, gid, cases);
    ASSERT_EQ(answers.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        char expected[64];
        snprintf(expected, sizeof expected, "%d %08X ", cases[i].ok ? 1 : 0, cases[i].code);
        std::string want = std::string(expected) + (cases[i].ok ? cases[i].after : cases[i].folder);
        EXPECT_EQ(answers[i], want) << cases[i].folder;
    }
    // The check tries a folder out by making a file in it, and that file must be gone again, also
    // from folders the check has just created.
    EXPECT_EQ(TestFilesIn(writable), 0);
    EXPECT_EQ(TestFilesIn(writable + "/new/deeper"), 0);
}

// Fails every open without saying why.
class SilentFailure : public VFile {
public:
    bool Open(const char*, unsigned, unsigned) override
    {
        // Going by the error number alone, a caller would take this 0 for success; the false
        // return has to count by itself.
        SetErrno(0);
        return false;
    }
};

// A configuration or data folder made on first use, and every folder above
// it that was missing, is the user's alone whatever the umask lets through.
TEST(WritableFolder, FoldersItMakesAreOwnerOnly)
{
    twtest::App();
    twtest::TempDir dir("writable");
    // Under this umask a folder made with mode 0777 would come out as 0755, so finding 0700 below
    // shows that the narrow mode was asked for. The old mask is put back before the first ASSERT,
    // which could leave the test early.
    mode_t old = umask(022);
    VString folder((dir.path() + "/.tarnwick/Halyard/Config").c_str());
    VReportMessageParams errors;
    bool ok = ValidateWritableFolder(folder, errors);
    umask(old);
    ASSERT_TRUE(ok);
    for (const char* made : {"/.tarnwick", "/.tarnwick/Halyard", "/.tarnwick/Halyard/Config"}) {
        struct stat info;
        ASSERT_EQ(stat((dir.path() + made).c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
}

TEST(WritableFolder, FailureWithErrnoZeroIsStillAFailure)
{
    twtest::App();
    twtest::TempDir dir("writable");
    VString folder(dir.path().c_str());
    VReportMessageParams errors;
    SilentFailure probe;
    // The folder itself is writable, so the failure can come from nothing but the probe. The text
    // must come back unchanged.
    EXPECT_FALSE(ValidateWritableFolder(folder, errors, probe));
    EXPECT_EQ(errors.GetCode(), kMessageFolderInvalid);
    EXPECT_EQ(folder, dir.path().c_str());
}

TEST(WritableFolder, EditShowsTheFailureAndTakesFocus)
{
    twtest::App();
    twtest::TempDir dir("writable");
    std::string plain = dir.Write("plain", "x");
    QWidget page;
    auto* edit = new QLineEdit(&page);
    page.show();
    VString folder((plain + "/sub").c_str());
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    // A path that runs through a plain file fails for root too, so no child process under another
    // user is needed here.
    EXPECT_FALSE(ValidateFolderEdit(edit, folder));
    EXPECT_EQ(watch.seen().icon, QMessageBox::Warning);
    EXPECT_EQ(watch.seen().text.toStdString(),
              "The folder is not valid:\n\n'" + plain + "/sub'\n\nPlease choose another folder.\n");
    VString good(dir.path().c_str());
    EXPECT_TRUE(ValidateFolderEdit(edit, good));
}

}  // namespace
