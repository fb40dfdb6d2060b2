// The "Edit File Types" window driven as a user drives it: entries typed in
// place over their placeholders with real keys, the combo boxes' stored
// values, the program chooser, and what OK and Cancel leave in the type.
#include "options/session_options/file_type_editor.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "config/model/file_types.h"
#include "file_type_support.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"
#include "widgets/widgets/icon_manager.h"
#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

// The dialog edits definition through a pointer, so a test reads its results from that member
// after OK or Cancel. googletest builds a new fixture for each test, which brings back the values
// set here.
class FileTypeEditor : public ::testing::Test {
protected:
    FileTypeEditor() : icons(&types)
    {
        App();
        definition.SetName("Text");
        definition.m_extensions.Add("doc");
        definition.m_extensions.Add("zip");
        definition.m_fileNames.Add(L"Makefile");
        definition.m_openCommand = "\"/usr/bin/gedit\" --new-window %1";
        definition.m_transferType = kFileTypeAscii;
        definition.m_openAction = kFileTypeOpen;
        definition.m_iconFile = "icons.so";
        definition.m_iconNumber = 4;
    }

    // Shown, active, its name field focused.
    std::unique_ptr<EditFileTypesDialog> Open()
    {
        // The dialog is given the addresses of fixture members, so it must be gone before the
        // fixture is; the tests keep it in a local unique_ptr.
        auto dialog = std::make_unique<EditFileTypesDialog>(&definition, &types, &icons);
        dialog->show();
        dialog->activateWindow();
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. The
        // wait matters because focus and real key presses depend on an active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }
    static QPushButton* Ok(QDialog& d)
    {
        return Widget<QDialogButtonBox>(d, "pbtnbox")->button(QDialogButtonBox::Ok);
    }
    static QPushButton* CancelButton(QDialog& d)
    {
        return Widget<QDialogButtonBox>(d, "pbtnbox")->button(QDialogButtonBox::Cancel);
    }

    // types must stay declared before icons, which is constructed from its address and destroyed
    // first.
    VFileTypeManager types;
    VIconManager icons;
    VFileTypeDefinition definition;
};

TEST_F(FileTypeEditor, ExtensionsTypedOverThePlaceholder)
{
    // What follows the last dot is what counts: "tar.gz" gives "gz", "*.txt" gives "txt", and
    // "abc." leaves nothing, so no row is added and no box appears. Tab drops the entry just as
    // Escape does. Only "a|b" is refused with a message.
    struct {
        const char* name;
        const char* typed;
        Qt::Key key;
        // Expected both on screen and in the definition after OK, in sorted order, so "txt" comes
        // between the two.
        std::vector<std::string> rows;   // "doc" and "zip" were there
        uint32_t box;
    } cases[] = {
        {"dot", ".txt", Qt::Key_Return, {"doc", "txt", "zip"}, 0},
        {"wildcard", "*.txt", Qt::Key_Return, {"doc", "txt", "zip"}, 0},
        {"bare", "txt", Qt::Key_Return, {"doc", "txt", "zip"}, 0},
        {"last_dot_wins", "tar.gz", Qt::Key_Return, {"doc", "gz", "zip"}, 0},
        {"blanks_trimmed", " txt ", Qt::Key_Enter, {"doc", "txt", "zip"}, 0},
        {"lone_dot", ".", Qt::Key_Return, {"doc", "zip"}, 0},
        {"ending_dot", "abc.", Qt::Key_Return, {"doc", "zip"}, 0},
        {"empty", "", Qt::Key_Return, {"doc", "zip"}, 0},
        {"escape", "txt", Qt::Key_Escape, {"doc", "zip"}, 0},
        {"tab", "txt", Qt::Key_Tab, {"doc", "zip"}, 0},
        {"stored_separator", "a|b", Qt::Key_Return, {"doc", "zip"}, 0xE1380160u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Open();
        auto* list = Widget<QTreeWidget>(*d, "plistExtensions");
        // Set up before the typing, because the box comes up while the entry is being committed.
        MessageBoxWatch watch(QMessageBox::Ok);
        TypeInPlace(*d, "plistExtensions", "pbtnAddExt", c.typed, c.key);
        EXPECT_EQ(Rows(list), c.rows);
        EXPECT_FALSE(OpenEditor(list)) << "no editor is left open";
        EXPECT_EQ(watch.all().size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(watch.seen().code, c.box);
        }
        Ok(*d)->click();
        std::vector<std::string> stored;
        for (const VString& e : definition.m_extensions)
            stored.push_back(e.GetString());
        EXPECT_EQ(stored, c.rows);
        // The same definition serves the next case; without this reset the "txt" of the first case
        // would already be in the list for the second.
        definition.m_extensions.RemoveAll();
        definition.m_extensions.Add("doc");
        definition.m_extensions.Add("zip");
    }
}

TEST_F(FileTypeEditor, ExistingEntriesOpenNoEditor)
{
    auto d = Open();
    for (const char* name : {"plistExtensions", "plistFilenames"}) {
        SCOPED_TRACE(name);
        auto* list = Widget<QTreeWidget>(*d, name);
        QTreeWidgetItem* first = list->topLevelItem(0);
        list->setFocus();
        // Made current first, so that the click below lands on a row already selected, the state
        // in which item views may start an edit.
        list->setCurrentItem(first);
        QRect rect = list->visualItemRect(first);
        // Item rectangles are in viewport coordinates, and the viewport is what takes the mouse
        // events.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        // A click on a selected row starts editing only once the double-click
        // time has passed, so the time itself is waited out here.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        EXPECT_FALSE(OpenEditor(list)) << "a click on the selected entry";
        QTest::keyClick(list, Qt::Key_F2);
        Settle();
        EXPECT_FALSE(OpenEditor(list)) << "the edit key";
    }
}

TEST_F(FileTypeEditor, FileNamesKeepTheirBlanksAndRemovalsMoveTheSelection)
{
    auto d = Open();
    auto* names = Widget<QTreeWidget>(*d, "plistFilenames");
    // File names are not trimmed as extensions are: both blanks stay, and the entry sorts ahead of
    // "Makefile".
    TypeInPlace(*d, "plistFilenames", "pbtnFilenameAdd", " read me ", Qt::Key_Return);
    EXPECT_EQ(Rows(names), (std::vector<std::string>{" read me ", "Makefile"}));
    TypeInPlace(*d, "plistFilenames", "pbtnFilenameAdd", "x", Qt::Key_Escape);
    EXPECT_EQ(Rows(names), (std::vector<std::string>{" read me ", "Makefile"}));

    auto* remove = Widget<QPushButton>(*d, "pbtnFilenameRemove");
    // Row 1 of 2 is the last, so there is no following row to move to.
    names->setCurrentItem(names->topLevelItem(1));
    remove->click();
    EXPECT_EQ(names->currentItem(), names->topLevelItem(0)) << "the last row gone: the one above";
    // Works on the row the first removal left current; nothing is selected again in between.
    remove->click();
    EXPECT_FALSE(remove->isEnabled());

    auto* extensions = Widget<QTreeWidget>(*d, "plistExtensions");
    auto* removeExt = Widget<QPushButton>(*d, "pbtnRemoveExt");
    auto* defaults = Widget<QPushButton>(*d, "pbtnLoadDefaults");
    extensions->setCurrentItem(extensions->topLevelItem(0));
    removeExt->click();
    EXPECT_EQ(Rows(extensions), std::vector<std::string>{"zip"});
    EXPECT_TRUE(removeExt->isEnabled());
    removeExt->click();
    EXPECT_TRUE(Rows(extensions).empty());
    EXPECT_FALSE(removeExt->isEnabled());
    EXPECT_FALSE(defaults->isEnabled());
    Ok(*d)->click();
    EXPECT_EQ(definition.m_extensions.GetCount(), 0u);
    EXPECT_EQ(definition.m_fileNames.GetCount(), 0u);
}

TEST_F(FileTypeEditor, LoadDefaultsBlanksTheTypeButItsLists)
{
    auto d = Open();
    Widget<QComboBox>(*d, "pcomboRemoteOpen")->setCurrentIndex(1);
    Widget<QPushButton>(*d, "pbtnLoadDefaults")->click();
    EXPECT_EQ(Widget<QLineEdit>(*d, "peditTypeName")->text(), "");
    EXPECT_EQ(Widget<QLineEdit>(*d, "peditApplication")->text(), "");
    EXPECT_EQ(Widget<QComboBox>(*d, "pcomboTransferType")->currentText(), "Use global transfer type");
    EXPECT_EQ(Widget<QComboBox>(*d, "pcomboRemoteOpen")->currentText(), "Save to disk");
    Ok(*d)->click();
    EXPECT_STREQ(definition.GetName().GetString(), "") << "OK checks nothing";
    EXPECT_STREQ(definition.m_openCommand.GetString(), "");
    EXPECT_STREQ(definition.m_iconFile.GetString(), "");
    EXPECT_EQ(definition.m_iconNumber, 0);
    EXPECT_EQ(definition.m_transferType, kFileTypeUseGlobalTransfer);
    // The lists are left out of the reset: "doc", "zip" and "Makefile" are still there.
    EXPECT_EQ(definition.m_extensions.GetCount(), 2u);
    EXPECT_EQ(definition.m_fileNames.GetCount(), 1u);
}

TEST_F(FileTypeEditor, StoredValuesShownAndStoredBack)
{
    // transfer and action go into the definition, the two texts are what the combo boxes must
    // show, and the last two are the values expected after an OK with nothing touched. Transfer
    // type 9 shows as "Prompt for type" and is stored as 3, while action 7 shows as "Prompt for
    // open action" yet stays 7.
    struct {
        const char* name;
        int transfer;
        int action;
        const char* transferText;
        const char* actionText;
        int transferStored;
        int actionStored;
    } cases[] = {
        {"global_open", 0, 2, "Use global transfer type", "Open", 0, 2},
        {"ascii_save", 1, 4, "ASCII", "Save to disk", 1, 4},
        {"binary_prompt", 2, 1, "Binary", "Prompt for open action", 2, 1},
        {"prompt", 3, 1, "Prompt for type", "Prompt for open action", 3, 1},
        {"unknown_type", 9, 1, "Prompt for type", "Prompt for open action", 3, 1},
        // An action the list does not offer is kept while no entry is chosen.
        {"open_with_kept", 1, 3, "ASCII", "Prompt for open action", 1, 3},
        {"unknown_action_kept", 1, 7, "ASCII", "Prompt for open action", 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Open(), since the dialog fills its combo boxes from the definition.
        definition.m_transferType = c.transfer;
        definition.m_openAction = c.action;
        auto d = Open();
        EXPECT_EQ(Widget<QComboBox>(*d, "pcomboTransferType")->currentText().toStdString(), c.transferText);
        EXPECT_EQ(Widget<QComboBox>(*d, "pcomboRemoteOpen")->currentText().toStdString(), c.actionText);
        Ok(*d)->click();
        EXPECT_EQ(definition.m_transferType, c.transferStored);
        EXPECT_EQ(definition.m_openAction, c.actionStored);
    }
    // Chosen by the user, even the entry already shown, it is stored.
    definition.m_openAction = kFileTypeOpenWith;
    auto d = Open();
    auto* combo = Widget<QComboBox>(*d, "pcomboRemoteOpen");
    combo->setFocus();
    // Up and then Down end on the entry shown at the start, but as real key presses they count as
    // a choice, so kFileTypeOpenWith gives way to kFileTypePromptAction. Setting the index from
    // code would not send QComboBox's activated signal.
    QTest::keyClick(combo, Qt::Key_Up);
    QTest::keyClick(combo, Qt::Key_Down);
    Ok(*d)->click();
    EXPECT_EQ(definition.m_openAction, kFileTypePromptAction);
}

TEST_F(FileTypeEditor, OkWritesEveryFieldAndCancelNone)
{
    {
        auto d = Open();
        EXPECT_EQ(QApplication::focusWidget(), Widget<QLineEdit>(*d, "peditTypeName"));
        EXPECT_EQ(Widget<QLineEdit>(*d, "peditTypeName")->selectedText(), "Text");
        Type(Widget<QLineEdit>(*d, "peditTypeName"), "Changed");
        // Index 1 is Binary, as the second half shows, so ASCII afterwards means that Cancel
        // dropped the choice.
        Widget<QComboBox>(*d, "pcomboTransferType")->setCurrentIndex(1);
        CancelButton(*d)->click();
    }
    EXPECT_STREQ(definition.GetName().GetString(), "Text");
    EXPECT_EQ(definition.m_transferType, kFileTypeAscii);

    auto d = Open();
    Type(Widget<QLineEdit>(*d, "peditTypeName"), "  Plain text ");
    Type(Widget<QLineEdit>(*d, "peditApplication"), "vi %1");
    Widget<QComboBox>(*d, "pcomboTransferType")->setCurrentIndex(1);
    TypeInPlace(*d, "plistExtensions", "pbtnAddExt", "txt", Qt::Key_Return);
    Ok(*d)->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_STREQ(definition.GetName().GetString(), "  Plain text ") << "as typed";
    EXPECT_STREQ(definition.m_openCommand.GetString(), "vi %1");
    EXPECT_EQ(definition.m_transferType, kFileTypeBinary);
    // Untouched in the dialog, the open action and the icon must come through OK unchanged.
    EXPECT_EQ(definition.m_openAction, kFileTypeOpen);
    EXPECT_STREQ(definition.m_iconFile.GetString(), "icons.so");
    EXPECT_EQ(definition.m_iconNumber, 4);
    // Fatal, because the next line indexes the array; sorting has put "txt" at 1, between "doc"
    // and "zip".
    ASSERT_EQ(definition.m_extensions.GetCount(), 3u);
    EXPECT_STREQ(definition.m_extensions[1].GetString(), "txt");
}

TEST_F(FileTypeEditor, ChangeIconIsThereButHidden)
{
    {
        auto d = Open();
        auto* change = Widget<QPushButton>(*d, "pbtnChangeIcon");
        // Hidden and disabled are separate states in Qt, so a hidden button's enabled flag can
        // still be checked.
        EXPECT_FALSE(change->isVisible());
        EXPECT_TRUE(change->isEnabled());
        EXPECT_FALSE(Widget<QLabel>(*d, "plblDefaultIcon")->pixmap(Qt::ReturnByValue).isNull()) << "the standard file icon";
    }
    // An icon file of "%1" turns the button off; it is set between two dialogs so that a newly
    // opened one reads it.
    definition.m_iconFile = "%1";
    auto d = Open();
    EXPECT_FALSE(Widget<QPushButton>(*d, "pbtnChangeIcon")->isEnabled());
}

TEST_F(FileTypeEditor, BrowsingReplacesTheCommandByTheChosenPath)
{
    TempDir dir("file_type_editor");
    dir.Write("viewer", "#!/bin/sh\n");
    const QString chosen = QString::fromStdString(dir.File("viewer"));
    QStringList filters;
    QString start;
    // The chooser runs inside the click on the browse button, so it must be answered from this
    // callback. What it shows is copied out by reference, which is why filters and start are
    // declared before the watch.
    ModalWatch watch([&](QDialog* modal) {
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            filters = files->nameFilters();
            // The chooser opens on the program alone: the quotes, "--new-window" and "%1" of the
            // stored command are left out.
            start = files->selectedFiles().value(0);
            files->selectFile(chosen);
            // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(files)->accept();
        }
    });
    auto d = Open();
    Widget<QToolButton>(*d, "pbtnBrowse")->click();
    Settle();
    // "All Files (*.*)|*.*||", which the chooser shows as every file.
    EXPECT_EQ(filters, QStringList{"All Files (*)"});
    EXPECT_TRUE(start.endsWith("gedit")) << start.toStdString();
    EXPECT_EQ(Widget<QLineEdit>(*d, "peditApplication")->text(), chosen) << "the arguments are gone";
    EXPECT_TRUE(d->isVisible());
    Ok(*d)->click();
    EXPECT_EQ(QString::fromUtf8(definition.m_openCommand.GetString()), chosen);
}

TEST_F(FileTypeEditor, ABlankCommandIsReportedBeforeBrowsing)
{
    // Blanks alone hold no program path, so browsing first reports that and then opens the
    // chooser.
    definition.m_openCommand = "   ";
    int choosers = 0;
    ModalWatch files([&](QDialog* modal) {
        // A message box is a QDialog as well; the cast leaves it to the watch below and counts
        // file choosers alone.
        if (qobject_cast<QFileDialog*>(modal)) {
            ++choosers;
            modal->reject();
        }
    });
    MessageBoxWatch box(QMessageBox::Ok);
    auto d = Open();
    Widget<QToolButton>(*d, "pbtnBrowse")->click();
    Settle();
    EXPECT_EQ(box.seen().code, 0x613800AFu);
    EXPECT_EQ(choosers, 1) << "browsing goes on without a path";
    EXPECT_EQ(Widget<QLineEdit>(*d, "peditApplication")->text(), "   ") << "a cancelled chooser changes nothing";
}

}  // namespace
