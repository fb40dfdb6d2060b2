// Downloads that a hostile server breaks off part way, then the same file
// from the honest server: the partial copy never carries the source's
// time, so "/Overwrite older" fetches it again and "/Overwrite resume"
// completes it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "remote_site.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/random_bytes.h"
#include "support/scripted_ftp_server.h"
#include "support/temp_dir.h"
#include "tool_runs.h"

namespace {

using prtgcltest::RemoteSite;
using prtgcltest::RunDetached;
using twtest::FtpSession;
using twtest::ScriptedFtpServer;

const size_t kFileSize = 1u << 20;
// Where the hostile servers stop: well inside the file.
const size_t kCutAt = 300000;

enum class Breaker {
    kSftpEndsEarly,    // READ answers end of file at kCutAt, STAT still gives the whole size
    kSftpServerDies,   // sftp-server's output cut after kCutAt bytes, the server gone with it
    kScpShortStream,   // scp announces the whole size and sends kCutAt bytes
    kFtpDataCut,       // the data connection reset after kCutAt bytes, then 426
};

struct PartialCase {
    const char* name;
    Breaker breaker;
};

void PrintTo(const PartialCase& c, std::ostream* out)
{
    *out << c.name;
}

// sftp-server behind a pipe that passes the first N bytes of its answers,
// then kills it.
const char kKillServer[] = R"(import os, subprocess, sys
left = int(sys.argv[1])
server = subprocess.Popen(["/usr/lib/openssh/sftp-server"], stdout=subprocess.PIPE)
while left > 0:
    data = os.read(server.stdout.fileno(), min(left, 65536))
    if not data:
        break
    os.write(1, data)
    left -= len(data)
server.kill()
server.wait()
sys.exit(1)
)";

time_t ModificationTime(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mtime : time_t(-1);
}

off_t SizeOf(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : off_t(-1);
}

class PartialDownload : public ::testing::TestWithParam<PartialCase> {
protected:
    void SetUp() override
    {
        content_ = twtest::RandomBytes(kFileSize, 127);
        if (GetParam().breaker == Breaker::kFtpDataCut)
            StartFtp();
        else
            StartSsh();
    }

    bool Ssh() const { return GetParam().breaker != Breaker::kFtpDataCut; }

    // sshd whose SFTP subsystem, or whose scp, breaks off while the flag
    // file is there and is OpenSSH's own otherwise.
    void StartSsh()
    {
        twtest::SshdOptions options;
        // The flag lives in the run's folder of the account's home, known
        // only once the site is prepared; the scripts look for it there.
        flagName_ = "hostile.flag";
        const std::string flag = "\"$HOME\"/prtgcl-" + std::to_string(getpid()) + "-" +
                                 (GetParam().breaker == Breaker::kScpShortStream ? "scp" : "sftp") + "/" + flagName_;
        std::string scripted = twtest::ScriptedSftpServerCommand("--eof-at " + std::to_string(kCutAt));
        std::string hostile;
        if (GetParam().breaker == Breaker::kSftpEndsEarly)
            hostile = "exec " + scripted;
        else if (GetParam().breaker == Breaker::kSftpServerDies)
            hostile = "exec /usr/bin/python3 \"$1\"/kill-server.py " + std::to_string(kCutAt);
        if (GetParam().breaker == Breaker::kScpShortStream) {
            // The file's first bytes behind a header naming its whole size.
            options.scripts = {
                {"scp-peer.sh", "#!/bin/sh\ncase \"$SSH_ORIGINAL_COMMAND\" in\n\"scp -f \"*)\n  if [ -e " + flag +
                                    " ]; then\n    head -c 1 >/dev/null\n    printf 'C0644 " +
                                    std::to_string(kFileSize) +
                                    " big.bin\\n'\n    head -c 1 >/dev/null\n    head -c " + std::to_string(kCutAt) +
                                    " \"$(dirname " + flag + ")/big.bin\"\n    exit 0\n  fi;;\nesac\n"
                                    "exec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"\n"}};
            options.forceCommand = "{dir}/scp-peer.sh";
        } else {
            options.scripts = {{"sftp-peer.sh", "#!/bin/sh\nif [ -e " + flag + " ]; then\n  " + hostile +
                                                    "\nfi\nexec /usr/lib/openssh/sftp-server\n"},
                               {"kill-server.py", kKillServer}};
            options.subsystems = {{"sftp", "{dir}/sftp-peer.sh {dir}"}};
        }
        site_ = std::make_unique<RemoteSite>(
            GetParam().breaker == Breaker::kScpShortStream ? prtgcltest::kScp : prtgcltest::kSftp, options);
        TW_START_PEER_OR_SKIP(site_->peer());
        std::string why;
        if (!site_->Prepare(why))
            TW_SKIP_WITHOUT_PEER(why);
        source_ = site_->MakeFile("big.bin", content_);
        // A day old, to the minute: what every listing shows alike.
        time_t stamp = (time(nullptr) - 86400) / 60 * 60;
        struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, source_.c_str(), times, 0), 0);
        sourceTime_ = stamp;
        destination_ = site_->local().path() + "/back";
        mkdir(destination_.c_str(), 0700);
        url_ = site_->Url(source_);
    }

    // A server that cuts the data connection while `hostile_` is set.
    void StartFtp()
    {
        ftp_ = std::make_unique<ScriptedFtpServer>([this](FtpSession& s, const std::string& line) {
            auto cut = [this](FtpSession& s, size_t offset) {
                if (!hostile_)
                    return false;
                if (offset < kCutAt)
                    s.SendData(content_.substr(offset, kCutAt - offset));
                s.ResetData();
                s.Reply("426 Connection closed; transfer aborted.");
                return true;
            };
            if (twtest::ServeResumableFile(s, line, "/big.bin", content_, cut))
                return;
            if (line == "PASV")
                s.ReplyPassive();
            else
                twtest::AnswerLoggedInSteps(s, line);
        });
        ASSERT_TRUE(ftp_->Start());
        config_ = dir_.path() + "/cfg";
        mkdir(config_.c_str(), 0700);
        destination_ = dir_.path() + "/back";
        mkdir(destination_.c_str(), 0700);
        url_ = "ftp://u@127.0.0.1:" + std::to_string(ftp_->port()) + "/big.bin";
    }

    void SetHostile(bool on)
    {
        hostile_ = on;
        if (!site_)
            return;
        std::string flag = site_->base() + "/" + flagName_;
        if (on)
            site_->MakeFile(flagName_, "");
        else
            unlink(flag.c_str());
    }

    twtest::ProcessResult Download(const std::vector<std::string>& options)
    {
        std::vector<std::string> words;
        if (site_)
            words = site_->Login();
        else
            words = {"/F", config_, "/RetryCount", "0", "/Password", "pw"};
        words.insert(words.end(), options.begin(), options.end());
        words.insert(words.end(), {url_, destination_ + "/"});
        return RunDetached(words, std::string(), site_ ? site_->Env() : prtgcltest::Environment{{"HOME", dir_.path()}});
    }

    // A run against the hostile server: it fails and leaves part of the
    // file, which does not carry the source's time.
    void BreakOff(const char* step)
    {
        SCOPED_TRACE(step);
        SetHostile(true);
        twtest::ProcessResult run = Download({});
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.exitCode, -1) << "killed\n" << run.output;
        off_t size = SizeOf(Local());
        EXPECT_GT(size, 0) << run.output;
        EXPECT_LT(size, off_t(kFileSize)) << run.output;
        partialTime_ = ModificationTime(Local());
        if (sourceTime_ != 0) {
            EXPECT_NE(partialTime_, sourceTime_) << "the partial copy is dated as the source\n" << run.output;
        }
        SetHostile(false);
    }

    // A run against the honest server that must end with the whole file,
    // dated as the source.
    void Complete(const std::vector<std::string>& options, bool resumed = false)
    {
        twtest::ProcessResult run = Download(options);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // Only what was missing moved (SCP cannot resume: it starts again).
        bool canResume = GetParam().breaker != Breaker::kScpShortStream;
        EXPECT_EQ(run.output.find(" bytes (of ") != std::string::npos, resumed && canResume) << run.output;
        std::string got = twtest::ReadFileContents(Local());
        EXPECT_EQ(got.size(), content_.size()) << run.output;
        EXPECT_TRUE(got == content_) << "the copy differs from the source\n" << run.output;
        time_t completeTime = ModificationTime(Local());
        if (sourceTime_ != 0) {
            EXPECT_EQ(completeTime, sourceTime_) << run.output;
        }
        // The FTP source's time is what its listing says.
        EXPECT_NE(partialTime_, completeTime) << "the partial copy was dated as the source";
    }

    std::string Local() const { return destination_ + "/big.bin"; }

    std::string content_;
    std::unique_ptr<RemoteSite> site_;
    std::unique_ptr<ScriptedFtpServer> ftp_;
    std::atomic<bool> hostile_{false};
    twtest::TempDir dir_{"prtgcl-partial"};
    std::string flagName_;
    std::string config_;
    std::string source_;
    std::string destination_;
    std::string url_;
    time_t sourceTime_ = 0;
    time_t partialTime_ = 0;
};

TEST_P(PartialDownload, IsNeverTakenForCompleteAndIsFetchedAgainOrResumed)
{
    BreakOff("first break");
    Complete({"/Overwrite", "older"});
    BreakOff("second break");
    Complete({"/Overwrite", "resume"}, true);
}

const PartialCase kPartialCases[] = {
    {"sftp_server_ends_the_file_early", Breaker::kSftpEndsEarly},
    {"sftp_server_killed_mid_file", Breaker::kSftpServerDies},
    {"scp_short_stream", Breaker::kScpShortStream},
    {"ftp_data_connection_cut", Breaker::kFtpDataCut},
};

INSTANTIATE_TEST_SUITE_P(Prtgcl, PartialDownload, ::testing::ValuesIn(kPartialCases), twtest::NameOfCase());

// A server that refuses REST, whether FEAT lists it or not: a resume, the
// automatic one after a file that ended short as well as "/Overwrite
// resume", fetches the file again from its start instead of waiting on.
struct RefusedRestartCase {
    const char* name;
    bool restListed;    // FEAT names "REST STREAM"
    bool overwriteResume;   // a partial copy there and "/Overwrite resume"; else the first RETR ends short
};

void PrintTo(const RefusedRestartCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedRestart : public ::testing::TestWithParam<RefusedRestartCase> {};

TEST_P(RefusedRestart, FetchesTheFileAgainFromItsStart)
{
    const RefusedRestartCase& c = GetParam();
    const std::string content = twtest::RandomBytes(kFileSize, 131);
    std::atomic<int> retrs{0};
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        if (line == "FEAT") {
            s.Reply(c.restListed ? "211-Features:\n SIZE\n REST STREAM\n211 End" : "211-Features:\n SIZE\n211 End");
        } else if (line.compare(0, 5, "REST ") == 0) {
            s.Reply("502 Command not implemented.");
        } else if (line == "RETR /big.bin" && retrs++ == 0 && !c.overwriteResume) {
            // Whole-looking, yet short of the listed size.
            s.Reply("150 Opening data connection");
            if (s.OpenData(false)) {
                s.SendData(content.substr(0, kCutAt));
                s.CloseData();
            }
            s.Reply("226 Transfer complete");
        } else if (twtest::ServeResumableFile(s, line, "/big.bin", content)) {
        } else if (line == "PASV") {
            s.ReplyPassive();
        } else {
            twtest::AnswerLoggedInSteps(s, line);
        }
    });
    ASSERT_TRUE(server.Start());
    twtest::TempDir dir("prtgcl-rest");
    const std::string config = dir.path() + "/cfg";
    mkdir(config.c_str(), 0700);
    dir.Write("cfg/Global.ini", "D:\"Connection Idle Timeout\"=00000005\n");
    const std::string destination = dir.path() + "/back";
    mkdir(destination.c_str(), 0700);
    if (c.overwriteResume)
        dir.Write("back/big.bin", content.substr(0, kCutAt));
    std::vector<std::string> words = {"/F", config, "/RetryCount", "1", "/RetryDelay", "0", "/Password", "pw"};
    if (c.overwriteResume)
        words.insert(words.end(), {"/Overwrite", "resume"});
    words.insert(words.end(), {"ftp://u@127.0.0.1:" + std::to_string(server.port()) + "/big.bin", destination + "/"});
    prtgcltest::SettleFolderOf(words);
    // Bounded here too: a run that waits on is killed, and says so.
    words.insert(words.begin(), {"timeout", "-s", "KILL", "60", "setsid", "-w", TW_PRTGCL});
    twtest::ProcessResult run = twtest::RunProcess(words, std::string(), {{"HOME", dir.path()}});
    ASSERT_NE(run.exitCode, 128 + 9) << "still waiting after the refused REST\n" << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(server.Received("REST " + std::to_string(kCutAt))) << run.output;
    EXPECT_NE(run.output.find("502 Command not implemented."), std::string::npos) << "the refusal is named\n"
                                                                                  << run.output;
    EXPECT_TRUE(twtest::ReadFileContents(destination + "/big.bin") == content) << run.output;
}

const RefusedRestartCase kRefusedRestartCases[] = {
    {"short_file_rest_listed", true, false},
    {"short_file_rest_not_listed", false, false},
    {"overwrite_resume_rest_listed", true, true},
    {"overwrite_resume_rest_not_listed", false, true},
};

INSTANTIATE_TEST_SUITE_P(Prtgcl, RefusedRestart, ::testing::ValuesIn(kRefusedRestartCases), twtest::NameOfCase());

}  // namespace
