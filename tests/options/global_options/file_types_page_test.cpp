// The file client's "File Types" page inside the global options dialog as
// the client runs it: the list and details over the running set, the
// editor's outcomes applied to the set with their messages, the search, the
// delete and reset questions, the changed flag, and icons loaded only for
// the rows drawn.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "config/model/file_types.h"
#include "file_type_support.h"
#include "widgets/widgets/icon_manager.h"
#include "options/global_options/file_types_page.h"
#include "options/global_options/global_options_support.h"
#include "options/session_options/file_type_editor.h"

namespace {

using namespace twtest;

const std::vector<QString> kPagePath = {"File Transfer", "File Types"};

// What the user does in one run of the editor.
struct EditorMoves {
    // The defaults describe a user who changes nothing and presses OK, so the table below can
    // write {} for actions that open no editor.
    EditorMoves(const char* typedName = nullptr, std::vector<const char*> typedExtensions = {},
                const char* chosenTransfer = nullptr, bool pressOk = true)
        : name(typedName), extensions(std::move(typedExtensions)), transfer(chosenTransfer), ok(pressOk)
    {
    }
    // Null leaves the description as the editor shows it, which is not the same as typing an empty
    // or blank one.
    const char* name;                    // typed over the description
    std::vector<const char*> extensions; // typed in place
    // Null leaves the transfer type that the editor preselected.
    const char* transfer;                // entry chosen
    // False ends the editor with Cancel after the moves have been made, so typed text must be
    // thrown away.
    bool ok;
};

// Owns the set of types, the icons and the changed flag that the dialog works on. They outlive the
// dialog, so a test can look at the set after Run has returned and can open a second dialog on the
// same set.
class FileTypesPage : public ::testing::Test {
public:
    // The icon manager is given the address of the set, so types must stay declared before icons:
    // it is then built first and destroyed last.
    FileTypesPage() : icons(&types) {}

    void AddType(const char* name, std::vector<const char*> extensions, int transfer = kFileTypeUseGlobalTransfer,
                 const char* command = "", std::vector<const wchar_t*> fileNames = {})
    {
        AddFileType(types, name, std::move(extensions), transfer, command, std::move(fileNames));
    }

    // Hands the fixture's own objects to the dialog and selects the page before the test's steps
    // run. Returns the dialog's result when it has ended.
    int Run(std::function<void(GlobalOptionsDialog&)> act)
    {
        GlobalOptionsArgs args = ClientArgs(bed.Product());
        args.fileTypes = &types;
        args.icons = &icons;
        args.fileTypesChanged = &changed;
        return RunGlobalDialog(bed.Global(), args, [act](GlobalOptionsDialog& dialog) {
            Select(dialog, kPagePath);
            act(dialog);
        });
    }

    // The next editor gets the moves (and what it showed is kept).
    std::unique_ptr<ModalWatch> Editor(EditorMoves moves)
    {
        // The caller must keep the returned watch alive while it opens the editor. The moves are
        // captured by value, because the handler runs after this method has returned and its
        // parameter is gone.
        return std::make_unique<ModalWatch>([this, moves](QDialog* modal) {
            auto* editor = qobject_cast<EditFileTypesDialog*>(modal);
            if (!editor)
                return;
            if (moves.name)
                Type(Widget<QLineEdit>(*editor, "peditTypeName"), moves.name);
            // Each extension is typed into a new row opened by the Add button and ended with
            // Return, so the editor treats them one after the other.
            for (const char* e : moves.extensions)
                TypeInPlace(*editor, "plistExtensions", "pbtnAddExt", e, Qt::Key_Return);
            if (moves.transfer)
                Choose(Widget<QComboBox>(*editor, "pcomboTransferType"), moves.transfer);
            // Read before the button is pressed: this is what the editor listed, which may differ
            // from what the set then accepts.
            editorExtensions = Rows(Widget<QTreeWidget>(*editor, "plistExtensions"));
            auto* box = Widget<QDialogButtonBox>(*editor, "pbtnbox");
            box->button(moves.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
    }

    // Gives the names in the order of the set, which is the order of adding; the list on the page
    // is sorted instead.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < types.GetCount(); ++i)
            names.push_back(types.GetDefinition(i)->GetName().GetString());
        return names;
    }
    std::vector<std::string> Extensions(const char* name)
    {
        std::vector<std::string> out;
        // A name that is not in the set has a negative index and gives an empty result, so a
        // missing type fails a comparison without a bad access.
        int index = types.IndexOf(name);
        if (index >= 0)
            for (const VString& e : types.GetDefinition(index)->m_extensions)
                out.push_back(e.GetString());
        return out;
    }

    GlobalOptionsBed bed;
    VFileTypeManager types;
    VIconManager icons;
    // Raised by the page through the dialog's arguments. Run does not lower it, so a test with
    // several runs has to clear it itself.
    bool changed = false;
    std::vector<std::string> editorExtensions;
};

// The other pages have controls of the same names.
QWidget& Page(QWidget& d)
{
    // Found by its class, since control names repeat across pages. The check is not a fatal one
    // because those cannot be used in a function that returns a value.
    auto* page = d.findChild<GlobalFileTypesPage*>();
    EXPECT_TRUE(page);
    return *page;
}
template <class T>
T* On(QWidget& d, const char* name)
{
    return Widget<T>(Page(d), name);
}
// The detail fields are text edits despite their names, so their content is read as plain text.
std::string Detail(QWidget& d, const char* name) { return On<QTextEdit>(d, name)->toPlainText().toStdString(); }
QTreeWidget* List(QWidget& d) { return On<QTreeWidget>(d, "plistFileTypes"); }
std::string Current(QWidget& d)
{
    // With nothing selected there is no current item, and the result is an empty string.
    QTreeWidgetItem* item = List(d)->currentItem();
    return item ? item->text(0).toStdString() : "";
}

TEST_F(FileTypesPage, AnEmptySetShowsNothingToEditOrDelete)
{
    Run([](GlobalOptionsDialog& d) {
        EXPECT_EQ(List(d)->topLevelItemCount(), 0);
        EXPECT_EQ(List(d)->headerItem()->text(0), "Description");
        // The fields must be empty, not filled with a placeholder, when there is no type to
        // describe.
        for (const char* field : {"plblExtensionList", "plblFilenamesList", "plblTransferType", "plblApplication"})
            EXPECT_EQ(Detail(d, field), "") << field;
        EXPECT_TRUE(On<QLabel>(d, "plblDefaultIcon")->pixmap(Qt::ReturnByValue).isNull());
        EXPECT_TRUE(On<QLabel>(d, "plblApplicationIcon")->pixmap(Qt::ReturnByValue).isNull());
        EXPECT_FALSE(On<QPushButton>(d, "pbtnEdit")->isEnabled());
        EXPECT_FALSE(On<QPushButton>(d, "pbtnRemove")->isEnabled());
        EXPECT_TRUE(On<QPushButton>(d, "pbtnAdd")->isEnabled());
    });
}

// The types are added out of alphabetical order to show the sorting. The table of cases is in
// sorted order, so its index is also the row in the list.
TEST_F(FileTypesPage, DetailsOfTheSelectedType)
{
    // The quoted program path contains a space. The details must show the whole path without
    // quotes and without the arguments, where a cut at the first space would leave only part of
    // it.
    AddType("Text", {"txt", "log"}, kFileTypeAscii, "\"/usr/bin/my editor\" --wait %1", {L"README", L"NEWS"});
    AddType("Archive", {"zip"}, kFileTypeBinary, "unzip -l");
    AddType("Script", {"sh"}, kFileTypeUseGlobalTransfer);
    // 9 is a transfer value without a name in the list of choices, and the page shows it as
    // "Unknown: ask user".
    AddType("Unknown", {"xyz"}, 9);
    struct {
        const char* name;
        const char* extensions;
        const char* fileNames;
        const char* transfer;
        const char* program;
    } cases[] = {
        {"Archive", "zip", "", "Binary", "unzip"},
        {"Script", "sh", "", "Unknown: use global transfer type", ""},
        {"Text", "txt, log", "README, NEWS", "ASCII", "/usr/bin/my editor"},
        {"Unknown", "xyz", "", "Unknown: ask user", ""},
    };
    Run([&](GlobalOptionsDialog& d) {
        EXPECT_EQ(Rows(List(d)), (std::vector<std::string>{"Archive", "Script", "Text", "Unknown"})) << "sorted";
        EXPECT_EQ(Current(d), "Archive") << "the first row is selected";
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(cases[row].name);
            List(d)->setCurrentItem(List(d)->topLevelItem(row));
            EXPECT_EQ(Detail(d, "plblExtensionList"), cases[row].extensions);
            EXPECT_EQ(Detail(d, "plblFilenamesList"), cases[row].fileNames);
            EXPECT_EQ(Detail(d, "plblTransferType"), cases[row].transfer);
            EXPECT_EQ(Detail(d, "plblApplication"), cases[row].program);
            EXPECT_FALSE(On<QLabel>(d, "plblDefaultIcon")->pixmap(Qt::ReturnByValue).isNull());
            // The program's icon must be missing exactly when the type has no program: "Archive"
            // and "Text" have one, "Script" and "Unknown" do not.
            EXPECT_EQ(On<QLabel>(d, "plblApplicationIcon")->pixmap(Qt::ReturnByValue).isNull(),
                      *cases[row].program == '\0');
            EXPECT_TRUE(On<QPushButton>(d, "pbtnEdit")->isEnabled());
        }
        // Reached by Tab or by a click, a field's text is selected whole.
        List(d)->setCurrentItem(List(d)->topLevelItem(2));
        // The button sits directly before the extensions field in the tab order, so one Tab from
        // it must land in that field.
        auto* resetAll = On<QPushButton>(d, "pbtnResetAll");
        auto* extensions = On<QTextEdit>(d, "plblExtensionList");
        resetAll->setFocus();
        QTest::keyClick(resetAll, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), extensions);
        EXPECT_EQ(extensions->textCursor().selectedText(), "txt, log");
        auto* program = On<QTextEdit>(d, "plblApplication");
        // The click goes to the viewport, the part of a text edit that receives mouse events, at a
        // point near its upper left corner.
        QTest::mouseClick(program->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        Settle();
        EXPECT_EQ(program->textCursor().selectedText(), "/usr/bin/my editor");
    });
}

// One table of the page's actions: each starts from "Text" (txt) and
// "Image" (png, ASCII), then answers the editor and the boxes.
TEST_F(FileTypesPage, ActionsAndTheirMessages)
{
    // One action with its answers and all that must be true afterwards. The fields button and
    // moves drive the page; the rest is compared.
    struct Case {
        const char* name;
        const char* button;
        EditorMoves moves;
        // Answers for the message boxes in the order they appear. Left empty when the action
        // should show none.
        std::vector<QMessageBox::StandardButton> answers;
        std::vector<uint32_t> boxes;
        std::vector<std::string> rows;    // the list afterwards
        std::vector<std::string> names;   // the set afterwards, in set order
        // Further checks on the set, run after the dialog has closed; null where the lists already
        // say enough.
        std::function<void(FileTypesPage&)> check;
    };
    // A name that is taken has two outcomes. Adding "text" finds "Text" whatever the case and
    // gives it the new extension, so no third type appears. Editing "Text" into "Image" refuses
    // only the name and still applies the other changes.
    const Case cases[] = {
        {"new_type_keeps_one_of_each_extension", "pbtnAdd",
         {"Notes", {".md", "*.MD", "tar.gz"}, "ASCII"}, {}, {},
         {"Image", "Notes", "Text"}, {"Text", "Image", "Notes"},
         [](FileTypesPage& t) {
             // The editor keeps what follows the last dot: ".md" becomes "md", "*.MD" becomes "MD"
             // and "tar.gz" becomes "gz". Its list is sorted with capitals first, so "MD" stands
             // before "md" and is the one the set keeps.
             EXPECT_EQ(t.editorExtensions, (std::vector<std::string>{"MD", "gz", "md"}));
             EXPECT_EQ(t.Extensions("Notes"), (std::vector<std::string>{"MD", "gz"})) << "the first of the same, in list order";
             // Index 2, because a new type goes to the end of the set, behind "Text" and "Image".
             EXPECT_EQ(t.types.GetDefinition(2)->m_transferType, kFileTypeAscii);
         }},
        {"new_type_named_like_another", "pbtnAdd", {"text", {"asc"}}, {QMessageBox::Ok}, {0xE138005Du},
         {"Image", "Text"}, {"Text", "Image"},
         [](FileTypesPage& t) { EXPECT_EQ(t.Extensions("Text"), (std::vector<std::string>{"txt", "asc"})); }},
        {"new_type_without_name", "pbtnAdd", {"  ", {"asc"}}, {QMessageBox::Ok}, {0xE104008Cu},
         {"Image", "Text"}, {"Text", "Image"}, nullptr},
        {"new_type_name_the_store_cannot_hold", "pbtnAdd", {"My \"best\" type", {"asc"}}, {QMessageBox::Ok},
         {0xE10400C0u}, {"Image", "Text"}, {"Text", "Image"}, nullptr},
        {"new_type_cancelled", "pbtnAdd", {"Other", {"o"}, nullptr, false}, {}, {}, {"Image", "Text"},
         {"Text", "Image"}, nullptr},
        {"edit_to_another_name_keeps_the_name_applies_the_rest", "pbtnEdit",
         {"Image", {"text"}, "Binary"}, {QMessageBox::Ok}, {0xE1380059u}, {"Image", "Text"},
         {"Text", "Image"},
         [](FileTypesPage& t) {
             // "Image" was refused as a name, yet the extension typed in the same run has arrived
             // under the old one.
             EXPECT_EQ(t.Extensions("Text"), (std::vector<std::string>{"txt", "text"}));
             EXPECT_EQ(t.types.GetDefinition(0)->m_transferType, kFileTypeBinary);
         }},
        {"edit_adds_an_extension_another_type_owns", "pbtnEdit", {nullptr, {"PNG", "asc"}}, {QMessageBox::Ok},
         {0xE1380056u}, {"Image", "Text"}, {"Text", "Image"},
         [](FileTypesPage& t) {
             // "PNG" belongs to "Image" regardless of case, so it is left out, while "asc" from
             // the same run is accepted.
             EXPECT_EQ(t.Extensions("Text"), (std::vector<std::string>{"txt", "asc"}));
             // The owner keeps its extension; an edit of another type does not take it away.
             EXPECT_EQ(t.Extensions("Image"), (std::vector<std::string>{"png"}));
         }},
        {"edit_renames", "pbtnEdit", {"Plain", {}}, {}, {}, {"Image", "Plain"}, {"Plain", "Image"}, nullptr},
        {"edit_cancelled", "pbtnEdit", {"Plain", {"x"}, nullptr, false}, {}, {}, {"Image", "Text"},
         {"Text", "Image"}, nullptr},
        {"delete_yes_last_row_selects_the_one_above", "pbtnRemove", {}, {QMessageBox::Yes}, {0x6138005Eu},
         {"Image"}, {"Image"}, nullptr},
        {"delete_no", "pbtnRemove", {}, {QMessageBox::No}, {0x6138005Eu}, {"Image", "Text"}, {"Text", "Image"},
         nullptr},
        {"reset_all", "pbtnResetAll", {}, {QMessageBox::Yes}, {0x6138005Fu}, {}, {}, nullptr},
        {"reset_all_no", "pbtnResetAll", {}, {QMessageBox::No}, {0x6138005Fu}, {"Image", "Text"},
         {"Text", "Image"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One fixture serves the whole table, so the set, the flag and the editor's rows are put
        // back for each case. "Text" is added first, which makes the set's order the reverse of
        // the list's.
        types.Reset();
        AddType("Text", {"txt"});
        AddType("Image", {"png"}, kFileTypeAscii);
        changed = false;
        editorExtensions.clear();
        std::vector<SeenBox> seen;
        std::string current;
        Run([&](GlobalOptionsDialog& d) {
            // "Text", the second row, is the one edited and deleted.
            List(d)->setCurrentItem(List(d)->topLevelItem(1));
            // In place before the click and alive until the page has settled. For the delete and
            // reset buttons no editor opens and the watch has nothing to do.
            auto editor = Editor(c.moves);
            // A pointer, because the box watch is created only for cases that expect a box, but
            // must last past the block that creates it.
            std::unique_ptr<MessageBoxWatch> boxes;
            if (!c.answers.empty())
                boxes = std::make_unique<MessageBoxWatch>(c.answers);
            On<QPushButton>(d, c.button)->click();
            Settle();
            if (boxes)
                seen = boxes->all();
            EXPECT_EQ(Rows(List(d)), c.rows);
            // Taken while the dialog exists, since the list and its selection end with it.
            current = Current(d);
        });
        std::vector<uint32_t> codes;
        for (const SeenBox& box : seen)
            codes.push_back(box.code);
        EXPECT_EQ(codes, c.boxes);
        EXPECT_EQ(Names(), c.names);
        // Only the last answer matters, and only No declines; the OK of a plain message does not.
        const bool declined = !c.answers.empty() && c.answers.back() == QMessageBox::No;
        // For "delete_no" the moves say OK but the answer is No, so the flag stays down. For
        // "new_type_without_name" the editor's OK raises it although the set is unchanged.
        EXPECT_EQ(changed, c.moves.ok && !declined) << "raised by every OK, confirmed delete and reset";
        // The deleted row 1 was the last one, so no row follows it and the selection must go up to
        // row 0.
        if (std::string(c.name) == "delete_yes_last_row_selects_the_one_above") {
            EXPECT_EQ(current, "Image");
        }
        if (c.check)
            c.check(*this);
    }
}

// With the last type gone there is no neighbour to select, so the page must go back to the state
// of an empty set.
TEST_F(FileTypesPage, DeletingTheOnlyTypeEmptiesTheDetails)
{
    AddType("Text", {"txt"});
    Run([](GlobalOptionsDialog& d) {
        MessageBoxWatch yes(QMessageBox::Yes);
        On<QPushButton>(d, "pbtnRemove")->click();
        Settle();
        EXPECT_EQ(List(d)->topLevelItemCount(), 0);
        EXPECT_EQ(Detail(d, "plblExtensionList"), "");
        EXPECT_FALSE(On<QPushButton>(d, "pbtnEdit")->isEnabled());
    });
    EXPECT_EQ(types.GetCount(), 0);
}

TEST_F(FileTypesPage, ADoubleClickEdits)
{
    AddType("Text", {"txt"});
    Run([this](GlobalOptionsDialog& d) {
        // Only the name is given; no extension is typed, the transfer type stays, and the editor
        // ends with OK.
        auto editor = Editor({"Plain"});
        QTreeWidgetItem* row = List(d)->topLevelItem(0);
        // The rectangle is in viewport coordinates, so the clicks below are sent to the viewport
        // and not to the list.
        const QPoint at = List(d)->visualItemRect(row).center();
        // As a user's double click arrives: a click, then the second press.
        QTest::mouseClick(List(d)->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(List(d)->viewport(), Qt::LeftButton, {}, at);
        Settle();
        EXPECT_EQ(Rows(List(d)), std::vector<std::string>{"Plain"});
    });
    EXPECT_EQ(Names(), std::vector<std::string>{"Plain"});
}

TEST_F(FileTypesPage, SearchFindsTheTypeOfAFileName)
{
    AddType("Text", {"txt"});
    AddType("Archive", {"gz"});
    AddType("Readme", {"me"}, kFileTypeUseGlobalTransfer, "", {L"readme.txt"});
    // The list sorts to "Archive", "Readme", "Text", and each run opens with "Archive" current.
    // That is why the blank and the unsuccessful search expect "Archive": they must not move the
    // selection. "README.txt" finds "Readme" and not "Text", because a whole file name goes before
    // its extension.
    struct {
        const char* name;
        const char* typed;
        const char* found;     // the current row afterwards
        // 0 stands for a search that must show no box.
        uint32_t box;
        const char* boxText;
    } cases[] = {
        {"extension_any_case", "TXT", "Text", 0, nullptr},
        {"bare_extension_through_a_dot", "gz", "Archive", 0, nullptr},
        {"file_name_by_its_extension", "notes.TXT", "Text", 0, nullptr},
        {"file_name_owned_by_a_type", "README.txt", "Readme", 0, nullptr},
        {"blank_does_nothing", "   ", "Archive", 0, nullptr},
        {"not_found_reports_the_text", " a.b.zzz ", "Archive", 0x61380055u,
         "A file type could not be found for 'a.b.zzz'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SeenBox> seen;
        int result = Run([&](GlobalOptionsDialog& d) {
            MessageBoxWatch box(QMessageBox::Ok);
            auto* search = On<QLineEdit>(d, "peditSearch");
            // The keys are sent to the field itself, and Return starts the search there.
            search->setFocus();
            QTest::keyClicks(search, c.typed);
            QTest::keyClick(search, Qt::Key_Return);
            Settle();
            seen = box.all();
            EXPECT_TRUE(d.isVisible()) << "Return does not press OK";
            EXPECT_EQ(Current(d), c.found);
        });
        EXPECT_EQ(result, 2);
        // Fatal, because the first box is read below when one is expected.
        ASSERT_EQ(seen.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(seen[0].code, c.box);
            EXPECT_EQ(BoxText(seen[0]), c.boxText);
        }
    }
}

TEST_F(FileTypesPage, IconsAreLoadedOnlyForTheRowsDrawn)
{
    for (int i = 0; i < 2000; ++i) {
        // Numbers from 10000 to 11999 all have five digits, so sorting by text keeps them in
        // order. Each type also gets an extension of its own, from "e0" to "e1999", so one loaded
        // icon cannot serve them all.
        std::string name = "Type " + std::to_string(10000 + i);
        std::string extension = "e" + std::to_string(i);
        AddType(name.c_str(), {extension.c_str()});
    }
    int drawn = 0;
    int loaded = 0;
    Run([&](GlobalOptionsDialog& d) {
        // A small window keeps the number of visible rows far below the number of types.
        d.resize(640, 480);
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        // Paints at once instead of waiting for a later paint event, so the rows have been drawn
        // before the icons are counted.
        List(d)->viewport()->repaint();
        Settle();
        const int rowHeight = List(d)->visualItemRect(List(d)->topLevelItem(0)).height();
        // The division counts the rows that fit whole, and 2 more allow for rows cut at the top
        // and bottom. A viewport of 300 pixels with rows of 18 gives 16 + 2 = 18.
        drawn = List(d)->viewport()->height() / rowHeight + 2;
        loaded = icons.GetIconCount();
    });
    // Shows that drawing did load icons; without it the upper limit would also hold if nothing had
    // been painted.
    EXPECT_GT(loaded, 0);
    EXPECT_LE(loaded, drawn) << "of 2000 types";
}

}  // namespace
