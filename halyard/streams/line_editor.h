// Local line editing for connections whose host does not echo: the line is
// kept and shown here (characters, backspaces, blanks and BEL for what
// cannot be done) and handed over whole at Enter. Cursor moves and
// deletions take a character with its combining marks as one; control
// characters show as ^X. Up to 128 lines of history, the one being edited
// included. Typed bytes and echo are UTF-8.
#pragma once

#include <deque>
#include <string>

namespace Halyard {

class LineEditor {
public:
    // Windows virtual-key codes of the keys the editor handles.
    enum Key { kBackspace = 8, kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kDelete = 46 };
    static const size_t kHistoryEntries = 128;

    LineEditor();
    // Every line it held is zero-filled.
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // True when a line was finished; `echo` gets what the terminal shows.
    bool ProcessInput(const char* data, int length, std::string& echo);
    // False for a key the editor does not handle (or one with a modifier).
    bool HandleKey(int key, bool modified, int repeat, std::string& echo);
    // Every line finished since Reset, each ending in CR LF.
    std::string GetCompletedText() const;
    std::string GetCurrentLine() const;
    // The line as the terminal shows it, the cursor taken back to where it
    // is: the line again after a fresh prompt. Empty while echo is off.
    std::string GetRedraw() const;
    void Reset();
    void PushHistory();
    bool IsEndOfInput() const { return m_endOfInput; }
    bool IsInterrupted() const { return m_interrupted; }
    void SetEcho(bool on) { m_echo = on; }
    void SetHistoryEnabled(bool on) { m_history = on; }

private:
    struct Entry {
        std::u32string line;
        std::u32string echo;
    };
    static void Wipe(std::u32string& text);
    void Insert(char32_t c, std::u32string& out);
    void DeleteBackwards(std::u32string& out);
    void DeleteForward(std::u32string& out);
    void EraseLine(std::u32string& out);
    void RedrawTail(int width, std::u32string& out);
    void Recall(size_t entry, std::u32string& out);
    // The cluster that ends at, or starts at, `at` in the line.
    size_t ClusterStartBefore(size_t at) const;
    size_t ClusterEndAfter(size_t at) const;
    // Its length in the echo line and its width on the screen.
    static size_t EchoLength(const std::u32string& cluster);
    static int ClusterWidth(const std::u32string& cluster);

    std::u32string m_completed;
    std::u32string m_line;
    std::u32string m_echoLine;
    size_t m_cursor;
    size_t m_echoCursor;
    std::deque<Entry> m_entries;  // oldest first
    size_t m_current;
    bool m_endOfInput;
    bool m_interrupted;
    bool m_echo;
    bool m_history;
    std::string m_pending;  // an incomplete UTF-8 sequence
};

}  // namespace Halyard
