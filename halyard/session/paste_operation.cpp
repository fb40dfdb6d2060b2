#include "halyard/session/paste_operation.h"

#include <algorithm>

#include "foundation/base/platform_utils.h"
#include "foundation/text/utf8_strings.h"

namespace Halyard {

namespace {

const size_t kMaximumChunk = 8192;
const int kBinaryEndPauseMs = 1000;
// While the send buffer or the stream is busy, look again this soon.
const int kBusyRetryMs = 1;

std::u32string ToU32(const VUnicodeString& text)
{
    std::u32string out;
    out.reserve((size_t)text.GetLength());
    for (int i = 0; i < text.GetLength(); ++i)
        out += (char32_t)text.GetString()[i];
    return out;
}

void Append(VUnicodeString& out, const std::u32string& text, size_t from, size_t count)
{
    std::wstring wide(text.begin() + (long)from, text.begin() + (long)(from + count));
    out += VUnicodeString(wide.c_str(), (int)wide.size(), kStringNormal);
}

}  // namespace

// --- PasteOperation ---

PasteOperation::PasteOperation(IPasteTarget& target) : TargetedPaste(target)
{
    maximumChunk_ = target_.GetCharacterSendDelay() > 0 ? 1 : kMaximumChunk;
}

PasteOperation::PasteOperation(IPasteTarget& target, const VUnicodeString& text, int lineEndMode,
                               const VString& prefix)
    : PasteOperation(target)
{
    text_ = ToU32(text);
    lineEndMode_ = lineEndMode;
    prefix_ = Utf8ToUnicode(prefix.GetString(), (size_t)prefix.GetLength());
}

PasteOperation::PasteOperation(IPasteTarget& target, const VString& text, int lineEndMode, const VString& prefix)
    : PasteOperation(target, Utf8ToUnicode(text.GetString(), (size_t)text.GetLength()), lineEndMode, prefix)
{
}

bool PasteOperation::IsDone()
{
    // The Ctrl-Z is part of the paste: not done until it went out.
    return position_ >= text_.size() && !chunkPending_ && (!endWithCtrlZ_ || ctrlZSent_);
}

bool PasteOperation::IsPaced()
{
    // A paste that waits for the prompt is paced by it too: a written-data
    // report must not send the next line early.
    return target_.GetLineSendDelay() != 0 || target_.GetCharacterSendDelay() != 0 || target_.IsWaitForPrompt();
}

bool PasteOperation::Step()
{
    StepOnce();
    return IsDone();
}

void PasteOperation::Pause(int milliseconds)
{
    notBefore_ = target_.GetMilliseconds() + milliseconds;
    target_.StepAgainAfter(milliseconds);
}

void PasteOperation::StepOnce()
{
    // A coarse timer may come a little early: the delay is a minimum.
    int64_t early = notBefore_ - target_.GetMilliseconds();
    if (early > 0) {
        target_.StepAgainAfter((int)early);
        return;
    }
    bool waitForPrompt = target_.IsWaitForPrompt();
    while (!IsDone() && target_.HasStream() && target_.IsWriteQueueEmpty()) {
        if (!chunkPending_) {
            if (!GetNextChunk(chunk_)) {
                if (endWithCtrlZ_ && !ctrlZSent_ && target_.SendNarrowText("\x1a"))
                    ctrlZSent_ = true;
                return;
            }
            chunkPending_ = true;
            chunkEndsLine_ = atLineStart_;
        }
        // A send buffer that cannot take the chunk now takes it at the next step.
        if (!target_.SendPasteText(chunk_)) {
            target_.StepAgainAfter(kBusyRetryMs);
            return;
        }
        chunkPending_ = false;
        if (waitForPrompt && chunkEndsLine_)
            break;
        int delay;
        if (target_.GetLineSendDelay() > 0 && chunkEndsLine_)
            delay = target_.GetLineSendDelay();
        else if (target_.GetCharacterSendDelay() > 0)
            delay = target_.GetCharacterSendDelay();
        else
            continue;
        Pause(delay);
        return;
    }
    if (waitForPrompt)
        target_.WaitForPrompt();
    else if (!target_.IsWriteQueueEmpty())
        target_.StepAgainAfter(kBusyRetryMs);
}

bool PasteOperation::GetNextChunk(VUnicodeString& chunk)
{
    chunk.Empty();
    // Nothing after the last line end, not even its prefix.
    if (position_ >= text_.size())
        return false;
    if (atLineStart_) {
        chunk += prefix_;
        atLineStart_ = false;
    }
    size_t limit = std::min(maximumChunk_, text_.size() - position_);
    size_t i = 0;
    while (i < limit && text_[position_ + i] != U'\r' && text_[position_ + i] != U'\n')
        ++i;
    Append(chunk, text_, position_, i);
    position_ += i;
    if (i == limit)
        return !chunk.IsEmpty();
    size_t endLength = 1;
    if (text_[position_] == U'\r' && position_ + 1 < text_.size() && text_[position_ + 1] == U'\n')
        endLength = 2;
    switch (lineEndMode_) {
    case kPasteCrLf: chunk += L"\r\n"; break;
    case kPasteCr: chunk += L"\r"; break;
    default: Append(chunk, text_, position_, endLength); break;
    }
    position_ += endLength;
    atLineStart_ = true;
    return true;
}

// --- AsciiPasteOperation ---

AsciiPasteOperation* AsciiPasteOperation::Create(IPasteTarget& target, const VString& path,
                                                 VReportMessageParams* error)
{
    std::unique_ptr<AsciiPasteOperation> paste(new AsciiPasteOperation(target));
    paste->file_.SetEncoding(kTextEncodingUnknown);
    if (!paste->file_.Open(path.GetString(), kAccessRead, kOpenExisting)) {
        if (error) {
            *error = VReportMessageParams(kMsgPasteTextFileOpenFailed);
            error->AddArgument(path.GetString());
        }
        return nullptr;
    }
    return paste.release();
}

bool AsciiPasteOperation::GetNextChunk(VUnicodeString& chunk)
{
    chunk.Empty();
    atLineStart_ = false;
    if (index_ >= line_.GetLength()) {
        VUnicodeString line;
        if (!file_.ReadLine(line)) {
            endOfFile_ = true;
            file_.Close();
            return false;
        }
        line_ = line;
        line_ += L"\r";
        index_ = 0;
    }
    if (target_.GetCharacterSendDelay() > 0) {
        chunk += line_.GetString()[index_++];
    } else {
        chunk = line_.Mid(index_);
        index_ = line_.GetLength();
    }
    // The line delay follows the chunk that carries the line's CR.
    atLineStart_ = index_ >= line_.GetLength();
    return true;
}

// --- BinaryPasteOperation ---

BinaryPasteOperation::BinaryPasteOperation(IPasteTarget& target) : TargetedPaste(target)
{
    characterDelay_ = target_.GetCharacterSendDelay();
    chunkSize_ = characterDelay_ > 0 ? 1 : (unsigned)kMaximumChunk;
}

BinaryPasteOperation* BinaryPasteOperation::Create(IPasteTarget& target, const VString& path,
                                                   VReportMessageParams* error)
{
    std::unique_ptr<BinaryPasteOperation> paste(new BinaryPasteOperation(target));
    paste->file_.SetShareMode(kShareRead);
    if (!paste->file_.Open(path.GetString(), kAccessRead, kOpenExisting)) {
        uint32_t code = GetErrno();
        if (error) {
            *error = VReportMessageParams(kMsgPasteFileOpenFailed);
            error->AddArgument(path.GetString());
            error->AddTextArgument(MakeReportMessage(code).GetOneLineTextTrimmed());
        }
        return nullptr;
    }
    paste->size_ = paste->file_.GetSize();
    return paste.release();
}

bool BinaryPasteOperation::Step()
{
    switch (state_) {
    case kNew:
        // Set first: a stream without negotiation reports the mode at once.
        state_ = kWaitingForBinaryMode;
        target_.SetStreamBinaryMode(true);
        break;
    case kSending:
        Send();
        break;
    default:
        break;
    }
    return IsDone();
}

void BinaryPasteOperation::Send()
{
    if (pausing_) {
        // A timer, not a sleep: the window stays live while the host settles.
        int64_t left = pauseEnd_ - target_.GetMilliseconds();
        if (left > 0) {
            target_.StepAgainAfter((int)left);
            return;
        }
        pausing_ = false;
        file_.Close();
        state_ = kFinished;
        target_.SetStreamBinaryMode(false);
        return;
    }
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[chunkSize_]);
    while ((int64_t)sent_ < size_ && target_.HasStream() && target_.IsWriteQueueEmpty()) {
        unsigned want = (unsigned)std::min<int64_t>(chunkSize_, size_ - (int64_t)sent_);
        int read = 0;
        // Read from what was taken, so that bytes the stream refused go again.
        if (!file_.ReadAt(buffer.get(), want, (int64_t)sent_, &read) || read <= 0) {
            size_ = (int64_t)sent_;   // the file shrank or failed: send what we have
            break;
        }
        int taken = target_.WriteToStream(buffer.get(), read);
        if (taken > 0)
            sent_ += (uint64_t)taken;
        if (IsPaced()) {
            target_.StepAgainAfter(characterDelay_);
            return;
        }
        if (taken <= 0) {
            target_.StepAgainAfter(kBusyRetryMs);
            return;
        }
    }
    if ((int64_t)sent_ >= size_) {
        pausing_ = true;
        pauseEnd_ = target_.GetMilliseconds() + kBinaryEndPauseMs;
        target_.StepAgainAfter(kBinaryEndPauseMs);
    }
}

bool BinaryPasteOperation::SetBinaryMode(bool)
{
    if (state_ == kWaitingForBinaryMode) {
        state_ = kSending;
    } else {
        state_ = kEnded;
        if (file_.IsOpen())
            file_.Close();
    }
    if (!Step())
        return true;
    // Done: the session notices at its next step.
    target_.StepAgainAfter(0);
    return true;
}

}  // namespace Halyard
