/*
 * Drives the daily and fixed log destinations against real files in a temporary folder and
 * compares what lands on disk with hand-written text. Messages and events go in through Report and
 * ReportEvent, or as finished lines through WriteLogLine, and the file is found again by building
 * its dated name from the local clock. What a destination reports about itself, such as a file it
 * cannot open, goes to a Collector that keeps it for the checks. Line formatting, field escaping
 * and the ring of waiting lines are also tested without a file.
 */
#include "foundation/files/log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/text/circular_string_cache.h"
#include "foundation/reports/log_event.h"
#include "foundation/reports/report_message.h"
#include "foundation/time/time_functions.h"
#include "foundation/files/w3c_log.h"
#include "support/process.h"
#include "support/temp_dir.h"

using twtest::ReadFileContents;
using twtest::TempDir;

namespace {

const uint32_t kPlainText = 0x61040095u;   // "%1\n"

// Collects what a log destination reports about itself.
class Collector : public VReportMessageDestination {
public:
    Collector() : VReportMessageDestination(L"errors") {}
    void Report(IReportMessageParams* message) override
    {
        // The three vectors grow together, so one index describes one report: index 0 is the
        // first, back() the latest.
        codes.push_back(message->GetCode());
        topics.push_back(message->GetTopic());
        texts.push_back(message->GetOneLineTextTrimmed());
    }
    void ReportEvent(ILogEvent*) override {}
    std::vector<uint32_t> codes;
    std::vector<int32_t> topics;
    std::vector<std::string> texts;
};

// Lets a test hand in a line of another day.
class TestW3C : public VW3CFileDestination {
public:
    using VW3CFileDestination::VW3CFileDestination;
    using VW3CFileDestination::WriteLogLine;
};

// Reads the clock on each call and formats local time, which the dated file names and line stamps
// follow. The result must fit in 64 bytes with its terminator, because strftime leaves the buffer
// undefined when it does not.
std::string Today(const char* format)
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char buf[64];
    strftime(buf, sizeof buf, format, &local);
    return buf;
}

std::string Narrow(const VUnicodeString& s)
{
    return VString(s).GetString();
}

TEST(W3CLog, BareEventLine)
{
    TestW3C dest(nullptr, L"src", nullptr);
    // The trailing spaces are there to be trimmed: the expected lines below show "Topic" followed
    // by a single separator.
    dest.AddTopic(7, "Topic  ");
    VLogEvent event;
    event.SetTopic(7);
    // Noon UTC on 14 March 2015. The line shows it in local time, so the expected stamp cannot be
    // a fixed string and is asked of the date command.
    event.SetTime(UnixTimeToFileTime(VTimeValue(1426334400)));
    event.SetStatus(200);
    event.SetClientToServerBytes(5);
    event.SetServerToClientBytes(6);
    VUnicodeString line;
    FormatW3CLogLine(dest, &event, line, true);
    // The date and time as the system's own date command prints them.
    twtest::ProcessResult date = twtest::RunProcess({"date", "-d", "@1426334400", "+%Y-%m-%d %H:%M:%S"});
    ASSERT_EQ(0, date.exitCode);
    // Cuts off the newline that date prints after its output.
    std::string stamp = date.output.substr(0, date.output.size() - 1);
    // The six dashes are session, client address, client port, user, method and URI. After status
    // 200 come the two byte counts and their sum, 5 + 6 = 11, then two dashes for the server
    // address and port and the quoted, empty message.
    EXPECT_EQ(stamp + " src Topic - - - - - - 200 5 6 11 - - \"\"\n", Narrow(line));

    // With false the line starts at the source, without date and time and without dashes in their
    // place.
    FormatW3CLogLine(dest, &event, line, false);
    EXPECT_EQ("src Topic - - - - - - 200 5 6 11 - - \"\"\n", Narrow(line));

    event.SetTime(UnixTimeToFileTime(VTimeValue(0)));   // no time: both fields "-"
    // The largest 64-bit count plus 1 would wrap round to 0. The total is then written as "-",
    // while both counts still appear; a real total of 0 is written as "0", as the daily file test
    // shows.
    event.SetClientToServerBytes(~0ull);
    event.SetServerToClientBytes(1);
    FormatW3CLogLine(dest, &event, line, true);
    EXPECT_EQ("- - src Topic - - - - - - 200 18446744073709551615 1 - - - \"\"\n", Narrow(line));
}

TEST(W3CLog, Escapes)
{
    // Both functions write a percent sign, a double quote, a control character or a character
    // above "~" as "%" and its hex code. That is the character's own code, not its UTF-8 bytes:
    // U+263A gives %263A. The second form also turns a space into %20 and an empty field into "-",
    // since spaces separate the fields of a line and an empty one would shift those after it.
    struct Case {
        const wchar_t* field;
        const char* escaped;
        const char* orDash;
    } cases[] = {
        {L"50% done", "50%25 done", "50%25%20done"},
        {L"say \"hi\"", "say %22hi%22", "say%20%22hi%22"},
        {L"a\tb", "a%09b", "a%09b"},
        {L"", "", "-"},
        {L"caf\u00e9 \u263a", "caf%E9 %263A", "caf%E9%20%263A"},
        {L"~}", "~}", "~}"},
        {L"\x7f", "%7F", "%7F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.escaped, Narrow(EscapeW3CField(c.field)));
        EXPECT_EQ(c.orDash, Narrow(EscapeW3CFieldOrDash(c.field)));
    }
}

TEST(W3CLog, DailyFileHeaderAndSessionFromMessage)
{
    TempDir dir("w3c");
    Collector errors;
    {
        // The inner scope destroys the destination before the file is read back below.
        VW3CFileDestination dest(&errors, L"my source", nullptr, "srv");
        dest.AddTopic(5, "Info");
        ASSERT_TRUE(dest.SetLogFolder(dir.path().c_str()));
        VReportMessageParams withSession(kPlainText);
        // Five digits and a colon at the start are taken as the session number and written without
        // leading zeros, here 42. The text with four digits below has to leave the session field
        // at "-".
        withSession.AddArgument("00042: user logged in");
        withSession.SetTopic(5);
        dest.Report(&withSession);
        VReportMessageParams fourDigits(kPlainText);
        fourDigits.AddArgument("0042: not a session");
        fourDigits.SetTopic(5);
        dest.Report(&fourDigits);
        VReportMessageParams otherTopic(kPlainText);
        otherTopic.AddArgument("ignored");
        // Topic 6 was not added to the destination, so this message must leave no line in the
        // file.
        otherTopic.SetTopic(6);
        dest.Report(&otherTopic);
        EXPECT_STREQ("00042: user logged in\n", withSession.GetText()) << "the caller's text stays as it was";
    }
    std::string path = dir.File("srv" + Today("%Y%m%d") + ".log");
    std::string contents = ReadFileContents(path);
    // Goes as far as the space after the day; the time of opening cannot be known here.
    std::string header =
        "#Version: 1.0\n#Date: " + Today("%Y-%m-%d ");
    ASSERT_EQ(0u, contents.find(header)) << contents;
    std::string fields = "#Fields: date time x-source x-topic x-session c-ip c-port cs-username cs-method "
                         "uri-stem sc-status cs-bytes sc-bytes bytes s-ip s-port x-message\n";
    size_t at = contents.find(fields);
    ASSERT_NE(std::string::npos, at) << contents;
    std::string body = contents.substr(at + fields.size());
    size_t nl = body.find('\n');
    ASSERT_NE(std::string::npos, nl);
    std::string first = body.substr(0, nl + 1);
    // Everything after the first line, not just the next one, so the comparison below would also
    // fail on a line for the message of topic 6.
    std::string second = body.substr(nl + 1);
    // Skip date and time.
    first = first.substr(first.find(' ', first.find(' ') + 1) + 1);
    second = second.substr(second.find(' ', second.find(' ') + 1) + 1);
    EXPECT_EQ("my%20source Info 42 - - - - - 0 0 0 0 - - \"00042: user logged in\"\n", first);
    EXPECT_EQ("my%20source Info - - - - - - 0 0 0 0 - - \"0042: not a session\"\n", second);

    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // Owner read and write, with no access for group or others.
    EXPECT_EQ(0600u, st.st_mode & 0777) << "log files may hold secrets";
    EXPECT_TRUE(errors.codes.empty());
}

TEST(W3CLog, RetentionRemovesOnlyOurOldFiles)
{
    TempDir dir("w3c");
    // A file is removed when its name is the prefix, an eight-digit date and ".log", and that date
    // is older than the days to keep. Each survivor breaks one part of this: seven digits, another
    // ending, another prefix, the year 0000, capitals, or a letter in the date.
    const char* doomed[] = {"srv20150314.log", "srv19991231.log"};
    const char* survivors[] = {"srv2015031.log", "srv20150314.txt", "other20150314.log",
                               "srv00000314.log", "SRV20150314.log", "srv2015x314.log"};
    for (const char* name : doomed)
        dir.Write(name, "x");
    for (const char* name : survivors)
        dir.Write(name, "x");
    // A folder with a fitting, old name has to stay as well.
    mkdir(dir.File("srv20150315.log").c_str(), 0700);
    std::string recent = "srv" + Today("%Y%m%d") + ".log";

    TestW3C dest(nullptr, L"s", nullptr, "srv");
    dest.AddTopic(1, "t");
    ASSERT_TRUE(dest.SetLogFolder(dir.path().c_str()));
    // The old files must be gone by the time this returns; no line has to be logged first.
    dest.SetRetentionDays(30);
    for (const char* name : doomed)
        EXPECT_NE(0, access(dir.File(name).c_str(), F_OK)) << name;
    for (const char* name : survivors)
        EXPECT_EQ(0, access(dir.File(name).c_str(), F_OK)) << name;
    EXPECT_EQ(0, access(dir.File("srv20150315.log").c_str(), F_OK));
    // SetLogFolder has already created today's file, before any line was written.
    EXPECT_EQ(0, access(dir.File(recent).c_str(), F_OK));

    // A line of another day rolls over: clean-up again, then today's file.
    dir.Write("srv20150101.log", "x");
    time_t now = time(nullptr);
    struct tm other;
    localtime_r(&now, &other);
    // Picks a day that differs from today and exists in every month: the 2nd on the 1st, otherwise
    // the 1st.
    other.tm_mday = other.tm_mday == 1 ? 2 : 1;
    dest.WriteLogLine(other, VString("rolled\n"));
    EXPECT_NE(0, access(dir.File("srv20150101.log").c_str(), F_OK));
    std::string contents = ReadFileContents(dir.File(recent));
    EXPECT_NE(std::string::npos, contents.find("#Version: 1.0\n")) << contents;
    // "rolled\n" is 7 characters long, so this asks for it at the very end of the file, behind the
    // header.
    EXPECT_EQ(contents.size() - 7, contents.rfind("rolled\n"));
}

TEST(W3CLog, LinesWaitWhileTheFileCannotBeOpened)
{
    TempDir dir("w3c");
    std::string folder = dir.File("later");
    Collector errors;
    TestW3C dest(&errors, L"s", nullptr);
    // The test adds no topics to the collector, yet it must accept these two: the failure to open
    // arrives with topic 0 and the notice of lost lines with topic 2.
    EXPECT_TRUE(errors.HasTopic(0));
    EXPECT_TRUE(errors.HasTopic(2));
    // The call fails because the folder does not exist, but the destination keeps the path, and
    // later lines go there once the folder has been made.
    EXPECT_FALSE(dest.SetLogFolder(folder.c_str()));
    ASSERT_EQ(1u, errors.codes.size());
    EXPECT_EQ(kErrorLogCreate, errors.codes[0]);
    EXPECT_EQ(0, errors.topics[0]);
    EXPECT_EQ("Unable to create log file '" + folder + "/" + Today("%Y%m%d") +
                  ".log' due to error 'No such file or directory'.",
              errors.texts[0]);
    EXPECT_EQ((uint32_t)ENOENT, dest.GetLastError());

    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    for (int i = 1; i <= 150; ++i)
        dest.WriteLogLine(local, VString(("line " + std::to_string(i) + "\n").c_str()));
    mkdir(folder.c_str(), 0700);
    // This write finds the folder, opens the file and puts the waiting lines in ahead of its own,
    // so the order of logging is kept.
    dest.WriteLogLine(local, VString("after\n"));

    EXPECT_EQ(kNoticeLogLinesLost, errors.codes.back());
    EXPECT_EQ(2, errors.topics.back());
    EXPECT_EQ("50 messages were lost while the log file could not be opened.", errors.texts.back());
    std::string expected;
    for (int i = 51; i <= 150; ++i)
        expected += "line " + std::to_string(i) + "\n";
    expected += "after\n";
    std::string contents = ReadFileContents(folder + "/" + Today("%Y%m%d") + ".log");
    // Skips the header in front of the oldest line that was kept.
    size_t start = contents.find("line 51\n");
    ASSERT_NE(std::string::npos, start) << contents;
    EXPECT_EQ(expected, contents.substr(start));
}

TEST(W3CLog, PathLimits)
{
    TempDir dir("w3c");
    Collector errors;
    TestW3C dest(&errors, L"s", nullptr);
    // One character too many for the folder alone, so the error names the folder without a dated
    // file.
    std::string tooLong(4096, 'x');
    EXPECT_FALSE(dest.SetLogFolder(tooLong.c_str()));
    EXPECT_EQ(kErrorLogPathTooLong, errors.codes.back());
    EXPECT_EQ("Log file path '" + tooLong + "' too long.", errors.texts.back());
    // 4095 characters pass as a folder, but "/", eight digits and ".log" add 13 more, giving 4108.
    // The error therefore names the whole file path.
    std::string justFits = "/" + std::string(4094, 'y');
    EXPECT_FALSE(dest.SetLogFolder(justFits.c_str())) << "accepted, but the dated name no longer fits";
    EXPECT_EQ(kErrorLogPathTooLong, dest.GetLastError());
    EXPECT_EQ("Log file path '" + justFits + "/" + Today("%Y%m%d") + ".log' too long.", errors.texts.back());
}

TEST(FileLog, FixedAndDailyLines)
{
    TempDir dir("filelog");
    std::string fixed = dir.File("export.log");
    {
        VFileDestination dest(nullptr, nullptr);
        dest.AddTopic(200, "info");
        ASSERT_TRUE(dest.OpenFixedFile(fixed.c_str()));
        VReportMessageParams message = MakeReportMessage(ENOENT);
        message.SetTopic(200);
        dest.Report(&message);
        VReportMessageParams twoLines(kPlainText);
        twoLines.AddTextArgument("first\nsecond");
        VLogEvent event;
        event.SetTopic(200);
        event.SetMessage(&twoLines);
        dest.ReportEvent(&event);
        VLogEvent empty;   // no message: nothing is written
        empty.SetTopic(200);
        dest.ReportEvent(&empty);
    }
    std::string contents = ReadFileContents(fixed);
    std::string day = Today("%Y-%m-%d ");
    ASSERT_EQ(0u, contents.find(day)) << contents;
    ASSERT_GT(contents.size(), 20u);
    EXPECT_EQ(",info,No such file or directory\n", contents.substr(19, 32));
    // The second line starts at 19 + 32 = 51 and its text at 70. The newline inside the message is
    // written as it is, and running to the end of the file proves that the event without a message
    // added nothing.
    EXPECT_EQ(",info,first\nsecond\n", contents.substr(19 + 32 + 19));
    EXPECT_EQ(std::string::npos, contents.find("#Version"));

    VFileDestination daily(nullptr, nullptr, "ops");
    daily.AddTopic(201, "warn");
    ASSERT_TRUE(daily.SetLogFolder(dir.path().c_str()));
    VReportMessageParams warning = MakeReportMessage(EACCES);
    warning.SetTopic(201);
    daily.Report(&warning);
    std::string dailyText = ReadFileContents(dir.File("ops" + Today("%Y%m%d") + ".log"));
    // A daily file has its date in the name, so its lines carry just "HH:MM:SS", 8 characters, and
    // then 24 of text. The exact size also rules out a header.
    ASSERT_EQ(8u + 24u, dailyText.size()) << dailyText;
    EXPECT_EQ(':', dailyText[2]);
    EXPECT_EQ(",warn,Permission denied\n", dailyText.substr(8));
}

TEST(CircularStringCache, KeepsTheNewest)
{
    VCircularStringCache cache(3);
    VString out;
    EXPECT_FALSE(cache.Pop(out));
    for (const char* line : {"a", "b", "c", "d"})
        cache.Push(VString(line));
    // The fourth push overwrites the oldest entry, "a": the count stays at the capacity of 3 and
    // the loss is counted.
    EXPECT_EQ(3u, cache.GetCount());
    EXPECT_EQ(1u, cache.GetDroppedCount());
    for (const char* expected : {"b", "c", "d"}) {
        ASSERT_TRUE(cache.Pop(out));
        EXPECT_EQ(VString(expected), out);
    }
    EXPECT_FALSE(cache.Pop(out));
    EXPECT_EQ(0u, cache.GetCount());
    // The ring must still take entries after it has wrapped round and been emptied.
    cache.Push(VString("e"));
    EXPECT_EQ(1u, cache.GetCount());
}

}  // namespace
