// The raw module: its keys, the "/RAW" command line, "raw://" session
// URLs and its registration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/model/product_identity.h"
#include "config/model/session_config.h"
#include "config/model/session_from_command_line.h"
#include "protocols/modules/module_table.h"
#include "protocols/raw/raw_config.h"
#include "support/case_names.h"
#include "../config/model/config_folder.h"
#include "../widgets/widget_test_support.h"
#include "protocol_test_support.h"

namespace {

using twtest::CommandLineReports;
using twtest::ConfigFolder;

// One command line and what it leaves in a configuration that already holds a host and a port. The
// stored values make it visible whether a field was set, put back to its default or left alone.
// The parser takes tokens out of the array, so unread is what remains there.
struct RawCase {
    const char* name;
    std::vector<const char*> tokens;
    const char* host;   // after a stored "old.example"
    uint16_t port;      // after a stored 2000
    std::vector<std::string> reports;
    unsigned unread;
};
void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

// A first token puts the port back to 23 before anything else is read: "/x" keeps the old host but
// loses the stored 2000, while an empty line keeps both. 70000 becomes 70000 - 65536 = 4464, and
// "abc" reads as 0. After a URL the parse stops, which leaves "99" unread and unreported.
const RawCase kRawCases[] = {
    {"host", {"myhost"}, "myhost", 23, {}, 0},
    {"host and port", {"h", "2000"}, "h", 2000, {}, 0},
    {"port keeps its low 16 bits", {"h", "70000"}, "h", 4464, {}, 0},
    {"a port that is no number", {"h", "abc"}, "h", 0, {}, 0},
    {"url", {"raw://myhost:2323"}, "myhost", 2323, {}, 0},
    {"url without port", {"raw://myhost"}, "myhost", 23, {}, 0},
    {"url reads no further token", {"raw://myhost:2323", "99"}, "myhost", 2323, {}, 1},
    {"host with port", {"myhost:2323"}, "myhost", 2323, {}, 0},
    {"a switch", {"/x"}, "old.example", 23, {CommandLineReports::Of(kMsgInvalidCommandLineOption, "/x")}, 0},
    {"an extra argument", {"h", "2000", "extra"}, "h", 2000,
     {CommandLineReports::Of(kMsgUnexpectedArgument, "extra")}, 0},
    {"nothing", {}, "old.example", 2000, {}, 0},
};

class RawParse : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawParse, TakesHostAndPortAndAlwaysAnswersTrue)
{
    const RawCase& c = GetParam();
    RawConfig config(nullptr, nullptr);
    config.SetHostName("old.example");
    config.SetPort(2000);
    // Installed before the parse, so that problems are recorded instead of shown; its destructor
    // takes the sink out again.
    CommandLineReports reports;
    VStringArray words = twtest::Strings(c.tokens);
    // True even for the rows that report a problem; the caller learns of it through the report
    // alone.
    EXPECT_TRUE(config.ParseConnectString(words));
    EXPECT_STREQ(config.GetHostName().GetString(), c.host);
    EXPECT_EQ(config.GetPort(), c.port);
    EXPECT_EQ(CommandLineReports::Seen(), c.reports);
    EXPECT_EQ(words.GetCount(), c.unread);
}

INSTANTIATE_TEST_SUITE_P(Cases, RawParse, ::testing::ValuesIn(kRawCases), twtest::NameOfCase());

TEST(RawConfigTest, AnExtraArgumentIsShownInAMessageBox)
{
    twtest::App();
    // The box is the graphical programs', installed with their windows.
    InstallProtocolWindows();
    RawConfig config(nullptr, nullptr);
    VStringArray words = twtest::Strings({"h", "2000", "extra"});
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    // The surplus word is reported, yet the host and port before it are kept.
    EXPECT_TRUE(config.ParseConnectString(words));
    EXPECT_EQ(watch.seen().text.trimmed(), "Unexpected argument 'extra' on command line.");
    EXPECT_STREQ(config.GetHostName().GetString(), "h");
    EXPECT_EQ(config.GetPort(), 2000);
}

TEST(RawConfigTest, KeysDefaultsAndTheCommandLine)
{
    ConfigFolder folder;
    // A "D:" value is written in hexadecimal: 00011170 is 70000. Cutting it down while reading
    // does not mark the configuration as modified, unlike the missing port in the second file.
    folder.Put("Sessions/big.ini", "S:\"Hostname\"=myhost\nD:\"Port\"=00011170\n");
    folder.Put("Sessions/none.ini", "S:\"Hostname\"=myhost\n");
    std::unique_ptr<VProfileKey> big = folder.Session("big");
    RawConfig stored(big.get(), nullptr);
    EXPECT_EQ(stored.GetPort(), 4464) << "70000, its low 16 bits";
    EXPECT_FALSE(stored.IsModified());

    std::unique_ptr<VProfileKey> key = folder.Session("none");
    RawConfig config(key.get(), nullptr);
    EXPECT_EQ(config.GetPort(), 23);
    EXPECT_TRUE(config.IsModified()) << "the absent port was marked";
    EXPECT_STREQ(config.BuildTerminalCommandLine().GetString(), "/RAW myhost 23");
    EXPECT_STREQ(config.GetUserName().GetString(), "");
    // Member names are found regardless of case.
    EXPECT_EQ(config.FindMember("PORT"), config.GetMember(0));
    EXPECT_NE(config.FindMemberDeep("Hostname"), nullptr);
    config.SetPort(2000);
    config.Save(key.get(), false);
    key.reset();
    std::string text = folder.Read("Sessions/none.ini");
    // 2000 in hexadecimal, padded to eight digits.
    EXPECT_NE(text.find("D:\"Port\"=000007d0"), std::string::npos) << text;

    RawConfig empty(nullptr, nullptr);
    int reason = -1;
    EXPECT_FALSE(empty.Validate(reason));
    EXPECT_EQ(reason, kConnectConfigHostMissing);
    EXPECT_TRUE(empty.IsTargetMissing());
    empty.SetHostName("h");
    // On success the reason is set to 0, so the earlier one does not linger.
    EXPECT_TRUE(empty.Validate(reason));
    EXPECT_EQ(reason, 0);
}

TEST(RawConfigTest, CopiesAndTheSharedPort)
{
    RawConfig from(nullptr, nullptr);
    from.SetHostName("h");
    from.SetPort(2000);
    VUnknownPointer<IConnectConfig> copy(from.Clone(nullptr));
    EXPECT_EQ(copy->GetPort(), 2000);
    EXPECT_STREQ(copy->GetHostName().GetString(), "h");
    void* raw = nullptr;
    EXPECT_EQ(copy->QueryInterface(IID_RawConfig, &raw), 0u);
    ASSERT_TRUE(raw);
    // QueryInterface handed out a reference of its own, which has to be given back here; the clone
    // keeps the object alive.
    static_cast<RawConfig*>(raw)->Release();

    struct Case {
        const char* name;
        uint16_t port;
        bool carriesDefault;
        uint16_t expected;   // after 1
    };
    for (const Case& c : {Case{"default", 23, true, 23}, Case{"other", 2000, false, 2000}}) {
        SharedSettingsMap settings;
        RawConfig source(nullptr, nullptr);
        source.SetPort(c.port);
        source.ExportSharedSettings(settings);
        EXPECT_EQ(settings["Is Default Port"].number != 0, c.carriesDefault) << c.name;
        RawConfig to(nullptr, nullptr);
        // 1 is neither exported port, so the expected value can only have come from the import. A
        // source at 23 passes on the fact that it uses the default, and one at 2000 passes on its
        // number.
        to.SetPort(1);
        to.ImportSharedSettings(settings);
        EXPECT_EQ(to.GetPort(), c.expected) << c.name;
    }
    // "Is Default Port" 0 without "Port" leaves the port.
    SharedSettingsMap noPort;
    noPort["Is Default Port"].number = 0;
    RawConfig to(nullptr, nullptr);
    to.SetPort(1);
    to.ImportSharedSettings(noPort);
    EXPECT_EQ(to.GetPort(), 1);
}

TEST(RawModule, RegistersItsConfigurationAndServesRawUrls)
{
    twtest::RegisterTerminalModules();
    ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    int index = registry.Find("Raw");
    ASSERT_GE(index, 0);
    // Made without a stored key, so the port is the default.
    VUnknownPointer<IConnectConfig> made(registry.CreateConnectConfig(unsigned(index), nullptr, nullptr));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetPort(), 23);

    ConfigFolder folder;
    // The product is set just for the load and put back before the first assertion that could
    // leave the test.
    SetStoredProductId(kProductTerminalClient);
    VReportMessageParams error;
    // No protocol switch is given: the "raw" scheme alone selects the module, and host and port
    // come from the rest of the URL.
    VUnknownPointer<SessionConfig> session(LoadSessionFromCommandLine(folder.Root(), "raw://127.0.0.1:2000", error));
    SetStoredProductId(-1);
    ASSERT_TRUE(session) << error.GetText();
    EXPECT_STREQ(session->GetTerminalProtocolName().GetString(), "Raw");
    RawConfig* config = dynamic_cast<RawConfig*>(session->GetTerminalConnectConfig());
    ASSERT_TRUE(config);
    EXPECT_STREQ(config->GetHostName().GetString(), "127.0.0.1");
    EXPECT_EQ(config->GetPort(), 2000);
}

}  // namespace
