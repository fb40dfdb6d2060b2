// Child frames inside a tabbed document area: the first activation and the
// tab-group hand-over, titles with "&", the placement record both ways and
// the size hint, against a host that records what the frames tell it.
#include "portage/frames/child_frame.h"

#include <gtest/gtest.h>

#include <QMainWindow>

#include <memory>
#include <vector>

#include "tests/foundation/qt_test_loop.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"
#include "widgets/widget_test_support.h"

namespace {

// Runs child frames inside a real tabbed document area and reads back what they tell their host
// and what state they end in. RecordingHost builds the main window with the area in it and keeps
// the two activation callbacks in separate lists. A test makes its frames on that host, shows them
// if it needs them placed, and compares the lists or the frame's own answers. Activation of an
// added window and CloseLater arrive through the event loop, so those tests pump it before they
// check. AppFirst is a base that does nothing but bring the application into being.
struct AppFirst {
    AppFirst() { twtest::App(); }
};

// Bases are constructed before members, so AppFirst has made the application by the time the
// QMainWindow member is built. Calling twtest::App() in the constructor body would be too late: Qt
// aborts when a widget is made without an application.
class RecordingHost : public ChildFrameHost, private AppFirst {
public:
    RecordingHost()
    {
        window.setGeometry(10, 10, 1000, 700);
        area = new VMdiClientArea(&window);
        window.setCentralWidget(area);
        window.show();
    }
    QWidget* GetHostWindow() override { return &window; }
    VMdiClientArea* GetClientArea() override { return area; }
    void OnActivateChildFrame(ChildFrame* frame) override { activations.push_back(frame); }
    void OnChildFrameActivated(ChildFrame* frame) override { tabHandling.push_back(frame); }

    QMainWindow window;
    VMdiClientArea* area;
    // May hold null entries: a deactivation is reported as an activation of no frame.
    std::vector<ChildFrame*> activations;
    std::vector<ChildFrame*> tabHandling;
};

class Frame : public ChildFrame {
public:
    using ChildFrame::ChildFrame;
    bool IsLocalWindow() const override { return false; }
    void OnInitialUpdate() override {}
};

TEST(ChildFrameTest, TheFirstFrameIsPlacedWithoutTabHandlingALaterOneGetsItOnceOnItsSecondActivation)
{
    RecordingHost host;
    auto* first = new Frame(&host);
    first->ShowChild();
    EXPECT_TRUE(first->IsPlaced());
    EXPECT_TRUE(first->WasActivated());
    EXPECT_TRUE(host.tabHandling.empty());
    ASSERT_FALSE(host.activations.empty());
    EXPECT_EQ(host.activations.front(), first);
    ASSERT_EQ(host.area->GetGroups().GetCount(), 1u);
    EXPECT_TRUE(host.area->GetGroups()[0]->subWindowList().contains(first));

    auto* second = new Frame(&host);
    second->ShowChild();
    // The area activates an added window from the event loop.
    twtest::UntilQueuedRan();
    EXPECT_TRUE(second->IsPlaced());
    // One entry for two frames: the first was placed without the hand-over, so whatever is here
    // came from the second.
    ASSERT_EQ(host.tabHandling.size(), 1u);
    EXPECT_EQ(host.tabHandling[0], second);
    EXPECT_EQ(second->property(kTabbedGroupIndexProperty).toInt(), 0);

    // Later activations never hand it over again.
    first->Activate();
    second->Activate();
    twtest::UntilQueuedRan();
    // Called directly with true, this is one more activation, and the count must still be 1.
    second->OnMDIActivate(true, second);
    EXPECT_EQ(host.tabHandling.size(), 1u);
    second->OnMDIActivate(false, second);
    EXPECT_EQ(host.activations.back(), nullptr);
}

TEST(ChildFrameTest, TheTabbedViewIsTheAreasMode)
{
    RecordingHost host;
    auto* frame = new Frame(&host);
    frame->ShowChild();
    EXPECT_FALSE(frame->IsTabbedView());
    // The mode is changed on the area after the frame was shown, so an answer the frame had kept
    // from its placing would be stale here.
    host.area->SetTabbedMode(true, TabOptions());
    EXPECT_TRUE(frame->IsTabbedView());
}

TEST(ChildFrameTest, TitlesShowEveryAmpersandLiterally)
{
    RecordingHost host;
    Frame frame(&host);
    frame.SetTitle("Tom & Jerry && co");
    // Each "&" is doubled by itself: the pair in the input is not taken as already escaped and
    // becomes four. A tab bar would otherwise swallow a single one as a shortcut mark.
    EXPECT_EQ(frame.windowTitle().toStdString(), "Tom && Jerry &&&& co");
    frame.SetTitle(nullptr);
    EXPECT_EQ(frame.windowTitle().toStdString(), "");
}

TEST(ChildFrameTest, PlacementIsExclusiveAndRoundTrips)
{
    RecordingHost host;
    auto* frame = new Frame(&host);
    frame->ShowChild();
    WindowPlacement placement;
    placement.left = 20;
    placement.top = 30;
    placement.right = 420;
    placement.bottom = 330;
    ASSERT_TRUE(frame->SetWindowPlacement(placement));
    // Right and bottom lie just outside the frame: 420 - 20 gives the width 400 and 330 - 30 the
    // height 300. QRect::right() would say 419.
    EXPECT_EQ(frame->geometry(), QRect(20, 30, 400, 300));
    WindowPlacement back;
    ASSERT_TRUE(frame->GetWindowPlacement(back));
    EXPECT_EQ(back.showState, WindowPlacement::kNormal);
    EXPECT_EQ(back.left, 20);
    EXPECT_EQ(back.top, 30);
    EXPECT_EQ(back.right, 420);
    EXPECT_EQ(back.bottom, 330);

    // A maximised record keeps the normal rectangle under it.
    frame->move(50, 60);
    ASSERT_TRUE(frame->GetWindowPlacement(back));
    EXPECT_EQ(back.left, 50);
    EXPECT_EQ(back.right, 450);
    placement.showState = WindowPlacement::kMaximized;
    // The record still holds 20, 30, 420, 330 while the frame stands at 50, 60, so the normal
    // rectangle has to move although the frame is maximised.
    frame->SetWindowPlacement(placement);
    EXPECT_TRUE(frame->isMaximized());
    ASSERT_TRUE(frame->GetWindowPlacement(back));
    EXPECT_EQ(back.showState, WindowPlacement::kMaximized);
    EXPECT_EQ(back.left, 20);
    EXPECT_EQ(back.bottom, 330);
    frame->showNormal();
    EXPECT_EQ(frame->geometry(), QRect(20, 30, 400, 300));
}

TEST(ChildFrameTest, TheSizeHintIsTwoThirdsOfTheMainWindow)
{
    struct Case {
        const char* name;
        int width, height, hintWidth, hintHeight;
    } cases[] = {
        {"even", 1000, 700, 666, 466},
        {"odd", 1001, 601, 667, 400},
    };
    RecordingHost host;
    Frame frame(&host);
    for (const Case& c : cases) {
        host.window.resize(c.width, c.height);
        // Both sides are rounded down: 1000 * 2 / 3 is 666.67 and gives 666, 601 * 2 / 3 is 400.67
        // and gives 400.
        EXPECT_EQ(frame.sizeHint(), QSize(c.hintWidth, c.hintHeight)) << c.name;
    }
}

TEST(ChildFrameTest, CloseLaterClosesFromTheEventLoopAndTheIteratorYieldsEachFrameOnce)
{
    RecordingHost host;
    QPointer<Frame> a = new Frame(&host);
    QPointer<Frame> b = new Frame(&host);
    // Without this, closing would merely hide the frame, the QPointer would stay set and the wait
    // at the end would fail.
    a->setAttribute(Qt::WA_DeleteOnClose);
    a->ShowChild();
    b->ShowChild();
    std::vector<ChildFrame*> seen;
    ChildFrameIterator walk(&host.window);
    while (ChildFrame* frame = walk.Next())
        seen.push_back(frame);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], a.data());
    EXPECT_EQ(seen[1], b.data());

    a->CloseLater();
    EXPECT_FALSE(a.isNull());
    EXPECT_TRUE(twtest::PumpUntil([&] { return a.isNull(); })) << "the frame was never closed";
}

}  // namespace
