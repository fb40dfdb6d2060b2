// What a script asks of its session and what comes back: the request
// records, the answer and error records, and the request codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/model/session_config.h"
#include "foundation/reports/report_message.h"

namespace Halyard {

// Notifications between the script thread and the session's script sink.
enum ScriptNotification {
    kNotifyRunScript = 16,        // to the script thread
    kNotifyImmediateRequest = 17, // to the session: answered at once
    kNotifyCommandRequest = 18,   // to the session: answered by a command
    kNotifyScriptEnded = 19,      // to the session
    kNotifyAnswer = 20,           // to the script thread
    kNotifyError = 22,            // to the script thread
};

enum ScriptRequestCode {
    kRequestGetScriptTab = 3,
    kRequestGetActiveTab = 4,
    kRequestGetTab = 5,
    kRequestTabIndex = 6,
    kRequestSleep = 7,
    kRequestActivePrinter = 8,
    kRequestSetActivePrinter = 9,
    kRequestVersion = 12,
    kRequestQuit = 13,
    kRequestTabCount = 14,
    kRequestLastError = 15,
    kRequestLastErrorMessage = 16,
    kRequestClearLastError = 17,
    kRequestSetZmodemUploadAscii = 18,
    kRequestZmodemUploadAscii = 19,
    kRequestAddToUploadList = 20,
    kRequestClearUploadList = 21,
    kRequestDownloadFolder = 22,
    kRequestSendXmodem = 23,
    kRequestReceiveXmodem = 24,
    kRequestSendYmodem = 25,
    kRequestReceiveYmodem = 26,
    kRequestSendKermit = 27,
    kRequestReceiveKermit = 28,
    kRequestArgumentCount = 29,
    kRequestArgument = 30,
    kRequestWindowActive = 31,
    kRequestWindowCaption = 32,
    kRequestSetWindowCaption = 33,
    kRequestWindowState = 34,
    kRequestActivateWindow = 35,
    kRequestShowWindow = 36,
    kRequestPrompt = 37,
    kRequestMessageBox = 38,
    kRequestFileOpenDialog = 39,
    kRequestConnected = 40,
    kRequestLocalAddress = 41,
    kRequestLogFileName = 42,
    kRequestSetLogFileName = 43,
    kRequestLogging = 44,
    kRequestMonitorServerRunning = 45,
    kRequestRemoteAddress = 46,
    kRequestRemotePort = 47,
    kRequestSessionPath = 48,
    kRequestSessionConfig = 49,
    kRequestConnect = 50,
    kRequestDisconnect = 51,
    kRequestLogUsingSessionOptions = 52,
    kRequestSetStatusText = 53,
    kRequestLog = 54,
    kRequestSessionPrint = 55,
    kRequestConnectInTab = 56,
    kRequestStartMonitorServer = 57,
    kRequestStopMonitorServer = 58,
    kRequestActivateTab = 81,
    kRequestCloneTab = 82,
    kRequestConnectSftpTab = 83,
    kRequestCloseTab = 84,
    kRequestTabCaption = 85,
    kRequestSetTabCaption = 86,
    kRequestClipboardText = 87,
    kRequestSetClipboardText = 88,
    kRequestApplyOptions = 89,
    kRequestConnectConfigInTab = 90,
    kRequestSetCommandText = 91,
    kRequestCommandText = 92,
    kRequestSetSendToAll = 93,
    kRequestSendToAll = 94,
    kRequestSetCommandVisible = 95,
    kRequestCommandVisible = 96,
    kRequestSendCommandWindow = 97,
    kRequestCursorColumn = 59,
    kRequestCursorRow = 60,
    kRequestColumns = 61,
    kRequestRows = 62,
    kRequestGetSynchronous = 63,
    kRequestSetSynchronous = 64,
    kRequestSelection = 65,
    kRequestClear = 68,
    kRequestGet = 69,
    kRequestGet2 = 70,
    kRequestPrint = 71,
    kRequestSend = 72,
    kRequestSendSpecial = 73,
    kRequestWaitForCursor = 75,
    kRequestWaitForKey = 76,
    kRequestWaitForStrings = 78,
    kRequestGetIgnoreEscape = 79,
    kRequestSetIgnoreEscape = 80,
};

// Message codes scripts see.
const uint32_t kMsgScriptArgument = 0xE11D0001;
const uint32_t kMsgScriptFailed = 0xE11D0002;
const uint32_t kMsgNotConnected = 0xE11D0003;
const uint32_t kMsgConnectionLost = 0xE11D0006;
const uint32_t kMsgConnectionFailed = 0xE11D0007;
const uint32_t kMsgSetTabInvalid = 0xE11D000E;
const uint32_t kMsgSetTabBusy = 0xE11D000F;
const uint32_t kMsgTabOutOfRange = 0xE11D0010;
const uint32_t kMsgTabLocked = 0xE11D0011;
const uint32_t kMsgTabNotConnected = 0xE11D0012;
const uint32_t kMsgActiveTabLocked = 0xE11D0026;
const uint32_t kMsgCloseOwnTab = 0xE11D0013;
const uint32_t kMsgAlreadyConnected = 0xE11D0016;
const uint32_t kMsgLoggingOn = 0xE11D0009;
const uint32_t kMsgLogNotOpened = 0xE11D000A;
const uint32_t kMsgBadArgumentIndex = 0x611D0018;
const uint32_t kMsgInvalidSession = 0x611D001A;
const uint32_t kMsgSessionNotFound = 0xE11D0021;
const uint32_t kMsgOptionNotFound = 0xE11D0022;
const uint32_t kMsgBadSessionPath = 0xE11D0023;
const uint32_t kMsgAgentForwarding = 0xE11D0024;
const uint32_t kMsgBadClipboardFormat = 0xE11D002B;
const uint32_t kMsgSftpOnlySsh2 = 0xE11D002C;
const uint32_t kMsgCannotClone = 0xE11D002D;
const uint32_t kMsgSendToAllDisabled = 0xE11D0031;
const uint32_t kMsgTn3270RowsCols = 0xE11D0036;
const uint32_t kMsgScriptCancelled = 0xE11D0014;
const uint32_t kMsgScriptStopped = 0xE11D0015;
const uint32_t kMsgUnknownSpecial = 0x611D001B;
const uint32_t kMsgNoErrorCode = 0x611D002A;
const uint32_t kMsgScriptQuit = 0xE11D002E;
const uint32_t kMsgInvalidTab = 0xE11D0030;
const uint32_t kMsgScriptInitFailed = 0xE100006A;
const uint32_t kMsgScriptCancelReport = 0xE1000067;
const uint32_t kMsgScriptErrorReport = 0xE1000068;

class ScriptThread;
class TermSession;

// Deleted through the base by whichever side owns it last.
struct ScriptRequest {
    virtual ~ScriptRequest() = default;
    // The script that asks, answered there; set when it is posted.
    ScriptThread* from = nullptr;
    // The tab it is for (no reference: only compared with the open tabs);
    // null for the script's own.
    TermSession* target = nullptr;
    // The serial of that tab's script end: a new tab at a closed one's
    // address is not taken for it.
    uint64_t targetSerial = 0;
};

// A tab's session handed as a value (Tab.Index, Tab.Close), not as the target.
struct SessionRequest : ScriptRequest {
    SessionRequest(TermSession* s, uint64_t serial) : session(s), sessionSerial(serial) {}
    TermSession* session;
    uint64_t sessionSerial;
    // The configuration the script changed, for the tab to apply when it
    // still runs on it.
    VUnknownPointer<SessionConfig> config;
};

struct ConnectRequest : ScriptRequest {
    // For a configuration's own tab: that configuration.
    VUnknownPointer<SessionConfig> config;
    std::u32string commandLine;
    bool waitForConnection = true;
    bool failSilently = false;
};

struct IntegerRequest : ScriptRequest {
    explicit IntegerRequest(int v) : value(v) {}
    int value;
};

struct SendRequest : ScriptRequest {
    std::u32string text;
    bool toScreenOnly = false;
};

struct TextRequest : ScriptRequest {
    std::u32string text;
};

// Session.Log: start or stop, append, raw.
struct LogRequest : ScriptRequest {
    bool start = false;
    bool append = false;
    bool raw = false;
};

// Session.StartMonitorServer. The password is wiped when the request goes.
struct MonitorRequest : ScriptRequest {
    ~MonitorRequest() override
    {
        volatile char32_t* p = &password[0];
        for (size_t i = 0; i < password.size(); ++i)
            p[i] = 0;
    }
    std::u32string userName, password, listenAddress;
    int port = 0;
    bool remoteInput = false;
};

// A message box (prompt, title, flags), a prompt (prompt, title, default,
// password flag) or a file dialog (title, button label, file name, filter).
struct DialogRequest : ScriptRequest {
    std::u32string texts[4];
    int flags = 0;
    bool isPassword = false;
};

struct RectangleRequest : ScriptRequest {
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
};

struct WaitForStringsRequest : ScriptRequest {
    std::vector<std::u32string> strings;
    int timeoutSeconds = 0;
    bool ignoreCase = false;
    bool readString = false;
};

// Answer kinds.
enum ScriptResultKind { kResultEmpty = 0, kResultText = 1, kResultInteger = 4, kResultIntegerText = 5,
                        kResultBoolean = 16, kResultObject = 32 };

struct ScriptResult {
    int kind = kResultEmpty;
    std::u32string text;
    int integer = 0;
    bool boolean = false;
    // A tab's session (no reference) and its serial.
    TermSession* object = nullptr;
    uint64_t serial = 0;
    // A tab's configuration.
    VUnknownPointer<SessionConfig> config;
};

// Thrown by a session operation; reaches the waiting script as its error.
struct ScriptException {
    explicit ScriptException(uint32_t code) : message(code) {}
    virtual ~ScriptException() = default;
    VReportMessageParams message;
};

// Thrown while the session cannot take the request yet: it is held and run
// again at the session's next state change.
struct ScriptFreezeException : ScriptException {
    ScriptFreezeException() : ScriptException(0) {}
};

}  // namespace Halyard
