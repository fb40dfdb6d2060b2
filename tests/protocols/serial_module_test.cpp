// The serial module: its keys, the "/SERIAL" command line in both
// directions, the device list, and its editors over a real pty pair.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/model/firewall_config.h"
#include "config/model/session_config.h"
#include "protocols/serial/serial_config.h"
#include "protocols/serial/serial_ports.h"
#include "protocols/widgets/serial_editors.h"
#include "support/case_names.h"
#include "support/socat_peer.h"
#include "support/temp_dir.h"
#include "../config/model/config_folder.h"
#include "../widgets/widget_test_support.h"
#include "protocol_test_support.h"

namespace {

using twtest::CommandLineReports;
using twtest::ConfigFolder;

VStringArray Tokens(const std::vector<const char*>& words) { return twtest::Strings(words); }

// One "/SERIAL" command line without its switch, and the settings it leaves. Apart from the port,
// the configuration starts with its defaults, which are 38400 baud, no parity, stop bits 0, 8 data
// bits and no CTS, so a row shows those wherever its tokens change nothing.
struct ParseCase {
    const char* name;
    const char* storedPort;
    std::vector<const char*> tokens;
    const char* port;
    uint32_t baud;
    // A code: 0 none, 1 odd, 2 even, 3 mark, 4 space.
    int parity;
    // A code and not a count: the editors show 1 as "1.5" and 2 as "2".
    int stopBits;
    uint32_t dataBits;
    bool cts;
    std::vector<std::string> reports;
    unsigned unread;
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

const uint32_t kUnexpected = kMsgUnexpectedArgument;
const uint32_t kRequires = kMsgOptionRequiresArgument;
const uint32_t kParity = kMsgUnrecognizedParity;

// The first token is the port even if it looks like a switch, and COM2 fills in when there is
// neither a token nor a stored port. A switch takes the next token as its value unseen: in "/BAUD
// /PARITY EVEN" the rate is read from "/PARITY" and becomes 0, and EVEN is left over as
// unexpected. An unknown parity is reported and the parse goes on, so "/DATA 7" still counts; an
// unknown switch ends it with two tokens unread.
const ParseCase kParseCases[] = {
    {"no tokens and no port", "", {}, "COM2", 38400, 0, 0, 8, false, {}, 0},
    {"no tokens keep the port", "/dev/ttyS3", {}, "/dev/ttyS3", 38400, 0, 0, 8, false, {}, 0},
    {"switches in any case", "", {"/dev/ttyS1", "/baud", "9600", "/parity", "odd", "/nocts"}, "/dev/ttyS1", 9600, 1,
     0, 8, false, {}, 0},
    {"a switch first is the port", "", {"/BAUD", "9600"}, "/BAUD", 38400, 0, 0, 8, false,
     {CommandLineReports::Of(kUnexpected, "9600")}, 0},
    {"a value missing at the end", "", {"COM1", "/PARITY", "even", "/BAUD"}, "COM1", 38400, 2, 0, 8, false,
     {CommandLineReports::Of(kRequires, "/BAUD")}, 0},
    {"an unknown parity", "", {"COM1", "/PARITY", "bad", "/DATA", "7"}, "COM1", 38400, 0, 0, 7, false,
     {CommandLineReports::Of(kParity, "bad")}, 0},
    {"an unknown switch ends the parse", "", {"COM1", "/XYZ", "/DATA", "7"}, "COM1", 38400, 0, 0, 8, false,
     {CommandLineReports::Of(kUnexpected, "/XYZ")}, 2},
    {"a value is the next token whatever it is", "", {"COM1", "/BAUD", "/PARITY", "EVEN"}, "COM1", 0, 0, 0, 8, false,
     {CommandLineReports::Of(kUnexpected, "EVEN")}, 0},
    {"numbers read as the C library does", "", {"COM1", "/BAUD", "fast", "/STOP", "1", "/DATA", "7bits", "/CTS"},
     "COM1", 0, 0, 1, 7, true, {}, 0},
    {"mark and space", "", {"COM1", "/PARITY", "SPACE"}, "COM1", 38400, 4, 0, 8, false, {}, 0},
};

class SerialParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SerialParse, TakesWhatItCanAndAlwaysAnswersTrue)
{
    const ParseCase& c = GetParam();
    SerialConfig config(nullptr);
    config.Device().SetPort(c.storedPort);
    CommandLineReports reports;
    VStringArray words = Tokens(c.tokens);
    // A problem does not change the answer; what was read before it stays in force.
    EXPECT_TRUE(config.ParseConnectString(words));
    EXPECT_STREQ(config.Device().GetPort().GetString(), c.port);
    EXPECT_EQ(config.Device().GetBaudRate(), c.baud);
    EXPECT_EQ(config.Device().GetParity(), c.parity);
    EXPECT_EQ(config.Device().GetStopBits(), c.stopBits);
    EXPECT_EQ(config.Device().GetDataBits(), c.dataBits);
    EXPECT_EQ(config.Device().GetCtsFlow(), c.cts);
    EXPECT_EQ(CommandLineReports::Seen(), c.reports);
    EXPECT_EQ(words.GetCount(), c.unread) << "tokens after an ending problem stay unread";
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialParse, ::testing::ValuesIn(kParseCases), twtest::NameOfCase());

TEST(SerialConfigTest, TheDefaultCommandLineWritesAndParsesBack)
{
    SerialConfig config(nullptr);
    config.Device().SetPort("/dev/ttyS0");
    // Kept from the default settings, since the changes below must not reach the line that is
    // parsed back.
    VString line = config.BuildTerminalCommandLine();
    EXPECT_STREQ(line.GetString(), "/SERIAL /dev/ttyS0 /BAUD 38400 /PARITY NONE /STOP 0 /DATA 8 /NODSR /NOCTS /NOXON");

    config.Device().SetPort("/dev/ttyUSB0");
    config.Device().SetBaudRate(115200);
    config.Device().SetParity(2);
    config.Device().SetDataBits(7);
    config.Device().SetCtsFlow(true);
    EXPECT_STREQ(config.BuildTerminalCommandLine().GetString(),
                 "/SERIAL /dev/ttyUSB0 /BAUD 115200 /PARITY EVEN /STOP 0 /DATA 7 /NODSR /CTS /NOXON");

    // Back through the parser, without the protocol switch.
    std::vector<std::string> words;
    std::string text = line.GetString();
    // Splits at single blanks. For the last word no blank is found, so the end of the text takes
    // its place and the next start lies past it, which ends the loop.
    for (size_t start = 0, blank; start < text.size(); start = blank + 1) {
        blank = text.find(' ', start);
        if (blank == std::string::npos)
            blank = text.size();
        words.push_back(text.substr(start, blank - start));
    }
    VStringArray tokens;
    // Starts at 1 to leave out "/SERIAL", which the parser would otherwise take for the port.
    for (size_t i = 1; i < words.size(); i++)
        tokens.Add(words[i].c_str());
    SerialConfig parsed(nullptr);
    // Settings that differ from the line, so that "/BAUD 38400" and "/NODSR" have to overwrite
    // something for the lines to match.
    parsed.Device().SetBaudRate(9600);
    parsed.Device().SetDsrFlow(true);
    CommandLineReports reports;
    EXPECT_TRUE(parsed.ParseConnectString(tokens));
    EXPECT_TRUE(CommandLineReports::Seen().empty());
    EXPECT_STREQ(parsed.BuildTerminalCommandLine().GetString(), line.GetString());
}

// The length is held between 1 and 5000 on reading: 0 becomes 1, 20000 becomes 5000, and 250
// passes unchanged. A corrected value marks the configuration as modified and is what Save writes.
TEST(SerialConfigTest, TheBreakLengthIsClampedAndWrittenBack)
{
    ConfigFolder folder;
    struct Case {
        int stored;
        int read;
        bool modified;
    };
    for (const Case& c : {Case{0, 1, true}, Case{20000, 5000, true}, Case{250, 250, false}}) {
        char breakLine[64];
        // Stored numbers are hexadecimal, so 20000 is written as 00004e20 and its clamped value is
        // looked for as 00001388.
        snprintf(breakLine, sizeof breakLine, "D:\"Serial Break Length\"=%08x\n", unsigned(c.stored));
        // Every other key present, so only a clamped break length is modified.
        std::string text = std::string("S:\"Com Port\"=/dev/ttyS0\n") + breakLine +
                           "D:\"Baud Rate\"=00009600\nD:\"Parity\"=00000000\nD:\"Stop Bits\"=00000000\n"
                           "D:\"Data Bits\"=00000008\nD:\"DSR Flow\"=00000000\nD:\"DTR Flow Control\"=00000001\n"
                           "D:\"CTS Flow\"=00000000\nD:\"RTS Flow Control\"=00000001\nD:\"XON Flow\"=00000000\n"
                           "S:\"Name Of Pipe\"=\nD:\"Serial Driver Bug Mask\"=00000000\n";
        folder.Put("Sessions/s.ini", text);
        std::unique_ptr<VProfileKey> key = folder.Session("s");
        SerialConfig config(key.get());
        EXPECT_EQ(config.GetBreakLength(), c.read) << c.stored;
        EXPECT_EQ(config.IsModified(), c.modified) << c.stored;
        config.Save(key.get(), false);
        key.reset();
        std::string saved = folder.Read("Sessions/s.ini");
        char expected[64];
        snprintf(expected, sizeof expected, "D:\"Serial Break Length\"=%08x", unsigned(c.read));
        EXPECT_NE(saved.find(expected), std::string::npos) << saved;
    }
}

// There is no remote host on a serial line, so the questions common to connect configurations are
// answered from the port: without one the target counts as missing, and the host name is made up
// from it.
TEST(SerialConfigTest, ItAnswersForTheLocalLine)
{
    SerialConfig config(nullptr);
    int reason = -1;
    EXPECT_FALSE(config.Validate(reason));
    EXPECT_EQ(reason, kConnectConfigPortMissing);
    EXPECT_TRUE(config.IsTargetMissing());
    EXPECT_STREQ(config.GetFirewallName().GetString(), "None");
    // An object is still created although the firewall's name is "None".
    VUnknownPointer<FirewallConfig> firewall(config.CreateFirewallConfig(nullptr));
    EXPECT_TRUE(firewall);
    struct Case {
        const char* port;
        const char* name;
    };
    // The default session name keeps what follows the last slash, so "C:\dev/tty1" gives
    // "Serial-tty1". The host name below keeps the port in full, as in "Serial-/dev/ttyS0".
    for (const Case& c : {Case{"/dev/ttyS0", "Serial-ttyS0"}, Case{"COM3", "Serial-COM3"}, Case{"", "Serial-"},
                          Case{"C:\\dev/tty1", "Serial-tty1"}, Case{"tty5", "Serial-tty5"}}) {
        config.Device().SetPort(c.port);
        EXPECT_STREQ(config.GetDefaultSessionName().GetString(), c.name) << c.port;
        EXPECT_EQ(std::string(config.GetHostName().GetString()), std::string("Serial-") + c.port);
    }
    config.Device().SetPort("/dev/ttyS0");
    EXPECT_TRUE(config.Validate(reason));
    EXPECT_EQ(reason, 0);
    EXPECT_STREQ(config.Describe().GetString(), "Serial: /dev/ttyS0, 38400");
    VUnknownPointer<IConnectConfig> copy(config.Clone(nullptr));
    // Comparing the command lines covers the port, rate, parity, stop bits, data bits and flow
    // switches at once; the break length is not part of them.
    EXPECT_STREQ(copy->BuildTerminalCommandLine().GetString(), config.BuildTerminalCommandLine().GetString());
}

TEST(SerialPorts, OnlyTtySAndTtyUsbEntriesInTheFoldersOrder)
{
    twtest::TempDir dev("serialdev");
    for (const char* name : {"ttyS0", "ttyUSB3", "ttyACM0", "console"})
        dev.Write(name, "");
    // Replaces the device folder for the whole process, so it has to be put back with null at the
    // end.
    SetSerialDeviceFolder(dev.path().c_str());
    VStringArray ports;
    EnumerateSerialPorts(ports);
    std::vector<std::string> found;
    for (unsigned i = 0; i < ports.GetCount(); i++)
        found.push_back(ports[i].GetString());
    // A folder hands out its entries in no fixed order, so they are sorted before they are
    // compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{dev.File("ttyS0"), dev.File("ttyUSB3")}));

    SetSerialDeviceFolder(dev.File("missing").c_str());
    EnumerateSerialPorts(ports);
    // The array still held the two ports found before; a count of 4 and not 6 shows that it is
    // emptied first.
    ASSERT_EQ(ports.GetCount(), 4u) << "the fallback list";
    EXPECT_STREQ(ports[3].GetString(), "/dev/ttyS3");
    SetSerialDeviceFolder(nullptr);
}

// Gives the editors a session with the Serial protocol and a device list of known content, so that
// the tests can count list items whatever ports the machine has.
class SerialEditorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        twtest::RegisterTerminalModules();
        // A device folder holding only the machine's first serial line.
        dev_.Write("ttyS0", "");
        SetSerialDeviceFolder(dev_.path().c_str());
        session_ = new SessionConfig();
        session_->SetTerminalProtocolName("Serial");
        // Null unless naming the protocol really gave the session a serial configuration.
        config_ = dynamic_cast<SerialConfig*>(session_->GetTerminalConnectConfig());
        ASSERT_TRUE(config_);
    }
    void TearDown() override { SetSerialDeviceFolder(nullptr); }

    // Outlives TearDown, which turns the device list away from this folder before it is deleted.
    twtest::TempDir dev_{"serialdev"};
    VUnknownPointer<SessionConfig> session_;
    SerialConfig* config_ = nullptr;
};

TEST_F(SerialEditorsTest, ATypedPtyIsKeptAndDescribed)
{
    twtest::SocatPeer pair(twtest::SocatPeer::Mode::PtyPair);
    // Without a running peer there is no pty to type, and the test is skipped.
    TW_START_PEER_OR_SKIP(pair);
    std::string pty = pair.ptyPath(0);
    ASSERT_FALSE(pty.empty());

    SerialConfigPlugin panel(nullptr, session_.Get());
    const SerialControls& c = panel.Controls();
    // The session has no port yet, so the editor offers the first device it finds.
    EXPECT_EQ(c.port->currentText().toStdString(), dev_.File("ttyS0"));
    // Goes through the edit field, as the pty is not an item of the list; the configuration
    // follows before UpdateData is called.
    c.port->setEditText(QString::fromStdString(pty));
    EXPECT_STREQ(config_->Device().GetPort().GetString(), pty.c_str()) << "stored as it is typed";
    ASSERT_TRUE(panel.UpdateData());
    EXPECT_STREQ(config_->Device().GetPort().GetString(), pty.c_str());
    EXPECT_EQ(std::string(config_->Describe().GetString()), "Serial: " + pty + ", 38400");

    // Shown again, the device not in the list is an extra item and selected.
    SessionSerialConnectPage page(session_.Get());
    EXPECT_EQ(page.Controls().port->currentText().toStdString(), pty);
    // ttyS0 from the device folder and the pty added for this session.
    EXPECT_EQ(page.Controls().port->count(), 2);
}

// Opening an editor and storing it untouched must not change a setting it cannot offer. The three
// editors run one after the other on the same configuration, so a value lost by one would also
// show in the next.
TEST_F(SerialEditorsTest, ValuesTheListsDoNotOfferAreShownAndKept)
{
    // 250000 is none of the listed rates and COM1 is not in the device folder, so both need an
    // extra item; DSR has no control at all.
    VStringArray words = Tokens({"COM1", "/BAUD", "250000", "/PARITY", "MARK", "/STOP", "1", "/DSR", "/XON"});
    ASSERT_TRUE(config_->ParseConnectString(words));
    config_->SetBreakLength(300);
    // Lets one loop drive three unrelated classes. make builds the editor and hands out its
    // controls, which are valid as long as the returned widget lives; store calls that class's own
    // way of writing back. The two belong together, because store casts to the type that make
    // created.
    struct Editor {
        const char* name;
        std::function<std::unique_ptr<QWidget>(SerialControls&)> make;
        std::function<bool(QWidget*)> store;
    };
    const Editor editors[] = {
        {"page",
         [&](SerialControls& c) {
             auto* page = new SessionSerialConnectPage(session_.Get());
             c = page->Controls();
             return std::unique_ptr<QWidget>(page);
         },
         [](QWidget* w) { return static_cast<SessionSerialConnectPage*>(w)->UpdateData(); }},
        {"wizard",
         [&](SerialControls& c) {
             auto* page = static_cast<NewSessionWizardSerialPage*>(CreateSerialWizardPage(session_.Get()));
             // Called by hand, as there is no wizard here to do it when the page comes up.
             page->initializePage();
             c = page->Controls();
             return std::unique_ptr<QWidget>(page);
         },
         [](QWidget* w) { return static_cast<NewSessionWizardSerialPage*>(w)->UpdateData(true); }},
        {"panel",
         [&](SerialControls& c) {
             auto* panel = static_cast<SerialConfigPlugin*>(CreateSerialConfigPlugin(nullptr, session_.Get()));
             c = panel->Controls();
             return std::unique_ptr<QWidget>(panel);
         },
         [](QWidget* w) { return static_cast<SerialConfigPlugin*>(w)->UpdateData(); }},
    };
    for (const Editor& e : editors) {
        SerialControls c;
        std::unique_ptr<QWidget> widget = e.make(c);
        EXPECT_EQ(c.baudRate->currentText(), "250000") << e.name;
        EXPECT_EQ(c.baudRate->count(), 16) << e.name << ": the 15 rates and the extra one";
        EXPECT_EQ(c.parity->currentText(), "Mark") << e.name;
        // Stop bits code 1, as set by "/STOP 1".
        EXPECT_EQ(c.stopBits->currentText(), "1.5") << e.name;
        EXPECT_EQ(c.port->currentText(), "COM1") << e.name;
        EXPECT_TRUE(c.xonXoff->isChecked()) << e.name;
        EXPECT_FALSE(c.rtsCts->isChecked()) << e.name;
        // Not every editor has to offer the break length. One without the control must still leave
        // the stored 300 alone, which is checked after storing.
        if (c.breakLength) {
            EXPECT_EQ(c.breakLength->value(), 300) << e.name;
        }
        ASSERT_TRUE(e.store(widget.get())) << e.name;
        EXPECT_EQ(config_->Device().GetBaudRate(), 250000u) << e.name;
        EXPECT_EQ(config_->Device().GetParity(), 3) << e.name;
        EXPECT_EQ(config_->Device().GetStopBits(), 1) << e.name;
        EXPECT_TRUE(config_->Device().GetDsrFlow()) << e.name << ": no editor offers DSR, so none clears it";
        EXPECT_EQ(config_->GetBreakLength(), 300) << e.name;
    }

    // What the lists offer is stored as chosen.
    SessionSerialConnectPage page(session_.Get());
    const SerialControls& c = page.Controls();
    c.baudRate->setCurrentText("9600");
    // Parity is chosen by position because the list follows the codes: item 0 is "None" and item 2
    // is stored as 2, even parity.
    c.parity->setCurrentIndex(2);
    // Chosen by its text, since the stored code for this item happens to be the same number while
    // "1.5" is stored as 1.
    c.stopBits->setCurrentText("2");
    c.dataBits->setCurrentText("7");
    c.rtsCts->setChecked(true);
    c.breakLength->setValue(4000);
    ASSERT_TRUE(page.UpdateData());
    EXPECT_EQ(config_->Device().GetBaudRate(), 9600u);
    EXPECT_EQ(config_->Device().GetParity(), 2);
    EXPECT_EQ(config_->Device().GetStopBits(), 2);
    EXPECT_EQ(config_->Device().GetDataBits(), 7u);
    EXPECT_TRUE(config_->Device().GetCtsFlow());
    EXPECT_EQ(config_->GetBreakLength(), 4000);
    EXPECT_EQ(page.windowTitle(), "Serial:Serial Options");
    EXPECT_EQ(c.parity->itemText(0), "None");
    // The same upper limit that is applied when a stored length is read, so the editor cannot
    // offer one that would be cut down later.
    EXPECT_EQ(c.breakLength->maximum(), 5000);
}

}  // namespace
