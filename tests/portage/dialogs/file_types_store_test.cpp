// The file types edited on the global options' "File Types" page as the
// file client's Global Options command runs it: OK writes the running set
// under "FileTypes" (read back as INI lines), Cancel writes nothing but
// leaves the running set as edited, and a second run draws the icons again.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

#include "config/model/file_types.h"
#include "options/file_type_support.h"
#include "portage/core/options_runs.h"
#include "portage/dialogs/config_callbacks.h"
#include "options/global_options/file_types_page.h"
#include "options/global_options/global_options_support.h"
#include "options/session_options/file_type_editor.h"

namespace {

using namespace twtest;

// The number after the name counts the lines that follow, here 8, and each of them starts with a
// blank. The fourth line holds the extensions, joined by a bar.
const char kStoredTypes[] =
    "Z:\"Archive\"=00000008\n"
    " \n 0\n \n zip|tgz\n 2\n 2\n 1\n \n";

class FileTypesStore : public ::testing::Test {
protected:
    // The file has to be in the folder before Load reads it. The member order matters as well: bed
    // is built before types and destroyed after it.
    FileTypesStore()
    {
        InstallGlobalOptionsDialog();
        bed.folder.Put("FileTypes.ini", kStoredTypes);
        types.Load(bed.folder.Open());
    }
    ~FileTypesStore() override { SetOptionsDialogRunners(nullptr, nullptr); }

    // The client's command, `act` driving the dialog on its File Types page.
    int Run(std::function<void(GlobalOptionsDialog&, QWidget&)> act)
    {
        QTimer watch;
        // The timer looks for the dialog every 10 ms, because RunGlobalOptions blocks until the
        // dialog closes. The property marks a dialog as taken and is set before anything else
        // runs, since the timer can fire again while act has the nested editor open.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = FindShown<GlobalOptionsDialog>();
            if (!dialog || dialog->property("tw_driven").toBool())
                return;
            dialog->setProperty("tw_driven", true);
            Settle();
            Select(*dialog, {"File Transfer", "File Types"});
            act(*dialog, *dialog->findChild<GlobalFileTypesPage*>());
        });
        watch.start(10);
        // The running set is passed by pointer, so edits on the page reach the fixture's own types
        // object, which the tests can inspect afterwards.
        return RunGlobalOptions(*GetGlobalConfig(), &types, false, true);
    }

    GlobalOptionsBed bed;
    VFileTypeManager types;
};

void AddText(QWidget& page)
{
    // The watch must exist before Add is clicked: the click opens a modal editor and comes back
    // when that has closed. The cast skips any other modal dialog that may turn up.
    ModalWatch editor([](QDialog* modal) {
        auto* d = qobject_cast<EditFileTypesDialog*>(modal);
        if (!d)
            return;
        Type(Widget<QLineEdit>(*d, "peditTypeName"), "Text");
        // One extension is typed with its dot and one without. They are stored as log|txt, so the
        // dot is dropped and the order is not that of typing.
        TypeInPlace(*d, "plistExtensions", "pbtnAddExt", ".txt", Qt::Key_Return);
        TypeInPlace(*d, "plistExtensions", "pbtnAddExt", "log", Qt::Key_Return);
        TypeInPlace(*d, "plistFilenames", "pbtnFilenameAdd", "README", Qt::Key_Return);
        Choose(Widget<QComboBox>(*d, "pcomboTransferType"), "ASCII");
        Widget<QDialogButtonBox>(*d, "pbtnbox")->button(QDialogButtonBox::Ok)->click();
    });
    Widget<QPushButton>(page, "pbtnAdd")->click();
    Settle();
}

TEST_F(FileTypesStore, OkWritesTheSetAsMultiStringLines)
{
    EXPECT_EQ(Run([](GlobalOptionsDialog& d, QWidget& page) {
                  AddText(page);
                  PressOk(d);
              }),
              kOptionsOk);
    const std::string file = bed.folder.Read("FileTypes.ini");
    // Text also has 8 lines: log|txt is the fourth and the file name README the eighth. The three
    // 1 lines before README are compared too, as part of one string.
    EXPECT_NE(file.find("Z:\"Text\"=00000008\n \n 0\n \n log|txt\n 1\n 1\n 1\n README\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Z:\"Archive\"=00000008\n"), std::string::npos) << file;
}

TEST_F(FileTypesStore, CancelWritesNothingButTheRunningSetKeepsTheEdit)
{
    const std::string before = bed.folder.Read("FileTypes.ini");
    EXPECT_EQ(Run([](GlobalOptionsDialog& d, QWidget& page) {
                  AddText(page);
                  PressCancel(d);
              }),
              kOptionsCancel);
    EXPECT_EQ(bed.folder.Read("FileTypes.ini"), before);
    // Two types are Archive from the file and the added Text. The cancel takes back neither the
    // type nor its extensions in memory.
    EXPECT_EQ(types.GetCount(), 2);
    // The extension was entered as txt, so finding notes.TXT also shows that case does not matter.
    // The ASSERT keeps the next line from following a null pointer.
    ASSERT_NE(types.FindForFileName(L"notes.TXT"), nullptr) << "the running client uses it at once";
    EXPECT_EQ(types.FindForFileName(L"notes.TXT")->m_transferType, kFileTypeAscii);
}

TEST_F(FileTypesStore, EveryRunDrawsTheTypesIcons)
{
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Reset on each pass, so an icon found in the first run cannot hide a missing one in the
        // second.
        bool icon = false;
        Run([&](GlobalOptionsDialog& d, QWidget& page) {
            QTreeWidgetItem* row = Widget<QTreeWidget>(page, "plistFileTypes")->topLevelItem(0);
            icon = row && !row->data(0, Qt::DecorationRole).value<QIcon>().isNull();
            PressCancel(d);
        });
        EXPECT_TRUE(icon);
    }
}

}  // namespace
