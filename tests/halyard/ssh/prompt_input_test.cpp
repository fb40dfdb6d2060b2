// Answers typed for the login questions in the terminal: what is typed
// ahead waits in order for the questions, a secret shows only line ends,
// and Ctrl+C gives up the question on screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halyard/ssh/prompt_input.h"
#include "support/case_names.h"

namespace {

using Halyard::PromptInput;

struct Answers {
    std::vector<std::string> got;
    PromptInput::Answer Make()
    {
        return [this](const VString* line) { got.push_back(line ? std::string("=") + line->GetString() : "cancel"); };
    }
};

std::string Type(PromptInput& input, const std::string& bytes)
{
    std::string echo;
    PromptInput::Delivery canceled = input.ProcessInput(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                        int(bytes.size()), echo);
    if (canceled)
        canceled.Run();
    if (PromptInput::Delivery next = input.DeliverQueuedLine())
        next.Run();
    return echo;
}

void Ask(PromptInput& input, Answers& answers, bool echo)
{
    input.SetEcho(echo);
    if (PromptInput::Delivery now = input.BeginPrompt(answers.Make()))
        now.Run();
}

struct Case {
    const char* name;
    bool echo;
    const char* typed;
    std::vector<std::string> answers;  // after one question
    const char* shown;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PromptInputCases : public ::testing::TestWithParam<Case> {};

TEST_P(PromptInputCases, OneQuestionTakesTheFirstFinishedLine)
{
    const Case& c = GetParam();
    PromptInput input;
    Answers answers;
    Ask(input, answers, c.echo);
    EXPECT_EQ(Type(input, c.typed), c.shown);
    EXPECT_EQ(answers.got, c.answers);
}

INSTANTIATE_TEST_SUITE_P(
    PromptInput, PromptInputCases,
    ::testing::Values(Case{"secret", false, "s3cret\r", {"=s3cret"}, "\r\n"},
                      Case{"shown", true, "amy\r", {"=amy"}, "amy\r\n"},
                      Case{"empty line", false, "\r", {"="}, "\r\n"},
                      Case{"edited", true, "ab\bc\r", {"=ac"}, "ab\b \bc\r\n"},
                      Case{"erased line", false, "junk\x15ok\r", {"=ok"}, "\r\n"},
                      Case{"unfinished", false, "half", {}, ""},
                      Case{"canceled", false, "abc\x03zzz\r", {"cancel"}, "\r\n"}),
    twtest::NameOfCase());

// Two lines pasted before any question: the first answers the first
// question, the second waits for the next one; a line in progress stays.
TEST(PromptInput, LinesTypedAheadAnswerTheNextQuestionsInOrder)
{
    PromptInput input;
    Answers answers;
    input.SetEcho(false);
    EXPECT_EQ(Type(input, "amy\r\nsecret\rpar"), "\r\n\r\n");
    EXPECT_EQ(input.QueuedLines(), 2u);
    EXPECT_TRUE(answers.got.empty());
    Ask(input, answers, true);
    EXPECT_EQ(answers.got, (std::vector<std::string>{"=amy"}));
    EXPECT_FALSE(input.IsPrompting());
    Ask(input, answers, false);
    EXPECT_EQ(answers.got, (std::vector<std::string>{"=amy", "=secret"}));
    Ask(input, answers, false);
    EXPECT_TRUE(input.IsPrompting());
    Type(input, "tial\r");
    EXPECT_EQ(answers.got, (std::vector<std::string>{"=amy", "=secret", "=partial"}));
    // Ctrl+C with nothing asked gives nothing up; the end of the login
    // hands back the waiting question as a cancel.
    Type(input, "x\x03");
    EXPECT_EQ(answers.got.size(), 3u);
    Ask(input, answers, false);
    PromptInput::Delivery gone = input.Reset();
    ASSERT_TRUE(gone);
    gone.Run();
    EXPECT_EQ(answers.got.back(), "cancel");
    EXPECT_TRUE(input.IsEchoOn());
    EXPECT_EQ(input.QueuedLines(), 0u);
}

// A paste into a question that echoes shows its first line only: the
// lines after it may answer secret questions not yet asked.
TEST(PromptInput, WhatIsTypedAheadOfAQuestionIsNotShown)
{
    PromptInput input;
    Answers answers;
    Ask(input, answers, true);
    EXPECT_TRUE(input.WouldEcho());
    EXPECT_EQ(Type(input, "amy\rsecret\r"), "amy\r\n\r\n");
    EXPECT_EQ(answers.got, (std::vector<std::string>{"=amy"}));
    EXPECT_FALSE(input.WouldEcho());
    EXPECT_EQ(Type(input, "more"), "");
}

}  // namespace
