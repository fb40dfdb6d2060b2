// The remote Properties dialog offscreen: the pages a selection gets, the
// texts of one file, one folder and several items, the tristate bits and the
// octal field with its three refusals, and the read-only Security page; and
// screenshots of each under a real X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTreeWidget>

#include <string>

#include "foundation/text/size_text.h"
#include "portage/dialogs/remote_properties_page.h"
#include "portage/dialogs/remote_security_page.h"
#include "properties_test_support.h"
#include "support/case_names.h"
#include "widgets/widget_test_support.h"
#include "../../foundation/qt_test_loop.h"
#include "../../options/screenshot_support.h"

namespace {

using twtest::Child;
using twtest::LabelText;
using twtest::Selection;

class RemoteProperties : public ::testing::Test {
protected:
    void SetUp() override { twtest::App(); }
    // Both start with bits outside 07777, so a result the dialog failed to write cannot pass for
    // an expected one.
    uint32_t permissions = 0xFFFF;
    uint32_t mask = 0xFFFF;
};

// The index runs from 0 to 11, unchecked, in the order of RemotePropertiesPageBase::kBoxBits:
// index 4, group write, stands for 020. The octal tests pair the two by index, so a change of
// order has to be made in both.
QCheckBox* Box(QWidget* form, int index)
{
    static const char* const names[] = {"pchkOwnerReadable", "pchkOwnerWritable", "pchkOwnerExecutable",
                                        "pchkGroupReadable", "pchkGroupWritable", "pchkGroupExecutable",
                                        "pchkWorldReadable", "pchkWorldWritable", "pchkWorldExecutable",
                                        "pchkSetUserID",     "pchkSetGroupID",    "pchkSticky"};
    return Child<QCheckBox>(form, names[index]);
}

// Nothing is edited, so OK returns the file's own 0644, and the full mask 07777 says that all
// twelve bits are decided. The dialog is given no session here.
TEST_F(RemoteProperties, OneFileShowsItsTextsAndOkHandsBackEveryBit)
{
    Selection items;
    items.Add("notes.unknowntype", 0644, false, 2048);
    RemoteFilePropertiesDialog dialog(nullptr, items.entries, &permissions, &mask);
    EXPECT_EQ(permissions, 0u) << "the results start at 0";
    EXPECT_EQ(dialog.windowTitle(), "Properties");
    auto* tabs = Child<QTabWidget>(&dialog, "ptab");
    // The entry carries no access list, so the Security page is left out.
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "General");
    EXPECT_FALSE(twtest::StandardButton(&dialog, QDialogButtonBox::Apply)->isEnabled());
    EXPECT_EQ(LabelText(&dialog, "plblFilename"), "notes.unknowntype");
    EXPECT_EQ(LabelText(&dialog, "plblFilePath"), "/home/user");
    EXPECT_EQ(LabelText(&dialog, "plblFileType"), "File");
    EXPECT_EQ(LabelText(&dialog, "plblFileSize").toStdString(), RemotePropertiesPageBase::FormatSize(2048).GetString());
    EXPECT_EQ(LabelText(&dialog, "plblTimeModifiedLabel"), "Date:");
    // The timestamp lies in mid-September, far enough from New Year for the year to be 2020 in
    // every time zone.
    EXPECT_TRUE(LabelText(&dialog, "plblTimeModified").contains("2020")) << "the long date form";
    EXPECT_EQ(LabelText(&dialog, "plblOwner"), "owner");
    EXPECT_EQ(LabelText(&dialog, "plblGroup"), "staff");
    EXPECT_EQ(Child<QLineEdit>(&dialog, "peditPermissionsEdit")->text(), "644");
    EXPECT_TRUE(Child<QLabel>(&dialog, "plblFileTypeIcon")->isHidden()) << "no type, no icon";

    dialog.OnOK();
    EXPECT_EQ(permissions, 0644u);
    EXPECT_EQ(mask, 07777u);
}

// The limit is 1024: 1023 stays a plain byte count, while 1024 becomes a unit text followed by the
// exact count in parentheses. The expected text is built with the same helpers, so the digit
// grouping in use doesn't matter, and the search for "KB" pins the unit itself.
TEST_F(RemoteProperties, SizesBelowAndFromOneKilobyte)
{
    EXPECT_STREQ(RemotePropertiesPageBase::FormatSize(1023).GetString(), "1023 bytes");
    VString unit, grouped;
    FormatSizeText(1024, unit, false, false);
    FormatGroupedNumber(1024, grouped);
    EXPECT_EQ(std::string(RemotePropertiesPageBase::FormatSize(1024).GetString()),
              std::string(unit.GetString()) + " (" + grouped.GetString() + " bytes)");
    EXPECT_NE(std::string(unit.GetString()).find("KB"), std::string::npos);
}

TEST_F(RemoteProperties, AFolderShowsNoSizeAndTheCreatedCaption)
{
    Selection items;
    items.Add("src", 0755, true);
    RemoteFilePropertiesDialog dialog(nullptr, items.entries, &permissions, &mask);
    EXPECT_EQ(LabelText(&dialog, "plblFileType"), "Directory");
    EXPECT_EQ(LabelText(&dialog, "plblTimeModifiedLabel"), "Created:");
    EXPECT_TRUE(Child<QLabel>(&dialog, "plblFileSize")->isHidden());
    EXPECT_TRUE(Child<QLabel>(&dialog, "plblFileSizeLabel")->isHidden());
    EXPECT_FALSE(Child<QLabel>(&dialog, "plblFileTypeIcon")->isHidden()) << "the folder icon";
}

// A mask of 0 means that no bit is decided, so a caller that merges the result as (mode & ~mask) |
// (permissions & mask) leaves the mode unchanged.
TEST_F(RemoteProperties, AnEmptySelectionHasNoPagesAndOkGivesZero)
{
    Selection none;
    RemoteFilePropertiesDialog dialog(nullptr, none.entries, &permissions, &mask);
    EXPECT_EQ(Child<QTabWidget>(&dialog, "ptab")->count(), 0);
    dialog.OnOK();
    EXPECT_EQ(permissions, 0u);
    EXPECT_EQ(mask, 0u);
}

// 0644 and 0664 differ only in 020, so only box 4 is open. An open bit counts as 0 in permissions
// and is missing from the mask: 07777 without 020 is 07757.
TEST_F(RemoteProperties, SeveralItemsLeaveTheDifferingBitsOpen)
{
    Selection items;
    items.Add("a", 0644);
    items.Add("b", 0664);
    RemoteFilePropertiesDialog dialog(nullptr, items.entries, &permissions, &mask);
    EXPECT_EQ(LabelText(&dialog, "plblFilename"), "Multiple file selection");
    // Selection gives both items the same owner, so the text depends on there being several items,
    // not on their owners differing.
    EXPECT_EQ(LabelText(&dialog, "plblOwner"), "<not available>");
    for (int box = 0; box < 12; box++)
        EXPECT_EQ(Box(&dialog, box)->isTristate(), box == 4) << box;
    EXPECT_EQ(Box(&dialog, 4)->checkState(), Qt::PartiallyChecked);
    auto* octal = Child<QLineEdit>(&dialog, "peditPermissionsEdit");
    // With a bit open there is no single octal value to show, so the field stays empty.
    EXPECT_EQ(octal->text(), "");
    dialog.OnOK();
    EXPECT_EQ(permissions, 0644u);
    EXPECT_EQ(mask, 07757u) << "only the decided bits";

    // The user decides the open bit: every bit is decided, the field shows it.
    Box(&dialog, 4)->setCheckState(Qt::Checked);
    EXPECT_EQ(octal->text(), "664");
    // OnOK is called a second time on the same dialog and has to overwrite both results of the
    // first call.
    dialog.OnOK();
    EXPECT_EQ(permissions, 0664u);
    EXPECT_EQ(mask, 07777u);
}

// What the octal field does with what the user types.
struct OctalCase {
    // Becomes part of the generated test's name, so it has to be unique and made of letters and
    // digits only.
    const char* name;
    uint32_t firstMode;
    uint32_t secondMode;   // differs from the first: a bit is open
    // If false, typed keys land after the text already in the field: "8" makes "6448" out of
    // "644".
    bool clearFirst;
    const char* typed;     // keystrokes, or pasted when `paste`
    bool paste;
    // Compared with the box's text after trimming; "" also checks that no warning came up.
    const char* message;   // the warning shown, "" for none
    const char* fieldAfter;
    // What OK returns after the entry: the new value if it was accepted, the earlier state if it
    // was refused.
    uint32_t permissions;
    uint32_t mask;
};
// GoogleTest finds this by argument lookup and prints the case's name in failures instead of the
// struct's raw bytes.
void PrintTo(const OctalCase& c, std::ostream* os) { *os << c.name; }

// A refused entry brings back the state before it, as "77777" goes back to "7777" because it
// exceeds 07777. An empty field has two meanings: cleared by the user it is 0 with every bit
// decided, but with differing modes it means that bits are open. Twelve sevens need 36 bits; they
// are pasted because typing them would already be refused at the fifth digit, with another
// message.
const OctalCase kOctalCases[] = {
    {"TypedSix", 0644, 0644, true, "600", false, "", "600", 0600, 07777},
    {"LeadingZeroStays", 0644, 0644, true, "0751", false, "", "0751", 0751, 07777},
    {"DigitEight", 0644, 0644, false, "8", false, "Invalid octal digit.", "644", 0644, 07777},
    {"DigitEightWhileMixed", 0644, 0664, false, "8", false, "Invalid octal digit.", "", 0644, 07757},
    {"FifthSeven", 07777, 07777, false, "7", false, "Invalid octal value.", "7777", 07777, 07777},
    {"EmptyIsZero", 0644, 0644, true, "", false, "", "", 0, 07777},
    {"BeyondThirtyTwoBits", 0644, 0644, false, "777777777777", true, "Octal value is out of range.", "644", 0644,
     07777},
};

// RemoteProperties already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class OctalField : public RemoteProperties, public ::testing::WithParamInterface<OctalCase> {};

TEST_P(OctalField, ParsesOrRestores)
{
    const OctalCase& c = GetParam();
    Selection items;
    items.Add("a", c.firstMode);
    // Equal modes mean a selection of one item, so every bit is decided from the start.
    if (c.secondMode != c.firstMode)
        items.Add("b", c.secondMode);
    RemoteFilePropertiesDialog dialog(nullptr, items.entries, &permissions, &mask);
    dialog.show();
    auto* octal = Child<QLineEdit>(&dialog, "peditPermissionsEdit");
    octal->setFocus();
    // Puts the cursor behind the last digit and drops any selection, so that a typed digit is
    // appended instead of replacing the text.
    octal->end(false);
    {
        // Has to exist before the first key: the warning opens while the key is being handled, and
        // the watch answers it with OK so that the test goes on.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        if (c.clearFirst) {
            octal->selectAll();
            QTest::keyClick(octal, Qt::Key_Backspace);
        }
        if (c.paste) {
            QApplication::clipboard()->setText(c.typed);
            // Selecting everything makes the paste replace the field in one change, so the value
            // is judged as a whole.
            octal->selectAll();
            QTest::keyClick(octal, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(octal, c.typed);
        }
        // A refused entry's warning is answered within the keys' own handling.
        twtest::UntilQueuedRan();
        EXPECT_EQ(watch.seen().text.trimmed().toStdString(), c.message);
        if (*c.message) {
            EXPECT_EQ(watch.seen().icon, QMessageBox::Warning);
            EXPECT_EQ(watch.seen().parent, nullptr);
        }
    }
    EXPECT_EQ(octal->text().toStdString(), c.fieldAfter);
    dialog.OnOK();
    EXPECT_EQ(permissions, c.permissions);
    EXPECT_EQ(mask, c.mask);
    // Limited to the cases where all bits are decided; with 07757 box 4 is still open and is
    // neither a set nor a cleared bit.
    if (c.mask == 07777) {
        for (int box = 0; box < 12; box++) {
            EXPECT_EQ(Box(&dialog, box)->checkState() == Qt::Checked,
                      (c.permissions & RemotePropertiesPageBase::kBoxBits[box]) != 0)
                << box;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, OctalField, ::testing::ValuesIn(kOctalCases), twtest::NameOfCase());

// An item with an access list, as a server that sends one reports it.
FileSystemObjectAttributes::AccessControlEntry Entry(uint32_t type, uint32_t mask, const wchar_t* who)
{
    FileSystemObjectAttributes::AccessControlEntry entry;
    // The tests below use 0 for an entry that allows, 1 for one that denies and 2 for one that
    // shows as neither.
    entry.type = type;
    entry.mask = mask;
    entry.who = who;
    return entry;
}

// Fills the record from the item before writing it back, so that the list is added to the
// attributes already set, such as the mode 0644 checked later. An empty acl still sets aclFlags,
// and the item then gets a Security page with no users.
void GiveAccessList(FileAttributes* item, std::initializer_list<FileSystemObjectAttributes::AccessControlEntry> acl)
{
    FileSystemObjectAttributes record;
    item->ToFileSystemObjectAttributes(record);
    record.aclFlags = 3;
    for (const auto& entry : acl)
        record.acl.Add(entry);
    item->FromFileSystemObjectAttributes(record);
}

// Despite the name it counts the checked rows of whichever column is given: 1 holds the allowed
// rights, 2 the denied ones.
int AllowChecks(QTreeWidget* permissionsList, int column)
{
    int n = 0;
    for (int row = 0; row < permissionsList->topLevelItemCount(); row++)
        n += permissionsList->topLevelItem(row)->checkState(column) == Qt::Checked;
    return n;
}

TEST_F(RemoteProperties, SecurityPageShowsTheAccessListReadOnly)
{
    Selection items;
    FileAttributes* item = items.Add("report.txt", 0644);
    // Four entries for three names: the two for alice share one row, and rows follow the order of
    // first appearance, so the team is row 1 and auditor row 2.
    GiveAccessList(item, {Entry(0, 0x1F01FF, L"alice"), Entry(1, 0x20, L"alice"), Entry(0, 0x20, L"R&D <b>team</b>"),
                          Entry(2, 0x1F01FF, L"auditor")});
    RemoteFilePropertiesDialog dialog(nullptr, items.entries, &permissions, &mask);
    auto* tabs = Child<QTabWidget>(&dialog, "ptab");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "Security");
    auto* users = Child<QTreeWidget>(&dialog, "ptreeUsersList");
    auto* rights = Child<QTreeWidget>(&dialog, "ptreePermissionsList");
    ASSERT_EQ(users->topLevelItemCount(), 3) << "one row per name";
    EXPECT_EQ(users->topLevelItem(1)->text(0), "R&D <b>team</b>");
    ASSERT_EQ(rights->topLevelItemCount(), 14);

    // alice: everything allowed, execute denied.
    EXPECT_EQ(AllowChecks(rights, 1), 14);
    // The denied 0x20 ticks row 1 in the deny column but does not clear it in the allow column,
    // which still counts 14. The page shows the entries as they are, not the rights that result
    // from them. alice is shown without being selected first.
    EXPECT_EQ(AllowChecks(rights, 2), 1);
    EXPECT_EQ(rights->topLevelItem(1)->checkState(2), Qt::Checked);
    EXPECT_EQ(LabelText(&dialog, "plblPermissionsList"), "&Permissions for alice");

    users->setCurrentItem(users->topLevelItem(1));
    EXPECT_EQ(AllowChecks(rights, 1), 1);
    EXPECT_EQ(rights->topLevelItem(1)->checkState(1), Qt::Checked);
    EXPECT_EQ(Child<QLabel>(&dialog, "plblPermissionsList")->textFormat(), Qt::PlainText);
    // In a label text a single ampersand marks the shortcut key, so the one in the name is doubled
    // to appear as a character, while the one before "Permissions" keeps its role. Plain text
    // format keeps <b> from being taken as markup. The user list above needs no such doubling.
    EXPECT_EQ(LabelText(&dialog, "plblPermissionsList"), "&Permissions for R&&D <b>team</b>");

    users->setCurrentItem(users->topLevelItem(2));
    EXPECT_EQ(AllowChecks(rights, 1) + AllowChecks(rights, 2), 0) << "neither allow nor deny";

    // Without ItemIsEnabled the user cannot toggle a row's check boxes, which makes the page
    // read-only.
    for (int row = 0; row < 14; row++)
        EXPECT_FALSE(rights->topLevelItem(row)->flags() & Qt::ItemIsEnabled) << row;
    dialog.OnOK();
    EXPECT_EQ(permissions, 0644u) << "the page adds nothing to the result";
}

// The page is present although the list is empty, but there is no user whose name could replace
// the %1 in the caption, so the placeholder stays.
TEST_F(RemoteProperties, SecurityPageWithAnEmptyListKeepsItsCaption)
{
    Selection items;
    GiveAccessList(items.Add("x", 0600), {});
    RemoteFilePropertiesDialog dialog(nullptr, items.entries, &permissions, &mask);
    auto* users = Child<QTreeWidget>(&dialog, "ptreeUsersList");
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->topLevelItemCount(), 0);
    EXPECT_EQ(LabelText(&dialog, "plblPermissionsList"), "&Permissions for %1");
    EXPECT_EQ(AllowChecks(Child<QTreeWidget>(&dialog, "ptreePermissionsList"), 1), 0);
}

// Run by the screenshot test below under Xvfb.
TEST_F(RemoteProperties, DISABLED_Screenshots)
{
    // The modes of several differ in set-user-ID, group write and the three execute bits, so its
    // picture shows five open boxes among decided ones.
    Selection file, several, folder, secured;
    file.Add("quarterly-report-final.txt", 0644, false, 123456);
    several.Add("a", 0644);
    several.Add("b", 0664);
    several.Add("c", 04755);
    folder.Add("projects", 0755, true);
    GiveAccessList(secured.Add("shared.doc", 0640), {Entry(0, 0x1F01FF, L"Administrators"), Entry(0, 0x1200A9, L"Users"),
                                                    Entry(1, 0x10000, L"Users")});
    struct Shot {
        Selection* items;
        const char* name;
        // Index of the page to picture: 0 is General, and 1 is Security, which only the selection
        // with an access list has.
        int tab;
    };
    for (Shot shot : {Shot{&file, "remote_properties_file", 0}, Shot{&several, "remote_properties_several", 0},
                      Shot{&folder, "remote_properties_folder", 0}, Shot{&secured, "remote_properties_security", 1}}) {
        RemoteFilePropertiesDialog dialog(nullptr, shot.items->entries, &permissions, &mask);
        dialog.show();
        // The page is chosen before UntilShown, so the picture is taken with that page in place.
        Child<QTabWidget>(&dialog, "ptab")->setCurrentIndex(shot.tab);
        twtest::UntilShown(&dialog);
        twtest::SaveScreenshot(&dialog, shot.name);
    }
}

// Starts the disabled test by its full name, so renaming the fixture or the test has to be
// followed here. The list repeats the names in the Shot table; a new shot needs an entry in both.
TEST(RemotePropertiesScreens, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("RemoteProperties.DISABLED_Screenshots",
                                    {"remote_properties_file", "remote_properties_several", "remote_properties_folder",
                                     "remote_properties_security"});
}

}  // namespace
