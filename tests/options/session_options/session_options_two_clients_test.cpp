// The session options dialog with both clients installed, on a registry of
// stand-in modules whose page sets are one page named after the protocol:
// the terminal placeholders, which module pages show for which protocol
// pair, and the checks of the two protocol lists.
#include <gtest/gtest.h>

#include "protocols/widgets/single_page_set.h"
#include "options/session_options/session_options_support.h"

namespace {

using twtest::RunDialog;
using twtest::SessionOptionsBed;
using twtest::Widget;

// Both lists need the same length: SetUp chooses between them in one conditional expression, which
// stays an array to loop over only while their types match. Their order also fixes the registry
// positions, 0 to 3 here and 4 to 7 for the transfer names.
const char* const kTerminalNames[] = {"SSH2", "Telnet", "Serial", "None"};
const char* const kTransferNames[] = {"SFTP", "SCP", "FTP", "None"};

// Both places take the same name, so "FTP" gives the title "FTP:FTP"; the tests find the page in
// the tree as "FTP".
class NamedPage : public VPropertyTreePage {
public:
    explicit NamedPage(const char* name) { setWindowTitle(QString("%1:%1").arg(name)); }
};

// A registry entry holds a plain function pointer, which cannot carry a name, so each position
// gets its own instance. The name is looked up when the pages are created, by which time SetUp has
// filled the registry: index 4 reads "SFTP".
template <int Index>
IProtocolPages* CreateNamedPages(IPropertyTreeDialog*, int, SessionConfig*, VPropertyTreePage* parent)
{
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    return new SinglePageProtocolPages<NamedPage>(new NamedPage(registry.At(Index).protocolName.GetString()),
                                                  parent);
}

using Factory = IProtocolPages* (*)(IPropertyTreeDialog*, int, SessionConfig*, VPropertyTreePage*);
// Runs parallel to the two name lists, one after the other. The null pointers at 3 and 7 belong to
// the two "None" entries, which have no pages.
const Factory kFactories[] = {CreateNamedPages<0>, CreateNamedPages<1>, CreateNamedPages<2>, nullptr,
                              CreateNamedPages<4>, CreateNamedPages<5>, CreateNamedPages<6>, nullptr};

class StandInRegistry : public ::testing::Environment {
public:
    void SetUp() override
    {
        twtest::App();
        SetStoredProductId(kProductFileClient);
        ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
        // Counts on across both products, so that it equals the position the entry gets in the
        // registry. CreateNamedPages relies on that match, and thus on the registry being empty at
        // the start.
        int index = 0;
        for (int product : {3, 6})
            for (const char* name : product == 3 ? kTerminalNames : kTransferNames) {
                ProtocolModuleEntry entry;
                entry.productId = product;
                entry.protocolName = entry.displayName = name;
                entry.createProtocolPages = kFactories[index++];
                registry.Append(entry);
            }
    }
    void TearDown() override
    {
        GetProtocolModuleRegistry().Clear();
        SetStoredProductId(-1);
    }
};
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new StandInRegistry);

// "Terminal" has to stay the first entry: the case with a hidden terminal side cuts the text after
// its 8 letters to put brackets around it.
const char kTerminalTree[] =
    "Terminal;-Emulation;--Modes;--Emacs;--Mapped Keys;--Advanced;-Appearance;--ANSI Color;--Window;-Log File;"
    "-Printing;-X/Y/Zmodem;";

class TwoClients : public ::testing::Test {
protected:
    // Writes the session file directly, so a test can also store a name such as TAPI that the
    // registry does not hold.
    void Put(const char* path, const char* terminal, const char* transfer)
    {
        bed.Put(path, std::string("S:\"Protocol Name\"=") + terminal + "\nS:\"Transfer Protocol Name\"=" + transfer +
                          "\n");
    }
    SessionOptionsBed bed{true};
};

TEST_F(TwoClients, TreeFollowsBothProtocols)
{
    struct Case {
        const char* terminal;
        const char* transfer;
        std::string tree;
    };
    const Case cases[] = {
        // The SSH2 pages cover SFTP.
        {"SSH2", "SFTP",
         std::string("Connection;-Logon Actions;-SSH2;") + kTerminalTree + "File Transfer;-FTP/SFTP;-Advanced;"},
        {"SSH2", "FTP",
         std::string("Connection;-Logon Actions;-SSH2;-FTP;") + kTerminalTree + "File Transfer;-FTP/SFTP;-Advanced;"},
        {"None", "SFTP",
         "Connection;[-Logon Actions];-SFTP;[" + std::string(kTerminalTree).substr(0, 8) + "]" +
             std::string(kTerminalTree).substr(8) + "File Transfer;-FTP/SFTP;-Advanced;"},
    };
    for (const Case& c : cases) {
        Put("s", c.terminal, c.transfer);
        auto session = bed.Load("s");
        std::string tree;
        RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) { tree = twtest::TreeText(d); });
        EXPECT_EQ(tree, c.tree) << c.terminal << "+" << c.transfer;
    }
}

TEST_F(TwoClients, ChoosingATerminalProtocolShowsItsPagesAgain)
{
    Put("s", "None", "SFTP");
    auto session = bed.Load("s");
    // Each value starts as the opposite of what is expected, so the test fails if the dialog never
    // came up and the lambda did not run.
    bool before = true, logon = false, terminal = false, telnet = false;
    RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        before = twtest::Visible(twtest::TreeItem(d, {"Terminal"}));
        twtest::Choose(Widget<QComboBox>(d, "pcomboTerminal"), "Telnet");
        logon = twtest::Visible(twtest::TreeItem(d, {"Connection", "Logon Actions"}));
        terminal = twtest::Visible(twtest::TreeItem(d, {"Terminal", "Emulation", "Modes"}));
        telnet = twtest::Visible(twtest::TreeItem(d, {"Connection", "Telnet"}));
    });
    EXPECT_FALSE(before);
    EXPECT_TRUE(logon);
    EXPECT_TRUE(terminal);
    EXPECT_TRUE(telnet);
}

TEST_F(TwoClients, ALocalTerminalHasNoTransferSide)
{
    Put("s", "Telnet", "SFTP");
    auto session = bed.Load("s");
    struct State {
        QString transfer;
        bool listEnabled;
        bool sftpPages;
        bool fileTransfer;
    };
    State serial{}, back{};
    // Returns copies, since the dialog and its widgets are out of reach once RunDialog returns.
    auto state = [](SessionOptionsDialog& d) {
        auto* list = d.findChild<QComboBox*>("pcomboFileTransfer");
        return State{list->currentText(), list->isEnabled(), twtest::Visible(twtest::TreeItem(d, {"Connection", "SFTP"})),
                     twtest::Visible(twtest::TreeItem(d, {"File Transfer"}))};
    };
    RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        EXPECT_TRUE(twtest::Visible(twtest::TreeItem(d, {"Connection", "SFTP"})));
        twtest::Choose(Widget<QComboBox>(d, "pcomboTerminal"), "Serial");
        serial = state(d);
        // Going back to a network protocol enables the transfer list again but does not bring SFTP
        // back: the choice stays "None".
        twtest::Choose(Widget<QComboBox>(d, "pcomboTerminal"), "SSH2");
        back = state(d);
    });
    EXPECT_EQ(serial.transfer, "None");
    EXPECT_FALSE(serial.listEnabled);
    EXPECT_FALSE(serial.sftpPages);
    EXPECT_FALSE(serial.fileTransfer);
    EXPECT_EQ(back.transfer, "None");
    EXPECT_TRUE(back.listEnabled);
    // The lambda does not press OK, so RunDialog ends the dialog with Cancel. The session object
    // in memory has the new protocol all the same.
    EXPECT_STREQ(session->GetTransferProtocolName().GetString(), "None");
}

TEST_F(TwoClients, ProtocolListChecks)
{
    // A code of 0 means that OK is accepted; the text and focus are then not compared.
    struct Case {
        const char* name;
        const char* terminal;
        const char* transfer;
        uint32_t mode;
        uint32_t code;
        const char* text;
        const char* focus;
    };
    const Case cases[] = {
        {"StoredTapi", "TAPI", "SFTP", 0, 0xE137000B, "The protocol TAPI is not supported in this version.",
         "pcomboTerminal"},
        {"BothNone", "None", "None", 0, 0x613800E1, "Both selected protocols cannot be 'None'.", "pcomboTerminal"},
        // Checked also where the name is fixed.
        {"BothNoneSeveralSessions", "None", "None", 4, 0x613800E1, "Both selected protocols cannot be 'None'.",
         "pcomboTerminal"},
        {"TapiDefaultSession", "TAPI", "SFTP", 3, 0xE137000B, "The protocol TAPI is not supported in this version.",
         "pcomboTerminal"},
        {"Fine", "SSH2", "None", 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("s", c.terminal, c.transfer);
        auto session = bed.Load("s");
        twtest::SeenBox seen;
        std::string focus, shown;
        // Two different values, so that the comparison for TAPI cannot pass when the lambda did
        // not run.
        int last = -1, current = -2;
        int result = RunDialog(&bed.Global(), session.Get(), {c.mode, false, c.mode >= 3}, [&](SessionOptionsDialog& d) {
            auto* list = Widget<QComboBox>(d, "pcomboTerminal");
            shown = list->currentText().toStdString();
            last = list->count() - 1;
            current = list->currentIndex();
            // The watch has to exist before OK is pressed, because the message box is modal and is
            // answered while the click is still running. The focus is read before RunDialog
            // cancels the dialog.
            twtest::MessageBoxWatch watch(QMessageBox::Ok);
            twtest::PressOk(d);
            seen = watch.seen();
            focus = d.focusWidget() ? d.focusWidget()->objectName().toStdString() : "";
        });
        // A refused OK leaves the dialog open, and RunDialog then cancels it, which gives 2. An
        // accepted one gives 1.
        EXPECT_EQ(result, c.code ? 2 : 1);
        EXPECT_EQ(shown, c.terminal);
        if (std::string(c.terminal) == "TAPI") {
            EXPECT_EQ(current, last) << "listed last and selected";
        }
        if (c.code) {
            EXPECT_EQ(seen.code, c.code);
            EXPECT_EQ(twtest::BoxText(seen), c.text);
            EXPECT_EQ(focus, c.focus);
        }
    }
}

TEST_F(TwoClients, ChoosingTheUnsupportedItemReturnsToThePreviousOne)
{
    Put("s", "TAPI", "SFTP");
    auto session = bed.Load("s");
    twtest::SeenBox seen;
    QString after;
    RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        auto* list = Widget<QComboBox>(d, "pcomboTerminal");
        twtest::Choose(list, "Telnet");
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        // The unsupported protocol is the last item, so it is chosen by position. The message is
        // raised and answered inside this call, and the list is already back on "Telnet" when it
        // returns.
        list->setCurrentIndex(list->count() - 1);
        seen = watch.seen();
        after = list->currentText();
    });
    EXPECT_EQ(seen.code, 0xE137000Bu);
    EXPECT_EQ(after, "Telnet");
    EXPECT_STREQ(session->GetTerminalProtocolName().GetString(), "Telnet");
}

TEST_F(TwoClients, TheTwoAdvancedEntriesKeepTheirOwnState)
{
    Put("s", "SSH2", "SFTP");
    auto session = bed.Load("s");
    // The first run only selects the entry and is cancelled; the second must open on it. What the
    // dialog remembers lasts between the runs because both use one bed, whose constructor clears
    // it.
    RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal", "Emulation", "Advanced"});
    });
    QString parent;
    RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        QTreeWidgetItem* item = d.GetTree()->currentItem();
        // Both entries read "Advanced", so only the parent's text tells which one was restored.
        parent = item && item->parent() ? item->parent()->text(0) : QString();
        EXPECT_FALSE(twtest::TreeItem(d, {"File Transfer", "Advanced"})->isSelected());
    });
    EXPECT_EQ(parent, "Emulation");
}

class PortageAloneOnStandIns : public ::testing::Test {
protected:
    // The terminal client counts as not installed here, although the registry still holds its
    // protocols.
    SessionOptionsBed bed{false};
};

// With one client the side it does not show counts as stored.
TEST_F(PortageAloneOnStandIns, NoneOnBothSidesIsRefused)
{
    bed.Put("s", "S:\"Protocol Name\"=None\nS:\"Transfer Protocol Name\"=SFTP\n");
    auto session = bed.Load("s");
    twtest::SeenBox seen;
    int result = RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        // The stored terminal side is "None" and has no list in this dialog. Choosing "None" for
        // the transfer side as well makes the pair None and None, which OK refuses with the same
        // code as when both lists are shown.
        twtest::Choose(Widget<QComboBox>(d, "pcomboProtocol"), "None");
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        twtest::PressOk(d);
        seen = watch.seen();
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(seen.code, 0x613800E1u);
}

}  // namespace
