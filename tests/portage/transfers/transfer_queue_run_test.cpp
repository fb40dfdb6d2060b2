// The transfer queue against live servers: uploads to sshd and to vsftpd
// become one row per file with every column filled, a cancelled download
// takes its whole job with it and continues where it stopped when run
// again, a failing upload ends as failed, a long run of files, as many jobs
// or as one folder's, loses none and never holds more files open on the
// server than twice the parallel count, and a folder's job cancelled amid
// its parallel files continues when run again.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../engine/sshd_site.h"
#include "../../engine/transfer/transfer_harness.h"
#include "../core/stand_in_documents.h"
#include "config/model/global_config.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/sftp/sftp_connection.h"
#include "portage/core/event_sounds.h"
#include "queue_test_support.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"

namespace {

using twtest::PathItem;

const std::vector<std::string> kTitles = {"Filename",   "Destination",  "Size of File", "Bytes Transferred",
                                          "% Progress", "Elapsed Time", "Time Left",    "Speed",
                                          "Status",     "Start Time",   "Finish Time"};

class QueueRunTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        twtest::App();
        scope.App().configurationFolder = dir.File("cfg");
        scope.Global().SetFlag("Suspend Queued Transfers", false);
        scope.Global().SetText("Transfer Queue State", "");
        scope.Global().SetNumber("Maximum Parallel Transfers", 1);
        scope.Global().SetNumber("Transfer Type", 2);
        chmod(dir.path().c_str(), 0755);
        if (std::string(GetParam()) == "FTP")
            StartFtp();
        else
            StartSftp();
        if (HasFatalFailure() || IsSkipped())
            return;
        app = VUnknownPointer<twtest::QueueApp>(new twtest::QueueApp);
        // One application, as the program has: a folder's job hands its files
        // to child items on the queue the window runs.
        scope.App().queue = app->GetFileOperationQueue();
        twtest::InstallStandInTemplates(*app);
        window = std::make_unique<twtest::QueueWindow>(app.Get());
        site = std::make_unique<twtest::StandInDocument>(app->GetRemoteTemplate(), 2, id, told);
    }
    void TearDown() override
    {
        if (window)
            window->frame->SaveState();
        window.reset();
        site.reset();
        twtest::PumpUntil([] { return false; }, 200);
        scope.App().queue = nullptr;
        app.Reset();
        if (ftp) {
            while (id && GetSessionCache()->GetUseCount(id) > 0)
                GetSessionCache()->Release(id);
            twtest::UnregisterProtocols();
        }
        scope.Global().SetNumber("Bandwidth Limit", 0);
    }
    void StartSftp()
    {
        sshd = std::make_unique<twtest::SshdSite>(scope);
        if (!sshd->Start())
            TW_SKIP_WITHOUT_PEER(sshd->why());
        id = sshd->AddSession("SFTP");
        remote = dir.File("remote");
        mkdir(remote.c_str(), 0777);
        sshd->Own(remote);
    }
    void StartFtp()
    {
        ftp = std::make_unique<twtest::VsftpdPeer>();
        TW_START_PEER_OR_SKIP(*ftp);
        twtest::RegisterFileClientProtocols();
        RegisterFtpConnections();
        scope.App().transportSetup = nullptr;
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath("Work/vsftpd");
        config->SetTransferProtocolName("FTP");
        IConnectConfig* connect = config->GetTransferConnectConfig();
        connect->SetHostName(ftp->host().c_str());
        connect->SetPort(uint16_t(ftp->port()));
        static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(ftp->user().c_str());
        VReportMessageParams errors;
        ASSERT_TRUE(GetSessionCache()->AddSession(config, &id, &errors)) << errors.GetText();
        VUnknownPointer<Session> session(GetSessionCache()->Find(id));
        session->SetPassword(ftp->password().c_str());
        remote = ftp->home() + "/queue-" + std::to_string(getpid());
        twtest::RemoveTree(remote);
        mkdir(remote.c_str(), 0777);
        if (struct passwd* account = getpwnam(ftp->user().c_str()))
            chown(remote.c_str(), account->pw_uid, account->pw_gid);
    }
    std::string Random(const std::string& path, size_t bytes)
    {
        twtest::ProcessResult made = twtest::RunProcess(
            {"sh", "-c", "head -c " + std::to_string(bytes) + " /dev/urandom > '" + path + "'"});
        EXPECT_EQ(made.exitCode, 0) << made.errors;
        chmod(path.c_str(), 0644);
        return path;
    }
    bool Same(const std::string& a, const std::string& b)
    {
        return twtest::RunProcess({"cmp", a, b}).exitCode == 0;
    }
    void Upload(const std::vector<std::string>& names, const std::string& into, uint32_t bits = 0,
                FileSystemDocumentBase* to = nullptr)
    {
        FileObjectList sources;
        for (const std::string& name : names)
            sources.push_back(PathItem(local.File(name), bits));
        TransferOptions options;
        options.existingFileAction = 1;
        window->view()->QueueTransfer(nullptr, sources, to ? to : site.get(),
                                      FileObjectList{PathItem(into, FileAttributes::kFolder)}, options, 1);
    }
    void Download(const std::vector<std::string>& names)
    {
        FileObjectList sources;
        for (const std::string& name : names)
            sources.push_back(PathItem(remote + "/" + name));
        window->view()->QueueTransfer(site.get(), sources, nullptr,
                                      FileObjectList{PathItem(local.path(), FileAttributes::kFolder)},
                                      TransferOptions(), 2);
    }
    bool WaitIdle(int ms = 180000)
    {
        return twtest::PumpUntil([&] { return !window->view()->IsBusy() && app->GetBusyCount() == 0; }, ms);
    }
    // The row alone is selected.
    void Select(int row)
    {
        for (int other = 0; other < window->Rows(); ++other)
            window->view()->SetItemState(window->view()->GetChildItemAt(nullptr, other),
                                         other == row ? uint32_t(VTreeView::kStateSelected) : 0u,
                                         VTreeView::kStateSelected);
    }

    twtest::EngineAppScope scope;
    twtest::TempDir dir{"queue-run"};
    twtest::TempDir local{"queue-local"};
    std::unique_ptr<twtest::SshdSite> sshd;
    std::unique_ptr<twtest::VsftpdPeer> ftp;
    uint32_t id = 0;
    std::string remote;
    VUnknownPointer<twtest::QueueApp> app;
    std::unique_ptr<twtest::QueueWindow> window;
    std::vector<std::string> told;
    std::unique_ptr<twtest::StandInDocument> site;
};

TEST_P(QueueRunTest, UploadOfThreeFilesFillsEveryColumnAndFinishes)
{
    const std::vector<std::string> names = {"one.bin", "two.bin", "three.bin"};
    const size_t sizes[] = {1024, 70000, 1 << 20};
    for (size_t i = 0; i < names.size(); ++i)
        Random(local.File(names[i]), sizes[i]);
    Upload(names, remote);
    ASSERT_EQ(window->Rows(), 3) << "one row per source item";
    EXPECT_TRUE(window->view()->IsBusy());
    ASSERT_TRUE(WaitIdle());
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(names[size_t(row)]);
        for (const std::string& title : kTitles)
            EXPECT_FALSE(window->Cell(row, title).empty()) << title;
        EXPECT_EQ(window->Cell(row, "Filename"), local.File(names[size_t(row)]));
        EXPECT_EQ(window->Cell(row, "Destination"), remote + "/" + names[size_t(row)]);
        EXPECT_EQ(window->Cell(row, "Status"), "Finished");
        EXPECT_EQ(window->Cell(row, "% Progress"), "100%");
        EXPECT_TRUE(window->Item(row)->IsFinished());
        EXPECT_TRUE(Same(local.File(names[size_t(row)]), remote + "/" + names[size_t(row)]));
    }
    EXPECT_EQ(window->Cell(0, "Size of File"), "1.0 KB");
    EXPECT_EQ(app->GetBusyCount(), 0);
    EXPECT_EQ(app->sounds, std::vector<int>{kSoundTransferComplete});
    // The session window hears once, at the end of the job's last file.
    EXPECT_EQ(told, std::vector<std::string>{"2 finished 1/1 00000000 refresh"});
    // "&Transfer All" skips finished items; "T&ransfer Selected" runs one again.
    EXPECT_FALSE(window->view()->GetCommandStates().transferAll);
    Select(1);
    window->view()->TransferSelected();
    EXPECT_TRUE(window->view()->IsBusy());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(window->Cell(1, "Status"), "Finished");
    window->view()->RemoveFinished();
    EXPECT_EQ(window->Rows(), 0);
}

TEST_P(QueueRunTest, ACancelledDownloadCancelsItsJobAndResumesWhereItStopped)
{
    const size_t size = 6 << 20;
    Random(remote + "/big.bin", size);
    Random(remote + "/small.bin", 5000);
    if (sshd)
        sshd->Own(remote + "/big.bin");
    scope.Global().SetNumber("Bandwidth Limit", 1024);
    Download({"big.bin", "small.bin"});
    ASSERT_EQ(window->Rows(), 2);
    TransferQueueItem* big = window->Item(0);
    TransferQueueItem* small = window->Item(1);
    ASSERT_TRUE(twtest::PumpUntil(
        [&] { return big->GetTransferOperation() && big->GetTransferOperation()->GetJobBytesDone() > (1 << 20); },
        60000));
    Select(0);
    EXPECT_TRUE(window->view()->GetCommandStates().cancelSelected);
    window->view()->CancelSelected();
    ASSERT_TRUE(WaitIdle(60000));
    EXPECT_EQ(window->Cell(0, "Status"), "Transfer canceled");
    EXPECT_TRUE(big->WillResume());
    EXPECT_EQ(window->Cell(1, "Status"), "Transfer operation stopped.") << "the rest of the job goes with it";
    EXPECT_FALSE(small->WillResume()) << "nothing of it had moved";
    EXPECT_EQ(app->sounds, std::vector<int>{}) << "a cancel makes no sound";

    scope.Global().SetNumber("Bandwidth Limit", 0);
    window->view()->SelectAll();
    window->view()->TransferSelected();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(window->Cell(0, "Status"), "Finished");
    EXPECT_EQ(window->Cell(1, "Status"), "Finished");
    EXPECT_TRUE(Same(remote + "/big.bin", local.File("big.bin")));
    EXPECT_TRUE(Same(remote + "/small.bin", local.File("small.bin")));
    EXPECT_GT(big->GetLastRunBytes(), 0u);
    EXPECT_LT(big->GetLastRunBytes(), uint64_t(size)) << "the second run continued the partial file";
    EXPECT_EQ(small->GetLastRunBytes(), 5000u) << "the waiting item started from zero";
    EXPECT_FALSE(big->WillResume());
}

// A slot takes its next file once the last request of the one before has
// gone out, and may open it while that one's close is still unanswered; the
// server never holds more files than twice the slots, whether the files are
// jobs of their own or the files of one folder's job, which runs them in as
// many slots as jobs of their own would have, on one channel or a channel
// each. On one channel the folder's job also makes up to 14 of the next
// files ahead on its own connection for the slots to take.
TEST_P(QueueRunTest, ManyFilesArriveWholeWithNoMoreOpenThanTwiceTheParallelCount)
{
    const int kFiles = 40;
    mkdir(local.File("batch").c_str(), 0755);
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        names.push_back("f" + std::to_string(i) + ".bin");
        // Mostly small files, where the next file's start overlaps the last
        // one's close; every eighth is large enough to be seen open, even
        // by a watch slowed by a loaded machine at today's transfer speed.
        Random(local.File("batch/" + names.back()), i % 8 == 7 ? (16 << 20) : size_t(1024 + 997 * i));
    }
    struct Case {
        const char* name;
        int parallel;
        bool folder;     // one job of the folder, else a job per file
        bool channels;   // an SFTP session with a channel per connection
    };
    for (const Case& c : {Case{"files-1", 1, false, false}, Case{"files-3", 3, false, false},
                          Case{"folder-3", 3, true, false}, Case{"folder-3-channels", 3, true, true}}) {
        if (c.channels && !sshd)
            continue;
        SCOPED_TRACE(c.name);
        scope.Global().SetNumber("Maximum Parallel Transfers", c.parallel);
        std::string into = remote + "/" + c.name;
        mkdir(into.c_str(), 0777);
        if (sshd)
            sshd->Own(into);
        else if (struct passwd* account = getpwnam(ftp->user().c_str()))
            chown(into.c_str(), account->pw_uid, account->pw_gid);
        std::unique_ptr<twtest::StandInDocument> channelSite;
        if (c.channels) {
            // A login of its own, whose channels are all opened by this run.
            VUnknownPointer<SessionConfig> config = sshd->NewSessionConfig("SFTP");
            config->m_multipleSftpChannels = true;
            channelSite = std::make_unique<twtest::StandInDocument>(app->GetRemoteTemplate(), 3,
                                                                    sshd->AddSession(config), told);
        }
        size_t logSeen = sshd ? sshd->peer().Log().size() : 0;
        int firstRow = window->Rows();
        twtest::OpenFilesWatch watch(into);
        if (c.folder) {
            Upload({"batch"}, into, FileAttributes::kFolder, channelSite.get());
        } else {
            std::vector<std::string> paths;
            for (const std::string& name : names)
                paths.push_back("batch/" + name);
            Upload(paths, into);
        }
        ASSERT_TRUE(WaitIdle());
        watch.Stop();
        const std::string copies = c.folder ? into + "/batch" : into;
        ASSERT_EQ(window->Rows() - firstRow, c.folder ? 1 : kFiles);
        for (int row = firstRow; row < window->Rows(); ++row)
            EXPECT_EQ(window->Cell(row, "Status"), "Finished") << row - firstRow;
        for (const std::string& name : names)
            EXPECT_TRUE(Same(local.File("batch/" + name), copies + "/" + name)) << name;
        EXPECT_EQ(twtest::RunProcess({"sh", "-c", "ls '" + copies + "' | wc -l"}).output,
                  std::to_string(kFiles) + "\n");
        EXPECT_GT(watch.BusySamples(), 0) << "the watch saw no file open: it proves nothing";
        const int madeAhead =
            c.folder && c.parallel > 1 && !c.channels && sshd ? int(SFTPConnection::kOpenAheadFiles) : 0;
        EXPECT_LE(watch.MostAtOnce(), madeAhead + 2 * c.parallel);
        // An FTP file goes in milliseconds, too fast for the watch's samples
        // to be sure of seeing two at once; an SFTP file takes long enough.
        if (c.parallel > 1 && sshd) {
            EXPECT_GT(watch.MostAtOnce(), 1) << "the files went one at a time";
        }
        if (c.channels) {
            // The job's own channel and one per slot at least.
            EXPECT_GT(sshd->MostChannelsAtOnce(logSeen), c.parallel) << "the folder's files shared one channel";
        }
        EXPECT_EQ(app->GetBusyCount(), 0);
    }
}

// A folder's job cancelled while its files run in parallel slots stops
// them all and ends as one cancelled row; run again, it copies the rest.
TEST_P(QueueRunTest, ACancelledFolderJobStopsItsParallelFilesAndFinishesWhenRunAgain)
{
    const int kFiles = 12;
    struct Case {
        const char* name;
        bool down;
    };
    const Case cases[] = {{"up", false}, {"down", true}};
    auto from = [&](const Case& c) { return (c.down ? remote : local.path()) + "/" + c.name; };
    auto to = [&](const Case& c) { return (c.down ? local.path() : remote) + "/" + c.name; };
    auto whole = [&](const Case& c) {
        int count = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "/f" + std::to_string(i) + ".bin";
            count += Same(from(c) + name, to(c) + name) ? 1 : 0;
        }
        return count;
    };
    scope.Global().SetNumber("Maximum Parallel Transfers", 3);
    scope.Global().SetNumber("Bandwidth Limit", 1024);
    for (int row = 0; row < 2; ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        mkdir(from(c).c_str(), 0755);
        for (int i = 0; i < kFiles; ++i)
            Random(from(c) + "/f" + std::to_string(i) + ".bin", 1 << 20);
        if (sshd && c.down)
            sshd->Own(from(c));
        if (c.down)
            window->view()->QueueTransfer(site.get(), FileObjectList{PathItem(from(c), FileAttributes::kFolder)},
                                          nullptr, FileObjectList{PathItem(local.path(), FileAttributes::kFolder)},
                                          TransferOptions(), 2);
        else
            Upload({c.name}, remote, FileAttributes::kFolder);
        ASSERT_EQ(window->Rows(), row + 1);
        TransferQueueItem* job = window->Item(row);
        ASSERT_TRUE(twtest::PumpUntil(
            [&] { return job->GetTransferOperation() && job->GetTransferOperation()->GetFilesTransferred() >= 3; },
            120000));
        Select(row);
        window->view()->CancelSelected();
        ASSERT_TRUE(WaitIdle(60000));
        EXPECT_EQ(window->Cell(row, "Status"), "Transfer canceled");
        EXPECT_TRUE(job->WillResume());
        EXPECT_EQ(app->GetFileOperationQueue()->GetRunningCount(), 0u) << "a file of the job still runs";
        EXPECT_GE(whole(c), 3);
        EXPECT_LT(whole(c), kFiles) << "the cancel came too late to show anything";
    }
    EXPECT_EQ(app->sounds, std::vector<int>{}) << "a cancel makes no sound";
    scope.Global().SetNumber("Bandwidth Limit", 0);
    window->view()->SelectAll();
    window->view()->TransferSelected();
    ASSERT_TRUE(WaitIdle());
    for (int row = 0; row < 2; ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window->Cell(row, "Status"), "Finished");
        EXPECT_EQ(whole(c), kFiles);
        EXPECT_EQ(twtest::RunProcess({"sh", "-c", "ls '" + to(c) + "' | wc -l"}).output,
                  std::to_string(kFiles) + "\n");
    }
    EXPECT_EQ(app->GetBusyCount(), 0);
}

TEST_P(QueueRunTest, AnUploadIntoAMissingFolderFails)
{
    Random(local.File("lost.bin"), 3000);
    Upload({"lost.bin"}, remote + "/no/such/folder");
    ASSERT_TRUE(WaitIdle());
    // The failed row names its reason after the status.
    EXPECT_EQ(window->Cell(0, "Status").rfind("Transfer operation failed: ", 0), 0u) << window->Cell(0, "Status");
    EXPECT_EQ(window->Cell(0, "Finish Time"), "");
    EXPECT_FALSE(window->Item(0)->IsFinished());
    EXPECT_EQ(app->sounds, std::vector<int>{kSoundError});
    EXPECT_EQ(app->GetBusyCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, QueueRunTest, ::testing::Values("SFTP", "FTP"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
