// The statuses every engine call, completion and queue item carries, their
// texts, and the small helpers the engine's parts share: operation ids and
// their printed form, server strings, file-time and name tests.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "foundation/text/vstring.h"

// Small numbers: 0 success, 11 pending (the result comes through the sink),
// 12 not started (an object it needs could not be made); system error
// numbers pass through unchanged.
const uint32_t kStatusSuccess = 0;
const uint32_t kStatusPending = 11;
const uint32_t kStatusNotStarted = 12;

// The engine's own statuses (customer bit, facility 0).
const uint32_t kEngineFailure = 0xE0000001;
const uint32_t kEngineNotCreated = 0xE0000002;
const uint32_t kEngineBusy = 0xE0000006;
const uint32_t kEngineInvalidArgument = 0xE000000E;
const uint32_t kEngineFileNotOpened = 0xE000000F;
const uint32_t kEngineBadListingEntry = 0xE0000010;
const uint32_t kEngineNoInformation = 0xE0000011;
const uint32_t kEngineNoMoreEntries = 0xE0000012;
const uint32_t kEngineCancelled = 0xE0000015;
const uint32_t kEngineTimedOut = 0xE0000016;
const uint32_t kEngineOperationStarted = 0xE0000017;
const uint32_t kEngineEndOfFile = 0xE0000019;
const uint32_t kEngineRetriesUsedUp = 0xE000001A;
const uint32_t kEngineNotConnected = 0xE000001B;
const uint32_t kEngineFailureReported = 0xE000001C;
const uint32_t kEngineAttributesPartlySet = 0xE000001D;
const uint32_t kEngineNoSuchSynchronize = 0xE000001F;
const uint32_t kEngineChannelClosed = 0xE0000023;
// "The server did not answer in time.": a job or operation that ended because
// the server went silent after the login (its low byte, 66, is the console
// tool's status of a connection that failed).
const uint32_t kEngineNoAnswer = 0xE13D0142;
// "Connection closed due to timeout.": the FTP engine's and the SSH connect
// watch's own time-out.
const uint32_t kEngineClosedOnTimeout = 0xE13D004B;
// True for the statuses of a server that did not answer in time.
inline bool IsNoAnswerStatus(uint32_t status)
{
    return status == kEngineNoAnswer || status == kEngineClosedOnTimeout || status == kEngineTimedOut;
}
// "Nothing matches '%1'.": a name pattern that matched no entry; the item
// ends with 2, as a missing one does.
const uint32_t kEngineNothingMatched = 0xE13D00F4;
// A read past the end of a serialised record.
const uint32_t kEngineBadParameter = 0xE10C0005;

// An FTP reply as a status: 0xE0000xyz for reply xyz.
uint32_t FtpReplyStatus(int reply);

// The text of any status, for a dialog or a log line.
void GetResultCodeText(uint32_t status, VString& out);

// A status as a line names it: "0xE13D0142: The server did not answer in
// time" ("2: No such file or directory" for a system error), or the number
// alone when `besideIt` (what the line says after it) is its text already;
// "0" for none.
VString ResultCodeWithText(uint32_t status, const VString& besideIt);

// counter + 1, going on with 1 after 0xFFFFFFFF; never 0.
uint32_t NextOperationId(uint32_t& counter);

// The id text of log lines: "%08X" of id + pid * 65536 when both fit 16
// bits, else "%016llX" of pid in the high and id in the low half.
VString FormatSessionIdText(uint32_t id);
VString FormatSessionIdText(uint32_t id, pid_t process);

// Server texts: decoded from UTF-8 into the locale's encoding when utf8 is
// set, else copied; null gives "". MakeServerString is the reverse.
void AssignServerString(const char* text, bool utf8, VString& out);
void MakeServerString(const char* text, VString& out, bool utf8);

// A URL's "type=" code: 0 ASCII file, 1 binary file, 2 folder; other codes
// give type -1 and no bits.
void ApplyUrlTypeCode(int code, int& transferType, uint32_t& attributeBits);

// -1, 0 or 1 for two 64-bit file times compared to the whole second.
int CompareFileTimesToSecond(uint64_t a, uint64_t b);

// True when the extension after the last '.' is a (possibly shortened or
// longer) "pgp" or "gpg"; base then holds the name before the '.'.
bool StripPgpExtension(const VString& name, VString& base, VString& extension);

// What the logs and the echoed command line show for a secret: the same
// width whatever its length, so that neither tells the length.
extern const char kSecretMask[];

// Replaces a connection URL's password, as written between the user's ':'
// and the '@', with `mask`; other texts are left as they are.
void MaskUrlPassword(VString& text, const char* mask = kSecretMask);

// "." or "..".
bool IsDotName(const char* name);
