// The Tools menu's key tools: whatever the program installed at start-up,
// run with this window as parent. The menu keeps the entries disabled
// without a hook, so a missing one here is only a late uninstall.
#include "connection/session/public_key_assistant.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/session/term_doc.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "options/key_tools/key_tool_hooks.h"

namespace Halyard {

void MainFrameWindow::OnToolsCreatePublicKey() { SSH2::RunCreatePublicKeyTool(this); }

void MainFrameWindow::OnToolsConvertPrivateKey() { SSH2::RunConvertPrivateKeyTool(this); }

void MainFrameWindow::OnToolsManageAgentKeys() { SSH2::RunManageAgentKeysTool(this); }

void MainFrameWindow::OnToolsPublicKeyAssistant()
{
    TermSession* session = GetCommandSession();
    for (TermViewTab* tab : GetTabs())
        if (tab->GetView()->GetSession() == session) {
            VUnknownPointer<SSH2::IPublicKeyAssistantHandler> assistant(tab->GetView()->GetDocument()->GetPublicKeyAssistant());
            if (assistant)
                assistant->RunPublicKeyAssistant(this);
            return;
        }
}

}  // namespace Halyard
