// What the main window's actions show for the active session: enabled,
// checked and text per action, worked out from a plain record of the
// session's state so the rules run without a window. The window fills the
// record from the session whenever the session reports a change.
//
//   SessionFacts facts = ...;
//   for (const ActionState& state : LockCommandStates(facts)) ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Halyard {

struct SessionFacts {
    bool connected = false;
    bool locked = false;
    bool closing = false;
    bool wasConnected = false;   // connected at least once since it was opened
    bool hasStream = false;
    bool reconnectPending = false;
    bool busy = false;           // pasting, or relaying to a monitor connection
    bool scriptRunning = false;
    bool recording = false;
    bool capturing = false;
    bool tn3270 = false;
    bool ssh2 = false;
    bool streamCarriesMore = false;  // the connection can carry another session
    bool disableClose = false;       // the global "Disable Close"
    // A file drop waiting for its protocol: -1 none, else the paths dropped.
    int droppedPaths = -1;
    bool droppedFolder = false;
    int uploadListEntries = 0;
    bool hasEmulator = false;
    bool printerBusy = false;        // the emulator has a printer-controller job open
    bool autoPrint = false;

    bool CanTransfer() const { return !locked && connected && !closing && !busy && !tn3270; }
    bool CanDisconnect() const { return !disableClose && !locked && (hasStream || reconnectPending); }
    bool CanReconnect() const { return !hasStream && !locked; }
};

// -1 in `enabled` or `checked`: left as it is; text 0: unchanged.
struct ActionState {
    std::string name;
    int enabled = -1;
    int checked = -1;
    uint32_t text = 0;
};
using ActionStates = std::vector<ActionState>;

// Message codes of the texts the rules set.
constexpr uint32_t kTextLockSession = 0x610001AA;
constexpr uint32_t kTextUnlockSession = 0x61000294;
constexpr uint32_t kTextStartTftpServer = 0x610001B2;
constexpr uint32_t kTextStopTftpServer = 0x610001B3;

// What the no-session table depends on beyond fixed values.
struct WindowFacts {
    bool printingAvailable = false;
    bool noMenu = false;        // "/NOMENU"
    bool noToolbar = false;     // "/NOTOOLBAR"
    bool noSave = false;        // "/NOSAVE"
    bool showToolbar = true;
    bool sessionManagerAvailable = false;
    bool disableResize = false;
    bool tabbed = true;
    bool tftpRunning = false;
    bool createPublicKeyTool = false;
    bool manageAgentKeysTool = false;
    bool convertPrivateKeyTool = false;
};

// The window without any session (at construction and after the last tab closed).
ActionStates NoSessionCommandStates(const WindowFacts& window);
// Transfers and the TFTP action's text, for the active session.
ActionStates TransferCommandStates(const SessionFacts& session, bool tftpRunning);
// Lock and what a lock switches off; includes the clone, transfer and script rules.
ActionStates LockCommandStates(const SessionFacts& session, bool tftpRunning, bool scriptingDisabled);
ActionStates CloneCommandStates(const SessionFacts& session);
// Null session: the states without one. Nothing when scripting is disabled.
ActionStates ScriptCommandStates(const SessionFacts* session, bool scriptingDisabled);
// Disconnect and reconnect, this session and the window's others.
ActionStates ConnectCommandStates(const SessionFacts& session, bool anyCanDisconnect, bool anyCanReconnect,
                                  bool scriptingDisabled);

// The Print commands: `printing` a printer to print to, `selection` the
// view's selection can be printed.
ActionStates PrintCommandStates(const SessionFacts& session, bool printing, bool selection);

// The two columns of the Copy, Paste, Select All and Find shortcuts.
struct EditShortcut {
    const char* action;
    std::vector<const char*> plain;
    std::vector<const char*> cua;
};
const std::vector<EditShortcut>& EditShortcuts();

}  // namespace Halyard
