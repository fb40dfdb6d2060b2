/*
 * Turns the bytes of an FTP control connection into whole replies and pulls single facts out of
 * their text. Feed cuts the bytes into lines, TakeLine groups the lines into replies, and Next
 * hands these out in arrival order. Once the stream is bad, Feed ignores input until Reset, while
 * replies finished earlier can still be fetched. The remaining functions keep no state and work on
 * one reply or line that the caller passes in.
 */
#include "filesystems/ftp/ftp_replies.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "foundation/text/utf8_strings.h"
#include "foundation/text/vstring.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Accepts "220", "220 text" and "220-text", but not "2200" or "620 text". The limit on the first
// digit keeps codes within 100 to 599.
bool StartsWithCode(const std::string& line)
{
    return line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) && line[0] >= '1' &&
           line[0] <= '5' && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

}  // namespace

std::string FtpReply::Text() const
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

void FtpReplyReader::Reset()
{
    m_line.clear();
    m_current = FtpReply();
    m_done.clear();
    m_doneAt = 0;
    m_bad = false;
}

void FtpReplyReader::Feed(const char* data, size_t length)
{
    // An unfinished line stays in m_line between calls, so a line, or even its CR LF pair, may be
    // split over two reads.
    for (size_t i = 0; i < length && !m_bad; ++i) {
        char c = data[i];
        if (c == '\n') {
            // One CR before the LF belongs to the line end. A CR anywhere else stays in the text
            // and, like this one, counts towards kMaxLine.
            if (!m_line.empty() && m_line.back() == '\r')
                m_line.pop_back();
            TakeLine(m_line);
            m_line.clear();
        } else if (m_line.size() >= kMaxLine) {
            m_bad = true;
        } else {
            m_line += c;
        }
    }
}

void FtpReplyReader::TakeLine(std::string& line)
{
    // No stored lines means that this line opens a reply and must carry a code.
    if (m_current.lines.empty()) {
        if (!StartsWithCode(line)) {
            m_bad = true;
            return;
        }
        m_current.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        m_current.lines.push_back(line);
        if (line.size() == 3 || line[3] == ' ') {
            m_done.push_back(std::move(m_current));
            // A moved-from reply has unspecified contents. The fresh one guarantees the empty line
            // list that marks the start of the next reply.
            m_current = FtpReply();
        }
        return;
    }
    // A reply may hold 4096 lines. One more makes the stream bad, even if it would have ended the
    // reply.
    if (m_current.lines.size() >= kMaxReplyLines) {
        m_bad = true;
        return;
    }
    // Only the opening code followed by a blank or nothing ends the reply. After "230-Welcome",
    // the lines "230-more" and "226 text" are still content, and "230 Done" is the end.
    bool last = line.size() >= 3 && line.compare(0, 3, m_current.lines[0], 0, 3) == 0 &&
                (line.size() == 3 || line[3] == ' ');
    m_current.lines.push_back(line);
    if (last) {
        m_done.push_back(std::move(m_current));
        m_current = FtpReply();
    }
}

bool FtpReplyReader::Next(FtpReply& reply)
{
    if (m_doneAt >= m_done.size())
        return false;
    reply = std::move(m_done[m_doneAt++]);
    // Entries are taken by index instead of being erased from the front; the vector is emptied
    // once all have been handed out.
    if (m_doneAt == m_done.size()) {
        m_done.clear();
        m_doneAt = 0;
    }
    return true;
}

FtpFeatures ParseFeatures(const FtpReply& reply)
{
    FtpFeatures features;
    for (const std::string& line : reply.lines) {
        // This also passes over the opening "211-" and closing "211 " lines, which start with a
        // digit.
        if (line.empty() || line[0] != ' ')
            continue;
        std::string feature = line.substr(1);
        std::string name = feature.substr(0, feature.find(' '));
        for (char& c : name)
            c = char(toupper(static_cast<unsigned char>(c)));
        if (name == "UTF8")
            features.utf8 = true;
        else if (name == "MLST" || name == "MLSD") {
            // Either name turns machine listings on, but only MLST carries facts: "MLST
            // size*;modify*;" leaves "size*;modify*;" after the five characters of "MLST ".
            features.machineListing = true;
            if (name == "MLST" && feature.size() > 5)
                features.mlstFacts = feature.substr(5);
        } else if (name == "EPSV")
            features.epsv = true;
        else if (name == "SIZE")
            features.size = true;
        else if (name == "MFMT")
            features.mfmt = true;
        else if (name == "MDTM")
            features.mdtm = true;
        else if (name == "REST" && strcasecmp(feature.c_str(), "REST STREAM") == 0)
            features.restStream = true;
    }
    return features;
}

std::string GreetingZone(const std::string& lastLine)
{
    size_t at = lastLine.rfind(") ready");
    if (at == std::string::npos || lastLine.size() <= 27 || at < 28)
        return std::string();
    // "Tue Jan 02 10:15:00 EST 2024" is exactly 28 characters long. A zone of another length
    // shifts this window, so the scan below fails and the result is empty.
    std::string date = lastLine.substr(at - 28, 28);
    char weekday[4] = {0}, month[4] = {0}, zone[4] = {0};
    int day = 0, hour = 0, minute = 0, second = 0, year = 0;
    // %3c writes no terminator; the zeroed fourth byte of each array supplies it.
    if (sscanf(date.c_str(), "%3c %3c %d %d:%d:%d %3c %d", weekday, month, &day, &hour, &minute, &second, zone,
               &year) != 8)
        return std::string();
    return std::string(zone, strnlen(zone, 3));
}

bool IsSafeArgument(const std::string& text)
{
    // The explicit length 3 keeps the NUL in the set, where a plain C string would end before it.
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool ParseSizeReply(const std::string& line, uint64_t* size)
{
    if (line.size() < 5 || line.compare(0, 4, "213 ") != 0)
        return false;
    size_t at = 4;
    while (at < line.size() && line[at] == ' ')
        ++at;
    if (at == line.size() || !IsDigit(line[at]))
        return false;
    uint64_t value = 0;
    for (; at < line.size() && IsDigit(line[at]); ++at) {
        unsigned digit = unsigned(line[at] - '0');
        // Tested before multiplying, so value never wraps. With value 1844674407370955161 a final
        // digit 5 still fits and a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    // Only blanks and tabs may follow the number: "213 1024 bytes" is refused, and *size stays
    // untouched.
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (at != line.size())
        return false;
    *size = value;
    return true;
}

bool ParseDirectoryReply(const std::string& line, std::string* path)
{
    size_t open = line.find('"');
    if (open == std::string::npos)
        return false;
    std::string out;
    for (size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            out += line[i];
            continue;
        }
        // Two quotes in a row stand for one, a single quote ends the path: 257 "/a""b" created
        // gives /a"b. Without a closing quote, *path is not written.
        if (i + 1 < line.size() && line[i + 1] == '"') {
            out += '"';
            ++i;
            continue;
        }
        *path = out;
        return true;
    }
    return false;
}

bool MapSystemReply(const char* reply, size_t length, bool utf8, int* type)
{
    *type = 0;
    if (reply == nullptr)
        return false;
    // The text may end at a NUL before length, and it need not be terminated within length.
    length = strnlen(reply, length);
    if (length <= 3)
        return false;
    std::string rest(reply + 3, length - 3);
    VString text = utf8 ? VString(Utf8ToUnicode(rest.c_str(), rest.size())) : VString(rest.c_str());
    text.TrimLeft();
    // The rules are in upper case, so "215 Windows_NT" matches as "WINDOWS_NT" and gives type 3.
    text.MakeUpper();
    const char* t = text.GetString();
    struct Rule {
        bool prefix;
        const char* text;
        int type;
    };
    static const Rule rules[] = {
        {true, "PSOS", 6},          {true, "MVS", 7},
        {true, "NETWARE", 8},       {true, "VOS", 9},
        {true, "VM ", 10},          {true, "OS/400", 11},
        {true, "OS 4690", 4},       {true, "SOS", 12},
        {false, "UNIX", 1},         {false, "VMS", 2},
        {false, "WINDOWS_NT", 3},   {false, "WINDOWS_95", 3},
        {false, "WIN32", 3},        {false, "MSDOS", 4},
        {false, "OS/2", 4},         {false, "MACOS", 5},
        {false, "CONNECT:ENTERPRISE FOR UNIX", 1},
    };
    // The first match wins. The prefix rules come first and look only at the start of the text;
    // the others match anywhere in it.
    for (const Rule& rule : rules) {
        bool match = rule.prefix ? strncmp(t, rule.text, strlen(rule.text)) == 0 : strstr(t, rule.text) != nullptr;
        if (match) {
            *type = rule.type;
            return true;
        }
    }
    return false;
}
