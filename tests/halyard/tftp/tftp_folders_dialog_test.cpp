// The TFTP folders dialog: its checks without a window, and the dialog as a
// user meets it, driven by object names, with a screenshot.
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

#include "support/temp_dir.h"

namespace {

using Halyard::TftpFoldersBase;
using Problem = TftpFoldersBase::Problem;

struct FolderCase {
    const char* name;
    const char* upload;    // under the test folder; "" stays empty
    const char* download;
    Problem problem;
    const char* text;      // part of what the user is told
};

const FolderCase kFolderCases[] = {
    {"BothEmpty", "", "", Problem::Empty, "needs both an upload folder and a download folder"},
    {"UploadEmpty", "", "down", Problem::Empty, "needs both"},
    {"DownloadMissing", "up", "gone", Problem::Missing, "/gone does not exist."},
    {"UploadIsAFile", "file", "down", Problem::Missing, "/file does not exist."},
    {"BothExist", "up", "down", Problem::None, ""},
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class TftpFoldersCheckTest : public testing::TestWithParam<FolderCase> {};

TEST_P(TftpFoldersCheckTest, OkNeedsTwoExistingFolders)
{
    twtest::TempDir dir;
    mkdir(dir.File("up").c_str(), 0700);
    mkdir(dir.File("down").c_str(), 0700);
    FILE* file = fopen(dir.File("file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    auto path = [&](const char* name) { return *name ? dir.File(name) : std::string(); };
    TftpFoldersBase folders(path(GetParam().upload), path(GetParam().download));
    std::string text = "stale";
    EXPECT_EQ(folders.Check(&text), GetParam().problem);
    if (GetParam().problem == Problem::None)
        EXPECT_EQ(text, "");
    else
        EXPECT_NE(text.find(GetParam().text), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Folders, TftpFoldersCheckTest, testing::ValuesIn(kFolderCases),
                         [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

class TftpFoldersDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "tftp_folders_dialog_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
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
        mkdir(folder.c_str(), 0755);
        EXPECT_TRUE(widget->grab().save(QString::fromStdString(folder + "/" + name + ".png"), "PNG"));
    }
    void Retype(QLineEdit* edit, const std::string& text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    twtest::TempDir dir;
};

TEST_F(TftpFoldersDialogTest, AMissingFolderKeepsTheDialogOpenAndSaysWhich)
{
    mkdir(dir.File("up").c_str(), 0700);
    mkdir(dir.File("down").c_str(), 0700);
    Halyard::TftpFoldersDialog dialog(VString(dir.File("up").c_str()), VString(""), nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* download = Find<QLineEdit>(&dialog, "downloadEdit");
    auto* box = Find<QDialogButtonBox>(&dialog, "pbuttonsOkCancel");
    auto* problem = Find<QLabel>(&dialog, "problemLabel");
    ASSERT_TRUE(download && box && problem);
    EXPECT_EQ(Find<QLineEdit>(&dialog, "uploadEdit")->text().toStdString(), dir.File("up"));
    EXPECT_NE(Find<QPushButton>(&dialog, "uploadBrowse"), nullptr);

    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(problem->isVisible());
    EXPECT_NE(problem->text().toStdString().find("needs both"), std::string::npos);

    Retype(download, dir.File("gone"));
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(problem->text().toStdString(), "The folder " + dir.File("gone") + " does not exist.");
    QApplication::processEvents();
    Shoot(&dialog, "tftp_folders_dialog");

    Retype(download, dir.File("down"));
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Folders().Download(), dir.File("down"));
}

TEST_F(TftpFoldersDialogTest, CancelLeavesTheFoldersAsTheyWere)
{
    VString upload(""), download(dir.path().c_str());
    QTimer::singleShot(0, [] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        auto* box = modal->findChild<QDialogButtonBox*>("pbuttonsOkCancel");
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_FALSE(Halyard::AskTftpFoldersInDialog(nullptr, upload, download));
    EXPECT_STREQ(upload.GetString(), "");
    EXPECT_STREQ(download.GetString(), dir.path().c_str());
}

}  // namespace
