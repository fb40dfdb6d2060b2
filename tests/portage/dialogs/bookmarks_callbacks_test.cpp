// The bookmarks dialog over the stored "Portage Bookmarks" list, and the two
// configuration callbacks over a stand-in options dialog and firewall dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "../../config/model/config_folder.h"
#include "../../options/screenshot_support.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/session_config.h"
#include "portage/core/prompts/prompt_test_app.h"
#include "portage/dialogs/bookmarks_dialog.h"
#include "portage/dialogs/config_callbacks.h"
#include "properties_test_support.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::Child;

// Copies the toolkit list into plain strings, so that a test can compare a whole list in one
// EXPECT_EQ and have both sides printed when they differ. Order and duplicates are kept.
std::vector<std::string> Texts(const VStringArray& list)
{
    std::vector<std::string> texts;
    for (const VString& text : list)
        texts.push_back(text.GetString());
    return texts;
}

VStringArray List(std::initializer_list<const char*> texts)
{
    VStringArray list;
    for (const char* text : texts)
        list.Add(VString(text));
    return list;
}

// Every helper that touches the store builds its own GlobalConfig over the test's folder. What
// Stored() returns has therefore gone through a save and a fresh read, and is not a value left in
// the object the dialog worked from.
class Bookmarks : public ::testing::Test {
protected:
    void SetUp() override { twtest::App(); }

    // Runs the dialog on the stored global list, saves what the caller keeps.
    int RunOnStoredList(std::function<void(QDialog&)> play, VString* chosen = nullptr)
    {
        GlobalConfig global(&folder.Open(), kProductFileClient);
        VStringArray list = global.GetList("Portage Bookmarks");
        // The dialog works on this very list: the same variable is handed to SetList after the
        // run, so a new order can reach the store by no other way.
        BookmarksDialog dialog(list);
        // The steps must be queued before DoModal, which does not return until the dialog ends.
        // Capturing by reference holds because these locals live until after that return.
        twtest::Later([&] {
            // The window shortcut needs an active window.
            QApplication::setActiveWindow(&dialog);
            play(dialog);
        });
        // A step that did not end the run fails the test rather than hang it.
        QTimer guard;
        guard.setSingleShot(true);
        // Naming the dialog as context ties the connection to its lifetime, and reject() ends the
        // modal loop so that the test goes on to its other checks.
        QObject::connect(&guard, &QTimer::timeout, &dialog, [&dialog] {
            ADD_FAILURE() << "the dialog stayed open";
            dialog.reject();
        });
        guard.start(5000);
        int result = dialog.DoModal();
        // The path is read after the run but while the dialog object still exists. It is copied
        // out on every result, so a run without a choice overwrites what the caller had.
        if (chosen)
            *chosen = dialog.GetSelectedPath();
        // The list is stored whatever the result was. A test that escapes thus shows that the
        // dialog left the list alone, not merely that the save was skipped.
        global.SetList("Portage Bookmarks", list);
        EXPECT_TRUE(global.Save(&folder.Root()));
        return result;
    }
    std::vector<std::string> Stored()
    {
        GlobalConfig reread(&folder.Open(), kProductFileClient);
        return Texts(reread.GetList("Portage Bookmarks"));
    }
    // ASSERT_TRUE needs a function returning void, and it leaves just this helper: after a failed
    // save the calling test still goes on.
    void Store(std::initializer_list<const char*> texts)
    {
        GlobalConfig global(&folder.Open(), kProductFileClient);
        global.SetList("Portage Bookmarks", List(texts));
        ASSERT_TRUE(global.Save(&folder.Root()));
    }
    // A real mouse click rather than a call of click(): the button has to be enabled to react, as
    // it would for a user.
    static void Press(QDialog& dialog, const char* name)
    {
        QTest::mouseClick(Child<QAbstractButton>(&dialog, name), Qt::LeftButton);
    }
    static void PressStandard(QDialog& dialog, QDialogButtonBox::StandardButton which)
    {
        QTest::mouseClick(twtest::StandardButton(&dialog, which), Qt::LeftButton);
    }
    // The order is down, up, delete, Open. The four-element vectors in the tests are read by that
    // order, so a change here has to be made in each of them.
    static std::vector<bool> Enabled(QDialog& dialog)
    {
        return {Child<QAbstractButton>(&dialog, "pbtnBookmarkDown")->isEnabled(),
                Child<QAbstractButton>(&dialog, "pbtnBookmarkUp")->isEnabled(),
                Child<QAbstractButton>(&dialog, "pbtnDelete")->isEnabled(),
                twtest::StandardButton(&dialog, QDialogButtonBox::Open)->isEnabled()};
    }

    twtest::ConfigFolder folder;
};

TEST_F(Bookmarks, MovingAndCloseStoreTheNewOrder)
{
    Store({"/a", "/b", "/c"});
    int result = RunOnStoredList([](QDialog& dialog) {
        // With row 0 of three current there is a row below but none above, hence down is true and
        // up is false; at row 2 the two are swapped.
        EXPECT_EQ(Enabled(dialog), (std::vector<bool>{true, false, true, true})) << "first row current";
        auto* list = Child<QTreeWidget>(&dialog, "ptreeBookmarksList");
        list->setCurrentItem(list->topLevelItem(2));
        EXPECT_EQ(Enabled(dialog), (std::vector<bool>{false, true, true, true})) << "last row current";
        list->setCurrentItem(list->topLevelItem(1));
        // Moving row 1 up turns /a, /b, /c into /b, /a, /c. The current item must follow the text
        // to row 0, or a second press would move another bookmark.
        Press(dialog, "pbtnBookmarkUp");
        EXPECT_EQ(list->currentItem()->text(0), "/b") << "the moved row stays current";
        PressStandard(dialog, QDialogButtonBox::Close);
    });
    // Close gives 1, the same result as Open, so a caller cannot tell from the number whether a
    // path was chosen.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"/b", "/a", "/c"}));
}

TEST_F(Bookmarks, EscapeKeepsTheStoredList)
{
    Store({"/a", "/b"});
    int result = RunOnStoredList([](QDialog& dialog) {
        // Starting on /a, the move gives /b, /a with /a still current, and the delete then leaves
        // just /b. Escape has to drop both steps, and the stored list stays /a, /b.
        Press(dialog, "pbtnBookmarkDown");
        Press(dialog, "pbtnDelete");
        twtest::PressEscape(&dialog);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(Bookmarks, DeletingTheLastRowMakesTheNewLastCurrent)
{
    Store({"/a", "/b", "/c"});
    int result = RunOnStoredList([](QDialog& dialog) {
        auto* list = Child<QTreeWidget>(&dialog, "ptreeBookmarksList");
        list->setCurrentItem(list->topLevelItem(2));
        // The key goes to the list itself, not to the button. Removing /c at row 2 leaves no row
        // there, so the selection falls back to /b at row 1.
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(list->currentItem()->text(0), "/b");
        // The two presses take /b and then /a. The second one works without a new selection
        // because a row becomes current again after each delete, until none is left.
        Press(dialog, "pbtnDelete");
        Press(dialog, "pbtnDelete");
        EXPECT_EQ(list->currentItem(), nullptr);
        EXPECT_EQ(Enabled(dialog), (std::vector<bool>{false, false, false, false}));
        // Nothing current: the Delete key does nothing.
        QTest::keyClick(list, Qt::Key_Delete);
        PressStandard(dialog, QDialogButtonBox::Close);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(Stored().empty());
}

TEST_F(Bookmarks, OpenAndDoubleClickHandBackThePath)
{
    Store({"/srv/www", "/home/amy"});
    VString chosen;
    EXPECT_EQ(RunOnStoredList(
                  [](QDialog& dialog) {
                      auto* list = Child<QTreeWidget>(&dialog, "ptreeBookmarksList");
                      // Row 1 is chosen since row 0 is current from the start: a dialog that
                      // ignored the selection would hand back /srv/www here.
                      list->setCurrentItem(list->topLevelItem(1));
                      PressStandard(dialog, QDialogButtonBox::Open);
                  },
                  &chosen),
              1);
    EXPECT_STREQ(chosen.GetString(), "/home/amy");
    EXPECT_EQ(RunOnStoredList(
                  [](QDialog& dialog) {
                      auto* list = Child<QTreeWidget>(&dialog, "ptreeBookmarksList");
                      // visualItemRect gives viewport coordinates, which is why the mouse events
                      // below are sent to the viewport and not to the tree widget.
                      QRect row = list->visualItemRect(list->topLevelItem(0));
                      // A double click is a press, a release and a second press.
                      QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
                      QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
                      // No button is pressed in this run. The result 1 and the path both come from
                      // the double click on row 0.
                      QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
                  },
                  &chosen),
              1);
    EXPECT_STREQ(chosen.GetString(), "/srv/www");

    // An empty list must still open and close. The variable chosen holds /srv/www from the run
    // before, so finding it empty afterwards shows that it was written anew.
    Store({});
    EXPECT_EQ(RunOnStoredList(
                  [](QDialog& dialog) {
                      EXPECT_EQ(Enabled(dialog), (std::vector<bool>{false, false, false, false}));
                      PressStandard(dialog, QDialogButtonBox::Close);
                  },
                  &chosen),
              1);
    EXPECT_TRUE(chosen.IsEmpty());
}

// The stand-in options dialog: changes values, answers what the test asks.
int g_answer = 1;
int g_seenHelpTopic = 0;
// The session is changed before the answer is given, even when that answer is a cancel. Any
// undoing seen by a test is therefore the work of the callback and not of this dialog.
int StandInOptions(GlobalConfig*, SessionConfig* session, uint32_t, bool, bool, int32_t, int32_t, int32_t helpTopic,
                   int32_t, void*, QWidget*)
{
    g_seenHelpTopic = helpTopic;
    session->m_timeZone.SetValue("Europe/Paris");
    session->m_resolveLinks.SetValue(0);
    session->m_bookmarks.SetValue(List({"/changed"}));
    return g_answer;
}

bool g_firewallOk = false;
// On a refusal the name is left as it came, so the test can see whether the callback itself writes
// to it.
bool StandInFirewall(VString& name)
{
    if (!g_firewallOk)
        return false;
    name = "New";
    return true;
}

class ConfigCallbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSessionOptionsRunner(StandInOptions);
        SetNewFirewallRunner(StandInFirewall);
    }
    void TearDown() override
    {
        SetSessionOptionsRunner(nullptr);
        SetNewFirewallRunner(nullptr);
    }
    ScopedPromptApp app{false, true};
};

TEST_F(ConfigCallbacks, ACancelledEditOfASavedSessionIsUndone)
{
    struct Case {
        int answer;
        uint8_t newSession;
        bool changed;
    };
    // A cancel (2) restores a saved session, OK (1) keeps the edit, and a cancel on a new session
    // keeps the changed values too. The third case differs from the first just in newSession.
    for (Case c : {Case{2, 0, false}, Case{1, 0, true}, Case{2, 1, true}}) {
        VUnknownPointer<SessionConfig> session(new SessionConfig);
        session->m_timeZone.SetValue("UTC");
        session->m_resolveLinks.SetValue(1);
        session->m_bookmarks.SetValue(List({"/kept"}));
        g_answer = c.answer;
        EXPECT_EQ(EditSessionOptionsCallback(session.Get(), 0, 0, c.newSession, nullptr, nullptr), c.answer);
        EXPECT_EQ(g_seenHelpTopic, 530);
        EXPECT_EQ(std::string(session->m_timeZone.GetString()), c.changed ? "Europe/Paris" : "UTC") << c.answer;
        EXPECT_EQ(session->m_resolveLinks.GetValue(), c.changed ? 0u : 1u);
        // The list is checked beside the text and the number because all three value kinds have to
        // be restored: /changed must go back to /kept in the first case.
        EXPECT_EQ(Texts(session->m_bookmarks), (std::vector<std::string>{c.changed ? "/changed" : "/kept"}));
    }
}

TEST_F(ConfigCallbacks, NewFirewallGivesTheNameOnlyOnOk)
{
    VString name("untouched");
    g_firewallOk = false;
    EXPECT_FALSE(NewFirewallCallback(name));
    EXPECT_STREQ(name.GetString(), "untouched");
    // The same variable is used again, so the change from untouched to New is due to this second
    // call.
    g_firewallOk = true;
    EXPECT_TRUE(NewFirewallCallback(name));
    EXPECT_STREQ(name.GetString(), "New");
}

TEST_F(Bookmarks, DISABLED_Screenshots)
{
    VStringArray list = List({"/srv/www/htdocs", "/home/amy/projects", "/var/log"});
    BookmarksDialog dialog(list);
    // The dialog is shown with show() and not DoModal(), which would block before the picture
    // could be taken.
    dialog.show();
    twtest::UntilShown(&dialog);
    twtest::SaveScreenshot(&dialog, "bookmarks");
}

TEST(BookmarkScreens, UnderXvfb)
{
    // The filter has to match the disabled test above by name, and the list repeats the name given
    // to SaveScreenshot there. Renaming either one means changing both places.
    twtest::RunScreenshotsUnderXvfb("Bookmarks.DISABLED_Screenshots", {"bookmarks"});
}

}  // namespace
