// The session options dialog as Portage runs it on its own registry: the
// tree, titles and modes, page memory, the read-only warning, and the
// connection page's checks, locks and secrets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "config/model/connect_config.h"
#include "options/dialogs/optional_message_box.h"
#include "options/session_options/connect_page.h"
#include "options/session_options/session_options_support.h"

namespace {

using twtest::RunDialog;
using twtest::SessionOptionsBed;
using twtest::Widget;

// In place before the first fixture's SetUp runs, because the sessions stored there name protocols
// that the registry has to know.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::PortageRegistry);

class SessionOptions : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so what one test changes in these sessions or in
    // the global options does not reach the next. "other" is there as a name already taken, and
    // "Work/files" as a session in a folder with another protocol.
    void SetUp() override
    {
        bed.Store("web01", "SFTP", "/srv");
        bed.Store("other", "SFTP");
        bed.Store("Work/files", "FTP");
    }
    SessionOptionsBed bed;
};

TEST_F(SessionOptions, TreeFollowsTheProtocolsOfPortageAlone)
{
    struct Case {
        const char* session;
        const char* tree;
    };
    bed.Store("gopher", "Gopher");
    // In the tree text each entry ends with ";", the dashes give its depth, and brackets mark a
    // hidden entry. "Connection;-SSH2;--Advanced;" is thus Advanced below SSH2 below Connection.
    const Case cases[] = {
        {"web01", "Connection;[-Logon Actions];-SSH2;--Advanced;File Transfer;-FTP/SFTP;-Advanced;"},
        {"Work/files", "Connection;[-Logon Actions];-FTP;File Transfer;-FTP/SFTP;-Advanced;"},
        // No module pages, and its group hidden.
        {"gopher", "Connection;[-Logon Actions];[File Transfer];-FTP/SFTP;-Advanced;"},
    };
    for (const Case& c : cases) {
        auto session = bed.Load(c.session);
        std::string tree;
        // RunDialog returns 2 when the script ends without a successful OK, and 1 when the dialog
        // was accepted.
        EXPECT_EQ(2, RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
            tree = twtest::TreeText(d);
        }));
        EXPECT_EQ(tree, c.tree) << c.session;
    }
}

TEST_F(SessionOptions, TitleOfEachMode)
{
    struct Case {
        int mode;
        const char* title;
    };
    auto session = bed.Load("web01");
    // Modes 0, 1 and 3 have no suffix but keep the blank after the name, so it belongs to the
    // expected text. Mode 4 shows "multiple" in place of the session's name.
    for (Case c : {Case{0, "Session Options - web01 "}, Case{1, "Session Options - web01 "},
                   Case{2, "Session Options - web01 (Read Only)"}, Case{3, "Session Options - web01 "},
                   Case{4, "Session Options - multiple"}}) {
        // Built but never shown: the title and the state of OK must be right as soon as the
        // constructor is done.
        SessionOptionsDialog dialog(&bed.Global(), session.Get(), c.mode, false, c.mode >= 3, 132, false, 530,
                                    false, nullptr, nullptr);
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.title) << c.mode;
        EXPECT_EQ(twtest::Button(dialog, QDialogButtonBox::Ok)->isEnabled(), c.mode != 2) << c.mode;
    }
}

TEST_F(SessionOptions, ProtocolChangeReshapesTheTreeInTheSameDialog)
{
    auto session = bed.Load("web01");
    std::string before, after;
    // Both start as the opposite of what is expected, so a script that never ran could not pass.
    bool maskBefore = true, maskAfter = false;
    EXPECT_EQ(2, RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        before = twtest::TreeText(d);
        maskBefore = Widget<QLineEdit>(d, "peditUmask")->isEnabled();
        // The umask edit is disabled for SFTP and enabled for FTP, and it is looked up again after
        // the change because the pages may have been reshaped.
        twtest::Choose(Widget<QComboBox>(d, "pcomboProtocol"), "FTP");
        after = twtest::TreeText(d);
        maskAfter = Widget<QLineEdit>(d, "peditUmask")->isEnabled();
    }));
    EXPECT_EQ(before, "Connection;[-Logon Actions];-SSH2;--Advanced;File Transfer;-FTP/SFTP;-Advanced;");
    // The SSH2 page is hidden and not removed. Its "Advanced" child shows no brackets of its own,
    // though it cannot be seen below a hidden parent.
    EXPECT_EQ(after, "Connection;[-Logon Actions];[-SSH2];--Advanced;-FTP;File Transfer;-FTP/SFTP;-Advanced;");
    EXPECT_FALSE(maskBefore);
    EXPECT_TRUE(maskAfter);
    // The change is in the session at once; the caller's revert takes it back.
    EXPECT_STREQ(session->GetTransferProtocolName().GetString(), "FTP");
}

TEST_F(SessionOptions, ReopensOnThePageLeftLast)
{
    auto first = bed.Load("web01");
    QString opened;
    EXPECT_EQ(2, RunDialog(&bed.Global(), first.Get(), {}, [&](SessionOptionsDialog& d) {
        opened = twtest::CurrentText(d);
        twtest::Select(d, {"File Transfer", "FTP/SFTP"});
        // Collapsed as well as left, since the next dialog must restore the folding along with the
        // page.
        twtest::TreeItem(d, {"Connection"})->setExpanded(false);
        twtest::Settle();
    }));
    EXPECT_EQ(opened, "Connection") << "nothing remembered";

    // Another session with another protocol: the remembered page belongs to the dialog, not to the
    // session it was left in.
    auto second = bed.Load("Work/files");
    QString current, parent;
    bool connectionExpanded = true;
    EXPECT_EQ(2, RunDialog(&bed.Global(), second.Get(), {}, [&](SessionOptionsDialog& d) {
        current = twtest::CurrentText(d);
        QTreeWidgetItem* item = d.GetTree()->currentItem();
        // "Advanced" occurs in more than one place in the tree, so the title alone does not
        // identify a page and the parent is noted too.
        parent = item && item->parent() ? item->parent()->text(0) : QString();
        connectionExpanded = twtest::TreeItem(d, {"Connection"})->isExpanded();
        // The other "Advanced" entry keeps its own state.
        twtest::Select(d, {"File Transfer", "Advanced"});
    }));
    EXPECT_EQ(current, "FTP/SFTP");
    EXPECT_EQ(parent, "File Transfer");
    EXPECT_FALSE(connectionExpanded);

    auto third = bed.Load("web01");
    EXPECT_EQ(2, RunDialog(&bed.Global(), third.Get(), {}, [&](SessionOptionsDialog& d) {
        QTreeWidgetItem* item = d.GetTree()->currentItem();
        parent = item && item->parent() ? item->parent()->text(0) : QString();
        current = twtest::CurrentText(d);
        // In this tree the SSH2 "Advanced" comes first, and a search by title would stop there.
        EXPECT_FALSE(twtest::TreeItem(d, {"Connection", "SSH2", "Advanced"})->isSelected());
    }));
    EXPECT_EQ(current, "Advanced");
    EXPECT_EQ(parent, "File Transfer");
}

// A page chosen before the remembered one was shown leaves no stale mark.
TEST_F(SessionOptions, OnlyThePageShownIsRemembered)
{
    auto session = bed.Load("web01");
    RunDialog(&bed.Global(), session.Get(), {}, [](SessionOptionsDialog& d) {
        // Leaves SSH2's "Advanced" as the remembered page, the one the next dialog is about to
        // open on.
        twtest::Select(d, {"Connection", "SSH2", "Advanced"});
    });
    {
        SessionOptionsDialog dialog(&bed.Global(), session.Get(), 0, false, false, 132, false, 530, false, nullptr,
                                    nullptr);
        dialog.show();
        // Chosen straight after show(), before Settle has run any pending events, so this choice
        // competes with the remembered page.
        dialog.GetTree()->setCurrentItem(twtest::TreeItem(dialog, {"File Transfer", "Advanced"}));
        twtest::Settle();
    }
    QString parent;
    RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        QTreeWidgetItem* item = d.GetTree()->currentItem();
        parent = item && item->parent() ? item->parent()->text(0) : QString();
    });
    // Both candidates are titled "Advanced"; the parent tells the later choice from the remembered
    // one.
    EXPECT_EQ(parent, "File Transfer");
}

TEST_F(SessionOptions, ReadOnlyWarningOnceUntilSuppressed)
{
    auto session = bed.Load("web01");
    int warnings = 0;
    QString text, title;
    // One watch spans both runs, so the count adds up: the first run brings it to 1 and the second
    // must leave it there.
    twtest::ModalWatch watch([&](QDialog* modal) {
        auto* box = qobject_cast<OptionalMessageBox*>(modal);
        if (!box)
            return;
        ++warnings;
        text = box->findChild<QLabel*>("plabelMessageText")->text();
        title = box->windowTitle();
        // Ticking the box is what suppresses the warning in the second run.
        if (QCheckBox* check = box->findChild<QCheckBox*>())
            check->click();
        box->EndDialog(1);
    });
    bool okEnabled = true;
    for (int run = 0; run < 2; ++run) {
        // The first argument is the mode; 2 is the read-only one, in which OK stays greyed whether
        // or not the warning appears.
        EXPECT_EQ(2, RunDialog(&bed.Global(), session.Get(), {2, false, false}, [&](SessionOptionsDialog& d) {
            twtest::Settle();
            okEnabled = twtest::Button(d, QDialogButtonBox::Ok)->isEnabled();
        }));
        EXPECT_FALSE(okEnabled);
        EXPECT_EQ(warnings, 1) << "run " << run;
    }
    EXPECT_EQ(title, QCoreApplication::applicationName());
    // The suppression is in the global options so far; saving them lets the next check find it in
    // the file.
    ASSERT_TRUE(bed.Global().Save(&bed.Root()));
    EXPECT_TRUE(twtest::Holds(bed.folder.Read("Global.ini"),
                              twtest::Dword("Suppress Read Only Session Options Warning", 1)));
    EXPECT_EQ(text.toStdString(), "The Sessions Options that you are opening are being used by a locked session.  "
                                  "You will not be able to save changes to the session.");
}

// For an accepted name, code is 0 and text is not looked at; `stored` is checked in each case.
struct NameCase {
    const char* name;
    const char* typed;
    uint32_t code;   // 0: accepted
    const char* text;
    const char* stored;
};
// gtest finds this by the argument's namespace and prints the case name in place of the raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// Deriving from the fixture gives each case its own "web01" and "other".
class ConnectionNames : public SessionOptions, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ConnectionNames, CheckedBeforeAnythingIsWritten)
{
    const NameCase& c = GetParam();
    auto session = bed.Load("web01");
    twtest::SeenBox seen;
    bool kept = false, focused = false;
    int result = RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        auto* name = Widget<QLineEdit>(d, "peditName");
        name->setText(c.typed);
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        twtest::PressOk(d);
        // Read right after OK, while the watch exists and the dialog is still open.
        seen = watch.seen();
        kept = d.isVisible();
        focused = d.focusWidget() == name;
    });
    if (c.code == 0) {
        EXPECT_EQ(result, 1);
        EXPECT_FALSE(seen.shown);
    } else {
        // A refused OK leaves the dialog running, so it ends as not accepted once the script
        // returns.
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(kept);
        EXPECT_TRUE(focused);
        EXPECT_EQ(seen.code, c.code);
        EXPECT_EQ(twtest::BoxText(seen), c.text);
    }
    // After a refusal the old name must still be there, which shows that the check comes before
    // the write.
    EXPECT_STREQ(session->GetSessionName().GetString(), c.stored);
}

// "WEB01" is accepted because a session does not clash with its own name in another case, while
// "other" belongs to a second session. "  renamed " is stored without its blanks, and a name of
// blanks alone counts as missing. The case names become part of the test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionNames,
    ::testing::Values(NameCase{"Blank", "   ", 0x6138008C, "The name must be specified.", "web01"},
                      NameCase{"Slash", "a/b", 0x6138008D, "The name contains an illegal character: ' / '",
                               "web01"},
                      NameCase{"TakenByAnother", "other", 0xE1380006, "'other' is already in use.", "web01"},
                      NameCase{"ParentFolder", "..", 0x6138008D, "The name contains an illegal character: ' . '",
                               "web01"},
                      NameCase{"OnlyTheCase", "WEB01", 0, "", "WEB01"},
                      NameCase{"Trimmed", "  renamed ", 0, "", "renamed"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST_F(SessionOptions, UnregisteredProtocolIsListedLastAndRefused)
{
    bed.Store("gopher", "Gopher");
    auto session = bed.Load("gopher");
    twtest::SeenBox onOk, onChoose;
    QString shown, after;
    bool focused = false;
    RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        auto* list = Widget<QComboBox>(d, "pcomboProtocol");
        shown = list->currentText();
        // A protocol the registry does not know is still offered, as an extra last entry, so the
        // page can show the session's value.
        EXPECT_EQ(list->currentIndex(), list->count() - 1);
        {
            // This watch ends with the block, so the one below sees only the box raised by
            // choosing the entry.
            twtest::MessageBoxWatch watch(QMessageBox::Ok);
            twtest::PressOk(d);
            onOk = watch.seen();
            focused = d.focusWidget() == list;
        }
        list->setCurrentIndex(0);
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        // Choosing the entry again brings the same message, and the page then returns to entry 0,
        // the one selected just before.
        list->setCurrentIndex(list->count() - 1);
        onChoose = watch.seen();
        after = list->currentText();
    });
    EXPECT_EQ(shown, "Gopher");
    EXPECT_EQ(onOk.code, 0xE137000Bu);
    EXPECT_EQ(twtest::BoxText(onOk), "The protocol Gopher is not supported in this version.");
    EXPECT_TRUE(focused);
    EXPECT_EQ(onChoose.code, 0xE137000Bu);
    EXPECT_EQ(after, "SFTP") << "back to the item chosen before";
}

TEST_F(SessionOptions, NameFixedModesStillCheckTheProtocols)
{
    bed.Store("gopher", "Gopher");
    // The name is locked in both modes, so its check cannot be what stops OK; the protocol check
    // must still run.
    for (uint32_t mode : {3u, 4u}) {
        auto session = bed.Load("gopher");
        twtest::SeenBox seen;
        bool nameEnabled = true;
        int result = RunDialog(&bed.Global(), session.Get(), {mode, false, true}, [&](SessionOptionsDialog& d) {
            nameEnabled = Widget<QLineEdit>(d, "peditName")->isEnabled();
            twtest::MessageBoxWatch watch(QMessageBox::Ok);
            twtest::PressOk(d);
            seen = watch.seen();
        });
        EXPECT_FALSE(nameEnabled) << mode;
        EXPECT_EQ(result, 2) << mode;
        EXPECT_EQ(seen.code, 0xE137000Bu) << mode;
    }
}

TEST_F(SessionOptions, LockedFieldsOfEachMode)
{
    struct Case {
        uint32_t mode;
        bool name;
        bool protocol;
    };
    // Mode 2 is absent because its OK button is greyed and could not be pressed. Mode 1 locks the
    // name and the protocol, modes 3 and 4 the name alone.
    for (Case c : {Case{0, true, true}, Case{1, false, false}, Case{3, false, true}, Case{4, false, true}}) {
        auto session = bed.Load("web01");
        bool name = false, protocol = false, preConnect = false, description = false;
        int result = RunDialog(&bed.Global(), session.Get(), {c.mode, false, c.mode >= 3}, [&](SessionOptionsDialog& d) {
            auto* edit = Widget<QLineEdit>(d, "peditName");
            name = edit->isEnabled();
            protocol = Widget<QComboBox>(d, "pcomboProtocol")->isEnabled();
            preConnect = Widget<QLineEdit>(d, "peditPreConnect")->isEnabled();
            description = Widget<QPlainTextEdit>(d, "peditDescription")->isEnabled();
            // setText works on a disabled edit too, so the text differs from the stored name in
            // each mode; the session may take it over only where the field is enabled.
            edit->setText("changed");
            twtest::PressOk(d);
        });
        EXPECT_EQ(result, 1) << c.mode;
        EXPECT_EQ(name, c.name) << c.mode;
        EXPECT_EQ(protocol, c.protocol) << c.mode;
        EXPECT_TRUE(preConnect) << c.mode;
        EXPECT_TRUE(description) << c.mode;
        EXPECT_STREQ(session->GetSessionName().GetString(), c.name ? "changed" : "web01") << c.mode;
    }
}

TEST_F(SessionOptions, SecretsAreStoredEncryptedAndDescriptionRoundTrips)
{
    auto session = bed.Load("web01");
    EXPECT_EQ(1, RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        Widget<QLineEdit>(d, "peditPreConnect")->setText("knock 127.0.0.1 secret-knock");
        Widget<QPlainTextEdit>(d, "peditDescription")->setPlainText("first line\nsecond line\nthird line");
        twtest::PressOk(d);
    }));
    bed.Save(*session);
    // Lets go of the session, so that from here on everything comes from the file.
    session = VUnknownPointer<SessionConfig>();
    std::string ini = bed.Ini("web01");
    // The two checks belong together: the text must not be readable in the file, and the entry
    // must not simply be empty.
    EXPECT_EQ(ini.find("secret-knock"), std::string::npos) << ini;
    EXPECT_FALSE(twtest::Holds(ini, "S:\"Local Shell Command Pre-connect V2\"=\n")) << "stored, encrypted";

    auto again = bed.Load("web01");
    VString command;
    ASSERT_TRUE(again->GetActiveConnectConfig());
    // Reads the command back through the model, which shows that what was stored can be turned
    // into the original text again.
    again->GetActiveConnectConfig()->GetPreConnectCommand(0, command);
    EXPECT_STREQ(command.GetString(), "knock 127.0.0.1 secret-knock");
    QString description;
    // The description goes back through the page, so its line breaks must survive both storing and
    // showing.
    RunDialog(&bed.Global(), again.Get(), {}, [&](SessionOptionsDialog& d) {
        description = Widget<QPlainTextEdit>(d, "peditDescription")->toPlainText();
    });
    EXPECT_EQ(description, "first line\nsecond line\nthird line");
}

TEST_F(SessionOptions, WithoutThePassphraseThePreConnectCommandIsLeftAlone)
{
    {
        // The command is written while the passphrase is still available, and the block releases
        // the session before that changes.
        auto session = bed.Load("web01");
        session->GetActiveConnectConfig()->SetPreConnectCommand(0, "stored-command");
        bed.Save(*session);
    }
    std::string before = bed.Ini("web01");
    // The passphrase already held is dropped first; otherwise it could still be used after being
    // marked unavailable.
    ConfigPassphraseHolder::Instance().Reset();
    SetConfigPassphraseUnavailable(1);
    auto session = bed.Load("web01");
    bool enabled = true;
    QString shown = "x";
    EXPECT_EQ(1, RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        auto* edit = Widget<QLineEdit>(d, "peditPreConnect");
        enabled = edit->isEnabled();
        shown = edit->text();
        // The field is empty and disabled when OK is pressed, so its text must not be taken for a
        // new, empty command.
        twtest::PressOk(d);
    }));
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(shown.isEmpty());
    bed.Save(*session);
    session = VUnknownPointer<SessionConfig>();
    // The whole file is compared, so the stored command must stay exactly as it was, neither
    // cleared nor encrypted anew.
    EXPECT_EQ(bed.Ini("web01"), before);
}

}  // namespace
