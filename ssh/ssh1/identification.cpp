/*
 * Assembles the server's lines byte by byte, checks the version in a line that starts with "SSH-"
 * and builds the client's answer. Feed returns at each line end and leaves the line in place, so
 * the caller must call ClearLine before it feeds on after kOtherLine.
 */
#include "ssh/ssh1/identification.h"

#include <cctype>
#include <cstdlib>

namespace SSH1 {

namespace {
const size_t kMaxLine = 255;
}

IdentificationReader::Result IdentificationReader::Feed(const unsigned char* data, size_t length, size_t* pos)
{
    while (*pos < length) {
        const unsigned char c = data[(*pos)++];
        if (c == '\r')
            continue;
        if (c != '\n') {
            m_line.push_back(char(c));
            if (m_line.size() > kMaxLine)
                return kTooLong;
            continue;
        }
        if (m_line.compare(0, 4, "SSH-") != 0)
            return kOtherLine;
        return Check();
    }
    return kNeedMore;
}

IdentificationReader::Result IdentificationReader::Check()
{
    const size_t dash = m_line.find('-', 4);
    if (dash == std::string::npos)
        return kBadShape;
    m_version = m_line.substr(4, dash - 4);
    const std::string& v = m_version;
    // The size test comes first so that v[2] exists.
    if (v.size() <= 2 || !isdigit(static_cast<unsigned char>(v[0])) || v[1] != '.' ||
        !isdigit(static_cast<unsigned char>(v[2])))
        return kBadShape;
    const long major = std::strtol(v.c_str(), nullptr, 10);
    const long minor = std::strtol(v.c_str() + 2, nullptr, 10);
    if (major != 1 || minor <= 2)
        return kVersionMismatch;
    // Only the first digit is kept: "SSH-1.99-x" has version "1.99", minor number 99 and minor
    // digit 9.
    m_minorDigit = v[2] - '0';
    return kIdentified;
}

std::string IdentificationReader::Answer(const std::string& own, int serverMinorDigit, const std::string& override)
{
    if (!override.empty())
        return override + "\n";
    std::string line = own;
    // Index 6 is the minor digit of "SSH-1.5-1.0": a server digit of 3 gives "SSH-1.3-1.0", while
    // 9 leaves the 5.
    if (line.size() > 6 && serverMinorDigit + '0' < line[6])
        line[6] = char('0' + serverMinorDigit);
    return line + "\n";
}

}  // namespace SSH1
