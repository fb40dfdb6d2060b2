// The Telnet and local-shell modules: their keys, the "/TELNET" command
// line, the port carried across a protocol switch, the Telnet editors, and
// the local machine's name.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHostInfo>
#include <QLineEdit>
#include <QTreeWidgetItem>
#include <QWizard>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "config/model/firewall_config.h"
#include "config/model/session_config.h"
#include "config/model/sibling_programs.h"
#include "protocols/local/local_config.h"
#include "protocols/modules/module_table.h"
#include "protocols/telnet/telnet_config.h"
#include "protocols/widgets/module_windows.h"
#include "protocols/widgets/local_editors.h"
#include "protocols/widgets/telnet_editors.h"
#include "widgets/property_tree/property_tree_dialog.h"
#include "support/case_names.h"
#include "../config/model/config_folder.h"
#include "../widgets/widget_test_support.h"
#include "protocol_test_support.h"

namespace {

using twtest::CommandLineReports;
using twtest::ConfigFolder;

// Checks the modules from the stored text or command line through the config object to the
// editors, and back again. The Telnet cases start from known host and port values, so a result
// shows whether a step wrote, refused or left a setting alone. The editor tests share a fixture
// whose session owns the TelnetConfig, and the pages, wizard and panel all work on that one
// object. The local-shell tests compare the computed names with Qt's answers and with fixed
// examples, and the last test registers the modules and follows their factories to the finished
// pages.
struct TelnetCase {
    const char* name;
    std::vector<const char*> tokens;
    const char* host;   // after a stored "old.example"
    uint16_t port;
    std::vector<std::string> reports;
    unsigned unread;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages, not the raw bytes of the struct.
void PrintTo(const TelnetCase& c, std::ostream* os) { *os << c.name; }

// In the rows with numbers out of range, 70000 - 65536 gives 4464 and -1 wraps to 65535, with no
// report. A lone switch keeps the stored host but still moves the port from 2000 to 23; only the
// row without tokens keeps both stored values.
const TelnetCase kTelnetCases[] = {
    {"host", {"myhost"}, "myhost", 23, {}, 0},
    {"host and port", {"myhost", "2323"}, "myhost", 2323, {}, 0},
    {"port keeps its low 16 bits", {"myhost", "70000"}, "myhost", 4464, {}, 0},
    {"minus one", {"myhost", "-1"}, "myhost", 65535, {}, 0},
    {"url", {"telnet://myhost:2323"}, "myhost", 2323, {}, 0},
    {"url reads no further token", {"telnet://myhost:2323", "99"}, "myhost", 2323, {}, 1},
    {"host with port", {"myhost:2323"}, "myhost", 2323, {}, 0},
    {"a switch", {"/x"}, "old.example", 23, {CommandLineReports::Of(kMsgInvalidCommandLineOption, "/x")}, 0},
    {"an extra argument", {"myhost", "23", "extra"}, "myhost", 23,
     {CommandLineReports::Of(kMsgUnexpectedArgument, "extra")}, 1},
    {"nothing", {}, "old.example", 2000, {}, 0},
};

class TelnetParse : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(TelnetParse, TakesHostAndPortAndAlwaysAnswersTrue)
{
    const TelnetCase& c = GetParam();
    TelnetConfig config(nullptr, nullptr);
    // Both starting values differ from the defaults and from "myhost", so a setting the parser
    // leaves alone can be told from one it writes.
    config.SetHostName("old.example");
    config.SetPort(2000);
    CommandLineReports reports;
    VStringArray words = twtest::Strings(c.tokens);
    EXPECT_TRUE(config.ParseConnectString(words));
    EXPECT_STREQ(config.GetHostName().GetString(), c.host);
    EXPECT_EQ(config.GetPort(), c.port);
    EXPECT_EQ(CommandLineReports::Seen(), c.reports);
    // The parser takes the tokens it uses out of the array, so the count is what it left. The
    // extra argument is reported and still stays in the array.
    EXPECT_EQ(words.GetCount(), c.unread);
}

INSTANTIATE_TEST_SUITE_P(Cases, TelnetParse, ::testing::ValuesIn(kTelnetCases), twtest::NameOfCase());

TEST(TelnetConfigTest, AProblemIsShownInAMessageBoxAndTheParseStillSucceeds)
{
    twtest::App();
    // The box is the graphical programs', installed with their windows.
    InstallProtocolWindows();
    TelnetConfig config(nullptr, nullptr);
    VStringArray words = twtest::Strings({"myhost", "23", "extra"});
    // The watch has to exist before the parse, because the box is shown and answered inside
    // ParseConnectString.
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    EXPECT_TRUE(config.ParseConnectString(words));
    EXPECT_EQ(watch.seen().text.trimmed(), "Unexpected argument 'extra' on command line.");
    EXPECT_TRUE(watch.seen().title.isEmpty() || watch.seen().title == QApplication::applicationName());
    EXPECT_STREQ(config.GetHostName().GetString(), "myhost");
}

TEST(TelnetConfigTest, KeysDefaultsAndTheCommandLine)
{
    ConfigFolder folder;
    // The stored number is hexadecimal: 0x00011170 is 70000, and its low 16 bits, 0x1170, are the
    // 4464 expected below.
    folder.Put("Sessions/t.ini", "S:\"Hostname\"=myhost\nD:\"Port\"=00011170\n");
    std::unique_ptr<VProfileKey> key = folder.Session("t");
    TelnetConfig config(key.get(), nullptr);
    EXPECT_EQ(config.GetPort(), 4464) << "70000, its low 16 bits";
    config.SetPort(2323);
    EXPECT_STREQ(config.BuildTerminalCommandLine().GetString(), "/TELNET myhost 2323");
    // Indexed by the numeric value of TelnetConfig::Flag, so the entries follow the enum's order
    // and there must be one for each flag up to kFlagCount. Adding or moving a flag means changing
    // this array too.
    const bool defaults[] = {true, false, true, false, true, true, false, false};
    for (int flag = 0; flag < TelnetConfig::kFlagCount; flag++)
        EXPECT_EQ(config.GetFlag(TelnetConfig::Flag(flag)), defaults[flag]) << flag;
    EXPECT_TRUE(config.SupportsProtocolNoop());
    EXPECT_STREQ(config.GetUserName().GetString(), "");
    EXPECT_TRUE(config.IsModified()) << "the absent flags were marked";
    config.Save(key.get(), false);
    // The key is let go before the file is read back, so the checks see the text on disk and not
    // something the key still holds.
    key.reset();
    std::string text = folder.Read("Sessions/t.ini");
    // 2323 is 0x913, written as eight hexadecimal digits.
    EXPECT_NE(text.find("D:\"Port\"=00000913"), std::string::npos) << text;
    // The file had no such entry at the start, so saving writes out the default of a flag that was
    // absent.
    EXPECT_NE(text.find("D:\"Enable NTLM Authentication\"=00000001"), std::string::npos) << text;

    // With neither a key nor a host set, the port falls back to 23 and only the missing host makes
    // validation fail. The reason starts at -1 to show that Validate fills it in.
    TelnetConfig empty(nullptr, nullptr);
    int reason = -1;
    EXPECT_FALSE(empty.Validate(reason));
    EXPECT_EQ(reason, kConnectConfigHostMissing);
    EXPECT_TRUE(empty.IsTargetMissing());
    EXPECT_EQ(empty.GetPort(), 23);
}

TEST(TelnetConfigTest, AProtocolSwitchCarriesOnlyANonDefaultPort)
{
    // A port equal to the old protocol's default becomes the new protocol's default, so 23 turns
    // into 22. A port the user chose, such as 2323, is kept.
    struct Case {
        uint16_t port;
        uint16_t otherDefault;
        uint16_t expected;
    };
    for (const Case& c : {Case{23, 22, 22}, Case{2323, 22, 2323}, Case{23, 23, 23}}) {
        TelnetConfig from(nullptr, nullptr);
        from.SetPort(c.port);
        SharedSettingsMap settings;
        from.ExportSharedSettings(settings);
        TelnetConfig to(nullptr, nullptr, c.otherDefault);
        // Port 1 matches none of the expected values, so a right answer proves that the import
        // wrote the port.
        to.SetPort(1);
        to.ImportSharedSettings(settings);
        EXPECT_EQ(to.GetPort(), c.expected) << c.port;
    }
    // Settings of a protocol that says nothing about its default leave the port.
    TelnetConfig to(nullptr, nullptr);
    to.SetPort(1);
    SharedSettingsMap ftp;
    ftp["Transfer Port"].number = 21;
    to.ImportSharedSettings(ftp);
    EXPECT_EQ(to.GetPort(), 1);
}

class TelnetEditorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        twtest::RegisterTerminalModules();
        session_ = new SessionConfig();
        session_->SetTerminalProtocolName("Telnet");
        // The cast gives null if the session holds another kind of config. The assertion below
        // then fails in SetUp, and GoogleTest does not run the test body with a null config_.
        config_ = dynamic_cast<TelnetConfig*>(session_->GetTerminalConnectConfig());
        ASSERT_TRUE(config_);
    }

    VUnknownPointer<SessionConfig> session_;
    // Borrowed from session_, which must outlive its use; the fixture does not delete it.
    TelnetConfig* config_ = nullptr;
};

TEST_F(TelnetEditorsTest, ThePageEditsHostPortAndFlagsAndRefusesBadPorts)
{
    config_->SetHostName("myhost");
    // The stored name carries a "Session:" prefix that the combo box hides. The last check on this
    // page confirms that UpdateData puts the prefix back.
    config_->SetFirewallName("Session:Lab/jump");
    SessionTelnetConnectPage page(0, session_.Get());
    const HostPortControls& c = page.Controls();
    EXPECT_EQ(page.windowTitle(), "Telnet:Telnet Options");
    EXPECT_EQ(page.FlagBox(TelnetConfig::kSendSga)->text(), "&Send SGA (port 23 only)");
    // A flag without a check box on this page gives null, so code that walks over all flags has to
    // test the result.
    EXPECT_EQ(page.FlagBox(TelnetConfig::kDisableCertificateVerification), nullptr);
    EXPECT_EQ(c.host->text(), "myhost");
    EXPECT_EQ(c.port->text(), "23");
    EXPECT_EQ(c.firewall->currentText(), "Lab/jump");
    EXPECT_EQ(c.firewall->itemText(c.firewall->currentIndex() + 1), "Select Session...");

    // One value below the range, one above it and one that is no number. The host is changed along
    // with each, so an unchanged stored host shows that the port is checked before anything is
    // written.
    for (const char* bad : {"0", "70000", ""}) {
        c.port->setText(bad);
        c.host->setText("changed");
        twtest::MessageBoxWatch watch;
        EXPECT_FALSE(page.UpdateData()) << bad;
        EXPECT_TRUE(watch.seen().shown) << bad;
        EXPECT_STREQ(config_->GetHostName().GetString(), "myhost") << "nothing written";
    }
    c.port->setText("2323");
    // The blanks around the host are typed on purpose: the page trims them when it stores the
    // name.
    c.host->setText("  other.example ");
    page.FlagBox(TelnetConfig::kForceCharMode)->setChecked(true);
    page.FlagBox(TelnetConfig::kEnableNtlm)->setChecked(false);
    ASSERT_TRUE(page.UpdateData());
    EXPECT_STREQ(config_->GetHostName().GetString(), "other.example");
    EXPECT_EQ(config_->GetPort(), 2323);
    EXPECT_TRUE(config_->GetFlag(TelnetConfig::kForceCharMode));
    EXPECT_FALSE(config_->GetFlag(TelnetConfig::kEnableNtlm));
    EXPECT_STREQ(config_->GetFirewallName().GetString(), "Session:Lab/jump");

    // Locked modes: 1 locks everything, 3 only the host.
    SessionTelnetConnectPage locked(1, session_.Get());
    EXPECT_FALSE(locked.Controls().host->isEnabled());
    EXPECT_FALSE(locked.Controls().port->isEnabled());
    EXPECT_FALSE(locked.FlagBox(TelnetConfig::kWillLflow)->isEnabled());
    SessionTelnetConnectPage hostOnly(3, session_.Get());
    EXPECT_FALSE(hostOnly.Controls().host->isEnabled());
    // Mode 3 leaves the port open for editing although the host beside it is locked.
    EXPECT_TRUE(hostOnly.Controls().port->isEnabled());
}

TEST_F(TelnetEditorsTest, TheWizardAndThePanelWriteHostPortAndFirewall)
{
    NewSessionWizardBase wizard;
    auto* page = static_cast<NewSessionWizardTelnetPage*>(CreateTelnetWizardPage(session_.Get()));
    wizard.AddProtocolPage(page);
    wizard.show();
    const HostPortControls& w = page->Controls();
    // The session has no host yet, so the page counts as incomplete and QWizard keeps Next
    // disabled.
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
    EXPECT_EQ(w.port->text(), "23");
    w.host->setText(" ");
    EXPECT_TRUE(page->isComplete()) << "white space counts";
    w.host->setText("wizard.example");
    w.port->setText("0");
    // QWizard calls cleanupPage when the user goes Back; the test calls it directly. It stores the
    // 0 that validatePage refuses just below, so a config can hold a port that has not passed the
    // range check.
    page->cleanupPage();
    EXPECT_EQ(config_->GetPort(), 0) << "going Back writes unchecked";
    twtest::MessageBoxWatch watch;
    EXPECT_FALSE(page->validatePage());
    EXPECT_EQ(watch.seen().text.trimmed(), "Please enter an integer between 1 and 65535.");
    // validatePage is what QWizard asks before moving on. It answered false for 0, and with a port
    // in range it writes the fields and answers true.
    w.port->setText("2323");
    EXPECT_TRUE(page->validatePage());
    EXPECT_STREQ(config_->GetHostName().GetString(), "wizard.example");
    EXPECT_EQ(config_->GetPort(), 2323);

    TelnetConfigDialog panel(nullptr, session_.Get());
    const HostPortControls& p = panel.Controls();
    EXPECT_EQ(p.port->text(), "2323");
    // The panel stores the host on each change of the text, blanks included. The successful
    // UpdateData further down replaces it with the trimmed "typed".
    p.host->setText(" typed ");
    EXPECT_STREQ(config_->GetHostName().GetString(), " typed ") << "stored at once, as typed";
    // An empty port makes UpdateData fail, so the port stays as it was until 24 is entered.
    p.port->setText("");
    twtest::MessageBoxWatch refused;
    EXPECT_FALSE(panel.UpdateData());
    p.port->setText("24");
    ASSERT_TRUE(panel.UpdateData());
    EXPECT_STREQ(config_->GetHostName().GetString(), "typed");
    EXPECT_EQ(config_->GetPort(), 24);
}

// The page goes on to the transfer protocol only when the terminal client
// is available and the file client is this program or beside it.
TEST_F(TelnetEditorsTest, TheWizardAsksForATransferProtocolOnlyWithBothClients)
{
    NewSessionWizardBase wizard;
    auto* page = static_cast<NewSessionWizardTelnetPage*>(CreateTelnetWizardPage(session_.Get()));
    wizard.AddProtocolPage(page);
    EXPECT_EQ(page->nextId(), wizard.GetFinishPageId()) << "no transfer page in this wizard";
    // Adding the page yields its id, which the rows below compare with nextId. Before this call
    // the Telnet page could only lead to the finish page.
    int transfer = wizard.SetTransferPage(new QWizardPage());
    struct Case {
        const char* name;
        bool terminal;
        bool file;
        bool blrd;
        bool toTransfer;
    };
    // The BLRD row is the subtle one: the file client counts as available there, yet the wizard
    // still goes to the finish page. Availability alone therefore does not decide the next page.
    for (Case c : {Case{"both", true, true, false, true}, Case{"terminal only", true, false, false, false},
                   Case{"file only", false, true, false, false}, Case{"terminal and BLRD", true, false, true, false},
                   Case{"neither", false, false, false, false}}) {
        // Detection runs first and the two setters after it, so the row's own values have the last
        // word whatever is installed on the machine.
        DetectSiblingPrograms(c.blrd ? "BLRD" : "");
        SetTerminalClientInstalled(c.terminal);
        SetFileClientInstalled(c.file);
        ASSERT_EQ(IsFileClientAvailable(), c.file || c.blrd) << c.name;
        EXPECT_EQ(page->nextId(), c.toTransfer ? transfer : wizard.GetFinishPageId()) << c.name;
    }
    DetectSiblingPrograms("");
}

TEST(LocalShell, TheHostNameLosesOnlyTheConfiguredDomain)
{
    struct Case {
        const char* host;
        const char* domain;
        const char* expected;
    };
    // The domain is cut once, from the end and with case respected: "box.lab.lab" loses one "lab"
    // and becomes "box.lab", while "box.LAB" does not match "lab" and stays whole.
    const Case cases[] = {
        {"box.lab.example", "lab.example", "box"},
        {"box.lab.example", "other.example", "box.lab.example"},
        {"a.b.c", "", "a.b"},
        {"plain", "", "plain"},
        {"box.lab.lab", "lab", "box.lab"},
        {"box.LAB", "lab", "box.LAB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutLocalDomain(c.host, c.domain).toStdString(), c.expected) << c.host << " / " << c.domain;
}

// The domain is read from the resolver without the network library, and is
// the domain that library gives.
TEST(LocalShell, TheDomainIsTheResolversDomain)
{
    // The expected value is asked from Qt at run time, so the test holds on a machine with any
    // domain or none.
    EXPECT_EQ(ResolverDomainName().toStdString(), QHostInfo::localDomainName().toStdString());
    EXPECT_EQ(std::string(LocalConfig().GetHostName().GetString()),
              CutLocalDomain(QHostInfo::localHostName(), QHostInfo::localDomainName()).toStdString());
}

// LOCALDOMAIN is read when the resolver first loads its configuration, so
// each case runs in a new process: its first domain, an encoded name decoded.
TEST(LocalShellDeathTest, TheDomainIsTheFirstOfLocalDomain)
{
    // In this style GoogleTest runs the test binary again for the child instead of only forking,
    // so the child does not inherit a resolver that the parent has already loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* saved = getenv("LOCALDOMAIN");
    // Copied because setenv may invalidate the string that getenv points to.
    const std::string kept = saved ? saved : "";
    setenv("LOCALDOMAIN", "xn--bcher-kva.de second.example", 1);
    // The comparison becomes the exit status, 0 for a match, and _exit ends the child without
    // running exit handlers. The literal is split after \xbc because the "c" of "cher" is a
    // hexadecimal digit and would otherwise be read as part of the escape.
    EXPECT_EXIT(_exit(ResolverDomainName() == QString::fromUtf8("b\xc3\xbc" "cher.de") ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    // kept is empty both for an unset variable and for an empty one, so the pointer decides
    // whether the variable is set again or removed.
    if (saved)
        setenv("LOCALDOMAIN", kept.c_str(), 1);
    else
        unsetenv("LOCALDOMAIN");
}

TEST(LocalShell, StoresNothingAndHasNoCommandLine)
{
    ConfigFolder folder;
    folder.Put("Sessions/l.ini", "S:\"Hostname\"=ignored\n");
    std::unique_ptr<VProfileKey> key = folder.Session("l");
    LocalConfig config;
    config.ReadKeys(key.get());
    // Reading a file that does hold a host name leaves the config unmodified, and the save that
    // follows leaves the file's text exactly as it was.
    EXPECT_FALSE(config.IsModified());
    config.Save(key.get(), true);
    key.reset();
    EXPECT_EQ(folder.Read("Sessions/l.ini"), "S:\"Hostname\"=ignored\n");
    for (std::vector<const char*> tokens : {std::vector<const char*>{}, std::vector<const char*>{"host"}}) {
        VStringArray words = twtest::Strings(tokens);
        // Unlike the Telnet parser, this one refuses even an empty command line, and it leaves the
        // words for the caller.
        EXPECT_FALSE(config.ParseConnectString(words));
        EXPECT_EQ(words.GetCount(), tokens.size()) << "no token taken";
    }
    // Seven is only a marker: a successful Validate must not touch the reason.
    int reason = 7;
    EXPECT_TRUE(config.Validate(reason));
    EXPECT_EQ(reason, 7) << "left as given";
    EXPECT_STREQ(config.GetFirewallName().GetString(), "None");
    EXPECT_EQ(config.GetPort(), 0);
    EXPECT_TRUE(config.BuildTerminalCommandLine().IsEmpty());
    EXPECT_FALSE(config.GetHostName().IsEmpty());
    EXPECT_STREQ(config.GetDefaultSessionName().GetString(), config.GetHostName().GetString());

    twtest::App();
    LocalConfigPlugin panel(nullptr);
    EXPECT_EQ(panel.windowTitle(), "Local:Local Options");
    EXPECT_TRUE(panel.UpdateData());
}

TEST(TerminalModules, RegisterWithTheirFactories)
{
    InstallProtocolWindows();
    ProtocolModuleRegistry registry;
    struct Case {
        const char* name;
        bool pages;
        uint16_t port;
    };
    // Local Shell is the one row without pages: it has a config plugin but neither page factory
    // nor wizard factory. Port 0 is what Serial and Local Shell report as their port.
    for (const Case& c :
         {Case{"Telnet", true, 23}, Case{"Serial", true, 0}, Case{"Local Shell", false, 0}, Case{"Raw", true, 23}}) {
        // The index is an output of the registration. It starts at -1 and is converted to unsigned
        // only after the assertion has confirmed success.
        int index = -1;
        VReportMessageParams error;
        ASSERT_TRUE(RegisterProtocolModule(registry, "/usr/lib/tarnwick", c.name, c.name, 3, 0, index,
                                           ResolveProtocolModule, nullptr, nullptr, error))
            << c.name;
        const ProtocolModuleEntry& entry = registry.At(unsigned(index));
        EXPECT_NE(entry.createConfigPlugin, nullptr) << c.name;
        EXPECT_EQ(entry.createProtocolPages != nullptr, c.pages) << c.name;
        EXPECT_EQ(entry.createWizardPage != nullptr, c.pages) << c.name;
        VUnknownPointer<IConnectConfig> config(registry.CreateConnectConfig(unsigned(index), nullptr, nullptr));
        ASSERT_TRUE(config) << c.name;
        EXPECT_EQ(config->GetPort(), c.port) << c.name;
        // Without a page factory there is nothing to call, so Local Shell ends here.
        if (!c.pages)
            continue;
        // The one page goes under the connection page and hides with the protocol.
        twtest::App();
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        VPropertyTreeDialog dialog("Session Options", nullptr, nullptr);
        VPropertyTreePage* connection = new VPropertyTreePage();
        dialog.AddPage(connection);
        IProtocolPages* pages = entry.createProtocolPages(&dialog, 0, session.Get(), connection);
        // The item exists as soon as the factory returns, before InsertPages is called.
        QTreeWidgetItem* item = c.pages ? connection->GetTreeItem()->child(0) : nullptr;
        ASSERT_TRUE(item) << c.name;
        // Hiding and showing act on the same item: the pointer taken before RemovePages is still
        // used after InsertPages.
        pages->RemovePages(&dialog);
        EXPECT_TRUE(item->isHidden()) << c.name;
        pages->InsertPages(&dialog, session.Get());
        EXPECT_FALSE(item->isHidden()) << c.name;
        pages->ReleasePages(&dialog);
        pages->Release();
    }
    // Cleared after the loop, when the configs and sessions made in it have gone out of scope.
    registry.Clear();
}

}  // namespace
