// The configuration folder question: which folders it accepts, the reason
// it gives for the others, and the dialog as the user meets it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/base/platform_utils.h"
#include "halyard/app/config_folder_dialog.h"
#include "support/temp_dir.h"
#include "tests/options/screenshot_support.h"
#include "app_bed.h"

using Halyard::ConfigFolderBase;
using Halyard::ConfigFolderDialog;

namespace {

using twtest::AppShotFolder;

// The tests that build a dialog call this first, since a widget needs the toolkit running; the
// tests of ConfigFolderBase create no widget and go without it.
void App() { twtest::HalyardToolkit(); }

// Records the refusals instead of showing them.
class RecordingDialog : public ConfigFolderDialog {
public:
    using ConfigFolderDialog::ConfigFolderDialog;
    // The text is copied into a string of the recorder's own, so it can be read after the report
    // is gone. With no message box to wait for, the click that caused the refusal returns to the
    // test.
    void ShowRefusal(VReportMessageParams& report) override { refusals.push_back(report.GetText()); }
    std::vector<std::string> refusals;
};

TEST(ConfigFolder, AMissingFolderUnderAWritableOneIsMadeAndAccepted)
{
    twtest::TempDir dir("cfgfolder");
    VString folder;
    VReportMessageParams report;
    // Two levels are missing here, "new" and "deeper", so making just the last one would not be
    // enough.
    ASSERT_TRUE(ConfigFolderBase::Validate(dir.File("new/deeper"), folder, report)) << report.GetText();
    struct stat info;
    EXPECT_EQ(stat(dir.File("new/deeper").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST(ConfigFolder, RefusedFoldersNameTheFolderAndTheReason)
{
    twtest::TempDir dir("cfgfolder");
    const std::string file = dir.Write("plain", "x");
    VString folder;
    VReportMessageParams report;
    EXPECT_FALSE(ConfigFolderBase::Validate(file, folder, report));
    EXPECT_EQ(report.GetCode(), 0xE133000Cu);
    // The quotes are part of the search, so the message has to hold the whole path and nothing
    // more between them.
    EXPECT_NE(std::string(report.GetText()).find("'" + file + "'"), std::string::npos) << report.GetText();

    // Below a folder of mode 555 nothing can be made, unless the user
    // passes every permission check.
    mkdir(dir.File("locked").c_str(), 0555);
    // The umask can take bits from the mode given to mkdir; chmod sets exactly 0555.
    chmod(dir.File("locked").c_str(), 0555);
    VReportMessageParams denied;
    bool accepted = ConfigFolderBase::Validate(dir.File("locked/conf"), folder, denied);
    // Root passes the permission checks, so for root neither the answer nor the code is tested.
    if (geteuid() != 0) {
        EXPECT_FALSE(accepted);
        EXPECT_EQ(denied.GetCode(), 0xE133000Bu) << denied.GetText();
    }
    // With write permission back, entries in the folder can be removed again.
    chmod(dir.File("locked").c_str(), 0755);
}

TEST(ConfigFolder, ATildeIsTheHomeFolder)
{
    VString home;
    ASSERT_TRUE(GetHomeFolder(home));
    // Just the tilde is replaced: with a home of /home/u, "~/conf" becomes "/home/u/conf".
    EXPECT_EQ(std::string(ConfigFolderBase::Expand("~/conf").GetString()), std::string(home.GetString()) + "/conf");
}

TEST(ConfigFolder, TheExplanationCarriesTheRegisteredSignAfterTheProductName)
{
    std::string text = ConfigFolderBase::Explanation("Halyard").GetString();
    // Seven letters and one byte make the eight compared. The sign is the single Latin-1 byte 174;
    // in UTF-8 it would take two bytes and the comparison would fail.
    EXPECT_EQ(text.substr(0, 8), std::string("Halyard") + char(174));
    EXPECT_NE(text.find("Pressing Cancel will exit the application"), std::string::npos);
    // The space directly after the five letters shows that another product name gets no sign.
    EXPECT_EQ(std::string(ConfigFolderBase::Explanation("Other").GetString()).substr(0, 6), "Other ");
}

TEST(ConfigFolderDialog, ShowsTheFolderRefusesAFileAndAcceptsAUsableFolder)
{
    App();
    twtest::TempDir dir("cfgfolder");
    const std::string file = dir.Write("plain", "x");
    RecordingDialog dialog(VString(file.c_str()), QIcon(), nullptr);
    dialog.show();
    // The height checked below means something only once the window is shown and laid out.
    twtest::UntilShown(&dialog);
    auto* edit = dialog.findChild<QLineEdit*>("peditDirectory");
    auto* buttons = dialog.findChild<QDialogButtonBox*>("pbtnOkCancel");
    auto* explanation = dialog.findChild<QLabel*>("plabelExplanationText");
    ASSERT_TRUE(edit && buttons && explanation);
    EXPECT_EQ(edit->text().toStdString(), file);
    EXPECT_EQ(dialog.windowTitle(), "Halyard");
    dialog.grab().save(QString::fromStdString(AppShotFolder() + "/config_folder_dialog.png"));
    // The whole explanation is visible.
    EXPECT_GE(explanation->height(), explanation->heightForWidth(explanation->width()));

    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // Fatal on failure, because the next line reads the first element.
    ASSERT_EQ(dialog.refusals.size(), 1u);
    EXPECT_NE(dialog.refusals[0].find("The folder is not valid"), std::string::npos);
    EXPECT_TRUE(dialog.isVisible()) << "a refused folder keeps the dialog open";
    EXPECT_EQ(edit->text().toStdString(), file) << "with the text unchanged";

    // Typed keys are inserted into the text already there, so the refused path has to go first.
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(dir.File("fresh")));
    int result = -1;
    // DoModal blocks until the dialog is answered, so the key press is queued beforehand and
    // delivered by the event loop that DoModal runs.
    QTimer::singleShot(0, [&] { QTest::keyClick(edit, Qt::Key_Return); });
    result = dialog.DoModal();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::string(dialog.GetFolder().GetString()), dir.File("fresh"));
}

TEST(ConfigFolderDialog, CancelAndEscapeAnswerTwo)
{
    App();
    for (bool escape : {false, true}) {
        RecordingDialog dialog(VString("/tmp"), QIcon(), nullptr);
        // Capturing by reference works because the timer fires inside DoModal, while this round's
        // dialog and flag still exist.
        QTimer::singleShot(0, [&] {
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Cancel)->click();
        });
        EXPECT_EQ(dialog.DoModal(), 2) << (escape ? "Escape" : "Cancel");
        EXPECT_TRUE(dialog.refusals.empty());
    }
}

}  // namespace
