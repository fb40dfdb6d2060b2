// The keyword list dialog and its keyword editor, driven as a user drives
// them: typed words, Enter, clicks on rows, the colour chooser answered by
// a script and every message box recorded.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/config_folder.h"
#include "config/model/session_database.h"
#include "widgets/widget_test_support.h"
#include "options/screenshot_support.h"
#include "options/session_options/keyword_list_dialog.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

using twtest::App;

// A list of the given keywords, each with its colour.
VUnknownPointer<HighlightConfig> MakeList(const char* name, std::vector<HighlightKeyword> keywords,
                                          bool matchCase = false)
{
    VUnknownPointer<HighlightConfig> list(new HighlightConfig(name, nullptr));
    list->SetKeywords(keywords);
    list->SetMatchCase(matchCase);
    return list;
}

// The dialog shown, with its widgets; the test keeps its own reference to
// the list.
struct Dialog {
    // The comma expression runs App() first, because the dialog member is a widget and needs the
    // application, then adds a reference to go with the raw pointer the dialog is given. Without
    // AddRef() the dialog and the caller's VUnknownPointer would share one reference.
    Dialog(const VUnknownPointer<HighlightConfig>& list, bool isNew, bool useColor = true,
           uint32_t background = 0x00203040u)
        : dialog((App(), list->AddRef(), list.Get()), isNew, useColor, background, nullptr)
    {
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // findChild returns null for a name it does not find. The widgets belong to the dialog, so
        // these pointers are valid for as long as it lives.
        name = dialog.findChild<QLineEdit*>("peditDictionaryName");
        word = dialog.findChild<QLineEdit*>("peditKeyword");
        add = dialog.findChild<QPushButton*>("pbtnAddKeyword");
        rows = dialog.findChild<QListWidget*>("plistKeyword");
        setColor = dialog.findChild<QPushButton*>("pbtnSetColor");
        edit = dialog.findChild<QPushButton*>("pbtnEditKeyword");
        remove = dialog.findChild<QPushButton*>("pbtnRemoveKeyword");
        matchCase = dialog.findChild<QCheckBox*>("pchkMatchCase");
        ok = dialog.findChild<QPushButton*>("pbtnOk");
        deleteList = dialog.findChild<QPushButton*>("pbtnDeleteList");
        up = dialog.findChild<QToolButton*>("pbtnKeywordUp");
    }
    // Puts the word in the field and presses Enter there.
    void Enter(const char* text)
    {
        word->setFocus();
        // Replaces the text a refused word leaves in the field. setText also cuts the text to the
        // field's maximum length.
        word->setText(text);
        QTest::keyClick(word, Qt::Key_Return);
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        // Item rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the list widget.
        QRect rect = rows->visualItemRect(rows->item(row));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (int i = 0; i < rows->count(); ++i)
            texts << rows->item(i)->text();
        return texts;
    }

    KeywordListPropertiesDialog dialog;
    QLineEdit* name;
    QLineEdit* word;
    QPushButton* add;
    QListWidget* rows;
    QPushButton* setColor;
    QPushButton* edit;
    QPushButton* remove;
    QCheckBox* matchCase;
    QPushButton* ok;
    QPushButton* deleteList;
    QToolButton* up;
};

// Red is in the lowest byte and blue in the third: 0x00445566 gives red 0x66, green 0x55 and blue
// 0x44.
QColor Rgb(uint32_t colorRef) { return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF); }

// The process's store is an empty folder for the test, checked empty at
// the end: the dialogs write nothing.
class StoreScope {
public:
    // folder must stay declared before saved_: members are initialised in declaration order, and
    // the factory is taken from folder here.
    StoreScope() : saved_(SetIniFileStoreFactory(&folder.Factory())) {}
    ~StoreScope()
    {
        // Put back first, while folder still exists, so that the global factory is not left
        // pointing into a destroyed object.
        SetIniFileStoreFactory(saved_);
        QDirIterator files(QString::fromStdString(folder.Path()), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QString file = files.next();
            // Files are compared by name alone, whatever their subfolder, and each one not listed
            // in allowed fails the test.
            EXPECT_TRUE(allowed.contains(QFileInfo(file).fileName())) << file.toStdString();
        }
    }
    twtest::ConfigFolder folder;
    QStringList allowed;

private:
    VIniFileStoreFactory* saved_;
};

TEST(KeywordListDialog, AddingKeywordsWithEnterAndTheirChecks)
{
    // Declared before the dialog and so destroyed after it: a file written while the dialog closes
    // is found as well.
    StoreScope store;
    VUnknownPointer<HighlightConfig> list = MakeList("", {});
    Dialog d(list, true);
    EXPECT_EQ(d.dialog.windowTitle(), "Keyword List Properties");
    EXPECT_TRUE(d.add->isDefault());
    EXPECT_FALSE(d.ok->isEnabled()) << "a new list needs a keyword";
    EXPECT_FALSE(d.add->isEnabled());

    struct Case {
        const char* name;
        bool matchCase;
        const char* word;
        uint32_t code;   // 0: added
    };
    // The cases share one dialog and build on each other. "Error" is refused while match case is
    // off because the first case added "error", and is added in the last case because match case
    // then tells the two apart.
    const Case cases[] = {
        {"first word", false, "error", 0},
        {"a blank", false, "two words", 0xE138001Au},
        {"a tab", false, "tab\there", 0xE138001Au},
        {"other case, match case off", false, "Error", 0xE138001Bu},
        {"same text", true, "error", 0xE138001Bu},
        {"other case, match case on", true, "Error", 0},
    };
    QStringList expected;
    for (const Case& c : cases) {
        d.matchCase->setChecked(c.matchCase);
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        d.Enter(c.word);
        // For an accepted word the condition holds at once; for a refused one the events run until
        // the box has been seen.
        twtest::PumpUntil([&] { return !c.code || watch.seen().shown; });
        EXPECT_TRUE(d.dialog.isVisible()) << c.name << ": Enter keeps the dialog";
        EXPECT_EQ(watch.seen().code, c.code) << c.name;
        if (c.code) {
            EXPECT_EQ(watch.seen().icon, QMessageBox::Warning) << c.name;
            EXPECT_EQ(d.word->text(), QString(c.word)) << c.name << ": the text stays";
        } else {
            expected << c.word;
            EXPECT_TRUE(d.word->text().isEmpty()) << c.name;
            EXPECT_EQ(d.rows->currentItem()->text(), QString(c.word)) << c.name;
        }
        EXPECT_EQ(d.Texts(), expected) << c.name;
        EXPECT_TRUE(d.ok->isEnabled()) << c.name;
    }
    {
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        // A refusal's box is answered within the entry, as above.
        d.Enter(std::string(257, 'x').c_str());
        EXPECT_FALSE(watch.seen().shown);
        EXPECT_EQ(d.rows->item(d.rows->count() - 1)->text(), QString(256, 'x')) << "the field holds 256";
    }
    // A new keyword is red; the list's base is the given background.
    EXPECT_EQ(d.rows->palette().color(QPalette::Active, QPalette::Base), Rgb(0x00203040u));
    EXPECT_EQ(d.rows->palette().color(QPalette::Inactive, QPalette::Base), Rgb(0x00203040u));
    for (int i = 0; i < d.rows->count(); ++i)
        EXPECT_EQ(d.rows->item(i)->foreground().color(), Rgb(0x000000FFu)) << i;

    d.name->setText("Errors");
    d.ok->click();
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_STREQ(list->GetName().GetString(), "Errors");
    // The box is still ticked from the last case, and OK carries it into the list.
    EXPECT_TRUE(list->GetMatchCase());
    std::vector<HighlightKeyword> keywords = list->GetKeywords();
    // The three are "error", "Error" and the 256-character word; fatal, because the entries are
    // indexed below.
    ASSERT_EQ(keywords.size(), 3u);
    EXPECT_STREQ(keywords[2].keyword.GetString(), std::string(256, 'x').c_str());
    EXPECT_EQ(keywords[0].color, 0x000000FFu);
}

TEST(KeywordListDialog, RowsRemovedColouredMovedAndEdited)
{
    StoreScope store;
    VUnknownPointer<HighlightConfig> list =
        MakeList("Errors", {{"alpha", 0x00112233u, 0}, {"beta", 0x00445566u, 0}, {"gamma", 0x00778899u, 0},
                            {"delta", 0x00AABBCCu, 0}});
    Dialog d(list, false);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d.rows->item(i)->foreground().color(), Rgb(list->GetKeywords()[i].color)) << i;

    // Set Color colours every selected row, starting from the first one's.
    d.ClickRow(1);
    d.ClickRow(3, Qt::ControlModifier);
    EXPECT_FALSE(d.edit->isEnabled()) << "two rows selected";
    // Collects the colour each chooser starts with, so its size also tells how many choosers were
    // opened: one for both rows.
    std::vector<QColor> starts;
    {
        // The chooser is modal within the click, so it must be answered from a callback installed
        // beforehand.
        twtest::ModalWatch watch([&starts](QDialog* modal) {
            auto* chooser = qobject_cast<QColorDialog*>(modal);
            ASSERT_TRUE(chooser);
            starts.push_back(chooser->currentColor());
            chooser->setCurrentColor(QColor(0x01, 0x02, 0x03));
            chooser->accept();
        });
        d.setColor->click();
    }
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], Rgb(0x00445566u));
    EXPECT_EQ(d.rows->item(1)->foreground().color(), QColor(1, 2, 3));
    EXPECT_EQ(d.rows->item(3)->foreground().color(), QColor(1, 2, 3));
    EXPECT_EQ(d.rows->item(2)->foreground().color(), Rgb(0x00778899u));
    EXPECT_TRUE(d.rows->item(1)->isSelected() && d.rows->item(3)->isSelected());

    // Up moves the one selected row.
    d.ClickRow(2);
    // The plain click on row 2 narrowed the selection to "gamma", which Up swaps with "beta"; the
    // current row goes with it to 1.
    d.up->click();
    EXPECT_EQ(d.Texts(), (QStringList{"alpha", "gamma", "beta", "delta"}));
    EXPECT_EQ(d.rows->currentRow(), 1);

    // Removing the last of several selected rows makes the new last row current.
    d.ClickRow(1);
    d.ClickRow(3, Qt::ControlModifier);
    // Takes "gamma" and "delta" at rows 1 and 3, leaving two rows, so the current row becomes 1.
    d.remove->click();
    EXPECT_EQ(d.Texts(), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(d.rows->currentRow(), 1);
    // The Delete key removes too.
    d.dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.dialog));
    d.ClickRow(0);
    QTest::keyClick(d.rows, Qt::Key_Delete);
    EXPECT_EQ(d.Texts(), (QStringList{"beta"}));

    d.ok->click();
    std::vector<HighlightKeyword> keywords = list->GetKeywords();
    ASSERT_EQ(keywords.size(), 1u);
    EXPECT_STREQ(keywords[0].keyword.GetString(), "beta");
    // "beta" got the colour 1, 2, 3 from the chooser, which is stored with red lowest: 0x00030201.
    EXPECT_EQ(keywords[0].color, 0x00030201u);
}

TEST(KeywordListDialog, TheKeywordEditorChecksAgainstTheList)
{
    StoreScope store;
    struct Case {
        const char* name;
        bool matchCase;
        const char* text;
        uint32_t code;         // 0: saved
        const char* row;       // the row's text afterwards
    };
    // A change of case alone counts as a duplicate while match case is off, even against the row
    // being edited, yet leaving the text exactly as it was is accepted. With match case on,
    // "Error" replaces "error", but "warning" is still refused because the other row has it.
    const Case cases[] = {
        {"case only, match case off", false, "Error", 0xE138001Bu, "error"},
        {"case only, match case on", true, "Error", 0, "Error"},
        {"unchanged", false, "error", 0, "error"},
        {"another listed word", true, "warning", 0xE138001Bu, "error"},
        {"a blank", false, "an error", 0xE138001Au, "error"},
        {"new word", false, "failure", 0, "failure"},
    };
    for (const Case& c : cases) {
        VUnknownPointer<HighlightConfig> list =
            MakeList("Errors", {{"error", 0x00112233u, 0}, {"warning", 0x00445566u, 0}});
        Dialog d(list, false);
        d.matchCase->setChecked(c.matchCase);
        d.ClickRow(0);
        std::vector<uint32_t> codes;
        bool emptyDisablesSave = false;
        // Queued before the click on Edit below, which does not return until the editor closes.
        // The captured locals outlive the callback for the same reason.
        twtest::Later([&] {
            auto* editor = twtest::FindShown<EditKeywordDialog>();
            ASSERT_TRUE(editor) << c.name;
            EXPECT_EQ(editor->windowTitle(), "Edit Keyword");
            // The list dialog has a field of the same object name, so the search starts from the
            // editor.
            auto* edit = editor->findChild<QLineEdit*>("peditKeyword");
            auto* save = editor->findChild<QPushButton*>("pbtnSave");
            EXPECT_EQ(edit->text(), "error");
            edit->clear();
            emptyDisablesSave = !save->isEnabled();
            QTest::keyClicks(edit, c.text);
            {
                twtest::MessageBoxWatch watch(QMessageBox::Ok);
                save->click();
                // Gives a box time to appear and be answered before its code is read; an accepted
                // word leaves the code at 0.
                QTest::qWait(40);
                codes.push_back(watch.seen().code);
            }
            // A refused word leaves the editor open, and the click on Edit would wait for it
            // without end unless it is cancelled here.
            if (editor->isVisible())
                editor->findChild<QPushButton*>("pbtnCancel")->click();
        });
        d.edit->click();
        EXPECT_TRUE(emptyDisablesSave) << c.name;
        ASSERT_EQ(codes.size(), 1u) << c.name;
        EXPECT_EQ(codes[0], c.code) << c.name;
        EXPECT_EQ(d.rows->item(0)->text(), QString(c.row)) << c.name;
        EXPECT_EQ(d.rows->item(0)->foreground().color(), Rgb(0x00112233u)) << c.name << ": the colour stays";
    }
}

TEST(KeywordListDialog, NamesAndDeletingTheList)
{
    StoreScope store;
    // This test stores a list of its own, so its file is exempt from the check in the StoreScope
    // destructor.
    store.allowed << "Stored.ini";
    {
        SessionDatabase db(store.folder.Root());
        VUnknownPointer<HighlightConfig> stored = MakeList("Stored", {{"x", 0xFFu, 0}});
        ASSERT_TRUE(db.SaveKeywordList(*stored, true));
    }
    // Comes after the save, because the "exists" case relies on "Stored" being there.
    store.folder.Open();
    struct Case {
        const char* name;
        bool isNew;
        const char* typed;
        uint32_t code;        // 0: accepted
        const char* text;     // the box's text, when refused
        const char* stored;   // the list's name, when accepted
    };
    // Trailing blanks do not count: "Errors  " is stored as "Errors", "Stored " collides with
    // "Stored", and three blanks are no name at all. For "<None>" the message names the first
    // character, '<'.
    const Case cases[] = {
        {"trailing blanks", true, "Errors  ", 0, nullptr, "Errors"},
        {"reserved", true, "New...", 0xE1380120u, "'New...' is a reserved keyword list name.", nullptr},
        {"none", true, "<None>", 0xE138000Bu, "The keyword list name contains an illegal character: ' < '.",
         nullptr},
        {"empty", true, "   ", 0xE138000Au, "The keyword list name must be specified.", nullptr},
        {"exists, trailing blank", true, "Stored ", 0xE138000Du, "The keyword list name 'Stored' already exists.",
         nullptr},
        {"rename kept", false, "Errors", 0, nullptr, "Errors"},
    };
    for (const Case& c : cases) {
        VUnknownPointer<HighlightConfig> list = MakeList(c.isNew ? "" : "Errors", {{"error", 0xFFu, 0}});
        Dialog d(list, c.isNew);
        EXPECT_EQ(d.name->isEnabled(), c.isNew) << c.name;
        EXPECT_EQ(d.deleteList->isEnabled(), !c.isNew) << c.name;
        if (c.isNew)
            d.name->setText(c.typed);
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        d.ok->click();
        QTest::qWait(40);
        EXPECT_EQ(watch.seen().code, c.code) << c.name;
        if (c.code) {
            EXPECT_EQ(watch.seen().text.trimmed(), QString(c.text)) << c.name;
            EXPECT_TRUE(d.dialog.isVisible()) << c.name;
            EXPECT_EQ(d.dialog.focusWidget(), d.name) << c.name;
            EXPECT_STREQ(list->GetName().GetString(), "") << c.name;
        } else {
            EXPECT_EQ(d.dialog.result(), QDialog::Accepted) << c.name;
            EXPECT_STREQ(list->GetName().GetString(), c.stored) << c.name;
            EXPECT_FALSE(d.dialog.Deleted()) << c.name;
        }
    }

}

TEST(KeywordListDialog, DeleteListAcceptsWithTheFlag)
{
    StoreScope store;
    for (bool yes : {false, true}) {
        VUnknownPointer<HighlightConfig> list = MakeList("Errors", {{"error", 0xFFu, 0}});
        Dialog d(list, false);
        // An unsaved change: with either answer the list object must still hold its one keyword at
        // the end.
        d.Enter("more");
        uint32_t code = 0;
        // Queued first, because DoModal() below blocks until the dialog closes.
        twtest::Later([&] {
            twtest::MessageBoxWatch watch(yes ? QMessageBox::Yes : QMessageBox::No);
            d.deleteList->click();
            code = watch.seen().code;
            // After No the dialog stays open, and DoModal() would not return without this reject.
            // After Yes it has closed itself.
            if (d.dialog.isVisible())
                d.dialog.reject();
        });
        int result = d.dialog.DoModal();
        EXPECT_EQ(code, 0xE138001Cu) << yes;
        // DoModal() gives 1 for accepted and 2 for cancelled, unlike QDialog::exec(), where a
        // rejected dialog gives 0.
        EXPECT_EQ(result, yes ? 1 : 2) << yes;
        EXPECT_EQ(d.dialog.Deleted(), yes);
        EXPECT_EQ(list->GetKeywords().size(), 1u) << "the list object is left as it was";
    }
}

TEST(KeywordListDialog, ButtonStatesFollowTheRows)
{
    struct Case {
        const char* name;
        // selected is the row index when one row is selected, and -1 otherwise.
        int rows, selectedCount, selected;
        bool current, useColor;
        KeywordButtonStates expected;   // remove, ok, setColor, edit, up, down
    };
    // In "last of three" the index 2 is the last of 3 rows, so down is off, and setColor is off
    // because useColor is false. Two selected rows turn off edit, up and down, which work on one
    // row.
    const Case cases[] = {
        {"empty", 0, 0, -1, false, true, {false, false, false, false, false, false}},
        {"first of three", 3, 1, 0, true, true, {true, true, true, true, false, true}},
        {"last of three", 3, 1, 2, true, false, {true, true, false, true, true, false}},
        {"two selected", 3, 2, -1, true, true, {true, true, true, false, false, false}},
    };
    // The arguments come in another order than the fields: current goes before the two selection
    // values.
    for (const Case& c : cases)
        EXPECT_TRUE(ComputeKeywordButtons(c.rows, c.current, c.selectedCount, c.selected, c.useColor) ==
                    c.expected)
            << c.name;
    KeywordButtonStates none = ComputeKeywordSelectionButtons(3, 0, -1, true);
    EXPECT_FALSE(none.remove || none.setColor);
    KeywordButtonStates two = ComputeKeywordSelectionButtons(3, 2, -1, true);
    EXPECT_TRUE(two.remove && two.setColor);
}

// Run in a child process on the Xvfb display by the test below.
TEST(KeywordListDialogScreen, DISABLED_Shots)
{
    // googletest skips a test with the DISABLED_ prefix in an ordinary run, so these shots are
    // taken only when disabled tests are asked for.
    StoreScope store;
    {
        VUnknownPointer<HighlightConfig> list = MakeList("", {});
        Dialog d(list, true);
        QTest::keyClicks(d.name, "Errors");
        // Typed without Enter, so the word is still in its field and the list is empty in the
        // picture.
        QTest::keyClicks(d.word, "warning");
        twtest::UntilShown(&d.dialog);
        twtest::SaveScreenshot(&d.dialog, "keyword_list_dialog_new");
    }
    VUnknownPointer<HighlightConfig> list =
        MakeList("Errors", {{"error", 0x000000FFu, 0}, {"warning", 0x0000FFFFu, 0}, {"fatal", 0x00FF00FFu, 0}});
    Dialog d(list, false, true, 0x00000000u);
    d.ClickRow(1);
    twtest::UntilShown(&d.dialog);
    twtest::SaveScreenshot(&d.dialog, "keyword_list_dialog_existing_colors");
    // Built directly and shown with show(), so the code goes on to the picture where a modal run
    // would block.
    EditKeywordDialog editor("warning", false, d.dialog, nullptr);
    editor.show();
    twtest::UntilShown(&editor);
    twtest::SaveScreenshot(&editor, "edit_keyword_dialog");
}

TEST(KeywordListDialogScreen, ScreenshotsUnderXvfb)
{
    // The names must match those passed to SaveScreenshot() above, and the filter must follow if
    // that test is renamed.
    twtest::RunScreenshotsUnderXvfb("KeywordListDialogScreen.DISABLED_Shots",
                                    {"keyword_list_dialog_new", "keyword_list_dialog_existing_colors",
                                     "edit_keyword_dialog"});
}

}  // namespace
