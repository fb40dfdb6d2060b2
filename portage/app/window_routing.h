// The routing answers of the explorer windows, which do not give them
// themselves: the window's own commands, the document's answers for the
// list's selection, and a session's state, each only where the object has
// the command's slot.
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
    bool IsCommandEnabled(const char* action, bool* checked) override;

private:
    bool AskSession(const char* action, bool& answer);

    ExplorerFrame* m_frame;
    ExplorerTriFrame* m_logFrame = nullptr;
    RemoteDocument* m_remote = nullptr;
    FileSystemDocument* m_document;
    bool m_local;
};
