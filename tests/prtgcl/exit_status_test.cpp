// The console tool's exit status: one per kind of failure, whatever the
// protocol, as the README's table gives, with the line that says why; and a
// run ended by a signal ends as a shell tells one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "remote_site.h"
#include "support/case_names.h"
#include "support/config_without_passphrase.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/scripted_ftp_server.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "tool_runs.h"

namespace {

using prtgcltest::RemoteSite;
using prtgcltest::RunDetached;
using twtest::FtpSession;
using twtest::ScriptedFtpServer;

// A file operation on an item that is not there, or that the server
// refuses: 2 for the one, 33 for the other, on every protocol.
struct OperationCase {
    std::string name;
    std::string operation;   // "/List", "/Delete", "/Rename"
    std::string path;        // under the site's folder; "/..." from the root
    int status;
    std::string line;        // "... failed for file system item: " + the path
};

struct OperationRow {
    prtgcltest::SiteProtocol protocol;
    OperationCase operation;
};

void PrintTo(const OperationRow& r, std::ostream* out)
{
    *out << r.protocol.name << "_" << r.operation.name;
}

class FileOperationStatus : public ::testing::TestWithParam<OperationRow> {
protected:
    FileOperationStatus() : site(GetParam().protocol) {}
    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(site.peer());
        std::string why;
        if (!site.Prepare(why))
            TW_SKIP_WITHOUT_PEER(why);
    }
    RemoteSite site;
};

TEST_P(FileOperationStatus, IsOnePerKindOfFailure)
{
    const OperationCase& c = GetParam().operation;
    site.MakeFile("here.txt", "here\n");
    std::string path = c.path[0] == '/' ? c.path : site.base() + "/" + c.path;
    std::vector<std::string> words = site.Login();
    words.insert(words.end(), {c.operation, site.Url(path)});
    if (c.operation == "/Rename")
        words.push_back("/");
    twtest::ProcessResult run = RunDetached(words, std::string(), site.Env());
    EXPECT_EQ(run.exitCode, c.status) << run.output;
    std::string shown = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    EXPECT_NE(run.output.find(c.line + " failed for file system item: " + shown), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Operation not permitted"), std::string::npos) << run.output;
}

std::vector<OperationRow> OperationRows()
{
    const OperationCase cases[] = {
        {"list_missing", "/List", "none/", 2, "List"},
        {"delete_missing", "/Delete", "none.txt", 2, "Delete"},
        {"rename_missing", "/Rename", "none.txt", 2, "Rename"},
        {"rename_refused", "/Rename", "here.txt", 33, "Rename"},
        {"delete_refused", "/Delete", "/etc/hostname", 33, "Delete"},
    };
    std::vector<OperationRow> rows;
    for (const prtgcltest::SiteProtocol& protocol : {prtgcltest::kSftp, prtgcltest::kScp, prtgcltest::kFtp})
        for (const OperationCase& c : cases)
            rows.push_back({protocol, c});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, FileOperationStatus, ::testing::ValuesIn(OperationRows()),
                         [](const ::testing::TestParamInfo<OperationRow>& info) {
                             return std::string(info.param.protocol.name) + "_" + info.param.operation.name;
                         });

// An SCP server whose commands end with 1 where GNU's give 2 (as BusyBox's
// ls does for a missing path): what the server said decides, not the
// number.
TEST(ScpServerWithOtherExitStatuses, AMissingFolderIsListedAsMissing)
{
    twtest::SshdOptions options;
    options.scripts = {{"busybox-like.sh", "#!/bin/sh\n/bin/sh -c \"$SSH_ORIGINAL_COMMAND\"\nstatus=$?\n"
                                           "[ $status -eq 2 ] && exit 1\nexit $status\n"}};
    options.forceCommand = "{dir}/busybox-like.sh";
    RemoteSite site(prtgcltest::kScp, options);
    TW_START_PEER_OR_SKIP(site.peer());
    std::string why;
    if (!site.Prepare(why))
        TW_SKIP_WITHOUT_PEER(why);
    std::vector<std::string> words = site.Login();
    words.insert(words.end(), {"/List", site.Url(site.base() + "/none/")});
    twtest::ProcessResult run = RunDetached(words, std::string(), site.Env());
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("List failed for file system item: " + site.base() + "/none"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Operation not permitted"), std::string::npos) << run.output;
}

// An FTP server that answers 550 to the LIST of a missing path (vsftpd
// lists it as empty): the same status, 2.
TEST(FtpServerRefusingTheList, AMissingFolderIsListedAsMissing)
{
    ScriptedFtpServer server([](FtpSession& s, const std::string& line) {
        if (line == "PASV")
            s.ReplyPassive();
        else if (line.compare(0, 4, "LIST") == 0 || line.compare(0, 4, "STAT") == 0)
            s.Reply("550 /none: No such file or directory");
        else
            twtest::AnswerLoggedInSteps(s, line);
    });
    ASSERT_TRUE(server.Start());
    twtest::TempDir dir("prtgcl");
    std::string config = dir.path() + "/cfg";
    mkdir(config.c_str(), 0700);
    twtest::ProcessResult run = RunDetached({"/F", config, "/RetryCount", "0", "/Password", "pw", "/List",
                                             "ftp://u@127.0.0.1:" + std::to_string(server.port()) + "/none/"},
                                            std::string(), {{"HOME", dir.path()}});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("List failed for file system item: /none"), std::string::npos) << run.output;
}

// A server lost in the middle of a listing: 35, on SFTP (its server dies at
// the READDIR) and FTP (the server hangs up under the LIST).
TEST(ServerLostDuringList, EndsWithTheStatusOfALostServer)
{
    twtest::SshdOptions options;
    options.subsystems = {{"sftp", twtest::ScriptedSftpServerCommand("--fault die-on-readdir")}};
    RemoteSite site(prtgcltest::kSftp, options);
    TW_START_PEER_OR_SKIP(site.peer());
    std::string why;
    if (!site.Prepare(why))
        TW_SKIP_WITHOUT_PEER(why);
    std::vector<std::string> words = site.Login();
    words.insert(words.end(), {"/List", site.Url(site.base())});
    twtest::ProcessResult sftp = RunDetached(words, std::string(), site.Env());
    EXPECT_EQ(sftp.exitCode, 35) << sftp.output;

    ScriptedFtpServer server([](FtpSession& s, const std::string& line) {
        std::string verb = line.substr(0, line.find(' '));
        if (verb == "PASV")
            s.ReplyPassive();
        else if (verb == "LIST") {
            s.Reply("150 Opening data connection");
            if (s.OpenData(false))
                s.SendData("-rw-r--r-- 1 u g 5 Dec  1 10:00 a.txt\r\n");
            s.ResetData();
            s.Hangup();
        } else
            twtest::AnswerLoggedInSteps(s, line);
    });
    ASSERT_TRUE(server.Start());
    twtest::TempDir dir("prtgcl");
    mkdir(dir.File("cfg").c_str(), 0700);
    twtest::ProcessResult ftp =
        RunDetached({"/F", dir.File("cfg"), "/RetryCount", "0", "/Password", "pw", "/List",
                     "ftp://u@127.0.0.1:" + std::to_string(server.port()) + "/d/"},
                    std::string(), {{"HOME", dir.path()}});
    EXPECT_EQ(ftp.exitCode, 35) << ftp.output;
}

// A run ended by Ctrl-C, Ctrl-\ or SIGTERM while it waits on a server: 128 and the
// signal's number, not the status of a question /NoPrompt refused.
struct SignalCase {
    std::string name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << c.name;
}

class CancelledRun : public ::testing::TestWithParam<SignalCase> {};

TEST_P(CancelledRun, EndsWithTheSignalsStatus)
{
    // A server whose RETR never comes: the run waits for it.
    ScriptedFtpServer server([](FtpSession& s, const std::string& line) {
        std::string verb = line.substr(0, line.find(' '));
        if (verb == "PASV")
            s.ReplyPassive();
        else if (line == "LIST /x")
            s.SendOverData("-rw-r--r-- 1 u g 5 Dec  1 10:00 x\r\n");
        else if (verb != "RETR")
            twtest::AnswerLoggedInSteps(s, line);
    });
    ASSERT_TRUE(server.Start());
    twtest::TempDir dir("prtgcl");
    mkdir(dir.File("cfg").c_str(), 0700);
    twtest::SettleWithoutPassphrase(dir.File("cfg"));
    std::string log = dir.File("run.log");
    pid_t run = twtest::SpawnProcess({TW_PRTGCL, "/F", dir.File("cfg"), "/RetryCount", "0", "/Password", "pw",
                                      "ftp://u@127.0.0.1:" + std::to_string(server.port()) + "/x", dir.path() + "/"},
                                     log, {{"HOME", dir.path()}});
    ASSERT_GT(run, 0);
    for (int i = 0; i < 3000 && !server.Received("RETR /x"); ++i)
        usleep(10000);
    ASSERT_TRUE(server.Received("RETR /x")) << twtest::ReadFileContents(log);
    kill(run, GetParam().signal);
    int killedBy = 0;
    EXPECT_EQ(twtest::WaitForExit(run, 30000, &killedBy), 128 + GetParam().signal) << twtest::ReadFileContents(log);
    EXPECT_EQ(killedBy, 0) << "the run did not exit on its own but died of the signal";
    if (twtest::ProcessRunning(run))
        twtest::StopProcessGroup(run, 1000);
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, CancelledRun,
                         ::testing::Values(SignalCase{"ctrl_c", SIGINT}, SignalCase{"ctrl_backslash", SIGQUIT},
                                           SignalCase{"sigterm", SIGTERM}),
                         twtest::NameOfCase());

}  // namespace

// A folder whose listing the server breaks off after its first names: the
// reason is told, what was listed before is still copied, and the run fails.
TEST(ListingBrokenOff, CopiesWhatWasListedAndSaysWhy)
{
    twtest::SshdOptions options;
    options.subsystems = {{"sftp", twtest::ScriptedSftpServerCommand("--fault readdir-fails")}};
    RemoteSite site(prtgcltest::kSftp, options);
    TW_START_PEER_OR_SKIP(site.peer());
    std::string why;
    if (!site.Prepare(why))
        TW_SKIP_WITHOUT_PEER(why);
    std::string folder = site.base() + "/tree";
    mkdir(folder.c_str(), 0755);
    site.Own(folder);
    // The first READDIR answers ".", ".." and the first two names.
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        site.MakeFile(std::string("tree/") + name, name);
    std::vector<std::string> words = site.Login();
    words.insert(words.end(), {site.Url(folder + "/"), site.local().path() + "/"});
    twtest::ProcessResult run = RunDetached(words, std::string(), site.Env());
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.exitCode, -1) << run.output;
    EXPECT_NE(run.output.find("Input/output error"), std::string::npos) << run.output;
    EXPECT_EQ(twtest::ReadFileContents(site.local().File("tree/a.txt")), "a.txt") << run.output;
    EXPECT_EQ(twtest::ReadFileContents(site.local().File("tree/b.txt")), "b.txt") << run.output;
    EXPECT_NE(run.output.find("SUMMARY: Transferred 2 files successfully."), std::string::npos) << run.output;
}
