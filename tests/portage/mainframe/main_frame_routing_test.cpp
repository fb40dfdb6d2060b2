// Which actions the main window enables for each kind of active child
// window, what they are connected to, and the edit commands' routing by
// the focused pane.
#include "main_frame_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include "config/model/session_config.h"
#include "portage/app/window_routing.h"
#include "portage/documents/remote_document.h"
#include "portage/explorer/explorer_tri_frame.h"
#include "portage/transfers/transfer_queue_frame.h"
#include "portage/transfers/transfer_queue_view.h"

namespace {

using twtest::FrameBed;
using twtest::WindowKind;

// The bound actions and the two fixed ones the matrix looks at.
const std::vector<const char*> kMatrixActions = {
    "actionFileNewFolder", "actionFileNewFile", "actionFileOpen", "actionFileOpenWith", "actionFileReconnect",
    "actionFileDisconnect", "actionFileClose", "actionFileDelete", "actionFileRename", "actionFileProperties",
    "actionFileChangeDirectory", "actionCDUp", "actionFileAddBookmark", "actionFileManageBookmarks",
    "actionFileDownload", "actionFileManualDownload", "actionFileUpload", "actionFileManualUpload",
    "actionFileResume", "actionGoBack", "actionGoForward", "actionGoParent", "actionGoHome", "actionGoRoot",
    "actionEditCopyURL", "actionEditCopyPath", "actionEditSetInitialDirectory", "actionEditSelectAll",
    "actionEditInvertSelection", "actionViewFolderTree", "actionViewDotFiles", "actionViewStop",
    "actionViewRefresh", "actionOptionsSessionOptions", "actionViewLog", "actionOptionsUsePgp",
    "actionToolsQuoteCommand", "actionToolsSubstituteUser", "actionToolsPublicKeyAssistant",
    "actionOptionsGlobalOptions", "actionToolsQuickSynchronize",
};

// Returns a new set at each call, so callers can erase from it freely.
std::set<std::string> Everything()
{
    return std::set<std::string>(kMatrixActions.begin(), kMatrixActions.end());
}

// With window false no child window is opened and kind is not used. The enabled set is compared
// for equality, so an action enabled by mistake fails just as a missing one does.
struct MatrixCase {
    const char* name;
    bool window;
    WindowKind kind;
    std::set<std::string> enabled;
};

// Says yes to every action, even those that make sense only for a session, but leaves remote
// unset. The matrix still expects the kRemoteOnly actions to be disabled, which shows that a yes
// from the window is not enough for them.
WindowKind Local()
{
    WindowKind kind;
    kind.explorer = kind.document = kind.local = true;
    kind.yes = Everything();
    kind.edit.canSelectAll = kind.edit.canInvertSelection = true;
    return kind;
}

// Connected, the window refuses only Reconnect; disconnected, it refuses the eight actions listed
// below and accepts Reconnect. It says yes to Upload in both states, although the matrix expects
// Upload to be disabled for a session.
WindowKind Session(bool connected)
{
    WindowKind kind;
    kind.explorer = kind.document = kind.remote = kind.logFrame = true;
    kind.yes = Everything();
    if (!connected)
        for (const char* no : {"actionFileDisconnect", "actionFileDownload", "actionViewStop", "actionFileResume",
                               "actionToolsQuoteCommand", "actionToolsSubstituteUser",
                               "actionToolsPublicKeyAssistant", "actionEditCopyURL"})
            kind.yes.erase(no);
    else
        kind.yes.erase("actionFileReconnect");
    kind.edit.canSelectAll = kind.edit.canInvertSelection = true;
    return kind;
}

// Neither an explorer nor a document, just a window with a log, so the log toggle is the one
// action it answers for.
WindowKind Synchronize()
{
    WindowKind kind;
    kind.logFrame = true;
    kind.yes = {"actionViewLog"};
    return kind;
}

// Takes the set by value, so the caller's copy stays whole. Erasing a name that is not in the set
// does nothing, so the names must be spelled exactly as in kMatrixActions.
std::set<std::string> Minus(std::set<std::string> all, const std::vector<const char*>& gone)
{
    for (const char* name : gone)
        all.erase(name);
    return all;
}

// These two need no child window, so they are expected in each case of the matrix.
const std::set<std::string> kAlways = {"actionOptionsGlobalOptions", "actionToolsQuickSynchronize"};
// What only a session's document answers for.
const std::vector<const char*> kRemoteOnly = {
    "actionFileReconnect", "actionFileDisconnect", "actionFileDownload", "actionFileManualDownload",
    "actionFileManualUpload", "actionFileResume", "actionEditCopyURL", "actionViewStop",
    "actionOptionsSessionOptions", "actionToolsQuoteCommand", "actionToolsSubstituteUser",
    "actionToolsPublicKeyAssistant", "actionViewLog"};

// Of the 41 actions in the matrix, 2 are expected without a window, 28 for a local window (41 less
// the 13 remote ones), 39 for a connected session, 32 for a disconnected one and 3 for a
// synchronize window.
std::vector<MatrixCase> MatrixCases()
{
    // Upload is taken out although Session() accepts it; the manual upload stays enabled.
    std::set<std::string> sessionConnected = Minus(Everything(), {"actionFileUpload", "actionFileReconnect"});
    // The eight actions that Session(false) refuses, and Upload. Manual download and manual upload
    // stay enabled without a connection, while the plain download does not.
    std::set<std::string> sessionDown =
        Minus(Everything(), {"actionFileUpload", "actionFileDisconnect", "actionFileDownload", "actionViewStop",
                             "actionFileResume", "actionToolsQuoteCommand", "actionToolsSubstituteUser",
                             "actionToolsPublicKeyAssistant", "actionEditCopyURL"});
    std::set<std::string> synchronize = kAlways;
    synchronize.insert("actionViewLog");
    return {
        {"NoChildWindow", false, WindowKind(), kAlways},
        {"LocalWindow", true, Local(), Minus(Everything(), kRemoteOnly)},
        {"SessionConnected", true, Session(true), sessionConnected},
        {"SessionDisconnected", true, Session(false), sessionDown},
        {"SynchronizeWindow", true, Synchronize(), synchronize},
    };
}

// Looks only at the names in kMatrixActions, so a new action is not covered until it is added
// there. Each name must exist in the frame, since the result of Action() is used unchecked.
std::set<std::string> EnabledOf(twtest::TestFrame* frame)
{
    std::set<std::string> enabled;
    for (const char* name : kMatrixActions)
        if (frame->Action(name)->isEnabled())
            enabled.insert(name);
    return enabled;
}

void PrintTo(const MatrixCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnableMatrix : public ::testing::TestWithParam<MatrixCase> {};

// Checked after the activation and again after an idle pass.
TEST_P(EnableMatrix, TheActionsFollowTheActiveWindow)
{
    const MatrixCase& c = GetParam();
    FrameBed bed;
    bed.frame->show();
    if (c.window)
        bed.Open(c.kind, c.name);
    // No refresh is asked for here, so opening the window must be enough to bring the actions up
    // to date.
    EXPECT_EQ(EnabledOf(bed.frame), c.enabled);
    // Two notifications before the events run check that repeated ones leave the same result.
    bed.frame->OnFrameworkStateChanged();
    bed.frame->OnFrameworkStateChanged();
    QApplication::processEvents();
    EXPECT_EQ(EnabledOf(bed.frame), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(Windows, EnableMatrix, ::testing::ValuesIn(MatrixCases()),
                         [](const ::testing::TestParamInfo<MatrixCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs them to be unique, which binds the name field of
                             // the cases.
                             return std::string(info.param.name);
                         });

TEST(MainFrameRouting, SwitchingToTheLocalWindowLeavesNothingConnectedToTheSession)
{
    FrameBed bed;
    bed.frame->show();
    bed.Open(Session(true), "session");
    QAction* disconnect = bed.frame->Action("actionFileDisconnect");
    disconnect->trigger();
    // Shows first that the action does reach the session's document. Without this, the silence
    // checked later would prove nothing.
    EXPECT_EQ(bed.triggered, std::vector<std::string>{"document.OnFileDisconnect"});
    // The session window is not closed, so its document could still receive a call if a connection
    // were left behind.
    bed.Open(Local(), "local");
    bed.triggered.clear();
    // Enabled or not, a trigger must not reach the session's document.
    disconnect->setEnabled(true);
    disconnect->trigger();
    bed.frame->Action("actionFileUpload")->trigger();
    // One entry proves two things: Disconnect reached nobody, and Upload is now connected to the
    // local window's document.
    EXPECT_EQ(bed.triggered, std::vector<std::string>{"document.OnFileUpload"});
}

TEST(MainFrameRouting, CheckMarksAndTheSubstituteUserTextComeFromTheWindow)
{
    FrameBed bed;
    bed.frame->show();
    WindowKind session = Session(true);
    session.checked = {"actionViewFolderTree", "actionViewLog"};
    bed.Open(session, "session");
    EXPECT_TRUE(bed.frame->Action("actionViewFolderTree")->isChecked());
    EXPECT_TRUE(bed.frame->Action("actionViewLog")->isChecked());
    EXPECT_FALSE(bed.frame->Action("actionViewDotFiles")->isChecked());
    EXPECT_EQ(bed.frame->Action("actionToolsSubstituteUser")->text(), "Su&bstitute User (ann)...");
    // The synchronize window supplies neither the check mark nor the user, so the values left by
    // the session must be reset: "(ann)" goes from the text and the folder tree mark is cleared.
    bed.Open(Synchronize(), "sync");
    EXPECT_FALSE(bed.frame->Action("actionViewFolderTree")->isChecked());
    EXPECT_EQ(bed.frame->Action("actionToolsSubstituteUser")->text(), "Su&bstitute User...");
}

// Cut, Copy and Paste reach the window's edit target only while the focus
// is in the child window; elsewhere the menu actions give up their keys.
TEST(MainFrameRouting, EditCommandsFollowTheFocusedPane)
{
    FrameBed bed;
    bed.frame->show();
    WindowKind local = Local();
    // canCut is left unset on purpose for the Cut trigger below.
    local.edit.canCopy = local.edit.canPaste = true;
    bed.Open(local, "local");
    QAction* copy = bed.frame->Action("actionEditCopy");
    copy->trigger();
    // Cut is not allowed by the edit target, so this must add nothing and the list holds the copy
    // alone.
    bed.frame->Action("actionEditCut")->trigger();
    EXPECT_EQ(bed.triggered, std::vector<std::string>{"explorer.OnEditCopy"});
    EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Copy));

    for (int32_t area : {kFocusTransferQueue, kFocusSessionManager, kFocusConnectBar}) {
        bed.triggered.clear();
        // No child window is closed or switched here; the focus area alone must cut the edit
        // commands off from the still active window.
        bed.frame->SetFocusArea(area);
        EXPECT_TRUE(copy->shortcut().isEmpty()) << area;
        EXPECT_TRUE(bed.frame->Action("actionEditPaste")->shortcut().isEmpty()) << area;
        copy->trigger();
        EXPECT_TRUE(bed.triggered.empty()) << area;
    }
    // Coming back must restore both the shortcut and the connection, not just one of them.
    bed.frame->SetFocusArea(kFocusChildWindow);
    EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Copy));
    bed.frame->Action("actionEditPaste")->trigger();
    EXPECT_EQ(bed.triggered, std::vector<std::string>{"explorer.OnEditPaste"});
}

TEST(MainFrameRouting, TheGoToActionsAreRelabelledWhereTheFocusIs)
{
    FrameBed bed([](GlobalConfig& global) { global.SetFlag("Use Dockable Session Manager", true); });
    bed.frame->show();
    bed.frame->activateWindow();
    QApplication::processEvents();
    QAction* queue = bed.frame->Action("actionEditGotoTransferQueue");
    QAction* manager = bed.frame->Action("actionEditGotoSessionManager");
    // The view gets the real keyboard focus as well as the area being set, so the two agree when
    // the labels are read.
    bed.frame->Queue()->GetView()->setFocus();
    bed.frame->SetFocusArea(kFocusTransferQueue);
    // The action for the pane that has the focus turns into the way back to the session window,
    // while the other keeps its own target. Each keeps its mnemonic, "&Go" for the queue and "&To"
    // for the manager, so they stay distinct.
    EXPECT_EQ(queue->text(), "&Go To Session Window");
    EXPECT_EQ(manager->text(), "Go &To Session Manager");
    bed.frame->SetFocusArea(kFocusSessionManager);
    EXPECT_EQ(queue->text(), "&Go To Transfer Queue");
    EXPECT_EQ(manager->text(), "Go &To Session Window");
    // Enabled because the dockable session manager is switched on above; with the fresh
    // configuration the same action is disabled.
    EXPECT_TRUE(manager->isEnabled());
}

TEST(MainFrameRouting, HidingTheToolbarDisablesTheConnectBarToggleAtTheNextRefresh)
{
    FrameBed bed;
    bed.frame->show();
    bed.frame->RefreshNow();
    QAction* bar = bed.frame->Action("actionViewConnectBar");
    EXPECT_TRUE(bar->isEnabled());
    bed.frame->Action("actionViewToolbar")->trigger();
    EXPECT_FALSE(bed.global->GetFlag("Show Toolbar"));
    // The flag changes at once, but the dependent toggle keeps its old state until the refresh
    // below.
    EXPECT_TRUE(bar->isEnabled());
    bed.frame->RefreshNow();
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_FALSE(bed.frame->Action("actionViewToolbar")->isChecked());
    // A lower bound, since the test does not fix how many saves hiding the toolbar takes.
    EXPECT_GE(bed.frame->saves, 1);
}

// Without a session manager the focus moves and the toolbar action do
// nothing, and a global command goes to the application.
TEST(MainFrameRouting, WithoutASessionManagerItsCommandsDoNothing)
{
    FrameBed bed;
    bed.frame->show();
    bed.frame->OnEditGotoSessionManager();
    bed.frame->OnGotoSessionFilter();
    bed.frame->OnOpenSessionManager();
    // The focus area stays at the child window even though none is open.
    EXPECT_EQ(bed.frame->GetFocusArea(), kFocusChildWindow);
    EXPECT_FALSE(bed.frame->Action("actionEditGotoSessionManager")->isEnabled());
    EXPECT_TRUE(bed.commands.calls.empty());
    bed.frame->Action("actionHelpAbout")->trigger();
    bed.frame->Action("actionToolsQuickSynchronize")->trigger();
    // The commands must arrive in the order they were triggered, and both work without a child
    // window.
    EXPECT_EQ(bed.commands.calls, (std::vector<std::string>{"about", "quicksync"}));
}

// A real session window, not yet connected, answered for by the explorer
// windows' adapter: the session commands follow the document's state.
class AdaptedFrames : public twtest::RecordingCommands {
public:
    // Borrowed, and to be set before a window is activated, because RoutingFor hands it to the
    // adapter.
    RemoteDocument* document = nullptr;
    std::unique_ptr<ExplorerRouting> routing;
    IRoutedWindow* RoutingFor(ChildFrame* frame) override
    {
        // Each call replaces the previous adapter, so a pointer returned earlier is valid only
        // until the next call. That suits a test with a single window.
        routing = ExplorerRouting::For(frame, document);
        return routing.get();
    }
};

TEST(MainFrameRouting, ASessionWindowIsAnsweredForByItsDocument)
{
    FrameBed bed;
    bed.frame->show();
    VUnknownPointer<SessionConfig> config(new SessionConfig);
    config->SetSessionName("files");
    config->SetTransferProtocolName("FTP");
    // Declared before the adapter and the frame, so it is destroyed after both and outlives
    // whatever refers to it.
    RemoteDocument document(nullptr, nullptr, config.Get());
    AdaptedFrames adapted;
    adapted.document = &document;
    // A second main window on the bed's application and configuration, needed because the bed's
    // own frame uses other commands and would not ask AdaptedFrames for the routing.
    twtest::TestFrame frame(bed.app.Get(), &adapted, bed.global.get(), false);
    frame.InitializeLayout();
    frame.show();
    ExplorerTriFrame* window = NewExplorerTriFrame(&document, &frame);
    window->Activate();
    QApplication::processEvents();
    frame.RefreshNow();
    // Collected in a map so that one failure shows the state of all six actions together.
    std::map<std::string, bool> enabled;
    for (const char* name : {"actionFileDisconnect", "actionViewStop", "actionViewLog",
                             "actionOptionsSessionOptions", "actionFileUpload", "actionFileClose"})
        enabled[name] = frame.Action(name)->isEnabled();
    // Disconnect and Stop are off because no connection was made, and Upload is off as for any
    // session in the matrix. Options, log and close need no connection.
    EXPECT_EQ(enabled, (std::map<std::string, bool>{{"actionFileClose", true},
                                                   {"actionFileDisconnect", false},
                                                   {"actionFileUpload", false},
                                                   {"actionOptionsSessionOptions", true},
                                                   {"actionViewLog", true},
                                                   {"actionViewStop", false}}));
    // The log is shown from the start, so the trigger below has to hide it.
    EXPECT_TRUE(frame.Action("actionViewLog")->isChecked());
    // The log toggle reaches the window.
    frame.Action("actionViewLog")->trigger();
    EXPECT_FALSE(window->IsLogShown());
    // Deleted while the document, the adapter and the frame still exist, since the local objects
    // go only at the end of the test.
    delete window;
}

}  // namespace

#include "moc_main_frame_support.cpp"
