// The routing answers of the explorer windows, which do not give them
// themselves: for each route of the main window, whether the window's
// objects offer it now and which handler of theirs carries it out. Every
// handler is a member function named here, so a route without one does not
// build.
#pragma once

#include <memory>

#include "portage/mainframe/command_routes.h"

class ChildFrame;
class ExplorerFrame;
class ExplorerTriFrame;
class FileSystemDocument;
class RemoteDocument;

class ExplorerRouting : public IRoutedWindow {
public:
    // `document` may be null.
    ExplorerRouting(ExplorerFrame* frame, FileSystemDocument* document, bool local);
    // For an explorer window (local or session) over `document`; null for
    // any other child window.
    static std::unique_ptr<ExplorerRouting> For(ChildFrame* frame, FileSystemDocument* document);

    QObject* GetRouteTarget(RouteTargetKind kind) override;
    bool IsCommandEnabled(const CommandRoute& route, bool* checked) override;
    RouteHandler GetRouteHandler(const CommandRoute& route, QObject* target) override;
    void FillBookmarkMenu(QMenu* menu) override;

private:
    // The session commands' answers; false when the command is not one.
    bool AskSession(RouteCommand command, bool& answer);
    // The edit commands on the view that has them (the list, the tree or
    // the log pane).
    RouteHandler EditHandler(RouteCommand command, QObject* target);

    ExplorerFrame* m_frame;
    ExplorerTriFrame* m_logFrame = nullptr;
    RemoteDocument* m_remote = nullptr;
    FileSystemDocument* m_document;
    bool m_local;
};
