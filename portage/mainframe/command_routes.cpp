#include "portage/mainframe/command_routes.h"

namespace {

CommandRoute D(const char* action, const char* slot)
{
    return {action, kRuleDocumentAsks, kTargetDocument, slot, false};
}

CommandRoute R(const char* action, const char* slot)
{
    return {action, kRuleRemoteAsks, kTargetRemote, slot, false};
}

CommandRoute E(const char* action, const char* slot, bool check = false)
{
    return {action, kRuleExplorerAsks, kTargetExplorer, slot, check};
}

}  // namespace

const std::vector<CommandRoute>& CommandRoutes()
{
    static const std::vector<CommandRoute> routes = {
        D("actionFileNewFolder", SLOT(OnFileMakeDirectory())),
        D("actionFileNewFile", SLOT(OnFileCreateFile())),
        D("actionFileOpen", SLOT(OnFileOpen())),
        D("actionFileOpenWith", SLOT(OnFileOpenWith())),
        R("actionFileReconnect", SLOT(OnFileReconnect())),
        R("actionFileDisconnect", SLOT(OnFileDisconnect())),
        {"actionFileClose", kRuleExplorer, kTargetExplorer, SLOT(close()), false},
        E("actionFileDelete", SLOT(OnFileDelete())),
        D("actionFileRename", SLOT(OnFileRename())),
        D("actionFileProperties", SLOT(OnFileProperties())),
        D("actionFileChangeDirectory", SLOT(OnFileChangeDirectory())),
        E("actionCDUp", SLOT(OnFileCDUp())),
        D("actionFileAddBookmark", SLOT(OnFileAddBookmark())),
        D("actionFileManageBookmarks", SLOT(OnFileManageBookmarks())),
        R("actionFileDownload", SLOT(OnFileDownload())),
        {"actionFileManualDownload", kRuleRemoteExists, kTargetRemote, SLOT(OnFileDownloadSpecial()), false},
        {"actionFileUpload", kRuleLocalAsks, kTargetLocal, SLOT(OnFileUpload()), false},
        {"actionFileManualUpload", kRuleRemoteExists, kTargetRemote, SLOT(OnFileUploadSpecial()), false},
        R("actionFileResume", SLOT(OnFileRestart())),
        D("actionGoBack", SLOT(OnFileGotoBack())),
        D("actionGoForward", SLOT(OnFileGotoForward())),
        {"actionGoParent", kRuleExplorerAsks, kTargetExplorer, SLOT(OnFileCDUp()), false},
        D("actionGoHome", SLOT(OnFileGotoHome())),
        D("actionGoRoot", SLOT(OnFileGotoRoot())),
        {"emitterCut", kRuleEditCut, kTargetEdit, SLOT(OnEditCut()), false},
        {"emitterCopy", kRuleEditCopy, kTargetEdit, SLOT(OnEditCopy()), false},
        {"emitterPaste", kRuleEditPaste, kTargetEdit, SLOT(OnEditPaste()), false},
        R("actionEditCopyURL", SLOT(OnEditCopyURL())),
        D("actionEditCopyPath", SLOT(OnEditCopyPath())),
        D("actionEditSetInitialDirectory", SLOT(OnEditSetInitialPath())),
        {"actionEditSelectAll", kRuleEditSelectAll, kTargetSelection, SLOT(OnEditSelectAll()), false},
        {"actionEditInvertSelection", kRuleEditInvert, kTargetSelection, SLOT(OnEditInvertSelection()), false},
        E("actionViewFolderTree", SLOT(OnViewHierarchy()), true),
        E("actionViewDotFiles", SLOT(OnViewAllFiles()), true),
        R("actionViewStop", SLOT(OnViewStop())),
        E("actionViewRefresh", SLOT(OnViewRefresh())),
        {"actionOptionsSessionOptions", kRuleRemoteExists, kTargetRemote, SLOT(OnOptionsSessionOptions()), false},
        {"actionViewLog", kRuleLogFrameAsks, kTargetLogFrame, SLOT(OnViewLog()), true},
        E("actionOptionsUsePgp", SLOT(OnOptionsUsePgpForAllTransfers()), true),
        R("actionToolsQuoteCommand", SLOT(OnToolsQuoteCommand())),
        R("actionToolsSubstituteUser", SLOT(OnToolsSubstituteUser())),
        R("actionToolsPublicKeyAssistant", SLOT(OnToolsRemoteKeys())),
    };
    return routes;
}

RouteBinding ResolveRoute(const CommandRoute& route, ChildFrame* frame, IRoutedWindow* routed, const EditState& edit)
{
    RouteBinding out;
    auto target = [&](RouteTargetKind kind) -> QObject* { return routed ? routed->GetRouteTarget(kind) : nullptr; };
    QObject* explorer = target(kTargetExplorer);
    auto ask = [&] { return routed && routed->IsCommandEnabled(route.action, &out.checked); };
    switch (route.rule) {
    case kRuleDocumentAsks:
        out.target = target(kTargetDocument);
        out.enabled = out.target ? ask() : explorer != nullptr;
        break;
    case kRuleRemoteAsks:
    case kRuleLocalAsks:
    case kRuleLogFrameAsks:
        out.target = target(route.target);
        out.enabled = out.target && ask();
        break;
    case kRuleExplorerAsks:
        out.target = explorer;
        out.enabled = explorer && ask();
        break;
    case kRuleExplorer:
        out.target = explorer;
        out.enabled = explorer != nullptr;
        break;
    case kRuleRemoteExists:
        out.target = target(kTargetRemote);
        out.enabled = out.target != nullptr;
        break;
    case kRuleEditCut:
    case kRuleEditCopy:
    case kRuleEditPaste:
    case kRuleEditSelectAll:
    case kRuleEditInvert: {
        const bool flags[] = {edit.canCut, edit.canCopy, edit.canPaste, edit.canSelectAll, edit.canInvertSelection};
        out.enabled = frame && flags[route.rule - kRuleEditCut];
        out.target = edit.target;
        if (route.target == kTargetSelection) {
            QObject* log = edit.target && edit.target->inherits("DebugView") ? edit.target : nullptr;
            out.target = log ? log : explorer;
        }
        break;
    }
    }
    if (!route.checkMark || !out.enabled)
        out.checked = route.checkMark && out.enabled && out.checked;
    return out;
}
