// Control-connection bytes as the FTP engine reads them: replies assembled
// in two different splits must agree, and each reply's text goes through
// the FEAT, greeting, SIZE, PWD, SYST and one-time-password readers.
#include "filesystems/ftp/ftp_replies.h"
#include "filesystems/ftp/one_time_password.h"
#include "fuzz_support.h"

namespace {

// Collects the replies as the pieces complete them. A `piece` of zero would keep the loop from
// advancing; the last piece may be shorter: 7 bytes in pieces of 3 go in as 3, 3 and 1.
std::vector<FtpReply> Read(const char* text, size_t size, size_t piece, bool* bad)
{
    FtpReplyReader reader;
    std::vector<FtpReply> replies;
    for (size_t at = 0; at < size; at += piece) {
        reader.Feed(text + at, std::min(piece, size - at));
        FtpReply reply;
        // One piece can complete several replies, so the reader is drained before the next is fed.
        while (reader.Next(reply))
            replies.push_back(reply);
    }
    *bad = reader.IsBad();
    return replies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    bool badWhole = false, badSplit = false;
    // Empty input still needs a nonzero piece, hence the 1.
    std::vector<FtpReply> whole = Read(text, size, size ? size : 1, &badWhole);
    std::vector<FtpReply> split = Read(text, size, 3, &badSplit);
    // Equal counts also let the loop below index `split` with the same i.
    if (badWhole != badSplit || whole.size() != split.size())
        abort();
    for (size_t i = 0; i < whole.size(); ++i) {
        const FtpReply& reply = whole[i];
        if (reply.code < 100 || reply.code > 599 || reply.lines.empty() || reply.lines != split[i].lines)
            abort();
        FtpFeatures features = ParseFeatures(reply);
        (void)features;
        // back() needs a line, which the check above has ensured.
        const std::string& last = reply.lines.back();
        if (GreetingZone(last).size() > 3)
            abort();
        uint64_t value = 0;
        ParseSizeReply(last, &value);
        std::string path;
        if (ParseDirectoryReply(last, &path) && path.size() > last.size())
            abort();
        int type = -1;
        MapSystemReply(last.data(), last.size(), true, &type);
        OneTimePassword otp;
        // The seed, 1 to 16 characters, is checked only when a challenge was found.
        if (otp.FindChallenge(reply.Text()) && (otp.seed().empty() || otp.seed().size() > 16))
            abort();
    }
    return 0;
}
