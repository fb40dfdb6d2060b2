// Pastes into a terminal session: text (clipboard, command window, script
// sends), the lines of a text file, or a file's bytes in binary mode, fed
// piece by piece at the pace of the connection and the delay settings. The
// session steps the operation from its timer, when written data has left,
// and after a prompt wait; it deletes the operation once it is done.
//
//   std::unique_ptr<IPasteOperation> paste(new PasteOperation(target, text, 1, ""));
//   paste->Step();
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/files/text_file.h"
#include "foundation/files/vfile.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "halyard/session/term_session_hooks.h"

namespace Halyard {

const uint32_t kMsgPasteTextFileOpenFailed = 0xE10000D0u;   // "Unable to open: %1\n"
const uint32_t kMsgPasteFileOpenFailed = 0xE1000052u;       // "Unable to open '%1'\n%2\n"

// What a paste needs of its session. All on the user-interface thread.
class IPasteTarget {
public:
    virtual ~IPasteTarget() = default;
    virtual bool HasStream() = 0;
    virtual bool IsWriteQueueEmpty() = 0;
    // Typed text that goes out even while the session is locked; false when
    // the send buffer could not take it (the chunk is sent again later).
    virtual bool SendPasteText(const VUnicodeString& text) = 0;
    virtual bool SendNarrowText(const VString& text) = 0;
    // Bytes straight to the stream: the number taken.
    virtual int WriteToStream(const void* data, int length) = 0;
    virtual void SetStreamBinaryMode(bool on) = 0;
    // A one-shot timer that calls Step again; 0 = when the loop is idle.
    virtual void StepAgainAfter(int milliseconds) = 0;
    // Steps again when the prompt arrives or its time-out passes.
    virtual void WaitForPrompt() = 0;
    virtual int GetLineSendDelay() = 0;
    virtual int GetCharacterSendDelay() = 0;
    virtual bool IsWaitForPrompt() = 0;
    // The session stays alive while a paste holds it.
    virtual void HoldSession(bool hold) = 0;
    // A steady clock, for the pauses.
    virtual int64_t GetMilliseconds() = 0;
};

// The target of a paste, held for the paste's life (and owned when given
// as a pointer); the session's hold count stays raised meanwhile.
class TargetedPaste : public IPasteOperation {
public:
    ~TargetedPaste() override { target_.HoldSession(false); }
    void OwnTarget(std::unique_ptr<IPasteTarget> target) { ownedTarget_ = std::move(target); }

protected:
    explicit TargetedPaste(IPasteTarget& target) : target_(target) { target_.HoldSession(true); }

    IPasteTarget& target_;

private:
    std::unique_ptr<IPasteTarget> ownedTarget_;
};

// Line ends of the pasted text.
enum PasteLineEnd { kPasteCrLf = 0, kPasteCr = 1, kPasteAsFound = 2 };

class PasteOperation : public TargetedPaste {
public:
    // Wide text (the clipboard's) or narrow text (the command window's,
    // pasted names, a script's Send); `prefix` starts every line.
    PasteOperation(IPasteTarget& target, const VUnicodeString& text, int lineEndMode, const VString& prefix);
    PasteOperation(IPasteTarget& target, const VString& text, int lineEndMode, const VString& prefix);

    // A host-requested paste ends with one Ctrl-Z.
    void SetEndWithCtrlZ() { endWithCtrlZ_ = true; }

    // True once the paste is done.
    bool Step() override;
    bool IsFinished() override { return IsDone(); }
    virtual bool IsDone();
    bool IsPaced() override;

protected:
    explicit PasteOperation(IPasteTarget& target);
    // The next piece, with its line end replaced; false when none is left.
    virtual bool GetNextChunk(VUnicodeString& chunk);

    bool atLineStart_ = true;

private:
    void StepOnce();
    void Pause(int milliseconds);

    int64_t notBefore_ = 0;     // a pause asked for runs at least this long
    std::u32string text_;
    size_t position_ = 0;
    size_t maximumChunk_;
    int lineEndMode_ = kPasteCrLf;
    VUnicodeString prefix_;
    bool endWithCtrlZ_ = false;
    bool ctrlZSent_ = false;
    VUnicodeString chunk_;       // taken from the text, not yet sent
    bool chunkPending_ = false;
    bool chunkEndsLine_ = false;
};

// The lines of a text file, each ended with one CR, without a prefix.
class AsciiPasteOperation : public PasteOperation {
public:
    // Null with *error set (0xE10000D0) when the file cannot be opened.
    static AsciiPasteOperation* Create(IPasteTarget& target, const VString& path, VReportMessageParams* error);

    bool IsDone() override { return endOfFile_; }
    bool IsFileSend() override { return true; }

protected:
    bool GetNextChunk(VUnicodeString& chunk) override;

private:
    explicit AsciiPasteOperation(IPasteTarget& target) : PasteOperation(target) {}

    VTextFile file_;
    VUnicodeString line_;
    int index_ = 0;
    bool endOfFile_ = false;
};

// A file's bytes, unchanged, with the stream in binary mode.
class BinaryPasteOperation : public TargetedPaste {
public:
    // Null with *error set (0xE1000052) when the file cannot be opened.
    static BinaryPasteOperation* Create(IPasteTarget& target, const VString& path, VReportMessageParams* error);

    bool Step() override;
    bool IsFinished() override { return IsDone(); }
    // The stream entered or left binary mode.
    bool SetBinaryMode(bool on) override;
    bool IsDone() { return state_ == kEnded && !file_.IsOpen(); }
    bool IsPaced() override { return characterDelay_ != 0; }
    bool IsFileSend() override { return true; }

private:
    enum State { kNew, kWaitingForBinaryMode, kSending, kFinished, kEnded };
    explicit BinaryPasteOperation(IPasteTarget& target);
    void Send();

    VFile file_;
    int64_t size_ = 0;
    int characterDelay_ = 0;
    State state_ = kNew;
    uint64_t sent_ = 0;
    unsigned chunkSize_ = 8192;
    bool pausing_ = false;   // the second between the last byte and leaving binary mode
    int64_t pauseEnd_ = 0;
};

}  // namespace Halyard
