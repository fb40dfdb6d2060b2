// The faces between the sftp> command engine and what shows it: the engine
// prints and prompts through IUserInterface, and takes commands through
// IUserInterfaceSink; a user interface that completes names also offers
// IUserInterfaceExpand.
#pragma once

#include <stdarg.h>

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

struct SftpCommand;

class IUserInterfacePromptSink : public IUnknown {
public:
    // The typed line with its line end.
    virtual void OnAnswer(const VString& answer, uint32_t cookie) = 0;
};

class IUserInterfaceSink : public IUnknown {
public:
    virtual void Execute(SftpCommand* command) = 0;
};

class IUserInterface : public IUnknown {
public:
    virtual void SetSink(IUserInterfaceSink* sink) = 0;
    // Show the prompt and hand over the next line.
    virtual void ReadyForCommand() = 0;
    virtual void Reserved1() {}
    // Message-formatter format and its inserts (every slot 64 bits wide).
    virtual void PrintV(const char* format, va_list* args) = 0;
    virtual void PrintProgressV(const char* format, va_list* args) = 0;
    virtual void Reserved2() {}
    virtual void PrintUnlessCompletingV(const char* format, va_list* args) = 0;
    virtual void PrintMessage(IReportMessageParams* message) = 0;
    virtual void ReportError(IReportMessageParams* error) = 0;
    // Prints and releases the message.
    virtual void PrintStatus(IReportMessageParams* message) = 0;
    virtual bool ShowsProgress() = 0;
    virtual bool Reserved3() { return false; }
    // `text` is a format; the answer comes to the sink with the cookie.
    virtual void Prompt(IUserInterfacePromptSink* sink, const char* text, bool echo, uint32_t cookie) = 0;

    void Print(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        PrintV(format, &args);
        va_end(args);
    }
    void PrintProgress(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        PrintProgressV(format, &args);
        va_end(args);
    }
};

// Kinds of a completion answer.
enum SftpExpandKind : int {
    kExpandNone = 0,          // no candidate
    kExpandAmbiguous = 1,     // candidates without a common beginning
    kExpandUnique = 2,        // exactly one candidate
    kExpandCommonPrefix = 3,  // several candidates with a common beginning
};

class IUserInterfaceExpand : public IUnknown {
public:
    virtual void Expand(SftpCommand* command, int kind, const VString& text, bool remote) = 0;
};

inline const IID IID_IUserInterfaceExpand = {0x3d4f7a21, 0x9c1e, 0x4b52,
                                             {0xa6, 0x0d, 0x5e, 0x71, 0x2b, 0x84, 0xc9, 0x13}};
