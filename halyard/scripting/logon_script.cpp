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
    if (Found())
        return true;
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
    if (terminal.m_sendInitialCr)
        statements_.push_back(Statement{false, VString("\\r"), nullptr});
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
}

void LogonScript::Step()
{
    if (busy_)
        return;
    busy_ = true;
    while (current_ < statements_.size()) {
        Statement& statement = statements_[current_];
        if (statement.expect) {
            while (!statement.matcher->Found() && read_ < queue_.size()) {
                uint8_t byte = queue_[read_++];
                statement.matcher->Feed(strip8thBit_ ? uint8_t(byte & 0x7F) : byte);
            }
            if (!statement.matcher->Found())
                break;
            ++current_;
        } else {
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
