// What an FTP client reads from its control connection, without any state
// of the connection: RFC 959 replies assembled from received bytes, and the
// texts of single replies (greeting zone, FEAT, SIZE, PWD, system type).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One complete reply: code 100..599 and its lines without line ends.
struct FtpReply {
    int code = 0;
    std::vector<std::string> lines;

    // The lines joined with "\r\n".
    std::string Text() const;
    bool IsPreliminary() const { return code >= 100 && code < 200; }
    bool IsSuccess() const { return code >= 200 && code < 300; }
    bool IsIntermediate() const { return code >= 300 && code < 400; }
};

// Assembles replies from the control connection's bytes: lines end in
// CR LF or a bare LF, a "ddd-" line opens a multi-line reply that ends at
// the line starting "ddd ". A line or reply over the limits, or a reply
// that does not start with three digits, makes the stream bad for good.
class FtpReplyReader {
public:
    static const size_t kMaxLine = 8192;
    static const size_t kMaxReplyLines = 4096;

    void Feed(const char* data, size_t length);
    // The next complete reply, if any.
    bool Next(FtpReply& reply);
    bool IsBad() const { return m_bad; }
    // Bytes of a reply not yet complete.
    bool HasPartial() const { return !m_line.empty() || !m_current.lines.empty(); }
    void Reset();

private:
    void TakeLine(std::string& line);

    std::string m_line;
    FtpReply m_current;
    std::vector<FtpReply> m_done;
    size_t m_doneAt = 0;
    bool m_bad = false;
};

// What FEAT listed.
struct FtpFeatures {
    bool utf8 = false;
    bool machineListing = false;  // MLST (servers that have it have MLSD)
    bool epsv = false;
    bool restStream = false;
    bool size = false;
    bool mfmt = false;   // sets a file's modification time
    bool mdtm = false;
    std::string mlstFacts;
};

// Feature lines are those of the reply that start with a blank.
FtpFeatures ParseFeatures(const FtpReply& reply);

// The zone abbreviation of a greeting whose last line ends its date with
// ") ready" ("(Tue Jan 02 10:15:00 EST 2024) ready" gives "EST"), else empty.
std::string GreetingZone(const std::string& lastLine);

// A text that may go into a command: no CR, LF or NUL.
bool IsSafeArgument(const std::string& text);

// "213 <decimal>"; false for anything else or a number over 64 bits.
bool ParseSizeReply(const std::string& line, uint64_t* size);

// The quoted path of a 257 reply, doubled quotes undone; false without one.
bool ParseDirectoryReply(const std::string& line, std::string* path);

// The remote operating-system type a SYST reply names; false with type 0
// when it names none.
bool MapSystemReply(const char* reply, size_t length, bool utf8, int* type);
