// The typed answers of the login questions asked inside the terminal:
// keystrokes are edited into lines, finished lines wait in order for the
// next question, and the question on screen takes the oldest one. Not
// locked: the stream keeps it under its own lock and calls the answers
// after letting that lock go.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "foundation/text/vstring.h"
#include "halyard/streams/line_editor.h"

namespace Halyard {

class PromptInput {
public:
    // Called with the typed line, or with null when the user gave up.
    using Answer = std::function<void(const VString* line)>;

    // An answer with the line it gets (or none, for a cancel).
    struct Delivery {
        Answer answer;
        VString line;
        bool canceled = false;
        explicit operator bool() const { return bool(answer); }
        void Run() { answer(canceled ? nullptr : &line); }
    };

    PromptInput();

    void SetEcho(bool echo) { m_echo = echo; }
    bool IsEchoOn() const { return m_echo; }
    // Whether typed characters are shown now: only for a question on screen
    // that asks for echo. What is typed ahead may answer a secret question
    // not yet asked, so only its line ends show.
    bool WouldEcho() const { return m_echo && m_waiting && m_queue.empty(); }
    bool IsPrompting() const { return bool(m_waiting); }
    size_t QueuedLines() const { return m_queue.size(); }

    // Edits the typed bytes; `echoOut` gets what the terminal shows. CR, LF
    // and CR LF end a line. Ctrl+C takes the waiting answer out as a cancel.
    Delivery ProcessInput(const uint8_t* data, int length, std::string& echoOut);
    // The question now on screen: answered at once by a queued line.
    Delivery BeginPrompt(Answer answer);
    // The oldest queued line for the waiting answer, when there are both.
    Delivery DeliverQueuedLine();
    // The waiting answer, no longer waiting (to be let go outside the lock).
    Answer TakeWaiting();
    // The login ended: the queue and the line go; a waiting answer comes
    // back as a cancel.
    Delivery Reset();

private:
    void Queue(const std::string& text, bool unechoed, std::string& echoOut);

    std::deque<VString> m_queue;  // oldest first
    LineEditor m_editor;
    bool m_echo;
    bool m_afterCr;  // the last byte typed was CR: an LF after it is the same line end
    Answer m_waiting;
};

}  // namespace Halyard
