/*
 * Edits one input line locally and produces the terminal output that keeps the screen in step. The
 * text exists twice: m_line as typed and m_echoLine as shown, where a control character takes two
 * places, each with its own cursor. ProcessInput decodes bytes and HandleKey takes editing keys;
 * both collect output in code points and return it as UTF-8. Enter moves the line to m_completed
 * and into the history, whose last entry stands for the line being edited. Positions count code
 * points, while backspaces sent to the terminal count columns.
 */
#include "halyard/streams/line_editor.h"

#include "foundation/base/wipe.h"
#include "halyard/screen/char_width.h"

namespace Halyard {

namespace {

bool IsControl(char32_t c)
{
    return c < 32;
}

int Width(char32_t c)
{
    // A control character is shown as a caret and a letter, hence two columns.
    return IsControl(c) ? 2 : CharWidth(uint32_t(c));
}

int DisplayWidth(const std::u32string& text, size_t from = 0, size_t to = std::u32string::npos)
{
    int width = 0;
    // Meant for echo text, where control characters are already spelled out, so CharWidth is
    // enough. The range excludes `to`.
    for (size_t i = from; i < text.size() && i < to; ++i)
        width += CharWidth(uint32_t(text[i]));
    return width;
}

std::string Utf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes what is complete; an unfinished sequence at the end waits in
// `pending`, a malformed byte stands for itself.
std::u32string Decode(std::string& pending, const char* data, int length)
{
    pending.append(data, size_t(length));
    std::u32string out;
    size_t i = 0;
    while (i < pending.size()) {
        unsigned char b = static_cast<unsigned char>(pending[i]);
        // The leading bits give the sequence length; 0 marks a byte that cannot start one, such as
        // a stray continuation byte.
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0) {
            out += char32_t(b);
            ++i;
            continue;
        }
        // At most three bytes wait. E2 82 gives nothing, and AC in the next call completes U+20AC.
        if (i + n > pending.size())
            break;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        char32_t c = n == 1 ? b : char32_t(b & (0x7F >> n));
        bool good = true;
        for (size_t k = 1; k < n; ++k) {
            unsigned char next = static_cast<unsigned char>(pending[i + k]);
            good = good && (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!good) {
            // Only the lead byte is used up, so what follows is decoded afresh: E2 41 42 gives
            // U+00E2, then A and B.
            out += char32_t(b);
            ++i;
            continue;
        }
        out += c;
        i += n;
    }
    pending.erase(0, i);
    return out;
}

void Repeat(std::u32string& out, char32_t c, int times)
{
    if (times > 0)
        out.append(size_t(times), c);
}

}  // namespace

LineEditor::LineEditor()
    : m_cursor(0), m_echoCursor(0), m_current(0), m_endOfInput(false), m_interrupted(false), m_echo(true),
      m_history(true)
{
    m_line.reserve(256);
    // The history is never empty: its last entry is the slot of the line being edited, which makes
    // m_current and back() valid from the start.
    m_entries.emplace_back();
}

// Steps back over zero-width characters to the one they combine with, so both are deleted or
// passed together. `at` must be above 0, or the subtraction wraps; callers test for that. Control
// characters end the walk, as they are shown on their own.
size_t LineEditor::ClusterStartBefore(size_t at) const
{
    size_t start = at - 1;
    while (start > 0 && !IsControl(m_line[start]) && CharWidth(uint32_t(m_line[start])) == 0)
        --start;
    return start;
}

size_t LineEditor::ClusterEndAfter(size_t at) const
{
    size_t end = at + 1;
    while (end < m_line.size() && !IsControl(m_line[end]) && CharWidth(uint32_t(m_line[end])) == 0)
        ++end;
    return end;
}

// Places in m_echoLine, not columns: a double-width character has length 1 here but 2 in
// ClusterWidth, while a letter with a combining mark has length 2 and width 1.
size_t LineEditor::EchoLength(const std::u32string& cluster)
{
    size_t length = 0;
    for (char32_t c : cluster)
        length += IsControl(c) ? 2 : 1;
    return length;
}

int LineEditor::ClusterWidth(const std::u32string& cluster)
{
    int width = 0;
    for (char32_t c : cluster)
        width += Width(c);
    return width < 1 ? 1 : width;
}

// Prints what follows the cursor, blanks the `width` columns freed at the end and steps back.
// Deleting b from "abcd" with the cursor after it sends one backspace, "cd", one space and three
// backspaces.
void LineEditor::RedrawTail(int width, std::u32string& out)
{
    out += m_echoLine.substr(m_echoCursor);
    Repeat(out, U' ', width);
    Repeat(out, U'\b', width + DisplayWidth(m_echoLine, m_echoCursor));
}

void LineEditor::Insert(char32_t c, std::u32string& out)
{
    m_line.insert(m_cursor++, 1, c);
    if (!m_echo)
        return;
    // Adding 64 gives the letter: 4 is shown as ^D.
    std::u32string shown = IsControl(c) ? std::u32string{U'^', char32_t(c + 64)} : std::u32string(1, c);
    m_echoLine.insert(m_echoCursor, shown);
    out += m_echoLine.substr(m_echoCursor);
    m_echoCursor += shown.size();
    // The tail was printed again behind the new character, so the terminal cursor returns over it.
    Repeat(out, U'\b', DisplayWidth(m_echoLine, m_echoCursor));
}

void LineEditor::DeleteBackwards(std::u32string& out)
{
    if (m_cursor == 0) {
        out += U'\a';
        return;
    }
    size_t start = ClusterStartBefore(m_cursor);
    std::u32string cluster = m_line.substr(start, m_cursor - start);
    m_line.erase(start, cluster.size());
    m_cursor = start;
    if (!m_echo)
        return;
    size_t length = EchoLength(cluster);
    m_echoCursor -= length;
    m_echoLine.erase(m_echoCursor, length);
    int width = ClusterWidth(cluster);
    Repeat(out, U'\b', width);
    RedrawTail(width, out);
}

void LineEditor::DeleteForward(std::u32string& out)
{
    if (m_cursor >= m_line.size()) {
        out += U'\a';
        return;
    }
    size_t end = ClusterEndAfter(m_cursor);
    std::u32string cluster = m_line.substr(m_cursor, end - m_cursor);
    m_line.erase(m_cursor, cluster.size());
    if (!m_echo)
        return;
    m_echoLine.erase(m_echoCursor, EchoLength(cluster));
    RedrawTail(ClusterWidth(cluster), out);
}

void LineEditor::EraseLine(std::u32string& out)
{
    int width = DisplayWidth(m_echoLine);
    Repeat(out, U'\b', width);
    Repeat(out, U' ', width);
    Repeat(out, U'\b', width);
    m_line.clear();
    m_echoLine.clear();
    m_cursor = m_echoCursor = 0;
}

// Output for a terminal cursor standing where the line begins: the whole line, then back to the
// editing position.
std::string LineEditor::GetRedraw() const
{
    if (!m_echo)
        return std::string();
    std::u32string out = m_echoLine;
    Repeat(out, U'\b', DisplayWidth(m_echoLine, m_echoCursor));
    return Utf8(out);
}

bool LineEditor::ProcessInput(const char* data, int length, std::string& echo)
{
    std::u32string out;
    bool done = false;
    for (char32_t c : Decode(m_pending, data, length)) {
        switch (c) {
        case 3:
            m_interrupted = true;
            break;
        case 8:
            DeleteBackwards(out);
            break;
        case 13:
            // Taken before PushHistory, which clears m_line. Bytes after the carriage return go on
            // into the next line, so one call can complete several.
            m_completed += m_line + U"\r\n";
            PushHistory();
            out += U"\r\n";
            done = true;
            break;
        case 21:
        case 24:
            EraseLine(out);
            break;
        case 127:
            DeleteForward(out);
            break;
        case 4:
            // The character also enters the line, so the flag alone does not end it.
            m_endOfInput = true;
            Insert(c, out);
            break;
        default:
            Insert(c, out);
            break;
        }
    }
    echo = m_echo ? Utf8(out) : std::string();
    return done;
}

void LineEditor::Recall(size_t entry, std::u32string& out)
{
    if (entry == m_current)
        return;
    // Unfinished edits are stored before EraseLine clears them, so coming back to this entry shows
    // them again.
    m_entries[m_current] = Entry{m_line, m_echoLine};
    EraseLine(out);
    m_current = entry;
    m_line = m_entries[entry].line;
    m_echoLine = m_entries[entry].echo;
    out += m_echoLine;
    m_cursor = m_line.size();
    m_echoCursor = m_echoLine.size();
}

bool LineEditor::HandleKey(int key, bool modified, int repeat, std::string& echo)
{
    // False leaves `echo` untouched and tells the caller that the key was not used.
    if (modified)
        return false;
    std::u32string out;
    repeat = repeat < 1 ? 1 : repeat;
    switch (key) {
    case kBackspace:
        DeleteBackwards(out);
        break;
    case kDelete:
        DeleteForward(out);
        break;
    case kEnd:
        // The cursor moves right by printing the characters it passes; kRight does the same for
        // one cluster.
        out += m_echoLine.substr(m_echoCursor);
        m_cursor = m_line.size();
        m_echoCursor = m_echoLine.size();
        break;
    case kHome:
        Repeat(out, U'\b', DisplayWidth(m_echoLine, 0, m_echoCursor));
        m_cursor = m_echoCursor = 0;
        break;
    case kLeft: {
        if (m_cursor == 0) {
            out += U'\a';
            break;
        }
        size_t start = ClusterStartBefore(m_cursor);
        std::u32string cluster = m_line.substr(start, m_cursor - start);
        Repeat(out, U'\b', ClusterWidth(cluster));
        m_cursor = start;
        m_echoCursor -= EchoLength(cluster);
        break;
    }
    case kRight: {
        if (m_cursor >= m_line.size()) {
            out += U'\a';
            break;
        }
        size_t end = ClusterEndAfter(m_cursor);
        size_t length = EchoLength(m_line.substr(m_cursor, end - m_cursor));
        out += m_echoLine.substr(m_echoCursor, length);
        m_cursor = end;
        m_echoCursor += length;
        break;
    }
    case kUp:
    case kDown: {
        // Compared before subtracting, since size_t would wrap: from entry 5 a repeat of 2 goes to
        // 3 and a repeat of 10 stops at 0. Down stops at the last entry.
        size_t target = key == kUp ? (m_current > size_t(repeat) ? m_current - size_t(repeat) : 0)
                                   : std::min(m_current + size_t(repeat), m_entries.size() - 1);
        if (target == m_current)
            out += U'\a';
        else
            Recall(target, out);
        break;
    }
    default:
        return false;
    }
    echo = m_echo ? Utf8(out) : std::string();
    return true;
}

void LineEditor::PushHistory()
{
    // The finished line goes into the last slot even if it began as a recalled entry, which keeps
    // its own stored text.
    if (m_history)
        m_entries.back() = Entry{m_line, m_echoLine};
    m_line.clear();
    m_echoLine.clear();
    m_cursor = m_echoCursor = 0;
    if (!m_history)
        return;
    // The limit includes the empty slot added next, so the oldest entry goes first.
    if (m_entries.size() >= kHistoryEntries)
        m_entries.pop_front();
    m_entries.emplace_back();
    m_current = m_entries.size() - 1;
}

std::string LineEditor::GetCompletedText() const
{
    // Holds every line completed since the last Reset, each ending in CR LF; reading does not
    // remove them.
    return Utf8(m_completed);
}

std::string LineEditor::GetCurrentLine() const
{
    return Utf8(m_line);
}

LineEditor::~LineEditor()
{
    // Reset leaves the history alone, so its entries are wiped here.
    Reset();
    for (Entry& entry : m_entries) {
        Wipe(entry.line);
        Wipe(entry.echo);
    }
}

// A prompt's line is a password: nothing of it is left in freed memory.
void LineEditor::Wipe(std::u32string& text)
{
    // The capacity is wiped, not the size, because a shortened string keeps earlier characters
    // past its end.
    WipeBytes(&text[0], text.capacity() * sizeof(char32_t));
    text.clear();
}

void LineEditor::Reset()
{
    Wipe(m_completed);
    Wipe(m_line);
    Wipe(m_echoLine);
    m_cursor = m_echoCursor = 0;
    m_interrupted = false;
}

}  // namespace Halyard
