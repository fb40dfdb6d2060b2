// Small functions both file-transfer programs share: starting other
// programs, masking secrets in echoed command lines, the port-forward
// argument of the SSH2 switches, paths and drop actions.
#pragma once

#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

#include "foundation/containers/varray.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"
#include "ssh/channels/port_forward_item.h"

// A started child kept by its caller; ReleaseProcess lets it go.
using ProcessHolder = std::unique_ptr<QProcess>;

// The program and its arguments for `command` (environment variables
// expanded, then split into words: double quotes group words, three in a
// row give one quote). The first "%1" inside a word is replaced by
// `argument`, which stays one word whatever it holds; a template without
// "%1" gets `argument` as its last word.
QStringList BuildProcessArguments(const VString& command, const VString& argument);

// Starts the command. With a holder the child is kept there (its output goes
// to the null device so it never blocks on a full pipe); without one it is
// started detached. False when it did not start.
bool LaunchProcess(const VString& command, const VString& argument, const char* folder,
                   ProcessHolder* holder);
// A program path with a space is one word unless `quoted` says it already is.
bool LaunchProgram(const VString& program, bool quoted, const VString& argument, const char* folder,
                   ProcessHolder* holder);
// Runs the command to its end while events go on being handled; true for
// exit code 0.
bool LaunchProcessAndWait(const VString& command, const VString& argument, const char* folder);
void ReleaseProcess(ProcessHolder& holder);

class LogFileDestination;
class SessionConfig;

const uint32_t kParameterIncorrect = 0xE10C0005;
const uint32_t kFileBrowserFailed = 0xE105001F;
const uint32_t kSessionNotInDatabase = 0xE13D0030;

// Shows the folder or file in the desktop's file browser ("xdg-open",
// detached). One item only. On failure `isFile` tells whether the path is
// an existing regular file, and `message` says what failed.
bool OpenWithDesktop(int count, const char* path, const char* folder, bool& isFile, VReportMessageParams& message);

// After the global options changed, with the log settings before and after.
// Nothing changes while the command line chose the log file. Switched off,
// the file is closed; switched on or given another path, it is reopened
// (macros expanded, appended to). False with kLogFileOpenFailed (path and
// reason) when the new file cannot be opened; logging then stops.
bool ApplyLogFileOptions(bool fromCommandLine, bool enabled, const VString& path, bool wasEnabled,
                         const VString& oldPath, LogFileDestination*& destination, VReportMessageParams& failure);

// Whether a session can be made from the URL or host text.
bool IsValidSessionUrl(const char* text, VReportMessageParams& message);
// "/path" names a saved session; anything else is a URL whose new session
// is named after its host (the program's name without one), made unique at
// the top of the session tree. One reference, or null after the failure
// was reported.
SessionConfig* SessionFromPathOrUrl(const char* text);

const uint32_t kPassiveForAllSessions = 0x61050057;

// After the global FTP data-connection type changed from `oldType` to
// `newType`: asks (kPassiveForAllSessions, true for yes) whether every
// saved session should follow it; on yes each session's "Use Data
// Connection Type" becomes 0. The number of sessions changed.
int OfferPassiveModeForAllSessions(int newType, int oldType,
                                   const std::function<bool(VReportMessageParams&)>& ask);

// "[bind:]listen:host:port", a field in brackets for an IPv6 address; both
// ports decimal and not 0, the host may be empty. False adds nothing.
bool ParsePortForwardSpec(const char* text, VArray<SSH2::PortForwardItem>& forwards);

// `path` joined to `base` unless it is absolute (then it replaces it); an
// empty path leaves the base. Always true.
bool CombineUnlessAbsolute(VString& base, const VString& path);

// The drop of a drag over a file list: 1 copy, 2 move, 0 none.
enum DropModifier { kDropShift = 1, kDropControl = 2, kDropAlt = 4 };
int DropActionForModifiers(unsigned int modifiers);
