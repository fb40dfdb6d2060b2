// The upload list: its editing without a window, and the dialog as a user
// meets it, driven by object names, with a screenshot.
#include "halyard/transfers/transfer_file_list_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using namespace Halyard;

namespace {

// The cases share one list and run in order, so each expected result depends on the rows before
// it: "b" is Added the first time and AlreadyListed the second. "a" is listed from the start
// because the constructor receives it.
TEST(UploadListBase, AddsEachReadableFileOnce)
{
    twtest::TempDir dir;
    std::ofstream(dir.File("a")) << "a";
    std::ofstream(dir.File("b")) << "b";
    std::ofstream(dir.File("secret")) << "s";
    chmod(dir.File("secret").c_str(), 0);
    mkdir(dir.File("folder").c_str(), 0700);
    UploadListBase list({dir.File("a")});
    struct Case {
        std::string path;
        UploadListBase::Added added;
    } cases[] = {
        {dir.File("a"), UploadListBase::Added::AlreadyListed},
        {dir.File("b"), UploadListBase::Added::Added},
        {dir.File("b"), UploadListBase::Added::AlreadyListed},
        {dir.File("folder"), UploadListBase::Added::Folder},
        {dir.File("missing"), UploadListBase::Added::Unreadable},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(list.AddPath(c.path, &error), c.added) << c.path;
        // The error text must be filled for Unreadable and stay empty for the other outcomes, so a
        // duplicate or a folder is told apart by the return value alone.
        EXPECT_EQ(error.empty(), c.added != UploadListBase::Added::Unreadable) << c.path;
    }
    EXPECT_EQ(list.Paths(), (std::vector<std::string>{dir.File("a"), dir.File("b")}));
    list.Remove(0);
    // Index 0 again, because the first removal moved "b" down from 1 to 0. Remove(1) would point
    // past the end here.
    list.Remove(0);
    EXPECT_FALSE(list.CanStart());
    // Starts with an entry so that the check can tell replacing from appending: storing an empty
    // list has to drop "old" as well.
    std::deque<std::string> stored = {"old"};
    list.StoreInto(&stored);
    EXPECT_TRUE(stored.empty());
}

class TransferFileListDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // and outlast this function. The application is created once per process and then reused,
        // since Qt allows only one instance.
        static int argc = 1;
        static char name[] = "transfer_file_list_dialog_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    template <class T>
    T* Find(QWidget* in, const char* name)
    {
        // Searches the whole widget tree below "in" by object name. A miss is recorded but does
        // not stop the test, so a null pointer can come back and callers check it before use.
        T* widget = in->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void Shoot(QWidget* widget, const std::string& name)
    {
        // Without TW_BINARY_DIR the pictures go to "screenshots" under the working directory. An
        // existing folder makes mkdir fail harmlessly; a folder that can't be made shows up as a
        // failed save.
        const char* binary = getenv("TW_BINARY_DIR");
        std::string folder = std::string(binary ? binary : ".") + "/screenshots";
        mkdir(folder.c_str(), 0755);
        EXPECT_TRUE(widget->grab().save(QString::fromStdString(folder + "/" + name + ".png"), "PNG"));
    }
    twtest::TempDir dir;
};

TEST_F(TransferFileListDialogTest, AFileAddedTwiceIsListedOnceAndRemovingTheLastDisablesTheButtons)
{
    std::ofstream(dir.File("one.txt")) << "1";
    std::deque<std::string> list;
    bool start = false, ascii = false;
    // The dialog gets pointers to list, start and ascii, so these are declared before it and are
    // destroyed after it.
    TransferFileListDialog dialog("Select Files to Send using Zmodem", dir.path(), &list, true, &start, true,
                                  &ascii, nullptr);
    dialog.resize(760, 560);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* files = Find<QListWidget>(&dialog, "plistFilesToSend");
    auto* remove = Find<QPushButton>(&dialog, "pbtnRemove");
    auto* startUpload = Find<QPushButton>(&dialog, "pbtnStartUpload");
    ASSERT_TRUE(files && remove && startUpload);
    EXPECT_FALSE(startUpload->isEnabled());
    auto* name = Find<QLineEdit>(&dialog, "fileNameEdit");
    ASSERT_TRUE(name);
    // Typed and entered twice, as a user adding the same file again would.
    for (int i = 0; i < 2; ++i) {
        // Emptied so the second pass enters "one.txt" and not text appended to a leftover. The
        // name has no folder: it refers to the directory given to the dialog. Return must add the
        // file without closing the dialog, hence the visibility check.
        name->clear();
        QTest::keyClicks(name, "one.txt");
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
    }
    // Fatal on a mismatch, because item(0) below would be null in an empty list.
    ASSERT_EQ(files->count(), 1);
    EXPECT_TRUE(startUpload->isEnabled());
    Shoot(&dialog, "transfer_file_list_dialog");
    files->setCurrentRow(0);
    // The current row and the selection are separate states in Qt, so both are set before Remove
    // is expected to be enabled.
    files->item(0)->setSelected(true);
    EXPECT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(files->count(), 0);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(startUpload->isEnabled());
    auto* buttons = Find<QDialogButtonBox>(&dialog, "pbuttonsOkCancel");
    ASSERT_TRUE(buttons);
    // An empty list blocks the upload but not OK, which still accepts the dialog.
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(list.empty());
}

TEST_F(TransferFileListDialogTest, StartUploadStoresTheAsciiChoiceFirst)
{
    std::ofstream(dir.File("two.txt")) << "2";
    // A file listed beforehand lets the upload start without using the chooser.
    std::deque<std::string> list = {dir.File("two.txt")};
    bool start = false, ascii = false;
    TransferFileListDialog dialog("Select Files to Send using Zmodem", dir.path(), &list, true, &start, true,
                                  &ascii, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The box is ticked first because Start Upload closes the dialog. Both flags begin false, so a
    // true value afterwards was written by the dialog.
    QTest::mouseClick(Find<QCheckBox>(&dialog, "pchkUploadAscii"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(&dialog, "pbtnStartUpload"), Qt::LeftButton);
    EXPECT_TRUE(start);
    EXPECT_TRUE(ascii);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(list, std::deque<std::string>{dir.File("two.txt")});
}

// At the size it first opens with, the chooser above the list shows
// several rows and whole names, not a strip with names cut short.
TEST_F(TransferFileListDialogTest, TheChooserShowsWholeNamesAtTheFirstSize)
{
    const char* names[] = {"one.bin", "in-zmodem-received", "quarterly-figures-2026.csv"};
    for (const char* file : names)
        std::ofstream(dir.File(file)) << "x";
    std::deque<std::string> list;
    bool start = false, ascii = false;
    TransferFileListDialog dialog("Select Files to Send using Zmodem", dir.path(), &list, true, &start, true,
                                  &ascii, nullptr);
    // Shown without a resize, since the dialog's own opening size is what is measured.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* tree = Find<QTreeView>(&dialog, "treeView");
    ASSERT_TRUE(tree);
    // Limits follow the font's height instead of fixed pixels, so they hold at other font sizes: a
    // height of 17 asks for a viewport of at least 102.
    const int row = tree->fontMetrics().height();
    EXPECT_GE(tree->viewport()->height(), row * 6);
    // A view with no icon size set reports a width that is not positive; the text height stands in
    // for it.
    const int icon = tree->iconSize().width() > 0 ? tree->iconSize().width() : row;
    for (const char* file : names)
        EXPECT_GE(tree->header()->sectionSize(0), tree->fontMetrics().horizontalAdvance(file) + icon + 8) << file;
    Shoot(&dialog, "transfer_file_list_dialog_first_size");
}

}  // namespace
