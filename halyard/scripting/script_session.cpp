/*
 * Serves the requests that scripts make of one tab's session. They enter through OnNotification
 * and go to Dispatch, which forwards those meant for another tab, answers immediate ones at once
 * and turns waiting ones into a command object. The session feeds the current command with
 * received data, characters, keys and pass ends until it answers. Answers and errors leave through
 * Complete and Fail to the thread that asked, which may be another tab's. There is one current
 * command at a time, and in synchronous mode the text left after a match is carried into the next
 * wait.
 */
#include "halyard/scripting/script_session.h"

#include <QTimer>

#include <algorithm>
#include <cwctype>

#include "config/keys/keymap_functions.h"
#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "halyard/emulation/encoding_transformer.h"
#include "halyard/emulation/terminal_emulator.h"
#include "halyard/scripting/script_thread.h"
#include "halyard/printing/session_printing.h"
#include "halyard/scripting/script_command.h"
#include "halyard/scripting/script_host.h"
#include "halyard/scripting/script_text.h"
#include "halyard/session/paste_operation.h"
#include "halyard/session/script_transfers.h"
#include "halyard/session/session_services.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/term_data_buffer.h"

namespace Halyard {

namespace {
// Identifies the single timeout timer that the waiting commands share; OnTimer ignores other ids.
const unsigned int kCommandTimer = 3;
const uint32_t kMsgScriptAlreadyRunning = 0xE1000082;
const uint32_t kMsgScriptingDisabled = 0xA100000C;
// Key functions that are keys of the terminal, sent as typed.
const int kKeyFunctionFirstSpecial = 153;
const int kKeyFunctionLastSpecial = 253;
}

// Holds a request that came while the session was connecting.
class DeferredWaiter : public ScriptCommand {
public:
    using ScriptCommand::ScriptCommand;
};

// Matches received text against a list of strings; with capture it also
// collects the text before the match.
class WaitForStringsCommand : public ScriptCommand {
public:
    // The strings are moved out of the request, so it cannot be used for a second wait. The
    // decoder is a clone, so a character half received here does not disturb the session's own
    // decoding. The carried text is only stored; the caller has to run Scan to match it.
    WaitForStringsCommand(ScriptSession* owner, WaitForStringsRequest& request, std::u32string carried)
        : ScriptCommand(owner), targets_(std::move(request.strings)), ignoreCase_(request.ignoreCase),
          capture_(request.readString), pending_(std::move(carried))
    {
        IEncodingTransformer* transformer = owner->Session()->GetTransformer();
        if (transformer)
            decoder_ = VUnknownPointer<IEncodingTransformer>(transformer->Clone());
    }

    bool OnData(TermDataBuffer& buffer) override
    {
        if (done_)
            return false;
        // A 3270 stream is no text: its screen's characters come one by one.
        if (owner_->Session()->ShowsCharactersToScripts())
            return true;
        const uint8_t* bytes = buffer.Current();
        for (int i = 0; i < buffer.Unread(); ++i) {
            uint32_t c = bytes[i];
            if (decoder_) {
                // A byte that does not complete a character yields nothing yet: in UTF-8 the bytes
                // E2 82 AC give one character, at the third byte. Without a decoder each byte is
                // taken as one character.
                decoder_->AddByte(bytes[i]);
                if (!decoder_->Decode(&c))
                    continue;
            }
            pending_.push_back(char32_t(c));
        }
        // The answer has been posted inside Scan by now; what remains is to retire the command and
        // hand over the unmatched text.
        if (Scan())
            owner_->CommandDone(TakeRest());
        return true;
    }
    // Characters come singly on this path, so nothing can be left over after a match.
    bool OnCharacter(char32_t c) override
    {
        if (done_)
            return false;
        Character(c);
        if (done_)
            owner_->CommandDone(std::u32string());
        return !done_;
    }
    bool IsFinished() override { return done_; }
    // A timed-out wait answers the integer 0, which no match can give because matches are numbered
    // from 1. This holds with capture too, so no text comes with it.
    int TimeoutKind() const override { return kResultInteger; }

    // Runs the pending text through the matcher; true when it answered.
    bool Scan()
    {
        // Stops right after the character that completes a match, leaving the rest unread. Waiting
        // for "$ " with "a$ ls" pending consumes three characters and keeps "ls".
        size_t at = 0;
        while (!done_ && at < pending_.size())
            Character(pending_[at++]);
        pending_.erase(0, at);
        return done_;
    }
    // The text after the match, for the next wait of a synchronous script.
    std::u32string TakeRest() { return std::move(pending_); }

private:
    bool Equal(char32_t a, char32_t b) const
    {
        return a == b || (ignoreCase_ && std::towupper(wint_t(a)) == std::towupper(wint_t(b)));
    }
    // Looks for the target in the buffer. On true, position is where the first match starts. On
    // false, it is the first place from which a match could still grow, or the buffer's length if
    // there is none: for "abc" in "xab" it is 1, so only the "x" can be given up.
    bool Match(const std::u32string& target, size_t& position) const
    {
        size_t n = buffer_.size();
        // An empty string matches as soon as one character has arrived.
        if (target.empty()) {
            position = 0;
            return true;
        }
        for (size_t p = 0; p < n; ++p) {
            size_t i = 0;
            while (i < target.size() && p + i < n && Equal(target[i], buffer_[p + i]))
                ++i;
            if (i == target.size()) {
                position = p;
                return true;
            }
            // The buffer ended in the middle of a match. Later starts need no check: they have
            // even fewer characters left, so none of them can be complete.
            if (p + i == n) {
                position = p;
                return false;
            }
        }
        position = n;
        return false;
    }
    // Adds one character and tries every string. The match that starts earliest wins, and between
    // equal starts the one listed first. With "b" and "ab" waiting, "ab" completes both at once
    // and answers 2, since it starts before the "b".
    void Character(char32_t c)
    {
        buffer_.push_back(c);
        size_t best = buffer_.size();
        // With no strings to wait for, the next character ends the wait with index 0, and with
        // capture that character is the text.
        bool found = targets_.empty();
        int index = 0;
        for (size_t e = 0; e < targets_.size(); ++e) {
            size_t g;
            bool f = Match(targets_[e], g);
            if (f && (!found || g < best)) {
                best = g;
                found = true;
                index = int(e + 1);
            } else if (!f && !found && g < best) {
                best = g;
            }
        }
        // Takes only text that can no longer be part of a match; the same stretch is erased below,
        // so nothing is collected twice. Waiting for "aab" on "aaab", the first "a" is captured at
        // the third character and the match follows at the fourth.
        if (capture_)
            captured_.append(buffer_, 0, std::min(best, buffer_.size()));
        if (found) {
            done_ = true;
            auto* answer = new ScriptResult;
            answer->kind = capture_ ? kResultIntegerText : kResultInteger;
            answer->integer = index;
            answer->text = captured_;
            owner_->Complete(answer);
            return;
        }
        // Keeps the buffer down to an unfinished match, however much output goes by.
        buffer_.erase(0, std::min(best, buffer_.size()));
    }

    std::vector<std::u32string> targets_;
    bool ignoreCase_;
    bool capture_;
    bool done_ = false;
    std::u32string pending_, buffer_, captured_;
    VUnknownPointer<IEncodingTransformer> decoder_;
};

// Types a script's text through the session's paste, so the line and
// character send delays and the prompt wait pace it; answers once the
// last piece has been handed to the stream.
class SendCommand : public ScriptCommand {
public:
    // The text is copied into the paste, so the request may be deleted while the sending goes on.
    SendCommand(ScriptSession* owner, const std::u32string& text)
        : ScriptCommand(owner), target_(*owner->Session())
    {
        std::wstring wide(text.begin(), text.end());
        VUnicodeString copy(wide.c_str(), int(wide.size()), kStringNormal);
        paste_.reset(new PasteOperation(target_, copy, kPasteAsFound, VString()));
    }
    // Advances the paste by one step. RunCommand makes the first call itself; the answer goes out
    // once, on the step that reports the paste as finished.
    void Step() override
    {
        if (done_ || !paste_->Step())
            return;
        done_ = true;
        owner_->Complete(new ScriptResult);
        owner_->CommandDone(std::u32string());
    }
    bool IsFinished() override { return done_; }
    bool IsPaced() override { return paste_->IsPaced(); }

private:
    // Declared before the paste that works on it, so that the paste is destroyed first.
    SessionPasteTarget target_;
    std::unique_ptr<PasteOperation> paste_;
    bool done_ = false;
};

// A wait for an event (a cursor move, a key) that answers true once.
class EventWaitCommand : public ScriptCommand {
public:
    using ScriptCommand::ScriptCommand;
    bool OnData(TermDataBuffer&) override { return !done_; }
    bool IsFinished() override { return done_; }

protected:
    // The flag is set before answering, so further keys or moves cannot post a second answer to
    // the script.
    void Happened()
    {
        if (done_)
            return;
        done_ = true;
        auto* answer = new ScriptResult;
        answer->kind = kResultBoolean;
        answer->boolean = true;
        owner_->Complete(answer);
        owner_->CommandDone(std::u32string());
    }

private:
    bool done_ = false;
};

// Answers once received output has moved the cursor.
class WaitForCursorCommand : public EventWaitCommand {
public:
    // Remembers where the cursor stands when the wait begins; only a difference from this position
    // counts.
    explicit WaitForCursorCommand(ScriptSession* owner)
        : EventWaitCommand(owner), row_(owner->Session()->GetScreen()->GetCursorRow()),
          column_(owner->Session()->GetScreen()->GetCursorColumn())
    {
    }
    // Compared at the end of a pass, so a cursor that moves and returns within one pass does not
    // end the wait.
    void PassEnded() override
    {
        TermScreen* screen = owner_->Session()->GetScreen();
        if (screen->GetCursorRow() != row_ || screen->GetCursorColumn() != column_)
            Happened();
    }

private:
    int row_, column_;
};

// Answers at the next key typed into the session; the key is handled as usual.
class WaitForKeyCommand : public EventWaitCommand {
public:
    using EventWaitCommand::EventWaitCommand;
    void KeyPressed() override { Happened(); }
};

// Answers once the transfer that the script started has ended.
class TransferWaitCommand : public ScriptCommand {
public:
    explicit TransferWaitCommand(ScriptSession* owner) : ScriptCommand(owner)
    {
        // An engine may also end on its own timer, between receive passes.
        poll_.setInterval(200);
        // The timer is a member, so it stops with this object and the lambda cannot run on a
        // deleted command.
        QObject::connect(&poll_, &QTimer::timeout, [this] { PassEnded(); });
        poll_.start();
    }
    bool OnData(TermDataBuffer&) override { return true; }
    bool IsFinished() override { return done_; }
    void PassEnded() override
    {
        // No transfer at all counts as ended, otherwise the script would wait for something that
        // cannot come.
        IFileTransfer* transfer = owner_->Session()->GetFileTransfer();
        if (done_ || (transfer && !transfer->IsFinished()))
            return;
        done_ = true;
        poll_.stop();
        owner_->Complete(new ScriptResult);
        owner_->CommandDone(std::u32string());
    }

private:
    QTimer poll_;
    bool done_ = false;
};

namespace {

// Tabs' script ends are made on the user-interface thread alone.
uint64_t NextSerial()
{
    // Serials start at 1, so the default 0 in a request matches no tab.
    static uint64_t last = 0;
    return ++last;
}

}  // namespace

ScriptSession::ScriptSession(TermSession* session) : m_session(AddRefPointer(session)), m_serial(NextSerial())
{
    Create();
}

// The order matters: the session lets go of the command first, the sink is cleared before the
// thread is stopped so that no notification is sent to an object being destroyed, and the commands
// are deleted only after that.
ScriptSession::~ScriptSession()
{
    KillTimer(kCommandTimer);
    m_session->SetScriptCommand(nullptr);
    // Another tab's script waiting here must not wait for ever.
    if (m_command)
        m_command->Dropped(m_thread.get());
    if (m_thread) {
        m_thread->SetSessionSink(nullptr);
        m_thread->Stop(1000);
        m_thread.reset();
    }
    m_command.reset();
    m_retired.reset();
    Shutdown();
}

// Starts a script unless the session is locked, a script already runs here or scripting is
// disabled. On false the report holds the reason and no thread is left behind.
bool ScriptSession::RunScript(const std::string& path, VReportMessageParams& report)
{
    if (m_session->IsLocked()) {
        report.Reset(kMsgLockedScript);
        return false;
    }
    if (m_thread) {
        report.Reset(kMsgScriptAlreadyRunning);
        return false;
    }
    if (GetGlobalConfig() && GetGlobalConfig()->GetFlag("Disable All Scripting")) {
        // The name after the folder, whichever separator the path uses.
        size_t cut = path.find_last_of("/\\");
        report.Reset(kMsgScriptingDisabled);
        // Only the file name is shown: "/scripts/login.py" is reported as "login.py".
        report.AddArgument(cut == std::string::npos ? path.c_str() : path.c_str() + cut + 1);
        return false;
    }
    m_thread.reset(new ScriptThread);
    if (!m_thread->Start()) {
        report.Reset(kMsgScriptInitFailed);
        // A thread left in place after a failed start would make the next call report a running
        // script.
        m_thread.reset();
        return false;
    }
    // Set before the script is started, so that its first request already finds the session.
    m_thread->SetSessionSink(this);
    m_thread->RunScript(path);
    return true;
}

bool ScriptSession::RunLogonScript(const std::string& path, VReportMessageParams& report)
{
    if (!RunScript(path, report))
        return false;
    // Set only once the script is running; OnScriptEnded clears these again. The flag makes
    // Arguments read the session's configured argument text.
    m_logonFile = true;
    m_synchronous = true;
    m_session->SetSynchronous(true);
    return true;
}

// The configured text counts only for a logon script and only when it is not empty; otherwise the
// stored arguments are returned.
std::vector<std::u32string> ScriptSession::Arguments() const
{
    if (!m_logonFile)
        return m_arguments;
    std::string text = m_session->Terminal().m_scriptArguments.GetValue().GetString();
    if (text.empty())
        return m_arguments;
    std::vector<std::u32string> arguments;
    for (const std::string& argument : SplitArgumentText(text))
        arguments.push_back(Utf8ToU32(argument));
    return arguments;
}

// Only asks the thread to abort. The thread object is released in OnScriptEnded, so a new script
// cannot be started right after this call.
void ScriptSession::Cancel()
{
    if (m_thread)
        m_thread->Abort(kMsgScriptCancelled);
}

// The asking thread may belong to another tab and be gone by now, so it is looked up before use.
// The fallback is this tab's own thread, which may be null.
ScriptThread* ScriptSession::ReplyThread()
{
    if (ScriptThread::Exists(m_replyTo))
        return m_replyTo;
    return m_thread.get();
}

// Takes ownership of the answer: it goes to the waiting thread, or is deleted when there is none.
void ScriptSession::Complete(ScriptResult* answer)
{
    KillTimer(kCommandTimer);
    if (ScriptThread* thread = ReplyThread())
        thread->PostAnswer(answer);
    else
        delete answer;
}

void ScriptSession::Fail(ScriptException* error)
{
    KillTimer(kCommandTimer);
    if (ScriptThread* thread = ReplyThread())
        thread->PostError(error);
    else
        delete error;
}

// Replaces and deletes the current command, so a command must not reach this from its own methods;
// those use CommandDone. The session is pointed at the new command before the old one is deleted.
void ScriptSession::SetCurrentCommand(ScriptCommand* command)
{
    m_retired.reset();
    m_session->SetScriptCommand(command);
    m_command.reset(command);
    if (!command)
        KillTimer(kCommandTimer);
    else
        m_session->OnDataReady();
}

void ScriptSession::CommandDone(std::u32string rest)
{
    // The command may be running: it is deleted with the next one.
    m_session->SetScriptCommand(nullptr);
    KillTimer(kCommandTimer);
    m_retired = std::move(m_command);
    // Outside synchronous mode the text after a match is dropped.
    if (m_synchronous)
        m_carry = std::move(rest);
}

void ScriptSession::OnConnectionState(int state)
{
    // A held request is served again even when the connection failed: it
    // then answers that the session is not connected, instead of waiting.
    if (state == kStateDisconnected && m_command && !m_deferred) {
        Fail(new ScriptException(kMsgConnectionLost));
        CommandDone(std::u32string());
        return;
    }
    if (m_deferred && state != kStateConnecting && state != kStateTransportUp) {
        // Moved out at once, so that another state change before the queued call runs cannot serve
        // the request twice. The call carries a plain pointer, and Dispatch takes ownership of it
        // again.
        std::unique_ptr<Deferred> deferred = std::move(m_deferred);
        m_session->QueueCall([this, kind = deferred->kind, code = deferred->code,
                              request = deferred->request.release()] {
            SetCurrentCommand(nullptr);
            Dispatch(kind, code, request);
        });
    }
}

// The request's pointer travels in lparam and is owned by Dispatch from here on.
int ScriptSession::OnNotification(int code, int wparam, intptr_t lparam)
{
    if (code == kNotifyImmediateRequest || code == kNotifyCommandRequest)
        Dispatch(code, wparam, reinterpret_cast<ScriptRequest*>(lparam));
    else if (code == kNotifyScriptEnded)
        OnScriptEnded();
    return 0;
}

// The answer keeps its default values, so a timeout reads as 0 or false. The command is asked for
// its kind before it is removed.
int ScriptSession::OnTimer(unsigned int id)
{
    if (id != kCommandTimer)
        return 0;
    KillTimer(kCommandTimer);
    auto* answer = new ScriptResult;
    answer->kind = m_command ? m_command->TimeoutKind() : kResultBoolean;
    Complete(answer);
    SetCurrentCommand(nullptr);
    return 0;
}

// Owns the request from the first line on, whichever way it goes. Results and thrown errors alike
// end as a message to the asking thread.
void ScriptSession::Dispatch(int kind, int code, ScriptRequest* request)
{
    std::unique_ptr<ScriptRequest> owned(request);
    // Both address and serial must fit this tab. A request without a target is for this one.
    if (request && request->target && (request->target != m_session || request->targetSerial != m_serial)) {
        Forward(kind, code, owned.release());
        return;
    }
    // A tab that answers another tab's script answers there.
    m_replyTo = request && request->from ? request->from : m_thread.get();
    try {
        if (kind == kNotifyImmediateRequest) {
            std::unique_ptr<ScriptResult> answer(new ScriptResult);
            RunImmediate(code, owned.get(), *answer);
            Complete(answer.release());
        } else {
            RunCommand(code, owned.get());
        }
    } catch (ScriptFreezeException&) {
        m_deferred.reset(new Deferred{kind, code, std::move(owned)});
        SetCurrentCommand(new DeferredWaiter(this));
    } catch (ScriptException& error) {
        // Copied to the heap because the caught object ends with this block, while the script
        // reads its error later.
        Fail(new ScriptException(error));
    }
}

// Passes when connected, holds the request while a connection is being made and otherwise throws
// an error that names the script member. Call it before anything is moved out of the request.
void RequireConnection(TermSession* session, const char* member)
{
    int state = session->GetState();
    if (state == kStateConnecting || state == kStateTransportUp)
        throw ScriptFreezeException();
    if (state != kStateConnected) {
        ScriptException error(kMsgNotConnected);
        error.message.AddArgument(member);
        throw error;
    }
}

void ScriptSession::RunImmediate(int code, ScriptRequest* request, ScriptResult& answer)
{
    TermScreen* screen = m_session->GetScreen();
    // The code alone decides which record the request is cast to, and nothing checks it, so the
    // sender has to pair the two exactly as here.
    switch (code) {
    case kRequestRows:
        answer.kind = kResultInteger;
        answer.integer = screen->GetRows();
        break;
    case kRequestColumns:
        answer.kind = kResultInteger;
        answer.integer = screen->GetColumns();
        break;
    case kRequestCursorRow:
        answer.kind = kResultInteger;
        // Scripts count rows and columns from 1, the screen from 0.
        answer.integer = screen->GetCursorRow() + 1;
        break;
    case kRequestCursorColumn:
        answer.kind = kResultInteger;
        answer.integer = screen->GetCursorColumn() + 1;
        break;
    case kRequestGetSynchronous:
        answer.kind = kResultBoolean;
        answer.boolean = m_synchronous;
        break;
    case kRequestSetSynchronous:
        m_synchronous = static_cast<IntegerRequest*>(request)->value != 0;
        m_session->SetSynchronous(m_synchronous);
        // Leftover text has a use only between synchronous waits.
        if (!m_synchronous)
            m_carry.clear();
        m_session->OnDataReady();
        break;
    case kRequestSleep:
        // No time is spent here; the session only gets a chance to handle waiting data.
        m_session->OnDataReady();
        break;
    case kRequestGet: {
        RequireConnection(m_session, "Screen.Get");
        auto* r = static_cast<RectangleRequest*>(request);
        // The corners are 1-based and inclusive and are cut to the screen. A last row before the
        // first gives an empty text.
        int firstRow = std::max(r->r1, 1), lastRow = std::min(r->r2, screen->GetRows());
        int firstColumn = std::max(r->c1, 1), lastColumn = std::min(r->c2, screen->GetColumns());
        answer.kind = kResultText;
        for (int row = firstRow; row <= lastRow; ++row) {
            const ITerminalRow* line = screen->GetRow(row - 1);
            std::u32string text = line ? line->GetText(line->GetUsedLength()) : std::u32string();
            // Cells past the used part of a row become blanks and no line break is added: columns
            // 1 to 5 of a row holding "abc" give "abc" and two blanks.
            for (int column = firstColumn; column <= lastColumn; ++column)
                answer.text.push_back(size_t(column - 1) < text.size() ? text[size_t(column - 1)] : U' ');
        }
        break;
    }
    case kRequestGet2:
        answer.kind = kResultText;
        answer.text = ScreenText(*static_cast<RectangleRequest*>(request));
        break;
    case kRequestClear:
        RequireConnection(m_session, "Screen.Clear");
        m_session->ClearScreen();
        break;
    case kRequestPrint:
        m_session->Printing().PrintScreen(false);
        break;
    case kRequestDownloadFolder:
        answer.kind = kResultText;
        answer.text = Utf8ToU32(ScriptDownloadFolder(m_session));
        break;
    case kRequestSessionPrint: {
        ScriptException error(0);
        if (!m_session->Printing().SetAutoPrint(static_cast<IntegerRequest*>(request)->value != 0, error.message))
            throw error;
        break;
    }
    case kRequestSendSpecial:
        SendSpecial(static_cast<TextRequest*>(request)->text);
        break;
    case kRequestSelection:
        answer.kind = kResultText;
        answer.text = screen->GetDisplay()->GetSelectionText();
        break;
    case kRequestGetIgnoreEscape:
        // Only a 3270 emulator has the flag; other sessions answer 0.
        answer.kind = kResultBoolean;
        answer.boolean = m_session->GetIgnoreEscape();
        break;
    case kRequestSetIgnoreEscape:
        m_session->SetIgnoreEscape(static_cast<IntegerRequest*>(request)->value != 0);
        break;
    default:
        // Codes not handled here belong to the other script objects.
        RunObjectImmediate(code, request, answer);
        break;
    }
}

// Unlike Screen.Get, the corners may come in either order, short rows are not padded and each row
// ends in a line feed. Rows 3 to 1 are read as 1 to 3, which are indexes 0 to 2.
std::u32string ScriptSession::ScreenText(const RectangleRequest& r)
{
    TermScreen* screen = m_session->GetScreen();
    int top = std::max(std::min(r.r1, r.r2) - 1, screen->GetFirstRow());
    int bottom = std::min(std::max(r.r1, r.r2) - 1, screen->GetRows() - 1);
    int left = std::max(std::min(r.c1, r.c2) - 1, 0);
    int right = std::min(std::max(r.c1, r.c2) - 1, screen->GetMaxColumns() - 1);
    std::u32string text;
    for (int row = top; row <= bottom; ++row) {
        const ITerminalRow* line = screen->GetRow(row);
        std::u32string cells = line ? line->GetText(line->GetUsedLength()) : std::u32string();
        // One past the last cell to copy; a row that ends left of the rectangle adds just its line
        // feed.
        int end = std::min(right + 1, int(cells.size()));
        if (left < end)
            text.append(cells, size_t(left), size_t(end - left));
        text.push_back(U'\n');
    }
    return text;
}

void ScriptSession::SendSpecial(const std::u32string& name)
{
    std::string narrow;
    // Characters outside ASCII turn into "?", so the lookup gets a plain narrow name.
    for (char32_t c : name)
        narrow.push_back(c < 0x80 ? char(c) : '?');
    int function = narrow.empty() ? -1 : MenuCommandFromName(narrow.c_str());
    // Keys of the terminal, both limits included, go to the session itself. Other known functions
    // need the tab manager; an unknown name, or a missing manager, ends in the error below.
    if (function >= kKeyFunctionFirstSpecial && function <= kKeyFunctionLastSpecial) {
        m_session->ExecuteFunction(function);
        return;
    }
    ITabManager* tabs = m_session->GetTabManager();
    if (function > kKeyFunctionDisabled && tabs) {
        tabs->ExecuteKeyFunction(m_session, function, VString(), VString(), false);
        return;
    }
    ScriptException error(kMsgScriptArgument);
    error.message.AddArgument("Screen.SendSpecial");
    error.message.AddArgument(GetMessageText(kMsgUnknownSpecial).c_str());
    throw error;
}

void ScriptSession::RunCommand(int code, ScriptRequest* request)
{
    switch (code) {
    case kRequestSend: {
        auto* send = static_cast<SendRequest*>(request);
        RequireConnection(m_session, "Screen.Send");
        if (send->toScreenOnly) {
            // Through the session's encoding, as the host's own output would come.
            std::wstring wide(send->text.begin(), send->text.end());
            std::string bytes;
            IEncodingTransformer* transformer = m_session->GetTransformer();
            if (transformer && transformer->Encode(wide.c_str(), int(wide.size())))
                transformer->GetEncoded(&bytes);
            m_session->EchoLocally(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
            if (VUnknownPointer<TermStream> stream = m_session->GetStream())
                stream->ReceiveBuffer().CountAppend();
            Complete(new ScriptResult);
            break;
        }
        auto* command = new SendCommand(this, send->text);
        // Must be current before the first step: a short text may finish in that step, and
        // CommandDone then retires it. The pointer stays valid, since retiring does not delete.
        SetCurrentCommand(command);
        command->Step();
        break;
    }
    case kRequestWaitForStrings: {
        auto* wait = static_cast<WaitForStringsRequest*>(request);
        RequireConnection(m_session, "Screen.WaitForString");
        int timeout = wait->timeoutSeconds;
        auto* command = new WaitForStringsCommand(this, *wait, m_synchronous ? std::move(m_carry) : U"");
        m_carry.clear();
        // Text carried over from the last wait may already hold a match. The command was never
        // made current, so it is deleted here after its answer has been posted.
        if (command->Scan()) {
            m_carry = command->TakeRest();
            delete command;
            break;
        }
        // Zero or less means no time limit. The timer is started before the command becomes
        // current, because waiting data may complete it at once, and a timer started afterwards
        // would keep running with no command to end.
        if (timeout > 0)
            SetTimer(kCommandTimer, unsigned(timeout) * 1000u);
        SetCurrentCommand(command);
        break;
    }
    case kRequestWaitForCursor:
    case kRequestWaitForKey: {
        RequireConnection(m_session, code == kRequestWaitForKey ? "Screen.WaitForKey" : "Screen.WaitForCursor");
        int timeout = static_cast<IntegerRequest*>(request)->value;
        ScriptCommand* command = code == kRequestWaitForKey ? static_cast<ScriptCommand*>(new WaitForKeyCommand(this))
                                                            : new WaitForCursorCommand(this);
        if (timeout > 0)
            SetTimer(kCommandTimer, unsigned(timeout) * 1000u);
        SetCurrentCommand(command);
        break;
    }
    case kRequestSendXmodem:
    case kRequestReceiveXmodem:
    case kRequestSendYmodem:
    case kRequestSendKermit:
    case kRequestReceiveYmodem:
    case kRequestReceiveKermit: {
        // Only the Xmodem requests carry a path.
        bool withPath = code == kRequestSendXmodem || code == kRequestReceiveXmodem;
        // The cast is made only for the codes that come with a text record.
        std::string argument = withPath ? U32ToUtf8(static_cast<TextRequest*>(request)->text) : std::string();
        if (code == kRequestSendXmodem)
            ScriptSendXmodem(m_session, argument);
        else if (code == kRequestReceiveXmodem)
            ScriptReceiveXmodem(m_session, argument);
        else if (code == kRequestSendYmodem)
            ScriptSendList(m_session, "FileTransfer.SendYmodem", m_session->UploadList());
        else if (code == kRequestSendKermit)
            ScriptSendList(m_session, "FileTransfer.SendKermit", m_session->UploadList());
        else
            ScriptReceiveIntoDownloads(m_session, code == kRequestReceiveYmodem ? "FileTransfer.ReceiveYmodem"
                                                                                 : "FileTransfer.ReceiveKermit");
        auto* command = new TransferWaitCommand(this);
        SetCurrentCommand(command);
        // Checked at once, so a transfer that is already over is answered without waiting for the
        // timer.
        command->PassEnded();
        break;
    }
    // No answer is posted: the asking thread is told to abort instead.
    case kRequestQuit:
        if (ScriptThread* thread = ReplyThread())
            thread->Abort(kMsgScriptQuit);
        break;
    default:
        RunObjectCommand(code, request);
        break;
    }
}

// Drops whatever still waits, returns the session to its normal mode and releases the thread, so
// that another script can be started.
void ScriptSession::OnScriptEnded()
{
    SetCurrentCommand(nullptr);
    m_deferred.reset();
    m_session->SetSynchronous(false);
    m_synchronous = false;
    m_logonFile = false;
    m_carry.clear();
    VReportMessageParams report;
    if (m_thread) {
        // The error is copied while the thread object still exists; without one the report stays
        // empty.
        if (m_thread->HasException()) {
            m_thread->ClearException();
            report = m_thread->CopyLastError();
        }
        m_thread->Stop(1000);
        m_thread.reset();
    }
    m_session->OnDataReady();
    // Called last, when the thread and the modes are already reset.
    if (m_ended)
        m_ended(report);
}

}  // namespace Halyard
