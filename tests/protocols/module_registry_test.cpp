// The protocol-module table as the registry loads it: which names become
// entries, the counted SSH library start behind them, and what each fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/model_messages.h"
#include "config/model/protocol_registry.h"
#include "protocols/modules/module_table.h"
#include "protocols/modules/ssh_library_setup.h"
#include "protocols/modules/ssh2_module.h"
#include "protocols/sftp/sftp_config.h"
#include "protocols/widgets/module_windows.h"
#include "protocols/ssh2/ssh2_config.h"
#include "ssh/settings/ssh2_global_config.h"
#include "ssh/library_startup.h"
#include "ssh/transport/service_map.h"
#include "../config/model/config_folder.h"
#include "../widgets/widget_test_support.h"

namespace {

int g_starts = 0;
int g_stops = 0;
bool g_failNextStart = false;

bool CountingStart(VReportMessageParams* result)
{
    g_starts++;
    if (g_failNextStart) {
        g_failNextStart = false;
        if (result)
            result->Reset(0xE1000042);
        return false;
    }
    return SSH2::Initialize(result);
}

int CountingStop()
{
    g_stops++;
    return SSH2::Uninitialize();
}

uint32_t g_reported = 0;
uint32_t RecordReport(VReportMessageParams& report)
{
    g_reported = report.GetCode();
    return 0;
}

class ModuleRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        // As the graphical programs start; one test takes the windows away again.
        InstallProtocolWindows();
        g_starts = g_stops = 0;
        g_failNextStart = false;
        g_reported = 0;
        ApplicationHookTable table;
        table.startLibrary = CountingStart;
        table.stopLibrary = CountingStop;
        SetApplicationHookTable(table);
    }
    void TearDown() override
    {
        registry_.Clear();
        SetApplicationHookTable(ApplicationHookTable());
        SetModuleWindowsFiller(nullptr);
    }

    bool Register(const char* name)
    {
        int index = -1;
        VReportMessageParams error;
        bool ok = RegisterProtocolModule(registry_, "/usr/lib/tarnwick", name, name, 6, 0, index,
                                         ResolveProtocolModule, RecordReport, nullptr, error);
        lastError_ = error.GetCode();
        return ok;
    }

    ProtocolModuleRegistry registry_;
    uint32_t lastError_ = 0;
};

TEST_F(ModuleRegistryTest, TheFileClientRegistersWhatIsBuiltAndSkipsTheRestSilently)
{
    VReportMessageParams error;
    unsigned count = LoadProtocolModules(registry_, 6, -1, "/usr/lib/tarnwick", ResolveProtocolModule, RecordReport,
                                         error);
    EXPECT_EQ(count, 5u);
    const char* order[] = {"SFTP", "FTP", "FTP/SSL (implicit)", "FTP/SSL (explicit)", "SCP"};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(registry_.Find(order[i]), i) << order[i];
    EXPECT_EQ(g_reported, 0u) << "names without a module are passed over without a message";
    const uint16_t ports[] = {22, 21, 990, 21, 22};
    for (unsigned i = 0; i < 5; i++) {
        VUnknownPointer<IConnectConfig> config(registry_.CreateConnectConfig(i, nullptr, nullptr));
        ASSERT_TRUE(config) << order[i];
        EXPECT_EQ(config->GetPort(), ports[i]) << order[i];
    }

    EXPECT_FALSE(Register("RLogin"));
    EXPECT_EQ(lastError_, kMsgModuleNotFound);
    EXPECT_FALSE(Register("sftp")) << "names are compared exactly";
    EXPECT_EQ(g_reported, 0u);
}

TEST_F(ModuleRegistryTest, EachModuleStartsTheLibraryOnceAndClearingStopsItAsOften)
{
    ASSERT_TRUE(Register("SFTP"));
    ASSERT_TRUE(Register("SFTP"));
    EXPECT_EQ(g_starts, 1) << "the second SFTP entry finds its module set up";
    ASSERT_TRUE(Register("SCP"));
    ASSERT_TRUE(Register("SSH2"));
    ASSERT_TRUE(Register("SSH1"));
    EXPECT_EQ(g_starts, 3) << "SSH2 and SSH1 share one module";
    EXPECT_EQ(registry_.Count(), 5u);

    registry_.Clear();
    EXPECT_EQ(g_stops, 3);
    EXPECT_EQ(registry_.Count(), 0u);
}

TEST_F(ModuleRegistryTest, AFailedStartLeavesTheModuleUnregisteredAndARetrySucceeds)
{
    g_failNextStart = true;
    EXPECT_FALSE(Register("SFTP"));
    EXPECT_EQ(registry_.Find("SFTP"), -1);
    EXPECT_EQ(lastError_, 0xE1000042u) << "the library's own failure comes back";
    EXPECT_EQ(g_reported, kMsgProtocolModuleFailed);
    EXPECT_EQ(g_stops, 1) << "the counted start that failed is given back";
    EXPECT_FALSE(SSH2::HasGlobalService("ssh-userauth"));

    EXPECT_TRUE(Register("SFTP"));
    EXPECT_EQ(g_starts, 2);
    EXPECT_EQ(registry_.Find("SFTP"), 0);
}

TEST_F(ModuleRegistryTest, SshTwoAndOneShareOneSetUpWhichAFailureLeavesUndoneUntilARetry)
{
    ProtocolModuleEntry entry;
    entry.protocolName = "SSH2";
    entry.flags = 7;
    g_failNextStart = true;
    VReportMessageParams error;
    EXPECT_FALSE(RegisterSsh2Module(nullptr, entry, error));
    EXPECT_EQ(error.GetCode(), 0xE1000042u);
    EXPECT_EQ(entry.flags, 7) << "the entry is left as it was";
    EXPECT_EQ(entry.createConnectConfig, nullptr);

    ASSERT_TRUE(Register("SSH2"));
    ASSERT_TRUE(Register("SSH1"));
    EXPECT_EQ(g_starts, 2) << "the retry starts the library, SSH1 finds it started";
    struct Case {
        const char* name;
        bool ssh1;
    } cases[] = {{"SSH2", false}, {"SSH1", true}};
    for (const Case& c : cases) {
        VUnknownPointer<IConnectConfig> config(registry_.CreateConnectConfig(unsigned(registry_.Find(c.name)), nullptr,
                                                                             nullptr));
        auto* ssh = QueryHeldInterface<SSH2Config>(config.Get(), IID_SSH2Config);
        ASSERT_NE(ssh, nullptr) << c.name;
        EXPECT_EQ(ssh->IsSsh1(), c.ssh1) << c.name;
    }
    registry_.Clear();
    EXPECT_EQ(g_stops, 2) << "the failed start given back, then one stop for both names";
}

TEST_F(ModuleRegistryTest, UserAuthenticationIsRegisteredOnceForEveryTransportUntilTheLastModuleGoes)
{
    ASSERT_FALSE(SSH2::HasGlobalService("ssh-userauth"));
    ASSERT_TRUE(Register("SSH2"));
    ASSERT_TRUE(Register("SFTP"));
    EXPECT_TRUE(SSH2::HasGlobalService("ssh-userauth"));
    registry_.Clear();
    EXPECT_FALSE(SSH2::HasGlobalService("ssh-userauth"));
}

TEST_F(ModuleRegistryTest, TheEntriesCarryTheirFactoriesAndDefaultPorts)
{
    ASSERT_TRUE(Register("SSH2"));
    ASSERT_TRUE(Register("SFTP"));
    ASSERT_TRUE(Register("SCP"));
    for (const char* name : {"SFTP", "SCP"}) {
        const ProtocolModuleEntry& entry = registry_.At(unsigned(registry_.Find(name)));
        EXPECT_EQ(entry.flags, 0) << name;
        EXPECT_NE(entry.createConfigPlugin, nullptr) << name;
        EXPECT_NE(entry.createProtocolPages, nullptr) << name;
        EXPECT_NE(entry.createWizardPage, nullptr) << name;
        EXPECT_NE(entry.destroyWizardPage, nullptr) << name;
        EXPECT_NE(entry.saveGlobalOptions, nullptr) << name;
        VUnknownPointer<IConnectConfig> config(registry_.CreateConnectConfig(unsigned(registry_.Find(name)),
                                                                             nullptr, nullptr));
        ASSERT_NE(config.Get(), nullptr) << name;
        EXPECT_EQ(config->GetPort(), 22) << name;
        EXPECT_NE(dynamic_cast<SFTPConfig*>(config.Get()), nullptr) << name;
        EXPECT_EQ(dynamic_cast<ScpConfig*>(config.Get()) != nullptr, std::string(name) == "SCP") << name;
    }
    EXPECT_EQ(registry_.GetGlobalPagesFactory(), registry_.At(1).createGlobalPages) << "the last one kept";
    EXPECT_NE(registry_.GetGlobalPagesFactory(), nullptr);
    const ProtocolModuleEntry& ssh2 = registry_.At(unsigned(registry_.Find("SSH2")));
    EXPECT_NE(ssh2.createWizardPage, nullptr);
    EXPECT_NE(ssh2.createShellCommandPlugin, nullptr);
    EXPECT_EQ(ssh2.createGlobalPages, registry_.At(1).createGlobalPages) << "one set of global SSH pages";
}

// The console tool installs no windows: its entries make connections only,
// so nothing it links refers to an editor, a page or a wizard page.
TEST_F(ModuleRegistryTest, WithoutTheProgramsWindowsAnEntryCarriesNone)
{
    SetModuleWindowsFiller(nullptr);
    for (const char* name : {"SSH2", "SFTP", "SCP", "FTP", "FTP/SSL (explicit)", "Telnet", "Serial", "Local Shell",
                             "Raw"}) {
        ASSERT_TRUE(Register(name)) << name;
        const ProtocolModuleEntry& entry = registry_.At(unsigned(registry_.Find(name)));
        EXPECT_NE(entry.createConnectConfig, nullptr) << name;
        EXPECT_EQ(entry.createConfigPlugin, nullptr) << name;
        EXPECT_EQ(entry.createShellCommandPlugin, nullptr) << name;
        EXPECT_EQ(entry.createProtocolPages, nullptr) << name;
        EXPECT_EQ(entry.createWizardPage, nullptr) << name;
        EXPECT_EQ(entry.destroyWizardPage, nullptr) << name;
        EXPECT_EQ(entry.createGlobalPages, nullptr) << name;
    }
    EXPECT_EQ(registry_.GetGlobalPagesFactory(), nullptr);
}

// Read from the store's "Global" key, saved there too: also when the
// module table names a configuration root of its own.
TEST_F(ModuleRegistryTest, TheGlobalSshOptionsAreSavedWhereTheyAreRead)
{
    for (bool otherRoot : {false, true}) {
        SCOPED_TRACE(otherRoot ? "with another configuration root" : "without a configuration root");
        twtest::ConfigFolder folder, other;
        VIniFileStoreFactory* previous = SetIniFileStoreFactory(&folder.Factory());
        const ApplicationHookTable saved = GetApplicationHookTable();
        if (otherRoot) {
            ApplicationHookTable table = saved;
            table.configRoot = &other.Root();
            SetApplicationHookTable(table);
        }
        ASSERT_TRUE(Register("SFTP"));
        GetSSH2GlobalConfig()->m_hostKeyDatabase = "/srv/known/";
        registry_.SaveAll(false);
        EXPECT_NE(folder.Read("Global.ini").find("S:\"Host Key Database Location\"=/srv/known/"), std::string::npos)
            << folder.Read("Global.ini");
        // Nothing beside the folder, nor below the other root.
        EXPECT_EQ(twtest::ReadFileContents(folder.Path() + ".ini"), "");
        EXPECT_EQ(other.Read("Global.ini"), "");
        ReleaseSSH2GlobalConfig();
        EXPECT_STREQ(GetSSH2GlobalConfig()->GetHostKeyDatabaseLocation().GetString(), "/srv/known/");
        registry_.Clear();
        SetApplicationHookTable(saved);
        SetIniFileStoreFactory(previous);
        ReleaseSSH2GlobalConfig();
    }
}

}  // namespace
