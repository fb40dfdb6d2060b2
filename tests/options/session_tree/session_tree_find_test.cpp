// The find commands and the two small dialogs of the session tree.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include "session_tree_support.h"
#include "widgets/dialogs/application_name.h"
#include "options/session_tree/find_session_dialog.h"
#include "options/session_tree/shortcut_name_dialog.h"

namespace {

using twtest::SessionTreeTest;

using twtest::Child;

// Answers the find dialog with the text and only the session-name box on.
class FindAnswer {
public:
    // The callback keeps both the raw text pointer and this, so the string must outlive the object
    // and the object must stay where it was built. The string literals the tests pass meet the
    // first condition.
    explicit FindAnswer(const char* text)
        : watch_([text, this](QDialog* dialog) {
              // Any other modal dialog is left unanswered and uncounted.
              if (dialog->objectName() != "FindSessionDialogClass")
                  return;
              // Counted on every opening, so a test can tell a repeated search from one that asked
              // again.
              ++shown;
              Child<QLineEdit>(dialog, "peditFind")->setText(text);
              // The session-name box is not touched here; it keeps the state it has from the
              // settings, which the fixture resets before each test.
              for (const char* box : {"pchkFindHostname", "pchkFindDescription", "pchkFindFolderName"})
                  Child<QCheckBox>(dialog, box)->setChecked(false);
              // This click comes last because a disabled button ignores click(), and Ok is only
              // enabled once there is a text and a box that is on.
              Child<QDialogButtonBox>(dialog, "pbtnbox")->button(QDialogButtonBox::Ok)->click();
          })
    {
    }
    // Declared before watch_, so the counter exists before the callback can run and is still there
    // while the watch is destroyed.
    int shown = 0;

private:
    twtest::ModalWatch watch_;
};

// The four sessions place "prod" once in a session name (Web-PROD), once in a folder name
// (Dept/prod) and once in a host name (prodhost), so each search box can be tested without the
// others matching the same item.
class SessionTreeFind : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        // The find settings are reached through a global accessor and outlive a test, so a text or
        // box left by one test would steer the next one.
        GetFindSettings() = FindSettings();
        Store({
            {"web-a", "None", "SFTP", "h1"},
            {"Dept/Web-PROD", "None", "SFTP", "h2"},
            {"Dept/prod/db", "None", "SFTP", "prodhost"},
            {"mail", "None", "SFTP", "h3"},
        });
    }
    // Gives the path of the current item, or "" when there is none, when it is current without
    // being selected, or when it is the root.
    std::string Current(QTreeWidget* tree)
    {
        QTreeWidgetItem* item = tree->currentItem();
        if (!item || !item->isSelected())
            return "";
        std::string path;
        // Walks from the item up to the root and puts each parent in front: "db", then "prod/db",
        // then "Dept/prod/db". The loop stops at the item without a parent, so the root's own text
        // never enters the path.
        for (QTreeWidgetItem* at = item; at && at->parent(); at = at->parent())
            path = path.empty() ? at->text(0).toStdString() : at->text(0).toStdString() + "/" + path;
        return path;
    }
};

// Folders sort before sessions, so Dept/Web-PROD is the first match and web-a the second; the
// third search has nothing below web-a and starts again from the top. "web" finds "Web-PROD"
// because matching ignores case by default.
TEST_F(SessionTreeFind, FindNextWrapsToTheFirstMatchWithoutAsking)
{
    SessionTreeWidget* tree = MakeTree();
    FindAnswer answer("web");
    tree->OnEditFind();
    EXPECT_EQ(Current(tree), "Dept/Web-PROD");   // sessions of unopened folders are searched too
    // Find Next takes the text that the dialog stored. Had it opened the dialog again, the count
    // at the end would be above one.
    tree->OnEditFindNext();
    EXPECT_EQ(Current(tree), "web-a");
    tree->OnEditFindNext();
    EXPECT_EQ(Current(tree), "Dept/Web-PROD");
    EXPECT_EQ(answer.shown, 1);
}

// The two commands differ on a miss: Find shows a message and keeps the current item, while Find
// Next with the same text shows none and leaves no item selected.
TEST_F(SessionTreeFind, NoMatchSaysSoOnceThenClearsTheCurrentItem)
{
    SessionTreeWidget* tree = MakeTree();
    // Without a known item to start from, the test could not tell a selection that was kept from
    // one that was never there.
    tree->setCurrentItem(ItemAt(tree, "mail"));
    {
        // Both watches end with this block, so the check of Find Next below starts with a watch
        // that has seen nothing.
        FindAnswer answer("nowhere");
        twtest::MessageBoxWatch watch;
        tree->OnEditFind();
        EXPECT_EQ(watch.seen().code, 0x61090001u);
        EXPECT_EQ(watch.seen().text.trimmed().toStdString(), "\"nowhere\" not found.");
    }
    EXPECT_EQ(Current(tree), "mail");
    twtest::MessageBoxWatch none;
    // As above, a box would be answered within the call.
    tree->OnEditFindNext();
    EXPECT_FALSE(none.seen().shown);
    EXPECT_EQ(Current(tree), "");
}

// Asks the matching rule directly, without a dialog or a walk through the tree, and switches on
// one place to look at a time.
TEST_F(SessionTreeFind, WhereTheFindLooks)
{
    SessionTreeWidget* tree = MakeTree();
    // A reference to the live settings: each assignment below takes effect at the next call of
    // matches, and the order of the steps matters because later checks build on the boxes set
    // earlier.
    FindSettings& settings = GetFindSettings();
    settings.text = "prod";
    auto matches = [&](const char* path) { return tree->MatchesFind(ItemAt(tree, path)); };
    settings.sessionName = true;
    settings.hostName = settings.description = settings.folderName = false;
    EXPECT_TRUE(matches("Dept/Web-PROD"));
    // The folder's own name fits the text, but the session-name box covers sessions only; the
    // folder box below is just as strict the other way round.
    EXPECT_FALSE(matches("Dept/prod"));
    settings.sessionName = false;
    settings.folderName = true;
    EXPECT_TRUE(matches("Dept/prod"));
    EXPECT_FALSE(matches("Dept/Web-PROD"));
    settings.folderName = false;
    settings.hostName = true;
    // Neither the name "db" nor its box can give this match; it comes from the host "prodhost".
    EXPECT_TRUE(matches("Dept/prod/db"));
    settings.matchCase = true;
    settings.text = "PROD";
    // Same item and same box as the match above, but "PROD" no longer fits "prodhost" once case
    // counts.
    EXPECT_FALSE(matches("Dept/prod/db"));
}

// Ok follows two conditions at once, a text and at least one of the four places to look, and is
// worked out again whenever a field changes.
TEST(FindSessionDialog, OkNeedsATextAndAPlaceToLook)
{
    twtest::App();
    FindSettings settings;
    FindSessionDialog dialog(nullptr, settings);
    QPushButton* ok = Child<QDialogButtonBox>(&dialog, "pbtnbox")->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());
    Child<QLineEdit>(&dialog, "peditFind")->setText("x");
    EXPECT_TRUE(ok->isEnabled());
    for (const char* box : {"pchkFindSessionName", "pchkFindHostname", "pchkFindDescription", "pchkFindFolderName"})
        Child<QCheckBox>(&dialog, box)->setChecked(false);
    EXPECT_FALSE(ok->isEnabled());
    // Match case only narrows a search and is no place to look, so switching it on must not bring
    // Ok back.
    Child<QCheckBox>(&dialog, "pchkMatchCase")->setChecked(true);
    EXPECT_FALSE(ok->isEnabled());
}

// One selection for which a shortcut is made, with the texts the dialog should start with.
struct ShortcutTextCase {
    const char* name;
    const char* path;
    // When true, the path is ignored: the TwoItems case passes "Dept/web01" and still expects an
    // empty label and the general name.
    bool several;
    const char* shownPath;
    const char* proposed;   // "*" for "<application> sessions"
};
// Lets googletest print the case by its name in messages instead of as raw bytes.
void PrintTo(const ShortcutTextCase& c, std::ostream* os) { *os << c.name; }

const ShortcutTextCase kShortcutTexts[] = {
    {"OneSession", "Dept/web01", false, "Dept/web01", "web01"},
    {"RootFolder", "", false, "", "*"},
    {"TwoItems", "Dept/web01", true, "", "*"},
};

class ShortcutNameTexts : public ::testing::TestWithParam<ShortcutTextCase> {};

// For one session the proposed name is the last part of its path, "web01" for "Dept/web01". The
// root and a selection of several items have no such part and get a name built from the
// application's.
TEST_P(ShortcutNameTexts, ProposeANameAndShowThePath)
{
    const ShortcutTextCase& c = GetParam();
    twtest::App();
    ShortcutNameDialog dialog(c.path, c.several, nullptr);
    dialog.resize(500, 200);
    dialog.show();
    // Only the first character is compared, so an expected name that itself begins with "*" cannot
    // be written in the table.
    std::string proposed = *c.proposed == '*' ? std::string(GetApplicationName()) + " sessions" : c.proposed;
    EXPECT_EQ(Child<QLineEdit>(&dialog, "peditShortcutName")->text().toStdString(), proposed);
    EXPECT_EQ(Child<QLabel>(&dialog, "plabelSessionPath")->text().toStdString(), c.shownPath);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutNameTexts, ::testing::ValuesIn(kShortcutTexts), twtest::NameOfCase());

// A refused name shows a message and keeps the dialog open, so DoModal would not return by itself;
// the test therefore has to close the dialog too.
TEST(ShortcutNameDialog, AnEmptyOrBlankNameIsRefused)
{
    twtest::App();
    for (const char* typed : {"", "   "}) {
        ShortcutNameDialog dialog("Dept/web01", false, nullptr);
        Child<QLineEdit>(&dialog, "peditShortcutName")->setText(typed);
        twtest::MessageBoxWatch watch;
        // Queued before DoModal is called, because that call does not return until the dialog
        // closes and the click has to happen inside it.
        twtest::Later([&] {
            Child<QDialogButtonBox>(&dialog, "pbtnbox")->button(QDialogButtonBox::Ok)->click();
            // Closes the dialog after the refusal. If Ok had accepted the blank name, the dialog
            // would already have ended with kResultOk and the check below would fail.
            twtest::Later([&] { dialog.reject(); }, 100);
        });
        EXPECT_EQ(dialog.DoModal(), kResultCancel) << "'" << typed << "'";
        EXPECT_EQ(watch.seen().code, 0x61090008u);
    }
    ShortcutNameDialog dialog("Dept/web01", false, nullptr);
    Child<QLineEdit>(&dialog, "peditShortcutName")->setText("  my web  ");
    twtest::Later([&] { Child<QDialogButtonBox>(&dialog, "pbtnbox")->button(QDialogButtonBox::Ok)->click(); });
    EXPECT_EQ(dialog.DoModal(), kResultOk);
    // The blanks around an accepted name are cut off, while the one inside it stays.
    EXPECT_STREQ(dialog.GetShortcutName().GetString(), "my web");
}

}  // namespace
