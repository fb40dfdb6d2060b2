// The file client's "Filters" page inside the global options dialog, over a
// configuration folder read back as INI files: the stored filters listed,
// and added, edited, renamed and deleted through the filter properties
// dialog and the delete question, each change stored at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "file_type_support.h"
#include "options/dialogs/filter_properties_dialog.h"
#include "options/global_options/filters_page.h"
#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

// Filters are put into a configuration folder as INI files, the global options dialog is opened at
// the Filters page, and the controls are worked as a user would work them. Answers to nested
// dialogs come from watch objects, which must exist before the click or key that opens the dialog.
// Rows and focus are checked inside the callback while the dialog lives, and the files are read
// back after it has closed.
const std::vector<QString> kPagePath = {"File Transfer", "Filters"};
// The number after "Filter Criteria" counts the indented lines that follow it: two here, one in
// kLogs. "Filter Type" 1 is listed as Exclude and 0 as Include, which the column test relies on.
const char kTemp[] = "D:\"Filter Type\"=00000001\nZ:\"Filter Criteria\"=00000002\n *.tmp\n *.bak\n";
const char kLogs[] = "D:\"Filter Type\"=00000000\nZ:\"Filter Criteria\"=00000001\n *.log\n";

// The other pages have controls of the same names.
template <class T>
T* On(QWidget& d, const char* name)
{
    auto* page = d.findChild<GlobalFilterPage*>();
    EXPECT_TRUE(page);
    return Widget<T>(*page, name);
}
QTreeWidget* List(QWidget& d) { return On<QTreeWidget>(d, "plistFilter"); }
int CurrentRow(QWidget& d)
{
    // Without a current item the result is -1, so callers can compare one number for both the
    // empty and the selected case.
    QTreeWidgetItem* item = List(d)->currentItem();
    return item ? List(d)->indexOfTopLevelItem(item) : -1;
}

// What the user does in the filter properties dialog; null name keeps it.
struct PropertiesMoves {
    const char* name = nullptr;
    // A criterion is added to those the filter already has, it doesn't replace them.
    const char* criterion = nullptr;
    const char* type = nullptr;
    // With false the other moves are still made first and Cancel is pressed last, so there are
    // real changes to throw away.
    bool ok = true;
};

// gtest builds a new fixture object for each test, so each one starts with its own bed and folder.
class FiltersPage : public ::testing::Test {
protected:
    int Run(std::function<void(GlobalOptionsDialog&)> act)
    {
        return RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [act](GlobalOptionsDialog& dialog) {
            Select(dialog, kPagePath);
            act(dialog);
        });
    }
    // The watch is returned as an owning pointer so that the caller's scope decides how long it
    // answers dialogs. The moves are captured by value because the callback runs later, when the
    // argument is gone.
    std::unique_ptr<ModalWatch> Properties(PropertiesMoves moves)
    {
        return std::make_unique<ModalWatch>([moves](QDialog* modal) {
            auto* dialog = qobject_cast<FilterPropertiesDialog*>(modal);
            // Any other modal dialog is left alone, so the watch acts only on the filter
            // properties.
            if (!dialog)
                return;
            if (moves.name)
                Type(Widget<QLineEdit>(*dialog, "peditFilterNameEdit"), moves.name);
            if (moves.type)
                Choose(Widget<QComboBox>(*dialog, "pcomboFilterType"), moves.type);
            if (moves.criterion) {
                // Typing alone leaves the text in the edit field. The click on pbtnAdd is what
                // puts it into the criteria, so it has to come before OK.
                Type(Widget<QLineEdit>(*dialog, "peditAddFilterCriteria"), moves.criterion);
                Widget<QPushButton>(*dialog, "pbtnAdd")->click();
            }
            auto* box = Widget<QDialogButtonBox>(*dialog, "pbtnbox");
            box->button(moves.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
    }
    bool Stored(const std::string& name)
    {
        // Only the presence of the file is tested, stat giving 0 when it is there. Ini reads the
        // content.
        struct stat st;
        return stat((bed.folder.Path() + "/Filters/" + name + ".ini").c_str(), &st) == 0;
    }
    std::string Ini(const std::string& name) { return bed.folder.Read("Filters/" + name + ".ini"); }

    GlobalOptionsBed bed;
};

TEST_F(FiltersPage, WithoutFiltersNothingIsSelectedOrEditable)
{
    Run([](GlobalOptionsDialog& d) {
        EXPECT_EQ(List(d)->topLevelItemCount(), 0);
        EXPECT_EQ(CurrentRow(d), -1);
        EXPECT_FALSE(On<QPushButton>(d, "pbtnEdit")->isEnabled());
        EXPECT_FALSE(On<QPushButton>(d, "pbtnDelete")->isEnabled());
        EXPECT_TRUE(On<QPushButton>(d, "pbtnAdd")->isEnabled());
    });
}

TEST_F(FiltersPage, StoredFiltersAreListedInColumnsOfTheirShare)
{
    bed.folder.Put("Filters/Temp.ini", kTemp);
    bed.folder.Put("Filters/Logs.ini", kLogs);
    Run([](GlobalOptionsDialog& d) {
        QTreeWidget* list = List(d);
        QTreeWidgetItem* header = list->headerItem();
        EXPECT_EQ(header->text(0), "Name");
        EXPECT_EQ(header->text(1), "Type");
        EXPECT_EQ(header->text(2), "Criteria");
        std::vector<std::string> rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            rows.push_back((item->text(0) + "|" + item->text(1) + "|" + item->text(2)).toStdString());
        }
        // The rows are sorted so that the check doesn't depend on the order in which the folder is
        // listed: "Logs" comes before "Temp" whichever was read first.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<std::string>{"Logs|Include|*.log", "Temp|Exclude|*.tmp; *.bak"}));
        EXPECT_EQ(CurrentRow(d), 0);
        EXPECT_TRUE(On<QPushButton>(d, "pbtnEdit")->isEnabled());
        const int width = list->width();
        // The division drops fractions. A list 402 wide gives 402 * 28 / 100 = 112 and 402 * 14 /
        // 100 = 56; with a viewport of 400 the last column is then 232.
        EXPECT_EQ(list->columnWidth(0), width * 28 / 100);
        EXPECT_EQ(list->columnWidth(1), width * 14 / 100);
        // The sum is compared with the viewport, which is the area the columns share, while the
        // percentages above are taken from the width of the whole list.
        EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2), list->viewport()->width())
            << "the last column fills the rest";
    });
}

TEST_F(FiltersPage, AddingStoresAtOnceAndCancelStoresNothing)
{
    bed.folder.Put("Filters/Temp.ini", kTemp);
    int rows = 0;
    int current = -1;
    EXPECT_EQ(Run([&](GlobalOptionsDialog& d) {
                  {
                      auto props = Properties({nullptr, "*.o", nullptr, false});
                      // The name is left as proposed and a criterion is entered before Cancel. The
                      // block ends this watch before the next one is made, so only one set of
                      // moves answers the second dialog.
                      On<QPushButton>(d, "pbtnAdd")->click();
                      Settle();
                  }
                  EXPECT_EQ(List(d)->topLevelItemCount(), 1) << "cancelled: no row";
                  auto props = Properties({"Objects", "*.o", "Exclude"});
                  On<QPushButton>(d, "pbtnAdd")->click();
                  Settle();
                  // The values are copied out here because the list can only be asked while the
                  // dialog is open.
                  rows = List(d)->topLevelItemCount();
                  current = CurrentRow(d);
                  EXPECT_EQ(List(d)->topLevelItem(1)->text(2), "*.o");
                  PressCancel(d);
              }),
              2);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(current, 1) << "the new row is appended and selected";
    EXPECT_FALSE(Stored("New"));
    const std::string ini = Ini("Objects");
    EXPECT_NE(ini.find("D:\"Filter Type\"=00000001"), std::string::npos) << ini;
    EXPECT_NE(ini.find(" *.o\n"), std::string::npos) << "kept through the dialog's Cancel: " << ini;
}

TEST_F(FiltersPage, EditingCancelledRenamedAndByDoubleClick)
{
    bed.folder.Put("Filters/Temp.ini", kTemp);
    const std::string before = bed.folder.Read("Filters/Temp.ini");
    Run([&](GlobalOptionsDialog& d) {
        {
            auto props = Properties({"Junk", "*.old", "Include", false});
            // Name, criterion and type are all changed before Cancel, so a leak of any of the
            // first two would show in the row checks that follow.
            On<QPushButton>(d, "pbtnEdit")->click();
            Settle();
        }
        EXPECT_EQ(Rows(List(d), 0), std::vector<std::string>{"Temp"});
        EXPECT_EQ(Rows(List(d), 2), std::vector<std::string>{"*.tmp; *.bak"}) << "the row shows what is stored";
        // The type is left null this time, so the stored 1 must come through the rename unchanged.
        auto props = Properties({"Junk", "*.old"});
        QTreeWidgetItem* row = List(d)->topLevelItem(0);
        // visualItemRect answers in viewport coordinates, so the clicks are sent to viewport() and
        // not to the list itself.
        const QPoint at = List(d)->visualItemRect(row).center();
        QTest::mouseClick(List(d)->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(List(d)->viewport(), Qt::LeftButton, {}, at);
        Settle();
        EXPECT_EQ(Rows(List(d), 0), std::vector<std::string>{"Junk"});
        // After OK the criteria appear in alphabetical order with the new one among them, whereas
        // the untouched filter showed them as stored, "*.tmp" first.
        EXPECT_EQ(Rows(List(d), 2), std::vector<std::string>{"*.bak; *.old; *.tmp"});
        PressCancel(d);
    });
    EXPECT_FALSE(Stored("Temp")) << "the old key goes";
    const std::string ini = Ini("Junk");
    EXPECT_NE(ini.find(" *.old\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("D:\"Filter Type\"=00000001"), std::string::npos) << "every value under the new name: " << ini;
}

TEST_F(FiltersPage, DeletingAsksAndMovesTheSelection)
{
    struct {
        const char* name;
        std::vector<std::string> stored;   // put, in this order
        int select;                        // -1: no current row
        QMessageBox::StandardButton answer;
        int rowsAfter;
        // A value of -1 means that no row is current afterwards. Besides the two cases that delete
        // nothing, this holds when the only row is gone and the focus moves to the Add button.
        int currentAfter;
        const char* focusAfter;
        std::vector<bool> storedAfter;     // per row as listed before
    } cases[] = {
        {"no_current_row", {"A", "B"}, -1, QMessageBox::Yes, 2, -1, "plistFilter", {true, true}},
        {"answered_no", {"A", "B"}, 0, QMessageBox::No, 2, -1, "plistFilter", {true, true}},
        {"first_row", {"A", "B", "C"}, 0, QMessageBox::Yes, 2, 0, "plistFilter", {false, true, true}},
        {"last_row_selects_the_one_above", {"A", "B"}, 1, QMessageBox::Yes, 1, 0, "plistFilter", {true, false}},
        {"only_row_focuses_add", {"A"}, 0, QMessageBox::Yes, 0, -1, "pbtnAdd", {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This bed hides the fixture's own, so each case begins with an empty folder. Run would
        // open the fixture's bed, hence the direct call of RunGlobalDialog.
        GlobalOptionsBed bed;
        for (const std::string& name : c.stored)
            bed.folder.Put("Filters/" + name + ".ini", kLogs);
        std::vector<SeenBox> seen;
        std::vector<std::string> rowsBefore;
        RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
            Select(d, kPagePath);
            // The names are kept in listed order before anything is deleted, because storedAfter
            // refers to rows and not to the order in which the files were put.
            rowsBefore = Rows(List(d));
            // The page opens with its first row current, so the case without a current row has to
            // clear it with a null item.
            List(d)->setCurrentItem(c.select >= 0 ? List(d)->topLevelItem(c.select) : nullptr);
            List(d)->setFocus();
            MessageBoxWatch box(c.answer);
            // The Delete key anywhere on the page.
            QTest::keyClick(List(d), Qt::Key_Delete);
            Settle();
            seen = box.all();
            EXPECT_EQ(List(d)->topLevelItemCount(), c.rowsAfter);
            EXPECT_EQ(CurrentRow(d), c.currentAfter);
            EXPECT_EQ(On<QPushButton>(d, "pbtnEdit")->isEnabled(), c.currentAfter >= 0);
            QWidget* focus = d.focusWidget();
            EXPECT_EQ(focus ? focus->objectName().toStdString() : "", c.focusAfter);
        });
        // One question is expected in every case, even with no current row, where Yes then deletes
        // nothing. The size is asserted because seen[0] is read next.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].code, 0x613800A6u);
        EXPECT_EQ(seen[0].icon, QMessageBox::Question);
        for (size_t i = 0; i < c.stored.size(); ++i) {
            struct stat st;
            const std::string file = bed.folder.Path() + "/Filters/" + rowsBefore[i] + ".ini";
            EXPECT_EQ(stat(file.c_str(), &st) == 0, c.storedAfter[i]) << rowsBefore[i];
        }
    }
}

}  // namespace
