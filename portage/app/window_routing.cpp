/*
 * Answers the main window's routed commands for an explorer window: which object a route goes to,
 * whether it is enabled and checked at the moment, and which member function carries it out. For
 * picks the windows that qualify, and the constructor settles by cast which optional parts there
 * are, a log frame and a remote session. Those pointers steer the rest: a null one leaves the
 * handlers that depend on it empty. Enabling and handling are separate switches over the same
 * commands, so consider both when adding a route. The object owns none of its pointers and must
 * not outlive the frame and document.
 */
#include "portage/app/window_routing.h"

#include "portage/documents/file_system_document.h"
#include "portage/documents/remote_document.h"
#include "portage/explorer/explorer_frame.h"
#include "portage/explorer/explorer_tri_frame.h"
#include "portage/views/debug_view.h"
#include "portage/views/explorer_list_view.h"
#include "portage/views/explorer_tree_view.h"

namespace {

// A member function of the object, run while the object exists.
template <class T>
RouteHandler Handler(T* object, void (T::*member)())
{
    // Callers pass optional parts straight in, so a missing log frame or session gives an empty
    // handler instead of a call through null.
    if (object == nullptr)
        return RouteHandler();
    // The lambda holds a bare pointer and makes no check of its own; the object is handed over
    // beside it so that the call can be tied to its lifetime.
    return RouteHandler{object, [object, member] { (object->*member)(); }};
}

// The window's selection: the active view's items and whether ".." is one.
struct Selection {
    ItemList items;
    bool parentEntry = false;
    // For commands that work on a single real entry. One file selected gives true; two files, or a
    // selection with parentEntry set, give false, while Some still holds for any list that is not
    // empty.
    bool One() const { return items.size() == 1 && !parentEntry; }
    bool Some() const { return !items.empty(); }
};

Selection SelectionOf(ExplorerFrame* frame)
{
    Selection out;
    frame->GetActiveViewSelection(out.items, out.parentEntry);
    return out;
}

}  // namespace

ExplorerRouting::ExplorerRouting(ExplorerFrame* frame, FileSystemDocument* document, bool local)
    : m_frame(frame), m_document(document), m_local(local)
{
    // The toolkit's own checked casts: the window and its document say
    // what they are.
    m_logFrame = qobject_cast<ExplorerTriFrame*>(frame);
    // Stays null for a local window, for a null document and for a document that is no
    // RemoteDocument, since qobject_cast answers null for the last two. Every session command
    // tests this pointer, not m_local.
    m_remote = local ? nullptr : qobject_cast<RemoteDocument*>(document);
}

std::unique_ptr<ExplorerRouting> ExplorerRouting::For(ChildFrame* frame, FileSystemDocument* document)
{
    auto* explorer = qobject_cast<ExplorerFrame*>(frame);
    // The cast also gives null for a null frame, so callers need no test of their own before
    // calling.
    if (explorer == nullptr)
        return nullptr;
    return std::make_unique<ExplorerRouting>(explorer, document, explorer->IsLocalWindow());
}

// The return value tells whether the command was recognised, and `answer` tells whether it is
// enabled; `answer` is left alone on false. In a window without a session each command is
// unrecognised, and IsCommandEnabled goes on to its own switches, which do not name these commands
// and so end in false.
bool ExplorerRouting::AskSession(RouteCommand command, bool& answer)
{
    if (m_remote == nullptr)
        return false;
    switch (command) {
    case kRouteReconnect: answer = m_remote->CanReconnect(); break;
    case kRouteDisconnect: answer = m_remote->IsConnected(); break;
    case kRouteStop: answer = m_remote->CanStop(); break;
    case kRouteQuoteCommand: answer = m_remote->CanQuoteCommand(); break;
    case kRouteSubstituteUser: answer = m_remote->CanSubstituteUser(); break;
    case kRoutePublicKeyAssistant: answer = m_remote->CanRunPublicKeyAssistant(); break;
    case kRouteResume: answer = m_remote->CanRestart(); break;
    default: return false;
    }
    return true;
}

QObject* ExplorerRouting::GetRouteTarget(RouteTargetKind kind)
{
    switch (kind) {
    case kTargetExplorer:
        return m_frame;
    case kTargetDocument:
        return m_document;
    case kTargetLocal:
        return m_local ? m_document : nullptr;
    case kTargetRemote:
        // Goes by the kind of window, not by the cast: a session window gives its document here
        // even when m_remote is null.
        return m_local ? nullptr : m_document;
    case kTargetLogFrame:
        return m_logFrame;
    default:
        return nullptr;
    }
}

// Works in stages, and the order matters. Session commands come first, then the log, PGP and
// hidden-file toggles, because these must be answered while the window is busy; Stop, for one,
// would be of little use if it waited for idle. Next comes the idle test, then commands on the
// shown folder, and last those on the selection, which is fetched only when a command gets that
// far. A route that no stage names is disabled.
bool ExplorerRouting::IsCommandEnabled(const CommandRoute& route, bool* checked)
{
    ExplorerDocument* document = m_frame->GetExplorerDocument();
    // Cleared before any return, so a command without a check mark never leaves the caller's old
    // value standing.
    if (checked)
        *checked = false;
    bool answer = false;
    if (AskSession(route.command, answer))
        return answer;
    switch (route.command) {
    case kRouteLog:
        if (checked)
            *checked = m_logFrame && m_logFrame->IsLogShown();
        return m_logFrame != nullptr;
    case kRouteUsePgp:
        if (checked)
            *checked = m_logFrame && m_logFrame->IsUsingPgpForAllTransfers();
        return m_logFrame && m_logFrame->CanUsePgpForAllTransfers();
    case kRouteDotFiles:
        if (checked)
            *checked = document && document->GetShowHiddenFiles();
        return document && document->CanToggleHiddenFiles();
    case kRouteFolderTree:
        // Only the mark is settled here. Whether the tree is supported is answered after the idle
        // test, so a busy window shows the command disabled but still correctly marked.
        if (checked)
            *checked = m_frame->HasTreeView();
        break;
    default:
        break;
    }
    // Everything else waits while the window's list or document is busy.
    if (document == nullptr || !m_frame->IsIdle())
        return false;
    // May be null, so the cases below test it before use.
    FileAttributes* shown = m_frame->GetShownFolder();
    switch (route.command) {
    case kRouteFolderTree:
        return document->SupportsFolderTree();
    case kRouteRefresh:
    case kRouteChangeDirectory:
        return true;
    case kRouteGoParent: {
        // Enabled only if a parent can really be fetched. With no folder shown the document is not
        // asked, and the null pointer gives false.
        VUnknownPointer<FileAttributes> parent(shown ? document->GetParentFolder(shown) : nullptr);
        return bool(parent);
    }
    case kRouteMakeDirectory:
    case kRouteCreateFile:
        return shown && shown->IsContainer();
    case kRouteAddBookmark:
        return document->CanAddCurrentBookmark();
    case kRouteManageBookmarks:
        return document->CanManageBookmarks();
    case kRouteGoBack:
        // History and root path are asked of m_document, not of the frame's own document tested
        // above, and m_document may be null; hence the second test.
        return m_document && m_document->CanGoBack();
    case kRouteGoForward:
        return m_document && m_document->CanGoForward();
    case kRouteGoHome:
        return !document->GetHomePath(nullptr).IsEmpty();
    case kRouteGoRoot:
        return m_document && !m_document->GetRootPath().IsEmpty();
    default:
        break;
    }
    Selection selected = SelectionOf(m_frame);
    // Points into `selected` and is null for an empty list. The cases that use it test One()
    // first, and the short circuit keeps a null from reaching the document.
    const FileAttributes* first = selected.Some() ? selected.items[0].Get() : nullptr;
    switch (route.command) {
    case kRouteOpen: return selected.Some() && document->CanOpen(selected.items, selected.parentEntry);
    case kRouteOpenWith: return selected.Some() && document->CanOpenWith(selected.items, selected.parentEntry);
    // Unlike its neighbours, Rename passes on an empty selection too and leaves the decision to
    // CanRename.
    case kRouteRename: return document->CanRename(selected.items, selected.parentEntry);
    case kRouteProperties: return selected.Some() && document->CanShowProperties(selected.items, selected.parentEntry);
    case kRouteDelete: return selected.Some() && document->CanDelete(selected.items, selected.parentEntry);
    case kRouteDownload: return selected.Some() && document->CanDownload(selected.items, selected.parentEntry);
    case kRouteUpload: return selected.Some() && document->CanUpload(selected.items, selected.parentEntry);
    case kRouteCopyUrl: return selected.One() && document->CanCopyUrl(first);
    case kRouteCopyPath: return selected.One() && document->CanCopyPath(first);
    case kRouteSetInitialPath: return selected.One() && document->CanSetInitialPath(first);
    default: return false;
    }
}

// Chooses by the identity of `target`: the same command reaches a different member function in the
// list, the tree and the log pane. A view that lacks the command gives an empty handler and the
// search does not go on to the frame, so Select All with the list as target yields nothing here.
RouteHandler ExplorerRouting::EditHandler(RouteCommand command, QObject* target)
{
    ExplorerListView* list = m_frame->GetListView();
    ExplorerTreeView* tree = m_frame->GetTreeView();
    DebugView* log = m_logFrame ? m_logFrame->GetLogView() : nullptr;
    // The view is tested before the comparison because a missing view and a null target would
    // otherwise compare equal.
    if (list && target == list) {
        switch (command) {
        case kRouteCut: return Handler(list, &ExplorerListView::OnEditCut);
        case kRouteCopy: return Handler(list, &ExplorerListView::OnEditCopy);
        case kRoutePaste: return Handler(list, &ExplorerListView::OnEditPaste);
        default: return RouteHandler();
        }
    }
    if (tree && target == tree) {
        switch (command) {
        case kRouteCut: return Handler(tree, &ExplorerTreeView::OnEditCut);
        case kRouteCopy: return Handler(tree, &ExplorerTreeView::OnEditCopy);
        case kRoutePaste: return Handler(tree, &ExplorerTreeView::OnEditPaste);
        default: return RouteHandler();
        }
    }
    if (log && target == log) {
        switch (command) {
        case kRouteCopy: return Handler(log, &DebugView::OnEditCopy);
        case kRouteSelectAll: return Handler(log, &DebugView::OnEditSelectAll);
        default: return RouteHandler();
        }
    }
    // The frame takes only the selection commands; Cut, Copy and Paste need one of the views as
    // target.
    if (target == m_frame) {
        switch (command) {
        case kRouteSelectAll: return Handler(m_frame, &ExplorerFrame::OnEditSelectAll);
        case kRouteInvertSelection: return Handler(m_frame, &ExplorerFrame::OnEditInvertSelection);
        default: return RouteHandler();
        }
    }
    return RouteHandler();
}

// Looks up the handler without asking whether the command is enabled; that is the business of
// IsCommandEnabled. `target` matters only to the edit commands at the end. Close is written as a
// lambda because Handler accepts only member functions that return void, while a Qt widget's
// close() returns a bool.
RouteHandler ExplorerRouting::GetRouteHandler(const CommandRoute& route, QObject* target)
{
    ExplorerFrame* frame = m_frame;
    switch (route.command) {
    // The window's own.
    case kRouteClose: return RouteHandler{frame, [frame] { frame->close(); }};
    case kRouteDelete: return Handler(frame, &ExplorerFrame::OnFileDelete);
    case kRouteGoParent: return Handler(frame, &ExplorerFrame::OnFileCDUp);
    case kRouteFolderTree: return Handler(frame, &ExplorerFrame::OnViewHierarchy);
    case kRouteDotFiles: return Handler(frame, &ExplorerFrame::OnViewAllFiles);
    case kRouteRefresh: return Handler(frame, &ExplorerFrame::OnViewRefresh);
    case kRouteLog: return Handler(m_logFrame, &ExplorerTriFrame::OnViewLog);
    case kRouteUsePgp: return Handler(m_logFrame, &ExplorerTriFrame::OnOptionsUsePgpForAllTransfers);
    // The document's, on the window's folder and selection.
    case kRouteMakeDirectory: return Handler(frame, &ExplorerFrame::OnFileMakeDirectory);
    case kRouteCreateFile: return Handler(frame, &ExplorerFrame::OnFileCreateFile);
    case kRouteOpen: return Handler(frame, &ExplorerFrame::OnFileOpen);
    case kRouteOpenWith: return Handler(frame, &ExplorerFrame::OnFileOpenWith);
    case kRouteRename: return Handler(frame, &ExplorerFrame::OnFileRename);
    case kRouteProperties: return Handler(frame, &ExplorerFrame::OnFileProperties);
    case kRouteChangeDirectory: return Handler(frame, &ExplorerFrame::OnFileChangeDirectory);
    case kRouteAddBookmark: return Handler(frame, &ExplorerFrame::OnFileAddBookmark);
    case kRouteManageBookmarks: return Handler(frame, &ExplorerFrame::OnFileManageBookmarks);
    case kRouteGoBack: return Handler(frame, &ExplorerFrame::OnFileGotoBack);
    case kRouteGoForward: return Handler(frame, &ExplorerFrame::OnFileGotoForward);
    case kRouteGoHome: return Handler(frame, &ExplorerFrame::OnFileGotoHome);
    case kRouteGoRoot: return Handler(frame, &ExplorerFrame::OnFileGotoRoot);
    case kRouteCopyPath: return Handler(frame, &ExplorerFrame::OnEditCopyPath);
    case kRouteSetInitialPath: return Handler(frame, &ExplorerFrame::OnEditSetInitialPath);
    // Upload belongs to local windows, Download and Copy URL to sessions, so the opposite kind of
    // window gets an empty handler whatever its document would answer.
    case kRouteUpload: return m_local ? Handler(frame, &ExplorerFrame::OnFileUpload) : RouteHandler();
    // The session's.
    case kRouteDownload: return m_remote ? Handler(frame, &ExplorerFrame::OnFileDownload) : RouteHandler();
    case kRouteCopyUrl: return m_remote ? Handler(frame, &ExplorerFrame::OnEditCopyURL) : RouteHandler();
    // Needs both a session and a log frame. Without a session the null goes in on purpose, and
    // Handler turns it into an empty handler; the same holds for the manual upload.
    case kRouteManualDownload: return Handler(m_remote ? m_logFrame : nullptr, &ExplorerTriFrame::OnFileDownloadSpecial);
    case kRouteManualUpload: return Handler(m_remote ? m_logFrame : nullptr, &ExplorerTriFrame::OnFileUploadSpecial);
    case kRouteReconnect: return Handler(m_remote, &RemoteDocument::OnFileReconnect);
    case kRouteDisconnect: return Handler(m_remote, &RemoteDocument::OnFileDisconnect);
    case kRouteResume: return Handler(m_remote, &RemoteDocument::OnFileRestart);
    case kRouteStop: return Handler(m_remote, &RemoteDocument::OnViewStop);
    case kRouteSessionOptions: return Handler(m_remote, &RemoteDocument::OnOptionsSessionOptions);
    case kRouteQuoteCommand: return Handler(m_remote, &RemoteDocument::OnToolsQuoteCommand);
    case kRouteSubstituteUser: return Handler(m_remote, &RemoteDocument::OnToolsSubstituteUser);
    case kRoutePublicKeyAssistant: return Handler(m_remote, &RemoteDocument::OnToolsRemoteKeys);
    // The focused view's.
    case kRouteCut:
    case kRouteCopy:
    case kRoutePaste:
    case kRouteSelectAll:
    case kRouteInvertSelection:
        return EditHandler(route.command, target);
    }
    // The switch has no default, so a command it does not name arrives here and gets an empty
    // handler.
    return RouteHandler();
}

void ExplorerRouting::FillBookmarkMenu(QMenu* menu)
{
    m_frame->OnUpdateFileOpenBookmarkMenu(menu);
}
