// The "Port Forwarding" and "Remote/X11" pages over an SSH2 session's
// settings: row texts, sorting, Add, Edit, Delete and Cancel through the
// real dialogs, what the pages write, and the stored lines read back.
#include "options/forwarding/port_forward_pages.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "config_test_support.h"
#include "forward_test_support.h"
#include "config/model/config_passphrase.h"
#include "config/model/session_config.h"
#include "protocols/ssh2/ssh2_config.h"
#include "protocols/modules/protocol_pages.h"
#include "protocols/widgets/port_forward_page_creators.h"
#include "protocols/widgets/ssh2_session_pages.h"
#include "widgets/property_tree/property_tree_dialog.h"
#include "screenshot_support.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "options/forwarding/port_forward_rows.h"

namespace {

using twtest::Forward;
using Rows = std::vector<std::vector<std::string>>;

// Converted to std::string, the widget texts compare directly with the literals in the expected
// vectors, and gtest prints them readably when a check fails.
std::string S(const QString& text) { return text.toStdString(); }

// Rows come out in display order, because top-level indexes follow the current sort, so a
// comparison checks the order as well as the texts. The width is taken from the widget: a column
// too many or too few fails the comparison too.
Rows RowsOf(QTreeWidget* list)
{
    Rows rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        std::vector<std::string> row;
        for (int c = 0; c < list->columnCount(); ++c)
            row.push_back(S(list->topLevelItem(i)->text(c)));
        rows.push_back(row);
    }
    return rows;
}

// Names in the table's own order. The local page keeps this apart from the display order: after
// Add below, "api" is last in the table but first in the list.
std::vector<std::string> Names(const ProfilePortForwardTable& table)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < table.Entries().GetCount(); ++i)
        names.push_back(table.Entries()[i].name.GetString());
    return names;
}

// The first column in display order, the counterpart of the overload above. Comparing both shows
// whether a page changed the table, the list or the two together.
std::vector<std::string> Names(QTreeWidget* list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names.push_back(S(list->topLevelItem(i)->text(0)));
    return names;
}

// Answers the next dialog: types the fields given, then OK or Cancel.
void Answer(std::vector<std::pair<const char*, const char*>> fields, bool ok)
{
    // The dialog opens only with the click that follows this call, so the watch has to outlive the
    // function. A later call replaces it, which means one answer is armed at a time.
    static std::unique_ptr<twtest::ModalWatch> watch;
    watch = std::make_unique<twtest::ModalWatch>([fields, ok](QDialog* d) {
        for (const auto& field : fields) {
            auto* edit = d->findChild<QLineEdit*>(field.first);
            ASSERT_NE(edit, nullptr) << field.first;
            edit->setFocus();
            // Typed keys replace a selection. Without it they would be inserted beside whatever
            // the field already holds, which matters when an existing entry is edited.
            edit->selectAll();
            QTest::keyClicks(edit, field.second);
        }
        auto* box = d->findChild<QDialogButtonBox*>("pboxOkCancel");
        box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

// gtest builds a new fixture object for each test, so every test starts with its own config and
// entries added in one cannot show up in another.
class ForwardPages : public ::testing::Test {
protected:
    ForwardPages()
    {
        // Qt needs its application object before the first widget is constructed, so this precedes
        // everything else.
        twtest::App();
        config = NewConfig();
    }
    static VUnknownPointer<SSH2Config> NewConfig()
    {
        VUnknownPointer<SSH2Config> made(new SSH2Config(nullptr, nullptr, false));
        // Needed before Local() or Remote() is used, since both reach their table through
        // GetCommonConfig().
        made->SetCommonConfig(new SSH2CommonSessionConfig());   // adopted
        return made;
    }
    // A reference into the config, not a copy. The pages get the table's address, so what they add
    // or delete is seen by calling this again.
    ProfilePortForwardTable& Local() { return config->GetCommonConfig()->GetPortForwardTable(); }
    ProfilePortForwardTable& Remote() { return config->GetCommonConfig()->GetReverseForwardTable(); }

    // As a fixture member it outlives the pages, which are locals of the test bodies and work on
    // its tables through pointers.
    VUnknownPointer<SSH2Config> config;
};

TEST_F(ForwardPages, RowTextsOfEachKindOfEntry)
{
    struct Case {
        const char* name;
        // The expected texts show the order of Forward's arguments: name, listening address,
        // listening port, destination host, destination port, and a flag for a dynamic forward. An
        // empty destination host reads "localhost", an empty listening address leaves the port
        // alone, and an IPv6 address gets brackets so that its colons stay apart from the port:
        // "::1" and "8080" give "[::1]:8080".
        SSH2::PortForwardItem entry;
        // Four columns, the last one the application, which is empty in all of these entries.
        std::vector<std::string> local;
        // Three columns, without the application. The dynamic flag changes nothing here: entry "d"
        // has no destination host or port and so reads "localhost:".
        std::vector<std::string> remote;
    } cases[] = {
        {"BindAddress", Forward("a", "127.0.0.1", "8080", "db.example", "5432"),
         {"a", "127.0.0.1:8080", "db.example:5432", ""}, {"a", "127.0.0.1:8080", "db.example:5432"}},
        {"Ipv6BindAddress", Forward("b", "::1", "8080", "", "5432"), {"b", "[::1]:8080", "localhost:5432", ""},
         {"b", "[::1]:8080", "localhost:5432"}},
        {"NoBindAddress", Forward("c", "", "8080", "", "ssh"), {"c", "8080", "localhost:ssh", ""},
         {"c", "8080", "localhost:ssh"}},
        {"Dynamic", Forward("d", "", "1080", "", "", true), {"d", "1080", "dynamic forward", ""},
         {"d", "1080", "localhost:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> local, remote;
        for (const QString& t : LocalForwardRowTexts(c.entry))
            local.push_back(S(t));
        for (const QString& t : RemoteForwardRowTexts(c.entry))
            remote.push_back(S(t));
        EXPECT_EQ(local, c.local);
        EXPECT_EQ(remote, c.remote);
    }
}

// Plain text order that ignores case would put "a10" before "A2", because '1' sorts before '2'.
// Natural order compares the digits as numbers, so 2 comes before 10.
TEST_F(ForwardPages, SortingIsNaturalExceptForTheApplication)
{
    SSH2::PortForwardItem ten = Forward("a10", "", "10");
    // "x9" and "x10" are chosen so that the two kinds of order disagree: natural order would put
    // "x9", and so "a10", first.
    ten.application = "x9";
    SSH2::PortForwardItem two = Forward("A2", "", "2");
    two.application = "x10";
    Local().AddUnique(ten);
    Local().AddUnique(two);
    Local().AddUnique(Forward("b1", "", "1"));
    // The constructor fills the list, so the entries have to be in the table by now. Reading the
    // rows needs no show().
    SessionPortForwardGeneralPage page(&Local(), config->GetRequestShellSetting());
    auto* list = page.findChild<QTreeWidget*>("ptreeLocalList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A2", "a10", "b1"}));
    list->sortByColumn(3, Qt::AscendingOrder);
    // Plain text order: "" < "x10" < "x9".
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b1", "A2", "a10"}));
    EXPECT_EQ(S(list->topLevelItem(0)->text(3)), "");
}

// One page goes through the whole sequence, so each step starts from the rows the step before it
// left.
TEST_F(ForwardPages, AddEditDeleteAndCancelOnTheLocalPage)
{
    // Added in an order that is not alphabetical, so that table order (web, db, mail) and list
    // order (db, mail, web) can be told apart.
    Local().AddUnique(Forward("web", "", "8080", "", "80"));
    Local().AddUnique(Forward("db", "", "5432", "", "5432"));
    Local().AddUnique(Forward("mail", "", "2525", "", "25"));
    SessionPortForwardGeneralPage page(&Local(), config->GetRequestShellSetting());
    page.show();
    auto* list = page.findChild<QTreeWidget*>("ptreeLocalList");
    auto* edit = page.findChild<QPushButton*>("pbtnEdit");
    auto* remove = page.findChild<QPushButton*>("pbtnDelete");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"db", "mail", "web"}));
    // Edit is usable before the test has selected a row. The cancelled Edit below relies on that,
    // as click() does nothing on a disabled button.
    EXPECT_TRUE(edit->isEnabled());

    // Cancel in Add and in Edit changes nothing.
    Answer({{"peditName", "x"}, {"peditLocalPort", "9"}}, false);
    // The answer is armed before the click because the dialog is run within it. By the time
    // click() returns the dialog has closed, and the checks can follow at once.
    page.findChild<QPushButton*>("pbtnAdd")->click();
    Answer({{"peditName", "x"}}, false);
    edit->click();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"db", "mail", "web"}));
    EXPECT_EQ(Names(Local()), (std::vector<std::string>{"web", "db", "mail"}));

    Answer({{"peditName", "api"}, {"peditLocalPort", "3000"}}, true);
    page.findChild<QPushButton*>("pbtnAdd")->click();
    EXPECT_EQ(Names(Local()), (std::vector<std::string>{"web", "db", "mail", "api"}));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"api", "db", "mail", "web"}));
    EXPECT_EQ(S(list->currentItem()->text(0)), "api");
    // No destination was typed. The empty host reads "localhost", and the destination port has
    // taken the local port, 3000.
    EXPECT_EQ(S(list->currentItem()->text(2)), "localhost:3000");

    // Edit: the old table entry goes by name, the new one is appended.
    list->clearSelection();
    // The rows are api, db, mail, web, so row 1 is "db". With the earlier selection cleared it is
    // the only row Edit can act on.
    list->topLevelItem(1)->setSelected(true);
    Answer({{"peditName", "zdb"}}, true);
    edit->click();
    EXPECT_EQ(Names(Local()), (std::vector<std::string>{"web", "mail", "api", "zdb"}));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"api", "mail", "web", "zdb"}));

    // Delete the last row: the new last row is selected; the first: the
    // row that moved up.
    list->clearSelection();
    // Row 3 of api, mail, web, zdb is "zdb". Once it is gone there is no row 3, so the selection
    // falls back to row 2, "web".
    list->topLevelItem(3)->setSelected(true);
    remove->click();
    EXPECT_EQ(S(list->selectedItems().value(0)->text(0)), "web");
    list->clearSelection();
    // This deletes "api"; "mail" moves up to row 0 and is selected there.
    list->topLevelItem(0)->setSelected(true);
    remove->click();
    EXPECT_EQ(S(list->selectedItems().value(0)->text(0)), "mail");
    EXPECT_EQ(Names(Local()), (std::vector<std::string>{"web", "mail"}));
    // Nothing is selected by hand between these clicks. The first deletes "mail", which selects
    // "web", and the second deletes that.
    remove->click();
    remove->click();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
}

// With true, the box starts unchecked, is then checked, and UpdateData stores false; with false it
// goes the other way round. Either way the test ends on the opposite of the value it began with.
TEST_F(ForwardPages, TheShellBoxIsTheOppositeOfRequestShell)
{
    for (bool request : {true, false}) {
        config->GetRequestShellSetting()->SetValue(request);
        SessionPortForwardGeneralPage page(&Local(), config->GetRequestShellSetting());
        auto* box = page.findChild<QCheckBox*>("pchkDoNotRequestShell");
        EXPECT_EQ(S(box->text()), "Do not request a &shell");
        EXPECT_EQ(box->isChecked(), !request);
        box->setChecked(request);
        EXPECT_TRUE(page.UpdateData());
        EXPECT_EQ(config->GetRequestShell(), !request);
    }
}

// Unlike the local page, whose table keeps the order of insertion, this page rewrites its table in
// display order on UpdateData: vnc, b2, B10 becomes b2, B10, vnc.
TEST_F(ForwardPages, TheRemotePageWritesItsTableInListOrderAndTheX11Boxes)
{
    Remote().AddUnique(Forward("vnc", "", "5900", "", "5900"));
    Remote().AddUnique(Forward("b2", "", "2222", "host.example", "22"));
    Remote().AddUnique(Forward("B10", "", "1010", "", "10"));
    config->SetForwardX11(true);
    config->SetEnforceX11Authentication(true);
    SessionPortForwardRemotePage page(&Remote(), config.Get(), 1);
    auto* list = page.findChild<QTreeWidget*>("plistRemoteForwardConnections");
    auto* forward = page.findChild<QCheckBox*>("pchkForwardX11Packets");
    auto* enforce = page.findChild<QCheckBox*>("pchkboxEnforceX11Auth");
    // "B10" follows "b2" because case is ignored and 10 is greater than 2. Byte order would put
    // "B10" first.
    EXPECT_EQ(RowsOf(list), (Rows{{"b2", "2222", "host.example:22"}, {"B10", "1010", "localhost:10"},
                                  {"vnc", "5900", "localhost:5900"}}));
    EXPECT_TRUE(forward->isChecked());
    EXPECT_TRUE(enforce->isEnabled());
    // A check box reacts to clicks on its indicator and label only, so the point is near the left
    // edge. The centre of a wide box can lie outside both.
    QTest::mouseClick(forward, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // Turning forwarding off disables the second box but does not uncheck it, and UpdateData still
    // stores its value as true. The choice is there again when forwarding is turned back on.
    EXPECT_FALSE(enforce->isEnabled());
    EXPECT_TRUE(enforce->isChecked());
    EXPECT_TRUE(page.UpdateData());
    EXPECT_FALSE(config->GetForwardX11());
    EXPECT_TRUE(config->GetEnforceX11Authentication());
    EXPECT_EQ(Names(Remote()), (std::vector<std::string>{"b2", "B10", "vnc"}));

    // The stored lines read back give the same rows.
    twtest::ConfigFolder folder;
    {
        // The inner scope ends the writing key before the file is read back.
        VProfileKey key(folder.Root(), "Sessions/s", kProfileKeyCreate);
        Remote().Save(&key, true);
    }
    const std::string ini = folder.Read("Sessions/s.ini");
    EXPECT_NE(ini.find("Reverse Forward Table V2"), std::string::npos) << ini;
    folder.Open();
    VProfileKey key(folder.Root(), "Sessions/s", 0);
    ProfilePortForwardTable read;
    // Set before Load, with the same value name that was just found in the file.
    read.SetName("Reverse Forward Table V2");
    read.Load(&key);
    // No config is given, as this page is only asked for its rows and UpdateData is not called on
    // it.
    SessionPortForwardRemotePage again(&read, nullptr, 1);
    EXPECT_EQ(RowsOf(again.findChild<QTreeWidget*>("plistRemoteForwardConnections")), RowsOf(list));
}

TEST_F(ForwardPages, TheSsh2PageSetMakesBothPagesThroughTheInstalledCreators)
{
    twtest::RegisterTerminalSshModules();
    // The passphrase holder is a singleton that outlives the test, so it is reset here and again
    // at the end.
    ConfigPassphraseHolder::Instance().Reset();
    SetConfigPassphrase(L"cfg");
    InstallPortForwardPages();
    VUnknownPointer<SessionConfig> session(new SessionConfig());
    session->SetTerminalProtocolName("SSH2");
    // Leads to the config inside the session, so the entry added through it is what the local page
    // lists, and the page's change to the shell setting is read back through it.
    SSH2Config* ssh2 = TerminalSshConfigOf(session.Get());
    ASSERT_NE(ssh2, nullptr);
    ssh2->GetCommonConfig()->GetPortForwardTable().AddUnique(Forward("web", "", "8080", "", "80"));
    {
        VPropertyTreeDialog dialog("Session Options", nullptr, nullptr);
        VPropertyTreePage* connection = new VPropertyTreePage();
        connection->setWindowTitle("Connection");
        dialog.AddPage(connection);
        IProtocolPages* pages = CreateSshProtocolPages(&dialog, 0, session.Get(), connection);
        // PortForwardPage() and RemotePage() are called on the concrete class, hence the cast from
        // the interface.
        auto* set = static_cast<SSHProtocolPages*>(pages);
        pages->InsertPages(&dialog, session.Get());
        // qobject_cast yields null for a page of another class, so the two asserts below prove
        // that the installed creators were the ones used.
        auto* local = qobject_cast<SessionPortForwardGeneralPage*>(set->PortForwardPage());
        auto* remote = qobject_cast<SessionPortForwardRemotePage*>(set->RemotePage());
        ASSERT_NE(local, nullptr);
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(S(local->windowTitle()), "Port Forwarding:Local Port Forwarding");
        EXPECT_EQ(S(remote->windowTitle()), "Remote/X11:Remote Port Forwarding / X11 Forwarding");
        EXPECT_EQ(Names(local->findChild<QTreeWidget*>("ptreeLocalList")), (std::vector<std::string>{"web"}));
        local->findChild<QCheckBox*>("pchkDoNotRequestShell")->setChecked(true);
        EXPECT_TRUE(local->UpdateData());
        EXPECT_FALSE(ssh2->GetRequestShell());
        // The pages leave the dialog first, then they are released, then the set itself, all while
        // the dialog still exists. `local` and `remote` are not used after this.
        pages->RemovePages(&dialog);
        pages->ReleasePages(&dialog);
        pages->Release();
    }
    // The creators are process-wide. An empty set takes the place of the installed ones so that
    // they do not carry over into other tests.
    SetPortForwardPageCreators(PortForwardPageCreators());
    ConfigPassphraseHolder::Instance().Reset();
}

// Run in a child process on the Xvfb display by the test below.
TEST(ForwardPageScreens, DISABLED_Shots)
{
    // Without the fixture, the application object and the config with its common part are set up
    // here, in the same order as there.
    twtest::App();
    VUnknownPointer<SSH2Config> config(new SSH2Config(nullptr, nullptr, false));
    config->SetCommonConfig(new SSH2CommonSessionConfig());
    ProfilePortForwardTable& local = config->GetCommonConfig()->GetPortForwardTable();
    ProfilePortForwardTable& remote = config->GetCommonConfig()->GetReverseForwardTable();
    SSH2::PortForwardItem db = Forward("db", "127.0.0.1", "5432", "db.example", "5432");
    db.application = "/usr/bin/psql";
    local.AddUnique(db);
    local.AddUnique(Forward("socks", "", "1080", "", "", true));
    local.AddUnique(Forward("web", "::1", "8080", "", "80"));
    remote.AddUnique(Forward("vnc", "", "5900", "", "5900"));
    remote.AddUnique(Forward("ssh back", "0.0.0.0", "2222", "host.example", "22"));
    config->SetForwardX11(true);
    {
        SessionPortForwardGeneralPage page(&local, config->GetRequestShellSetting());
        page.resize(560, 380);
        page.show();
        twtest::UntilShown(&page);
        twtest::SaveCheckedScreenshot(&page, "forward_page_local", {"db", "socks", "web"});
    }
    {
        SessionPortForwardRemotePage page(&remote, config.Get(), 1);
        page.resize(560, 420);
        page.show();
        twtest::UntilShown(&page);
        twtest::SaveCheckedScreenshot(&page, "forward_page_remote", {"vnc", "ssh back"});
    }
}

TEST(ForwardPageScreens, ScreenshotsUnderXvfb)
{
    // The filter has to spell the disabled test's full name, and the two file names have to match
    // those it passes to SaveCheckedScreenshot.
    twtest::RunScreenshotsUnderXvfb("ForwardPageScreens.DISABLED_Shots", {"forward_page_local", "forward_page_remote"});
}

}  // namespace
