// The terminal side of an SFTP tab: the sftp> prompt with local line
// editing, history, TAB completion, Ctrl-C and Ctrl-D, lines typed while a
// command runs kept and replayed, prompts of the engine answered by typed
// lines, and everything printed turned into terminal bytes. The stream of
// the tab feeds it keystrokes and passes its output into the session.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "halyard/sftp/sftp_command.h"
#include "halyard/sftp/sftp_engine.h"
#include "halyard/sftp/sftp_user_interface.h"
#include "halyard/streams/line_editor.h"

namespace Interface {
class SftpTabTerminal : public IUserInterface, public IUserInterfaceExpand {};
}  // namespace Interface

class SftpTabTerminal : public VUnknown<Interface::SftpTabTerminal> {
public:
    // `output` takes bytes for the screen; `holdKeyboard` is told when a
    // completion starts (true) and ends (false).
    SftpTabTerminal(std::function<void(const std::string&)> output, std::function<void(bool)> holdKeyboard);
    ~SftpTabTerminal() override;
    uint32_t QueryInterface(const IID& iid, void** out) override;

    // The engine whose busy state, cancel and completion the keys reach.
    void SetEngine(SftpEngine* engine) { m_engine = AddRefPointer(engine); }
    // Keystrokes; returns the length given.
    int Write(const char* data, int length);
    // Editing keys (virtual-key codes of the line editor); true when used.
    // Shown only where typing is; a prompt recalls no history.
    bool HandleKey(int key, bool modified, int repeat);
    bool IsPromptingWithEchoOff() const { return !m_prompts.empty() && !m_prompts.front().echo; }

    // IUserInterface
    void SetSink(IUserInterfaceSink* sink) override { m_sink = AddRefPointer(sink); }
    void ReadyForCommand() override;
    void PrintV(const char* format, va_list* args) override;
    void PrintProgressV(const char* format, va_list* args) override { PrintV(format, args); }
    void PrintUnlessCompletingV(const char* format, va_list* args) override;
    void PrintMessage(IReportMessageParams* message) override;
    void ReportError(IReportMessageParams* error) override { PrintMessage(error); }
    void PrintStatus(IReportMessageParams* message) override;
    bool ShowsProgress() override { return true; }
    void Prompt(IUserInterfacePromptSink* sink, const char* text, bool echo, uint32_t cookie) override;
    // IUserInterfaceExpand
    void Expand(SftpCommand* command, int kind, const VString& text, bool remote) override;

private:
    struct PromptRequest {
        bool echo;
        VUnknownPointer<IUserInterfacePromptSink> sink;
        uint32_t cookie;
    };
    void Emit(const std::string& text);
    bool RunNextCommand();
    void StartCompletion();

    std::function<void(const std::string&)> m_output;
    std::function<void(bool)> m_holdKeyboard;
    VUnknownPointer<IUserInterfaceSink> m_sink;
    VUnknownPointer<SftpEngine> m_engine;
    Halyard::LineEditor m_editor;
    bool m_completing;
    bool m_ready;
    std::deque<std::string> m_typeAhead;
    SftpCommand m_record;
    std::deque<PromptRequest> m_prompts;
    std::unique_ptr<SftpCommand> m_completion;
};
