// The identification exchange of an SSH protocol 1.5 client: collects the
// server's lines, accepts versions 1.3 to 1.99 and builds the answer line.
#pragma once

#include <cstddef>
#include <string>

namespace SSH1 {

class IdentificationReader {
public:
    enum Result {
        kNeedMore,        // every byte consumed, no complete line yet
        kOtherLine,       // a line before the identification: see Line()
        kIdentified,      // see Version(); consumed stops after its LF
        kTooLong,         // a line above 255 characters
        kBadShape,        // not "SSH-" digit '.' digit ... '-'
        kVersionMismatch  // right shape, not 1.3 to 1.99
    };

    // Reads from data[*pos] on, moving *pos past what was consumed.
    Result Feed(const unsigned char* data, size_t length, size_t* pos);

    const std::string& Line() const { return m_line; }        // current or last line, without CR/LF
    const std::string& Version() const { return m_version; }  // e.g. "1.5"
    int MinorDigit() const { return m_minorDigit; }
    void ClearLine() { m_line.clear(); }

    // The line to send (LF added): `own` with its minor digit lowered to
    // the server's, or the override unchanged when one is set.
    static std::string Answer(const std::string& own, int serverMinorDigit, const std::string& override);

private:
    Result Check();

    std::string m_line;
    std::string m_version;
    int m_minorDigit = 0;
};

const char* const kOwnIdentification = "SSH-1.5-1.0";
const char* const kAcceptedVersions = "1.3 - 1.99";

}  // namespace SSH1
