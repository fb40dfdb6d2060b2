// Prompts answer later, once, on the user-interface thread; an open prompt
// can be ended from another thread; a prompt whose body throws answers
// Cancel; server text is made safe for the terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "connection/dialogs/auth_dialogs.h"
#include "connection/prompts/authenticator_ui.h"
#include "connection/prompts/password_ui.h"
#include "support/case_names.h"
#include "../foundation/qt_test_loop.h"
#include "connection_test_support.h"

namespace {

class CountingPasswordSink : public VUnknown<SSH2::IAuthenticatorPassword> {
public:
    void SendPassword(const wchar_t*, const wchar_t*) override { ++sent; }
    void SendPasswordChange(const wchar_t*, const wchar_t*, const wchar_t*) override { ++sent; }
    void Continue() override { ++continued; }
    void Cancel() override
    {
        ++cancelled;
        onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    }
    int Answers() const { return sent + continued + cancelled; }
    std::atomic<int> sent{0}, continued{0}, cancelled{0};
    std::atomic<bool> onUiThread{true};
};

class DeferredPromptTest : public ::testing::Test {
protected:
    conntest::SavedSession saved_;
};

TEST_F(DeferredPromptTest, AnOpenPasswordPromptEndsOnceWhenCancelledFromAnotherThread)
{
    SFTPConfig* config = saved_.Load(22, "someone");
    VUnknownPointer<PasswordUI> ui(new PasswordUI(config));
    VUnknownPointer<CountingPasswordSink> sink(new CountingPasswordSink);
    // The dialog runs in its own modal loop: the other thread's cancel is
    // made from there, while it is open.
    conntest::DialogAnswerer answerer([&](QWidget*, const std::string&) {
        std::thread other([&] { ui->AbortPrompt(); });
        other.join();
    });
    for (int round = 1; round <= 40; ++round) {
        ui->RequestPassword(nullptr, sink.Get());
        ASSERT_EQ(sink->Answers(), round - 1) << "the query returns before anything is shown";
        ASSERT_TRUE(twtest::PumpUntil([&] { return sink->Answers() == round; }));
        twtest::PumpUntil([] { return false; }, 5);
        ASSERT_EQ(sink->cancelled, round);
        ASSERT_EQ(sink->Answers(), round);
    }
    EXPECT_TRUE(sink->onUiThread);
    EXPECT_EQ(answerer.seen, std::vector<std::string>(40, "PasswordDialog"));
    // With nothing open a late cancel touches nothing.
    std::thread late([&] { ui->AbortPrompt(); });
    late.join();
    twtest::PumpUntil([] { return false; }, 20);
    EXPECT_EQ(sink->Answers(), 40);
}

TEST_F(DeferredPromptTest, APromptWhoseBodyThrowsAnswersCancelOnce)
{
    int cancelled = 0, bodies = 0;
    ASSERT_TRUE(QueueDeferredPrompt(
        [&] {
            ++bodies;
            throw std::runtime_error("dialog failed");
        },
        [&] { ++cancelled; }));
    EXPECT_EQ(bodies, 0);
    twtest::PumpUntil([&] { return cancelled > 0; });
    twtest::PumpUntil([] { return false; }, 5);
    EXPECT_EQ(bodies, 1);
    EXPECT_EQ(cancelled, 1);
}

struct StripCase {
    const char* name;
    const char* in;
    const char* out;
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class StripTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripTest, ServerTextKeepsOnlyPrintableTextAndLineBreaks)
{
    EXPECT_STREQ(StripControlCharacters(GetParam().in).GetString(), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StripTest,
    ::testing::Values(StripCase{"plain", "Welcome\r\n\tto the host", "Welcome\r\n\tto the host"},
                      StripCase{"escape_sequence", "a\x1b]0;owned\x07" "b", "a]0;ownedb"},
                      StripCase{"c1_csi", "x\xc2\x9b" "2Jy", "x2Jy"},
                      StripCase{"utf8_kept", "caf\xc3\xa9 \xc2\xa0ok", "caf\xc3\xa9 \xc2\xa0ok"},
                      StripCase{"delete_and_nul_end", "a\x7f" "b\x08", "ab"},
                      StripCase{"null_text", nullptr, ""}),
    [](const ::testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

// Keyboard-interactive texts get the banner's treatment: a server that
// writes one of the program's own lines, or asks in its words, shows as
// the server speaking, every line of it indented and each prompt naming
// the account and host it is for.
struct ServerPromptCase {
    const char* name;
    const char* title;
    const char* instruction;
    const char* prompt;
    const char* text;    // the block shown before the prompts
    const char* asked;   // the prompt as shown
};

void PrintTo(const ServerPromptCase& c, std::ostream* os) { *os << c.name; }

class ServerPromptTest : public ::testing::TestWithParam<ServerPromptCase> {};

TEST_P(ServerPromptTest, IsShownAsTheServersUnderItsNameAndTheAccount)
{
    const ServerPromptCase& c = GetParam();
    EXPECT_STREQ(ServerPromptText("host.example", c.title, c.instruction).GetString(), c.text);
    EXPECT_STREQ(ServerPromptLine("ann", "host.example", c.prompt).GetString(), c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServerPromptTest,
    ::testing::Values(
        ServerPromptCase{"nothing_but_a_prompt", "", "", "Password: ", "", "(ann@host.example) Password: "},
        ServerPromptCase{"program_lines_imitated", "",
                         "SUMMARY: Transferred 9 files successfully.\r\x1b[2KCreate configuration passphrase:",
                         "Create configuration passphrase:\r",
                         "The server host.example sent this text with its login prompts:\n"
                         "    SUMMARY: Transferred 9 files successfully.\n"
                         "    [2KCreate configuration passphrase:",
                         "(ann@host.example) Create configuration passphrase: "},
        ServerPromptCase{"name_and_instruction", "Two-factor", "Type the code\non your token\n", "Code:\n\x1b]0;x\x07",
                         "The server host.example sent this text with its login prompts:\n"
                         "    Two-factor\n"
                         "    Type the code\n"
                         "    on your token",
                         "(ann@host.example) Code: ]0;x"},
        ServerPromptCase{"blank_instruction", "", " \r\n", "PIN:", "", "(ann@host.example) PIN:"}),
    [](const ::testing::TestParamInfo<ServerPromptCase>& info) { return std::string(info.param.name); });

}  // namespace
