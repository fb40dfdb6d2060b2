// Reading FTP replies from control-connection bytes, and the texts taken
// from single replies: greeting zone, FEAT, SIZE, PWD, SYST.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filesystems/ftp/ftp_replies.h"

namespace {

// Feeds the bytes in slices of the given size and takes out the finished replies after each one,
// as a caller reading from a socket would. The last slice is cut to what is left. The piece must
// be above zero, or the loop would not advance.
std::vector<FtpReply> ReadAll(const std::string& bytes, size_t piece, bool* bad)
{
    FtpReplyReader reader;
    std::vector<FtpReply> replies;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        reader.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
        FtpReply reply;
        while (reader.Next(reply))
            replies.push_back(reply);
    }
    *bad = reader.IsBad();
    return replies;
}

TEST(FtpReplyReader, AssemblesReplies)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> codes;
        size_t lastLines;
        bool bad;
    };
    // A multi-line reply ends only at a line with its own code followed by a blank. So "211-not
    // the end" and "220 not the end" stay inside their replies, which count 4 and 3 lines. A bare
    // line feed ends a line too. The case with a NUL passes its length, 9, because the literal
    // would otherwise stop at the NUL.
    const Case cases[] = {
        {"single", "220 ready\r\n", {220}, 1, false},
        {"bare_lf", "220 ready\n331 pass\n", {220, 331}, 1, false},
        {"code_alone", "200\r\n", {200}, 1, false},
        {"multi_line", "211-Features:\r\n EPSV\r\n211-not the end\r\n211 End\r\n", {211}, 4, false},
        {"multi_line_other_code_inside", "230-Hello\r\n220 not the end\r\n230 done\r\n", {230}, 3, false},
        {"incomplete", "220 rea", {}, 0, false},
        {"letters_for_code", "abc hello\r\n", {}, 0, true},
        {"two_digits", "22 hello\r\n", {}, 0, true},
        {"code_out_of_range", "620 hello\r\n", {}, 0, true},
        {"no_blank_after_code", "2201 hello\r\n", {}, 0, true},
        {"line_over_limit", "220 " + std::string(FtpReplyReader::kMaxLine + 10, 'x') + "\r\n", {}, 0, true},
        {"nul_inside", std::string("220 a\0b\r\n", 9), {220}, 1, false},
    };
    for (const Case& c : cases) {
        // One byte at a time splits CR from LF and cuts codes apart, and seven cuts at uneven
        // places. The outcome must not depend on how the bytes arrive.
        for (size_t piece : {size_t(1), size_t(7), size_t(1) << 20}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            bool bad = false;
            std::vector<FtpReply> replies = ReadAll(c.bytes, piece, &bad);
            EXPECT_EQ(bad, c.bad);
            std::vector<int> codes;
            for (const FtpReply& r : replies)
                codes.push_back(r.code);
            EXPECT_EQ(codes, c.codes);
            if (!replies.empty()) {
                EXPECT_EQ(replies.back().lines.size(), c.lastLines);
            }
        }
    }
}

TEST(FtpReplyReader, RefusesEndlessMultiLineReply)
{
    FtpReplyReader reader;
    std::string line = "211-x\r\n";
    // The loop can feed one line more than kMaxReplyLines. Since "211-x" never closes the reply,
    // only that limit keeps the reader from storing lines without end.
    for (size_t i = 0; i <= FtpReplyReader::kMaxReplyLines && !reader.IsBad(); ++i)
        reader.Feed(line.data(), line.size());
    EXPECT_TRUE(reader.IsBad());
    FtpReply reply;
    // A reader gone bad hands out nothing, not even the lines it had collected.
    EXPECT_FALSE(reader.Next(reply));
}

TEST(FtpReplies, GreetingZone)
{
    struct Case {
        const char* line;
        const char* zone;
    };
    // The zone is the word between the time and the year, so a date without one gives an empty
    // text. "garbage that is twenty-eight" has 28 characters, as many as "Tue Jan 02 10:15:00 EST
    // 2024", so length alone must not pass for a date. A closing parenthesis with no opening one
    // must not be searched past the start.
    const Case cases[] = {
        {"220 Server (Tue Jan 02 10:15:00 EST 2024) ready", "EST"},
        {"220 (Tue Jan 02 10:15:00 EST 2024) ready", "EST"},
        {"220 (vsFTPd 3.0.3)", ""},
        {"220 (Tue Jan 02 10:15:00 2024) ready", ""},
        {") ready", ""},
        {"220 ProFTPD Server (Mon Dec 18 22:45:00 UTC 2026) ready.", "UTC"},
        {"220 xx(garbage that is twenty-eight) ready", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GreetingZone(c.line), c.zone) << c.line;
}

TEST(FtpReplies, Features)
{
    FtpReply proftpd;
    proftpd.code = 211;
    proftpd.lines = {"211-Features:", " EPSV", " MLST modify*;perm*;size*;type*;", " REST STREAM", " SIZE",
                     " UTF8", " MFMT", "211 End"};
    FtpFeatures f = ParseFeatures(proftpd);
    EXPECT_TRUE(f.mfmt);
    EXPECT_TRUE(f.utf8);
    EXPECT_TRUE(f.machineListing);
    EXPECT_TRUE(f.epsv);
    EXPECT_TRUE(f.restStream);
    EXPECT_TRUE(f.size);
    // The facts are kept as the server wrote them, with the asterisks that mark the enabled ones.
    EXPECT_EQ(f.mlstFacts, "modify*;perm*;size*;type*;");

    FtpReply vsftpd;
    vsftpd.code = 211;
    vsftpd.lines = {"211-Features:", " EPRT", " EPSV", " MDTM", " PASV", " REST STREAM", " SIZE", " TVFS",
                    "211 End"};
    f = ParseFeatures(vsftpd);
    // MDTM reads a time and MFMT sets one, so one must not imply the other.
    EXPECT_TRUE(f.mdtm);
    EXPECT_FALSE(f.mfmt);
    EXPECT_FALSE(f.utf8);
    EXPECT_FALSE(f.machineListing);
    // A feature line needs the leading blank.
    FtpReply unindented;
    unindented.lines = {"211-Features:", "UTF8", "MLST size;", "211 End"};
    f = ParseFeatures(unindented);
    EXPECT_FALSE(f.utf8);
    EXPECT_FALSE(f.machineListing);
}

TEST(FtpReplies, SizeAndDirectory)
{
    struct SizeCase {
        const char* line;
        bool ok;
        uint64_t size;
    };
    // 18446744073709551615 is the largest 64-bit value. One more must be refused, as wrapping
    // would report 0. Only digits may follow the code, so a sign, trailing letters or nothing at
    // all fail as well.
    const SizeCase sizes[] = {
        {"213 5000", true, 5000},
        {"213 18446744073709551615", true, UINT64_MAX},
        {"213 18446744073709551616", false, 0},
        {"213 12abc", false, 0},
        {"213 ", false, 0},
        {"213 -5", false, 0},
        {"550 no such file", false, 0},
    };
    for (const SizeCase& c : sizes) {
        uint64_t size = 0;
        EXPECT_EQ(ParseSizeReply(c.line, &size), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(size, c.size) << c.line;
        }
    }
    std::string path;
    EXPECT_TRUE(ParseDirectoryReply("257 \"/srv/tree\" is the current directory", &path));
    EXPECT_EQ(path, "/srv/tree");
    // Inside the quoted path a doubled quote stands for one quote, and the first single one ends
    // the path. What follows it is ignored.
    EXPECT_TRUE(ParseDirectoryReply("257 \"/a \"\"quoted\"\" name\" created", &path));
    EXPECT_EQ(path, "/a \"quoted\" name");
    EXPECT_FALSE(ParseDirectoryReply("257 \"/unterminated", &path));
    EXPECT_FALSE(ParseDirectoryReply("257 no quotes", &path));
}

TEST(FtpReplies, SafeArguments)
{
    EXPECT_TRUE(IsSafeArgument("sub dir/file name.txt"));
    // A line feed would end the command, and the server would read "DELE x" as a second one.
    // Blanks and slashes are fine, since a path runs to the end of its line.
    EXPECT_FALSE(IsSafeArgument("file\r\nDELE x"));
    EXPECT_FALSE(IsSafeArgument("file\nx"));
    // The length is given because the literal alone would end at the NUL and test only "a".
    EXPECT_FALSE(IsSafeArgument(std::string("a\0b", 3)));
}

}  // namespace
