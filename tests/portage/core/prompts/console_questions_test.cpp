/*
 * Asks the console tool's questions on a pseudo-terminal and checks the answer given to the
 * caller, the text on the screen and the terminal modes afterwards. The question runs in a forked
 * child, so its outcome travels back as one string and the expectations stand in the parent. The
 * steps of a run pair the end of a prompt with the keys typed once it shows. Result 1 means
 * answered and 2 cancelled, and a cancel leaves the caller's values as they were. The last test
 * covers the escaping that keeps control characters in names and prompts from reaching the
 * terminal.
 */
#include "portage/core/prompts/console_questions.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

#include <functional>
#include <string>
#include <vector>

#include "foundation/runtime/console_prompt.h"
#include "foundation/text/control_text.h"
#include "portage/core/prompts/logon_prompts.h"
#include "portage/core/prompts/overwrite_question.h"
#include "portage/core/prompts/replace_question.h"
#include "portage/core/prompts/transfer_type_question.h"
#include "portage/core/prompts/prompt_test_app.h"
#include "support/pty_terminal.h"

namespace {

using twtest::PtyRun;
using twtest::RunOnTerminal;
using twtest::Step;
using twtest::TerminalModesNow;

// The text for choices 0x06 in a batch. The bracketed letter is the key to press, which is why
// "all" takes its a and "No to all" its o.
const char kBatchQuestion[] = "\r\nOverwrite /tmp/x/report.txt ([Y]es, Yes to [a]ll, [N]o, N[o] to all, [C]ancel)? ";

std::string Answer(int result, int32_t value, bool all)
{
    // The order is result, chosen value, then whether it holds for all: "1,2,all" is an answered
    // question with No to all.
    return std::to_string(result) + "," + std::to_string(value) + "," + (all ? "all" : "one");
}

// The overwrite question of a batch in the console tool, from a caller that
// preset action 0 and all false.
std::string AskOverwrite(uint32_t choices, bool batch)
{
    ScopedPromptApp app(true, true);
    OverwriteQuestion question;
    question.choices = choices;
    question.batch = batch;
    question.fileName = "report.txt";
    question.targetPath = "/tmp/x/report.txt";
    // No key yields 0, so "2,0,one" in a report shows that a cancel left the preset action alone.
    int32_t action = 0;
    bool all = false;
    int result = PromptForOverwrite(&action, &all, question);
    // The modes are read while the child still runs, so they show that the question itself put
    // them back and not the end of the process.
    return Answer(result, action, all) + "|" + question.targetPath.GetString() + "|" + TerminalModesNow();
}

TEST(ConsoleQuestions, OverwriteAnswers)
{
    // The values are 1 for yes, 2 for no and 4 for resume. Bit 0x10 in choices adds Resume, while
    // 0x20 adds nothing to this question. Ctrl-C and end of input count as a cancel like Escape,
    // and the child goes on to report it.
    struct Case {
        const char* name;
        uint32_t choices;
        bool batch;
        std::string typed;
        std::string report;
    } cases[] = {
        {"yes", 0x06, true, "y", "1,1,one"},
        {"yes_to_all", 0x06, true, "a", "1,1,all"},
        {"no", 0x06, true, "N", "1,2,one"},
        {"no_to_all", 0x06, true, "o", "1,2,all"},
        {"cancel_key", 0x06, true, "c", "2,0,one"},
        {"ctrl_c", 0x06, true, "\x03", "2,0,one"},
        {"escape", 0x06, true, "\x1b", "2,0,one"},
        {"end_of_input", 0x06, true, "\x04", "2,0,one"},
        {"resume_offered", 0x16, false, "r", "1,4,one"},
        {"rename_bit_ignored", 0x26, false, "n", "1,2,one"},
    };
    for (const Case& c : cases) {
        // The lambda may hold c by reference, because the run is over before the loop moves on.
        PtyRun run = RunOnTerminal([&c] { return AskOverwrite(c.choices, c.batch); }, {{"? ", c.typed}});
        EXPECT_EQ(c.report + "|/tmp/x/report.txt|echo,icanon", run.report) << c.name << "\n" << run.transcript;
        EXPECT_EQ("echo,icanon", run.modesAfter) << c.name;
    }
}

TEST(ConsoleQuestions, OverwriteQuestionTexts)
{
    PtyRun batch = RunOnTerminal([] { return AskOverwrite(0x06, true); }, {{"? ", "x"}, {"? ", "a"}});
    // The question exactly; a key outside the list is echoed and the
    // question comes again on a new line.
    EXPECT_EQ(std::string(kBatchQuestion) + "x" + kBatchQuestion + "a\r\n", batch.transcript);
    EXPECT_EQ("1,1,all|/tmp/x/report.txt|echo,icanon", batch.report);

    // One file: no to-all choices and no Cancel, but Escape still cancels.
    PtyRun single = RunOnTerminal([] { return AskOverwrite(0x16, false); }, {{"? ", "c"}, {"? ", "\x1b"}});
    const char single_question[] = "\r\nOverwrite /tmp/x/report.txt ([Y]es, [N]o, [R]esume)? ";
    // The refused "c" is echoed but Escape is not, so just the line break follows the second
    // question.
    EXPECT_EQ(std::string(single_question) + "c" + single_question + "\r\n", single.transcript);
    EXPECT_EQ("2,0,one|/tmp/x/report.txt|echo,icanon", single.report);
}

TEST(ConsoleQuestions, ReplaceNeverResumes)
{
    PtyRun run = RunOnTerminal(
        [] {
            ScopedPromptApp app(true, true);
            int32_t action = 0;
            bool all = false;
            int result = PromptForReplace("report.txt", &action, &all);
            return Answer(result, action, all);
        },
        {{"? ", "r"}, {"? ", "O"}});
    const char question[] = "\r\nReplace report.txt ([Y]es, Yes to [a]ll, [N]o, N[o] to all, [C]ancel)? ";
    // "r" is not offered here and brings the question again. The capital "O" is accepted like a
    // small one and echoed as typed.
    EXPECT_EQ(std::string(question) + "r" + question + "O\r\n", run.transcript);
    EXPECT_EQ("1,2,all", run.report);
}

TEST(ConsoleQuestions, TransferTypeMenu)
{
    // The keys are a, s, b and n; the name shown above the menu may hold brackets of its own,
    // which must not add or take away keys.
    const std::string menu =
        "    [A]SCII\r\n    A[S]CII for all undefined file types\r\n    [B]inary\r\n"
        "    Bi[n]ary for all undefined file types\r\nTransfer type? ";
    struct Case {
        const char* name;
        const wchar_t* file;
        std::vector<Step> steps;
        std::string report;
        std::string transcript;
    } cases[] = {
        {"ascii_for_all", L"notes.txt", {{"? ", "s"}}, "1,1,all",
         "\r\nChoose a transfer type for notes.txt:\r\n" + menu + "s\r\n"},
        {"brackets_in_the_name_are_no_keys", L"a[b].txt", {{"? ", "b"}}, "1,2,one",
         "\r\nChoose a transfer type for a[b].txt:\r\n" + menu + "b\r\n"},
        {"binary_for_all_lower_case", L"data", {{"? ", "n"}}, "1,2,all", ""},
        {"other_key_asks_again", L"data", {{"? ", "q"}, {"? ", "A"}}, "1,1,one", ""},
        {"escape_keeps_the_type", L"data", {{"? ", "\x1b"}}, "2,2,one", ""},
        {"control_characters_escaped", L"evil\x1b[2Jname", {{"? ", "a"}}, "1,1,one",
         "\r\nChoose a transfer type for evil\\x1b[2Jname:\r\n" + menu + "a\r\n"},
    };
    for (const Case& c : cases) {
        PtyRun run = RunOnTerminal(
            [&c] {
                ScopedPromptApp app(true, true);
                // Preset to 2, the value for binary, so "2,2,one" after Escape is the caller's
                // type kept and not a choice made.
                int32_t type = 2;
                bool all = false;
                int result = PromptForTransferType(&type, &all, c.file);
                return Answer(result, type, all) + "|" + TerminalModesNow();
            },
            c.steps);
        EXPECT_EQ(c.report + "|echo,icanon", run.report) << c.name << "\n" << run.transcript;
        // Rows without a transcript check the answer alone.
        if (!c.transcript.empty()) {
            EXPECT_EQ(c.transcript, run.transcript) << c.name;
        }
    }
}

std::string LogonReport(int result, const VString& answer, bool save)
{
    // The secure mark is part of the report because a typed secret must end up in a string that
    // still carries it.
    return std::to_string(result) + "|" + answer.GetString() + "|" + (answer.IsSecure() ? "secure" : "normal") +
           "|" + (save ? "save" : "nosave");
}

TEST(ConsoleQuestions, LogonPrompts)
{
    using Ask = std::function<std::string()>;
    auto user = [] {
        // The old name stays when the input ends, which tells a cancel apart from an accepted
        // empty line.
        VString name("old");
        bool save = false;
        int result = PromptForUsername(&name, true, false, &save);
        return LogonReport(result, name, save);
    };
    auto password = [] {
        // Starts as a secure string with a value, so the rows show both that the mark survives a
        // new answer and that the old secret survives the end of input.
        VString secret("old", kStringSecure);
        bool save = false;
        int result = PromptForPassword(&secret, true, true, true, &save);
        return LogonReport(result, secret, save) + "|" + TerminalModesNow();
    };
    // In these rows an empty line is refused for the user name and the account but taken for the
    // password. Typed names appear in the transcript, secrets do not. A refused hidden line adds
    // no line break, hence "Account: Account: " on one line.
    struct Case {
        const char* name;
        Ask ask;
        std::vector<Step> steps;
        std::string report;
        std::string transcript;
    } cases[] = {
        {"user_name_asked_again_on_an_empty_line", user, {{"Username: ", "\n"}, {"Username: ", "anna\n"}},
         "1|anna|normal|nosave", "Username: \r\nUsername: anna\r\n"},
        {"password_without_echo_and_empty_allowed", password, {{"Password: ", "\n"}},
         "1||secure|nosave|echo,icanon", "Password: \r\n"},
        {"password_typed", password, {{"Password: ", "pa55\n"}}, "1|pa55|secure|nosave|echo,icanon",
         "Password: \r\n"},
        {"password_end_of_input", password, {{"Password: ", "\x04"}}, "2|old|secure|nosave|echo,icanon", ""},
        {"user_name_end_of_input_never_loops", user, {{"Username: ", "\x04"}}, "2|old|normal|nosave", ""},
        {"account_refuses_an_empty_line",
         [] {
             VString account("", kStringSecure);
             bool save = false;
             int result = PromptForAccount(&account, true, false, &save);
             return LogonReport(result, account, save);
         },
         {{"Account: ", "\n"}, {"Account: ", "acct\n"}}, "1|acct|secure|nosave", "Account: Account: \r\n"},
        {"proxy_user_name",
         [] {
             VString name;
             bool save = false;
             int result = PromptForProxyUsername(&name, true, &save);
             return LogonReport(result, name, save);
         },
         {{"Proxy username: ", "px\n"}}, "1|px|normal|nosave", "Proxy username: px\r\n"},
        {"proxy_password_hides_the_server_prompt",
         [] {
             VString secret("", kStringSecure);
             bool save = false;
             // The server's text is passed in, but the transcript below must hold nothing besides
             // the fixed prompt.
             int result = PromptForProxyPassword(&secret, true, "Server says hi", &save);
             return LogonReport(result, secret, save);
         },
         {{"Proxy password: ", "pp\n"}}, "1|pp|secure|nosave", "Proxy password: \r\n"},
        {"response_with_its_own_prompt_escaped",
         [] {
             VString response;
             // save starts as true here, unlike in the other rows, and the expected "save" shows
             // that an answer does not reset it.
             bool save = true, closed = false;
             // The prompt comes from outside, so its escape and bell are shown as \x1b and \x07
             // and cannot set the terminal's title. The instruction before it does not appear on
             // the screen.
             int result = PromptForResponse(&response, "The SCP shell command 'x' requires input.",
                                            "\x1b]0;title\x07"
                                            "Enter code: ", false, false, &save, &closed);
             return LogonReport(result, response, save) + "|" + (closed ? "closed" : "open");
         },
         {{"code: ", "42\n"}}, "1|42|normal|save|open", "\\x1b]0;title\\x07Enter code: 42\r\n"},
    };
    for (const Case& c : cases) {
        PtyRun run = RunOnTerminal(
            [&c] {
                // Built inside the child, so the program object exists just for this one question
                // and the parent's state is untouched.
                ScopedPromptApp app(true, true);
                return c.ask();
            },
            c.steps);
        EXPECT_EQ(c.report, run.report) << c.name << "\n" << run.transcript;
        if (!c.transcript.empty()) {
            EXPECT_EQ(c.transcript, run.transcript) << c.name;
        }
        EXPECT_EQ("echo,icanon", run.modesAfter) << c.name;
    }
}

TEST(ConsoleQuestions, SignalsDuringAPasswordRestoreTheTerminal)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "signals are not delivered in a forked child under ThreadSanitizer";
#endif
    // The signal is sent once the prompt is on the screen, that is while the password is being
    // read without echo.
    for (int signal : {SIGINT, SIGTERM}) {
        PtyRun run = RunOnTerminal(
            [] {
                ScopedPromptApp app(true, true);
                VString secret("", kStringSecure);
                bool save = false;
                PromptForPassword(&secret, false, true, false, &save);
                // Reached only if the signal did not end the process; the check of the status
                // below then fails.
                return std::string("returned");
            },
            {{"Password: ", "", signal}});
        // The child must die from the very signal it got, not exit normally, so that a calling
        // shell sees the interruption; the modes have to be restored before that.
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal) << signal;
        EXPECT_EQ("echo,icanon", run.modesAfter) << signal;
    }
}

// /NoPrompt: every question answers 2 at once, writes nothing and leaves the
// caller's values; so does a graphical program without its forms.
TEST(ConsoleQuestions, WithoutPromptingEveryQuestionCancels)
{
    for (bool console : {true, false}) {
        PtyRun run = RunOnTerminal(
            [console] {
                // The two arguments are opposites: the console tool runs with prompting off, the
                // graphical program with prompting on but without forms. Both must give the same
                // report.
                ScopedPromptApp app(console, !console);
                std::string report;
                VString text("kept");
                bool save = true, closed = false;
                report += std::to_string(PromptForUsername(&text, true, false, &save));
                report += std::to_string(PromptForProxyUsername(&text, true, &save));
                report += std::to_string(PromptForPassword(&text, true, true, false, &save));
                report += std::to_string(PromptForAccount(&text, true, false, &save));
                report += std::to_string(PromptForProxyPassword(&text, true, "", &save));
                report += std::to_string(PromptForResponse(&text, "i", "p", true, true, &save, &closed));
                // Both start at 3, which no question here would be answering with, so "33all"
                // proves that neither value nor the all flag was written.
                int32_t action = 3, type = 3;
                bool all = true;
                OverwriteQuestion question;
                question.targetPath = "/tmp/a";
                report += std::to_string(PromptForOverwrite(&action, &all, question));
                report += std::to_string(PromptForReplace("a", &action, &all));
                report += std::to_string(PromptForTransferType(&type, &all, L"a"));
                // text has been through six prompts by now and must still read "kept". With no
                // response prompt open, CancelResponsePrompt has nothing to withdraw and returns
                // false.
                report += std::string("|") + text.GetString() + (save ? "|save" : "|nosave") +
                          (closed ? "|closed" : "|open") + "|" + std::to_string(action) + std::to_string(type) +
                          (all ? "all" : "one") + "|" + (CancelResponsePrompt() ? "withdrew" : "none");
                return report;
            },
            {});
        // Nine questions give nine times the 2 of a cancel.
        EXPECT_EQ("222222222|kept|save|open|33all|none", run.report) << console;
        EXPECT_EQ("", run.transcript) << console;
    }
}

TEST(ConsoleQuestions, EscapingForTheTerminal)
{
    // A control from 0x80 to 0x9f takes two bytes in UTF-8 and is shown as one escape: c2 9b
    // becomes \x9b. The bytes c2 a0 lie just past that range and stay, as do bytes that are not
    // valid UTF-8. Some literals are split because a hex escape would otherwise take the following
    // letters or digits as its own.
    struct Case {
        const char* text;
        // When set, "\n" and "\r\n" pass through, but a carriage return without a line feed after
        // it is still escaped, since it would let later text overwrite the line.
        bool keepLineBreaks;
        const char* shown;
    } cases[] = {
        {"plain name.txt", false, "plain name.txt"},
        {"a\x1b[31mred", false, "a\\x1b[31mred"},
        {"bell\x07 del\x7f", false, "bell\\x07 del\\x7f"},
        {"csi\xc2\x9b" "2J", false, "csi\\x9b2J"},
        {"caf\xc3\xa9", false, "caf\xc3\xa9"},
        {"two\nlines\r", false, "two\\x0alines\\x0d"},
        {"two\nlines", true, "two\nlines"},
        {"dos\r\nline\rover", true, "dos\r\nline\\x0dover"},
        {nullptr, false, ""},
        // Long text is looked at eight bytes at a time: a control in any byte
        // of a group, at its edges, or in the tail after the last whole group.
        {"1234567\x1b" "9abcdef", false, "1234567\\x1b9abcdef"},
        {"12345678\x1f" "abcdefgh", false, "12345678\\x1fabcdefgh"},
        {"abcdefghijklmnopq\x7f", false, "abcdefghijklmnopq\\x7f"},
        {"abcdefghijklmn\xc2\x85", false, "abcdefghijklmn\\x85"},
        {"abcdefg\xc2\x9b" "H", false, "abcdefg\\x9bH"},
        {"\x01" "bcdefghijklmnop", false, "\\x01bcdefghijklmnop"},
        {"no break\xc2\xa0space \xff\xfe\x80 ~ \x20!", false, "no break\xc2\xa0space \xff\xfe\x80 ~  !"},
        {"line one of many\nline two of many\n", true, "line one of many\nline two of many\n"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.shown, EscapeControlText(c.text, c.keepLineBreaks).GetString()) << c.shown;
}

}  // namespace
