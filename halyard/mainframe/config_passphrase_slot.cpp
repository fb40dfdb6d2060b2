#include "config/model/global_config.h"
#include "halyard/mainframe/main_frame_window.h"
#include "options/passphrase/passphrase_runners.h"

namespace Halyard {

void MainFrameWindow::OnToolsChangeConfigPassphrase()
{
    // The change itself happens at the next start, before any secret is read.
    AskChangePassphraseAtNextStart();
    SaveGlobalConfig(true);
}

}  // namespace Halyard
