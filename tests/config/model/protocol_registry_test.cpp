/*
 * Runs module registration against a fake resolver and a fake reporter, so that the outcome for
 * each module is under the test's control. Both fakes take no context argument, so they share
 * their state through g_world, which the fixture points at a new World for each test. Resolve
 * decides by protocol name whether a module fails or has its entry filled in, and Report turns a
 * message into text and gives the answer the test has set. The tests then compare the registry's
 * entries, the returned counts, the error parameters and the recorded reports.
 */
#include "config/model/protocol_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "config/model/connect_config.h"
#include "config/model/model_messages.h"

namespace {

// Which modules fail, and how; what the reporter saw.
struct World {
    // Matched against the whole protocol name, so "FTP" leaves "FTP/SSL (explicit)" working.
    std::string failing;
    uint32_t failure = 0;
    // Zero lets loading go on after a report; kMsgExitApplication ends it.
    uint32_t reporterAnswer = 0;
    std::vector<std::string> reports;
    int unregistered = 0;
};
// Set only between SetUp and TearDown. The unregister hooks write through it, so they must run
// before the fixture clears it; registries that are locals of a test body meet this.
World* g_world;

void* SshPages(void*) { return nullptr; }
void* SftpPages(void*) { return nullptr; }
void* ScpPages(void*) { return nullptr; }

// A failing module gets its code both in error and as the return value, and its entry is left
// untouched. Zero means success.
uint32_t Resolve(ProtocolModuleEntry& entry, VReportMessageParams& error)
{
    if (entry.protocolName == g_world->failing.c_str()) {
        error.Reset(g_world->failure);
        error.AddArgument("missing symbol");
        return g_world->failure;
    }
    entry.unregister = [] { g_world->unregistered++; };
    // Only these three protocols get a pages function, each a different one, so comparing
    // addresses shows which module supplied the current pages.
    if (entry.protocolName == "SSH2")
        entry.createGlobalPages = SshPages;
    if (entry.protocolName == "SFTP")
        entry.createGlobalPages = SftpPages;
    if (entry.protocolName == "SCP")
        entry.createGlobalPages = ScpPages;
    return 0;
}

// Writes the decimal code and then each insert after a bar, as in "code|first|second", so a test
// can compare a message as one string.
uint32_t Report(VReportMessageParams& report)
{
    std::string text = std::to_string(report.GetCode());
    for (unsigned i = 0; i < report.GetArguments().GetCount(); i++)
        text += std::string("|") + report.GetArguments()[i].GetString();
    g_world->reports.push_back(text);
    return g_world->reporterAnswer;
}

// One string holds order, protocol name, display name and product, so a single comparison checks
// them all; an entry looks like "SCP=SCP@6;".
std::string Names(const ProtocolModuleRegistry& registry)
{
    std::string names;
    for (unsigned i = 0; i < registry.Count(); i++)
        names += std::string(registry.At(i).protocolName.GetString()) + "=" + registry.At(i).displayName.GetString() +
                 "@" + std::to_string(registry.At(i).productId) + ";";
    return names;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { g_world = &world; }
    void TearDown() override { g_world = nullptr; }
    World world;
};

TEST_F(RegistryTest, TheFileClientsProtocolsInOrder)
{
    ProtocolModuleRegistry registry;
    VReportMessageParams error;
    // With -1 there is no sibling product, so all five entries carry product 6.
    EXPECT_EQ(5u, LoadProtocolModules(registry, 6, -1, "/mods", Resolve, Report, error));
    // The protocol name keeps "SSL" while the display name says "TLS"; lookups and flags go by the
    // former.
    EXPECT_EQ(Names(registry),
              "SFTP=SFTP@6;FTP=FTP@6;FTP/SSL (implicit)=FTP/TLS (implicit)@6;"
              "FTP/SSL (explicit)=FTP/TLS (explicit)@6;SCP=SCP@6;");
    EXPECT_EQ(registry.GetGlobalPagesFactory(), &ScpPages);
    // Five entries have the indexes 0 to 4, so 5 is the first one out of range.
    EXPECT_THROW(registry.At(5), std::out_of_range);
    EXPECT_EQ(registry.Find("SCP"), 4);
    EXPECT_TRUE(world.reports.empty());
    registry.Clear();
    // Clear runs the unregister hook of every entry, here five times.
    EXPECT_EQ(world.unregistered, 5);
    EXPECT_EQ(registry.Count(), 0u);
}

TEST_F(RegistryTest, WithTheSiblingBothNoneEntriesFollow)
{
    ProtocolModuleRegistry registry;
    VReportMessageParams error;
    // The result counts the 15 modules but not the two None entries, which is why Count() below
    // gives 17.
    EXPECT_EQ(15u, LoadProtocolModules(registry, 3, 6, "/mods", Resolve, Report, error));
    std::string names = Names(registry);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(names.rfind("SSH2=SSH2@3;SSH1=SSH1@3;Telnet=Telnet@3;Telnet/SSL=Telnet/TLS@3;", 0), 0u) << names;
    EXPECT_NE(names.find("Raw=Raw@3;SFTP=SFTP@6;"), std::string::npos) << names;
    EXPECT_NE(names.find("SCP=SCP@6;None=None@3;None=None@6;"), std::string::npos) << names;
    EXPECT_EQ(registry.Count(), 17u);
    // The last SSH2, SFTP or SCP module that registered gives the pages.
    EXPECT_EQ(registry.GetGlobalPagesFactory(), &ScpPages);

    // The modules take the indexes 0 to 14, which puts the first None entry at 15 and the second
    // at 16.
    VUnknownPointer<IConnectConfig> none(registry.CreateConnectConfig(15, nullptr, nullptr));
    ASSERT_TRUE(none);
    EXPECT_NE(dynamic_cast<NoneConfig*>(none.Get()), nullptr);
    // Resolve sets no configuration factory, so entry 0 (SSH2) has to yield null.
    EXPECT_EQ(registry.CreateConnectConfig(0, nullptr, nullptr), nullptr) << "a module without a factory";
}

TEST_F(RegistryTest, FailingModulesAreReportedWithTheirInserts)
{
    ProtocolModuleRegistry registry;
    VReportMessageParams error;
    world.failing = "FTP";
    world.failure = 0xE1370005;
    EXPECT_EQ(4u, LoadProtocolModules(registry, 6, -1, "/mods", Resolve, Report, error));
    ASSERT_EQ(world.reports.size(), 1u);
    // Only the front is compared: code, module path, program name and protocol. The closing bar
    // requires at least one more insert after them.
    EXPECT_EQ(world.reports[0].rfind(std::to_string(kMsgProtocolModuleFailed) + "|/mods/FTP|Portage|FTP|", 0), 0u)
        << world.reports[0];
    EXPECT_EQ(registry.Find("FTP"), -1);
    CreateGlobalPagesFn pages = nullptr;
    int index = -1;
    world.failing = "SCP";
    // The failure code set above still applies. SCP is already registered from the load, and the
    // failed second attempt must change neither its pages nor the output pointer.
    EXPECT_FALSE(RegisterProtocolModule(registry, "/mods/SCP", "SCP", "SCP", 6, 0, index, Resolve, Report, &pages,
                                        error));
    EXPECT_EQ(registry.GetGlobalPagesFactory(), &ScpPages) << "a failed module keeps the earlier pages";
    EXPECT_EQ(pages, nullptr);
    // With nothing set to fail, the same name registers a second time and hands its pages function
    // back through the pointer.
    world.failing.clear();
    EXPECT_TRUE(RegisterProtocolModule(registry, "/mods/SCP", "SCP", "SCP", 6, 0, index, Resolve, Report, &pages,
                                       error));
    EXPECT_EQ(pages, &ScpPages);

    // A module that does not exist is left out silently.
    ProtocolModuleRegistry quiet;
    // Clears the earlier report and codes in place; g_world keeps pointing at this same object.
    world = World();
    world.failing = "SCP";
    world.failure = kMsgModuleNotFound;
    EXPECT_EQ(4u, LoadProtocolModules(quiet, 6, -1, "/mods", Resolve, Report, error));
    EXPECT_TRUE(world.reports.empty());
}

TEST_F(RegistryTest, NoModuleOrTheUserEndingTheProgram)
{
    ProtocolModuleRegistry registry;
    VReportMessageParams error;
    // Without a resolver no module can load, and error then names the folder searched and the
    // program.
    EXPECT_EQ(0u, LoadProtocolModules(registry, 6, -1, "/mods", nullptr, Report, error));
    EXPECT_EQ(error.GetCode(), kMsgNoProtocolModules);
    ASSERT_EQ(error.GetArguments().GetCount(), 2u);
    EXPECT_STREQ(error.GetArguments()[0].GetString(), "/mods");
    EXPECT_STREQ(error.GetArguments()[1].GetString(), "Portage");

    // SFTP comes first in the load order, so the exit answer arrives before any module has
    // registered and the result is 0.
    world.failing = "SFTP";
    world.failure = 0xE1370005;
    world.reporterAnswer = kMsgExitApplication;
    VReportMessageParams exitError;
    EXPECT_EQ(0u, LoadProtocolModules(registry, 6, -1, "/mods", Resolve, Report, exitError));
    EXPECT_EQ(exitError.GetCode(), kMsgExitApplication);
    EXPECT_EQ(world.reports.size(), 1u) << "nothing after the user chose to end";
}

TEST_F(RegistryTest, ProductFlagsLeaveOutSsh1AndTheTlsVariants)
{
    // Flag 2 drops Telnet/SSL and 4 drops the explicit FTP variant, while 1 does not touch the
    // implicit one and SSH2 stays even with 7.
    const struct {
        const char* name;
        unsigned flags;
        bool registered;
    } cases[] = {
        {"SSH1", kProductFlagNoSsh1, false}, {"SSH1", 0, true},         {"Telnet/SSL", 2, false},
        {"FTP/SSL (explicit)", 4, false},    {"FTP/SSL (implicit)", 1, true}, {"SSH2", 7, true},
    };
    for (const auto& c : cases) {
        ProtocolModuleRegistry registry;
        int index = -1;
        VReportMessageParams error;
        EXPECT_EQ(RegisterProtocolModule(registry, "/m", c.name, c.name, 3, c.flags, index, Resolve, Report, nullptr,
                                         error),
                  c.registered)
            << c.name << " " << c.flags;
        // The first entry of a new registry gets index 0; a module left out by its flags leaves
        // index at -1.
        EXPECT_EQ(index, c.registered ? 0 : -1);
    }
    EXPECT_TRUE(world.reports.empty());
}

TEST_F(RegistryTest, BroadcastsSkipNone)
{
    // Static, so that the hooks can reach them without a capture. They outlive the test, hence the
    // reset on the next line for repeated runs.
    static int saves, imports;
    saves = imports = 0;
    ProtocolModuleRegistry registry;
    ProtocolModuleEntry entry;
    // One entry object is renamed and appended three times; the expected two calls rely on the
    // registry holding its own copy of each.
    entry.protocolName = "SFTP";
    entry.saveGlobalOptions = [](bool) { saves++; };
    // False on the first call and true on the second, so the result shows that one success is
    // enough and that a false does not stop the round.
    entry.importGlobalOptions = [](VProfileKey*) { return ++imports > 1; };
    registry.Append(entry);
    entry.protocolName = "None";
    registry.Append(entry);
    entry.protocolName = "SCP";
    registry.Append(entry);
    registry.SaveAll(true);
    EXPECT_EQ(saves, 2);
    EXPECT_TRUE(registry.ImportGlobalOptions(nullptr));
    EXPECT_EQ(imports, 2);
}

}  // namespace
