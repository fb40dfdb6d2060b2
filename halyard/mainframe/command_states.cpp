#include "halyard/mainframe/command_states.h"

namespace Halyard {

namespace {

void Set(ActionStates& states, const char* name, int enabled, int checked = -1, uint32_t text = 0)
{
    states.push_back(ActionState{name, enabled, checked, text});
}

void SetAll(ActionStates& states, std::initializer_list<const char*> names, bool enabled)
{
    for (const char* name : names)
        Set(states, name, enabled);
}

void Append(ActionStates& states, const ActionStates& more) { states.insert(states.end(), more.begin(), more.end()); }

}  // namespace

ActionStates NoSessionCommandStates(const WindowFacts& window)
{
    ActionStates states;
    SetAll(states,
           {"actionFileConnect", "actionFileConnectGroup", "actionFileQuickConnect", "actionTabNew",
            "actionFileExit", "actionEditClearScrollback", "actionEditClearScreen",
            "actionEditClearScreenAndScrollback", "actionEditReset", "actionViewCommandWindow",
            "actionViewStatusBar", "actionViewButtonBar", "actionAlwaysOnTop", "actionGlobalOptions",
            "actionToolsKeymapEditor", "actionTransferTftpServer", "actionHelpFinder", "actionHelpWebPage",
            "actionHelpOrder", "actionHelpUpdateQuery", "actionHelpContactSupport", "actionHelpForumPage",
            "actionAppAbout"},
           true);
    SetAll(states,
           {"actionFileReconnect", "actionFileReconnectAll", "actionFileDisconnect", "actionFileDisconnectAll",
            "actionTabCloneSession", "actionTabNewSftp", "actionLockSession", "actionPrintAutoWithDialog",
            "actionPrintScreenWithDialog", "actionPrintSelectionWithDialog", "actionPrintEjectPage",
            "actionPrintCancel", "actionPrintAuto", "actionPrintScreen", "actionPrintSelection",
            "actionToolbarPrint", "actionEditCopy", "actionEditPaste", "actionEditCopyPaste",
            "actionEditPasteAsQuotation", "actionEditSelectAll", "actionEditFind", "actionEditPrintSelection",
            "actionEditSendBreak", "pactionOpenUrl", "actionViewHorizontalScrollBar",
            "actionViewVerticalScrollBar", "actionSessionOptions", "actionTransferSendAscii",
            "actionTransferReceiveAscii", "actionTransferSendBinary", "actionTransferSendKermit",
            "actionTransferReceiveKermit", "actionTransferSendXmodem", "actionTransferReceiveXmodem",
            "actionTransferSendYmodem", "actionTransferReceiveYmodem", "actionTransferZmodemUploadList",
            "actionTransferStartZmodemUpload", "actionTransferPasteFilenames", "actionToolsPublicKeyAssistant"},
           false);
    Set(states, "actionFilePageSetup", window.printingAvailable);
    Set(states, "actionViewMenuBar", !window.noMenu);
    Set(states, "actionViewToolbar", !window.noToolbar);
    Set(states, "actionViewConnectBar", !window.noToolbar && window.showToolbar);
    Set(states, "actionViewSessionManager", window.sessionManagerAvailable);
    Set(states, "actionViewFullScreen", !window.disableResize && window.tabbed);
    Set(states, "actionOptionsAutoSaveOptions", !window.noSave);
    Set(states, "actionOptionsSaveSettingsNow", !window.noSave);
    Set(states, "actionToolsCreatePublicKey", window.createPublicKeyTool);
    Set(states, "actionToolsManageAgentKeys", window.manageAgentKeysTool);
    Set(states, "actionToolsConvertPrivateKey", window.convertPrivateKeyTool);
    // The menu's first text ("Start &TFTP Sever") stays until a session's refresh or a running server.
    Set(states, "actionTransferTftpServer", 1, -1, window.tftpRunning ? kTextStopTftpServer : 0);
    return states;
}

ActionStates TransferCommandStates(const SessionFacts& session, bool tftpRunning)
{
    ActionStates states;
    bool can = session.CanTransfer();
    bool dropPending = session.droppedPaths >= 0;
    bool dropOfFiles = dropPending && session.droppedPaths >= 1 && !session.droppedFolder;
    Set(states, "actionTransferReceiveAscii", can || session.capturing, session.capturing);
    SetAll(states,
           {"actionTransferReceiveKermit", "actionTransferReceiveXmodem", "actionTransferReceiveYmodem",
            "actionTransferZmodemUploadList"},
           can);
    bool single = !dropPending || (session.droppedPaths == 1 && !session.droppedFolder);
    SetAll(states, {"actionTransferSendXmodem", "actionTransferSendAscii", "actionTransferSendBinary"},
           can && single);
    SetAll(states, {"actionTransferSendYmodem", "actionTransferSendKermit"}, can && (!dropPending || dropOfFiles));
    Set(states, "actionTransferStartZmodemUpload",
        can && (dropPending ? dropOfFiles : session.uploadListEntries > 0));
    Set(states, "actionTransferPasteFilenames", !session.locked);
    Set(states, "actionTransferTftpServer", -1, -1, tftpRunning ? kTextStopTftpServer : kTextStartTftpServer);
    return states;
}

ActionStates PrintCommandStates(const SessionFacts& session, bool printing, bool selection)
{
    ActionStates states;
    bool on = printing && session.hasEmulator;
    bool idle = on && !session.printerBusy;
    SetAll(states, {"actionPrintScreen", "actionPrintScreenWithDialog", "actionToolbarPrint"}, idle);
    for (const char* name : {"actionPrintAuto", "actionPrintAutoWithDialog"})
        Set(states, name, idle, session.autoPrint && !session.printerBusy);
    Set(states, "actionPrintEjectPage", on && (session.autoPrint || session.printerBusy));
    Set(states, "actionPrintCancel", on && session.autoPrint);
    SetAll(states, {"actionPrintSelection", "actionPrintSelectionWithDialog", "actionEditPrintSelection"},
           on && selection);
    Set(states, "actionFilePageSetup", printing);
    return states;
}

ActionStates CloneCommandStates(const SessionFacts& session)
{
    ActionStates states;
    bool clone = session.connected && session.streamCarriesMore && !session.locked;
    Set(states, "actionTabCloneSession", clone);
    Set(states, "actionTabNewSftp", clone && session.ssh2);
    return states;
}

ActionStates ScriptCommandStates(const SessionFacts* session, bool scriptingDisabled)
{
    ActionStates states;
    if (scriptingDisabled)
        return states;
    bool run = true, cancel = false, start = true, stop = false;
    if (session) {
        bool unlocked = !session->locked;
        run = unlocked && !session->scriptRunning;
        cancel = unlocked && session->scriptRunning;
        start = unlocked && !session->recording;
        stop = unlocked && session->recording;
    }
    Set(states, "actionScriptRun", run);
    Set(states, "actionScriptStop", cancel);
    Set(states, "actionScriptStartRecording", start);
    Set(states, "actionScriptStopRecording", stop);
    Set(states, "actionScriptCancelRecording", stop);
    return states;
}

ActionStates LockCommandStates(const SessionFacts& session, bool tftpRunning, bool scriptingDisabled)
{
    ActionStates states;
    bool lockable = session.wasConnected && !session.recording;
    Set(states, "actionLockSession", lockable, -1,
        lockable ? (session.locked ? kTextUnlockSession : kTextLockSession) : 0);
    Set(states, "actionFileDisconnect", session.CanDisconnect());
    Set(states, "actionFileReconnect", session.CanReconnect());
    Append(states, CloneCommandStates(session));
    SetAll(states,
           {"actionEditClearScrollback", "actionEditClearScreen", "actionEditClearScreenAndScrollback",
            "actionEditReset"},
           !session.locked);
    Set(states, "actionEditSendBreak", !session.locked && session.connected);
    Set(states, "actionToolsPublicKeyAssistant", session.connected);
    Append(states, TransferCommandStates(session, tftpRunning));
    Append(states, ScriptCommandStates(&session, scriptingDisabled));
    return states;
}

ActionStates ConnectCommandStates(const SessionFacts& session, bool anyCanDisconnect, bool anyCanReconnect,
                                  bool scriptingDisabled)
{
    ActionStates states = ScriptCommandStates(&session, scriptingDisabled);
    Set(states, "actionFileDisconnect", session.CanDisconnect());
    Set(states, "actionFileDisconnectAll", anyCanDisconnect);
    Set(states, "actionFileReconnect", session.CanReconnect());
    Set(states, "actionFileReconnectAll", anyCanReconnect);
    return states;
}

const std::vector<EditShortcut>& EditShortcuts()
{
    static const std::vector<EditShortcut> shortcuts = {
        {"actionEditCopy", {"Ctrl+Ins", "Ctrl+Shift+C"}, {"Ctrl+C"}},
        {"actionEditPaste", {"Shift+Ins", "Ctrl+Shift+V"}, {"Ctrl+V"}},
        {"actionEditSelectAll", {"Ctrl+Shift+A"}, {"Ctrl+A"}},
        {"actionEditFind", {}, {"Ctrl+F"}},
    };
    return shortcuts;
}

}  // namespace Halyard
