/*
 * Exercises small text, file and time helpers, mostly through tables that pair an input with the
 * exact expected result. Path macros are expanded from a fixed sample time, so the results do not
 * depend on the clock. The folder and trace tests work on real files. The locale is process-wide,
 * so the time test fixes it first and puts the old one back at its end.
 */
#include "foundation/base/small_utils.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "foundation/containers/buffer.h"
#include "foundation/files/folder_compare.h"
#include "foundation/text/hex_dump.h"
#include "foundation/files/path_macros.h"
#include "foundation/reports/report_message.h"
#include "foundation/files/scramble.h"
#include "foundation/text/string_array.h"
#include "foundation/time/time_functions.h"
#include "support/process.h"
#include "support/temp_dir.h"

using twtest::TempDir;

namespace {

// Uses single-digit date and time fields, which makes missing zero padding visible: 7 must print
// as 07, and 42 milliseconds as 042. 7 March 2015 is a Saturday, day 6 when Sunday is 0.
VSystemTime SampleTime()
{
    VSystemTime t = {};
    t.wYear = 2015;
    t.wMonth = 3;
    t.wDay = 7;
    t.wDayOfWeek = 6;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 4;
    t.wMilliseconds = 42;
    return t;
}

TEST(PathMacros, Expansion)
{
    VSystemTime t = SampleTime();
    setenv("TW_MACRO_DIR", "/logs", 1);
    // Case matters in the macro letters: %M is the month and %m the minute, %Y has four digits and
    // %y two. Colons in a host become underscores, so ::1 turns into __1. A longer name between
    // percent signs is an environment variable.
    struct Case {
        const char* pattern;
        const char* host;
        const char* session;
        uint32_t port;
        const char* expanded;
    } cases[] = {
        {"%D.log", nullptr, nullptr, 0, "07.log"},
        {"%Y-%y-%M-%D %h:%m:%s.%t", nullptr, nullptr, 0, "2015-15-03-07 09:05:04.042"},
        {"%H_%P", "::1", nullptr, 22, "__1_22"},
        {"%S 100%%", "h", "My Session", 0, "My Session 100%"},
        {"%TW_MACRO_DIR%/%Y", nullptr, nullptr, 0, "/logs/2015"},
    };
    for (const Case& c : cases) {
        VReportMessageParams errors;
        EXPECT_EQ(VString(c.expanded), ExpandPathMacros(VString(c.pattern), errors, c.host, c.session, &t, c.port))
            << c.pattern;
        EXPECT_EQ(0u, errors.GetCode()) << c.pattern;
    }
    EXPECT_TRUE(ExpandedPathEquals(VString("/LOGS/%D.LOG"), VString("/logs/07.log"), nullptr, nullptr, &t));
}

TEST(PathMacros, Errors)
{
    VSystemTime t = SampleTime();
    // A macro whose value is missing is an error: a port of 0 or a null host. In x%qy%z the letter
    // q is no macro, so the text up to the next percent is taken as a variable name and reported
    // with both signs.
    struct Case {
        const char* pattern;
        const char* host;
        uint32_t code;
        const char* argument;
    } cases[] = {
        {"%P", nullptr, kErrorBadPathMacro, "%P"},
        {"a%H", nullptr, kErrorBadPathMacro, "%H"},
        {"x%qy%z", "h", kErrorBadPathMacro, "%qy%"},
        {"end%", nullptr, kErrorUnmatchedPercent, nullptr},
    };
    for (const Case& c : cases) {
        VReportMessageParams errors;
        EXPECT_TRUE(ExpandPathMacros(VString(c.pattern), errors, c.host, nullptr, &t, 0).IsEmpty()) << c.pattern;
        EXPECT_EQ(c.code, errors.GetCode()) << c.pattern;
        if (c.argument) {
            ASSERT_EQ(1u, errors.GetArguments().GetCount());
            EXPECT_EQ(VString(c.argument), errors.GetArguments()[0]) << c.pattern;
        }
    }
    VReportMessageParams errors;
    ExpandPathMacros(VString("%P"), errors, nullptr, nullptr, &t, 0);
    EXPECT_STREQ("The substitution could not be made for the following variable because the variable '%P' "
                 "is not valid.",
                 errors.GetTextNoNewline());
}

TEST(PathMacros, HomeFolders)
{
    VSystemTime t = SampleTime();
    // "~" is $HOME, as the shell takes it (the test program has a home of its own).
    const char* own = getenv("HOME");
    ASSERT_TRUE(own && own[0] == '/');
    std::string home = own;
    EXPECT_EQ(VString(home.c_str()), ExpandPathMacros(VString("~"), nullptr, nullptr, &t, 0));
    EXPECT_EQ(VString((home + "/x/%").c_str()), ExpandPathMacros(VString("~/x/%%"), nullptr, nullptr, &t, 0));
    if (struct passwd* nobody = getpwnam("nobody")) {
        EXPECT_EQ(VString((std::string(nobody->pw_dir) + "/k").c_str()),
                  ExpandPathMacros(VString("~nobody/k"), nullptr, nullptr, &t, 0));
    }
    // An unknown user is no error: the text stays as it is, tilde included.
    EXPECT_EQ(VString("~no-such-user/k"), ExpandPathMacros(VString("~no-such-user/k"), nullptr, nullptr, &t, 0));
}

TEST(Scramble, RoundTripAndLayout)
{
    for (std::string text : {std::string("p"), std::string("secret value"), std::string(300, 'z')}) {
        VBasicBuffer data(text.data(), (uint32_t)text.size());
        VString scrambled = ScrambleToHexString(data);
        // Eight hex digits hold the four-byte key and two follow for each byte of text, so a
        // single letter gives 10 digits.
        ASSERT_EQ(8 + 2 * text.size(), (size_t)scrambled.GetLength());
        for (int i = 0; i < scrambled.GetLength(); ++i)
            ASSERT_TRUE(isxdigit((unsigned char)scrambled[i]) && !isupper((unsigned char)scrambled[i]));
        EXPECT_EQ(VString(text.c_str()), UnscrambleHexString(scrambled));
    }
    VBasicBuffer empty(0u);
    EXPECT_TRUE(ScrambleToHexString(empty).IsEmpty());
    // A key of 01 02 03 04 over "AB": 41^01 42^02.
    EXPECT_EQ(VString("AB"), UnscrambleHexString(VString("010203044040")));
    // The last two bytes are 00, and 00 xor 03 and 00 xor 04 leave the key bytes 03 and 04 behind
    // AB, hence only the first two characters are compared.
    EXPECT_EQ(VString("AB"), UnscrambleHexString(VString("0102030440400000")).Left(2));
    for (const char* bad : {"12345", "0102030440404", "01020304zz"})
        EXPECT_TRUE(UnscrambleHexString(VString(bad)).IsEmpty()) << bad;
    EXPECT_TRUE(UnscrambleHexString(VString()).IsEmpty());
}

VString ScrambleBytes(const std::string& bytes)
{
    VBasicBuffer data(bytes.data(), (uint32_t)bytes.size());
    return ScrambleToHexString(data);
}

TEST(Scramble, StringPairs)
{
    uint8_t flags = 0;
    VStringArray first, second;
    first.Add(VString("stale"));
    // The first byte holds the flags, then zero-separated strings alternate between first and
    // second. The explicit 14 is needed because construction from a plain literal would stop at
    // the first zero; the last string ends with the data.
    std::string narrow("\x05" "user\0" "pw\0" "u2\0" "p2", 14);
    UnscrambleStringPairs(ScrambleBytes(narrow), flags, first, second);
    EXPECT_EQ(5, flags);
    ASSERT_EQ(2u, first.GetCount());
    ASSERT_EQ(2u, second.GetCount());
    EXPECT_EQ(VString("user"), first[0]);
    EXPECT_EQ(VString("pw"), second[0]);
    EXPECT_EQ(VString("u2"), first[1]);
    EXPECT_EQ(VString("p2"), second[1]);

    // The trailing u added below marks text of two-byte units, low byte first: a, b, a zero unit,
    // then c. The literal is split after \x01 because a is a hex digit and would join the escape.
    std::string wide("\x01" "a\0b\0\0\0" "c\0", 9);
    VString text = ScrambleBytes(wide);
    text += 'u';
    UnscrambleStringPairs(text, flags, first, second);
    EXPECT_EQ(1, flags);
    ASSERT_EQ(1u, first.GetCount());
    EXPECT_EQ(VString("ab"), first[0]);
    ASSERT_EQ(1u, second.GetCount());
    EXPECT_EQ(VString("c"), second[0]);

    // With a trailing m the flags are still read, but both arrays come back empty.
    text = ScrambleBytes(std::string("\x07" "x\0y", 4));
    text += 'm';
    UnscrambleStringPairs(text, flags, first, second);
    EXPECT_EQ(7, flags);
    EXPECT_EQ(0u, first.GetCount());
    EXPECT_EQ(0u, second.GetCount());
}

TEST(HexText, FormatAndDecode)
{
    const uint8_t bytes[] = {0x0A, 0xFF, 0x3C};
    EXPECT_EQ(VString("0a:ff:3c"), FormatHexBytes(bytes, 3, 0));
    EXPECT_EQ(VString("3C:FF:0A"), FormatHexBytes(bytes, 3, kHexReverse | kHexUpper));
    EXPECT_EQ(VString("FF:0A"), FormatHexBytes(bytes, 2, 3));
    EXPECT_EQ(VString(""), FormatHexBytes(bytes, 0, 0));

    struct Case {
        const char* text;
        int mode;
        unsigned bytes;
    } cases[] = {
        {"0aFf3c", kHexDecodeStrict, 3}, {"0a f", kHexDecodeStrict, 0},  {"0a ff", kHexDecodeSkipSpace, 2},
        {"0a:ff", kHexDecodeSkipSpace, 0}, {"0a:ff", kHexDecodeSkipOther, 2}, {"0", kHexDecodeStrict, 0},
        {"0g", kHexDecodeSkipOther, 0},
    };
    // A null output only counts the bytes. 0 means failure: an unpaired digit, or a character the
    // mode does not skip. In 0g the g is skipped and a lone 0 remains.
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, HexDecode(c.text, (unsigned)strlen(c.text), nullptr, 0, c.mode)) << c.text;
    uint8_t out[2];
    EXPECT_EQ(2u, HexDecode("0aff", 4, out, 2, kHexDecodeStrict));
    EXPECT_EQ(0xFF, out[1]);
    EXPECT_EQ(0u, HexDecode("0aff3c", 6, out, 2, kHexDecodeStrict)) << "room for two bytes only";
}

void MakeTree(const TempDir& dir, const std::string& root, const std::vector<std::string>& files)
{
    mkdir(dir.File(root).c_str(), 0700);
    // An entry ending in a slash is a folder and must come before the files inside it. No entry
    // may be empty, because back() needs a character.
    for (const std::string& f : files) {
        if (f.back() == '/')
            mkdir(dir.File(root + "/" + f).c_str(), 0700);
        else
            dir.Write(root + "/" + f, "x");
    }
}

TEST(HexDump, LinesOfSixteen)
{
    struct Row {
        std::string bytes;
        bool offsets;
        const char* lineEnd;
        std::string text;
    };
    // Each byte takes three columns, so 4 bytes leave 12 * 3 blanks before the text column, which
    // is itself padded to 16. 0x01, 0x7f and the percent sign show as dots. A null line end means
    // a plain newline, and no data gives no line at all.
    const Row rows[] = {
        {"AB%\x01", true, nullptr,
         "00000000 | 41 42 25 01 " + std::string(12 * 3, ' ') + " AB.." + std::string(12, ' ') + "\n"},
        {"0123456789abcdef\x7f", false, "\r\n",
         "30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef\r\n"
         "7f " + std::string(15 * 3, ' ') + " ." + std::string(15, ' ') + "\r\n"},
        {"", true, nullptr, ""},
        {"", false, nullptr, ""},
        {"z", false, nullptr, "7a " + std::string(15 * 3, ' ') + " z" + std::string(15, ' ') + "\n"},
        {"~ 0123456789abcd", true, "\r\n",
         "00000000 | 7e 20 30 31 32 33 34 35 36 37 38 39 61 62 63 64  ~ 0123456789abcd\r\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FormatHexDump(row.bytes.data(), (unsigned)row.bytes.size(), row.offsets, row.lineEnd).GetString(),
                  row.text);
    std::string seventeen(17, 'x');
    std::string dump = FormatHexDump(seventeen.data(), 17, true).GetString();
    // The offset is decimal, 16 and not 10 for the second line; 11 characters cover the eight
    // digits and the separator.
    EXPECT_EQ(dump.substr(dump.find('\n') + 1, 11), "00000016 | ");
}

TEST(FolderCompare, Shapes)
{
    TempDir dir("compare");
    // The trees a and b match although notes.txt and other.dat differ and only a has
    // __FolderData__.ini, so such files do not count.
    MakeTree(dir, "a", {"one.ini", "notes.txt", "__FolderData__.ini", "sub/", "sub/k.ini"});
    MakeTree(dir, "b", {"one.ini", "other.dat", "sub/", "sub/k.ini"});
    MakeTree(dir, "c", {"one.ini", "sub/", "sub/different.ini"});
    VString a(dir.File("a").c_str()), b(dir.File("b").c_str()), c(dir.File("c").c_str());
    // Listing order is the file system's; identical shapes list alike here.
    EXPECT_TRUE(CompareFolderTrees(a, b));
    EXPECT_FALSE(CompareFolderTrees(a, c)) << "a difference inside a sub-folder counts";
    EXPECT_FALSE(CompareFolderTrees(a, VString(dir.File("missing").c_str())));
}

TEST(SmallUtils, UnescapeBackslashes)
{
    // Up to three octal digits are read and the low eight bits kept: 777 is 511, which becomes
    // 0xff and leaves the last 7 as text, and 400 is 256, which becomes 0.
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"\\101B", "AB"},       {"\\1z", std::string("\x01z")}, {"a\\", "a"},
        {"\\\\", "\\"},         {"\\b\\e\\n\\r\\t", "\b\x1b\n\r\t"}, {"\\q", "q"},
        {"\\7777", "\xff" "7"}, {"\\400", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        VString out = UnescapeBackslashes(VString(c.text.c_str()));
        EXPECT_EQ(c.expected, std::string(out.GetString(), out.GetLength())) << c.text;
    }
}

TEST(SmallUtils, TimeTexts)
{
    const char* saved = setlocale(LC_TIME, nullptr);
    // Copied because the next setlocale call may overwrite the returned string.
    std::string old = saved ? saved : "C";
    setlocale(LC_TIME, "C");
    VSystemTime t = SampleTime();
    VString out;
    ASSERT_TRUE(FormatSystemTimeText(t, 0, out));
    EXPECT_EQ(VString("Saturday, March 07, 2015 09:05:04"), out);
    ASSERT_TRUE(FormatSystemTimeText(t, kTimeTextShortDate | kTimeTextNoSeconds, out));
    EXPECT_EQ(VString("03/07/15 09:05"), out);
    ASSERT_TRUE(FormatSystemTimeText(t, kTimeTextNoSeconds, out));
    EXPECT_EQ(VString("Saturday, March 07, 2015 09:05:04"), out) << "no seconds only with the short date";

    FILETIME ft = UnixTimeToFileTime(VTimeValue(1426334400));   // 2015-03-14 12:00:00 UTC
    ASSERT_TRUE(FormatFileTimeTextUtc(ft, 1, out));
    EXPECT_EQ(VString("03/14/15 12:00:00"), out);
    // The date command supplies the expected text in the local time zone, and its %x in the C
    // locale is the short date form.
    twtest::ProcessResult local = twtest::RunProcess({"date", "-d", "@1426334400", "+%x %H:%M:%S"}, "",
                                                     {{"LC_ALL", "C"}});
    ASSERT_TRUE(FormatFileTimeText(ft, 1, out));
    EXPECT_EQ(local.output, std::string(out.GetString()) + "\n");
    FILETIME far = {0xFFFFFFFFu, 0xFFFFFFFFu};
    out = "stale";
    EXPECT_FALSE(FormatFileTimeText(far, 0, out));
    EXPECT_TRUE(out.IsEmpty());
    setlocale(LC_TIME, old.c_str());
}

TEST(SmallUtils, SocketErrorCode)
{
    VReportMessageParams unreachable(0xE1040018u);
    EXPECT_EQ((uint32_t)EHOSTUNREACH, ToSocketErrorCode(unreachable));
    VReportMessageParams refused = MakeReportMessage(ECONNREFUSED);
    EXPECT_EQ((uint32_t)ECONNREFUSED, ToSocketErrorCode(refused));
}

TEST(SmallUtilsDeathTest, TraceFileIsPrivate)
{
    // The trace file lives for the process: make it in a child, which
    // names the file it opened.
    TempDir dir("trace");
    const std::string named = dir.File("trace-path");
    // _exit flushes no stdio buffers, so the checks below also require the trace text to be in the
    // file by then. In the format, %1!d! is the first argument printed as a number and %n a line
    // end.
    EXPECT_EXIT(
        {
            TraceOutput("%1!d! and %2%n", 7, "text");
            TraceOutput("second%n");
            dir.Write("trace-path", twtest::OwnTraceFile());
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::string path = twtest::ReadFileContents(named);
    ASSERT_FALSE(path.empty());
    std::string contents = twtest::ReadFileContents(path);
    struct stat st {};
    int statted = stat(path.c_str(), &st);
    // Removed before the checks, so a failed ASSERT below leaves no file in /tmp; reading and stat
    // have to come first.
    unlink(path.c_str());
    // The fixed temporary folder, "/tmp".
    EXPECT_EQ(path.rfind("/tmp/TarnwickTrace", 0), 0u) << path;
    ASSERT_EQ(0, statted);
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // Each line starts with 26 characters, 19 that are not compared and the 7 of ".000 : "; then
    // come 11 and 7 characters. The second line therefore starts at 26 + 11 = 37.
    ASSERT_EQ(2u * 26u + 11u + 7u, contents.size()) << contents;
    EXPECT_EQ(".000 : 7 and text\n", contents.substr(19, 18));
    EXPECT_EQ(".000 : second\n", contents.substr(37 + 19));
}

}  // namespace
