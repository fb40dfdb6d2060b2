// The sftp> prompt as the user meets it: keystrokes into the tab's
// terminal side, the engine over sshd behind it, and the bytes that would
// reach the screen.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "halyard/sftp/sftp_engine_sinks.h"
#include "halyard/sftp/sftp_tab_terminal.h"
#include "sftp_engine_fixture.h"
#include "sftp_tab_fixture.h"

namespace {

class SftpPrompt : public sftptab::EngineHarness {
protected:
    void Start()
    {
        tab = new SftpTabTerminal([this](const std::string& bytes) { screen += bytes; },
                                  [this](bool hold) { held += hold ? 1 : -1; });
        Connect(tab, [this] { return EndsWithPrompt(); });
        if (engine)
            tab->SetEngine(engine);
        screen.clear();
    }
    void TearDown() override
    {
        if (tab)
            tab->SetEngine(nullptr);
        EngineHarness::TearDown();
        tab.Reset();
    }
    bool EndsWithPrompt() const
    {
        return screen.size() >= 6 && screen.compare(screen.size() - 6, 6, "sftp> ") == 0;
    }
    void Type(const std::string& keys) { tab->Write(keys.data(), int(keys.size())); }
    // Types and waits for the next prompt; the screen from the keys on.
    std::string TypeLine(const std::string& keys)
    {
        screen.clear();
        Type(keys);
        EXPECT_TRUE(twtest::PumpUntil([&] { return EndsWithPrompt() || exited; }, 60000)) << screen;
        return screen;
    }
    void Own(const std::string& path)
    {
        struct passwd* pw = getpwnam(sshd->user().c_str());
        ASSERT_EQ(0, lchown(path.c_str(), pw->pw_uid, pw->pw_gid));
    }

    VUnknownPointer<SftpTabTerminal> tab;
    std::string screen;
    int held = 0;
};

#define START_OR_STOP()                       \
    do {                                      \
        Start();                              \
        if (IsSkipped() || HasFatalFailure()) \
            return;                           \
    } while (0)

TEST_F(SftpPrompt, LinesTypedDuringATransferRunAfterIt)
{
    START_OR_STOP();
    sftptab::WriteAll(R("big"), sftptab::Pattern(20u << 20));
    sftptab::WriteAll(R("marker"), "");
    screen.clear();
    Type("get big\r");
    // Typed while the download runs: not shown yet.
    Type("ls\r");
    std::string during = screen;
    EXPECT_EQ(std::string::npos, during.find("ls")) << during;
    ASSERT_TRUE(twtest::PumpUntil([&] { return screen.find("marker") != std::string::npos && EndsWithPrompt(); },
                                  60000))
        << screen;
    size_t statistics = screen.find("bytes transferred in");
    size_t replay = screen.find("sftp> ls\r\n\r\n");
    ASSERT_NE(std::string::npos, statistics) << screen;
    ASSERT_NE(std::string::npos, replay) << screen;
    EXPECT_LT(statistics, replay);
    EXPECT_LT(replay, screen.find("big  "));
    EXPECT_EQ(sftptab::Pattern(20u << 20), sftptab::ReadAll(L("big")));
}

// A download's closing line gives its time to the hundredth of a second, a
// quick one's too (never "0 seconds"), and the rate over that time.
TEST_F(SftpPrompt, AFinishedDownloadShowsItsRealTimeAndTheRateOverIt)
{
    START_OR_STOP();
    const uint64_t size = 20000000;
    sftptab::WriteAll(R("big"), sftptab::Pattern(size));
    std::string shown = TypeLine("get big\r");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(shown, found,
                                  std::regex(R"(big: 20000000 bytes transferred in (\d+)\.(\d\d) seconds \((\d+) KB/s\))")))
        << shown;
    double seconds = std::stod(found[1].str() + "." + found[2].str());
    double rate = std::stod(found[3].str());
    ASSERT_GT(seconds, 0.0) << shown;
    // The shown time is rounded to the hundredth: the rate lies within what that allows.
    EXPECT_LE(rate, double(size) / (seconds - 0.005 > 0 ? seconds - 0.005 : 1e-6) / 1024 + 1) << shown;
    EXPECT_GE(rate, double(size) / (seconds + 0.005) / 1024 - 1) << shown;
    EXPECT_EQ(sftptab::Pattern(size), sftptab::ReadAll(L("big")));
}

TEST_F(SftpPrompt, ALineBegunDuringATransferFollowsTheNextPrompt)
{
    START_OR_STOP();
    sftptab::WriteAll(R("big"), sftptab::Pattern(20u << 20));
    screen.clear();
    Type("get big\r");
    // Typed and edited while the download runs: nothing is shown yet.
    size_t before = screen.size();
    Type("lpw");
    EXPECT_TRUE(tab->HandleKey(Halyard::LineEditor::kLeft, false, 1));
    EXPECT_TRUE(tab->HandleKey(Halyard::LineEditor::kRight, false, 1));
    EXPECT_EQ(std::string::npos, screen.find("lpw", before)) << screen;
    EXPECT_EQ(std::string::npos, screen.find('\b', before)) << screen;
    ASSERT_TRUE(twtest::PumpUntil(
        [&] { return screen.size() >= 9 && screen.compare(screen.size() - 9, 9, "sftp> lpw") == 0; }, 60000))
        << screen;
    EXPECT_EQ("d\r\n" + LocalDir() + "\r\nsftp> ", TypeLine("d\r"));
}

TEST_F(SftpPrompt, ControlKeys)
{
    START_OR_STOP();
    // Ctrl-C: "^C", the line is gone.
    screen.clear();
    Type("pw");
    Type("\x03");
    // The queue is cancelled and the engine, ready again, shows the prompt.
    EXPECT_EQ("pw^C\r\nsftp> ", screen);
    std::string text = TypeLine("lpwd\r");
    EXPECT_EQ("lpwd\r\n" + LocalDir() + "\r\nsftp> ", text);
    // A line the parser rejects.
    EXPECT_EQ("frob\r\nInvalid command.\r\nsftp> ", TypeLine("frob\r"));
    // Ctrl-D at the prompt: exit is shown and run.
    std::string bye = TypeLine("\x04");
    EXPECT_EQ("^Dsftp> exit\r\nGood Bye.\r\n", bye);
    EXPECT_EQ(1, exited);
}

// Ctrl-D typed while a command still resolves its names: the exit waits
// for the command (the sftp_tab target's "exit-typed-while-a-folder-change-
// resolves" ran both at once, and the late answer met no command).
TEST_F(SftpPrompt, CtrlDDuringACommandExitsAfterIt)
{
    START_OR_STOP();
    sftptab::WriteAll(R("marker"), "");
    screen.clear();
    Type("ls\r");
    Type("\x04");
    ASSERT_TRUE(twtest::PumpUntil([&] { return exited > 0; }, 60000)) << screen;
    size_t listed = screen.find("marker");
    size_t bye = screen.find("sftp> exit\r\nGood Bye.\r\n");
    ASSERT_NE(std::string::npos, listed) << screen;
    ASSERT_NE(std::string::npos, bye) << screen;
    EXPECT_LT(listed, bye) << screen;
    EXPECT_EQ(1, exited);
}

TEST_F(SftpPrompt, TabCompletesAndQuotes)
{
    START_OR_STOP();
    sftptab::WriteAll(R("my file*.txt"), "spaced");
    Own(R("my file*.txt"));
    sftptab::WriteAll(R("single"), "one");
    Type("get my");
    Type("\t");
    EXPECT_EQ(1, held);
    ASSERT_TRUE(twtest::PumpUntil([&] { return held == 0; }, 20000));
    TypeLine("\r");
    EXPECT_EQ("spaced", sftptab::ReadAll(L("my file*.txt"))) << screen;
    screen.clear();
    Type("get sin");
    Type("\t");
    ASSERT_TRUE(twtest::PumpUntil([&] { return held == 0; }, 20000));
    // Erased and typed again: the name and a blank after it.
    EXPECT_NE(std::string::npos, screen.find("get single ")) << screen;
    TypeLine("\r");
    EXPECT_EQ("one", sftptab::ReadAll(L("single")));
    // A second TAB while one is pending does nothing.
    Type("get \t");
    Type("\t");
    EXPECT_EQ(1, held);
    ASSERT_TRUE(twtest::PumpUntil([&] { return held == 0; }, 20000));
}

TEST_F(SftpPrompt, HiddenPromptIgnoresTypeAheadAndHistory)
{
    START_OR_STOP();
    std::string answer;
    int answers = 0;
    VUnknownPointer<FunctionPromptSink> sink(new FunctionPromptSink([&](const VString& a) {
        answer = a.GetString();
        answers++;
    }));
    screen.clear();
    tab->Prompt(sink, "Password: ", false, 3);
    Type("secret\r");
    EXPECT_EQ(1, answers);
    EXPECT_EQ("secret", answer);
    EXPECT_EQ("Password: ", screen);   // the typed text is not echoed
    // A line typed ahead while a command ran is dropped, not taken as the answer.
    sftptab::WriteAll(R("big"), sftptab::Pattern(8u << 20));
    Type("get big\r");
    Type("typed ahead\r");
    VUnknownPointer<FunctionPromptSink> second(new FunctionPromptSink([&](const VString& a) {
        answer = a.GetString();
        answers++;
    }));
    tab->Prompt(second, "Password: ", false, 4);
    EXPECT_TRUE(tab->IsPromptingWithEchoOff());
    // No history is recalled into a hidden answer.
    size_t before = screen.size();
    tab->HandleKey(Halyard::LineEditor::kUp, false, 1);
    EXPECT_EQ(std::string::npos, screen.find("get big", before)) << screen;
    Type("second\r");
    EXPECT_FALSE(tab->IsPromptingWithEchoOff());
    EXPECT_EQ(2, answers);
    EXPECT_EQ("second", answer);
    ASSERT_TRUE(twtest::PumpUntil([&] { return EndsWithPrompt(); }, 60000)) << screen;
    EXPECT_EQ(std::string::npos, screen.find("Invalid command")) << screen;
    EXPECT_EQ(std::string::npos, screen.find("typed ahead")) << screen;
    // The answer is not in the history.
    screen.clear();
    tab->HandleKey(Halyard::LineEditor::kUp, false, 1);
    EXPECT_EQ(std::string::npos, screen.find("secret")) << screen;
}

}  // namespace
