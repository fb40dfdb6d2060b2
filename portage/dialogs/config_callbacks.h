// The file client's two callbacks of the configuration-dialog library: edit
// a session's options (a cancelled edit of a saved session is undone) and
// create a new firewall.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

class GlobalConfig;
class IUnknown;
class QWidget;
class SessionConfig;

// The session options dialog and the new-firewall dialog, reached through
// these until the configuration dialogs provide them.
typedef int (*SessionOptionsRunner)(GlobalConfig* global, SessionConfig* session, uint32_t mode, bool newSession,
                                    bool severalSessions, int32_t maxColumns, int32_t a, int32_t helpTopic,
                                    int32_t b, void* extra, QWidget* parent);
typedef bool (*NewFirewallRunner)(VString& name);
void SetSessionOptionsRunner(SessionOptionsRunner runner);
// Start-up: the runner becomes the session options dialog.
void InstallSessionOptionsDialog();
// Start-up of either client: the global options command runs the global
// options dialog with what the running client hands it.
void InstallGlobalOptionsDialog();
// What the terminal client's command line and printers fix for its next
// runs of the dialog: the menu bar and toolbar choices locked by /NOMENU and
// /NOTOOLBAR, whether there is a printer to print to, and whether its TFTP
// server runs (a change then waits for the server's next start).
void SetTerminalOptionsDialogState(bool menuBarLocked, bool toolbarLocked, bool printerAvailable,
                                   bool tftpServerRunning = false);
void SetNewFirewallRunner(NewFirewallRunner runner);

// The public-key assistant on a connection's SSH connection service, for
// the session's user and host; reached through this until it lands.
typedef int (*RemotePublicKeysRunner)(const char* user, const char* host, IUnknown* service, QWidget* parent);
void SetRemotePublicKeysRunner(RemotePublicKeysRunner runner);
// The assistant's result; Cancel (2) without a runner.
int RunRemotePublicKeys(const char* user, const char* host, IUnknown* service, QWidget* parent);

// The options dialog's result (1 for OK); 2 without a runner.
int EditSessionOptionsCallback(SessionConfig* session, uint32_t mode, uint8_t severalSessions, uint8_t newSession,
                               void* extra, QWidget* parent);
// The same in the form the session manager calls it (flags, several
// sessions, new session, parent).
int EditSessionOptionsFromTree(SessionConfig* session, uint32_t flags, bool severalSessions, bool newSession,
                               QWidget* parent);
// True with the new firewall's name; false (nothing stored) otherwise.
bool NewFirewallCallback(VString& name);
