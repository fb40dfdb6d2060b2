// What the files of the transfer operation share: result codes, existing-file
// actions, message codes and small helpers. Included by those files only.
#pragma once

#include <chrono>
#include <cstring>

#include "config/model/global_config.h"
#include "engine/base/engine_status.h"
#include "engine/connection/local_connection.h"
#include "engine/session/session_cache.h"
#include "engine/transfer/transfer_operation.h"
#include "foundation/time/time_functions.h"

namespace transfer_internal {
const uint32_t kNoSuchEntry = 2;
const uint32_t kExists = 17;
const uint32_t kFtpFileUnavailable = 0xE0000550;
const int32_t kTopicShown = 100;
const int32_t kTopicJob = 101;

// The folder walk's steps on the destination.
const uint32_t kFolderMake = 0;
const uint32_t kFolderPermissions = 1;

// Existing-file actions.
const int32_t kActionPrompt = 0;
const int32_t kActionOverwrite = 1;
const int32_t kActionSkip = 2;
const int32_t kActionOverwriteIfOlder = 3;
const int32_t kActionResume = 4;

const int32_t kTypeAscii = 1;
const int32_t kTypeBinary = 2;
const int32_t kTypePrompt = 3;
const uint32_t kBitsAscii = 16;
const uint32_t kBitsBinary = 32;

// Information and error messages of the transfer.
const uint32_t kMsgTransferring = 0x613D0005;
const uint32_t kMsgOpenDestinationFailed = 0x613D0011;
const uint32_t kMsgCreateDirectoryFailed = 0xE13D0002;
const uint32_t kMsgCreateDirectoryDenied = 0xE13D0003;
const uint32_t kMsgCreateDirectoryFatal = 0xE13D0004;
const uint32_t kMsgReadError = 0xE13D0006;
const uint32_t kMsgReadFailed = 0xE13D0007;
const uint32_t kMsgWriteError = 0xE13D0008;
const uint32_t kMsgWriteFailed = 0xE13D0009;
const uint32_t kMsgSourceClosedWithError = 0xE13D000A;
const uint32_t kMsgSourceCloseFailed = 0xE13D000B;
const uint32_t kMsgDestinationClosedWithError = 0xE13D000C;
const uint32_t kMsgDestinationCloseFailed = 0xE13D000D;
const uint32_t kMsgSourceInfoFailed = 0xE13D000E;
const uint32_t kMsgInvalidDestination = 0xE13D0010;
const uint32_t kMsgMultipleErrors = 0x613D0012;
const uint32_t kMsgOpening = 0x613D0013;
const uint32_t kMsgDeleteTransferredFailed = 0xE13D008F;
const uint32_t kMsgRenameTransferredFailed = 0xE13D0090;
const uint32_t kMsgOpenDirectoryFailed = 0xE13D008C;
const uint32_t kMsgCanceled = 0x613D009D;
const uint32_t kMsgCanceledClosing = 0x613D009E;
const uint32_t kMsgFileCompletedWith = 0x613D009F;
const uint32_t kMsgFileCompleted = 0x613D00A0;
const uint32_t kMsgPgpSucceeded = 0x613D00A8;
const uint32_t kMsgPgpFailed = 0xE13D00A9;
const uint32_t kMsgPgpExecuting = 0x613D00AA;
const uint32_t kMsgPgpTerminated = 0x613D00AC;
const uint32_t kMsgSummaryEntry = 0x613D00AD;
const uint32_t kMsgSummaryAttempted = 0x613D00AE;
const uint32_t kMsgSummaryTransferred = 0x613D00AF;
const uint32_t kMsgEntryError = 0xE13D00B3;
const uint32_t kMsgDirectoryReadError = 0xE13D00B4;
const uint32_t kMsgDirectoryCloseError = 0xE13D00B5;
const uint32_t kMsgUnresolvedLink = 0x613D00B6;
const uint32_t kMsgSpecialFileSkipped = 0x613D00EA;
const uint32_t kMsgConnectionTerminated = 0xE13D00B9;
const uint32_t kMsgNoInformation = 0x613D00BA;
const uint32_t kMsgConnectionFailed = 0x613D00BC;
const uint32_t kMsgConnectionClosed = 0x613D00BD;
const uint32_t kMsgBadDirectoryIndex = 0xE13D00BE;
const uint32_t kMsgInvalidSourceItem = 0xE13D00BF;
const uint32_t kMsgLocalOpenFailed = 0xE13D00C0;
const uint32_t kMsgRemoteOpenFailed = 0xE13D00C1;
const uint32_t kMsgOpeningFile = 0x613D00C7;
const uint32_t kMsgReconnecting = 0x613D00C8;
const uint32_t kMsgReconnectingStatus = 0x613D00C9;
const uint32_t kMsgWaitingToRetry = 0x613D0016;       // "Waiting to retry connection..."
const uint32_t kMsgHierarchy = 0x613D00CA;
const uint32_t kMsgResumeState = 0x613D00CB;
const uint32_t kMsgListingCompleted = 0x613D00D2;
const uint32_t kMsgEndedShort = 0xE13D00E8;
const uint32_t kMsgEndedShortResuming = 0x613D00E9;


inline int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

inline uint64_t NowFileTime()
{
    FILETIME now = UnixTimeToFileTime(CurrentTime());
    return FileTimeToUInt64(now);
}

inline GlobalConfig* Global()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

inline bool HasPattern(const char* name)
{
    return name && (strchr(name, '*') || strchr(name, '?'));
}

inline VString Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08x", value);
    return VString(text);
}

inline VString ResultText(uint32_t status)
{
    VString text;
    GetResultCodeText(status, text);
    text.TrimRight();
    return text;
}

// "%1".."%4" replaced in one pass.
inline VString Expand(const char* format, const VString* inserts, int count)
{
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] >= '1' && p[1] < char('1' + count)) {
            out += inserts[p[1] - '1'].GetString();
            ++p;
        } else {
            out += *p;
        }
    }
    return VString(out.c_str());
}

inline VString CombinePathText(const VString& folder, const VString& name)
{
    std::string path = folder.GetString();
    if (path.empty() || path[path.size() - 1] != '/')
        path += '/';
    path += name.GetString();
    return VString(path.c_str());
}

inline VString JoinPath(IOperatingSystem* os, const VString& folder, const VString& name)
{
    if (name.IsEmpty())
        return folder;
    if (folder.IsEmpty())
        return name;
    VString path = folder;
    if (os)
        os->AppendPath(path, name.GetString(), false);
    else
        path = CombinePathText(folder, name);
    return path;
}

}  // namespace transfer_internal

using namespace transfer_internal;
