#include "halyard/ssh/prompt_input.h"

#include <algorithm>

namespace Halyard {

namespace {

const uint8_t kCtrlC = 3;

void Wipe(std::string& text) { std::fill(text.begin(), text.end(), '\0'); }

}  // namespace

PromptInput::PromptInput() : m_echo(true), m_afterCr(false) { m_editor.SetHistoryEnabled(false); }

PromptInput::Delivery PromptInput::ProcessInput(const uint8_t* data, int length, std::string& echoOut)
{
    echoOut.clear();
    // Line ends as the editor knows them: CR alone.
    std::string typed;
    typed.reserve(size_t(length));
    for (int i = 0; i < length; ++i) {
        char c = char(data[i]);
        if (c == '\n' && m_afterCr) {
            m_afterCr = false;
            continue;
        }
        m_afterCr = c == '\r';
        typed += c == '\n' ? '\r' : c;
    }
    m_editor.SetHistoryEnabled(false);
    Delivery result;
    for (size_t at = 0; at < typed.size();) {
        if (typed[at] == char(kCtrlC)) {
            // Nothing typed so far survives a cancel.
            m_editor.Reset();
            result.answer = std::move(m_waiting);
            m_waiting = nullptr;
            result.canceled = true;
            echoOut += "\r\n";
            break;
        }
        // Up to and with the next Return, so that a line finished here
        // leaves the rest of the paste to the next line.
        size_t end = typed.find_first_of("\r\x03", at);
        end = end == std::string::npos ? typed.size() : typed[end] == '\r' ? end + 1 : end;
        std::string shown;
        m_editor.SetEcho(WouldEcho());
        bool done = m_editor.ProcessInput(typed.data() + at, int(end - at), shown);
        echoOut += shown;
        at = end;
        if (!done)
            continue;
        std::string text = m_editor.GetCompletedText();
        m_editor.Reset();
        Queue(text, shown.empty(), echoOut);
        Wipe(text);
    }
    Wipe(typed);
    return result;
}

void PromptInput::Queue(const std::string& text, bool unechoed, std::string& echoOut)
{
    // Every piece before the last line end is a finished line.
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break;
        size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
        m_queue.emplace_back(text.c_str() + start, int(stop - start), kStringSecure);
        // The cursor moves on although nothing was shown.
        if (unechoed)
            echoOut += "\r\n";
        start = end + 1;
    }
}

PromptInput::Delivery PromptInput::BeginPrompt(Answer answer)
{
    // A previous answer was taken out by the caller.
    m_waiting = std::move(answer);
    return DeliverQueuedLine();
}

PromptInput::Delivery PromptInput::DeliverQueuedLine()
{
    Delivery delivery;
    if (!m_waiting || m_queue.empty())
        return delivery;
    delivery.answer = std::move(m_waiting);
    m_waiting = nullptr;
    delivery.line = m_queue.front();
    m_queue.pop_front();
    return delivery;
}

PromptInput::Answer PromptInput::TakeWaiting()
{
    Answer waiting = std::move(m_waiting);
    m_waiting = nullptr;
    return waiting;
}

PromptInput::Delivery PromptInput::Reset()
{
    m_queue.clear();
    m_editor.Reset();
    m_echo = true;
    m_afterCr = false;
    Delivery canceled;
    canceled.answer = std::move(m_waiting);
    m_waiting = nullptr;
    canceled.canceled = true;
    return canceled;
}

}  // namespace Halyard
