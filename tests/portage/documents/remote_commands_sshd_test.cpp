// A session window's change of user against sshd: the scripted SFTP server
// offers the change, the plain one does not. The step goes out, comes back
// with the server's answer, turns the command into its end, and its password
// never reaches the log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "portage/dialogs/config_callbacks.h"
#include "sshd_document_fixture.h"

namespace {

using RemoteCommandsTest = twtest::SshdDocumentTest;

// The server gets this value on its command line, and the test later searches the logs for both
// strings, so each must be distinctive enough not to turn up there for another reason.
const char kPassword[] = "su-pass-7q";
const char kWrongPassword[] = "not-this-one-3x";

// Copies the whole stream buffer in one go. A file that can't be opened gives an empty string, so
// a missing server log shows up as failed searches in the caller.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST_F(RemoteCommandsTest, SubstituteUserChangesTheUserAndBackAndKeepsThePasswordOutOfTheLog)
{
    const char* source = getenv("TW_SOURCE_DIR");
    std::string serverLog = dir.File("sftp.log");
    twtest::SshdOptions options;
    // The subsystem command is joined with blanks and no quoting, so neither the source folder,
    // the password nor the log path can contain one. With TW_SOURCE_DIR unset the script is looked
    // up below the current folder.
    options.subsystems = {{"sftp", "/usr/bin/python3 " + std::string(source ? source : ".") +
                                       "/tests/filesystems/scripted_sftp_server.py --su-password " + kPassword +
                                       " --log " + serverLog}};
    if (!Start(options))
        TW_SKIP_WITHOUT_PEER(why);
    File(serverLog, "");
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed()) << view->LastStatus();
    EXPECT_FALSE(document->CanQuoteCommand()) << "an FTP command only";
    ASSERT_TRUE(document->CanSubstituteUser());
    EXPECT_EQ(std::string(document->GetSubstituteUserText().GetString()), "Su&bstitute User...");

    // Cancelled: no step.
    size_t from = Mark();
    document->OnToolsSubstituteUser();
    EXPECT_TRUE(view->Sequence({2}, from).empty());

    // Refused: the failure in a box, the user unchanged.
    document->userAnswers = {{"alice", kWrongPassword}};
    document->OnToolsSubstituteUser();
    ASSERT_TRUE(WaitIdle());
    // The boxes are not cleared in this test, so this count is cumulative: it staying at 1 after
    // the accepted change and after the end shows that neither raised a box.
    ASSERT_EQ(document->boxes.size(), 1u);
    EXPECT_EQ(document->boxes[0], "Failed to substitute user: Permission denied");
    EXPECT_EQ(std::string(document->GetSubstituteUserText().GetString()), "Su&bstitute User...");

    // Accepted: busy while it runs, no box, and the command now ends it.
    from = Mark();
    document->userAnswers = {{"alice", kPassword}};
    document->OnToolsSubstituteUser();
    ASSERT_TRUE(WaitIdle());
    // A step that runs shows as two hints of kind 2, one when it starts and one when it is over.
    // The cancelled command above gave none.
    EXPECT_EQ(view->Sequence({2}, from), (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(document->boxes.size(), 1u);
    EXPECT_EQ(std::string(document->GetSubstituteUserText().GetString()), "Exit Su&bstitute User");
    EXPECT_TRUE(Pooled());

    // The end asks nothing.
    document->userAnswers = {{"bob", kPassword}};
    document->OnToolsSubstituteUser();
    ASSERT_TRUE(WaitIdle());
    // The answer for bob is bait. A prompt would have taken it from the list, so its still being
    // there shows that ending the change put no question.
    EXPECT_EQ(document->userAnswers.size(), 1u);
    EXPECT_EQ(std::string(document->GetSubstituteUserText().GetString()), "Su&bstitute User...");
    EXPECT_EQ(document->boxes.size(), 1u);

    std::string served = ReadAll(serverLog);
    size_t refused = served.find("su-refused alice\n");
    // The leading newline ties the match to the start of a line. It also needs a line before it,
    // which the earlier refusal provides.
    size_t changed = served.find("\nsu alice\n");
    size_t reverted = served.find("su-revert\n");
    // The order check below can't stand alone: npos is the largest size_t, so a missing revert
    // line would still count as coming after the change.
    EXPECT_NE(refused, std::string::npos) << served;
    EXPECT_NE(changed, std::string::npos) << served;
    EXPECT_NE(reverted, std::string::npos) << served;
    EXPECT_TRUE(refused < changed && changed < reverted) << served;
    for (const std::string& line : view->LogLines()) {
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
        EXPECT_EQ(line.find(kWrongPassword), std::string::npos) << line;
    }
    // The log pane keeps its own ring of lines apart from what the view recorded, so it is
    // searched separately.
    for (uint32_t i = 0; i < pane->Lines().GetCount(); i++)
        EXPECT_EQ(pane->Lines().Line(i).text.find(kPassword), std::string::npos);
}

TEST_F(RemoteCommandsTest, WithoutTheServersOfferTheCommandIsOffAndAsksNothing)
{
    START_OR_SKIP();
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed()) << view->LastStatus();
    EXPECT_FALSE(document->CanSubstituteUser());
    size_t from = Mark();
    document->userAnswers = {{"alice", kPassword}};
    // Both handlers are called directly, although the commands are off, to show that they check
    // for themselves. The unused answer and the missing kind 2 hints prove that there was neither
    // a prompt nor a step.
    document->OnToolsSubstituteUser();
    document->OnToolsQuoteCommand();
    EXPECT_EQ(document->userAnswers.size(), 1u);
    EXPECT_TRUE(view->Sequence({2}, from).empty());
    EXPECT_EQ(document->GetOperation(), 0);
}

struct AssistantCall {
    std::string user;
    std::string host;
    bool service;
};
std::vector<AssistantCall> g_assistantCalls;

int RecordAssistant(const char* user, const char* host, IUnknown* service, QWidget*)
{
    g_assistantCalls.push_back({user, host, service != nullptr});
    return 1;
}

TEST_F(RemoteCommandsTest, ThePublicKeyAssistantGetsTheSshServiceAndItsStandInAnswersCancel)
{
    START_OR_SKIP();
    Open("SFTP", tree);
    EXPECT_FALSE(document->CanRunPublicKeyAssistant()) << "not connected yet";
    ASSERT_TRUE(WaitListed()) << view->LastStatus();
    ASSERT_TRUE(document->CanRunPublicKeyAssistant());
    EXPECT_EQ(document->RunPublicKeyAssistant(&frame), 2) << "the stand-in cancels";

    g_assistantCalls.clear();
    SetRemotePublicKeysRunner(RecordAssistant);
    EXPECT_EQ(document->RunPublicKeyAssistant(&frame), 1);
    // Put back before the first ASSERT, which would otherwise leave the test early with the
    // recorder still installed for the tests that follow.
    SetRemotePublicKeysRunner(nullptr);
    ASSERT_EQ(g_assistantCalls.size(), 1u);
    EXPECT_EQ(g_assistantCalls[0].user, site.peer().user());
    EXPECT_EQ(g_assistantCalls[0].host, site.peer().host());
    EXPECT_TRUE(g_assistantCalls[0].service);
    EXPECT_TRUE(document->boxes.empty());
}

}  // namespace
