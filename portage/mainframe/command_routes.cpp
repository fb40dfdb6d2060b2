/*
 * Maps the main window's action names to a rule, a target kind and a command, and works out what a
 * route means for a given child window. The table is built once; FindCommandRoute searches it by
 * name, and ResolveRoute takes one row and asks the window, through IRoutedWindow, for the target
 * object and the enabled answer. The edit rules instead read the EditState passed in, so they also
 * work for a window without that interface. No signal is connected here; the caller gets a
 * RouteBinding.
 */
#include "portage/mainframe/command_routes.h"

#include <cstring>

namespace {

// D, R and E fill in the rows whose rule asks the very object the command goes to; the remaining
// rows are written out in full.
CommandRoute D(const char* action, RouteCommand command)
{
    return {action, kRuleDocumentAsks, kTargetDocument, command, false};
}

CommandRoute R(const char* action, RouteCommand command)
{
    return {action, kRuleRemoteAsks, kTargetRemote, command, false};
}

// Passing true for check makes the window's answer set the check mark too, as for the toggle
// actionViewDotFiles.
CommandRoute E(const char* action, RouteCommand command, bool check = false)
{
    return {action, kRuleExplorerAsks, kTargetExplorer, command, check};
}

}  // namespace

const std::vector<CommandRoute>& CommandRoutes()
{
    // Built on the first call and kept until the program ends, so the pointers FindCommandRoute
    // returns stay valid. A command does not identify a row: actionCDUp and actionGoParent both
    // carry kRouteGoParent.
    static const std::vector<CommandRoute> routes = {
        D("actionFileNewFolder", kRouteMakeDirectory),
        D("actionFileNewFile", kRouteCreateFile),
        D("actionFileOpen", kRouteOpen),
        D("actionFileOpenWith", kRouteOpenWith),
        R("actionFileReconnect", kRouteReconnect),
        R("actionFileDisconnect", kRouteDisconnect),
        {"actionFileClose", kRuleExplorer, kTargetExplorer, kRouteClose, false},
        E("actionFileDelete", kRouteDelete),
        D("actionFileRename", kRouteRename),
        D("actionFileProperties", kRouteProperties),
        D("actionFileChangeDirectory", kRouteChangeDirectory),
        E("actionCDUp", kRouteGoParent),
        D("actionFileAddBookmark", kRouteAddBookmark),
        D("actionFileManageBookmarks", kRouteManageBookmarks),
        R("actionFileDownload", kRouteDownload),
        {"actionFileManualDownload", kRuleRemoteExists, kTargetRemote, kRouteManualDownload, false},
        {"actionFileUpload", kRuleLocalAsks, kTargetLocal, kRouteUpload, false},
        {"actionFileManualUpload", kRuleRemoteExists, kTargetRemote, kRouteManualUpload, false},
        R("actionFileResume", kRouteResume),
        D("actionGoBack", kRouteGoBack),
        D("actionGoForward", kRouteGoForward),
        E("actionGoParent", kRouteGoParent),
        D("actionGoHome", kRouteGoHome),
        D("actionGoRoot", kRouteGoRoot),
        {"emitterCut", kRuleEditCut, kTargetEdit, kRouteCut, false},
        {"emitterCopy", kRuleEditCopy, kTargetEdit, kRouteCopy, false},
        {"emitterPaste", kRuleEditPaste, kTargetEdit, kRoutePaste, false},
        R("actionEditCopyURL", kRouteCopyUrl),
        D("actionEditCopyPath", kRouteCopyPath),
        D("actionEditSetInitialDirectory", kRouteSetInitialPath),
        {"actionEditSelectAll", kRuleEditSelectAll, kTargetSelection, kRouteSelectAll, false},
        {"actionEditInvertSelection", kRuleEditInvert, kTargetSelection, kRouteInvertSelection, false},
        E("actionViewFolderTree", kRouteFolderTree, true),
        E("actionViewDotFiles", kRouteDotFiles, true),
        R("actionViewStop", kRouteStop),
        E("actionViewRefresh", kRouteRefresh),
        {"actionOptionsSessionOptions", kRuleRemoteExists, kTargetRemote, kRouteSessionOptions, false},
        {"actionViewLog", kRuleLogFrameAsks, kTargetLogFrame, kRouteLog, true},
        E("actionOptionsUsePgp", kRouteUsePgp, true),
        R("actionToolsQuoteCommand", kRouteQuoteCommand),
        R("actionToolsSubstituteUser", kRouteSubstituteUser),
        R("actionToolsPublicKeyAssistant", kRoutePublicKeyAssistant),
    };
    return routes;
}

const CommandRoute* FindCommandRoute(const char* action)
{
    // Compares the text, not the pointer. A null action matches no row and ends in the null
    // return.
    for (const CommandRoute& route : CommandRoutes())
        if (action && std::strcmp(route.action, action) == 0)
            return &route;
    return nullptr;
}

// With a null routed the target lookups give null, so only the edit rules can still come out
// enabled, and those need a frame.
RouteBinding ResolveRoute(const CommandRoute& route, ChildFrame* frame, IRoutedWindow* routed, const EditState& edit)
{
    RouteBinding out;
    auto target = [&](RouteTargetKind kind) -> QObject* { return routed ? routed->GetRouteTarget(kind) : nullptr; };
    QObject* explorer = target(kTargetExplorer);
    auto ask = [&] { return routed && routed->IsCommandEnabled(route, &out.checked); };
    switch (route.rule) {
    case kRuleDocumentAsks:
        out.target = target(kTargetDocument);
        // Without a document but with an explorer the action is enabled while its target is null,
        // so enabled does not prove that there is a target.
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
        // The order must match the edit rules in RouteRule, which must stay consecutive:
        // kRuleEditPaste - kRuleEditCut is 2 and picks canPaste.
        const bool flags[] = {edit.canCut, edit.canCopy, edit.canPaste, edit.canSelectAll, edit.canInvertSelection};
        out.enabled = frame && flags[route.rule - kRuleEditCut];
        out.target = edit.target;
        // Select all and invert go to the log pane only when it is the edit target; with another
        // edit target they go to the explorer.
        if (route.target == kTargetSelection) {
            QObject* log = edit.target && edit.target->inherits("DebugView") ? edit.target : nullptr;
            out.target = log ? log : explorer;
        }
        break;
    }
    }
    // The window may have written a mark for a route without one, or while answering disabled;
    // both cases end unchecked.
    if (!route.checkMark || !out.enabled)
        out.checked = route.checkMark && out.enabled && out.checked;
    return out;
}
