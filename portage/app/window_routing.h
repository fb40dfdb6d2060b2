// The routing answers of the local window, which does not give them itself:
// the explorer window's own commands, and the document's answers for the
// list's selection where the document has the command's slot.
#pragma once

#include <memory>

#include "portage/mainframe/command_routes.h"

class ExplorerFrame;
class FileSystemDocument;

class ExplorerRouting : public IRoutedWindow {
public:
    // `document` may be null.
    ExplorerRouting(ExplorerFrame* frame, FileSystemDocument* document, bool local);

    QObject* GetRouteTarget(RouteTargetKind kind) override;
    bool IsCommandEnabled(const char* action, bool* checked) override;

private:
    ExplorerFrame* m_frame;
    FileSystemDocument* m_document;
    bool m_local;
};
