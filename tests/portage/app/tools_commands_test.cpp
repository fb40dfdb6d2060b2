// The Tools, Options and Help commands: what each brings up to date, here
// and in the other running copies, after OK and after Cancel.
#include "portage/app/tools_commands.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QDialog>
#include <QWidget>

#include <string>
#include <vector>

#include "config/model/config_folder.h"
#include "config/model/global_config.h"
#include "../../config/report_capture.h"
#include "foundation/text/istring.h"
#include "portage/core/options_runs.h"
#include "ssh/keys/key_generation_wizard_sink.h"
#include "support/scoped_env.h"
#include "widgets/dialogs/result_codes.h"
#include "widgets/widget_test_support.h"
#include "options/key_tools/key_tool_hooks.h"

namespace {

class Host : public IToolsHost {
public:
    QWidget* GetMainWindowWidget() override { return &window; }
    ISynchronizeWindowHost* GetSynchronizeHost() override { return nullptr; }
    IImportExportSink* GetImportExportSink() override { return nullptr; }
    VFileTypeManager* GetFileTypes() override { return nullptr; }
    VString GetConfigurationFolder() override { return VString("/cfg"); }
    bool IsConfigurationFolderGiven() override { return false; }
    void CaptureGlobalOptions() override { log.push_back("capture"); }
    void ApplyGlobalOptions(bool fileTypes) override
    {
        log.push_back("apply " + std::to_string(fileTypes) + " mru " +
                      std::to_string(::GetGlobalConfig()->GetNumber("MRU Count")));
    }
    void AnnounceGlobalOptions(bool fileTypes) override { log.push_back("announce " + std::to_string(fileTypes)); }
    void SaveAndAnnounceGlobalOptions() override { log.push_back("save and announce"); }
    void AnnounceSessionChange() override { log.push_back("announce sessions"); }
    void RefreshSessionTree() override { log.push_back("refresh tree"); }

    QWidget window;
    std::vector<std::string> log;
};

twtest::ConfigFolder* g_folder = nullptr;
int g_answer = 0;

int ScriptedOptions(GlobalConfig& config, VFileTypeManager*, bool)
{
    config.SetNumber("MRU Count", 6);
    return g_answer;
}

// The import as another program's writes: new options in the store.
int ScriptedImport(bool import, IImportExportSink*, const VString& folder, bool, QWidget* parent)
{
    EXPECT_TRUE(import);
    EXPECT_EQ(VString("/cfg"), folder);
    EXPECT_EQ(nullptr, parent);
    if (g_answer == 1) {
        GlobalConfig imported(&g_folder->Root());
        imported.SetNumber("MRU Count", 8);
        imported.Save(&g_folder->Root());
    }
    return g_answer;
}

class ToolsCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_folder = &folder_;
        saved_ = SetIniFileStoreFactory(&folder_.Factory());
        ReleaseGlobalConfig();
        ::GetGlobalConfig();
    }
    void TearDown() override
    {
        SetOptionsDialogRunners(nullptr, nullptr);
        SetToolDialogRunners(ToolDialogRunners());
        SSH2::SetKeyToolHooks(SSH2::KeyToolHooks());
        ReleaseGlobalConfig();
        SetIniFileStoreFactory(saved_);
    }
    std::string StoredGlobal() { return folder_.Read("Global.ini"); }

    QApplication& app_ = twtest::App();
    twtest::ConfigFolder folder_;
    VIniFileStoreFactory* saved_ = nullptr;
    Host host_;
};

TEST_F(ToolsCommandsTest, GlobalOptionsAreAppliedSavedAndAnnouncedAfterOkOnly)
{
    SetOptionsDialogRunners(ScriptedOptions, nullptr);
    ToolsCommands tools(host_);
    g_answer = 2;
    tools.GlobalOptions();
    EXPECT_EQ(std::vector<std::string>{"capture"}, host_.log);
    EXPECT_EQ(4, ::GetGlobalConfig()->GetNumber("MRU Count"));

    host_.log.clear();
    g_answer = 1;
    tools.GlobalOptions();
    std::vector<std::string> expected = {"capture", "apply 0 mru 6", "announce 0", "refresh tree"};
    EXPECT_EQ(expected, host_.log);
    EXPECT_TRUE(twtest::Holds(StoredGlobal(), twtest::Dword("MRU Count", 6))) << StoredGlobal();
}

TEST_F(ToolsCommandsTest, AnImportIsAnnouncedAndReadAgainHereToo)
{
    ToolsCommands tools(host_);
    EXPECT_FALSE(tools.ImportSettings());   // the stand-in: Cancel
    EXPECT_TRUE(host_.log.empty());

    ToolDialogRunners runners;
    runners.importExportSettings = ScriptedImport;
    SetToolDialogRunners(runners);
    g_answer = 2;
    EXPECT_FALSE(tools.ImportSettings());
    EXPECT_TRUE(host_.log.empty());

    g_answer = 1;
    EXPECT_TRUE(tools.ImportSettings());
    std::vector<std::string> expected = {"save and announce", "announce sessions", "capture", "apply 1 mru 8",
                                         "refresh tree"};
    EXPECT_EQ(expected, host_.log);
}

TEST_F(ToolsCommandsTest, AboutRunsOverTheMainWindow)
{
    QString name;
    QWidget* parent = nullptr;
    twtest::ModalWatch watch([&](QDialog* dialog) {
        name = dialog->objectName();
        parent = dialog->parentWidget();
        dialog->reject();
    });
    ToolsCommands(host_).ShowAbout();
    EXPECT_EQ("AboutDialog", name);
    EXPECT_EQ(&host_.window, parent);
}

// A new key is offered as "Identity" in the home folder the user's session
// names; without a usable HOME, in the password entry's home; the
// configuration folder only when neither is known.
TEST_F(ToolsCommandsTest, NewKeysGoToTheHomeFolderTheSessionNames)
{
    struct passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    const std::string passwdHome = std::string(entry->pw_dir) + "/Identity";
    struct HomeCase {
        const char* name;
        const char* home;   // null: unset
        std::string expected;
    };
    const HomeCase cases[] = {
        {"set", "/tmp/tw-session-home", "/tmp/tw-session-home/Identity"},
        {"unset", nullptr, passwdHome},
        {"empty", "", passwdHome},
        {"relative", "somewhere", passwdHome},
    };
    twtest::ScopedEnv home("HOME", nullptr);
    for (const HomeCase& c : cases) {
        home.Set(c.home);
        EXPECT_EQ(c.expected, ToolsCommands(host_).DefaultKeyFolder().GetString()) << c.name;
    }
}

// What the wizard's runner was given and did with it.
struct WizardRun {
    int calls = 0;
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    std::string keyPath;
    bool hostKey = true;
    SSH2::IKeyGenerationWizardSink* kept = nullptr;
};
WizardRun g_wizard;

int ScriptedWizard(SSH2::IKeyGenerationWizardSink* sink, QWidget* parent)
{
    ++g_wizard.calls;
    g_wizard.parent = parent;
    VStringI path;
    sink->GetDefaultKeyFilePath(&path);
    g_wizard.keyPath = path.GetString();
    g_wizard.hostKey = sink->IsHostKey();
    sink->OnKeyGenerated();
    VReportMessageParams failure(0xE105002F);
    sink->ShowError(&failure);
    // A wizard may keep the sink past its return.
    sink->AddRef();
    g_wizard.kept = sink;
    return kResultOk;
}

// The key-generation wizard's sink: its errors are level-100 reports (the
// boxes), a new key is offered in the Identity folder, never as a host key;
// the program lets go of its reference after the run. The stand-in answers
// Cancel without a sink being asked anything.
TEST_F(ToolsCommandsTest, TheKeyGenerationWizardGetsTheProgramsSink)
{
    SSH2::SetKeyToolHooks(SSH2::KeyToolHooks());
    ToolsCommands tools(host_);
    twtest::ReportCapture reports;
    tools.KeyGenerationWizard();
    EXPECT_TRUE(reports.entries.empty());

    g_wizard = WizardRun();
    SSH2::KeyToolHooks hooks;
    hooks.createPublicKey = ScriptedWizard;
    SSH2::SetKeyToolHooks(hooks);
    tools.KeyGenerationWizard();
    ASSERT_EQ(1, g_wizard.calls);
    EXPECT_EQ(nullptr, g_wizard.parent);
    EXPECT_EQ(tools.DefaultKeyFolder().GetString(), g_wizard.keyPath);
    EXPECT_FALSE(g_wizard.hostKey);
    ASSERT_EQ(1u, reports.entries.size());
    EXPECT_EQ(100, reports.entries[0].topic);
    EXPECT_EQ(0xE105002Fu, reports.entries[0].code);
    ASSERT_NE(nullptr, g_wizard.kept);
    EXPECT_EQ(0, g_wizard.kept->Release());   // the wizard's was the last reference
}

}  // namespace
