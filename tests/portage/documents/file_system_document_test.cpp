// What every pane's document shares, without a server: the list columns read
// from and written back to the stored list-view state, the attributes
// column following its option, and the helper that hands change notices
// and new-file requests to the main thread, one delivery per burst.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../../engine/engine_test_app.h"
#include "../../foundation/qt_test_loop.h"
#include "config/model/global_config.h"
#include "config/profile_view_states.h"
#include "document_test_support.h"
#include "portage/documents/file_system_document_helper.h"
#include "support/case_names.h"

namespace {

// Checks the list columns first by themselves and then inside a document. The parameterized cases
// load a stored text into a ListColumnLayout, store it into a fresh state and read that back. The
// later tests use PaneDocument, a minimal document that owns its view state and records what the
// helper delivers, under an EngineAppScope that supplies the global options. Deliveries need a
// running event loop, so those tests pump it until the record changes.
struct LayoutCase {
    const char* name;
    // Four leading values, the number of columns, then width, shown and position for each column.
    // In the first case 200,1,4 makes column 0 200 wide at position 4.
    const char* stored;
    bool showAttributes;
    // Columns on show: 5 with the attributes column, 4 without it.
    int32_t count;
    // {position, width} of the five columns as loaded.
    int32_t places[5][2];
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// A width of -1 stands for a default. Four stored columns are accepted and the fifth is filled in,
// but with three the stored widths are dropped too, as 150, 70 and 90 do not come back.
const LayoutCase kLayouts[] = {
    {"five_stored", "1,2,3,4,5,200,1,4,80,1,3,90,1,2,120,1,1,60,1,0", true, 5,
     {{4, 200}, {3, 80}, {2, 90}, {1, 120}, {0, 60}}},
    {"four_stored_fifth_default", "0,1,1,0,4,150,1,0,70,1,1,90,1,3,110,1,2", true, 5,
     {{0, 150}, {1, 70}, {3, 90}, {2, 110}, {4, -1}}},
    {"three_stored_all_defaults", "0,1,1,0,3,150,1,2,70,1,1,90,1,0", false, 4,
     {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}}},
    {"unreadable_all_defaults", "not a layout", false, 4, {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}}},
};

class ListColumnLayoutCases : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ListColumnLayoutCases, LoadsThePlacesAndStoresAllFiveColumns)
{
    const LayoutCase& c = GetParam();
    VProfileListViewState state;
    state.SetText(c.stored);
    ListColumnLayout layout;
    layout.Load(state, c.showAttributes);
    EXPECT_EQ(layout.GetColumnCount(), c.count);
    // Runs over five columns even where four are shown, because the hidden one keeps its place and
    // width.
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.Column(i).position, c.places[i][0]);
        EXPECT_EQ(layout.Column(i).width, c.places[i][1]);
    }
    EXPECT_STREQ(layout.Column(1).title, "Size");
    EXPECT_EQ(layout.Column(1).alignment, 1);
    EXPECT_STREQ(layout.Column(4).title, "Attributes");

    // Written back: five entries {width, shown, position}, whatever is shown.
    VProfileListViewState written;
    layout.Store(written);
    EXPECT_EQ(written.m_columnCount, 5);
    ASSERT_EQ(written.m_columns.GetCount(), 5u);
    VProfileListViewState reread;
    // Goes through the text form, so the writing and the parsing are checked together.
    reread.SetText(written.GetText().GetString());
    for (unsigned i = 0; i < 5; i++) {
        EXPECT_EQ(reread.m_columns[i].width, c.places[i][1]);
        EXPECT_EQ(reread.m_columns[i].position, c.places[i][0]);
        EXPECT_TRUE(reread.m_columns[i].visible);
    }
    // The flag is no column value, and written never saw the stored text, so the layout has to
    // carry it from Load to Store.
    EXPECT_EQ(reread.m_flag, state.m_flag);
}

INSTANTIATE_TEST_SUITE_P(Stored, ListColumnLayoutCases, ::testing::ValuesIn(kLayouts), twtest::NameOfCase());

// A pane document of its own kind, with its own stored columns.
class PaneDocument : public FileSystemDocument {
public:
    PaneDocument() : FileSystemDocument(nullptr, nullptr) {}
    bool OnNewDocument() override { return Initialize(); }
    bool CanCloseFrame() override { return true; }
    void OnTransferFinished(const FileObjectList&, const TransferCompletion&, TemplateFrame*, uint32_t,
                            bool) override {}
    void RefreshAfterTransfer(const FileObjectList&, const TransferCompletion&, TemplateFrame*, uint32_t,
                              bool) override {}
    void RemoveMovedItems(const FileObjectList&, bool) override {}
    VProfileListViewState* GetListViewState() override { return &state; }
    void OnWatchNotification(IUnknown* object, const VTimeValue& time) override
    {
        // Stores the bare pointer without a reference; the test must keep the object alive while
        // it compares.
        notices.push_back({object, time.GetValue()});
    }
    void OnNewFileRequested(const char* name) override { newFiles.push_back(name); }

    VProfileListViewState state;
    struct Notice {
        IUnknown* object;
        int32_t time;
    };
    std::vector<Notice> notices;
    std::vector<std::string> newFiles;
};

class FileSystemDocumentTest : public ::testing::Test {
protected:
    // Lives longer than a document declared in a test body, so the options are still there while
    // that document is destroyed.
    twtest::EngineAppScope scope;
};

TEST_F(FileSystemDocumentTest, TheAttributesColumnFollowsItsOptionAndTheLayoutIsKeptOnClose)
{
    scope.Global().SetFlag("Display Attributes Column", false);
    // Commits the value, which makes it the saved one that later changes are measured against.
    scope.Global().CommitAll();
    PaneDocument document;
    document.state.SetText("0,1,1,0,5,200,1,4,80,1,3,90,1,2,120,1,1,60,1,0");
    ASSERT_TRUE(document.OnNewDocument());
    ASSERT_NE(document.GetColumns(), nullptr);
    // The option decides the count, although the stored text has five columns.
    EXPECT_EQ(document.GetColumns()->GetColumnCount(), 4);

    // Unchanged since saved: left alone.
    document.GetColumns()->SetShowAttributes(true);
    document.OnGlobalConfigChanged(scope.Global());
    EXPECT_EQ(document.GetColumns()->GetColumnCount(), 5);
    // Changed either way: followed.
    scope.Global().SetFlag("Display Attributes Column", false);
    scope.Global().CommitAll();
    scope.Global().SetFlag("Display Attributes Column", true);
    // Again the opposite of the option, so the 5 below can only come from following the change
    // from false to true.
    document.GetColumns()->SetShowAttributes(false);
    document.OnGlobalConfigChanged(scope.Global());
    EXPECT_EQ(document.GetColumns()->GetColumnCount(), 5);
    scope.Global().CommitAll();
    scope.Global().SetFlag("Display Attributes Column", false);
    document.OnGlobalConfigChanged(scope.Global());
    EXPECT_EQ(document.GetColumns()->GetColumnCount(), 4);

    // The list view's widths go back into the stored state on close.
    document.GetColumns()->SetColumnPlace(0, 1, 333);
    document.GetColumns()->SetColumnPlace(1, 0, 44);
    document.OnCloseDocument();
    EXPECT_EQ(std::string(document.state.GetText().GetString()),
              "0,1,1,0,5,333,1,1,44,1,0,90,1,2,120,1,1,60,1,0");
    EXPECT_TRUE(document.state.IsChanged());
}

TEST_F(FileSystemDocumentTest, NoticesWithinTheDelayGiveOneDeliveryWithTheLast)
{
    PaneDocument document;
    ASSERT_TRUE(document.OnNewDocument());
    FileSystemDocumentHelper* helper = document.GetNotifier();
    ASSERT_NE(helper, nullptr);
    VUnknownPointer<IUnknown> first(new VUnknown<IUnknown>), second(new VUnknown<IUnknown>);

    // Delayed, from the main thread and from another one.
    helper->ScheduleWatchNotification(200, first.Get(), VTimeValue(10));
    // Written by the other thread and polled by this one, hence atomic.
    std::atomic<bool> scheduled{false};
    std::thread other([&] {
        helper->ScheduleWatchNotification(200, second.Get(), VTimeValue(20));
        scheduled = true;
    });
    // The other thread's call may wait for this loop.
    ASSERT_TRUE(twtest::PumpUntil([&] { return scheduled.load(); }, 5000));
    other.join();
    ASSERT_TRUE(twtest::PumpUntil([&] { return !document.notices.empty(); }, 5000));
    // The condition never holds, so this runs the loop for the full 400 ms, longer than the delay
    // of 200, to catch a second delivery.
    twtest::PumpUntil([] { return false; }, 400);
    ASSERT_EQ(document.notices.size(), 1u);
    EXPECT_EQ(document.notices[0].object, second.Get());
    EXPECT_EQ(document.notices[0].time, 20);

    // Without a delay: at the next turn of the loop, once.
    helper->ScheduleWatchNotification(0, first.Get(), VTimeValue(30));
    // Replaces the request before it, and a null object is delivered as it is.
    helper->ScheduleWatchNotification(0, nullptr, VTimeValue(40));
    // One notice from the first half plus one for the two calls above.
    ASSERT_TRUE(twtest::PumpUntil([&] { return document.notices.size() == 2; }, 5000));
    twtest::PumpUntil([] { return false; }, 100);
    ASSERT_EQ(document.notices.size(), 2u);
    EXPECT_EQ(document.notices[1].object, nullptr);
    EXPECT_EQ(document.notices[1].time, 40);

    helper->RequestNewFile("New File.txt");
    ASSERT_TRUE(twtest::PumpUntil([&] { return !document.newFiles.empty(); }, 5000));
    EXPECT_EQ(document.newFiles, (std::vector<std::string>{"New File.txt"}));
}

}  // namespace
