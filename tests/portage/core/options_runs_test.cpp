// The options dialogs' runs: what OK keeps, what any other answer puts back,
// and a dialog that asks to be run again.
#include "portage/core/options_runs.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/model/config_folder.h"
#include "config/model/global_config.h"
#include "config/model/protocol_registry.h"
#include "foundation/reports/report_message.h"

namespace {

// Taken from the front, one for each run of the dialog, so there must be at least as many as there
// are runs: front() on an empty vector is undefined.
std::vector<int> g_answers;
int g_runs = 0;

int ScriptedDialog(GlobalConfig& config, VFileTypeManager*, bool)
{
    ++g_runs;
    // Sets 6 in the first run and 7 in the second, so the final number tells which run's change
    // was kept.
    config.SetNumber("MRU Count", 5 + g_runs);
    int answer = g_answers.front();
    g_answers.erase(g_answers.begin());
    return answer;
}

class OptionsRuns : public ::testing::Test {
protected:
    void SetUp() override { SetOptionsDialogRunners(ScriptedDialog, nullptr); }
    // The runners are held for the whole process, so they are taken out again after each test.
    void TearDown() override { SetOptionsDialogRunners(nullptr, nullptr); }
};

// A cancel after "run again" must go back to 4 and not to the 6 of the first run: the values to
// restore are those from before the first run.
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

TEST_F(OptionsRuns, TheModulesKeepTheirOptionsAsideAndACancelPutsThemBack)
{
    // Static, because a lambda without captures can change static locals but not automatic ones.
    static int commits, reverts;
    ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    // The registry is shared by the process. It is cleared first so that no other module takes
    // part, and at the end so that later tests do not call these callbacks.
    registry.Clear();
    ProtocolModuleEntry module;
    module.protocolName = module.displayName = "SFTP";
    module.commitGlobalOptions = [] { ++commits; };
    module.revertGlobalOptions = [] { ++reverts; };
    registry.Append(module);
    struct {
        const char* name;
        std::vector<int> answers;
        int reverts;
    } cases[] = {
        {"ok", {kOptionsOk}, 0},
        {"cancel", {kOptionsCancel}, 1},
        {"run_again_then_cancel", {kOptionsRunAgain, kOptionsCancel}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        commits = reverts = 0;
        g_answers = c.answers;
        GlobalConfig config(nullptr);
        RunGlobalOptions(config, nullptr, false, false);
        // Options are put aside once per call, even when the dialog runs twice. "Run again" puts
        // nothing back by itself, so the last row has one revert and not two.
        EXPECT_EQ(1, commits);
        EXPECT_EQ(c.reverts, reverts);
    }
    registry.Clear();
}

// The dialog as the runner keeps it open: a reload under it shows the
// notice on it and ends it so that it is opened again.
class OpenDialog : public IOpenOptionsDialog {
public:
    // Arrives while the dialog is still running, so it just notes the code and sets a flag that
    // the dialog looks at before it returns.
    void EndForReload(VReportMessageParams& warning) override
    {
        notices.push_back(warning.GetCode());
        ended = true;
    }
    std::vector<uint32_t> notices;
    bool ended = false;
};

OpenDialog* g_open = nullptr;
int g_seenMruCount = 0;

// Another program saves new options while the first run is open.
int DialogUnderAReload(GlobalConfig& config, VFileTypeManager*, bool)
{
    ++g_runs;
    SetOpenGlobalOptionsDialog(g_open);
    g_seenMruCount = config.GetNumber("MRU Count");
    if (g_runs == 1) {
        config.SetNumber("MRU Count", 2);   // the user's unsaved change, lost
        // Reads the saved options over the 2 set above and ends the registered dialog, which makes
        // this run answer "run again".
        NotifyGlobalSettingsChanged();
    }
    SetOpenGlobalOptionsDialog(nullptr);
    // ended stays true after the first run, so the run number is needed to let the second one
    // answer OK instead of asking for a third.
    return g_open->ended && g_runs == 1 ? kOptionsRunAgain : kOptionsOk;
}

TEST_F(OptionsRuns, ChangesFromAnotherProgramReloadUnderTheOpenDialog)
{
    twtest::ConfigFolder folder;
    VIniFileStoreFactory* saved = SetIniFileStoreFactory(&folder.Factory());
    // Dropped so that the next GetGlobalConfig builds the configuration from the test's folder and
    // does not return one made earlier.
    ReleaseGlobalConfig();
    GlobalConfig* config = ::GetGlobalConfig();
    {
        GlobalConfig other(&folder.Root());
        other.SetNumber("MRU Count", 7);
        ASSERT_TRUE(other.Save(&folder.Root()));
    }
    OpenDialog open;
    g_open = &open;
    g_runs = 0;
    SetOptionsDialogRunners(DialogUnderAReload, nullptr);
    EXPECT_EQ(kOptionsOk, RunGlobalOptions(*config, nullptr, false, false));
    EXPECT_EQ(2, g_runs);
    EXPECT_EQ(std::vector<uint32_t>{0xA1050009u}, open.notices);
    EXPECT_EQ(7, g_seenMruCount);   // the second run shows the other program's value
    EXPECT_EQ(7, config->GetNumber("MRU Count"));
    EXPECT_EQ(nullptr, GetOpenGlobalOptionsDialog());

    // Without an open dialog it only reads them anew.
    {
        GlobalConfig other(&folder.Root());
        other.SetNumber("MRU Count", 3);
        ASSERT_TRUE(other.Save(&folder.Root()));
    }
    NotifyGlobalSettingsChanged();
    EXPECT_EQ(3, config->GetNumber("MRU Count"));
    EXPECT_EQ(1u, open.notices.size());
    // Released while the test's folder and factory still exist; the earlier factory is then put
    // back for later tests.
    ReleaseGlobalConfig();
    SetIniFileStoreFactory(saved);
}

}  // namespace
