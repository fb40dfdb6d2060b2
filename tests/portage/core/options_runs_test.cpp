// The options dialogs' runs: what OK keeps, what any other answer puts back,
// and a dialog that asks to be run again.
#include "portage/core/options_runs.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/model/global_config.h"

namespace {

std::vector<int> g_answers;
int g_runs = 0;

int ScriptedDialog(GlobalConfig& config, VFileTypeManager*, bool)
{
    ++g_runs;
    config.SetNumber("MRU Count", 5 + g_runs);
    int answer = g_answers.front();
    g_answers.erase(g_answers.begin());
    return answer;
}

class OptionsRuns : public ::testing::Test {
protected:
    void SetUp() override { SetOptionsDialogRunners(ScriptedDialog, nullptr); }
    void TearDown() override { SetOptionsDialogRunners(nullptr, nullptr); }
};

TEST_F(OptionsRuns, OkKeepsTheChangesAndAnythingElsePutsThemBack)
{
    struct {
        const char* name;
        std::vector<int> answers;
        int result;
        int runs;
        int mruCount;
    } cases[] = {
        {"ok", {kOptionsOk}, kOptionsOk, 1, 6},
        {"cancel", {kOptionsCancel}, kOptionsCancel, 1, 4},
        {"run_again_then_ok", {kOptionsRunAgain, kOptionsOk}, kOptionsOk, 2, 7},
        {"run_again_then_cancel", {kOptionsRunAgain, kOptionsCancel}, kOptionsCancel, 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalConfig config(nullptr);
        ASSERT_EQ(config.GetNumber("MRU Count"), 4);
        g_answers = c.answers;
        g_runs = 0;
        EXPECT_EQ(RunGlobalOptions(config, nullptr, false, false), c.result);
        EXPECT_EQ(g_runs, c.runs);
        EXPECT_EQ(config.GetNumber("MRU Count"), c.mruCount);
    }
}

TEST_F(OptionsRuns, WithoutADialogNothingChanges)
{
    SetOptionsDialogRunners(nullptr, nullptr);
    GlobalConfig config(nullptr);
    EXPECT_EQ(RunGlobalOptions(config, nullptr, false, true), kOptionsCancel);
    EXPECT_EQ(config.GetNumber("MRU Count"), 4);
}

}  // namespace
