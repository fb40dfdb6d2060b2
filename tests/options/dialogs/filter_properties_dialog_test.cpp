// The "Filter Properties" window with real key presses, and its runner over
// a configuration folder read back as INI files.
#include "options/dialogs/filter_properties_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "config_test_support.h"
#include "widgets/widget_test_support.h"
#include "options/dialogs/dialog_runners.h"

namespace {

std::string S(const QString& text) { return text.toStdString(); }

// The fixture holds two stored filters, Temp with type 1 and match case set, and Logs with type 0.
// The dialogs get folder.Root(), and it is against these two names that a typed name can clash.
// Controls are looked up by object name, so renaming a control in the dialog makes findChild
// return null here.
class FilterDialog : public ::testing::Test {
protected:
    FilterDialog()
    {
        twtest::App();
        folder.Put("Filters/Temp.ini", "D:\"Filter Type\"=00000001\nD:\"Match Filter Case\"=00000001\n");
        folder.Put("Filters/Logs.ini", "D:\"Filter Type\"=00000000\n");
        folder.Open();
    }
    // The filter lives in memory only and is not written to the folder. A test that passes "Temp"
    // gets a fresh object with that name, not the values of Temp.ini; LoadFilterConfig is used
    // where those matter.
    VUnknownPointer<FilterConfig> NewFilter(const char* name, std::vector<const char*> criteria)
    {
        VUnknownPointer<FilterConfig> filter(new FilterConfig(name));
        VStringArray list;
        for (const char* c : criteria)
            list.Add(c);
        filter->SetCriteria(list);
        return filter;
    }
    static std::vector<std::string> Rows(QDialog& d)
    {
        std::vector<std::string> rows;
        auto* list = d.findChild<QTreeWidget*>("ptreeFilterCriteria");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.push_back(S(list->topLevelItem(i)->text(0)));
        return rows;
    }
    // Key presses, default buttons and focus depend on the window being active, so the tests that
    // type wait for that here. The assertion ends this helper alone; the calling test carries on
    // after a failure.
    static void Show(QDialog& d)
    {
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    }
    std::string Ini(const char* name) { return twtest::ReadFileContents(folder.Path() + "/Filters/" + name + ".ini"); }

    twtest::ConfigFolder folder;
};

TEST_F(FilterDialog, CriteriaAreSortedAddedByReturnAndDeletedByKey)
{
    // The criteria go in unsorted on purpose: "*.tmp" before "*.bak" has to come out as "*.bak",
    // "*.tmp" in the rows.
    auto filter = NewFilter("New", {"*.tmp", "*.bak"});
    FilterPropertiesDialog dialog(filter.Get(), true, folder.Root(), nullptr);
    Show(dialog);
    auto* edit = dialog.findChild<QLineEdit*>("peditAddFilterCriteria");
    auto* add = dialog.findChild<QPushButton*>("pbtnAdd");
    auto* remove = dialog.findChild<QPushButton*>("pbtnDelete");
    auto* list = dialog.findChild<QTreeWidget*>("ptreeFilterCriteria");
    auto* ok = dialog.findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok);
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"*.bak", "*.tmp"}));
    EXPECT_TRUE(list->isHeaderHidden());

    // With the focus in the edit, Add must be the default button instead of OK. Otherwise Return
    // would accept the dialog rather than add the typed criterion.
    edit->setFocus();
    EXPECT_TRUE(add->isDefault());
    EXPECT_FALSE(ok->isDefault());
    // The steps share one dialog, so each row list builds on the step before. Typing "*.a" after
    // "*.c" gives four rows with "*.a" on top and current, which shows that a new row is placed by
    // sort order and then selected.
    struct {
        const char* typed;
        bool addEnabled;
        std::vector<std::string> rows;
        std::string current;
        std::string editAfter;
    } steps[] = {
        {"*.c", true, {"*.bak", "*.c", "*.tmp"}, "*.c", ""},
        {"*.a", true, {"*.a", "*.bak", "*.c", "*.tmp"}, "*.a", ""},
        {"*.tmp", true, {"*.a", "*.bak", "*.c", "*.tmp"}, "*.tmp", "*.tmp"},   // listed: selected only
        {"   ", false, {"*.a", "*.bak", "*.c", "*.tmp"}, "*.tmp", "   "},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.typed);
        // A criterion that is already listed stays in the edit, so the text has to be cleared
        // before the next step types, or the two would run together.
        edit->clear();
        QTest::keyClicks(edit, s.typed);
        EXPECT_EQ(add->isEnabled(), s.addEnabled);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Rows(dialog), s.rows);
        EXPECT_EQ(S(list->currentItem()->text(0)), s.current);
        EXPECT_EQ(S(edit->text()), s.editAfter);
    }

    // Away from the edit OK is the default again; the Delete key deletes.
    list->setFocus();
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(add->isDefault());
    // Row 3 is the last of the four, "*.tmp". With no row after it to move up, the selection has
    // to go to the new last row.
    list->setCurrentItem(list->topLevelItem(3));
    QTest::keyClick(list, Qt::Key_Delete);
    // The shortcut presses the button as a click shown on screen does.
    for (int wait = 0; wait < 100 && list->topLevelItemCount() != 3; ++wait)
        QTest::qWait(10);
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"*.a", "*.bak", "*.c"}));
    EXPECT_EQ(S(list->currentItem()->text(0)), "*.c");   // the row before the last
    // Deleting the first of "*.a", "*.bak", "*.c" lets "*.bak" move up into row 0 and become
    // current. The two clicks that follow empty the list without any row being selected by hand.
    list->setCurrentItem(list->topLevelItem(0));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(S(list->currentItem()->text(0)), "*.bak");
    QTest::mouseClick(remove, Qt::LeftButton);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(Rows(dialog).empty());
    // An empty list leaves nothing to delete, so the button goes grey and the focus moves to the
    // edit, ready for a new criterion.
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(edit->hasFocus());

    // Typed in descending order, so that finding "*.y" before "*.z" in the filter shows that the
    // sorted order of the window is what gets stored.
    for (const char* typed : {"*.z", "*.y"}) {
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    dialog.findChild<QLineEdit*>("peditFilterNameEdit")->setText("Objects");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    VStringArray stored = filter->GetCriteria();
    ASSERT_EQ(stored.GetCount(), 2u);
    EXPECT_EQ(std::string(stored[0].GetString()), "*.y");
    EXPECT_EQ(std::string(stored[1].GetString()), "*.z");
}

TEST_F(FilterDialog, RefusedNameKeepsTheWindowAndTheFilter)
{
    // The name check runs against the stored Temp and Logs. "TEMP" for Temp passes because it
    // differs from the filter's own name in letter case alone, while "Logs" belongs to another
    // filter and is refused for new and renamed filters alike.
    struct {
        const char* name;
        const char* current;
        bool isNew;
        const char* entered;
        const char* message;   // null: accepted
    } cases[] = {
        {"new like a stored one", "New", true, "Logs", "The filter name 'Logs' already exists."},
        {"case of its own name", "Temp", false, "TEMP", nullptr},
        {"renamed onto another", "Temp", false, "Logs", "The filter name 'Logs' already exists."},
        {"illegal character", "Temp", false, "a*b", "The filter name contains an illegal character: ' * '."},
        {"empty", "Temp", false, "  ", "The filter name must be specified."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto filter = NewFilter(c.current, {"*.o"});
        FilterPropertiesDialog dialog(filter.Get(), c.isNew, folder.Root(), nullptr);
        Show(dialog);
        auto* name = dialog.findChild<QLineEdit*>("peditFilterNameEdit");
        name->setText(c.entered);
        // The new filter starts as Include. Choosing index 1 gives the window a pending change, so
        // finding Include afterwards shows that a refused OK wrote neither the name nor the type.
        dialog.findChild<QComboBox*>("pcomboFilterType")->setCurrentIndex(1);
        // The watch must exist before the click, because the message box comes up while click() is
        // still running.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        dialog.findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
        if (!c.message) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(watch.seen().shown);
            EXPECT_EQ(std::string(filter->GetName().GetString()), c.entered);
            continue;
        }
        // The message ends in a line break, which trimmed() takes off before the comparison.
        EXPECT_EQ(S(watch.seen().text.trimmed()), c.message);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget(), name);
        // The whole refused name is selected as well as focused, so that typing replaces it.
        EXPECT_EQ(S(name->selectedText()), c.entered);
        EXPECT_EQ(std::string(filter->GetName().GetString()), c.current);
        EXPECT_EQ(filter->GetType(), kFilterInclude);
    }
}

TEST_F(FilterDialog, RunnerRenamesSavesOrLeavesTheStoreAlone)
{
    // Builds the action performed on the open dialog: set a name unless it is null, then press OK
    // or Cancel. The name is captured as a pointer, which is fine for the string literals passed
    // here but not for a temporary string.
    auto answer = [](const char* newName, bool ok) {
        return [newName, ok](QDialog* d) {
            if (newName)
                d->findChild<QLineEdit*>("peditFilterNameEdit")->setText(newName);
            d->findChild<QDialogButtonBox*>("pbtnbox")->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        };
    };
    // Cancel: not a byte changed.
    const auto before = twtest::FilesOf(folder.Path());
    {
        VUnknownPointer<FilterConfig> temp(LoadFilterConfig(folder.Root(), "Temp"));
        // The watch is set up before the runner is called, since the runner does not return until
        // its dialog has been answered.
        twtest::ModalWatch watch(answer("Other", false));
        EXPECT_FALSE(RunFilterPropertiesDialog(temp.Get(), false, folder.Root(), nullptr));
    }
    folder.Open();
    EXPECT_EQ(twtest::FilesOf(folder.Path()), before);

    // A rename: the old key goes, the new one holds every value.
    {
        VUnknownPointer<FilterConfig> temp(LoadFilterConfig(folder.Root(), "Temp"));
        twtest::ModalWatch watch(answer("Work", true));
        EXPECT_TRUE(RunFilterPropertiesDialog(temp.Get(), false, folder.Root(), nullptr));
    }
    folder.Open();
    EXPECT_FALSE(FilterExists(folder.Root(), "Temp"));
    std::string work = Ini("Work");
    // The values of Temp.ini must turn up under the new name. "Apply Filter to Folders" was not in
    // that file, so finding it as well shows that saving writes the full set of values.
    EXPECT_NE(work.find("D:\"Filter Type\"=00000001"), std::string::npos) << work;
    EXPECT_NE(work.find("D:\"Match Filter Case\"=00000001"), std::string::npos) << work;
    EXPECT_NE(work.find("Apply Filter to Folders"), std::string::npos) << work;

    // A new entry that starts with a stored filter's name never deletes it.
    {
        // The name matches the stored Logs, but the entry is passed as new. Treating the change to
        // "Logs2" as a rename would remove a filter that this entry never was, so Logs has to
        // exist afterwards.
        auto fresh = NewFilter("Logs", {"*.log"});
        twtest::ModalWatch watch(answer("Logs2", true));
        EXPECT_TRUE(RunFilterPropertiesDialog(fresh.Get(), true, folder.Root(), nullptr));
    }
    folder.Open();
    EXPECT_TRUE(FilterExists(folder.Root(), "Logs"));
    std::string logs2 = Ini("Logs2");
    EXPECT_NE(logs2.find("*.log"), std::string::npos) << logs2;
    EXPECT_NE(logs2.find("Filter Criteria"), std::string::npos) << logs2;
}

}  // namespace
