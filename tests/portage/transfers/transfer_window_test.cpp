// The foreground transfer window and its view, offscreen, with scripted
// statistics in place of a running operation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <string>

#include "config/profile_values.h"
#include "portage/core/prompts/prompt_test_app.h"
#include "portage/transfers/transfer_frame.h"
#include "portage/transfers/transfer_progress.h"
#include "widgets/widget_test_support.h"

namespace {

// Puts a transfer view or frame through its states without a running operation and reads the
// result from its child widgets, found by object name. ClockedView takes its second from a field
// and its figures from the ScriptedProgress inside ViewOwner, so a test changes fields, moves
// `now` and calls OnProgressChanged to see what is repainted. The frame tests pass a RecordingHost
// and, where the result code matters, a RecordingSink, and then look at what these were told. The
// tests share the TransferWindow fixture, which keeps a prompt application alive around them.
struct ScriptedProgress : ITransferProgress {
    VString GetElapsedTimeText() override { return "00:00:07"; }
    VString GetRemainingTimeText() override { return remaining; }
    VString GetFileFinishEstimateText() override { return "00:01:00"; }
    double GetCurrentSpeed() override { return current; }
    double GetAverageSpeed() override { return average; }
    int GetTransferMethod() override { return method; }
    uint64_t GetFileSize() override { return fileSize; }
    uint64_t GetFileBytesDone() override { return fileDone; }
    uint64_t GetTotalSize() override { return totalSize; }
    uint64_t GetTotalBytesDone() override { return totalDone; }
    int GetFilePercent() override { return filePercent; }
    int GetTotalPercent() override { return totalPercent; }
    uint32_t GetFilesDone() override { return 1; }
    uint32_t GetFileCount() override { return 3; }
    uint32_t GetFilesSkipped() override { return skipped; }

    VString remaining = "N/A";
    double current = 2048, average = 1536;
    int method = TransferOperation::kRelay;
    uint64_t fileSize = 512, fileDone = 256, totalSize = 1536, totalDone = 1024;
    // The percentages are scripted on their own and not worked out from the byte counts, so a test
    // can raise one to 90 while 256 of 512 bytes stays as it is.
    int filePercent = 50, totalPercent = 66;
    uint32_t skipped = 0;
};

struct RecordingHost : ITransferWindowHost {
    void AddBusyTransfer() override { ++busy; }
    void ReleaseBusyTransfer() override { --busy; }
    void ActivateDocumentWindow(uint32_t id) override { activated = int(id); }
    void OnOperationLogLine(uint32_t, const LogTextItem*, unsigned int, int32_t, uint32_t) override {}
    bool IsTabbedView() override { return tabbed; }
    // A balance and not a count of calls: each release takes back one add.
    int busy = 0;
    // -1 means no activation yet, so that activating window 0 can be told from none at all.
    int activated = -1;
    bool tabbed = false;
};

struct RecordingSink : ITransferFrameSink {
    void OnTransferComplete(TransferRequest*, uint32_t code) override { result = code; }
    uint32_t result = 0;
};

// A view whose clock the test sets.
class ClockedView : public TransferView {
public:
    using TransferView::TransferView;
    uint32_t now = 100;

protected:
    uint32_t CurrentSecond() override { return now; }
};

// Hands out a pointer to its own member, so it has to outlive the view; the tests declare it
// first, which destroys it last.
struct ViewOwner : ITransferViewOwner {
    ITransferProgress* GetProgress() override { return &progress; }
    FileOperationOverrides* GetOverrides() override { return nullptr; }
    TransferRestartParameters* GetRestartParameters() override { return nullptr; }
    void OnLogLine(uint32_t, const LogTextItem*, unsigned int, uint32_t) override {}
    void OnTransferComplete(TransferRequest*, uint32_t) override {}
    void CancelOperation() override { ++cancels; }
    ScriptedProgress progress;
    int cancels = 0;
};

// `name` has to be the object name of a QLabel somewhere below `view`, as the pointer is used as
// found.
std::string Text(QWidget* view, const char* name)
{
    return view->findChild<QLabel*>(name)->text().toStdString();
}

class TransferWindow : public ::testing::Test {
protected:
    void SetUp() override { twtest::App(); }
    ScopedPromptApp m_app{false, true};
};

TEST_F(TransferWindow, StatisticsOncePerSecond)
{
    ViewOwner owner;
    ClockedView view(&owner, nullptr);
    view.OnTransferStarted(1);
    view.OnProgressChanged(1, 0);
    // 2048 / 1024 gives 2.00 and 1536 / 1024 gives 1.50. Speeds have two decimals, the byte totals
    // below only one.
    EXPECT_EQ("2.00 KB/s (Average = 1.50 KB/s)", Text(&view, "plblThroughput"));
    EXPECT_EQ("256 of 512 bytes transferred (50%)", Text(&view, "plblFileByteCount"));
    EXPECT_EQ("1.0 KB of 1.5 KB total transferred (66%)", Text(&view, "plblTotalByteCount"));
    EXPECT_EQ("1 of 3 files", Text(&view, "plblTotalFileCount"));
    EXPECT_EQ("N/A", Text(&view, "plblTimeRemaining"));
    EXPECT_EQ(50, view.findChild<QProgressBar*>("pbarFileProgress")->value());

    // Within the same second nothing changes, not even the bars.
    owner.progress.filePercent = 90;
    // Changed together with the percentage, so that both a bar and a label are seen to hold still
    // while `now` stays at 100.
    owner.progress.skipped = 1;
    view.OnProgressChanged(1, 0);
    EXPECT_EQ(50, view.findChild<QProgressBar*>("pbarFileProgress")->value());
    EXPECT_EQ("1 of 3 files", Text(&view, "plblTotalFileCount"));
    view.now = 101;
    view.OnProgressChanged(1, 0);
    EXPECT_EQ(90, view.findChild<QProgressBar*>("pbarFileProgress")->value());
    // The skipped part is added only for a count above zero: with 0 the label above read just "1
    // of 3 files".
    EXPECT_EQ("1 of 3 files (1 skipped)", Text(&view, "plblTotalFileCount"));

    // A transfer between servers shows the estimate, never the file bytes.
    owner.progress.method = TransferOperation::kDirectSourcePassive;
    owner.progress.fileSize = 1536;
    // Differs from the 256 on display, so a refresh of the byte label could not go unnoticed.
    owner.progress.fileDone = 1000;
    view.now = 102;
    view.OnProgressChanged(1, 0);
    EXPECT_EQ("Estimated finish time (1.5 KB): 00:01:00", Text(&view, "plblFileProgressEstimate"));
    // Still the text painted at second 101: 90% had arrived by then, but neither the new size nor
    // the 1000 bytes done.
    EXPECT_EQ("256 of 512 bytes transferred (90%)", Text(&view, "plblFileByteCount"));
}

TEST_F(TransferWindow, NamesTypesAndModes)
{
    ViewOwner owner;
    ClockedView view(&owner, nullptr);
    view.resize(900, 400);
    view.show();
    view.SetItemNames("a<b>c.txt", "a.txt");
    // A null name leaves its label alone: this call changes the target to "b.txt" and keeps the
    // source from the call before.
    view.SetItemNames(nullptr, "b.txt");
    EXPECT_EQ("a<b>c.txt", Text(&view, "plblFromFile"));
    // With automatic format detection the "<b>" in a file name could be taken for markup and
    // vanish from the label.
    EXPECT_EQ(Qt::PlainText, view.findChild<QLabel*>("plblFromFile")->textFormat());
    EXPECT_EQ("b.txt", Text(&view, "plblToFile"));
    // An unknown type such as 7 falls back to "ASCII", while -1 blanks the label.
    struct Case {
        int32_t type;
        const char* shown;
    } types[] = {{2, "Binary"}, {1, "ASCII"}, {7, "ASCII"}, {-1, ""}};
    for (const Case& c : types) {
        view.SetTransferType(c.type);
        EXPECT_EQ(c.shown, Text(&view, "plblTransferType")) << c.type;
    }
    auto* bar = view.findChild<QProgressBar*>("pbarFileProgress");
    view.OnTransferStarted(3);
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator. Three files at
    // once have no single percentage to show; one file brings the range back to 100.
    EXPECT_EQ(0, bar->maximum());
    EXPECT_FALSE(view.findChild<QLabel*>("plblConcurrentFilesWarning")->isHidden());
    view.OnTransferStarted(1);
    EXPECT_EQ(100, bar->maximum());
    EXPECT_TRUE(view.findChild<QLabel*>("plblConcurrentFilesWarning")->isHidden());
    // Unlike a null item name, a null status empties its label.
    view.SetStatusText(nullptr);
    EXPECT_EQ("", Text(&view, "plblStatus"));
}

TEST_F(TransferWindow, CancelWhileRunningRefusesToClose)
{
    RecordingHost host;
    RecordingSink sink;
    // The frame deletes itself, and QPointer turns null when it does, which is what the end of the
    // test looks for.
    QPointer<TransferFrame> frame(new TransferFrame(&sink, 0, &host, nullptr));
    ScriptedProgress progress;
    frame->SetProgress(&progress);
    frame->ShowChild();
    QPushButton* cancel = frame->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Cancel);
    // The click only asks for the end. Until OnTransferComplete arrives the button stays disabled
    // and close() is refused.
    cancel->click();
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());

    // The operation's end: the sink hears it, the window closes itself.
    host.busy = 1;
    frame->OnTransferComplete(nullptr, 0xE0000015);
    EXPECT_EQ(0xE0000015u, sink.result);
    EXPECT_EQ(0, host.busy);
    EXPECT_EQ(0, host.activated);
    // deleteLater posts a DeferredDelete event, which processEvents does not deliver outside a
    // running event loop, so it is sent explicitly. The loop stops as soon as the frame is gone
    // and gives up after five rounds.
    for (int i = 0; i < 5 && frame; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(frame.isNull());
}

TEST_F(TransferWindow, SavedPlacement)
{
    const char* option = "Transfer Window Placement";
    VWindowPlacement p;
    ASSERT_TRUE(m_app->m_global.GetPlacement(option, p));
    // Only a placement option answers.
    VWindowPlacement other;
    EXPECT_FALSE(m_app->m_global.GetPlacement("Transfer Type", other));
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Only a usable rectangle is restored. "empty" has left and right both at 40, so no width, and
    // "outside" starts beyond the real screen's right edge, whatever its size; both end at (0, 0).
    // In tabbed view the frame is not moved.
    struct Case {
        const char* name;
        int32_t left, top, right, bottom;
        bool tabbed;
        QPoint expected;
    } cases[] = {
        {"inside", 40, 30, 400, 300, false, QPoint(40, 30)},
        {"empty", 40, 30, 40, 300, false, QPoint(0, 0)},
        {"outside", screen.right() + 50, 30, screen.right() + 400, 300, false, QPoint(0, 0)},
        {"tabbed_never_placed", 40, 30, 400, 300, true, QPoint(-1, -1)},
    };
    for (const Case& c : cases) {
        // Only the four edges change from case to case; the rest of `p` stays as the option
        // delivered it.
        p.left = c.left;
        p.top = c.top;
        p.right = c.right;
        p.bottom = c.bottom;
        m_app->m_global.SetPlacement(option, p);
        RecordingHost host;
        host.tabbed = c.tabbed;
        auto* frame = new TransferFrame(nullptr, 0, &host, nullptr);
        // A position that is neither the saved one nor (0, 0), so a frame that ShowChild leaves
        // alone can be recognised.
        frame->move(-1, -1);
        frame->ShowChild();
        EXPECT_EQ(c.expected, frame->pos()) << c.name;
        frame->OnTransferComplete(nullptr, 0);
        QApplication::processEvents();
    }
}

}  // namespace
