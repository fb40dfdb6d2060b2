// The manual download and upload dialogs and the resume prompt: which local
// paths pass, the transfer types a mask offers and what confirming yields,
// where a browse starts, and the resume prompt's answers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "../../foundation/qt_test_loop.h"
#include "../../options/screenshot_support.h"
#include "portage/dialogs/manual_transfer_dialogs.h"
#include "portage/dialogs/resume_prompt_dialog.h"
#include "support/case_names.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// The dialogs with their choosers answered by the test.
template <class Dialog>
class Scripted : public Dialog {
public:
    using Dialog::Dialog;
    // Holds the path handed to every browse in call order, cancelled browses included, so a test
    // can check both where a chooser opened and how often.
    std::vector<std::string> startedAt;
    std::string answer;   // empty: the chooser is cancelled

protected:
    // Neither method is marked override, because the template wraps both dialogs. The two classes
    // below carry the keyword, so a signature that matches no virtual method fails to compile
    // there.
    bool ChooseFolder(VString& folder) { return Choose(folder); }
    bool ChooseFile(VString& path) { return Choose(path); }

private:
    bool Choose(VString& path)
    {
        // The argument carries the start path in and the chosen path out, so it must be recorded
        // before the answer overwrites it.
        startedAt.push_back(path.GetString());
        // A cancelled browse returns false with the argument untouched, which lets the caller's
        // path be checked for staying as it was.
        if (answer.empty())
            return false;
        path = answer.c_str();
        return true;
    }
};

class ScriptedDownload : public Scripted<DownloadDialog> {
public:
    using Scripted<DownloadDialog>::Scripted;
    // Public, and naming its parent explicitly: an unqualified ChooseFolder here would call itself
    // without end.
    bool ChooseFolder(VString& folder) override { return Scripted<DownloadDialog>::ChooseFolder(folder); }
};
class ScriptedUpload : public Scripted<UploadDialog> {
public:
    using Scripted<UploadDialog>::Scripted;
    bool ChooseFile(VString& path) override { return Scripted<UploadDialog>::ChooseFile(path); }
};

class ManualTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        // The upload cases need a file that really exists, both to pass the local path check and
        // as the start of a browse.
        folder.Write("exists.bin", "data");
    }
    twtest::TempDir folder{"manual"};
};

struct PathCase {
    const char* name;
    bool download;
    // The marker is replaced at run time, since the temporary folder's path is not known when the
    // static table is built.
    std::string local;   // "{dir}" is the test's folder
    std::string warning;   // empty: accepted
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class LocalPaths : public ManualTransferTest, public ::testing::WithParamInterface<PathCase> {};

// Drives OnOK directly instead of running the dialog modally, then compares the warning shown, the
// dialog's result and the caller's variables with the row.
TEST_P(LocalPaths, AreCheckedWhenConfirmed)
{
    const PathCase& c = GetParam();
    std::string local = c.local;
    // The marker counts as a prefix only. "{dir}/new.bin" becomes the folder's path plus
    // "/new.bin", and a bare "{dir}" becomes the path alone because substr(5) is then empty. An
    // empty string compares unequal and stays empty.
    if (local.compare(0, 5, "{dir}") == 0)
        local = folder.path() + local.substr(5);
    VString remote(""), path(""), typed(local.c_str());
    int32_t type = -1;
    std::unique_ptr<VDialog> dialog;
    if (c.download)
        dialog.reset(new DownloadDialog(remote, path, type));
    else
        dialog.reset(new UploadDialog(remote, path, type));
    // The local side is the "To" edit of a download and the "From" edit of an upload. The dialog
    // was built with an empty path, so whatever reaches path later comes from this text.
    dialog->findChild<QLineEdit*>(c.download ? "peditTo" : "peditFrom")->setText(QString::fromStdString(local));
    // Must exist before OnOK, so that it is already watching when a warning box appears.
    twtest::MessageBoxWatch watch;
    dialog->OnOK();
    // A warning ends the wait as soon as it is seen, with 3000 as the limit. For an accepted path
    // the condition should stay false, so the shorter 100 is waited out to give an unexpected box
    // time to show.
    twtest::PumpUntil([&] { return watch.seen().shown; }, c.warning.empty() ? 100 : 3000);
    EXPECT_EQ(watch.seen().text.toStdString(), c.warning);
    if (!c.warning.empty()) {
        EXPECT_EQ(watch.seen().icon, QMessageBox::Warning);
    }
    // A QDialog's result starts out as Rejected, so for a bad path this shows that OnOK did not
    // accept the dialog.
    EXPECT_EQ(dialog->result(), c.warning.empty() ? QDialog::Accepted : QDialog::Rejected);
    // Written before the check, whatever its outcome; the remote path is
    // never checked.
    EXPECT_EQ(std::string(path.GetString()), local);
    // An empty remote path goes along with every row, including the accepted ones.
    EXPECT_EQ(std::string(remote.GetString()), "");
}

// A download may name a file that does not exist yet, but its folder must exist. An upload needs
// an existing target and tells a missing folder from a missing file by the text. A folder by
// itself is accepted in both directions.
const PathCase kPathCases[] = {
    {"DownloadEmpty", true, "", "Invalid local path specified."},
    {"DownloadMissingFolder", true, "{dir}/missing/new.bin", "Invalid local path specified."},
    {"DownloadNewNameInAFolder", true, "{dir}/new.bin", ""},
    {"DownloadIntoAFolder", true, "{dir}", ""},
    {"UploadEmpty", false, "", "Invalid local path specified."},
    {"UploadMissingFolder", false, "{dir}/missing/exists.bin", "Invalid local path specified."},
    {"UploadMissingFile", false, "{dir}/nothing.bin", "Invalid filename."},
    {"UploadAFolder", false, "{dir}", ""},
    {"UploadAFile", false, "{dir}/exists.bin", ""},
};
INSTANTIATE_TEST_SUITE_P(Paths, LocalPaths, ::testing::ValuesIn(kPathCases), twtest::NameOfCase());

// Checks the link between mask, preset type and list. Comparing the rows, 1 in the mask offers the
// default entry, 2 offers ASCII and 8 offers Binary, so 9 = 1 + 8 leaves ASCII out.
TEST_F(ManualTransferTest, TheMaskDecidesTheTypesOffered)
{
    // The selected field is a position in the filtered list, while confirmed is the type value: -1
    // for default, 1 for ASCII, 2 for Binary. In the first row type 1 is not offered by mask 9, so
    // position 0 is selected and confirming gives -1. In the last row -1 is not offered, so ASCII
    // at position 0 gives 1.
    struct Case {
        const char* name;
        int32_t mask;
        int32_t type;
        std::vector<std::string> entries;
        int selected;
        int32_t confirmed;
    } cases[] = {
        {"DefaultAndBinary", 9, 1, {"Use default transfer types", "Binary"}, 0, -1},
        {"AllBinary", 11, 2, {"Use default transfer types", "ASCII", "Binary"}, 2, 2},
        {"AllAscii", 11, 1, {"Use default transfer types", "ASCII", "Binary"}, 1, 1},
        {"NoDefault", 10, -1, {"ASCII", "Binary"}, 0, 1},
    };
    for (const Case& c : cases) {
        for (bool download : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (download ? " download" : " upload"));
            // An existing folder passes the local check of both dialogs, so OnOK below can reach
            // the transfer type.
            VString remote("/srv/a.txt"), local(folder.path().c_str());
            // The dialog writes its answer back through this variable. A fresh copy per run keeps
            // the download's answer from becoming the upload's preset.
            int32_t type = c.type;
            std::unique_ptr<VDialog> dialog;
            if (download)
                dialog.reset(new DownloadDialog(remote, local, type, c.mask));
            else
                dialog.reset(new UploadDialog(remote, local, type, c.mask));
            auto* combo = dialog->findChild<QComboBox*>("pcomboTransferType");
            std::vector<std::string> entries;
            for (int i = 0; i < combo->count(); ++i)
                entries.push_back(combo->itemText(i).toStdString());
            EXPECT_EQ(entries, c.entries);
            EXPECT_EQ(combo->currentIndex(), c.selected);
            // The remote path sits in the edit opposite the local one, so the names are swapped
            // compared with the path test.
            EXPECT_EQ(dialog->findChild<QLineEdit*>(download ? "peditFrom" : "peditTo")->text().toStdString(),
                      "/srv/a.txt");
            dialog->OnOK();
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(type, c.confirmed);
        }
    }
}

// Separates the path the dialog holds from the text in its edit: a browse starts from the held
// path, and a chosen path replaces both.
TEST_F(ManualTransferTest, BrowsingStartsFromTheHeldPathAndReplacesTheEdit)
{
    // The file does not exist but its folder does, which is enough for the download browse to
    // start in that folder.
    VString remote("/srv/a.bin"), local((folder.path() + "/sub-missing.bin").c_str());
    int32_t type = -1;
    ScriptedDownload download(remote, local, type);
    auto* to = download.findChild<QLineEdit*>("peditTo");
    // Text that differs from the held path. If the browse started from the edit, this would turn
    // up in startedAt.
    to->setText("/typed/elsewhere");
    download.answer = "";
    download.findChild<QToolButton*>("pbtnBrowse")->click();
    EXPECT_EQ(to->text().toStdString(), "/typed/elsewhere") << "a cancelled browse changes nothing";
    download.answer = "/chosen";
    download.findChild<QToolButton*>("pbtnBrowse")->click();
    // The folder of the held path (a new name in the test's folder); the
    // file name is dropped.
    EXPECT_EQ(download.startedAt, (std::vector<std::string>{folder.path(), folder.path()}));
    EXPECT_EQ(to->text().toStdString(), "/chosen");
    // The caller's variable already has the chosen path although OK was never pressed.
    EXPECT_EQ(std::string(local.GetString()), "/chosen");

    // Unlike the download, the upload hands its chooser the full path with the file name, so the
    // current file can be the starting point.
    VString upLocal((folder.path() + "/exists.bin").c_str());
    ScriptedUpload upload(remote, upLocal, type);
    // No such file was created, yet the edit takes the name: a browse result is not checked for
    // existence at this point.
    upload.answer = folder.path() + "/other.bin";
    upload.findChild<QToolButton*>("pbtnBrowse")->click();
    EXPECT_EQ(upload.startedAt, std::vector<std::string>{folder.path() + "/exists.bin"});
    EXPECT_EQ(upload.findChild<QLineEdit*>("peditFrom")->text().toStdString(), folder.path() + "/other.bin");
}

// One way of answering the resume prompt, with the values expected in the caller's variables and
// from DoModal afterwards.
struct ResumeCase {
    const char* name;
    const char* radio;   // null: Esc
    bool clearBox;
    int32_t choice;
    bool showAgain;
    int result;
};
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class ResumeAnswers : public ManualTransferTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeAnswers, AreWrittenOnlyOnOk)
{
    const ResumeCase& c = GetParam();
    // None of the radio buttons stands for 7, so finding it afterwards proves that Esc wrote
    // nothing.
    int32_t choice = 7;
    bool showAgain = true;
    ResumePromptDialog dialog("<b>host</b>", "/srv/big.bin", "/home/me/big.bin", &choice, &showAgain);
    // Set up before DoModal, which blocks until the dialog closes; the callback plays the user
    // from inside that modal loop.
    twtest::ModalWatch watch([&](QDialog* shown) {
        if (c.radio == nullptr) {
            twtest::PressEscape(shown);
            return;
        }
        shown->findChild<QRadioButton*>(c.radio)->setChecked(true);
        if (c.clearBox)
            shown->findChild<QCheckBox*>("pchkPromptToResume")->setChecked(false);
        shown->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(choice, c.choice);
    EXPECT_EQ(showAgain, c.showAgain);
    auto* host = dialog.findChild<QLabel*>("plblHostAddress");
    // The host name contains markup on purpose. Plain text format makes the label show the tags
    // literally instead of rendering them as bold.
    EXPECT_EQ(host->text().toStdString(), "<b>host</b>");
    EXPECT_EQ(host->textFormat(), Qt::PlainText);
}

// The buttons yield 0 for now, 1 for later and 2 for never. DoModal returns 1 for OK and 2 for
// Esc, and clearing the box turns showAgain off.
const ResumeCase kResumeCases[] = {
    {"OkWithTheDefaults", "pradioResumeNow", false, 0, true, 1},
    {"Later", "pradioResumeLater", false, 1, true, 1},
    {"NeverAndDoNotAsk", "pradioResumeNever", true, 2, false, 1},
    {"EscapeKeepsThePresets", nullptr, false, 7, true, 2},
};
INSTANTIATE_TEST_SUITE_P(Answers, ResumeAnswers, ::testing::ValuesIn(kResumeCases), twtest::NameOfCase());

TEST_F(ManualTransferTest, ResumePromptShortensLongPathsToItsWidth)
{
    // 5 + 300 + 8 = 313 characters, far more than a dialog 420 pixels wide can show on one line.
    std::string longPath = "/srv/" + std::string(300, 'x') + "/big.bin";
    int32_t choice = 0;
    bool again = true;
    ResumePromptDialog dialog("host", longPath.c_str(), "<multiple>", &choice, &again);
    // Sized before it is shown, so the shortening works against a known width and not the dialog's
    // preferred one.
    dialog.resize(420, 300);
    dialog.show();
    twtest::UntilShown(&dialog);
    std::string shown = dialog.findChild<QLabel*>("plblSrcPath")->text().toStdString();
    EXPECT_LT(shown.size(), longPath.size());
    EXPECT_NE(shown.find("..."), std::string::npos) << shown;
    // A text that fits is left whole, and its angle brackets are not taken for a tag.
    EXPECT_EQ(dialog.findChild<QLabel*>("plblDstPath")->text().toStdString(), "<multiple>");
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("pradioResumeNow")->isChecked());
}

// The DISABLED_ prefix makes GoogleTest skip this in a normal run; the last test of the file asks
// for it by name.
TEST_F(ManualTransferTest, DISABLED_Screenshots)
{
    VString remote("/srv/data/report.pdf"), local("/home/me/Downloads");
    int32_t type = -1;
    DownloadDialog download(remote, local, type);
    UploadDialog upload(remote, local, type, 9);
    int32_t choice = 0;
    bool again = true;
    ResumePromptDialog resume("files.example.test", "/srv/data/very/long/path/to/the/archive/backup-2026.tar.gz",
                              "/home/me/Downloads/backup-2026.tar.gz", &choice, &again);
    struct Shot {
        QWidget* dialog;
        const char* name;
    };
    for (Shot shot : {Shot{&download, "manual_download"}, Shot{&upload, "manual_upload"},
                      Shot{&resume, "resume_prompt"}}) {
        shot.dialog->show();
        twtest::UntilShown(shot.dialog);
        twtest::SaveScreenshot(shot.dialog, shot.name);
        shot.dialog->hide();
    }
}

TEST(ManualTransferScreens, UnderXvfb)
{
    // The filter must match the fixture and test name above, and the list must match the names
    // given to SaveScreenshot.
    twtest::RunScreenshotsUnderXvfb("ManualTransferTest.DISABLED_Screenshots",
                                    {"manual_download", "manual_upload", "resume_prompt"});
}

}  // namespace
