// Where a transfer runs (queue or window), the failures of its window, and
// which document hears of its end.
#include "portage/core/gui_app_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../config/report_capture.h"
#include "../../foundation/qt_test_loop.h"
#include "config/model/global_config.h"
#include "engine/base/engine_status.h"
#include "foundation/runtime/dispatcher.h"
#include "portage/core/event_sounds.h"
#include "portage/core/queued_transfers.h"
#include "stand_in_documents.h"

namespace {

using twtest::StandInDocument;

// The values follow the order in which the application reaches each step: making the window,
// showing it, starting the transfer.
enum Failing { kNoWindow, kShowFails, kStartFails, kNothingFails };

class StandInWindow;

// Held by reference by each window. Whatever is still in alive at the end is deleted by the
// application's destructor.
struct WindowTrace {
    std::vector<std::string> events;
    Failing failing = kNothingFails;
    std::vector<StandInWindow*> alive;   // a started window lives on by itself
};

// A window enters itself in alive when built and takes itself off when destroyed, so the list
// holds exactly the windows that still exist.
class StandInWindow : public TransferWindow {
public:
    explicit StandInWindow(WindowTrace& trace) : m_trace(trace) { m_trace.alive.push_back(this); }
    ~StandInWindow() override
    {
        m_trace.events.push_back("destroyed");
        m_trace.alive.erase(std::find(m_trace.alive.begin(), m_trace.alive.end(), this));
    }
    // The event is recorded even when showing fails, so a failing case still lists "shown".
    bool ShowChild() override
    {
        m_trace.events.push_back("shown");
        return m_trace.failing != kShowFails;
    }
    void Activate() override { m_trace.events.push_back("activated"); }
    // Writes the whole request into one line, so a single comparison covers every field the
    // options fill. The last word, " notify", appears only when a notify object was passed.
    bool StartTransfer(const TransferRequest& r, void* notifyObject) override
    {
        m_trace.events.push_back("start " + std::to_string(r.sourceSessionId) + ">" +
                                 std::to_string(r.destinationSessionId) + " move " + std::to_string(r.moveFlag) +
                                 " type " + std::to_string(r.transferMode) + " exists " +
                                 std::to_string(r.existingFileAction) + " kind " + std::to_string(r.jobKind) +
                                 " program " + r.optionString.GetString() + " " + std::to_string(r.optionFlag) +
                                 " unset " + std::to_string(r.typeForAllFiles) + "," +
                                 std::to_string(r.automaticDefault) + (notifyObject ? " notify" : ""));
        return m_trace.failing != kStartFails;
    }

private:
    WindowTrace& m_trace;
};

// Takes the place of the real queue and starts nothing. It notes the number of source items and
// the owner's id in the vector it was given.
class RecordingQueue : public ITransferQueueView {
public:
    explicit RecordingQueue(std::vector<std::string>& calls) : m_calls(calls) {}
    void QueueTransfer(FileSystemDocumentBase*, const FileObjectList& sourceItems, FileSystemDocumentBase*,
                       const FileObjectList&, const TransferOptions&, uint32_t windowId) override
    {
        m_calls.push_back("queued " + std::to_string(sourceItems.size()) + " owner " + std::to_string(windowId));
    }
    int32_t CountItemsUsingSession(uint32_t) const override { return 0; }

private:
    std::vector<std::string>& m_calls;
};

class StandInApp : public GuiAppBase {
public:
    WindowTrace window;
    std::vector<int> sounds;
    uint32_t ownerOfWindow = 0;
    ITransferFrameSink* sinkOfWindow = nullptr;

    // Each delete takes the window off alive, which is why the loop asks for the last element
    // afresh instead of iterating. The window member is destroyed only after this body, so the
    // windows can still write their events to it.
    ~StandInApp() override
    {
        while (!window.alive.empty())
            delete window.alive.back();
    }
    void PlayEventSound(int kind) override { sounds.push_back(kind); }

protected:
    // The owner and the sink are noted before the failure is decided, so they are set even when no
    // window is returned.
    TransferWindow* NewTransferWindow(ITransferFrameSink* sink, uint32_t ownerId) override
    {
        ownerOfWindow = ownerId;
        sinkOfWindow = sink;
        if (window.failing == kNoWindow)
            return nullptr;
        return new StandInWindow(window);
    }
};

// The local pane (document 1) and two session windows: document 2 on
// session 10, document 3 on session 20.
struct Documents {
    explicit Documents(GuiAppBase& app)
        : local(app.GetLocalTemplate(), 1, 0, told),
          first(app.GetRemoteTemplate(), 2, 10, told),
          second(app.GetRemoteTemplate(), 3, 20, told)
    {
    }
    // Declared before the documents because their constructors take a reference to it: members are
    // built in this order and destroyed in reverse.
    std::vector<std::string> told;
    StandInDocument local;
    StandInDocument first;
    StandInDocument second;
};

// Names count from f0, so Items(3) gives f0, f1 and f2. The expected "removed" lines rely on these
// names.
FileObjectList Items(int count)
{
    FileObjectList items;
    for (int i = 0; i < count; ++i) {
        VUnknownPointer<FileAttributes> entry(new FileAttributes);
        entry->SetName(("f" + std::to_string(i)).c_str());
        // Detach gives up the local pointer's hold, so the list is left as the holder of the item.
        items.emplace_back(entry.Detach());
    }
    return items;
}

// The setting is shared by the whole process, so the former value is read before the new one is
// set and is put back when the scope ends.
class ShownQueue {
public:
    explicit ShownQueue(bool shown) : m_was(GetGlobalConfig()->GetFlag("Show Transfer Queue Window"))
    {
        GetGlobalConfig()->SetFlag("Show Transfer Queue Window", shown);
    }
    ~ShownQueue() { GetGlobalConfig()->SetFlag("Show Transfer Queue Window", m_was); }

private:
    bool m_was;
};

TEST(GuiAppBase, LookupsFindSessionWindowsBySessionIdOnly)
{
    VUnknownPointer<StandInApp> app(new StandInApp);
    EXPECT_EQ(app->GetLocalDocument(), nullptr);
    EXPECT_EQ(app->FindRemoteDocument(10), nullptr);
    // The templates have to be installed before Documents is built, as its constructor asks the
    // application for them.
    twtest::InstallStandInTemplates(*app);
    Documents documents(*app);
    EXPECT_EQ(app->GetLocalDocument(), &documents.local);
    EXPECT_EQ(app->FindRemoteDocument(20), &documents.second);
    // The local document has session 0, yet a search for 0 among the session windows finds
    // nothing.
    EXPECT_EQ(app->FindRemoteDocument(0), nullptr);
    // 3 is the id of the second session's document and not a session id, so it must not match.
    EXPECT_EQ(app->FindRemoteDocument(3), nullptr);
}

TEST(GuiAppBase, TheQueueTakesTransfersWhileItsWindowIsShownUnlessForeground)
{
    // The owner is the source document's id, or the target's when there is no source, or 0 with
    // neither. Source index 1 is the first session, document 2, so the owner is 2; source index 0
    // is the local pane, so it is 1. Queued rows have windowOwner 0 because no window is asked
    // for.
    struct {
        const char* name;
        bool queueShown;
        bool foregroundOnly;
        bool hasQueue;
        int source;   // document index: -1 none, 0 local, 1 first session
        int target;
        std::vector<std::string> queued;
        uint32_t windowOwner;
    } cases[] = {
        {"ShownQueue", true, false, true, 1, 0, {"queued 2 owner 2"}, 0},
        {"ShownQueueOwnerFromTarget", true, false, true, -1, 1, {"queued 2 owner 2"}, 0},
        {"ShownQueueNoDocuments", true, false, true, -1, -1, {"queued 2 owner 0"}, 0},
        {"ForegroundOnly", true, true, true, 1, 0, {}, 2},
        {"HiddenQueue", false, false, true, 0, 1, {}, 1},
        {"NoQueueYet", true, false, false, -1, 1, {}, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        VUnknownPointer<StandInApp> app(new StandInApp);
        twtest::InstallStandInTemplates(*app);
        Documents documents(*app);
        std::vector<std::string> queued;
        // Without a queue view the transfer goes to a window even though the setting says the
        // queue is shown.
        if (c.hasQueue)
            app->SetTransferQueueView(std::make_unique<RecordingQueue>(queued));
        StandInDocument* side[] = {&documents.local, &documents.first};
        ShownQueue shown(c.queueShown);
        // Two source items against one target item let the recorded count show which list was
        // handed over.
        EXPECT_TRUE(app->CreateTransferFrame(c.source < 0 ? nullptr : side[c.source], Items(2),
                                             c.target < 0 ? nullptr : side[c.target], Items(1), nullptr,
                                             TransferOptions(), nullptr, c.foregroundOnly));
        EXPECT_EQ(queued, c.queued);
        bool windowed = c.queued.empty();
        // A window that starts leaves three events: shown, activated and start. A queued transfer
        // leaves none.
        EXPECT_EQ(app->window.events.size(), windowed ? 3u : 0u);
        EXPECT_EQ(app->ownerOfWindow, c.windowOwner);
        // The application's own window reports back to it.
        EXPECT_EQ(app->sinkOfWindow != nullptr, windowed);
    }
}

TEST(GuiAppBase, AWindowThatCannotBeMadeOrStartedIsReportedAndLeftNowhere)
{
    // Each row fails one step later than the row before, so its events grow by the steps already
    // passed. A window that was made and then failed ends with "destroyed", while the started one
    // lacks it because it lives on.
    struct {
        const char* name;
        Failing failing;
        bool ok;
        uint32_t code;
        const char* text;
        std::vector<std::string> events;
    } cases[] = {
        {"NoWindow", kNoWindow, false, 0xE105003E, "Failed to allocate memory for the transfer.", {}},
        {"NotShown", kShowFails, false, 0xE105003F, "Failed to create transfer window.", {"shown", "destroyed"}},
        {"NotStarted",
         kStartFails,
         false,
         0xE1050040,
         "Failed to initialize transfer window.",
         {"shown", "activated", "start 10>0 move 1 type 2 exists 3 kind 5 program gpg 1 unset -1,-1 notify",
          "destroyed"}},
        {"Started",
         kNothingFails,
         true,
         0,
         "",
         {"shown", "activated", "start 10>0 move 1 type 2 exists 3 kind 5 program gpg 1 unset -1,-1 notify"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        VUnknownPointer<StandInApp> app(new StandInApp);
        twtest::InstallStandInTemplates(*app);
        Documents documents(*app);
        app->window.failing = c.failing;
        // The numbers differ from one another so that swapped fields would show: move 1, type 2,
        // exists 3. They reach the request under other names: transferType as transferMode,
        // program as optionString and useTypeProgram as optionFlag. The two fields no option fills
        // stay at -1.
        TransferOptions options;
        options.moveFlag = 1;
        options.transferType = 2;
        options.existingFileAction = 3;
        options.kind = TransferRequest::kJobResume;
        options.program = "gpg";
        options.useTypeProgram = 1;
        twtest::ReportCapture reports;
        // Only the address matters: a pointer that is not null adds " notify" to the start event.
        int notify = 0;
        // With the queue hidden the transfer has to take the window path, where these failures
        // arise.
        ShownQueue hidden(false);
        EXPECT_EQ(app->CreateTransferFrame(&documents.first, Items(1), nullptr, Items(1), &notify, options, nullptr,
                                           false),
                  c.ok);
        EXPECT_EQ(app->window.events, c.events);
        if (c.ok) {
            EXPECT_TRUE(reports.entries.empty());
            continue;
        }
        // This stops the test when nothing was reported, because the lines below read entry 0.
        ASSERT_EQ(reports.entries.size(), 1u);
        EXPECT_EQ(reports.entries[0].topic, kTopicCritical);
        EXPECT_EQ(reports.entries[0].code, c.code);
        EXPECT_EQ(reports.entries[0].text, c.text);
    }
}

TEST(GuiAppBase, AFinishedTransferIsToldToTheDocumentThatMustRefreshThenSounded)
{
    // Stands for a plain failure: it is neither zero nor kEngineCancelled, so the error sound is
    // expected.
    const uint32_t kFailed = 0xE0000001;
    // A told line reads as document id, event, source count/target count, status in hex and
    // whether to refresh. Thus "3 finished 2/1 E0000001 refresh" is document 3 hearing that two
    // items sent to one target failed. A finished move from a session also takes the items off
    // that session's document, but only after success.
    struct {
        const char* name;
        uint32_t source;
        uint32_t target;
        int32_t kind;
        int32_t move;
        uint32_t status;
        std::vector<std::string> told;
        int sound;
    } cases[] = {
        // An open or resume of a session's file: that session finishes it.
        {"SessionActionBackToItsSession", 10, 0, TransferRequest::kJobResume, 0, 0,
         {"2 finished 2/1 00000000 refresh"}, kSoundTransferComplete},
        {"RemoteToRemoteRefreshesTheTarget", 10, 20, TransferRequest::kJobOrdinary, 0, 0,
         {"3 refresh 2/1 00000000 refresh"}, kSoundTransferComplete},
        {"UploadToldToTheTarget", 0, 20, TransferRequest::kJobOrdinary, 0, kFailed,
         {"3 finished 2/1 E0000001 refresh"}, kSoundError},
        {"CommandLineUploadIsOrdinary", 0, 20, TransferRequest::kJobCommandLineUpload, 0, 0,
         {"3 finished 2/1 00000000 refresh"}, kSoundTransferComplete},
        {"DownloadToldToTheLocalPane", 10, 0, TransferRequest::kJobOrdinary, 0, 0,
         {"1 finished 2/1 00000000 refresh"}, kSoundTransferComplete},
        {"MovedDownloadLeavesTheSession", 10, 0, TransferRequest::kJobOrdinary, 1, 0,
         {"1 finished 2/1 00000000 refresh", "2 removed f0 f1 refresh"}, kSoundTransferComplete},
        {"FailedMoveKeepsTheItems", 10, 0, TransferRequest::kJobOrdinary, 1, kFailed,
         {"1 finished 2/1 E0000001 refresh"}, kSoundError},
        {"CancelledIsSilent", 0, 20, TransferRequest::kJobOrdinary, 0, kEngineCancelled,
         {"3 finished 2/1 E0000015 refresh"}, kSoundNone},
        // A session window closed meanwhile: nothing told, the sound still plays.
        {"ClosedSessionIsSkipped", 30, 0, TransferRequest::kJobResume, 0, 0, {}, kSoundTransferComplete},
        {"ClosedTargetIsSkipped", 10, 30, TransferRequest::kJobOrdinary, 0, kFailed, {}, kSoundError},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        VUnknownPointer<StandInApp> app(new StandInApp);
        twtest::InstallStandInTemplates(*app);
        Documents documents(*app);
        // The request carries session ids and not documents, so the application has to look them
        // up: 20 leads to document 3, while 30 belongs to no document.
        TransferRequest request(c.source, Items(2), c.target, Items(1), c.move);
        request.jobKind = c.kind;
        // Called directly, without a window, so only the request and the status decide who is
        // told.
        app->OnTransferComplete(&request, c.status);
        EXPECT_EQ(documents.told, c.told);
        // A silent end means that no sound was asked for at all, so the list must be empty instead
        // of holding kSoundNone.
        EXPECT_EQ(app->sounds, c.sound == kSoundNone ? std::vector<int>{} : std::vector<int>{c.sound});
    }
}

TEST(GuiAppBase, AMoveInItsOwnWindowTakesOffTheSessionWhatWasMovedNotWhatWasLeft)
{
    const uint32_t kFailed = 0xE0000001;
    // What leaves the session is the requested items less the undone ones: with f0, f1 and f2
    // requested and f1 left, f0 and f2 are removed. A failed status overrides this, so in the last
    // row f1 stays too, although it is not listed as undone.
    struct {
        const char* name;
        std::vector<int> undone;   // which of f0 f1 f2 the summary lists as left undone
        bool typeLearnt;           // the job found the undone items to be folders
        uint32_t status;
        std::vector<std::string> told;
    } cases[] = {
        {"AllMoved", {}, false, 0, {"1 finished 0/1 00000000 refresh", "2 removed f0 f1 f2 refresh"}},
        {"OneLeft", {1}, false, 0, {"1 finished 1/1 00000000 refresh", "2 removed f0 f2 refresh"}},
        {"OneLeftAsAFolder", {1}, true, 0, {"1 finished 1/1 00000000 refresh", "2 removed f0 f2 refresh"}},
        {"FailedKeepsAll", {0, 2}, false, kFailed, {"1 finished 2/1 E0000001 refresh"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        VUnknownPointer<StandInApp> app(new StandInApp);
        twtest::InstallStandInTemplates(*app);
        Documents documents(*app);
        ShownQueue hidden(false);
        TransferOptions options;
        options.moveFlag = 1;
        FileObjectList requested = Items(3);
        // The window is given the full list here. The summary later names only the undone items,
        // so what was moved can be worked out only from this first list.
        ASSERT_TRUE(app->CreateTransferFrame(&documents.first, requested, nullptr, Items(1), nullptr, options,
                                             nullptr, false));
        // The end is reported through this sink and not by calling the application directly,
        // because the sink belongs to the transfer that was just created.
        ASSERT_NE(app->sinkOfWindow, nullptr);
        // The engine's summary: copies of the items left undone.
        FileObjectList undone;
        for (int i : c.undone) {
            // Clones are separate objects, so an undone item cannot be matched to a requested one
            // by its pointer.
            undone.emplace_back(requested[size_t(i)]->Clone());
            // The copy now differs from the requested item in its attributes, and f1 must still be
            // recognised as the item left behind.
            if (c.typeLearnt)
                undone.back()->ChangeAttributeBits(0, FileAttributes::kFolder);
        }
        TransferRequest summary(10, undone, 0, Items(1), 1);
        app->sinkOfWindow->OnTransferComplete(&summary, c.status);
        EXPECT_EQ(documents.told, c.told);
        EXPECT_EQ(app->sounds.size(), 1u);
    }
}

TEST(QueuedTransfers, WindowsMayWaitForTheLastTransferWhichIsSoundedOnce)
{
    // The application object and the dispatcher have to exist before anything is queued, since the
    // queue's work is done while the event loop is pumped.
    twtest::QtApp();
    if (!GetDeferredProcedureDispatcher())
        CreateDeferredProcedureDispatcher();
    struct {
        const char* name;
        bool waitForAll;
        std::vector<std::string> told;
    } cases[] = {
        {"RefreshEachTime", false, {"2 finished 1/1 0000000C refresh", "3 finished 1/1 0000000C refresh"}},
        {"RefreshAfterAll", true, {"2 finished 1/1 0000000C", "3 finished 1/1 0000000C refresh"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        VUnknownPointer<StandInApp> app(new StandInApp);
        // The global application pointer is set for this case only and is cleared at the end of
        // the loop body, before app releases the object.
        SetApp(app);
        twtest::InstallStandInTemplates(*app);
        Documents documents(*app);
        GlobalConfig* config = app->GetGlobalConfig();
        config->SetFlag("Refresh After All Transfers Complete", c.waitForAll);
        // With one transfer at a time the uploads end in the order they were queued, which fixes
        // the order of the told lines.
        config->SetNumber("Maximum Parallel Transfers", 1);
        // The application takes ownership in the next statement. The raw pointer is kept for the
        // questions below and is valid as long as the application keeps this view.
        auto* queue = new QueuedTransfers(app.Get());
        app->SetTransferQueueView(std::unique_ptr<ITransferQueueView>(queue));
        ShownQueue shown(true);
        // Neither session is in the session cache: each upload fails to start.
        EXPECT_TRUE(app->CreateTransferFrame(nullptr, Items(1), &documents.first, Items(1), nullptr,
                                             TransferOptions(), nullptr, false));
        EXPECT_TRUE(app->CreateTransferFrame(nullptr, Items(1), &documents.second, Items(1), nullptr,
                                             TransferOptions(), nullptr, false));
        // Both calls have returned and nothing has been pumped yet, so both items are still
        // outstanding. This is the moment at which the counts below are 1.
        EXPECT_TRUE(queue->IsBusy());
        // A session window asks how many queued items still use its session.
        EXPECT_EQ(queue->CountItemsUsingSession(10), 1);
        EXPECT_EQ(queue->CountItemsUsingSession(20), 1);
        // Both uploads have the local side as their source, but session 0 is not counted as a
        // session in use.
        EXPECT_EQ(queue->CountItemsUsingSession(0), 0);
        // The failures are worked off in here, so the told lines and the sound are complete only
        // after this returns.
        EXPECT_TRUE(twtest::PumpUntil([&] { return !queue->IsBusy(); }));
        EXPECT_EQ(queue->CountItemsUsingSession(10), 0);
        // With waiting on, document 2 hears of its end without a refresh and only the last
        // transfer's line carries one. With waiting off, both lines carry it.
        EXPECT_EQ(documents.told, c.told);
        // One sound, once nothing is outstanding.
        EXPECT_EQ(app->sounds, std::vector<int>{kSoundError});
        // The setting would otherwise stay on for later tests in the same process.
        config->SetFlag("Refresh After All Transfers Complete", false);
        SetApp(nullptr);
    }
}

}  // namespace
