// The key-map panel over a map with entries of every kind, compared with
// the VT100 built-in map: the rows it lists, mapping a key through both
// windows, editing, unmapping and the default-mappings box.
#include "options/keymaps/keymap_editor_plugin.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/keys/builtin_keymaps.h"
#include "config/keys/keymap.h"
#include "config/model/global_config.h"
#include "widgets/widget_test_support.h"
#include "options/helpers/key_display_name.h"

namespace {

std::string S(const QString& text) { return text.toStdString(); }

// Makes a fresh copy of a built-in map that the caller owns. Messages from building it are
// dropped.
std::unique_ptr<Keymap> Builtin(const char* name)
{
    VReportMessageParams ignored;
    return CreateBuiltInKeymap(name, "", ignored);
}

// A key the VT100 map holds, with its entry.
uint32_t FirstOwnKey(const Keymap& map, int32_t& function, VString& argument)
{
    // Takes the first entry the enumerator gives. Which key that is doesn't matter, as the tests
    // need only some entry that equals the built-in one.
    std::unique_ptr<KeymapEnumerator> entries = map.CreateEnumerator();
    uint32_t key = 0;
    VString argument2;
    entries->Next(key, function, argument, argument2);
    return key;
}

// A code without a key name, which is shown as the number "0x7". The listing test checks this
// before it relies on it.
const uint32_t kNoNameCode = 0x07;

// The three texts of one list row as the user sees them, so that a whole row can be compared at
// once.
struct Row {
    std::string key, function, argument;
    bool operator==(const Row& o) const { return key == o.key && function == o.function && argument == o.argument; }
};
// Lets GoogleTest print a missing row as readable text.
std::ostream& operator<<(std::ostream& out, const Row& r)
{
    return out << "{" << r.key << ", " << r.function << ", " << r.argument << "}";
}

// Holds a map with one entry of each kind over the VT100 map, and opens panels on it. The panels
// work on this map and this GlobalConfig through pointers, so the tests read changes directly from
// the members.
class KeymapPanel : public ::testing::Test {
protected:
    KeymapPanel() : global(nullptr)
    {
        twtest::App();
        defaultKey = FirstOwnKey(*Builtin("VT100"), defaultFunction, defaultArgument);
        // The map gets a second copy of VT100, which the panel compares its own entries with.
        keymap.SetFallback(Builtin("VT100"));
        // The codes run in step with the function keys: 0x71 is F2, 0x72 is F3, and so on to 0x76
        // for F7. F5 (0x74) is left out.
        keymap.SetEntry(0x71, kKeyFunctionSend, "hello", "");
        keymap.SetEntry(0x72, kKeyFunctionRun, "/home/u/a.py", "-x");
        keymap.SetEntry(0x73, kKeyFunctionLaunch, "\"/usr/bin/xterm\" -e top", "");
        keymap.SetEntry(0x75, kKeyFunctionDisabled, "", "");
        // Unlike the disabled key above, an entry with no function must not appear in the list.
        keymap.SetEntry(0x76, kKeyFunctionNone, "", "");
        keymap.SetEntry(kKeyCtrl | kKeyShift | 0x70, kKeyFunctionSend, "x", "");
        keymap.SetEntry(kKeyAlt | kNoNameCode, MenuCommandFromName("MENU_COPY"), "", "");
        // An own entry equal to the built-in one. It stays hidden until the box for default
        // mappings is checked.
        keymap.SetEntry(defaultKey, defaultFunction, defaultArgument.GetString(), "");
    }
    // Shows the panel and waits until its window is active, because the focus checks need an
    // active window. Each test owns its panel, which is destroyed before the map it points to.
    std::unique_ptr<KeymapEditorPlugin> Panel(bool showBox = true)
    {
        auto panel = std::make_unique<KeymapEditorPlugin>(showBox, "VT100", &keymap, &global, nullptr);
        panel->show();
        panel->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        return panel;
    }
    static QTreeWidget* List(QWidget& p) { return p.findChild<QTreeWidget*>("ptreeMappedKeys"); }
    static QPushButton* Button(QWidget& p, const char* name) { return p.findChild<QPushButton*>(name); }
    static std::vector<Row> Rows(QWidget& p)
    {
        std::vector<Row> rows;
        QTreeWidget* list = List(p);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            rows.push_back({S(item->text(0)), S(item->text(1)), S(item->text(2))});
        }
        return rows;
    }
    // Each row keeps its key code as user data in the first column, so a row can be identified
    // without parsing its text. The result is 0 if no row is current.
    static uint32_t CurrentKey(QWidget& p)
    {
        QTreeWidgetItem* item = List(p)->currentItem();
        return item ? item->data(0, Qt::UserRole).toUInt() : 0;
    }
    static bool Listed(const std::vector<Row>& rows, const std::string& key)
    {
        for (const Row& r : rows)
            if (r.key == key)
                return true;
        return false;
    }

    GlobalConfig global;
    Keymap keymap;
    uint32_t defaultKey = 0;
    int32_t defaultFunction = 0;
    VString defaultArgument;
};

// The modifiers come first, joined by hyphens, then the key's name, or its number if it has none:
// kKeyCtrl | kKeyShift | 0x70 reads "Ctrl-Shift-F1", and 0x07 reads "0x7".
TEST(KeyDisplayName, DropsThePrefixOrKeepsTheCode)
{
    struct {
        uint32_t key;
        const char* name;
        const char* combination;
    } cases[] = {
        {0x70, "F1", "F1"},
        {kKeyCtrl | kKeyShift | 0x70, "0x0C000070", "Ctrl-Shift-F1"},
        {kNoNameCode, "0x7", "0x7"},
        {kKeyAlt | kKeyExtended | kKeyMeta | 0x0D, "0x5200000D", "Alt-Extended-Meta-RETURN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(GetKeyCombinationText(c.key).GetString()), c.combination) << std::hex << c.key;
        // Only codes without modifier bits go to GetKeyDisplayName; the combined ones are checked
        // through their combination text.
        if ((c.key & kKeyModifierMask) == 0) {
            EXPECT_EQ(std::string(GetKeyDisplayName(c.key).GetString()), c.name) << std::hex << c.key;
        }
    }
}

TEST_F(KeymapPanel, ListsTheOwnEntriesAsRows)
{
    ASSERT_EQ(std::string(KeyNameFromCode(kNoNameCode).GetString()), "0x7");
    const std::string defaultName = GetKeyCombinationText(defaultKey).GetString();
    // The Argument column shows only the first argument: the row for F3 has the script's path but
    // not its "-x".
    const std::vector<Row> expected = {
        {"F2", "SEND", "hello"},           {"F3", "RUN", "/home/u/a.py"}, {"F4", "LAUNCH", ""},
        {"F6", "DISABLED", ""},            {"Ctrl-Shift-F1", "SEND", "x"}, {"Alt-0x7", "MENU_COPY", ""},
    };
    auto panel = Panel();
    std::vector<Row> rows = Rows(*panel);
    // The order of the rows is left open. Finding each expected row and then comparing the sizes
    // shows that there are no others.
    for (const Row& row : expected)
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
    EXPECT_EQ(rows.size(), expected.size());
    EXPECT_FALSE(Listed(rows, "F7"));   // "NONE"
    EXPECT_FALSE(Listed(rows, defaultName));
    EXPECT_EQ(List(*panel)->currentItem(), List(*panel)->topLevelItem(0));
    EXPECT_EQ(List(*panel)->headerItem()->text(2).toStdString(), "Argument");

    // The box lists the entry equal to the built-in one, in memory only.
    QCheckBox* box = panel->findChild<QCheckBox*>("pchkShowDefaultMappings");
    ASSERT_TRUE(box->isVisibleTo(panel.get()));
    // A row other than the first, so that keeping the selection can be told apart from going back
    // to the top. The key code is compared and not the row, as the added entry may move the rows
    // down.
    List(*panel)->setCurrentItem(List(*panel)->topLevelItem(2));
    const uint32_t selected = CurrentKey(*panel);
    // Aimed at the left end, where the check mark is. A check box reacts only over its mark and
    // label, so the middle of a wide one could miss.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    EXPECT_TRUE(global.GetFlag("Show Default Key Mappings"));
    EXPECT_TRUE(Listed(Rows(*panel), defaultName));
    EXPECT_EQ(Rows(*panel).size(), expected.size() + 1);
    EXPECT_EQ(CurrentKey(*panel), selected);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    EXPECT_FALSE(Listed(Rows(*panel), defaultName));

    // Opened with the flag set, the box shows it; the session page has none.
    global.SetFlag("Show Default Key Mappings", true);
    EXPECT_TRUE(Panel()->findChild<QCheckBox*>("pchkShowDefaultMappings")->isChecked());
    auto session = Panel(false);
    EXPECT_FALSE(session->findChild<QCheckBox*>("pchkShowDefaultMappings")->isVisibleTo(session.get()));
    EXPECT_GE(session->minimumWidth(), 450);
    EXPECT_GE(session->minimumHeight(), 300);
}

// One click on Map Key opens two windows in turn: the first captures the key, the second asks for
// its function. The first round confirms both, the second cancels in the second window.
TEST_F(KeymapPanel, MapAKeyThroughBothWindows)
{
    auto panel = Panel();
    // Records each report of the panel; its bool says whether the map was changed.
    QSignalSpy reports(panel.get(), &KeymapEditorPlugin::UpdateKeymapModified);
    const size_t before = Rows(*panel).size();
    bool cancelSecond = false;
    // One handler answers both windows and tells them apart by object name. It reads cancelSecond
    // through a reference, so setting that later changes what it does.
    twtest::ModalWatch watch([&](QDialog* d) {
        if (d->objectName() == "CaptureKeyDialog") {
            QTest::keyClick(d, Qt::Key_F8, Qt::ShiftModifier);
            return;
        }
        if (cancelSecond) {
            d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        EXPECT_EQ(S(d->findChild<QLabel*>("plabelKeyboardCombination")->text()), "Shift-F8");
        // The backslash is typed as a character, and the list and the map both have to keep these
        // six characters without turning them into an escape code.
        d->findChild<QLineEdit*>("peditFunctionParameter")->setText("\\033OP");
        d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
    });
    QTest::mouseClick(Button(*panel, "pbtnMapKey"), Qt::LeftButton);
    ASSERT_EQ(reports.count(), 1);
    // takeFirst() also empties the record, so a count of one after the next click means that
    // click's report.
    EXPECT_TRUE(reports.takeFirst().at(0).toBool());
    EXPECT_EQ(Rows(*panel).size(), before + 1);
    // The new key becomes the current row. 0x77 is F8, as 0x71 is F2.
    EXPECT_EQ(CurrentKey(*panel), kKeyShift | 0x77);
    EXPECT_TRUE(List(*panel)->currentItem()->isSelected());
    EXPECT_EQ(S(List(*panel)->currentItem()->text(2)), "\\033OP");
    EXPECT_EQ(std::string(keymap.GetArgument(kKeyShift | 0x77).GetString()), "\\033OP");

    // Cancel in the second window: not modified, the list as it was.
    cancelSecond = true;
    // Moves away from the row added above, so a selection kept by Cancel can be seen.
    List(*panel)->setCurrentItem(List(*panel)->topLevelItem(0));
    QTest::mouseClick(Button(*panel, "pbtnMapKey"), Qt::LeftButton);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_FALSE(reports.takeFirst().at(0).toBool());
    EXPECT_EQ(Rows(*panel).size(), before + 1);
    EXPECT_EQ(List(*panel)->currentItem(), List(*panel)->topLevelItem(0));
}

// Opens the second window by the Edit button and by a double click, and both must open it for the
// right key. The handler notes the combination shown and presses OK without a change.
TEST_F(KeymapPanel, EditAndDoubleClickOpenTheRowsKey)
{
    auto panel = Panel();
    QSignalSpy reports(panel.get(), &KeymapEditorPlugin::UpdateKeymapModified);
    std::vector<std::string> opened;
    twtest::ModalWatch watch([&](QDialog* d) {
        opened.push_back(S(d->findChild<QLabel*>("plabelKeyboardCombination")->text()));
        d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
    });
    QTreeWidget* list = List(*panel);
    list->setCurrentItem(list->findItems("F3", Qt::MatchExactly).value(0));
    QTest::mouseClick(Button(*panel, "pbtnEdit"), Qt::LeftButton);
    QTreeWidgetItem* row = list->findItems("Ctrl-Shift-F1", Qt::MatchExactly).value(0);
    ASSERT_NE(row, nullptr);
    list->setCurrentItem(row);
    // Read after the row became current, since that can scroll the list. The rectangle is in the
    // viewport's coordinates, so the clicks go to the viewport and not to the list.
    QRect rect = list->visualItemRect(row);
    // As a user's double click arrives: a click, then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    EXPECT_EQ(opened, (std::vector<std::string>{"F3", "Ctrl-Shift-F1"}));
    // OK without a change reports an unchanged map, and the key stays current.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_FALSE(reports.at(0).at(0).toBool());
    EXPECT_FALSE(reports.at(1).at(0).toBool());
    EXPECT_EQ(CurrentKey(*panel), kKeyCtrl | kKeyShift | 0x70);
    EXPECT_EQ(std::string(keymap.GetArgument(0x72).GetString()), "/home/u/a.py");
    // The list doesn't show the second argument, so the map is asked whether it came through an OK
    // without changes.
    EXPECT_EQ(std::string(keymap.GetArgument2(0x72).GetString()), "-x");
}

// Presses Delete until no row is left. Each pass has to remove the current row and its entry and
// report a changed map.
TEST_F(KeymapPanel, DeleteUnmapsUntilTheListIsEmpty)
{
    auto panel = Panel();
    QSignalSpy reports(panel.get(), &KeymapEditorPlugin::UpdateKeymapModified);
    QTreeWidget* list = List(*panel);
    size_t count = Rows(*panel).size();
    while (list->topLevelItemCount() > 0) {
        // Read before the click, because afterwards another row is current.
        const uint32_t key = CurrentKey(*panel);
        ASSERT_NE(keymap.FindEntry(key), nullptr);
        QTest::mouseClick(Button(*panel, "pbtnDelete"), Qt::LeftButton);
        // The expected count drops by one on each pass. A click that removes nothing ends the test
        // here, so the loop can't run forever.
        ASSERT_EQ(Rows(*panel).size(), --count);
        EXPECT_EQ(keymap.FindEntry(key), nullptr) << std::hex << key;
        ASSERT_EQ(reports.count(), 1);
        EXPECT_TRUE(reports.takeFirst().at(0).toBool());
        // The focus stays on the list as long as it has rows. After the last one Edit and Delete
        // are disabled, and the checks below expect the focus on Map Key.
        if (count > 0) {
            EXPECT_TRUE(list->hasFocus());
        }
    }
    EXPECT_FALSE(Button(*panel, "pbtnEdit")->isEnabled());
    EXPECT_FALSE(Button(*panel, "pbtnDelete")->isEnabled());
    EXPECT_TRUE(Button(*panel, "pbtnMapKey")->hasFocus());
    // Entries the panel never listed stay.
    EXPECT_NE(keymap.FindEntry(defaultKey), nullptr);
}

}  // namespace
