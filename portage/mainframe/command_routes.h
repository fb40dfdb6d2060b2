// Which object each document-bound action of the main window is connected
// to, and what decides whether it is enabled, as one table; and the
// interface a child window offers so the window can ask it. A window that
// does not offer it still gets the edit state of its child-frame base.
#pragma once

#include <QObject>
#include <QString>
#include <QtPlugin>

#include <functional>
#include <vector>

#include "portage/frames/child_frame.h"

class QMenu;

// The objects a route can be connected to.
enum RouteTargetKind {
    kTargetDocument,    // D: the window's document
    kTargetRemote,      // R: D when it is a session's
    kTargetLocal,       // L: D when it is the local one
    kTargetExplorer,    // E: the explorer window
    kTargetLogFrame,    // the synchronize or tri-pane window with a log
    kTargetEdit,        // the edit target of the child frame's edit state
    kTargetSelection,   // the log pane when it is the edit target, else E
};

// What enables a route.
enum RouteRule {
    kRuleDocumentAsks,   // D's answer; without D, whether E exists
    kRuleRemoteAsks,     // R's answer; disabled without R
    kRuleLocalAsks,
    kRuleExplorerAsks,   // E's answer; without E disabled
    kRuleExplorer,       // E exists
    kRuleRemoteExists,
    kRuleEditCut,
    kRuleEditCopy,
    kRuleEditPaste,
    kRuleEditSelectAll,
    kRuleEditInvert,
    kRuleLogFrameAsks,
};

// What a route's action does; the window that answers for the route runs
// the handler of its target object for it.
enum RouteCommand : int {
    kRouteMakeDirectory,
    kRouteCreateFile,
    kRouteOpen,
    kRouteOpenWith,
    kRouteReconnect,
    kRouteDisconnect,
    kRouteClose,
    kRouteDelete,
    kRouteRename,
    kRouteProperties,
    kRouteChangeDirectory,
    kRouteGoParent,
    kRouteAddBookmark,
    kRouteManageBookmarks,
    kRouteDownload,
    kRouteManualDownload,
    kRouteUpload,
    kRouteManualUpload,
    kRouteResume,
    kRouteGoBack,
    kRouteGoForward,
    kRouteGoHome,
    kRouteGoRoot,
    kRouteCut,
    kRouteCopy,
    kRoutePaste,
    kRouteCopyUrl,
    kRouteCopyPath,
    kRouteSetInitialPath,
    kRouteSelectAll,
    kRouteInvertSelection,
    kRouteFolderTree,
    kRouteDotFiles,
    kRouteStop,
    kRouteRefresh,
    kRouteSessionOptions,
    kRouteLog,
    kRouteUsePgp,
    kRouteQuoteCommand,
    kRouteSubstituteUser,
    kRoutePublicKeyAssistant,
};

struct CommandRoute {
    const char* action;   // object name of the action, or of an emitter
    RouteRule rule;
    RouteTargetKind target;
    RouteCommand command;
    bool checkMark;       // the answer also gives the check mark
};

// The routes in binding order.
const std::vector<CommandRoute>& CommandRoutes();
// The route of the action; null for an action no route binds.
const CommandRoute* FindCommandRoute(const char* action);

// A command's handler on the object that carries it out: it runs while
// `context` exists. Empty: that object has no handler for the command.
struct RouteHandler {
    QObject* context = nullptr;
    std::function<void()> run;
    explicit operator bool() const { return context != nullptr && bool(run); }
};

// A child window that answers for its commands.
class IRoutedWindow {
public:
    virtual ~IRoutedWindow() = default;
    // Null when the window has no such object.
    virtual QObject* GetRouteTarget(RouteTargetKind kind) = 0;
    // The answer of the object the rule asks, for the route.
    virtual bool IsCommandEnabled(const CommandRoute& route, bool* checked) = 0;
    // The route's handler on `target`, the object ResolveRoute chose.
    virtual RouteHandler GetRouteHandler(const CommandRoute& route, QObject* target) = 0;
    // Fills the main window's "Open Bookmark" submenu as it opens.
    virtual void FillBookmarkMenu(QMenu*) {}
    // The substitute-user text, for the remote document to rename.
    virtual QString SubstituteUserText(const QString& text) { return text; }
};

#define IRoutedWindow_iid "tarnwick.portage.IRoutedWindow"
Q_DECLARE_INTERFACE(IRoutedWindow, IRoutedWindow_iid)

// One route's answer for a window: enabled, checked and the target.
struct RouteBinding {
    bool enabled = false;
    bool checked = false;
    QObject* target = nullptr;
};

// The answers for a window (null: no child window).
RouteBinding ResolveRoute(const CommandRoute& route, ChildFrame* frame, IRoutedWindow* routed,
                          const EditState& edit);
