// What the program installs so that a session's monitor server can start
// from the window: the start itself and the wizard that makes its host key
// the first time.
#pragma once

#include "foundation/text/vstring.h"

class QWidget;

namespace Halyard {

// The key-generation wizard for a host key, introduced as the monitor
// server's; true with the private key's path once it finished.
bool RunMonitorHostKeyWizard(QWidget* parent, VString* path);
void InstallMonitorHooks();
void RemoveMonitorHooks();

}  // namespace Halyard
