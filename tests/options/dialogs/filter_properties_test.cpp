// The filter window's logic behind a form of real widgets: filling, adding
// and deleting criteria with their focus and enabling rules, the name check
// and the save into the store.
#include "options/dialogs/filter_properties_base.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "config_test_support.h"
#include "support/case_names.h"
#include "widgets/widget_test_support.h"
#include "widgets/helpers/string_bridges.h"

namespace {


// The test form: the controls of the window half, with the same names.
class FilterForm : public FilterPropertiesDialogBase {
public:
    // The widgets are created and connected before InitControls() runs, because the base class
    // fills them through the overrides below. Called any earlier, it would work on pointers that
    // are not set yet.
    FilterForm(FilterConfig* filter, bool isNew, VProfileKey& root) : FilterPropertiesDialogBase(filter, isNew, root, nullptr)
    {
        auto* layout = new QVBoxLayout(this);
        nameEdit = new QLineEdit(Utf8ToQString(name_), this);
        nameEdit->setObjectName("peditFilterNameEdit");
        type = new QComboBox(this);
        type->setObjectName("pcomboFilterType");
        addEdit = new QLineEdit(this);
        addEdit->setObjectName("peditAddFilterCriteria");
        add = new QPushButton("&Add", this);
        add->setObjectName("pbtnAdd");
        list = new QListWidget(this);
        list->setObjectName("ptreeFilterCriteria");
        remove = new QPushButton("&Delete", this);
        remove->setObjectName("pbtnDelete");
        for (QWidget* w : std::vector<QWidget*>{nameEdit, type, addEdit, add, list, remove})
            layout->addWidget(w);
        // The add edit drives the Add button through this connection alone. Changes of the list's
        // current row are not connected, so a test that moves the row itself has to call
        // UpdateDeleteButton().
        QObject::connect(addEdit, &QLineEdit::textChanged, [this] { UpdateAddButton(); });
        QObject::connect(add, &QPushButton::clicked, [this] { OnAddCriterion(); });
        QObject::connect(remove, &QPushButton::clicked, [this] { OnDeleteCriterion(); });
        InitControls();
        show();
        activateWindow();
    }
    // OK: the name from its edit, checked, then saved.
    bool PressOk()
    {
        // The base class works on name_, not on the widget, so the edit's text is copied there
        // first. The check gets the filter's present name as well as the entered one, which lets
        // it tell a kept name from a clash.
        name_ = QStringToUtf8(nameEdit->text());
        if (!ValidateName(GetFilter()->GetName().GetString(), name_.GetString(), IsNew()))
            return false;
        // Reached only with an accepted name. A refusal returns before this, so the filter keeps
        // its old values.
        Save();
        return true;
    }
    // The form has no check boxes for these two options, so tests set the base class's fields
    // directly and Save() picks them up from there.
    void SetFlags(bool matchCase, bool folders)
    {
        matchCase_ = matchCase;
        applyToFolders_ = folders;
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < list->count(); ++i)
            rows.push_back(list->item(i)->text().toStdString());
        return rows;
    }

    void AddTypeItem(int index, const VString& text) override { type->insertItem(index, Utf8ToQString(text)); }
    void SetTypeIndex(int index) override { type->setCurrentIndex(index); }
    int GetTypeIndex() override { return type->currentIndex(); }
    int InsertCriterion(int index, const VString& text) override
    {
        list->insertItem(index, Utf8ToQString(text));
        return index;
    }
    // The new item goes to the end, so its index is the count less one: adding to a list of two
    // returns 2.
    int AddCriterion(const VString& text) override
    {
        list->addItem(Utf8ToQString(text));
        return list->count() - 1;
    }
    // A negative index means that no row is current and is ignored. takeItem() hands the item over
    // to the caller, so it has to be deleted here.
    void DeleteCriterion(int index) override
    {
        if (index >= 0)
            delete list->takeItem(index);
    }
    void GetCriterion(int index, VString& text) override { text = QStringToUtf8(list->item(index)->text()); }
    // The comparison is exact, letter case included: with "*.txt" listed, "*.TXT" is not found and
    // -1 is returned.
    int FindCriterion(const VString& text) override
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == Utf8ToQString(text))
                return i;
        return -1;
    }
    void SelectCriterion(int index) override { list->setCurrentRow(index); }
    int GetSelectedCriterion() override { return list->currentRow(); }
    int GetCriterionCount() override { return list->count(); }
    void GetAddText(VString& text) override { text = QStringToUtf8(addEdit->text()); }
    void ClearAddText() override { addEdit->clear(); }
    // Selecting the text lets the next key press replace it. The request is also noted in focused,
    // because real keyboard focus depends on the window being active, while the note shows what
    // the base class asked for.
    void FocusAddText() override
    {
        addEdit->setFocus();
        addEdit->selectAll();
        focused = addEdit;
    }
    void FocusCriteriaList() override
    {
        list->setFocus();
        focused = list;
    }
    void EnableAddButton(bool enable) override { add->setEnabled(enable); }
    void EnableDeleteButton(bool enable) override { remove->setEnabled(enable); }

    QLineEdit* nameEdit;
    QComboBox* type;
    QLineEdit* addEdit;
    QPushButton* add;
    QListWidget* list;
    QPushButton* remove;
    // The last widget the base class asked to focus. Tests set it to null before an action, so a
    // null afterwards means that no focus was requested.
    QWidget* focused = nullptr;
};

// Temp and Logs exist in the store for the name check to find. The filters handed to the forms are
// separate objects in memory, even when they carry one of those names.
class FilterWindow : public ::testing::Test {
protected:
    FilterWindow()
    {
        twtest::App();
        folder.Put("Filters/Temp.ini", "D:\"Filter Type\"=00000001\n");
        folder.Put("Filters/Logs.ini", "D:\"Filter Type\"=00000000\n");
        folder.Open();
    }
    // A filter with the criteria, Exclude, match case set.
    VUnknownPointer<FilterConfig> Filter(const char* name, std::vector<const char*> criteria)
    {
        VUnknownPointer<FilterConfig> filter(new FilterConfig(name));
        // A new filter starts as Include, so Exclude differs from the default and can only appear
        // in the form if it was read from the filter.
        filter->SetType(kFilterExclude);
        VStringArray list;
        for (const char* c : criteria)
            list.Add(c);
        filter->SetCriteria(list);
        filter->SetMatchCase(true);
        return filter;
    }
    twtest::ConfigFolder folder;
};

TEST_F(FilterWindow, FillShowsTypeRowsAndButtons)
{
    auto filter = Filter("New", {"*.tmp", "*.bak"});
    FilterForm form(filter.Get(), true, folder.Root());
    ASSERT_EQ(form.type->count(), 2);
    EXPECT_EQ(form.type->itemText(0).toStdString(), "Include");
    EXPECT_EQ(form.type->itemText(1).toStdString(), "Exclude");
    EXPECT_EQ(form.type->currentIndex(), 1);
    // This form's list does not sort, so the rows stand in the order of the filter's criteria.
    EXPECT_EQ(form.Rows(), (std::vector<std::string>{"*.tmp", "*.bak"}));
    // Filling makes the first row current, which enables Delete. Add stays disabled because its
    // edit is still empty.
    EXPECT_EQ(form.list->currentRow(), 0);
    EXPECT_TRUE(form.remove->isEnabled());
    EXPECT_FALSE(form.add->isEnabled());

    auto empty = Filter("Empty", {});
    FilterForm none(empty.Get(), true, folder.Root());
    EXPECT_EQ(none.list->currentRow(), -1);
    EXPECT_FALSE(none.remove->isEnabled());
}

TEST_F(FilterWindow, AddTrimsSelectsExistingAndRefusesBlanks)
{
    auto filter = Filter("New", {"*.tmp"});
    FilterForm form(filter.Get(), true, folder.Root());
    // One form goes through these steps in turn, so the rows accumulate. "  *.txt  " is added as
    // "*.txt" in row 1; typing "*.tmp" next adds nothing and moves the selection back to row 0.
    struct {
        const char* typed;
        bool addEnabled;
        std::vector<std::string> rows;
        int current;
        const char* addTextAfter;
    } steps[] = {
        {"  *.txt  ", true, {"*.tmp", "*.txt"}, 1, ""},
        {"*.tmp", true, {"*.tmp", "*.txt"}, 0, "*.tmp"},           // existing: selected, text kept
        {"*.TXT", true, {"*.tmp", "*.txt", "*.TXT"}, 2, ""},       // exact comparison
        {"   ", false, {"*.tmp", "*.txt", "*.TXT"}, 2, "   "},     // nothing added
    };
    for (const auto& s : steps) {
        form.addEdit->setText(s.typed);
        EXPECT_EQ(form.add->isEnabled(), s.addEnabled) << s.typed;
        form.focused = nullptr;
        // The direct call goes past the disabled button, so the blank step also shows that the
        // method itself refuses to add blanks.
        form.OnAddCriterion();   // as a direct call or the Return key would
        EXPECT_EQ(form.Rows(), s.rows) << s.typed;
        EXPECT_EQ(form.list->currentRow(), s.current) << s.typed;
        EXPECT_EQ(form.addEdit->text().toStdString(), s.addTextAfter) << s.typed;
        // After an addition the edit is empty, and so is its selection. After "*.tmp", which was
        // already listed, the full text stays and is selected.
        if (s.addEnabled) {
            EXPECT_EQ(form.focused, form.addEdit) << s.typed;
            EXPECT_EQ(form.addEdit->selectedText(), form.addEdit->text()) << s.typed;
        }
    }
}

TEST_F(FilterWindow, DeleteMovesTheCurrentRowAndTheFocus)
{
    // The row index is kept where possible: deleting row 1 of a, b, c leaves c in row 1. Deleting
    // row 2 leaves two rows, so the selection drops to row 1. Deleting the only row gives -1.
    struct {
        const char* name;
        std::vector<const char*> rows;
        int current;
        std::vector<std::string> left;
        int currentAfter;
        bool listFocused;
        bool deleteEnabled;
    } cases[] = {
        {"middle", {"a", "b", "c"}, 1, {"a", "c"}, 1, true, true},
        {"last", {"a", "b", "c"}, 2, {"a", "b"}, 1, true, true},
        {"only", {"a"}, 0, {}, -1, false, false},
        {"none current", {"a", "b", "c"}, -1, {"a", "b", "c"}, -1, false, false},
    };
    for (const auto& c : cases) {
        auto filter = Filter("New", c.rows);
        FilterForm form(filter.Get(), true, folder.Root());
        form.list->setCurrentRow(c.current);
        // Setting the current row from the test does not update the button, so this is called by
        // hand to bring it in line before the deletion.
        form.UpdateDeleteButton();
        form.focused = nullptr;
        form.OnDeleteCriterion();
        EXPECT_EQ(form.Rows(), c.left) << c.name;
        EXPECT_EQ(form.list->currentRow(), c.currentAfter) << c.name;
        EXPECT_EQ(form.remove->isEnabled(), c.deleteEnabled) << c.name;
        // The focus stays with the list while rows remain and goes to the add edit once the last
        // one is gone. With no current row nothing is deleted, and no focus may be requested.
        if (c.listFocused)
            EXPECT_EQ(form.focused, form.list) << c.name;
        else if (c.current != -1)
            EXPECT_EQ(form.focused, form.addEdit) << c.name;
        else
            EXPECT_EQ(form.focused, nullptr) << c.name;
    }
}

struct NameCase {
    const char* name;
    const char* stored;   // null: a new filter
    const char* entered;
    const char* message;  // null: accepted
};
// GoogleTest finds this by overload and prints the case's name in its output instead of the raw
// bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class FilterName : public FilterWindow, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FilterName, RefusalsShowTheirBoxAndWriteNothing)
{
    const NameCase& c = GetParam();
    bool isNew = c.stored == nullptr;
    // For a rename, the filter in memory has the same name as one in the store. That is what makes
    // "TEMP" a change of its own name and "Logs" a clash.
    auto filter = Filter(isNew ? "" : c.stored, {"*.x"});
    std::string before = twtest::ReadFileContents(folder.Path() + "/Filters/Temp.ini");
    FilterForm form(filter.Get(), isNew, folder.Root());
    form.nameEdit->setText(c.entered);
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    bool accepted = form.PressOk();
    EXPECT_EQ(accepted, c.message == nullptr);
    if (c.message) {
        // Exactly one box per refusal: a name that breaks a rule must not bring up a second
        // message.
        ASSERT_EQ(watch.all().size(), 1u);
        EXPECT_EQ(watch.seen().text.toStdString(), c.message);
        EXPECT_EQ(filter->GetName(), VString(isNew ? "" : c.stored)) << "the filter is untouched";
    } else {
        EXPECT_TRUE(watch.all().empty());
        EXPECT_EQ(filter->GetName(), VString(c.entered));
    }
    EXPECT_EQ(twtest::ReadFileContents(folder.Path() + "/Filters/Temp.ini"), before);
}

// The messages are compared with their closing line break. "Temps" is free although it begins with
// a stored name, so names are compared whole; "." and ".." are refused with the same message about
// the dot.
INSTANTIATE_TEST_SUITE_P(
    Names, FilterName,
    ::testing::Values(
        NameCase{"new empty", nullptr, "", "The filter name must be specified.\n"},
        NameCase{"new blanks", nullptr, "   ", "The filter name must be specified.\n"},
        NameCase{"new slash", nullptr, "a/b", "The filter name contains an illegal character: ' / '.\n"},
        NameCase{"new dot", nullptr, ".", "The filter name contains an illegal character: ' . '.\n"},
        NameCase{"new dot dot", nullptr, "..", "The filter name contains an illegal character: ' . '.\n"},
        NameCase{"new existing", nullptr, "Temp", "The filter name 'Temp' already exists.\n"},
        NameCase{"new free", nullptr, "Temps", nullptr},
        NameCase{"rename letter case", "Temp", "TEMP", nullptr},
        NameCase{"keep name", "Temp", "Temp", nullptr},
        NameCase{"rename to other", "Temp", "Logs", "The filter name 'Logs' already exists.\n"}),
    twtest::NameOfCase());

TEST_F(FilterWindow, SaveWritesWhatWasEnteredAndOnlyOnOk)
{
    auto filter = Filter("", {"*.tmp", "*.bak"});
    {
        FilterForm form(filter.Get(), true, folder.Root());
        // The surrounding blanks are deliberate. The name check accepts them, and the filter
        // receives the name with the blanks still in place.
        form.nameEdit->setText(" Build ");
        form.type->setCurrentIndex(0);
        form.addEdit->setText("*.o");
        form.OnAddCriterion();
        form.SetFlags(false, true);
        ASSERT_TRUE(form.PressOk());
    }
    EXPECT_EQ(filter->GetName(), VString(" Build ")) << "the name as entered";
    EXPECT_EQ(filter->GetType(), kFilterInclude);
    VStringArray criteria = filter->GetCriteria();
    ASSERT_EQ(criteria.GetCount(), 3u);
    EXPECT_EQ(criteria[2], VString("*.o"));
    EXPECT_FALSE(filter->GetMatchCase());
    EXPECT_TRUE(filter->GetApplyToFolders());

    // A plain name is set before saving, so that the file read back below is Build.ini.
    filter->SetName("Build");
    ASSERT_TRUE(filter->Save(folder.Root(), false));
    folder.Open();
    std::string ini = twtest::ReadFileContents(folder.Path() + "/Filters/Build.ini");
    EXPECT_NE(ini.find("D:\"Filter Type\"=00000000"), std::string::npos) << ini;
    EXPECT_NE(ini.find("*.tmp"), std::string::npos) << ini;
    EXPECT_LT(ini.find("*.bak"), ini.find("*.o")) << ini;
    EXPECT_NE(ini.find("D:\"Match Filter Case\"=00000000"), std::string::npos) << ini;
    EXPECT_NE(ini.find("D:\"Apply Filter to Folders\"=00000001"), std::string::npos) << ini;

    // Closed without OK: nothing changes.
    folder.Open();
    // Loads the saved filter into a new object, so the second half starts from what the store
    // holds and not from the object edited above.
    VUnknownPointer<FilterConfig> stored(LoadFilterConfig(folder.Root(), "Build"));
    ASSERT_TRUE(stored.Get());
    {
        FilterForm form(stored.Get(), false, folder.Root());
        form.addEdit->setText("*.new");
        form.OnAddCriterion();
        form.list->setCurrentRow(0);
        form.OnDeleteCriterion();
        form.nameEdit->setText("Other");
    }
    // The form added one row and deleted another, so an unchanged count goes together with the
    // byte comparison below, which shows that the criteria themselves are the old ones.
    EXPECT_EQ(stored->GetCriteria().GetCount(), 3u);
    stored->Save(folder.Root(), false);
    folder.Open();
    EXPECT_EQ(twtest::ReadFileContents(folder.Path() + "/Filters/Build.ini"), ini);
}

TEST_F(FilterWindow, HoldsOneReferenceForItsLife)
{
    auto filter = Filter("Ref", {});
    // AddRef() followed by Release() reads the count without changing it, since Release() returns
    // what is left. Here 1 is the test's own pointer; inside the block the form adds one more, and
    // its destruction gives that one back.
    filter->AddRef();
    EXPECT_EQ(filter->Release(), 1);
    {
        FilterForm form(filter.Get(), true, folder.Root());
        filter->AddRef();
        EXPECT_EQ(filter->Release(), 2);
    }
    filter->AddRef();
    EXPECT_EQ(filter->Release(), 1);
}

}  // namespace
