// The selected-key window's logic: the category a key opens on, the action
// built from the controls, writing it into a map with a fallback, the VT
// names and the file choosers.
#include "options/keymaps/selected_key_base.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <string>

#include "config/keys/keymap.h"
#include "foundation/reports/report_message.h"
#include "screenshot_support.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"
#include "widgets/helpers/string_bridges.h"

namespace {


// The test form: a category box, a function list and the two edits.
class SelectedKeyForm : public SelectedKeyDialogBase {
public:
    // Stands in for the real window: the base class does the work on the caller's map and asks
    // this form for its values. The widgets are children of the form, which deletes them, so plain
    // pointers are enough.
    explicit SelectedKeyForm(Keymap& keymap) : SelectedKeyDialogBase(keymap, nullptr)
    {
        auto* layout = new QVBoxLayout(this);
        category = new QComboBox(this);
        category->setObjectName("pcmbFunction");
        // Added in category order, so the row number is the category number.
        for (int i = 0; i < kCategoryCount; ++i)
            category->addItem(Utf8ToQString(VString(VReportMessageParams(KeyFunctionCategoryMessage(i)).GetOneLineTextTrimmed())));
        functions = new QListWidget(this);
        functions->setObjectName("pcmbFunctionParameter");
        parameter = new QLineEdit(this);
        parameter->setObjectName("peditFunctionParameter");
        arguments = new QLineEdit(this);
        arguments->setObjectName("peditFunctionParameterArgs");
        for (QWidget* w : std::vector<QWidget*>{category, functions, parameter, arguments})
            layout->addWidget(w);
    }
    // The list of one category's functions, by code.
    void FillFunctions(int forCategory)
    {
        // Lists the table rows whose code belongs to the category. Rows with code 0 stand for no
        // function and are skipped, which matters because category 0 would otherwise accept them.
        functions->clear();
        for (int row = 0; row < kKeymapFunctionRows; ++row) {
            int32_t code = KeymapFunctionCodeAt(row);
            if (code == 0 || KeyFunctionCategoryOf(code) != forCategory)
                continue;
            VString name(KeymapFunctionNameAt(row));
            // Changes the name in place, and only for the two VT codes that carry a suffix.
            AppendVtSuffix(code, name);
            auto* item = new QListWidgetItem(Utf8ToQString(name), functions);
            // The code travels with the item, so selecting and reading back do not depend on the
            // row order.
            item->setData(Qt::UserRole, code);
        }
    }
    void SelectFunction(int32_t code)
    {
        // Leaves the current row as it was if the code is not listed, so FillFunctions for the
        // right category has to come first.
        for (int i = 0; i < functions->count(); ++i)
            if (functions->item(i)->data(Qt::UserRole).toInt() == code)
                functions->setCurrentRow(i);
    }

    // The send string and the file name come from the same edit, as do both kinds of arguments;
    // the category passed to the base class decides which getter matters.
    VString GetSendString() override { return QStringToUtf8(parameter->text()); }
    VString GetFileName() override { return QStringToUtf8(parameter->text()); }
    VString GetApplicationArguments() override { return QStringToUtf8(arguments->text()); }
    VString GetScriptArguments() override { return QStringToUtf8(arguments->text()); }
    // One list serves all six function categories, so these getters give the same answer and
    // depend on the list having been filled for the category in use.
    int32_t GetMenuFunction() override { return Current(); }
    int32_t GetScrollBarFunction() override { return Current(); }
    int32_t GetTelnetFunction() override { return Current(); }
    int32_t GetTn3270Function() override { return Current(); }
    int32_t GetVtFunction() override { return Current(); }
    int32_t GetSshFunction() override { return Current(); }

    QComboBox* category;
    QListWidget* functions;
    QLineEdit* parameter;
    QLineEdit* arguments;

private:
    int32_t Current()
    {
        QListWidgetItem* item = functions->currentItem();
        // 0 means that no function is chosen. ApplyToKeymap turns this into removing the key's own
        // entry.
        return item ? item->data(Qt::UserRole).toInt() : 0;
    }
};

const uint32_t kKey = 0x70;   // F1 with no modifier
const int32_t kMenuCopy = MenuCommandFromName("MENU_COPY");

TEST(SelectedKey, EachCodeOpensOnItsCategory)
{
    twtest::App();
    struct {
        // Mostly the first and last code of a range, where an off-by-one error would show. The VT
        // range also has 242, one of the codes with a suffix.
        std::vector<int32_t> codes;
        int category;
    } cases[] = {{{0, 1}, 0},     {{2}, 7},          {{3}, 8},          {{4}, 9},
                 {{5, 16}, 2},    {{17, 152}, 1},    {{153, 157}, 3},   {{158, 164}, 6},
                 {{165, 207}, 4}, {{208, 242, 253}, 5}};
    Keymap map;
    SelectedKeyForm form(map);
    for (const auto& c : cases)
        for (int32_t code : c.codes) {
            map.SetEntry(kKey, code, "");
            // Code 0 is the state of an unmapped key, so it is also set the way a mapping is
            // cleared.
            if (code == 0)
                map.SetFunction(kKey, 0);
            EXPECT_EQ(form.GetCategoryOfKey(kKey), c.category) << code;
        }
    // Every code in exactly one range.
    for (int32_t code = 0; code <= 253; ++code) {
        int category = KeyFunctionCategoryOf(code);
        EXPECT_GE(category, 0) << code;
        EXPECT_LT(category, kCategoryCount) << code;
    }
    // Codes beyond either end of the table, as a damaged key map could hold, open on the send page
    // instead of giving an unusable category.
    for (int32_t damaged : {254, 300, -5}) {
        map.SetEntry(kKey, damaged, "");
        EXPECT_EQ(form.GetCategoryOfKey(kKey), 0) << damaged;
    }
    for (int i = 0; i < kCategoryCount; ++i)
        EXPECT_EQ(KeyFunctionCategoryMessage(i), 0x61330041u + i) << i;
    EXPECT_EQ(form.category->itemText(7).toStdString(), "Run Script");
}

TEST(SelectedKey, SelectionFromTheControls)
{
    twtest::App();
    struct {
        // The launch cases show how the command is joined. The program gets quotes unless it
        // already has them, and a space comes before the arguments only if there are any. With no
        // program, the result is the space and the arguments, without empty quotes.
        const char* name;
        int category;
        const char* parameter;
        const char* arguments;
        int32_t listCode;   // -1: no current entry
        int32_t function;
        const char* argument;
        const char* argument2;
    } cases[] = {
        {"send", 0, "\033[A", "", -1, 1, "\033[A", ""},
        {"menu", 1, "", "", kMenuCopy, kMenuCopy, "", ""},
        {"menu without entry", 1, "", "", -1, 0, "", ""},
        {"script", 7, "/home/u/s.py", "--fast", -1, 2, "/home/u/s.py", "--fast"},
        {"launch", 8, "/usr/bin/xterm", "-e top", -1, 3, "\"/usr/bin/xterm\" -e top", ""},
        {"launch quoted", 8, "\"/opt/my tool/run\"", "-v", -1, 3, "\"/opt/my tool/run\" -v", ""},
        {"launch no program", 8, "", "-e top", -1, 3, " -e top", ""},
        {"launch no arguments", 8, "/usr/bin/xterm", "", -1, 3, "\"/usr/bin/xterm\"", ""},
        {"disable", 9, "ignored", "ignored", -1, 4, "", ""},
    };
    Keymap map;
    for (const auto& c : cases) {
        SelectedKeyForm form(map);
        form.FillFunctions(c.category);
        // Clears the current item, so a case with listCode -1 reads function 0 from the list.
        form.functions->setCurrentRow(-1);
        if (c.listCode >= 0)
            form.SelectFunction(c.listCode);
        form.parameter->setText(c.parameter);
        form.arguments->setText(c.arguments);
        // Not an expected result in any case, so a selection that fails to set the function is
        // noticed.
        int32_t function = -1;
        VString argument, argument2;
        form.GetSelection(c.category, function, argument, argument2);
        EXPECT_EQ(function, c.function) << c.name;
        EXPECT_EQ(argument, VString(c.argument)) << c.name;
        EXPECT_EQ(argument2, VString(c.argument2)) << c.name;
    }
}

TEST(SelectedKey, ApplyWritesTheMapAndTracksChanges)
{
    twtest::App();
    Keymap map;
    auto fallback = std::make_unique<Keymap>();
    // The first key is mapped in the fallback only. The second is a menu function there, hidden by
    // the send entry that the map gets below.
    fallback->SetEntry(kKey, kKeyFunctionRun, "a.py", "x");
    fallback->SetEntry(kKey + 1, kMenuCopy, "");
    // The fallback now belongs to the map, and the local pointer is empty; later code reaches it
    // through GetFallback.
    map.SetFallback(std::move(fallback));
    map.SetEntry(kKey + 1, kKeyFunctionSend, "x");
    Keymap before(map);
    // Gives the snapshot a fallback of its own, so the comparison is between two separate sets of
    // maps.
    before.SetFallback(std::make_unique<Keymap>(*map.GetFallback()));

    SelectedKeyForm form(map);
    // Cancel: nothing applied.
    EXPECT_TRUE(map.IsEqual(&before));

    // The fallback's action chosen again: an own equal entry, no change seen.
    form.parameter->setText("a.py");
    form.arguments->setText("x");
    form.ApplyToKeymap(kKey, kCategoryRunScript);
    // The entry is stored although the fallback already gives the same result. IsModified compares
    // what the key does, which is a.py with x before and after.
    ASSERT_NE(map.FindEntry(kKey), nullptr);
    EXPECT_EQ(map.FindEntry(kKey)->argument2, VString("x"));
    EXPECT_FALSE(form.IsModified());
    form.arguments->setText("y");
    form.ApplyToKeymap(kKey, kCategoryRunScript);
    EXPECT_EQ(map.GetArgument2(kKey), VString("y"));
    // The effective argument went from x to y, so this time the flag is set.
    EXPECT_TRUE(form.IsModified());

    // A menu function with no entry removes the own entry, uncovering the fallback.
    SelectedKeyForm second(map);
    second.FillFunctions(kCategoryMenu);
    second.functions->setCurrentRow(-1);
    // The empty selection reads as function 0, so the own send entry is deleted. The key then acts
    // as the fallback's menu function, which is a change from sending x.
    second.ApplyToKeymap(kKey + 1, kCategoryMenu);
    EXPECT_EQ(map.FindEntry(kKey + 1), nullptr);
    EXPECT_EQ(map.GetFunction(kKey + 1), kMenuCopy);
    EXPECT_TRUE(second.IsModified());

    // Unchanged OK: false; after a change it stays true.
    SelectedKeyForm third(map);
    third.parameter->setText("a.py");
    third.arguments->setText("y");
    third.ApplyToKeymap(kKey, kCategoryRunScript);
    EXPECT_FALSE(third.IsModified());
    third.arguments->setText("z");
    third.ApplyToKeymap(kKey, kCategoryRunScript);
    third.arguments->setText("z");
    third.ApplyToKeymap(kKey, kCategoryRunScript);
    // The second z equals what is stored by then, yet the flag keeps the result of the first. It
    // gathers changes over all calls on one form and is not reset by an unchanged one.
    EXPECT_TRUE(third.IsModified());
}

TEST(SelectedKey, VtNamesOfHelpAndDo)
{
    // 241 and 244 are the neighbours on either side and must keep their plain names.
    struct {
        int32_t code;
        const char* expected;
    } cases[] = {{242, "VT_F15 (HELP)"}, {243, "VT_F16 (DO)"}, {241, "VT_F14"}, {244, "VT_F17"}};
    for (const auto& c : cases) {
        VString text = KeymapFunctionName(c.code);
        // Works on the text alone, without a form, so it can run before the application object
        // exists.
        SelectedKeyDialogBase::AppendVtSuffix(c.code, text);
        EXPECT_EQ(text, VString(c.expected)) << c.code;
    }
    twtest::App();
    Keymap map;
    map.SetEntry(kKey, 242, "");
    SelectedKeyForm form(map);
    // The rest follows the path of opening the window on a mapped key: code to category, category
    // to list, code to row. The suffix must survive to the item text the user reads.
    int category = form.GetCategoryOfKey(kKey);
    EXPECT_EQ(category, kCategoryVt);
    form.FillFunctions(category);
    form.SelectFunction(242);
    ASSERT_NE(form.functions->currentItem(), nullptr);
    EXPECT_EQ(form.functions->currentItem()->text().toStdString(), "VT_F15 (HELP)");
}

TEST(SelectedKey, BrowseDialogs)
{
    // The named test opens real file dialogs and is disabled in ordinary runs; this one starts it
    // by name and expects the two pictures listed.
    twtest::RunScreenshotsUnderXvfb("SelectedKey.DISABLED_BrowseUnderX", {"browse_executable", "browse_script"});
}

// What a file dialog showed, and the answer.
struct SeenDialog {
    QString title;
    QStringList filters;
    QString folder;
};

SeenDialog Browse(int category, QLineEdit* edit, const std::string& shot, const QString& choose)
{
    SeenDialog seen;
    // BrowseForFile does not return while its dialog is open, so a timer firing inside the
    // dialog's own event loop has to look at it and answer. The lambda may refer to locals, since
    // they all outlive that call.
    QTimer poll;
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFileDialog* files = twtest::FindShown<QFileDialog>();
        if (!files)
            return;
        // Give the listing time to fill before looking at it.
        if ((waited += 50) < 500)
            return;
        // Stopped first, so that events handled during the screenshot or the answer cannot run
        // this code a second time.
        poll.stop();
        seen.title = files->windowTitle();
        seen.filters = files->nameFilters();
        seen.folder = files->directory().absolutePath();
        if (!shot.empty())
            twtest::SaveScreenshot(files, shot);
        // An empty choice stands for Cancel.
        if (choose.isEmpty()) {
            files->reject();
            return;
        }
        // The file must be listed under the filter shown.
        auto* view = files->findChild<QListView*>("listView");
        bool listed = false;
        if (view)
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                listed |= view->model()->index(row, 0, view->rootIndex()).data().toString() == choose;
        EXPECT_TRUE(listed) << choose.toStdString();
        // The name is also typed into the edit, so accepting does not depend on the selection in
        // the view alone.
        files->selectFile(files->directory().absoluteFilePath(choose));
        if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
            name->setText(choose);
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's version still runs.
        static_cast<QDialog*>(files)->accept();
    });
    poll.start(50);
    // A refusal box would hold the dialog open: answered and counted.
    twtest::MessageBoxWatch boxes(QMessageBox::Ok);
    // Blocks until the timer has answered the dialog. The results in seen are complete only after
    // this line.
    SelectedKeyDialogBase::BrowseForFile(category, edit, nullptr);
    EXPECT_TRUE(boxes.all().empty()) << boxes.seen().text.toStdString();
    return seen;
}

TEST(SelectedKey, DISABLED_BrowseUnderX)
{
    twtest::App();
    twtest::TempDir dir("browse");
    // One file with the execute permission and one script, so that each chooser has something of
    // its kind to offer.
    dir.Write("tool", "#!/bin/sh\n", 0700);
    dir.Write("run.py", "print()\n");
    QLineEdit edit;
    // The edit starts with a path in the temporary folder, and the folder check below shows that
    // the chooser opens where that path points.
    edit.setText(QString::fromStdString(dir.File("run.py")));

    SeenDialog launch = Browse(kCategoryLaunch, &edit, "browse_executable", "tool");
    EXPECT_EQ(launch.title.toStdString(), "Select Executable");
    ASSERT_EQ(launch.filters.size(), 1);
    EXPECT_TRUE(launch.filters[0].startsWith("All Files")) << launch.filters[0].toStdString();
    EXPECT_EQ(launch.folder.toStdString(), dir.path());
    EXPECT_EQ(edit.text().toStdString(), dir.File("tool"));
    // The empty choice cancels, so the path chosen just before must remain.
    Browse(kCategoryLaunch, &edit, "", "");
    EXPECT_EQ(edit.text().toStdString(), dir.File("tool")) << "Cancel leaves the edit";

    SeenDialog script = Browse(kCategoryRunScript, &edit, "browse_script", "run.py");
    EXPECT_EQ(script.title.toStdString(), "Select Script File");
    // The script chooser offers its own filter first, so run.py has to be listed under that one,
    // and the filter for all files second.
    ASSERT_EQ(script.filters.size(), 2);
    EXPECT_TRUE(script.filters[0].startsWith("Script Files")) << script.filters[0].toStdString();
    EXPECT_TRUE(script.filters[0].contains("*.py"));
    EXPECT_TRUE(script.filters[1].startsWith("All Files"));

    // A menu function has no file to choose. An empty filter list is accepted, which is also what
    // seen holds if no dialog came up.
    SeenDialog other = Browse(kCategoryMenu, &edit, "", "");
    EXPECT_TRUE(other.filters.isEmpty() || other.filters == QStringList{"All Files (*)"})
        << other.filters.join(",").toStdString();
}

}  // namespace
