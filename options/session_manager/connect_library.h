// The session manager's entry points for the programs and the other
// libraries: set-up, the connect, select and quick-connect dialogs, the
// list of sessions the user chose, the host-name prompt and the update
// reminder.
#pragma once

#include <cstdint>

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "options/session_tree/session_tree_host.h"

class IConnectConfig;
class ISessionDatabaseChanged;
class QWidget;
class SessionConfig;
class VProfileKey;

// True with the new firewall's name.
using NewFirewallFunction = bool (*)(VString& name);

// Once, after the global configuration is loaded: keeps both callbacks,
// registers the session manager's dialogs with the session tree and the
// connection panels, and upgrades the firewalls of an older configuration.
void InitializeConnectDialogLibrary(SessionOptionsCallback sessionOptions, NewFirewallFunction newFirewall);
// The one-time upgrade: with the previous "Version" marker every firewall
// is read once (which moves a legacy password into its encrypted value)
// and the current marker is stored. False when nothing was done.
bool UpgradeLegacyFirewalls(VProfileKey& root);

// Broadcast kinds between running instances.
inline int GetSessionsChangedBroadcastKind() { return 512; }
inline int GetGlobalConfigChangedBroadcastKind() { return 1024; }
inline int GetCommandLineBroadcastKind() { return 2048; }

// 1 with the chosen sessions in the selected list and connectMode 1
// (tabs) or 2 (windows); 2 when cancelled.
int RunConnectDialog(const char* title, bool singleProduct, bool dockable, QWidget* parent, int& connectMode);
// A session picker; with a host filter the sessions connecting to that
// host and port are left out. `path` is unchanged unless one was chosen.
int RunSelectSessionDialog(const char* title, VString& path, QWidget* parent, const char* hostFilter = "",
                           uint16_t port = 0);
int RunSelectSessionsDialog(const char* title, VStringArray& paths, QWidget* parent);
// The picker of sessions and folders: 1 with the path of every entry the
// user selected, a folder as the folder itself.
int RunMultiSelectSessionDialog(const char* title, VStringArray& paths, QWidget* parent);
// 1 with the session (one reference) in `session`. Whatever the result,
// with "Save New Connect Entries" set `changed` hears (false, true); null
// means the sink registered for `parent`, if any.
int RunQuickConnectDialog(SessionConfig*& session, const char* folder, int productId, QWidget* parent,
                          bool supportsTabs, ISessionDatabaseChanged* changed = nullptr);

int GetSelectedSessionCount();
// One reference added; null past the end.
SessionConfig* GetSelectedSession(int index);
void ClearSelectedSessions();

// True when the settings can connect, or lacked only the host and the
// user gave one (stored in them); false when the user cancelled.
bool PromptForMissingHostname(IConnectConfig* connect, const char* sessionName, QWidget* parent);
// The host-name prompt of the SSH option pages: 1 with the name.
int PromptForHostnameCallback(void* parent, VString& hostName);

// Asks at most once in 30 days whether to look for updates; true for Yes.
// The date and the never-ask option are saved whatever the answer.
bool PromptForUpdateCheck(QWidget* parent);
