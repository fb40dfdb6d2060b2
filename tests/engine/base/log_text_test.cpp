// Log lines: owned lists, the joined block, the console and session prefixes,
// lines a command-line operation prints and which lines are produced at all
// while consumers live.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "../config/report_capture.h"
#include "engine/base/engine_status.h"
#include "engine/base/log_text.h"
#include "engine/manual/operation_output.h"

namespace {

TEST(LogText, ListOwnsCopiesAndJoinsWithLineEnds)
{
    VStringArray lines;
    lines.Add(VString("220 ready"));
    lines.Add(VString("331 password"));
    LogTextList list;
    list.Build(lines, false, kLogTextReceived, 1);
    lines.RemoveAll();   // the list keeps its own texts
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetItems()[1].kind, uint32_t(kLogTextReceived));
    EXPECT_EQ(list.GetItems()[1].length, 12u);
    EXPECT_STREQ(JoinLogText(list.GetItems(), list.GetCount()).GetString(), "220 ready\r\n331 password\r\n");
}

TEST(LogText, PrefixIsTheTimeAndAnyOperationId)
{
    std::regex time("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    EXPECT_TRUE(std::regex_match(FormatOutputPrefix(0).GetString(), time));
    std::regex withId("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, 00007");
    EXPECT_TRUE(std::regex_match(FormatOutputPrefix(7).GetString(), withId));
    EXPECT_STREQ(FormatOperationId(123456).GetString(), "123456");
}

// Lines of two sessions that take turns (a copy between two servers) each
// name their own session, the local side (0) included.
TEST(LogText, EachLineNamesItsOwnSession)
{
    const struct {
        uint32_t session;
        const char* text;
    } lines[] = {{1, "first"}, {2, "second"}, {2, "again"}, {1, "back"}, {0, "local"}};
    // The id is the process's and the session's number in hex, four digits
    // each while both fit.
    const unsigned pid = unsigned(getpid());
    for (const auto& line : lines) {
        char id[40];
        if (pid <= 0xFFFF)
            snprintf(id, sizeof id, "%04X%04X", pid, line.session);
        else
            snprintf(id, sizeof id, "%08X%08X", pid, line.session);
        std::string expected = std::string("Session(") + id + "): " + line.text;
        EXPECT_EQ(FormatSessionLine(line.session, line.text, uint32_t(strlen(line.text))).GetString(), expected);
    }
}

TEST(LogText, LinesAboveTheLevelAreNotPrinted)
{
    twtest::ReportCapture capture;
    LogTextItem items[2];
    items[0].Set("always shown", 6, kLogTextEngine, 1);   // only "always" is part of the line
    items[1].Set("trace detail", 12, kLogTextSent, 10);
    PrintOperationOutput(9, items, 2, 7);
    ASSERT_EQ(capture.entries.size(), 1u);
    EXPECT_EQ(capture.entries[0].topic, 102);
    EXPECT_EQ(capture.entries[0].code, 0x613D00C6u);
    ASSERT_EQ(capture.entries[0].arguments.size(), 2u);
    EXPECT_EQ(capture.entries[0].arguments[1], "always");
    EXPECT_NE(capture.entries[0].text.find(", 00007: always"), std::string::npos);

    // A session's trace level 0 (its default) still shows the ordinary lines.
    capture.entries.clear();
    PrintOperationOutput(0, items, 2, 7);
    ASSERT_EQ(capture.entries.size(), 1u);
    EXPECT_EQ(capture.entries[0].arguments[1], "always");
}

// The engine's own message keeps its line breaks, each line printed with the
// prefix; a server's line has its line breaks escaped.
TEST(LogText, OwnLineBreaksStayAndAServersAreEscaped)
{
    twtest::ReportCapture capture;
    LogTextItem items[2];
    const char own[] = "Key exchange failed.\r\nOperation: read\n";
    const char server[] = "250 ok\nFAKE";
    items[0].Set(own, uint32_t(strlen(own)), kLogTextEngine, 1);
    items[1].Set(server, uint32_t(strlen(server)), kLogTextReceived, 1);
    PrintOperationOutput(0, items, 2, 7);
    std::vector<std::string> lines;
    for (const auto& entry : capture.entries)
        lines.push_back(entry.arguments.at(1));
    EXPECT_EQ(lines, (std::vector<std::string>{"Key exchange failed.", "Operation: read", "250 ok\nFAKE"}));
    ASSERT_EQ(capture.entries.size(), 3u);
    EXPECT_NE(capture.entries[2].text.find("250 ok\\x0aFAKE"), std::string::npos) << capture.entries[2].text;
}

// Every CR, LF or CR LF of the engine's own text starts a line, wherever
// it stands, and nothing past the item's length is read as part of it.
TEST(LogText, OwnTextIsSplitAtEachLineBreak)
{
    const struct {
        const char* name;
        const char* text;
        uint32_t length;   // 0: the whole text
        std::vector<std::string> lines;
    } cases[] = {
        {"empty line between", "a\n\nb", 0, {"a", "", "b"}},
        {"CR before LF", "a\rb\nc", 0, {"a", "b", "c"}},
        {"LF before CR", "a\nb\rc", 0, {"a", "b", "c"}},
        {"CR LF is one break", "a\r\nb\r\n", 0, {"a", "b"}},
        {"breaks only", "\r\r\n", 0, {""}},
        {"label starts later lines", "Session(1): one\ntwo\rthree", 0,
         {"Session(1): one", "Session(1): two", "Session(1): three"}},
        {"break past the length", "x\ny", 1, {"x"}},
        {"no break", "plain", 0, {"plain"}},
    };
    for (const auto& c : cases) {
        twtest::ReportCapture capture;
        LogTextItem item;
        item.Set(c.text, c.length ? c.length : uint32_t(strlen(c.text)), kLogTextEngine, 1);
        PrintOperationOutput(0, &item, 1, 7);
        std::vector<std::string> lines;
        for (const auto& entry : capture.entries)
            lines.push_back(entry.arguments.at(1));
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

// The console's own filter decides what it prints; while only it lives, a
// line is produced exactly when it would be printed. A transfer window keeps
// what is not above the trace level; with both alive, either's lines.
TEST(LogText, OnlyLinesALiveConsumerKeepsAreProduced)
{
    auto printed = [](uint32_t level, uint32_t traceLevel) {
        twtest::ReportCapture capture;
        LogTextItem item;
        item.Set("line", 4, kLogTextEngine, level);
        PrintOperationOutput(traceLevel, &item, 1, 0);
        return !capture.entries.empty();
    };
    for (uint32_t trace = 0; trace <= 9; ++trace)
        for (uint32_t level = 0; level <= 10; ++level)
            EXPECT_TRUE(IsLogLineKept(level, trace)) << "no consumer: every line, " << level << "/" << trace;
    {
        LogConsumerScope console(1);
        for (uint32_t trace = 0; trace <= 9; ++trace)
            for (uint32_t level = 0; level <= 10; ++level)
                EXPECT_EQ(IsLogLineKept(level, trace), printed(level, trace)) << "console " << level << "/" << trace;
        {
            LogConsumerScope window(0);
            for (uint32_t trace = 0; trace <= 9; ++trace)
                for (uint32_t level = 0; level <= 10; ++level)
                    EXPECT_EQ(IsLogLineKept(level, trace), printed(level, trace) || level <= trace)
                        << "console and window " << level << "/" << trace;
        }
        EXPECT_TRUE(IsLogLineKept(1, 0)) << "the console still prints its ordinary lines";
    }
    {
        LogConsumerScope window(0);
        EXPECT_FALSE(IsLogLineKept(1, 0));
        EXPECT_TRUE(IsLogLineKept(5, 5));
        EXPECT_FALSE(IsLogLineKept(6, 5));
    }
    EXPECT_TRUE(IsLogLineKept(10, 0)) << "the last consumer gone: every line again";
}

}  // namespace
