// The monitor server's host key: made once per process on first use, kept
// in the key cache the server side of the key exchange signs with, and its
// path remembered in the global settings.
#pragma once

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

class QWidget;

namespace Halyard {

// Asks the user for a new host key; true with the written private key's path.
typedef bool (*MonitorHostKeyWizard)(QWidget* parent, VString* path);
// None by default: a start that needs the wizard then fails.
void SetMonitorHostKeyWizard(MonitorHostKeyWizard wizard);

// "MonitorServerHostKey" in the configuration folder.
VString DefaultMonitorHostKeyPath();

// Writes a new key of `type` (Ed25519 when the settings name none) without a
// passphrase: the private key in the program's own format, mode 0600, the
// public key as `path`.pub; missing folders are made 0700.
bool CreateMonitorHostKeyFiles(const VString& path, const char* type, VReportMessageParams& report);

// Loads the host key into the key cache, making it first when needed (by
// the wizard, or quietly in the default place for a script); a stored DSA or
// RSA key is passed over for a new one. On failure
// `report` holds 0xE1060013 with the first error, unless the wizard was
// cancelled.
bool PrepareMonitorHostKey(bool quiet, QWidget* parent, VReportMessageParams& report);
// The path of the key in use; empty before the first success.
VString GetMonitorHostKeyPath();
// Forgets that the key was loaded, so that the next start prepares it again.
void ResetMonitorHostKey();

}  // namespace Halyard
