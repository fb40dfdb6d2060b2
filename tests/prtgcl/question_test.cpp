// The engine's questions as the console tool asks them on a real terminal
// (a pseudo-terminal played by tests/support/pty_driver.py) during uploads
// to vsftpd: the existing-file question of /Overwrite prompt and the
// transfer-type menu of /DefaultType prompt, each answered by one key.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "remote_site.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/process.h"
#include "tool_runs.h"

namespace {

using prtgcltest::CountOf;
using prtgcltest::PtyRun;
using prtgcltest::RemoteSite;
using prtgcltest::RunOnTerminal;

class Question : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram("python3"))
            TW_SKIP_WITHOUT_PEER("python3 is needed");
        TW_START_PEER_OR_SKIP(site.peer());
        std::string why;
        if (!site.Prepare(why))
            TW_SKIP_WITHOUT_PEER(why);
    }
    // Uploads the local files into the site's folder with the options.
    PtyRun Upload(const std::vector<std::string>& steps, std::vector<std::string> words)
    {
        std::vector<std::string> all = site.Login();
        all.insert(all.end(), words.begin(), words.end());
        all.push_back(site.Url(site.base()) + "/");
        return RunOnTerminal(steps, all, site.Env());
    }

    RemoteSite site{prtgcltest::kFtp};
};

TEST_F(Question, OverwriteAsksAgainForAnotherKeyAndOverwritesOnYes)
{
    // A shorter file on the server may be resumed.
    std::string local = site.local().Write("f", "new and longer\n");
    std::string remote = site.MakeFile("f", "old\n");
    const std::string question = "Overwrite " + remote + " ([Y]es, [N]o, [R]esume)? ";
    PtyRun run = Upload({"expect:" + question, "send:x", "expect:" + question, "send:y"},
                        {"/Overwrite", "prompt", local});
    EXPECT_EQ(run.failed, "") << run.terminal;
    EXPECT_EQ(run.status, 0) << run.terminal;
    // The wrong key is echoed before the question comes again.
    EXPECT_NE(run.terminal.find(question + "x"), std::string::npos) << run.terminal;
    EXPECT_EQ(CountOf(run.terminal, question), 2u) << run.terminal;
    EXPECT_EQ(twtest::ReadFileContents(remote), "new and longer\n");
    EXPECT_TRUE(run.echo);
    EXPECT_TRUE(run.canonical);
}

// Answers piped in, one a line: the line ends are no keys, so a wrong
// answer brings the question back once and nothing else is shown.
TEST_F(Question, AnswersPipedInAreReadWithoutTheirLineEnds)
{
    std::string local = site.local().Write("f", "new and longer\n");
    std::string remote = site.MakeFile("f", "old\n");
    const std::string question = "Overwrite " + remote + " ([Y]es, [N]o, [R]esume)? ";
    std::vector<std::string> words = site.Login();
    words.insert(words.end(), {"/Overwrite", "prompt", local, site.Url(site.base()) + "/"});
    twtest::ProcessResult run = prtgcltest::RunDetached(words, "x\ny\n", site.Env());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(question + "x\n" + question + "y\n"), std::string::npos) << run.output;
    EXPECT_EQ(CountOf(run.output, question), 2u) << run.output;
    EXPECT_EQ(run.output.find("\\x"), std::string::npos) << run.output;
    EXPECT_EQ(twtest::ReadFileContents(remote), "new and longer\n");
}

TEST_F(Question, SeveralFilesOfferTheToAllAnswersAndCancel)
{
    std::string tree = site.local().path() + "/several";
    mkdir(tree.c_str(), 0700);
    for (const char* name : {"a", "b"}) {
        site.local().Write(std::string("several/") + name, "new and longer\n");
        site.MakeFile(name, "old\n");
    }
    const std::string choices = "([Y]es, Yes to [a]ll, [N]o, N[o] to all, [R]esume, [C]ancel)? ";
    PtyRun run = Upload({"expect:" + choices, "send:a"}, {"/Overwrite", "prompt", tree + "/a", tree + "/b"});
    EXPECT_EQ(run.failed, "") << run.terminal;
    EXPECT_EQ(run.status, 0) << run.terminal;
    // One answer for both files.
    EXPECT_EQ(CountOf(run.terminal, choices), 1u) << run.terminal;
    EXPECT_EQ(twtest::ReadFileContents(site.base() + "/a"), "new and longer\n");
    EXPECT_EQ(twtest::ReadFileContents(site.base() + "/b"), "new and longer\n");

    for (const char* name : {"a", "b"})
        site.MakeFile(name, "old\n");
    PtyRun cancelled = Upload({"expect:" + choices, "send:c"}, {"/Overwrite", "prompt", tree + "/a", tree + "/b"});
    EXPECT_EQ(cancelled.failed, "") << cancelled.terminal;
    EXPECT_NE(cancelled.status, 0) << cancelled.terminal;
    EXPECT_EQ(twtest::ReadFileContents(site.base() + "/a"), "old\n");
}

TEST_F(Question, ASessionWithoutAHostAsksForOne)
{
    site.SaveSession("Work/nohost", "");
    std::string local = site.local().Write("h.txt", "hosted\n");
    const std::string prompt = "Hostname: ";
    std::vector<std::string> words = site.Login();
    words.insert(words.end(), {local, "/S", "Work/nohost", site.base() + "/"});
    // An empty answer is asked again; the host typed is echoed.
    PtyRun run = RunOnTerminal({"expect:" + prompt, "send:\\r", "expect:" + prompt, "send:127.0.0.1\\r"}, words,
                               site.Env());
    EXPECT_EQ(run.failed, "") << run.terminal;
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_NE(run.terminal.find(prompt + "127.0.0.1"), std::string::npos) << run.terminal;
    EXPECT_EQ(twtest::ReadFileContents(site.base() + "/h.txt"), "hosted\n");

    // Without a terminal to ask on, the run ends.
    twtest::ProcessResult detached = prtgcltest::RunDetached(words, std::string(), site.Env());
    EXPECT_NE(detached.exitCode, 0) << detached.output;
    EXPECT_NE(detached.exitCode, -1) << "killed";
}

struct TypeCase {
    std::string name;
    std::string key;
    const char* typeShown;    // in the per-file line
    size_t questions;         // for two files of an undefined type
    std::string stored;       // "line\n" sent; this vsftpd keeps ASCII's CR LF
};

void PrintTo(const TypeCase& c, std::ostream* out)
{
    *out << c.name;
}

class TransferTypeMenu : public Question, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TransferTypeMenu, TakesTheKeyForOneFileOrForAll)
{
    const TypeCase& c = GetParam();
    std::string first = site.local().Write("one.qqz", "line\n");
    std::string second = site.local().Write("two.qqz", "line\n");
    const std::string menu = "Transfer type? ";
    std::vector<std::string> steps = {"expect:" + menu, "send:" + c.key};
    if (c.questions == 2)
        steps.insert(steps.end(), {"expect:" + menu, "send:" + c.key});
    PtyRun run = Upload(steps, {"/DefaultType", "prompt", first, second});
    EXPECT_EQ(run.failed, "") << run.terminal;
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_EQ(CountOf(run.terminal, menu), c.questions) << run.terminal;
    EXPECT_NE(run.terminal.find("Choose a transfer type for one.qqz:"), std::string::npos) << run.terminal;
    EXPECT_EQ(CountOf(run.terminal, c.typeShown), 2u) << run.terminal;
    EXPECT_EQ(twtest::ReadFileContents(site.base() + "/two.qqz"), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, TransferTypeMenu,
                         ::testing::Values(TypeCase{"ascii", "A", "(ASCII)", 2, "line\r\n"},
                                           TypeCase{"ascii_for_all", "S", "(ASCII)", 1, "line\r\n"},
                                           TypeCase{"binary", "B", "(BINARY)", 2, "line\n"},
                                           TypeCase{"binary_for_all", "n", "(BINARY)", 1, "line\n"}),
                         twtest::NameOfCase());

}  // namespace
