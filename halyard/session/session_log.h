// One terminal session's log file: the screen's lines as text (UTF-8 with
// custom connect, disconnect and per-line texts), or the host's bytes raw.
// Names come from a pattern, a locked file gets a numbered alternative, and
// with "New Log File At Midnight" the first write of a new day reopens the
// expanded pattern. Used on the user-interface thread only.
//
//   SessionLog log;
//   log.Configure(connect, disconnect, eachLine, host, session, port, onlyCustom, pattern, midnight);
//   bool cancelled;
//   if (log.Open(ExpandLogPattern(pattern, host, session, nullptr, port), flags, &cancelled, ...))
//       log.WriteConnectMessage();
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/files/vfile.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "foundation/time/time_functions.h"
#include "halyard/session/term_session_hooks.h"

class VTextFile;

namespace Halyard {

// Messages of the log writer.
const uint32_t kMsgLogOpenFailed = 0xE100004Du;     // "Unable to open log file: ..."
const uint32_t kMsgLogWriteFailed = 0xE100004Eu;    // "Unable to write to log file: ..."
const uint32_t kMsgLogRotateFailed = 0xE1000054u;   // "*** New log file '%1' could not be opened. ..."

// The pattern with %H %S %Y %M %D ... expanded for a session, at `time`
// (local now when null). A "/" inside the host or session name becomes "_",
// so that a substituted value cannot move the log out of its folder. Empty
// when the pattern does not expand.
VString ExpandLogPattern(const VString& pattern, const VString& host, const VString& session,
                         const VSystemTime* time, uint32_t port);

class SessionLog : public ISessionLog {
public:
    // Open flags.
    static const uint32_t kAppend = 0x1;
    static const uint32_t kRaw = 0x2;
    static const uint32_t kPrompt = 0x4;
    static const uint32_t kMultipleSessions = 0x8;   // carried, not acted upon
    static const uint32_t kGenericWrite = 0x10;
    static const uint32_t kStartedByRawCommand = 0x10000;

    // Asks the user for a log file name, starting from `current`: false when
    // cancelled. The toolkit side installs the file dialog; without one the
    // name cannot be asked for and the open counts as cancelled.
    typedef bool (*FileNamePrompt)(const VString& title, const VString& current, VString* chosen);
    static FileNamePrompt SetFileNamePrompt(FileNamePrompt prompt);
    // Shows an open failure to the user; a message box without a parent
    // unless another is installed. Null puts the box back.
    typedef void (*ErrorBox)(const char* text);
    static ErrorBox SetErrorBox(ErrorBox box);
    // The local time source (tests move the clock over midnight).
    typedef void (*Clock)(VSystemTime* now);
    static Clock SetClock(Clock clock);

    SessionLog();
    ~SessionLog() override;
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    void Configure(const VString& connectText, const VString& disconnectText, const VString& eachLineText,
                   const VString& host, const VString& session, uint32_t port, bool onlyCustom,
                   const VString& namePattern, bool newFileAtMidnight);
    void SetSessionName(const VString& session) { session_ = session; }
    static uint32_t MakeFlags(bool append, bool raw, bool prompt, bool multipleSessions, bool genericWrite);

    // `name` is already expanded and may be empty (then the user is asked).
    // False with *cancelled set when the user cancelled the dialog; other
    // failures are shown when `reportErrors` is set. A failed open leaves
    // the object ready for another.
    bool Open(const VString& name, uint32_t flags, bool* cancelled, bool uniqueNameWhenInUse,
              bool titleWithSession, bool reportErrors);

    // Text of a screen line as the emulator completes it.
    void WriteText(const wchar_t* text, int length);
    void WriteText(const std::u32string& text) override;
    // A screen row: ended with "\r\n", or continued by the wrap.
    void WriteLine(const std::u32string& row, bool continues) override;
    // Host bytes, unchanged.
    void WriteRaw(const uint8_t* bytes, int length) override;
    void WriteConnectMessage() override { WriteCustomMessage(connectText_); }
    void WriteDisconnectMessage() override { WriteCustomMessage(disconnectText_); }
    void Close() override { file_.reset(); }
    bool IsRaw() override { return (flags_ & kRaw) != 0; }
    // The next WriteText continues the line (automatic wrap).
    void ClearLineStart() { atLineStart_ = false; }

    const VString& GetFileName() const { return fileName_; }
    VString GetLogFileName() override { return fileName_; }
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    bool HasFailed() const { return failed_; }

private:
    bool AskForName(VString& name, bool titleWithSession, bool* cancelled);
    bool OpenNumbered(const VString& name);
    bool OpenOne(const VString& name);
    void WriteCustomMessage(const VString& text);
    VString ExpandCustom(const VString& text) const;
    bool WriteOutput(const void* data, unsigned length, const VUnicodeString* text);
    void CheckNewDay();
    void ReportWriteFailure(uint32_t error);

    uint32_t flags_ = 0;
    std::unique_ptr<VFile> file_;
    VString fileName_;      // the name opened, numbered when it had to be
    VString baseName_;      // the name asked for, before numbering
    VString connectText_;
    VString disconnectText_;
    VString eachLineText_;
    VString host_;
    VString session_;
    uint16_t port_ = 0;
    VString namePattern_;
    VSystemTime openedTime_{};
    bool failed_ = false;
    bool reportErrors_ = true;
    bool customPending_ = false;
    bool onlyCustom_ = false;
    bool atLineStart_ = true;
    bool newFileAtMidnight_ = false;
    bool uniqueName_ = false;
    int32_t suffixCounter_ = 0;
};

}  // namespace Halyard
