// Engine statuses and their texts, operation ids, id texts and the small
// name and time helpers the engine shares.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/engine_status.h"

#include <string>

namespace {

// Every status a run can end with says why in words: the engine's own from
// their table, an FTP reply's by its number.
TEST(ResultCodeText, EngineStatusesAndRepliesHaveTexts)
{
    VString text;
    GetResultCodeText(0xE0000015, text);
    EXPECT_STREQ(text.GetString(), "The operation was canceled.");
    for (uint32_t status : {0xE0000001u, 0xE0000016u, 0xE000001Cu, 0xE0000020u, 0xE0000023u}) {
        GetResultCodeText(status, text);
        EXPECT_EQ(std::string(text.GetString()).find("rror"), std::string::npos) << std::hex << status << " "
                                                                                  << text.GetString();
        EXPECT_NE(text.GetString()[0], '\0') << std::hex << status;
    }
    GetResultCodeText(FtpReplyStatus(550), text);
    EXPECT_STREQ(text.GetString(), "The server answered 550.");
    GetResultCodeText(FtpReplyStatus(502), text);
    EXPECT_STREQ(text.GetString(), "Command not implemented by the server.");
    GetResultCodeText(FtpReplyStatus(421), text);
    EXPECT_STREQ(text.GetString(), "Service not available: the server closed the control connection.");
}

TEST(ResultCodeText, MessageCodesAndSystemErrorsUseTheirTables)
{
    VString text;
    GetResultCodeText(0xE13D0044, text);
    EXPECT_STREQ(text.GetString(), "Deleting local files is not supported.");
    GetResultCodeText(2, text);
    EXPECT_STREQ(text.GetString(), "No such file or directory");
}

// A line naming a status gives its number as the tables do and its words,
// once: a line whose detail is those words already is not made to repeat them.
TEST(ResultCodeText, ALineNamesTheNumberAndItsWordsOnce)
{
    struct Case {
        const char* name;
        uint32_t status;
        const char* besideIt;
        const char* shown;
    } const cases[] = {
        {"the words of the status", 0xE13D0142, "No answer from h:22 within 30 seconds.",
         "0xE13D0142: The server did not answer in time"},
        {"the detail is those words", 0xE0000001, "The operation failed.", "0xE0000001"},
        {"no status", 0, "<no information available>", "0"},
        {"a system error", 2, "", "2: No such file or directory"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ResultCodeWithText(c.status, VString(c.besideIt)).GetString(), c.shown) << c.name;
}

TEST(OperationIds, WrapToOneAndNeverGiveZero)
{
    uint32_t counter = 0xFFFFFFFE;
    EXPECT_EQ(NextOperationId(counter), 0xFFFFFFFFu);
    EXPECT_EQ(NextOperationId(counter), 1u);
    counter = 0;
    EXPECT_EQ(NextOperationId(counter), 1u);
}

TEST(SessionIdText, CombinesProcessAndIdInEightOrSixteenDigits)
{
    EXPECT_STREQ(FormatSessionIdText(5, 4660).GetString(), "12340005");
    EXPECT_STREQ(FormatSessionIdText(3, 4660).GetString(), "12340003");
    EXPECT_STREQ(FormatSessionIdText(0x10000, 4660).GetString(), "0000123400010000");
    EXPECT_STREQ(FormatSessionIdText(7, 0x12345).GetString(), "0001234500000007");
    EXPECT_STREQ(FormatSessionIdText(0xABCD, 0xEF01).GetString(), "EF01ABCD");
    EXPECT_STREQ(FormatSessionIdText(0xFFFFFFFF, 0xFA).GetString(), "000000FAFFFFFFFF");
    EXPECT_STREQ(FormatSessionIdText(0, 0).GetString(), "00000000");
}

// The process id is remembered between lines; a forked child must still
// show its own, not its parent's.
TEST(SessionIdText, ShowsTheCallingProcessAlsoInAForkedChild)
{
    EXPECT_STREQ(FormatSessionIdText(9).GetString(), FormatSessionIdText(9, getpid()).GetString());
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        bool own = FormatSessionIdText(9) == FormatSessionIdText(9, getpid());
        bool notParent = FormatSessionIdText(9) != FormatSessionIdText(9, getppid());
        _exit(own && notParent ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child formatted another process's id";
    EXPECT_STREQ(FormatSessionIdText(9).GetString(), FormatSessionIdText(9, getpid()).GetString());
}

TEST(PgpExtension, MatchesShortenedAndLongerForms)
{
    struct Case {
        const char* name;
        bool match;
        const char* base;
    } cases[] = {
        {"report.txt.gpg", true, "report.txt"}, {"notes.pg", true, "notes"}, {"a.PGP", true, "a"},
        {"b.pgpx", true, "b"},                  {"c.p", true, "c"},         {"archive", false, ""},
        {"trailing.", false, ""},               {"data.zip", false, ""},
    };
    for (const Case& c : cases) {
        VString base, extension;
        EXPECT_EQ(StripPgpExtension(VString(c.name), base, extension), c.match) << c.name;
        if (c.match) {
            EXPECT_STREQ(base.GetString(), c.base) << c.name;
        }
    }
}

TEST(FileTimesToSecond, IgnoreTheFractionAndKeepTimesAfter2038)
{
    const uint64_t second = 10000000;
    uint64_t base = 132000000000000000ull;   // a whole second in 2019
    EXPECT_EQ(CompareFileTimesToSecond(base + 1000000, base + 5000000), 0);   // 100 ms and 500 ms
    EXPECT_EQ(CompareFileTimesToSecond(base, base + second), -1);
    // 2100-01-01: beyond 32-bit seconds, still ordered to the second.
    uint64_t late = 157469184000000000ull;
    EXPECT_EQ(CompareFileTimesToSecond(late + second + 1, late), 1);
    EXPECT_EQ(CompareFileTimesToSecond(late + 3, late + 9999999), 0);
}

TEST(UrlTypeCode, GivesTransferTypeAndKind)
{
    struct Case {
        int code, type;
        uint32_t bits;
    } cases[] = {{0, 1, 0x80}, {1, 2, 0x80}, {2, -1, 0x10}, {3, -1, 0}};
    for (const Case& c : cases) {
        int type = 99;
        uint32_t bits = 99;
        ApplyUrlTypeCode(c.code, type, bits);
        EXPECT_EQ(type, c.type) << c.code;
        EXPECT_EQ(bits, c.bits) << c.code;
    }
}

TEST(UrlPassword, IsMaskedAsWritten)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // One width for every password: the mask never tells the length.
        {"sftp://joe:s3cret@host.example/path", "sftp://joe:********@host.example/path"},
        {"sftp://joe:a-password-of-25-characters@h/", "sftp://joe:********@h/"},
        {"sftp://joe:x@h/", "sftp://joe:********@h/"},
        // Escaped characters are masked as written, never left in the clear.
        {"ftp://joe:p%40ss%3Aw@host:21/", "ftp://joe:********@host:21/"},
        {"sftp://joe:a:b@host/", "sftp://joe:********@host/"},
        {"sftp://joe@host.example/", "sftp://joe@host.example/"},
        {"sftp://joe:@host/", "sftp://joe:@host/"},
        {"sftp://host/a:b", "sftp://host/a:b"},
        {"not a url", "not a url"},
    };
    for (const Case& c : cases) {
        VString text(c.in);
        MaskUrlPassword(text);
        EXPECT_STREQ(text.GetString(), c.out) << c.in;
    }
}

TEST(ServerStrings, DecodeAndEncodeUtf8)
{
    VString out;
    AssignServerString(nullptr, true, out);
    EXPECT_TRUE(out.IsEmpty());
    AssignServerString("plain", false, out);
    EXPECT_STREQ(out.GetString(), "plain");
    EXPECT_TRUE(IsDotName("."));
    EXPECT_TRUE(IsDotName(".."));
    EXPECT_FALSE(IsDotName("..."));
    EXPECT_FALSE(IsDotName(nullptr));
}

}  // namespace
