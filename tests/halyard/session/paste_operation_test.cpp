#include "halyard/session/paste_operation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/text/utf8_strings.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace Halyard;

std::string Narrow(const VUnicodeString& text)
{
    VString utf8 = UnicodeToUtf8(text.GetString(), (size_t)text.GetLength());
    return std::string(utf8.GetString(), (size_t)utf8.GetLength());
}

// The session side as a paste sees it: records what went out and the timers
// asked for. `busyEvery` makes every n-th text send fail; `takeAtMost` caps
// what a binary write takes.
class RecordingTarget : public IPasteTarget {
public:
    bool HasStream() override { return stream; }
    bool IsWriteQueueEmpty() override { return queueEmpty; }
    bool SendPasteText(const VUnicodeString& text) override
    {
        if (busyEvery && ++sends % busyEvery == 0)
            return false;
        chunks.push_back(Narrow(text));
        events.push_back("send");
        return true;
    }
    bool SendNarrowText(const VString& text) override
    {
        chunks.push_back(text.GetString());
        return true;
    }
    int WriteToStream(const void* data, int length) override
    {
        int taken = std::min(length, takeAtMost);
        bytes.append((const char*)data, (size_t)taken);
        ++writes;
        return taken;
    }
    void SetStreamBinaryMode(bool on) override { events.push_back(on ? "binary-on" : "binary-off"); }
    void StepAgainAfter(int milliseconds) override
    {
        timer = milliseconds;
        events.push_back("timer " + std::to_string(milliseconds));
    }
    void WaitForPrompt() override { events.push_back("prompt"); }
    int GetLineSendDelay() override { return lineDelay; }
    int GetCharacterSendDelay() override { return charDelay; }
    bool IsWaitForPrompt() override { return waitForPrompt; }
    void HoldSession(bool hold) override { holds += hold ? 1 : -1; }
    int64_t GetMilliseconds() override { return now; }

    // Steps while the operation asks for its timer, as the session would.
    void Run(IPasteOperation& paste, int limit = 100000)
    {
        timer = -1;
        paste.Step();
        while (timer >= 0 && !paste.IsFinished() && --limit > 0) {
            now += timer;
            timer = -1;
            paste.Step();
        }
    }
    std::string All() const
    {
        std::string all;
        for (const std::string& chunk : chunks)
            all += chunk;
        return all;
    }

    bool stream = true, queueEmpty = true, waitForPrompt = false;
    int lineDelay = 0, charDelay = 0, busyEvery = 0, sends = 0, takeAtMost = 1 << 30, writes = 0, timer = -1;
    int holds = 0;
    int64_t now = 1000000;
    std::vector<std::string> chunks, events;
    std::string bytes;
};

struct LineEndCase {
    const char* name;
    const char* text;
    int mode;
    std::vector<std::string> chunks;
};
void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class PasteLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(PasteLineEnds, ChunksAreLinesWithTheirNewEnding)
{
    const LineEndCase& c = GetParam();
    RecordingTarget target;
    {
        PasteOperation paste(target, VString(c.text), c.mode, "");
        EXPECT_EQ(target.holds, 1);
        target.Run(paste);
        EXPECT_TRUE(paste.IsDone());
        EXPECT_FALSE(paste.IsPaced());
        EXPECT_FALSE(paste.IsFileSend());
    }
    EXPECT_EQ(target.chunks, c.chunks);
    EXPECT_EQ(target.holds, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PasteLineEnds,
    ::testing::Values(LineEndCase{"crlf_as_cr", "a\r\nb\r\n", kPasteCr, {"a\r", "b\r"}},
                      LineEndCase{"crlf_as_crlf", "a\r\nb\r\n", kPasteCrLf, {"a\r\n", "b\r\n"}},
                      LineEndCase{"crlf_as_found", "a\r\nb\r\n", kPasteAsFound, {"a\r\n", "b\r\n"}},
                      LineEndCase{"lf_then_cr_is_two_ends", "a\n\rb", kPasteCrLf, {"a\r\n", "\r\n", "b"}},
                      LineEndCase{"lf_then_cr_as_found", "a\n\rb", kPasteAsFound, {"a\n", "\r", "b"}},
                      LineEndCase{"no_final_end", "a\nb", kPasteCr, {"a\r", "b"}}),
    twtest::NameOfCase());

TEST(PasteOperation, LongLineGoesInFullChunksAndTheLineDelayFollowsItsEnd)
{
    RecordingTarget target;
    target.lineDelay = 200;
    std::string line(20000, 'x');
    PasteOperation paste(target, VString((line + "\r\nshort\r\n").c_str()), kPasteCr, "");
    EXPECT_TRUE(paste.IsPaced());
    target.Run(paste);
    ASSERT_EQ(target.chunks.size(), 4u);
    EXPECT_EQ(target.chunks[0].size(), 8192u);
    EXPECT_EQ(target.chunks[1].size(), 8192u);
    EXPECT_EQ(target.chunks[2], std::string(20000 - 2 * 8192, 'x') + "\r");
    EXPECT_EQ(target.chunks[3], "short\r");
    EXPECT_EQ(target.events, (std::vector<std::string>{"send", "send", "send", "timer 200", "send", "timer 200"}));
}

TEST(PasteOperation, AnEarlyTimerWaitsOutTheRestOfTheLineDelay)
{
    RecordingTarget target;
    target.lineDelay = 200;
    PasteOperation paste(target, VString("a\nb\n"), kPasteCr, "");
    paste.Step();
    target.now += 190;   // a coarse timer may fire up to 5% early
    paste.Step();
    target.now += 10;
    paste.Step();
    EXPECT_EQ(target.events, (std::vector<std::string>{"send", "timer 200", "timer 10", "send", "timer 200"}));
}

TEST(PasteOperation, PrefixStartsEveryLineButNothingAfterTheLast)
{
    RecordingTarget target;
    PasteOperation paste(target, VUnicodeString(L"a\n\nb\n"), kPasteCr, "> ");
    target.Run(paste);
    EXPECT_EQ(target.chunks, (std::vector<std::string>{"> a\r", "> \r", "> b\r"}));
}

TEST(PasteOperation, CtrlZFollowsTheLastChunk)
{
    RecordingTarget target;
    PasteOperation paste(target, VString("abc"), kPasteCr, "");
    paste.SetEndWithCtrlZ();
    target.Run(paste);
    EXPECT_EQ(target.chunks, (std::vector<std::string>{"abc", "\x1a"}));
    EXPECT_TRUE(paste.IsDone());
}

TEST(PasteOperation, BusySendBufferLosesNoChunk)
{
    RecordingTarget target;
    target.busyEvery = 2;
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "line " + std::to_string(i) + "\n";
    PasteOperation paste(target, VString(text.c_str()), kPasteAsFound, "");
    target.Run(paste);
    EXPECT_EQ(target.All(), text);
}

TEST(PasteOperation, CharacterDelaySendsOneCharacterAtATime)
{
    RecordingTarget target;
    target.charDelay = 10;
    target.lineDelay = 300;
    PasteOperation paste(target, VString("ab\ncd"), kPasteCr, "");
    target.Run(paste);
    EXPECT_EQ(target.chunks, (std::vector<std::string>{"a", "b", "\r", "c", "d"}));
    EXPECT_EQ(target.events, (std::vector<std::string>{"send", "timer 10", "send", "timer 10", "send", "timer 300",
                                                        "send", "timer 10", "send", "timer 10"}));
}

TEST(PasteOperation, WaitsForThePromptAfterEachLineAndForAnIdleStream)
{
    RecordingTarget target;
    target.waitForPrompt = true;
    PasteOperation paste(target, VString("a\nb\n"), kPasteCr, "");
    EXPECT_TRUE(paste.IsPaced());
    paste.Step();
    EXPECT_EQ(target.events, (std::vector<std::string>{"send", "prompt"}));
    paste.Step();
    EXPECT_EQ(target.chunks, (std::vector<std::string>{"a\r", "b\r"}));

    // No stream, or a full queue: nothing goes, nothing is lost.
    RecordingTarget busy;
    PasteOperation later(busy, VString("x\n"), kPasteCr, "");
    busy.stream = false;
    later.Step();
    busy.stream = true;
    busy.queueEmpty = false;
    later.Step();
    EXPECT_TRUE(busy.chunks.empty());
    EXPECT_EQ(busy.events, (std::vector<std::string>{"timer 1"}));
    busy.queueEmpty = true;
    busy.Run(later);
    EXPECT_EQ(busy.chunks, (std::vector<std::string>{"x\r"}));
}

TEST(AsciiPasteOperation, EveryLineEndsWithOneCr)
{
    twtest::TempDir dir("paste");
    RecordingTarget target, slow, empty;
    VReportMessageParams error;
    std::unique_ptr<AsciiPasteOperation> paste(
        AsciiPasteOperation::Create(target, dir.Write("t.txt", "one\ntwo\r\nthree\rfour").c_str(), &error));
    ASSERT_TRUE(paste);
    EXPECT_TRUE(paste->IsFileSend());
    target.Run(*paste);
    EXPECT_TRUE(paste->IsDone());
    EXPECT_EQ(target.chunks, (std::vector<std::string>{"one\r", "two\r", "three\r", "four\r"}));

    slow.charDelay = 5;
    slow.lineDelay = 100;
    paste.reset(AsciiPasteOperation::Create(slow, dir.Write("s.txt", "ab\ncd\n").c_str(), &error));
    ASSERT_TRUE(paste);
    slow.Run(*paste);
    EXPECT_EQ(slow.All(), "ab\rcd\r");
    // The line delay comes after the CR.
    EXPECT_EQ(slow.events[5], "timer 100");
    EXPECT_EQ(slow.events[11], "timer 100");

    paste.reset(AsciiPasteOperation::Create(empty, dir.Write("e.txt", "").c_str(), &error));
    ASSERT_TRUE(paste);
    paste->Step();
    EXPECT_TRUE(paste->IsDone());
    EXPECT_TRUE(empty.chunks.empty());

    EXPECT_EQ(AsciiPasteOperation::Create(target, dir.File("missing").c_str(), &error), nullptr);
    EXPECT_EQ(error.GetCode(), kMsgPasteTextFileOpenFailed);
    EXPECT_EQ(std::string(error.GetText()), "Unable to open: " + dir.File("missing") + "\n");
}

TEST(BinaryPasteOperation, SendsUnchangedInBinaryModeAndResendsWhatWasRefused)
{
    twtest::TempDir dir("paste");
    std::string data;
    for (int i = 0; i < 20000; ++i)
        data += (char)(i * 7);
    RecordingTarget target;
    target.takeAtMost = 5000;
    VReportMessageParams error;
    std::unique_ptr<BinaryPasteOperation> paste(
        BinaryPasteOperation::Create(target, dir.Write("b.bin", data).c_str(), &error));
    ASSERT_TRUE(paste);
    paste->Step();
    EXPECT_EQ(target.events, (std::vector<std::string>{"binary-on"}));
    paste->Step();   // nothing before the stream reports the mode
    EXPECT_EQ(target.writes, 0);

    target.events.clear();
    paste->SetBinaryMode(true);
    EXPECT_EQ(target.bytes, data);
    EXPECT_EQ(target.events, (std::vector<std::string>{"timer 1000"}));
    // The closing pause is a timer: an early step changes nothing.
    paste->Step();
    EXPECT_EQ(target.events.back().rfind("timer ", 0), 0u);
    target.now += 1000;
    paste->Step();
    EXPECT_EQ(target.events.back(), "binary-off");
    EXPECT_FALSE(paste->IsDone());
    target.events.clear();
    paste->SetBinaryMode(false);
    EXPECT_TRUE(paste->IsDone());
    EXPECT_EQ(target.events, (std::vector<std::string>{"timer 0"}));
}

TEST(BinaryPasteOperation, EmptyFileAndMissingFile)
{
    twtest::TempDir dir("paste");
    RecordingTarget target;
    VReportMessageParams error;
    std::unique_ptr<BinaryPasteOperation> paste(
        BinaryPasteOperation::Create(target, dir.Write("e.bin", "").c_str(), &error));
    ASSERT_TRUE(paste);
    paste->Step();
    paste->SetBinaryMode(true);
    EXPECT_EQ(target.writes, 0);
    EXPECT_EQ(target.events, (std::vector<std::string>{"binary-on", "timer 1000"}));

    EXPECT_EQ(BinaryPasteOperation::Create(target, dir.File("missing").c_str(), &error), nullptr);
    EXPECT_EQ(error.GetCode(), kMsgPasteFileOpenFailed);
    EXPECT_EQ(std::string(error.GetText()), "Unable to open '" + dir.File("missing") + "'\nNo such file or directory\n");
    // A stream that stops the mode early ends the send.
    paste.reset(BinaryPasteOperation::Create(target, dir.Write("x.bin", "xyz").c_str(), &error));
    paste->Step();
    paste->SetBinaryMode(true);
    paste->SetBinaryMode(false);
    EXPECT_TRUE(paste->IsDone());
}

}  // namespace
