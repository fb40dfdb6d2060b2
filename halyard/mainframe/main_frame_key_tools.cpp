// The Tools menu's key tools: whatever the program installed at start-up,
// run with this window as parent. The menu keeps the entries disabled
// without a hook, so a missing one here is only a late uninstall.
#include "halyard/mainframe/main_frame_window.h"
#include "ui/config/key_tools/key_tool_hooks.h"

namespace Halyard {

void MainFrameWindow::OnToolsCreatePublicKey() { SSH2::RunCreatePublicKeyTool(this); }

void MainFrameWindow::OnToolsConvertPrivateKey() { SSH2::RunConvertPrivateKeyTool(this); }

void MainFrameWindow::OnToolsManageAgentKeys() { SSH2::RunManageAgentKeysTool(this); }

}  // namespace Halyard
