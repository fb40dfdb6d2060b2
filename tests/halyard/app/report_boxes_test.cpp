// The terminal client's reports as the user meets them: raised on any
// thread, shown on the user-interface thread, repeats for one window once,
// notices and broken connections never.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <thread>

#include "foundation/qt_test_loop.h"
#include "foundation/reports/report_router.h"
#include "app_bed.h"
#include "halyard/app/report_boxes.h"
#include "widgets/dialogs/message_box_destination.h"

namespace {

// Raises reports through the real router and records the boxes that would appear, with their text,
// icon and thread. Raise builds a report and hands it to the router, which passes it to the
// fixture's RecordingBoxes. The boxes come later from the user-interface thread's event loop, so
// the tests pump events before they look at `shown`.
struct Shown {
    std::string text;
    int icon;
    bool onMainThread;
};

class RecordingBoxes : public MessageBoxDestination {
public:
    void ShowBox(const char* text, int icon) override
    {
        shown.push_back({text, icon, QThread::currentThread() == qApp->thread()});
    }
    std::vector<Shown> shown;
};

void App() { twtest::HalyardToolkit(); }

// The window number travels as the report's extra value; together with the code it decides what
// counts as a repeat.
void Raise(int32_t topic, uint32_t code, uint32_t window, const char* argument = "x")
{
    VReportMessageParams report(code);
    report.AddArgument(argument);
    report.SetExtra(window);
    ReportMessage(topic, report);
}

class ReportBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        Halyard::ConfigureReportBoxes(boxes);
        ASSERT_TRUE(boxes.Create());
        GetReportMessageRouter()->AddDestination(&boxes);
    }
    // The router was given a pointer to a member of this fixture, so it must let go before the
    // member is destroyed.
    void TearDown() override { GetReportMessageRouter()->RemoveDestination(&boxes); }

    RecordingBoxes boxes;
};

TEST_F(ReportBoxes, AReportOfAWorkerThreadIsShownOnTheUserInterfaceThread)
{
    std::thread worker([] { Raise(0, 0xE1000003, 0, "Telnet"); });
    worker.join();
    EXPECT_TRUE(boxes.shown.empty()) << "nothing is shown on the raising thread";
    ASSERT_TRUE(twtest::PumpUntil([&] { return !boxes.shown.empty(); }, 5000));
    EXPECT_EQ(boxes.shown[0].text, "The Telnet connection could not be started.\n");
    EXPECT_TRUE(boxes.shown[0].onMainThread);
    EXPECT_EQ(boxes.shown[0].icon, 0) << "the terminal client's boxes carry no icon";
}

TEST_F(ReportBoxes, RepeatsForOneWindowShowOnceAndForTwoWindowsTwice)
{
    Raise(0, 0xE1000003, 7);
    // The topic differs from the line before, yet this is still a repeat.
    Raise(100, 0xE1000003, 7);   // the same error for the same window
    Raise(0, 0xE1000003, 8);     // for another window
    Raise(101, 0xE1000004, 8);
    EXPECT_TRUE(twtest::PumpUntil([&] { return boxes.shown.size() >= 3; })) << "the three boxes";
    // A fourth box could still be queued when the third arrives, so the queue is run out before
    // the exact count.
    twtest::UntilQueuedRan();
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].text, "The monitor server could not be started.\n");
}

TEST_F(ReportBoxes, NoticesAndBrokenConnectionsShowNothing)
{
    Raise(0, 0x61000086, 0);   // an information code
    Raise(1, 0xE104000A, 0);   // "Connection was reset."
    Raise(101, 0xE104000C, 0); // aborted
    Raise(200, 0xE1000003, 0); // a log-file topic
    twtest::UntilQueuedRan();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
}

}  // namespace
