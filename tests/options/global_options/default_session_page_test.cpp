// The "Default Session" page of the global options as each client runs it:
// the stored start-up list read back without what no longer exists, the
// three modes and what each stores, the refusal of an empty list, sessions
// added through the session picker, and the list's fixed height.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "config/model/config_library_setup.h"
#include "config/model/session_database.h"
#include "protocols/protocol_test_support.h"
#include "options/global_options/default_session_page.h"
#include "options/global_options/global_options_support.h"
#include "options/screenshot_support.h"
#include "options/session_manager/connect_dialog.h"
#include "options/session_manager/connect_library.h"
#include "options/session_tree/session_tree_widget.h"

namespace {

using namespace twtest;

// The entries to follow in the dialog's page tree, from the outer one to the page.
const std::vector<QString> kPagePath = {"General", "Default Session"};

// The page's own buttons: the Firewall page has buttons of the same names.
QWidget& AutoSessionGroup(QWidget& dialog) { return *Widget<QGroupBox>(dialog, "pgroupAutoSessionSetup"); }

// QIcon has no comparison of its own, so icons are compared as pictures drawn at the same 16 by 16
// size.
QImage IconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }
QImage ResourceImage(const char* name) { return IconImage(QIcon(QString(":/ConnectDialog/Resources/") + name)); }

// "solo", and "host" in the folder "Work".
void StoreSessions(GlobalOptionsBed& bed)
{
    // Writes straight into the bed's folder, and opens the folder only after both sessions have
    // been saved.
    SessionDatabase database(bed.folder.Root());
    for (const char* path : {"solo", "Work/host"}) {
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionPath(path);
        // The picker lists only the sessions of the running client.
        session->SetTransferProtocolName("SFTP");
        // The session may have no connect settings for its protocol, so the host name is set only
        // when they are there.
        if (IConnectConfig* connect = session->GetTransferConnectConfig())
            connect->SetHostName("127.0.0.1");
        // A fatal failure leaves only this helper, not the test that called it; it also requires
        // the helper to return void.
        ASSERT_TRUE(database.SaveSession(*session)) << path;
    }
    bed.folder.Open();
}

// A line of "Global.ini" as the store writes it.
std::string Line(const char* kind, const std::string& name, const std::string& value)
{
    // For example, Line("D", "Use Auto Session PRTG", "00000001") gives D:"Use Auto Session
    // PRTG"=00000001 and a line end.
    return std::string(kind) + ":\"" + name + "\"=" + value + "\n";
}

// One row for each client the test runs as; the name serves only to mark failures.
struct ClientNames {
    const char* name;
    Install install;
    // Starts with its own space, because it is joined directly to the key's name.
    const char* suffix;   // of the keys the client keeps apart
};
// The same setting is therefore stored as "Auto Session Name PRTG" for the first client and as
// plain "Auto Session Name" for the second.
const ClientNames kClients[] = {
    {"portage", kPortageAlone, " PRTG"},
    {"halyard", kHalyardAlone, ""},
};

// Follows one stored list through the page for each client. Of "gone", "Work" and the root, the
// first has no session or folder behind it, so two rows appear and OK stores "Work:\".
TEST(DefaultSessionPage, TheStoredListKeepsWhatStillExistsAndOkStoresItUnderTheClientsNames)
{
    for (const ClientNames& c : kClients) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed(c.install);
        StoreSessions(bed);
        // Entries are separated by colons, and the escaped backslash is one character that stands
        // for the root, shown as "Sessions: All". The key is set without a suffix; the suffix
        // shows up only in the file read below.
        bed.Global().SetText("Auto Session Name", "gone:Work:\\");
        bed.Global().SetFlag("Use Auto Session", true);
        RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kPagePath);
            auto* list = Widget<QListWidget>(dialog, "plistAutoSessionList");
            // The rows are used through their pointers below, so a wrong count must stop the
            // checks here.
            ASSERT_EQ(list->count(), 2);
            EXPECT_EQ(list->item(0)->text(), "Work");
            EXPECT_EQ(list->item(1)->text(), "Sessions: All");
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(IconImage(list->item(i)->icon()), ResourceImage("Folder.png")) << i;
            // Guards the comparison above: if the two pictures were equal, for instance both
            // empty, a match with the folder icon would prove nothing.
            EXPECT_NE(ResourceImage("Folder.png"), ResourceImage("Session.png"));
            EXPECT_TRUE(Widget<QRadioButton>(dialog, "pradioUseAutoSessions")->isChecked());
            EXPECT_EQ(list->currentRow(), 0);
            // Five rows high with items, whatever their number.
            int row = list->visualItemRect(list->item(0)).height() + 2 * list->spacing();
            // With a row of 20 pixels and no spacing this gives 5 * 20 + 4 = 104. Minimum and
            // maximum are the same, which fixes the height although only two rows are filled.
            EXPECT_EQ(list->minimumHeight(), 5 * row + 4);
            EXPECT_EQ(list->maximumHeight(), 5 * row + 4);
            PressOk(dialog);
        });
        std::string ini = bed.SaveAndRead();
        // The predicate form prints both the file's text and the expected line when the line is
        // missing.
        EXPECT_PRED2(Holds, ini, Line("S", std::string("Auto Session Name") + c.suffix, "Work:\\")) << ini;
        EXPECT_PRED2(Holds, ini, Line("D", std::string("Use Auto Session") + c.suffix, "00000001")) << ini;
        EXPECT_FALSE(bed.ReadBack(bed.Product())->GetFlag("Use Remembered Sessions"));
    }
}

// Starts with nothing stored, so the page opens in the mode that starts no sessions. OK is pressed
// twice: first in the auto session mode with an empty list, which must be refused, then in another
// mode, which must be accepted.
TEST(DefaultSessionPage, OnlyTheAutoSessionModeEnablesTheListAndAnEmptyListIsRefused)
{
    GlobalOptionsBed bed;
    StoreSessions(bed);
    std::vector<SeenBox> boxes;
    bool focusInList = false, stayed = false;
    int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kPagePath);
        auto* list = Widget<QListWidget>(dialog, "plistAutoSessionList");
        auto* add = Widget<QPushButton>(AutoSessionGroup(dialog), "pbtnAdd");
        auto* remove = Widget<QPushButton>(AutoSessionGroup(dialog), "pbtnDelete");
        EXPECT_TRUE(Widget<QRadioButton>(dialog, "pradioNoStartSessions")->isChecked());
        // An empty list has no row to measure, so its height is a fixed 75 instead of one worked
        // out from a row.
        EXPECT_EQ(list->minimumHeight(), 75);
        EXPECT_EQ(list->maximumHeight(), 75);
        // The auto session mode comes twice, so the list is enabled once from each of the other
        // modes. It must also be the last entry, since the refusal below needs that mode selected.
        struct {
            const char* radio;
            bool enabled;
        } modes[] = {{"pradioUseRememberedSessions", false},
                     {"pradioUseAutoSessions", true},
                     {"pradioNoStartSessions", false},
                     {"pradioUseAutoSessions", true}};
        for (const auto& m : modes) {
            SCOPED_TRACE(m.radio);
            Click(Widget<QRadioButton>(dialog, m.radio));
            EXPECT_EQ(list->isEnabled(), m.enabled);
            EXPECT_EQ(add->isEnabled(), m.enabled);
            EXPECT_EQ(remove->isEnabled(), m.enabled);
        }
        {
            // The watch covers only the refused OK. Its boxes are copied out before the scope
            // ends, because they are checked after the dialog has closed.
            MessageBoxWatch watch(QMessageBox::Ok);
            PressOk(dialog);
            Settle();
            boxes = watch.all();
        }
        // Read before the next click, which may move the focus away from the list.
        focusInList = dialog.focusWidget() == list;
        stayed = dialog.isVisible() && CurrentText(dialog) == "Default Session";
        // The list is still empty here; in this mode that is no obstacle, and the second OK ends
        // the dialog.
        Click(Widget<QRadioButton>(dialog, "pradioUseRememberedSessions"));
        PressOk(dialog);
    });
    EXPECT_EQ(result, kResultOk);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].code, 0xE1380005u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes[0].buttons, std::vector<QMessageBox::StandardButton>{QMessageBox::Ok});
    EXPECT_EQ(BoxText(boxes[0]),
              "Please specify an auto session or select an option other than \"Use auto session\".");
    EXPECT_TRUE(focusInList);
    EXPECT_TRUE(stayed);
    // The two flags together store the mode, so choosing the remembered sessions sets one and
    // leaves the other off.
    EXPECT_TRUE(bed.Global().GetFlag("Use Remembered Sessions"));
    EXPECT_FALSE(bed.Global().GetFlag("Use Auto Session"));
}

// Both flags are set beforehand, so the test can see each of them being cleared. The list itself
// must survive, although the chosen mode does not use it.
TEST(DefaultSessionPage, DoNotConnectKeepsTheListAndClearsBothFlags)
{
    GlobalOptionsBed bed;
    StoreSessions(bed);
    bed.Global().SetText("Auto Session Name", "solo:Work");
    bed.Global().SetFlag("Use Auto Session", true);
    bed.Global().SetFlag("Use Remembered Sessions", true);
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kPagePath);
        Click(Widget<QRadioButton>(dialog, "pradioNoStartSessions"));
        PressOk(dialog);
    });
    EXPECT_STREQ(bed.Global().GetText("Auto Session Name").GetString(), "solo:Work");
    EXPECT_FALSE(bed.Global().GetFlag("Use Auto Session"));
    EXPECT_FALSE(bed.Global().GetFlag("Use Remembered Sessions"));
}

// The rows are "solo", "Work" and the root. With row 1 removed, the root moves up into its place
// and "solo:\" is stored.
TEST(DefaultSessionPage, DeleteTakesTheCurrentRowOut)
{
    GlobalOptionsBed bed;
    StoreSessions(bed);
    bed.Global().SetText("Auto Session Name", "solo:Work:\\");
    bed.Global().SetFlag("Use Auto Session", true);
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kPagePath);
        auto* list = Widget<QListWidget>(dialog, "plistAutoSessionList");
        list->setCurrentRow(1);
        QTest::mouseClick(Widget<QPushButton>(AutoSessionGroup(dialog), "pbtnDelete"), Qt::LeftButton);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(1)->text(), "Sessions: All");
        PressOk(dialog);
    });
    EXPECT_STREQ(bed.Global().GetText("Auto Session Name").GetString(), "solo:\\");
}

// The real picker, as the connect library registers it.
TEST(DefaultSessionPage, ASessionAddedTwiceIsListedAndStoredTwice)
{
    // Adds the same session twice through the picker, to show that the page does not drop
    // duplicates on the way from the picker to the list and into the store.
    GlobalOptionsBed bed;
    // The picker offers sessions that can connect: the real modules.
    GetProtocolModuleRegistry().Clear();
    RegisterFileTransferModules();
    StoreSessions(bed);
    // The callback is global state: the Add button reaches the picker through it, and it has to be
    // taken back at the end so that later tests do not inherit it.
    SetConfigUiCallbacks(RunMultiSelectSessionDialog, 0);
    std::vector<QString> titles;
    // Called once for each picker opened by the two clicks on Add; the titles it gathers count the
    // openings.
    twtest::ModalWatch picker([&](QDialog* shown) {
        auto* dialog = qobject_cast<ConnectDialog*>(shown);
        if (!dialog)
            return;
        titles.push_back(dialog->windowTitle());
        SessionTreeWidget* tree = dialog->GetTree();
        // The recursive flag is needed to look below the top level of the tree, and the exact one
        // keeps names that merely contain "solo" out.
        auto found = tree->findItems("solo", Qt::MatchExactly | Qt::MatchRecursive);
        auto* box = dialog->findChild<QDialogButtonBox*>("pbtnbox");
        // A check that does not return, so that a missing session still reaches the Cancel below.
        EXPECT_EQ(found.size(), 1);
        if (found.size() == 1) {
            // The picker allows several sessions at once, so anything already selected must go
            // first or it would be added as well.
            tree->clearSelection();
            found[0]->setSelected(true);
            tree->setCurrentItem(found[0]);
            box->button(QDialogButtonBox::Ok)->click();
        }
        // Without this a picker left open would hold the click on Add, and the test would never go
        // on.
        if (dialog->isVisible())
            box->button(QDialogButtonBox::Cancel)->click();
    });
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kPagePath);
        Click(Widget<QRadioButton>(dialog, "pradioUseAutoSessions"));
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(Widget<QPushButton>(AutoSessionGroup(dialog), "pbtnAdd"), Qt::LeftButton);
            Settle();
        }
        auto* list = Widget<QListWidget>(dialog, "plistAutoSessionList");
        ASSERT_EQ(list->count(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(list->item(i)->text(), "solo");
            EXPECT_EQ(IconImage(list->item(i)->icon()), ResourceImage("Session.png"));
        }
        PressOk(dialog);
    });
    // Comes after the dialog has ended, since both clicks on Add needed the callback.
    SetConfigUiCallbacks(nullptr, 0);
    // Two equal titles mean the picker opened once for each click.
    EXPECT_EQ(titles, (std::vector<QString>{"Select Sessions", "Select Sessions"}));
    EXPECT_STREQ(bed.Global().GetText("Auto Session Name").GetString(), "solo:solo");
    EXPECT_TRUE(bed.Global().GetFlag("Use Auto Session"));
}

// Run in a child process on the Xvfb display by the test below.
TEST(DefaultSessionScreen, DISABLED_Shots)
{
    GlobalOptionsBed bed;
    StoreSessions(bed);
    // A folder, a session and the root, so that the picture shows both kinds of icon and the
    // root's own text.
    bed.Global().SetText("Auto Session Name", "Work:solo:\\");
    bed.Global().SetFlag("Use Auto Session", true);
    ShootPage(bed, kPagePath, "global_options_default_session");
}

TEST(DefaultSessionScreen, ScreenshotsUnderXvfb)
{
    // The first string is the full name of the test above, and the second the picture name it
    // hands to ShootPage.
    RunScreenshotsUnderXvfb("DefaultSessionScreen.DISABLED_Shots", {"global_options_default_session"});
}

}  // namespace
