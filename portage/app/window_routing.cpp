#include "portage/app/window_routing.h"

#include <cstring>

#include "portage/documents/file_system_document.h"
#include "portage/documents/remote_document.h"
#include "portage/explorer/explorer_frame.h"
#include "portage/explorer/explorer_tri_frame.h"
#include "portage/views/explorer_list_view.h"

namespace {

// The list's command behind a menu action, where there is one.
struct ListCommand {
    const char* action;
    ExplorerCommand command;
};

const ListCommand kListCommands[] = {
    {"actionFileOpen", kCmdOpen},          {"actionFileOpenWith", kCmdOpenWith},
    {"actionFileDelete", kCmdDelete},      {"actionFileRename", kCmdRename},
    {"actionFileProperties", kCmdProperties}, {"actionFileUpload", kCmdUpload},
    {"actionFileDownload", kCmdDownload},  {"actionEditCopyURL", kCmdCopyUrl},
    {"actionEditCopyPath", kCmdCopyPath},
    {"actionEditSetInitialDirectory", kCmdSetInitialPath},
};

// The frame's own commands, always there while it is not busy.
const char* const kFrameCommands[] = {"actionCDUp", "actionGoParent", "actionViewRefresh", "actionViewFolderTree"};

bool Named(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

}  // namespace

ExplorerRouting::ExplorerRouting(ExplorerFrame* frame, FileSystemDocument* document, bool local)
    : m_frame(frame), m_document(document), m_local(local)
{
    // The toolkit's own checked casts: the window and its document say
    // what they are.
    m_logFrame = qobject_cast<ExplorerTriFrame*>(frame);
    m_remote = local ? nullptr : qobject_cast<RemoteDocument*>(document);
}

std::unique_ptr<ExplorerRouting> ExplorerRouting::For(ChildFrame* frame, FileSystemDocument* document)
{
    auto* explorer = qobject_cast<ExplorerFrame*>(frame);
    if (explorer == nullptr)
        return nullptr;
    return std::make_unique<ExplorerRouting>(explorer, document, explorer->IsLocalWindow());
}

bool ExplorerRouting::AskSession(const char* action, bool& answer)
{
    if (m_remote == nullptr)
        return false;
    if (Named(action, "actionFileReconnect"))
        answer = !m_remote->IsConnected() && !m_remote->IsConnecting();
    else if (Named(action, "actionFileDisconnect"))
        answer = m_remote->IsConnected();
    else if (Named(action, "actionViewStop"))
        answer = m_remote->CanStop();
    else if (Named(action, "actionToolsQuoteCommand"))
        answer = m_remote->CanQuoteCommand();
    else if (Named(action, "actionToolsSubstituteUser"))
        answer = m_remote->CanSubstituteUser();
    else if (Named(action, "actionToolsPublicKeyAssistant"))
        answer = m_remote->CanRunPublicKeyAssistant();
    else if (Named(action, "actionFileResume"))
        answer = m_remote->CanRestart();
    else
        return false;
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
        return m_local ? nullptr : m_document;
    case kTargetLogFrame:
        return m_logFrame;
    default:
        return nullptr;
    }
}

bool ExplorerRouting::IsCommandEnabled(const char* action, bool* checked)
{
    ExplorerListView* list = m_frame->GetListView();
    if (checked)
        *checked = (Named(action, "actionViewFolderTree") && m_frame->HasTreeView()) ||
                   (Named(action, "actionViewLog") && m_logFrame && m_logFrame->IsLogShown()) ||
                   (Named(action, "actionOptionsUsePgp") && m_logFrame && m_logFrame->IsUsingPgpForAllTransfers());
    // A command whose object has no slot for it stays off rather than doing
    // nothing when chosen.
    for (const CommandRoute& route : CommandRoutes())
        if (Named(route.action, action)) {
            RouteTargetKind kind = route.target == kTargetSelection || route.target == kTargetEdit
                                       ? kTargetExplorer
                                       : route.target;
            QObject* target = GetRouteTarget(kind);
            QByteArray slot = QMetaObject::normalizedSignature(route.slot + 1);
            if (target == nullptr || target->metaObject()->indexOfSlot(slot.constData()) < 0)
                return false;
            break;
        }
    bool answer = false;
    if (AskSession(action, answer))
        return answer;
    if (Named(action, "actionViewLog"))
        return m_logFrame != nullptr;
    if (Named(action, "actionOptionsUsePgp"))
        return m_logFrame && m_logFrame->CanUsePgpForAllTransfers();
    for (const char* own : kFrameCommands)
        if (Named(action, own))
            return list && !list->IsBusy();
    // The bookmark commands act on the shown folder, whatever is selected.
    if (Named(action, "actionFileAddBookmark"))
        return list && !list->IsBusy() && list->GetDocument() && list->GetDocument()->CanAddCurrentBookmark();
    if (Named(action, "actionFileManageBookmarks"))
        return list && !list->IsBusy() && list->GetDocument() && list->GetDocument()->CanManageBookmarks();
    for (const ListCommand& entry : kListCommands)
        if (Named(action, entry.action)) {
            if (list == nullptr)
                return false;
            ItemList items;
            bool parent = false;
            list->ExplorerListViewBase::GetSelectedItems(items, parent);
            list->SetItemList(items, parent);
            return list->IsCommandEnabled(entry.command);
        }
    return false;
}
