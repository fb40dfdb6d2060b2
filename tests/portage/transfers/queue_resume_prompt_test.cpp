// A queued download whose server process dies half-way leaves its restart
// record with the session, so that the session window's resume prompt
// offers it: resuming finishes the same file, "never" drops the record and
// stops the prompt.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "../../engine/transfer/transfer_harness.h"
#include "../core/stand_in_documents.h"
#include "../documents/sshd_document_fixture.h"
#include "engine/records/restart_parameters.h"
#include "portage/transfers/transfer_frame.h"
#include "queue_test_support.h"
#include "support/case_names.h"
#include "support/process.h"

namespace {

using twtest::PathItem;

// Queued transfers go to the dock's list; the resumed one to a window.
class ResumeApp : public twtest::QueueApp, public ITransferWindowHost {
public:
    // The resumed transfer's window counts on the application's own busy count, so IsBusy() covers
    // it as it does queued work.
    void AddBusyTransfer() override { BeginBusy(); }
    void ReleaseBusyTransfer() override { EndBusy(); }
    void ActivateDocumentWindow(uint32_t) override {}
    void OnOperationLogLine(uint32_t, const LogTextItem*, unsigned int, int32_t, uint32_t) override {}
    bool IsTabbedView() override { return false; }

protected:
    TransferWindow* NewTransferWindow(ITransferFrameSink* sink, uint32_t ownerId) override
    {
        // The application passes itself as the window's host, so it has to outlive each window
        // made here.
        return new TransferFrame(sink, int32_t(ownerId), this, nullptr);
    }
};

// One answer to the prompt: the object name of the radio button to choose, the state for the
// "prompt to resume" box, and whether a transfer must follow.
struct PromptCase {
    const char* name;
    const char* radio;
    bool keepAsking;
    bool resumed;
};
// googletest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class QueueResumePrompt : public twtest::SshdDocumentTest, public ::testing::WithParamInterface<PromptCase> {
protected:
    void SetUp() override
    {
        SshdDocumentTest::SetUp();
        application = VUnknownPointer<ResumeApp>(new ResumeApp);
        twtest::InstallStandInTemplates(*application);
        app = application.Get();
        remoteTemplate = application->GetRemoteTemplate();
        queue = std::make_unique<twtest::QueueWindow>(app);
        application->AttachTransferQueueView(queue->view());
        scope.Global().SetFlag("Show Transfer Queue Window", true);
        GetGlobalConfig()->SetFlag("Show Transfer Queue Window", true);
        scope.Global().SetFlag("Suspend Queued Transfers", false);
        // Starts as true in both cases, so the NeverAgain case proves that the prompt itself
        // turned it off.
        scope.Global().SetFlag("Prompt to Resume on Connect", true);
        scope.Global().SetNumber("Transfer Type", 2);
    }
    void TearDown() override
    {
        scope.Global().SetNumber("Bandwidth Limit", 0);
        pane.reset();
        view.reset();
        document.reset();
        // The application lets go of the view before the queue window that owns it is destroyed.
        application->AttachTransferQueueView(nullptr);
        queue.reset();
        // The condition is never true, so this just runs the event loop for 100 ms and lets
        // pending events finish while the application still exists.
        twtest::PumpUntil([] { return false; }, 100);
        application.Reset();
        GetGlobalConfig()->SetFlag("Show Transfer Queue Window", queueWas);
    }
    off_t LocalSize()
    {
        struct stat status {};
        // A file that is not there yet counts as -1, which is below any size the test waits for.
        return stat(local.File("big.bin").c_str(), &status) == 0 ? status.st_size : off_t(-1);
    }

    VUnknownPointer<ResumeApp> application;
    std::unique_ptr<twtest::QueueWindow> queue;
    // Initialised when the fixture is constructed, before SetUp changes the flag, so TearDown can
    // put the earlier value back.
    bool queueWas = GetGlobalConfig()->GetFlag("Show Transfer Queue Window");
    twtest::TempDir local{"queue-resume"};
};

TEST_P(QueueResumePrompt, OffersTheInterruptedQueuedDownload)
{
    START_OR_SKIP();
    const PromptCase& c = GetParam();
    const size_t size = 4 << 20;
    File(tree + "/sub/big.bin", "");
    // 4 << 20 is 4194304 bytes. The redirection fills the file created above and leaves its owner
    // and mode alone.
    twtest::RunProcess({"sh", "-c", "head -c " + std::to_string(size) + " /dev/urandom > '" + tree + "/sub/big.bin'"});
    Open("SFTP", tree + "/sub");
    ASSERT_TRUE(WaitListed());
    // Slows the download so that the kill below hits it in mid-file; it is lifted again before the
    // resume.
    scope.Global().SetNumber("Bandwidth Limit", 1024);
    queue->view()->QueueTransfer(document.get(), {PathItem(tree + "/sub/big.bin")}, nullptr,
                                 {PathItem(local.path(), FileAttributes::kFolder)}, TransferOptions(),
                                 document->GetDocumentId());
    ASSERT_EQ(queue->Rows(), 1);
    // Waits for more than an eighth, 524288 bytes, so that there is a partial file worth resuming.
    // An early end of the queue also stops the wait and is caught by the next line.
    ASSERT_TRUE(twtest::PumpUntil([&] { return LocalSize() > off_t(size / 8) || !queue->view()->IsBusy(); }, 60000));
    ASSERT_TRUE(queue->view()->IsBusy()) << "the download ended before the loss";
    // SIGKILL cannot be handled, so the server process has no chance to end the session in an
    // orderly way and the client sees a lost connection.
    for (pid_t serving : site.peer().SessionProcesses())
        kill(serving, SIGKILL);
    ASSERT_TRUE(twtest::PumpUntil([&] { return !queue->view()->IsBusy() && !application->IsBusy(); }, 60000));
    scope.Global().SetNumber("Bandwidth Limit", 0);
    // The row says why, after the failure.
    EXPECT_EQ(queue->Cell(0, "Status").rfind("Transfer operation failed: ", 0), 0u) << queue->Cell(0, "Status");
    ASSERT_TRUE(document->CanRestart()) << "the queue left no restart record with the session";

    std::string host, source, destination;
    twtest::ModalWatch watch([&](QDialog* prompt) {
        // Other dialogs are left alone by this watch.
        if (prompt->objectName() != "ResumePromptDialog")
            return;
        // The labels are copied before the click, as the dialog may be gone afterwards. If no
        // prompt appears, the three strings stay empty and the checks below fail.
        host = prompt->findChild<QLabel*>("plblHostAddress")->text().toStdString();
        source = prompt->findChild<QLabel*>("plblSrcPath")->text().toStdString();
        destination = prompt->findChild<QLabel*>("plblDstPath")->text().toStdString();
        prompt->findChild<QRadioButton*>(c.radio)->setChecked(true);
        prompt->findChild<QCheckBox*>("pchkPromptToResume")->setChecked(c.keepAsking);
        prompt->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
    });
    // What the session window does once it has connected again.
    document->PromptResumeTransfer();
    EXPECT_EQ(host, site.peer().host());
    EXPECT_EQ(source, tree + "/sub/big.bin");
    EXPECT_EQ(destination.find(local.path()), 0u) << destination;
    EXPECT_EQ(scope.Global().GetFlag("Prompt to Resume on Connect"), c.keepAsking);
    if (c.resumed) {
        // The wait for busy comes first: without it the wait for idle could succeed before the
        // resumed transfer had even begun.
        ASSERT_TRUE(twtest::PumpUntil([&] { return application->IsBusy(); }, 10000));
        ASSERT_TRUE(twtest::PumpUntil([&] { return !application->IsBusy(); }, 120000));
        EXPECT_EQ(twtest::RunProcess({"cmp", tree + "/sub/big.bin", local.File("big.bin")}).exitCode, 0);
    } else {
        EXPECT_FALSE(document->CanRestart());
        // Besides the document's answer, the session's own config must no longer name a record.
        EXPECT_TRUE(VString(document->GetSession()->GetConfig()->m_restartDataPath).IsEmpty());
        // The partial file has not grown to its full size, so nothing was resumed behind the
        // "never" answer.
        EXPECT_LT(LocalSize(), off_t(size));
    }
}

const PromptCase kPromptCases[] = {
    {"ResumeNow", "pradioResumeNow", true, true},
    {"NeverAgain", "pradioResumeNever", false, false},
};
INSTANTIATE_TEST_SUITE_P(Answers, QueueResumePrompt, ::testing::ValuesIn(kPromptCases), twtest::NameOfCase());

}  // namespace
