// The transfers a session window starts, through the application's
// CreateTransferFrame into a transfer window or onto the queue, against a
// live sshd: a download of the selection arrives identical, an upload shows
// in the list after the refresh, the transfer types offered, and what the
// resume question's answers do with the restart record.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../engine/transfer/transfer_harness.h"
#include "portage/core/event_sounds.h"
#include "remote_transfers_fixture.h"
#include "support/case_names.h"
#include "support/process.h"

namespace {

using twtest::PathItem;

using twtest::RemoteTransfersTest;

struct Route {
    const char* name;
    const char* protocol;
    bool queued;
};
void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }
const Route kRoutes[] = {{"sftp_window", "SFTP", false},
                         {"sftp_queue", "SFTP", true},
                         {"scp_window", "SCP", false},
                         {"scp_queue", "SCP", true}};

class RemoteTransferRoutes : public RemoteTransfersTest, public ::testing::WithParamInterface<Route> {};

TEST_P(RemoteTransferRoutes, ADownloadOfTheSelectionArrivesIdentical)
{
    START_OR_SKIP();
    Queue(GetParam().queued);
    std::string data;
    for (int i = 0; i < 40000; i++)
        data += std::to_string(i * 7919) + "\n";
    File(tree + "/sub/data.bin", data);
    Open(GetParam().protocol, tree + "/sub");
    ASSERT_TRUE(WaitListed());
    FileObjectList items = Selected("data.bin");
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(document->Download(&frame, items));
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::RunProcess({"cmp", tree + "/sub/data.bin", local.File("data.bin")}).exitCode, 0);
    EXPECT_TRUE(document->boxes.empty());
    // The document stays idle: no step ran for the transfer.
    EXPECT_EQ(document->GetOperation(), 0);
}

TEST_P(RemoteTransferRoutes, AnUploadShowsInTheListAfterTheRefresh)
{
    START_OR_SKIP();
    Queue(GetParam().queued);
    Open(GetParam().protocol, tree + "/sub");
    ASSERT_TRUE(WaitListed());
    std::string source = local.Write("fresh.txt", "uploaded\n", 0644);
    size_t from = Mark();
    ASSERT_TRUE(document->UploadLocalItems({PathItem(source)}));
    ASSERT_TRUE(WaitTransferred());
    ASSERT_TRUE(WaitListed(from));
    std::vector<std::string> rows = view->Rows(from);
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), "fresh.txt") != rows.end());
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/fresh.txt"), "uploaded\n");
}

TEST_P(RemoteTransferRoutes, TheManualDownloadAndUploadMoveWhatTheirDialogsName)
{
    START_OR_SKIP();
    Queue(GetParam().queued);
    std::string data(150000, 'm');
    File(tree + "/sub/manual.bin", data);
    Open(GetParam().protocol, tree + "/sub");
    ASSERT_TRUE(WaitListed());
    // Download under another name, binary.
    document->pathAnswers = {{tree + "/sub/manual.bin", local.File("renamed.bin"), 2}};
    ASSERT_TRUE(document->DownloadWithDialog(&frame, {}));
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::RunProcess({"cmp", tree + "/sub/manual.bin", local.File("renamed.bin")}).exitCode, 0);
    EXPECT_EQ(scope.Global().GetText("Download Directory"), VString(local.path().c_str()));

    // Upload into a named folder.
    application->sounds.clear();
    std::string source = local.Write("up.txt", "manual upload\n", 0644);
    document->pathAnswers = {{tree + "/sub/inner/up.txt", source, 2}};
    ASSERT_TRUE(document->UploadWithDialog(&frame, {}));
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/inner/up.txt"), "manual upload\n");

    // Cancelled: nothing goes out.
    application->sounds.clear();
    EXPECT_FALSE(document->DownloadWithDialog(&frame, {}));
    EXPECT_TRUE(application->sounds.empty());
}

TEST_P(RemoteTransferRoutes, ADropMovesEntriesFromAnotherSessionWindowAndCopiesLocalFiles)
{
    START_OR_SKIP();
    Queue(GetParam().queued);
    std::string data(70000, 'd');
    File(tree + "/sub/moved.bin", data);
    Open(GetParam().protocol, tree + "/sub");
    ASSERT_TRUE(WaitListed());

    // The window dropped onto: a second one, in the folder below.
    VUnknownPointer<SessionConfig> config = site.NewSessionConfig(GetParam().protocol);
    config->SetSessionName("other");
    dynamic_cast<SFTPConfig*>(config->GetTransferConnectConfig())->SetInitialDirectory((tree + "/sub/inner").c_str());
    twtest::StandInFrame otherFrame;
    twtest::ScriptedRemoteDocument other(nullptr, remoteTemplate, config.Get(), app);
    other.SetFrame(&otherFrame);
    twtest::RecordingView otherView(&other);
    ASSERT_TRUE(other.OnNewDocument());
    ASSERT_TRUE(other.OpenSessionWindow("other"));
    ASSERT_TRUE(twtest::PumpUntil([&] { return other.GetOperation() == 0 && otherView.ListingEnded(); }, 60000));
    VUnknownPointer<FileAttributes> into(other.GetCurrentFolderItem());
    ASSERT_TRUE(into);

    // Moved: it arrives and leaves the server's old folder.
    FileObjectList items = Selected("moved.bin");
    ASSERT_EQ(items.size(), 1u);
    size_t from = Mark();
    size_t otherFrom = otherView.hints.size();
    ASSERT_TRUE(other.TransferDroppedItems(&otherFrame, document.get(), items, into.Get(), true, -1));
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/inner/moved.bin"), data);
    struct stat gone {};
    EXPECT_NE(stat((tree + "/sub/moved.bin").c_str(), &gone), 0);
    // Between two session windows only the target refreshes; the source's
    // list shows the server again at its next listing.
    ASSERT_TRUE(document->Refresh(&frame, 1));
    ASSERT_TRUE(WaitListed(from));
    std::vector<std::string> left = view->Rows(from);
    EXPECT_TRUE(std::find(left.begin(), left.end(), "moved.bin") == left.end());
    ASSERT_TRUE(twtest::PumpUntil([&] { return other.GetOperation() == 0 && otherView.ListingEnded(otherFrom); },
                                  60000));
    std::vector<std::string> rows = otherView.Rows(otherFrom);
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), "moved.bin") != rows.end());

    // Local files, copied in the drop menu's ASCII mode.
    application->sounds.clear();
    std::string source = local.Write("dropped.txt", "one\ntwo\n", 0644);
    ASSERT_TRUE(other.TransferDroppedItems(&otherFrame, nullptr, {PathItem(source)}, into.Get(), false, 1));
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/inner/dropped.txt"), "one\ntwo\n");
    EXPECT_EQ(twtest::ReadFileContents(source), "one\ntwo\n");
    EXPECT_TRUE(document->boxes.empty() && other.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Routes, RemoteTransferRoutes, ::testing::ValuesIn(kRoutes), twtest::NameOfCase());

struct AsciiCase {
    const char* name;
    const char* protocol;
    // An upload whose source is another session may go as ASCII.
    bool asciiFromSession;
};
void PrintTo(const AsciiCase& c, std::ostream* os) { *os << c.name; }
const AsciiCase kAsciiCases[] = {{"sftp", "SFTP", true}, {"scp", "SCP", false}};

class RemoteAsciiOffer : public RemoteTransfersTest, public ::testing::WithParamInterface<AsciiCase> {};

TEST_P(RemoteAsciiOffer, AsciiIsOfferedOnlyWithARemoteLineEnd)
{
    START_OR_SKIP();
    Open(GetParam().protocol, tree);
    ASSERT_TRUE(WaitListed());
    Session* session = document->GetSession();
    session->SetOperatingSystemType(0);
    session->SetServerLineEnd("");
    const uint32_t plain = RemoteDocument::kTypeAutomatic | RemoteDocument::kTypeBinary;
    const uint32_t ascii = plain | RemoteDocument::kTypeAscii;
    EXPECT_EQ(document->GetTransferTypeMask(0, false), plain);
    EXPECT_EQ(document->GetTransferTypeMask(1, true), plain);
    session->SetServerLineEnd("\r\n");
    EXPECT_EQ(document->GetTransferTypeMask(0, false), ascii);
    EXPECT_EQ(document->GetTransferTypeMask(1, true), ascii);
    EXPECT_EQ(document->GetTransferTypeMask(1, false), GetParam().asciiFromSession ? ascii : plain);
}

INSTANTIATE_TEST_SUITE_P(Protocols, RemoteAsciiOffer, ::testing::ValuesIn(kAsciiCases), twtest::NameOfCase());

// A restart record of an interrupted download, as a transfer leaves it.
void LeaveRestartRecord(Session* session)
{
    TransferRestartParameters::Values values;
    values.direction = 1;
    values.move = 0;
    SerialBuffer none;
    VUnknownPointer<FileAttributes> target(new FileAttributes);
    session->GetRestartParameters().Set(values, target.Get(), 0, none, none, none);
    session->GetConfig()->m_restartDataSize = 100u;
    session->GetConfig()->m_restartDataPath = "restart.txt";
}

struct ResumeChoice {
    const char* name;
    int choice;
    bool restarted;
    bool recordKept;
    bool fileNameKept;
};
void PrintTo(const ResumeChoice& r, std::ostream* os) { *os << r.name; }
const ResumeChoice kResumeChoices[] = {
    {"restart", 0, true, false, true},
    {"later", 1, false, true, true},
    {"discard", 2, false, false, false},
};

class ResumeScript : public twtest::ScriptedRemoteDocument {
public:
    using ScriptedRemoteDocument::ScriptedRemoteDocument;
    int choice = 1;
    bool askAgain = true;
    int asked = 0;

protected:
    void AskResume(const char*, const char*, const char*, int& answer, bool& again) override
    {
        ++asked;
        answer = choice;
        again = askAgain;
    }
};

class RemoteResumePrompt : public RemoteTransfersTest, public ::testing::WithParamInterface<ResumeChoice> {};

TEST_P(RemoteResumePrompt, TheChoiceRunsKeepsOrDiscardsTheInterruptedTransfer)
{
    START_OR_SKIP();
    const ResumeChoice& c = GetParam();
    application->recordWindows = true;
    scope.Global().SetFlag("Prompt to Resume on Connect", true);
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed());
    // The prompt comes on the next connect: the record is left, the session
    // reconnected.
    VUnknownPointer<SessionConfig> config = site.NewSessionConfig("SFTP");
    config->SetSessionName("work");
    auto script = std::make_unique<ResumeScript>(nullptr, remoteTemplate, config.Get(), app);
    script->SetFrame(&frame);
    script->choice = c.choice;
    script->askAgain = false;
    ASSERT_TRUE(script->OnNewDocument());
    LeaveRestartRecord(script->GetSession());
    ASSERT_TRUE(script->OpenSessionWindow("work"));
    ASSERT_TRUE(twtest::PumpUntil([&] { return script->IsBrowsable() && script->GetOperation() == 0; }, 60000));
    EXPECT_EQ(script->asked, 1);
    EXPECT_EQ(application->windows.size(), c.restarted ? 1u : 0u);
    EXPECT_EQ(script->CanRestart(), c.recordKept);
    SessionConfig* kept = script->GetSession()->GetConfig();
    // A kept record is written with the session (its size is the file's).
    EXPECT_EQ(uint32_t(kept->m_restartDataSize) != 0, c.recordKept);
    EXPECT_EQ(VString(kept->m_restartDataPath).IsEmpty(), !c.fileNameKept);
    EXPECT_FALSE(scope.Global().GetFlag("Prompt to Resume on Connect"));
}

// The user's path: the server process of a download dies half-way, the
// session keeps a restart record, and restarting finishes the same file.
// A download cut off on the queue keeps its record on the queue's item,
// which the queue resumes itself; the session's record, which the prompt on
// connect offers, stays empty, so the same file is never run twice.
struct CutOffRoute {
    const char* name;
    bool queued;
};
void PrintTo(const CutOffRoute& r, std::ostream* os) { *os << r.name; }
const CutOffRoute kCutOffRoutes[] = {{"window", false}, {"queue", true}};

class RemoteCutOffDownload : public RemoteTransfersTest, public ::testing::WithParamInterface<CutOffRoute> {};

TEST_P(RemoteCutOffDownload, ADownloadCutOffByALossLeavesARecordThatFinishesTheFile)
{
    START_OR_SKIP();
    Queue(GetParam().queued);
    const size_t size = 4 << 20;
    std::string data(size, '\0');
    for (size_t i = 0; i < size; i += 3)
        data[i] = char(i >> 10);
    File(tree + "/sub/big.bin", data);
    Open("SFTP", tree + "/sub");
    ASSERT_TRUE(WaitListed());
    FileObjectList items = Selected("big.bin");
    ASSERT_EQ(items.size(), 1u);
    scope.Global().SetNumber("Bandwidth Limit", 1024);
    ASSERT_TRUE(document->Download(&frame, items));
    auto localSize = [&] {
        struct stat status {};
        return stat(local.File("big.bin").c_str(), &status) == 0 ? status.st_size : off_t(-1);
    };
    ASSERT_TRUE(twtest::PumpUntil([&] { return localSize() > off_t(size / 8) || !application->sounds.empty(); }, 60000));
    ASSERT_TRUE(application->sounds.empty()) << "the download ended before the loss";
    for (pid_t serving : site.peer().SessionProcesses())
        kill(serving, SIGKILL);
    ASSERT_TRUE(twtest::PumpUntil([&] { return !application->sounds.empty() && !application->IsBusy(); }, 60000));
    scope.Global().SetNumber("Bandwidth Limit", 0);
    ASSERT_FALSE(application->sounds.empty());
    EXPECT_NE(application->sounds.back(), kSoundTransferComplete);
    off_t received = localSize();
    EXPECT_GT(received, off_t(0));
    EXPECT_LT(received, off_t(size));
    if (GetParam().queued) {
        EXPECT_FALSE(document->CanRestart()) << "the queue's item holds the record";
        return;
    }
    ASSERT_TRUE(document->CanRestart()) << "no restart record after the loss";
    const TransferRestartParameters& record = document->GetSession()->GetRestartParameters();
    EXPECT_EQ(record.GetValues().direction, 1);
    EXPECT_EQ(record.GetValues().totalBytes, uint64_t(size));

    // At once: the restart gets a transport of its own, not the dead one.
    application->sounds.clear();
    application->lines.clear();
    ASSERT_TRUE(document->RestartTransfer());
    ASSERT_TRUE(WaitTransferred());
    // It carried on from the bytes received: the file's line names less
    // than the whole size as moved.
    auto resumed = std::find_if(application->lines.begin(), application->lines.end(), [](const std::string& line) {
        return line.find(" (of ") != std::string::npos && line.find(" transferred in ") != std::string::npos;
    });
    EXPECT_TRUE(resumed != application->lines.end());
    EXPECT_EQ(twtest::RunProcess({"cmp", tree + "/sub/big.bin", local.File("big.bin")}).exitCode, 0);
    EXPECT_FALSE(document->CanRestart());
}

INSTANTIATE_TEST_SUITE_P(Choices, RemoteResumePrompt, ::testing::ValuesIn(kResumeChoices), twtest::NameOfCase());
INSTANTIATE_TEST_SUITE_P(Routes, RemoteCutOffDownload, ::testing::ValuesIn(kCutOffRoutes), twtest::NameOfCase());

}  // namespace
