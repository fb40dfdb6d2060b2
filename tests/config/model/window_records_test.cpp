// The session manager's dock state and the window placements: default
// records, equality, the stored form, and values that are no record.
#include <gtest/gtest.h>

#include <string>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config_folder.h"

using twtest::Binary;
using twtest::ConfigFolder;
using twtest::Holds;

namespace {

TEST(WindowRecords, DockStateDefaultAndEquality)
{
    DockWindowState state;
    EXPECT_EQ(state.placement, 2);
    for (int32_t field : {state.dockArea, state.splitSide, state.dockedHeight, state.dockedWidth, state.left,
                          state.top, state.right, state.bottom})
        EXPECT_EQ(field, 0);
    int32_t DockWindowState::*fields[] = {&DockWindowState::placement,    &DockWindowState::dockArea,
                                          &DockWindowState::splitSide,    &DockWindowState::dockedHeight,
                                          &DockWindowState::dockedWidth,  &DockWindowState::left,
                                          &DockWindowState::top,          &DockWindowState::right,
                                          &DockWindowState::bottom};
    for (auto field : fields) {
        DockWindowState changed;
        changed.*field += 1;
        EXPECT_NE(changed, state);
        DockWindowState copy(changed);
        EXPECT_EQ(copy, changed);
        DockWindowState assigned;
        assigned = changed;
        EXPECT_EQ(assigned, changed);
    }
}

TEST(WindowRecords, StoredFormRoundTrips)
{
    ConfigFolder folder;
    folder.Put("Global.ini", "");
    GlobalConfig terminal(&folder.Open(), kProductTerminalClient);
    DockWindowState state;
    state.placement = 0;
    state.dockArea = 1;
    state.dockedWidth = 240;
    state.left = -1200;
    terminal.SetDockWindowState(state);
    ASSERT_TRUE(terminal.Save(&folder.Root()));
    std::string written = folder.Read("Global.ini");
    EXPECT_TRUE(Holds(written, "B:\"Session Manager Window State\"=00000024\n 00 00 00 00 01 00 00 00")) << written;

    GlobalConfig again(&folder.Open(), kProductTerminalClient);
    EXPECT_EQ(again.GetDockWindowState(), state);
    EXPECT_FALSE(again.IsModified());
}

TEST(WindowRecords, ValueThatIsNoRecordGivesTheDefault)
{
    VWindowPlacement placement;
    placement.length = 44;
    placement.flags = 0;
    placement.showCommand = 3;
    placement.minX = placement.minY = placement.maxX = placement.maxY = -1;
    placement.left = placement.top = 10;
    placement.right = placement.bottom = 500;
    DockWindowState state;
    state.placement = 1;
    const struct {
        const char* name;
        std::string stored;
        bool modified;
    } cases[] = {
        {"missing", "", false},
        {"empty", Binary("Session Manager Window State", "", 0) + Binary("Window Placement", "", 0), true},
        {"short", Binary("Session Manager Window State", &state, 20) + Binary("Window Placement", &placement, 40),
         true},
        {"text", "S:\"Session Manager Window State\"=2\nS:\"Window Placement\"=1\n", true},
    };
    for (const auto& c : cases) {
        ConfigFolder folder;
        folder.Put("Global.ini", c.stored);
        GlobalConfig terminal(&folder.Open(), kProductTerminalClient);
        EXPECT_EQ(terminal.GetDockWindowState(), DockWindowState()) << c.name;
        EXPECT_EQ(terminal.IsModified(), c.modified) << c.name;
        VProfileData* stored = terminal.FindOption("Window Placement");
        ASSERT_NE(stored, nullptr);
        const auto& read = static_cast<VProfile2<VWindowPlacement, VProfileBinary>*>(stored)->GetValue();
        EXPECT_EQ(read.showCommand, 0u) << c.name;
        EXPECT_EQ(read.right, 0) << c.name;
    }
}

}  // namespace
