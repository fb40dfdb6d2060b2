// Recording a typed session as a script: the file's exact text, the
// passwords left out, the save failure and its retry, and a recording
// replayed through the script engine on a new session.
#include "halyard/scripting/script_recorder.h"

#include <gtest/gtest.h>

#include "script_bed.h"
#include "support/case_names.h"
#include "support/hex_text.h"

namespace {

using Halyard::ScriptRecorder;

const std::string kBom = "\xEF\xBB\xBF";
const std::string kHeader =
    "# $language = \"python\"\n# $interface = \"1.0\"\n\n"
    "# This automatically generated script may need to be\n# edited in order to work correctly.\n\n"
    "def Main():\n\thly.Screen.Synchronous = True\n";
const std::string kFooter = "\nMain()\n";

std::u32string U(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

void Host(ScriptRecorder& recorder, const std::string& bytes)
{
    recorder.OnHostOutput(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
}

struct ExpressionCase {
    const char* name;
    std::u32string text;
    std::string expression;
};
void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << c.name; }

class RecorderExpression : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(RecorderExpression, QuotesPlainRunsAndSpellsTheRestAsChr)
{
    std::u32string got = ScriptRecorder::Expression(GetParam().text);
    EXPECT_EQ(std::string(got.begin(), got.end()), GetParam().expression);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RecorderExpression,
    ::testing::Values(ExpressionCase{"CommandAndReturn", U"ls\r", "\"ls\" + chr(13)"},
                      ExpressionCase{"QuotesInside", U"say \"hi\"", "\"say \" + chr(34) + \"hi\" + chr(34)"},
                      ExpressionCase{"OnlySpecials", U"\r\n", "chr(13) + chr(10)"},
                      // 123 and above are no plain characters; a backslash is.
                      ExpressionCase{"BraceBackslashAndAccent", U"{a\\b}\u00e9", "chr(123) + \"a\\b\" + chr(125) + chr(233)"},
                      ExpressionCase{"SpecialBetweenRuns", U"a\tb", "\"a\" + chr(9) + \"b\""}),
    twtest::NameOfCase());

TEST(Recorder, SavesTheMarkTheHeaderAndAWaitAndASendALine)
{
    twtest::TempDir dir("recorder");
    ScriptRecorder recorder;
    Host(recorder, "Last login: today\r\nhost$ ");
    recorder.OnKeysSent(U"ls", false);
    // Output while typing is not the prompt.
    Host(recorder, "ls");
    recorder.OnKeysSent(U"\r", false);
    Host(recorder, "\r\na b\r\nhost$ ");
    recorder.OnKeysSent(U"echo \"x\"\rexit", false);
    ASSERT_TRUE(recorder.HasContent());
    std::string path = dir.File("rec.py");
    ASSERT_TRUE(recorder.Save(path));
    EXPECT_EQ(twtest::ReadFileContents(path),
              kBom + kHeader +
                  "\thly.Screen.WaitForString(\"host$ \")\n"
                  "\thly.Screen.Send(\"ls\" + chr(13))\n"
                  "\thly.Screen.WaitForString(\"host$ \")\n"
                  "\thly.Screen.Send(\"echo \" + chr(34) + \"x\" + chr(34) + chr(13))\n"
                  // Typed without a return: saved as it is, without a prompt of its own.
                  "\thly.Screen.Send(\"exit\")\n" +
                  kFooter);
}

TEST(Recorder, ALongPromptBecomesSeveralWaits)
{
    ScriptRecorder recorder;
    Host(recorder, std::string(1500, 'p'));
    recorder.OnKeysSent(U"x\r", false);
    std::u32string text = recorder.ScriptText();
    std::string script(text.begin(), text.end());
    std::string first = "\thly.Screen.WaitForString(\"" + std::string(1024, 'p') + "\")\n";
    std::string second = "\thly.Screen.WaitForString(\"" + std::string(476, 'p') + "\")\n";
    EXPECT_NE(script.find(first + second + "\thly.Screen.Send(\"x\" + chr(13))\n"), std::string::npos) << script;
}

struct SecretCase {
    const char* name;
    std::string prompt;
    bool echoOff;
};
void PrintTo(const SecretCase& c, std::ostream* os) { *os << c.name; }

class RecorderSecret : public ::testing::TestWithParam<SecretCase> {};

// A password is never written; a commented line marks where it goes.
TEST_P(RecorderSecret, APasswordIsLeftOutAndMarked)
{
    ScriptRecorder recorder;
    Host(recorder, GetParam().prompt);
    recorder.OnKeysSent(U"hunter2\r", GetParam().echoOff);
    Host(recorder, "\r\n$ ");
    recorder.OnKeysSent(U"id\r", false);
    std::u32string text = recorder.ScriptText();
    std::string script(text.begin(), text.end());
    EXPECT_EQ(script.find("hunter2"), std::string::npos) << script;
    std::u32string prompt = ScriptRecorder::Expression(U(GetParam().prompt));
    EXPECT_NE(script.find("\t# hly.Screen.Send(hly.Dialog.Prompt(" + std::string(prompt.begin(), prompt.end()) +
                          ", \"\", \"\", True) + chr(13))\n"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("\thly.Screen.WaitForString(\"$ \")\n\thly.Screen.Send(\"id\" + chr(13))\n"),
              std::string::npos)
        << script;
}

INSTANTIATE_TEST_SUITE_P(Prompts, RecorderSecret,
                         ::testing::Values(SecretCase{"PasswordPrompt", "amy@host's Password: ", false},
                                           SecretCase{"PassphrasePrompt", "Enter passphrase for key:", false},
                                           SecretCase{"StreamPromptsWithEchoOff", "Code? ", true}),
                         twtest::NameOfCase());

TEST(Recorder, ASaveThatFailsAsksAgainUntilCancelled)
{
    twtest::TempDir dir("recorder");
    ScriptRecorder recorder;
    Host(recorder, "$ ");
    recorder.OnKeysSent(U"pwd\r", false);
    // No one, root included, can create a file there.
    std::vector<std::string> offered{"/proc/RecordedScript.py", dir.File("RecordedScript.py")};
    size_t asked = 0;
    std::vector<std::string> questions;
    auto choose = [&] { return asked < offered.size() ? offered[asked++] : std::string(); };
    auto retry = [&](VReportMessageParams& message) {
        EXPECT_EQ(message.GetCode(), 0xE1000061u);
        questions.push_back(message.GetText());
        return true;
    };
    EXPECT_TRUE(recorder.SaveAs(choose, retry));
    EXPECT_EQ(asked, 2u);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Unable to save: /proc/RecordedScript.py\n\nSave to a different filename?\n");
    EXPECT_NE(twtest::ReadFileContents(dir.File("RecordedScript.py")).find("Send(\"pwd\" + chr(13))"),
              std::string::npos);
    // Cancel at the question, then at the dialog: nothing saved.
    asked = 0;
    EXPECT_FALSE(recorder.SaveAs(choose, [](VReportMessageParams&) { return false; }));
    EXPECT_EQ(asked, 1u);
    EXPECT_FALSE(recorder.SaveAs([] { return std::string(); }, retry));
}

// Keys typed into a local shell are recorded; the saved script, run on a
// new shell, types the same line after the same prompt.
TEST(RecorderReplay, TheRecordedScriptReproducesTheScreen)
{
    twtest::TempDir dir("recorder");
    std::string saved = dir.File("RecordedScript.py");
    {
        twtest::ScriptBed bed;
        // From the start, so the shell's first prompt is recorded.
        ScriptRecorder recorder;
        bed.session->SetRecorder(&recorder);
        ASSERT_TRUE(bed.Connect());
        ASSERT_TRUE(twtest::PumpUntil([&] { return bed.session->ScreenText().find_first_not_of('\n') != std::string::npos; },
                                      10000));
        ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::AtShellPrompt(bed.session->ScreenText()); }, 20000))
            << "the shell's first prompt\n" << bed.session->ScreenText();
        // As the view's character events send them.
        for (wchar_t c : std::wstring(L"echo re\"c\"$((2+3))\r"))
            bed.session->SendText(&c, 1);
        EXPECT_TRUE(bed.session->WaitScreen("rec5\n")) << bed.session->ScreenText();
        bed.session->SetRecorder(nullptr);
        ASSERT_TRUE(recorder.Save(saved));
    }
    SCOPED_TRACE(twtest::ReadFileContents(saved));
    std::string script = twtest::ReadFileContents(saved);
    EXPECT_NE(script.find("\thly.Screen.Send(\"echo re\" + chr(34) + \"c\" + chr(34) + \"$((2+3))\" + chr(13))\n"),
              std::string::npos)
        << script;
    ASSERT_EQ(script.rfind(kBom, 0), 0u);
    twtest::ScriptBed replay;
    ASSERT_TRUE(replay.Connect());
    // The new shell may have shown its prompt before the script starts; a
    // fresh one, held for the script, is what its first wait answers to.
    std::string fresh = "hly.Screen.Synchronous = True\nhly.Screen.Send(chr(13))\n";
    ASSERT_TRUE(replay.Run(fresh + script.substr(kBom.size()) + "hly.Screen.WaitForString(\"rec5\", 60)\n", 120000));
    EXPECT_EQ(replay.report, "");
    EXPECT_NE(replay.session->ScreenText().find("echo re\"c\"$((2+3))\nrec5\n"), std::string::npos)
        << replay.session->ScreenText();
}

}  // namespace
