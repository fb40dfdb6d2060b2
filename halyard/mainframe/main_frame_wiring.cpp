// What each menu action of the window runs, as member-function pointers: a
// handler that goes missing fails the build. The window's own handlers, the
// active view's and the active document's; the parts of the window that own
// a command (session opening, lifecycle, scripts, commands) wire theirs.
#include "halyard/mainframe/main_frame_window.h"

#include <QAction>
#include <QMdiSubWindow>

#include <functional>

#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/session/term_doc.h"
#include "halyard/view/term_view.h"

namespace Halyard {

namespace {

// Pairs an action's name with a window member that takes no arguments and returns nothing. The
// compiler checks the member but not the name, which is a plain string looked up when WireActions
// runs, so renaming an action means changing its row by hand.
struct WindowHandler {
    const char* action;
    void (MainFrameWindow::*handler)();
};

// The handler is a bare member pointer, tied to no view: the table is constant and shared by the
// windows of the process, and the view to call it on is found only when the action fires.
struct ViewHandler {
    const char* action;
    void (TermView::*handler)();
};

// A document is reached through its view, so these rows depend on the same tab lookup as the
// view's and do nothing when that finds no view.
struct DocumentHandler {
    const char* action;
    void (TermDoc::*handler)();
};

// Row order has no meaning, since each row becomes a connection of its own. A name belongs in one
// table only: listed in two, one trigger would run both handlers. The table sits outside the
// class, so a handler named here must be a public member.
const WindowHandler kWindowHandlers[] = {
    {"actionTabCloneSession", &MainFrameWindow::OnTabCloneSession},
    {"actionTabNewSftp", &MainFrameWindow::OnTabNewSftp},
    {"actionFilePageSetup", &MainFrameWindow::OnFilePageSetup},
    {"actionLogSession", &MainFrameWindow::OnLogSession},
    {"actionRawLogSession", &MainFrameWindow::OnRawLogSession},
    {"actionFileExit", &MainFrameWindow::OnFileExit},
    {"actionEditCopy", &MainFrameWindow::OnEditCopy},
    {"actionEditPaste", &MainFrameWindow::OnEditPaste},
    {"actionEditSendBreak", &MainFrameWindow::OnEditSendBreak},
    {"actionEditReset", &MainFrameWindow::OnEditReset},
    {"actionGotoCommandSessionWindow", &MainFrameWindow::OnGotoCommandSessionWindow},
    {"actionGotoSessionManager", &MainFrameWindow::OnGotoSessionManager},
    {"actionViewMenuBar", &MainFrameWindow::OnViewMenuBar},
    {"actionViewToolbar", &MainFrameWindow::OnViewToolbar},
    {"actionViewConnectBar", &MainFrameWindow::OnViewConnectBar},
    {"actionViewStatusBar", &MainFrameWindow::OnViewStatusBar},
    {"actionViewWindowTransparency", &MainFrameWindow::OnViewWindowTransparency},
    {"actionViewHorizontalScrollBar", &MainFrameWindow::OnViewHorizontalScrollBar},
    {"actionViewVerticalScrollBar", &MainFrameWindow::OnViewVerticalScrollBar},
    {"actionViewFullScreen", &MainFrameWindow::OnViewFullScreen},
    {"actionSessionOptions", &MainFrameWindow::OnSessionOptions},
    {"actionOptionsAutoSaveOptions", &MainFrameWindow::OnOptionsAutoSaveOptions},
    {"actionTransferSendAscii", &MainFrameWindow::OnTransferSendAscii},
    {"actionTransferReceiveAscii", &MainFrameWindow::OnTransferReceiveAscii},
    {"actionTransferSendBinary", &MainFrameWindow::OnTransferSendBinary},
    {"actionTransferSendKermit", &MainFrameWindow::OnTransferSendKermit},
    {"actionTransferReceiveKermit", &MainFrameWindow::OnTransferReceiveKermit},
    {"actionTransferSendXmodem", &MainFrameWindow::OnTransferSendXmodem},
    {"actionTransferReceiveXmodem", &MainFrameWindow::OnTransferReceiveXmodem},
    {"actionTransferSendYmodem", &MainFrameWindow::OnTransferSendYmodem},
    {"actionTransferReceiveYmodem", &MainFrameWindow::OnTransferReceiveYmodem},
    {"actionTransferZmodemUploadList", &MainFrameWindow::OnTransferZmodemUploadList},
    {"actionTransferStartZmodemUpload", &MainFrameWindow::OnTransferStartZmodemUpload},
    {"actionTransferTftpServer", &MainFrameWindow::OnTransferTftpServer},
    {"actionTransferPasteFilenames", &MainFrameWindow::OnTransferPasteFilenames},
    {"actionScriptRun", &MainFrameWindow::OnScriptRun},
    {"actionScriptStop", &MainFrameWindow::OnScriptStop},
    {"actionScriptStartRecording", &MainFrameWindow::OnScriptStartRecording},
    {"actionScriptStopRecording", &MainFrameWindow::OnScriptStopRecording},
    {"actionScriptCancelRecording", &MainFrameWindow::OnScriptCancelRecording},
    {"actionToolsCreatePublicKey", &MainFrameWindow::OnToolsCreatePublicKey},
    {"actionToolsConvertPrivateKey", &MainFrameWindow::OnToolsConvertPrivateKey},
    {"actionToolsPublicKeyAssistant", &MainFrameWindow::OnToolsPublicKeyAssistant},
    {"actionToolsManageAgentKeys", &MainFrameWindow::OnToolsManageAgentKeys},
    {"actionToolsChangeConfigPassphrase", &MainFrameWindow::OnToolsChangeConfigPassphrase},
    {"actionToolsExportSettings", &MainFrameWindow::OnToolsExportSettings},
    {"actionToolsImportSettings", &MainFrameWindow::OnToolsImportSettings},
    {"actionWindowTabs", &MainFrameWindow::OnWindowTabs},
    {"actionWindowTile", &MainFrameWindow::OnWindowTile},
    {"actionWindowCascade", &MainFrameWindow::OnWindowCascade},
    {"actionWindowMinimize", &MainFrameWindow::OnWindowMinimize},
    {"actionWindowZoom", &MainFrameWindow::OnWindowZoom},
    {"actionWindowBringAllToFront", &MainFrameWindow::OnWindowBringAllToFront},
    {"actionHelpFinder", &MainFrameWindow::OnHelpFinder},
    {"actionHelpWebPage", &MainFrameWindow::OnHelpWebPage},
    {"actionHelpOrder", &MainFrameWindow::OnHelpOrder},
    {"actionHelpUpdateQuery", &MainFrameWindow::OnHelpUpdateQuery},
    {"actionHelpContactSupport", &MainFrameWindow::OnHelpContactSupport},
    {"actionHelpForumPage", &MainFrameWindow::OnHelpForumPage},
    {"actionAppAbout", &MainFrameWindow::OnAppAbout},
};

// The active tab's view answers these.
const ViewHandler kViewHandlers[] = {
    {"actionPrintAutoWithDialog", &TermView::OnPrintAutoWithDialog},
    {"actionPrintScreenWithDialog", &TermView::OnPrintScreenWithDialog},
    {"actionPrintSelectionWithDialog", &TermView::OnPrintSelectionWithDialog},
    {"actionPrintEjectPage", &TermView::OnPrintEjectPage},
    {"actionPrintCancel", &TermView::OnPrintCancel},
    {"actionPrintAuto", &TermView::OnPrintAuto},
    {"actionPrintScreen", &TermView::OnPrintScreen},
    {"actionPrintSelection", &TermView::OnPrintSelection},
    {"actionToolbarPrint", &TermView::OnPrintScreen},
    {"actionEditCopyPaste", &TermView::OnEditCopyPaste},
    {"actionEditPasteAsQuotation", &TermView::OnEditPasteAsQuotation},
    {"actionEditSelectAll", &TermView::OnEditSelectAll},
    {"actionEditPrintSelection", &TermView::OnPrintSelection},
};

// The active tab's document answers these.
const DocumentHandler kDocumentHandlers[] = {
    {"actionEditClearScrollback", &TermDoc::OnEditClearScrollback},
    {"actionEditClearScreen", &TermDoc::OnEditClearScreen},
    {"actionEditClearScreenAndScrollback", &TermDoc::OnEditClearScreenAndScrollback},
};

}  // namespace

// Needs the menu bar and the two pop-up actions to exist already, as it looks them up by name. It
// is meant for one call per window: the connections are not unique ones, so a second call would
// make a single click run its handler twice.
void MainFrameWindow::WireActions()
{
    // These run on the window itself with no check for an open tab, so a handler that needs a
    // session has to look for one. The signal's checked flag is dropped because the handlers take
    // no argument.
    for (const WindowHandler& wire : kWindowHandlers)
        connect(m_menuBar->Action(wire.action), &QAction::triggered, this, wire.handler);
    // The view and the document of the command session's tab at the moment the action runs.
    auto toActiveTab = [this](const char* action, std::function<void(TermView*)> run) {
        // The inner lambda copies `run`, since the parameter is gone once toActiveTab returns
        // while the connection lives on. Passing `this` as context ends the connection with the
        // window.
        connect(m_menuBar->Action(action), &QAction::triggered, this, [this, run] {
            // Looked up at each trigger, never stored, so tabs may open, close or move between
            // windows without rewiring. Without a view the action does nothing.
            if (TermView* view = ViewOfFrame(SubWindowOf(GetCommandSession())))
                run(view);
        });
    };
    // Two actions may share a handler: "actionPrintScreen" and "actionToolbarPrint" both end in
    // OnPrintScreen. The lambda keeps its own copy of the member pointer, not the loop's
    // reference.
    for (const ViewHandler& wire : kViewHandlers)
        toActiveTab(wire.action, [handler = wire.handler](TermView* view) { (view->*handler)(); });
    // The outer parentheses are required, because a call binds tighter than `->*`. The document is
    // asked of the view at the trigger, so it is the one the view has then.
    for (const DocumentHandler& wire : kDocumentHandlers)
        toActiveTab(wire.action, [handler = wire.handler](TermView* view) { (view->GetDocument()->*handler)(); });
    // The pop-up actions are found by object name among the window's descendants, not through the
    // menu bar. findChild gives null for an unknown name, and connect then only warns at run time,
    // leaving the entry dead.
    connect(findChild<QAction*>("pactionOpenUrl"), &QAction::triggered, this, &MainFrameWindow::OnPopupOpenUrl);
    connect(findChild<QAction*>("pactionNewWindow"), &QAction::triggered, this, &MainFrameWindow::OnNewWindow);
    connect(findChild<QAction*>("pactionCloseWindow"), &QAction::triggered, this, &MainFrameWindow::OnCloseWindow);
    // The window's own, in no menu: only its key and the key map reach it.
    auto* gotoConnectBar = new QAction(this);
    // The object name is what a lookup by name finds, as with the pop-up actions above.
    gotoConnectBar->setObjectName("actionGotoConnectBar");
    // The window is the action's parent and deletes it. Being a parent does not add the action to
    // the widget, so a shortcut on it works only once it has been added to one.
    connect(gotoConnectBar, &QAction::triggered, this, &MainFrameWindow::OnGotoConnectBar);
}

}  // namespace Halyard
