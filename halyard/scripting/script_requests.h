// What a script asks of its session and what comes back: the request
// records, the answer and error records, and the request codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    kRequestSleep = 7,
    kRequestQuit = 13,
    kRequestDownloadFolder = 22,
    kRequestSendXmodem = 23,
    kRequestReceiveXmodem = 24,
    kRequestReceiveYmodem = 26,
    kRequestReceiveKermit = 28,
    kRequestLogWithSessionOptions = 52,
    kRequestSessionLog = 54,
    kRequestSessionPrint = 55,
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
const uint32_t kMsgScriptCancelled = 0xE11D0014;
const uint32_t kMsgScriptStopped = 0xE11D0015;
const uint32_t kMsgUnknownSpecial = 0x611D001B;
const uint32_t kMsgNoErrorCode = 0x611D002A;
const uint32_t kMsgScriptQuit = 0xE11D002E;
const uint32_t kMsgInvalidTab = 0xE11D0030;
const uint32_t kMsgScriptInitFailed = 0xE100006A;
const uint32_t kMsgScriptCancelReport = 0xE1000067;
const uint32_t kMsgScriptErrorReport = 0xE1000068;

// Deleted through the base by whichever side owns it last.
struct ScriptRequest {
    virtual ~ScriptRequest() = default;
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

struct RectangleRequest : ScriptRequest {
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
};

struct LogRequest : ScriptRequest {
    bool start = false;
    bool append = false;
    bool raw = false;
};

struct WaitForStringsRequest : ScriptRequest {
    std::vector<std::u32string> strings;
    int timeoutSeconds = 0;
    bool ignoreCase = false;
    bool readString = false;
};

// Answer kinds.
enum ScriptResultKind { kResultEmpty = 0, kResultText = 1, kResultInteger = 4, kResultIntegerText = 5,
                        kResultBoolean = 16 };

struct ScriptResult {
    int kind = kResultEmpty;
    std::u32string text;
    int integer = 0;
    bool boolean = false;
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
