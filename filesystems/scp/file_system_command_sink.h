// What the SCP file system asks of the file-transfer connection: the
// command templates of the site's operating system, whether commands run in
// one interactive shell (network devices), that shell's prompts and initial
// commands, the check of single-line output and the questions a device
// shell asks the user.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"

namespace SSH2 {
class SftpAttributes;
}

class IShellPromptResponseSink : public IUnknown {
public:
    // `answered` false: the user declined; nothing is typed.
    virtual void OnPromptResponse(bool answered, const char* text, bool secret) = 0;
};

// Kinds of shell prompt entries.
enum ShellPromptKind : int {
    kShellPromptReady = 0,     // the shell waits for a command
    kShellPromptAutomatic = 1, // answered with the entry's response
    kShellPromptQuestion = 2,  // the entry's response, or the user's
};

class IFileSystemCommandSink : public IUnknown {
public:
    // Templates are message-formatter texts with "%1" (and "%2") for paths.
    virtual void GetRealPathCommand(IString* pattern, unsigned char control) = 0;
    virtual void GetStatCommand(IString* pattern) = 0;
    virtual void GetChangeDirectoryCommand(IString* pattern) = 0;
    virtual void GetListCommand(IString* pattern) = 0;
    virtual void GetMkDirCommand(IString* pattern) = 0;
    virtual void GetRmDirCommand(IString* pattern) = 0;
    virtual void GetRemoveCommand(IString* pattern) = 0;
    virtual void GetRenameCommand(IString* pattern) = 0;
    virtual void GetSetStatCommand(IString* pattern, const SSH2::SftpAttributes& attributes) = 0;
    virtual bool UseShell() = 0;
    // False past the last entry. `context` gets a reference or null.
    virtual bool GetPrompt(unsigned index, IString* pattern, int* kind, bool* trailingBlanks, IString* response,
                           bool* secret, IUnknown** context) = 0;
    virtual bool GetInitialCommand(unsigned index, IString* command) = 0;
    // True when the line reports a failure; `status` then gets it (one
    // reference for the caller).
    virtual bool CheckOutputLine(const char* line, IReportMessageParams** status) = 0;
    // True when the answer will come later through `sink`.
    virtual bool DisplayShellPrompt(const char* command, const char* prompt, bool secret, IUnknown* context,
                                    IShellPromptResponseSink* sink) = 0;
    // The question shown is no longer wanted.
    virtual void CancelShellPrompt() = 0;
};
