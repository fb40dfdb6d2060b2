/*
 * Turns a session's expect/send pairs into one list of statements and works through it in order.
 * Feed only queues the host's bytes, so nothing is matched or sent until a Step follows. Step goes
 * as far as the queue allows and stops at an unmet expect or at a send that must wait for quiet.
 * Settled marks the quiet as reached and steps again, which lets that send go.
 */
#include "halyard/scripting/logon_script.h"

#include "config/model/expect_send_list.h"
#include "config/model/terminal_config.h"
#include "foundation/text/vunicode_string.h"
#include "halyard/scripting/script_host.h"
#include "halyard/scripting/script_session.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/term_data_buffer.h"

namespace Halyard {

namespace {

// The low byte of each character, as the host's bytes are compared.
std::vector<uint8_t> LowBytes(const VString& text)
{
    VUnicodeString wide(text);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < wide.GetLength(); ++i)
        bytes.push_back(uint8_t(wide.GetString()[i] & 0xFF));
    return bytes;
}

VString WithReturn(const VString& text)
{
    VString line(text);
    line.MakeSecure();
    line += VString("\\r");
    return line;
}

ILogonScript* MakeLogonScript(TermSession* session) { return new LogonScript(session); }

// The file runs on the script end of the session's tab.
void RunLogonFile(TermSession* session, const std::string& path)
{
    IScriptHost* host = GetScriptHost(session);
    ScriptSession* script = host ? host->GetScriptSession(session) : nullptr;
    VReportMessageParams report;
    if (script && !script->RunLogonScript(path, report))
        session->ReportError(report);
}

}  // namespace

ByteMatcher::ByteMatcher(std::vector<uint8_t> pattern) : pattern_(std::move(pattern)), fallback_(pattern_.size(), 0)
{
    // Each entry holds the length of the longest proper prefix that also ends at that character;
    // for aab the table is 0, 1, 0.
    for (size_t i = 1, k = 0; i < pattern_.size(); ++i) {
        while (k > 0 && pattern_[i] != pattern_[k])
            k = fallback_[k - 1];
        if (pattern_[i] == pattern_[k])
            ++k;
        fallback_[i] = k;
    }
}

bool ByteMatcher::Feed(uint8_t byte)
{
    // Once found, matched_ equals the pattern's size, so the comparisons below would index past
    // its end.
    if (Found())
        return true;
    // With aab and the input aaab, the third a fails against b, drops matched_ from 2 to 1 and
    // matches again, so the final b completes the text.
    while (matched_ > 0 && pattern_[matched_] != byte)
        matched_ = fallback_[matched_ - 1];
    if (pattern_[matched_] == byte)
        ++matched_;
    return Found();
}

LogonScript::LogonScript(TermSession* session) : session_(session)
{
    TerminalConfig& terminal = session->Terminal();
    strip8thBit_ = terminal.m_strip8thBit;
    if (terminal.m_sendInitialCr) {
        statements_.push_back(Statement{false, VString("\\r"), nullptr});
        // It waits for the host's first output to end, like every send.
        initialCr_ = settling_ = true;
    }
    for (const ExpectSendPair& pair : terminal.m_loginScript.GetList()) {
        statements_.push_back(Statement{true, VString(), std::make_unique<ByteMatcher>(LowBytes(pair.expect))});
        statements_.push_back(Statement{false, WithReturn(pair.send), nullptr});
    }
}

LogonScript::~LogonScript() = default;

void LogonScript::Feed(const TermDataBuffer& buffer)
{
    queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(read_));
    read_ = 0;
    queue_.insert(queue_.end(), buffer.Current(), buffer.Current() + buffer.Unread());
    // More output: the quiet starts again.
    if (buffer.Unread() > 0)
        settled_ = armed_ = false;
}

void LogonScript::Settled()
{
    settled_ = true;
    armed_ = false;
    Step();
}

bool LogonScript::Match(Statement& statement)
{
    // Stops right at the completing byte, so what follows it in the queue is left for the next
    // expect.
    while (!statement.matcher->Found() && read_ < queue_.size()) {
        uint8_t byte = queue_[read_++];
        statement.matcher->Feed(strip8thBit_ ? uint8_t(byte & 0x7F) : byte);
    }
    return statement.matcher->Found();
}

void LogonScript::Step()
{
    // A send below may lead back into Step; the outer loop then carries on alone with the list.
    if (busy_)
        return;
    busy_ = true;
    while (current_ < statements_.size()) {
        Statement& statement = statements_[current_];
        if (statement.expect) {
            if (!Match(statement))
                break;
            ++current_;
            // An empty expect is met at once and its send goes without a wait; after any other, a
            // fresh quiet period must pass.
            settling_ = !statement.matcher->Empty();
            settled_ = false;
        } else {
            // The initial return wakes a host that shows nothing: one that
            // already shows what the list waits for would take it as an answer.
            if (initialCr_ && current_ == 0 && current_ + 1 < statements_.size()) {
                Statement& next = statements_[current_ + 1];
                // A failed try loses nothing: the matcher keeps its progress over the bytes taken
                // from the queue.
                if (!next.matcher->Empty() && Match(next)) {
                    ++current_;
                    continue;
                }
            }
            if (settling_ && !settled_) {
                if (!armed_)
                    session_->SetTimer(kTimerLogonSettle, kSettleMs);
                armed_ = true;
                break;
            }
            settling_ = false;
            // Moves on before sending, so current_ is already right if the send calls back.
            ++current_;
            if (!statement.send.IsEmpty())
                session_->SendEscapedString(statement.send, false);
        }
    }
    busy_ = false;
}

void InstallLogonScripts()
{
    SetLogonScriptFactory(&MakeLogonScript);
    SetLogonFileRunner(&RunLogonFile);
}

}  // namespace Halyard
